// Real songs from Debian's game-data packages (fetched by tools/fetch-corpus.sh).
#include <gtest/gtest.h>

#include <memory>

#include "module/song_file_read.h"
#include "module/format_detect.h"
#include "module/loaders/loaders.h"
#include "module/module.h"
#include "tests/test_support.h"

namespace quorvia {
namespace {

// Checks the loader's channel count against the one derived from the tag in each song's raw bytes,
// which are read separately. Without a downloaded corpus it skips instead of passing on nothing.
TEST(Corpus, EveryModLoadsWithTheChannelsOfItsTag) {
    auto files = test::corpusFiles({"MOD"});
    if (files.empty()) GTEST_SKIP() << "no corpus: run tools/fetch-corpus.sh";
    for (const auto& f : files) {
        SCOPED_TRACE(f.string());
        auto m = std::make_unique<Module>();
        ASSERT_EQ(loadModule(*m, f), 0);
        EXPECT_MODULE_VALID(*m);
        FileBytes bytes;
        ASSERT_EQ(readSongFile(f, bytes), SongFileRead::Ok);
        // The four-byte tag occupies offsets 1080 to 1083, so a shorter file must stop the test
        // before the next line reads past its end.
        ASSERT_GE(bytes.size(), 1084u);
        EXPECT_EQ(m->numChannels, modChannelCount(bytes.data() + 1080));
        EXPECT_GE(m->songLength, 1);
    }
}

}  // namespace
}  // namespace quorvia
