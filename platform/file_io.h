// Whole-buffer reads and writes on a file descriptor: each call retries after a signal and
// after a partial transfer, so a caller sees only complete success or a failure (errno set).
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvia {

// Writes `size` bytes at the descriptor's current position.
bool writeAll(int fd, const void* data, size_t size);
// Writes `size` bytes at `offset`, leaving the descriptor's position alone.
bool writeAllAt(int fd, const void* data, size_t size, int64_t offset);
// Reads `size` bytes from `offset`; a file that ends sooner is a failure with errno EIO.
bool readAllAt(int fd, void* data, size_t size, int64_t offset);

}  // namespace quorvia
