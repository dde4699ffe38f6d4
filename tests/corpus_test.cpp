// Real songs from Debian's game-data packages (fetched by tools/fetch-corpus.sh).
#include <gtest/gtest.h>

#include <memory>

#include "module/file_stream.h"
#include "module/format_detect.h"
#include "module/loaders/loaders.h"
#include "module/module.h"
#include "tests/test_support.h"

namespace quorvia {
namespace {

TEST(Corpus, EveryModLoadsWithTheChannelsOfItsTag) {
    auto files = test::corpusFiles({kFormatMod});
    if (files.empty()) GTEST_SKIP() << "no corpus: run tools/fetch-corpus.sh";
    for (const auto& f : files) {
        SCOPED_TRACE(f.string());
        auto m = std::make_unique<Module>();
        ASSERT_EQ(loadModule(*m, f), 0);
        EXPECT_MODULE_VALID(*m);
        uint8_t tag[4];
        FileStream s(f);
        s.seek(1080);
        s.readPadded(tag, 4);
        EXPECT_EQ(m->numChannels, modChannelCount(tag));
        EXPECT_GE(m->songLength, 1);
    }
}

}  // namespace
}  // namespace quorvia
