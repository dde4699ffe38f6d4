// Decoding of every stored sample encoding into the model's signed 8- or 16-bit frames,
// and the conversion of a reference-note rate (C4 speed) into finetune and relative note.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvia {

class ByteReader;

inline constexpr unsigned kDecodeDelta = 1;
inline constexpr unsigned kDecodeUnsigned = 2;
inline constexpr unsigned kDecode16Bit = 4;
inline constexpr unsigned kDecodePacked = 8;
inline constexpr unsigned kDecodeByteDelta = 16;

// Reads byteCount stored bytes from the reader's position and writes frameCount decoded
// frames to destination, which must hold frameCount frames. The reader is left just after
// the byteCount bytes. Frames the file does not deliver keep what the destination held.
// False only when a working buffer cannot be allocated.
bool loadSampleData(ByteReader& in, void* destination, uint32_t byteCount, uint32_t frameCount,
                    unsigned mode);

// Rate in Hz of a note relative to the reference (0 = 8363 Hz) with a finetune in 1/128
// semitone. Valid for notes -96 and up.
uint32_t noteRate(int note, int finetune);

// The finetune and relative note that reproduce a rate most closely.
void c4SpeedToFinetune(uint32_t speed, int8_t& finetune, int8_t& relativeNote);

}  // namespace quorvia
