#include "module/loaders/loaders.h"
#include "module/module.h"

namespace quorvia {

// Not written yet: the format is recognised but not loaded.
ErrorCode loadStm(Module& module, const std::filesystem::path&) {
    module.clear();
    return kErrLoaderFailed;
}

}  // namespace quorvia
