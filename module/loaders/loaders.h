// One loader per format. Each clears the module, reads the file and returns 0 on success,
// -7 when memory runs out and -8 when the file is not a song it can read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "module/error_code.h"

namespace quorvia {

class Module;

ErrorCode loadXm(Module& module, const std::filesystem::path& path);
ErrorCode loadXm(Module& module, std::span<const uint8_t> bytes);
ErrorCode loadMod(Module& module, const std::filesystem::path& path);
ErrorCode loadMod(Module& module, std::span<const uint8_t> bytes);
ErrorCode loadMdl(Module& module, const std::filesystem::path& path);
ErrorCode loadMdl(Module& module, std::span<const uint8_t> bytes);
ErrorCode loadS3m(Module& module, const std::filesystem::path& path);
ErrorCode loadS3m(Module& module, std::span<const uint8_t> bytes);
ErrorCode loadAmf(Module& module, const std::filesystem::path& path);
ErrorCode loadAmf(Module& module, std::span<const uint8_t> bytes);
ErrorCode loadDsm(Module& module, const std::filesystem::path& path);
ErrorCode loadDsm(Module& module, std::span<const uint8_t> bytes);
ErrorCode loadPsmOld(Module& module, const std::filesystem::path& path);
ErrorCode loadPsmOld(Module& module, std::span<const uint8_t> bytes);
ErrorCode loadPsmNew(Module& module, const std::filesystem::path& path);
ErrorCode loadPsmNew(Module& module, std::span<const uint8_t> bytes);
ErrorCode loadStm(Module& module, const std::filesystem::path& path);
ErrorCode loadStm(Module& module, std::span<const uint8_t> bytes);
ErrorCode loadMtm(Module& module, const std::filesystem::path& path);
ErrorCode loadMtm(Module& module, std::span<const uint8_t> bytes);
ErrorCode loadPtm(Module& module, const std::filesystem::path& path);
ErrorCode loadPtm(Module& module, std::span<const uint8_t> bytes);

// Channel count of a MOD tag (the 4 bytes at offset 1080), 0 for an unknown tag.
int modChannelCount(const uint8_t* tag);

// Note number 1..120 of an Amiga period (0 for period 0 or a period too small for any
// note), for the formats that store Protracker periods.
uint8_t modPeriodToNote(unsigned period);

}  // namespace quorvia
