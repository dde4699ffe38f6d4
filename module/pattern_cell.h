// The one vocabulary in which loaders write pattern data and the replay engine reads it:
// cell layout, note numbers and internal effect codes.
#pragma once

#include <cstdint>

namespace quorvia {

// Cell layout: byte 0 note, byte 1 instrument, then numEffects (effect, operand) pairs.
inline constexpr unsigned kCellNote = 0;
inline constexpr unsigned kCellInstrument = 1;
inline constexpr unsigned kCellFirstEffect = 2;
inline constexpr unsigned cellEffectOffset(unsigned slot) { return 2 + 2 * slot; }
inline constexpr unsigned cellOperandOffset(unsigned slot) { return 3 + 2 * slot; }
inline constexpr unsigned cellSize(unsigned numEffects) { return 2 + 2 * numEffects; }

// Note values.
inline constexpr uint8_t kNoteNone = 0;
inline constexpr uint8_t kNoteFirst = 1;     // C-0
inline constexpr uint8_t kNoteMiddleC = 49;  // C-4, the reference note
inline constexpr uint8_t kNoteLast = 120;    // B-9
inline constexpr uint8_t kNoteKeyOff = 121;
inline constexpr uint8_t kNoteCut = 122;

// Internal effect codes.
namespace fx {
inline constexpr uint8_t None = 0x00;
inline constexpr uint8_t PortaUp = 0x01;
inline constexpr uint8_t PortaDown = 0x02;
inline constexpr uint8_t TonePorta = 0x03;
inline constexpr uint8_t Vibrato = 0x04;
inline constexpr uint8_t TonePortaVolSlide = 0x05;
inline constexpr uint8_t VibratoVolSlide = 0x06;
inline constexpr uint8_t Tremolo = 0x07;
inline constexpr uint8_t SetPanning = 0x08;
inline constexpr uint8_t SampleOffset = 0x09;
inline constexpr uint8_t VolumeSlide = 0x0A;
inline constexpr uint8_t PositionJump = 0x0B;
inline constexpr uint8_t SetVolume = 0x0C;
inline constexpr uint8_t PatternBreak = 0x0D;
inline constexpr uint8_t SetSpeedTempo = 0x0F;
inline constexpr uint8_t SetGlobalVolume = 0x10;
inline constexpr uint8_t GlobalVolumeSlide = 0x11;
inline constexpr uint8_t KeyOffStored = 0x14;
inline constexpr uint8_t SetEnvelopePosition = 0x15;
inline constexpr uint8_t SetTempo = 0x16;
inline constexpr uint8_t PanningSlide = 0x19;
inline constexpr uint8_t MultiRetrigger = 0x1B;
inline constexpr uint8_t SetSpeed = 0x1C;
inline constexpr uint8_t Tremor = 0x1D;
inline constexpr uint8_t ExtendedSlide = 0x1E;
inline constexpr uint8_t LongSampleOffset = 0x1F;
inline constexpr uint8_t Arpeggio = 0x20;
inline constexpr uint8_t ExtraFinePortaSource = 0x21;
inline constexpr uint8_t ExtendedBase = 0x30;  // 0x30 + x for Protracker's Exy
inline constexpr uint8_t FinePortaUp = 0x31;
inline constexpr uint8_t FinePortaDown = 0x32;
inline constexpr uint8_t GlissandoControl = 0x33;
inline constexpr uint8_t VibratoWaveform = 0x34;
inline constexpr uint8_t SetFinetune = 0x35;
inline constexpr uint8_t PatternLoop = 0x36;
inline constexpr uint8_t TremoloWaveform = 0x37;
inline constexpr uint8_t CoarsePanning = 0x38;
inline constexpr uint8_t RetriggerNote = 0x39;
inline constexpr uint8_t FineVolumeUp = 0x3A;
inline constexpr uint8_t FineVolumeDown = 0x3B;
inline constexpr uint8_t NoteCut = 0x3C;
inline constexpr uint8_t NoteDelay = 0x3D;
inline constexpr uint8_t PatternDelay = 0x3E;
inline constexpr uint8_t InvertLoop = 0x3F;
inline constexpr uint8_t ExtraFinePortaUp = 0x41;
inline constexpr uint8_t ExtraFinePortaDown = 0x42;
inline constexpr uint8_t PortaUpHalfFine = 0x43;
inline constexpr uint8_t PortaDownHalfFine = 0x44;
inline constexpr uint8_t VolumeSlideUpFine = 0x45;
inline constexpr uint8_t VolumeSlideDownFine = 0x46;
inline constexpr uint8_t PortaUpFine = 0x47;
inline constexpr uint8_t PortaDownFine = 0x48;
inline constexpr uint8_t CombinedVolumeSlide = 0x49;
inline constexpr uint8_t FineVibrato = 0x4A;
inline constexpr uint8_t VolumeUpByValue = 0x4B;
inline constexpr uint8_t VolumeDownByValue = 0x4C;
inline constexpr uint8_t PortaUpByValue = 0x4D;
inline constexpr uint8_t PortaDownByValue = 0x4E;
}  // namespace fx

// Operand scalings shared by loaders.
inline constexpr uint8_t scaleVolume64(unsigned v) { return static_cast<uint8_t>(((v > 64 ? 64 : v) * 255) >> 6); }
inline constexpr uint8_t scale7Bit(unsigned v) { return static_cast<uint8_t>((v * 131589u) >> 16); }
inline constexpr uint8_t scaleOneBased(unsigned v) { return static_cast<uint8_t>(((v - 1) * 65795u) >> 16); }
inline constexpr uint8_t scalePanning4(unsigned x) { return static_cast<uint8_t>(x * 17); }

// Turns a Protracker-family effect (0..15) and operand into the internal code and operand:
// arpeggio, the Exy sub-commands, 5/6 with operand 0, and the set-volume scaling.
void convertProtrackerEffect(unsigned effect, unsigned operand, uint8_t& code, uint8_t& outOperand);

}  // namespace quorvia
