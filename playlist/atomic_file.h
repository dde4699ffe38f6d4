// Replacing a file so that a failure part-way never destroys the file that was there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace quorvia {

// Writes `bytes` to a new file beside `path`, flushes it to the disk and renames it over
// `path`. Until the rename the old file stays as it was; on any failure the new file is
// removed and the result is false. An existing file that we may not write to is left alone
// (false); otherwise it keeps its permission bits. A path that is a symbolic link has the
// file it points at replaced, not the link.
bool writeFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes);

}  // namespace quorvia
