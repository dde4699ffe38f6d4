// Feeds arbitrary bytes to the loader dispatch, as a song file's contents, and checks that a
// successful load leaves a module the replay engine can rely on and texts fit to show.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "module/format_detect.h"
#include "module/module.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quorvia::Module module;
    if (quorvia::loadModule(module, std::span<const uint8_t>(data, size)) == 0) {
        if (!quorvia::validateModule(module).empty()) std::abort();
        // Every text decodes to UTF-8 that needs no further cleaning (the message's line
        // ends aside).
        std::string texts = module.titleText() + module.trackerNameText() + module.signatureText() + module.messageText();
        for (unsigned i = 0; i < module.numInstruments; ++i) texts += module.instrumentNameText(i);
        for (unsigned i = 0; i < module.numSamples; ++i) texts += module.sampleNameText(i);
        std::erase(texts, '\n');
        if (quorvia::displayableUtf8(texts) != texts) std::abort();
    }
    return 0;
}
