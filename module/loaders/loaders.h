// One loader per format, each a function from a whole file's bytes to the song model. Each
// clears the module, reads the bytes through a ByteReader and returns 0 on success, -7 when
// memory runs out and -8 with the reason when the bytes are not a song it can read. The format table
// (module/format_table.cpp) decides which one a file goes to.
#pragma once

#include <cstdint>
#include <span>

#include "module/byte_reader.h"
#include "module/load_result.h"

namespace quorvia {

class Module;

LoadResult loadXm(Module& module, std::span<const uint8_t> bytes);
LoadResult loadMod(Module& module, std::span<const uint8_t> bytes);
// A Soundtracker song of 15 samples and 4 channels, without a tag; looksLikeMod15 tells
// one from other bytes by its header (the first 600 bytes).
LoadResult loadMod15(Module& module, std::span<const uint8_t> bytes);
bool looksLikeMod15(ByteReader head);
LoadResult loadMdl(Module& module, std::span<const uint8_t> bytes);
LoadResult loadS3m(Module& module, std::span<const uint8_t> bytes);
LoadResult loadAmf(Module& module, std::span<const uint8_t> bytes);
LoadResult loadDsm(Module& module, std::span<const uint8_t> bytes);
LoadResult loadPsmOld(Module& module, std::span<const uint8_t> bytes);
LoadResult loadPsmNew(Module& module, std::span<const uint8_t> bytes);
LoadResult loadStm(Module& module, std::span<const uint8_t> bytes);
LoadResult loadMtm(Module& module, std::span<const uint8_t> bytes);
LoadResult loadPtm(Module& module, std::span<const uint8_t> bytes);
LoadResult loadIt(Module& module, std::span<const uint8_t> bytes);

// Channel count of a MOD tag (the 4 bytes at offset 1080), 0 for an unknown tag.
int modChannelCount(const uint8_t* tag);

// Note number 1..120 of an Amiga period (0 for period 0 or a period too small for any
// note), for the formats that store Protracker periods.
uint8_t modPeriodToNote(unsigned period);

}  // namespace quorvia
