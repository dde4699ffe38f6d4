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
inline constexpr uint8_t kNoteFade = 123;  // Impulse Tracker songs only: the note fades out

// Internal effect codes.
namespace fx {
inline constexpr uint8_t kNone = 0x00;
inline constexpr uint8_t kPortaUp = 0x01;
inline constexpr uint8_t kPortaDown = 0x02;
inline constexpr uint8_t kTonePorta = 0x03;
inline constexpr uint8_t kVibrato = 0x04;
inline constexpr uint8_t kTonePortaVolSlide = 0x05;
inline constexpr uint8_t kVibratoVolSlide = 0x06;
inline constexpr uint8_t kTremolo = 0x07;
inline constexpr uint8_t kSetPanning = 0x08;
inline constexpr uint8_t kSampleOffset = 0x09;
inline constexpr uint8_t kVolumeSlide = 0x0A;
inline constexpr uint8_t kPositionJump = 0x0B;
inline constexpr uint8_t kSetVolume = 0x0C;
inline constexpr uint8_t kPatternBreak = 0x0D;
inline constexpr uint8_t kSetSpeedTempo = 0x0F;
inline constexpr uint8_t kSetGlobalVolume = 0x10;
inline constexpr uint8_t kGlobalVolumeSlide = 0x11;
inline constexpr uint8_t kKeyOffStored = 0x14;
inline constexpr uint8_t kSetEnvelopePosition = 0x15;
inline constexpr uint8_t kSetTempo = 0x16;
inline constexpr uint8_t kPanningSlide = 0x19;
inline constexpr uint8_t kMultiRetrigger = 0x1B;
inline constexpr uint8_t kSetSpeed = 0x1C;
inline constexpr uint8_t kTremor = 0x1D;
inline constexpr uint8_t kExtendedSlide = 0x1E;
inline constexpr uint8_t kLongSampleOffset = 0x1F;
inline constexpr uint8_t kArpeggio = 0x20;
inline constexpr uint8_t kExtraFinePortaSource = 0x21;
inline constexpr uint8_t kExtendedBase = 0x30;  // 0x30 + x for Protracker's Exy
inline constexpr uint8_t kFinePortaUp = 0x31;
inline constexpr uint8_t kFinePortaDown = 0x32;
inline constexpr uint8_t kGlissandoControl = 0x33;
inline constexpr uint8_t kVibratoWaveform = 0x34;
inline constexpr uint8_t kSetFinetune = 0x35;
inline constexpr uint8_t kPatternLoop = 0x36;
inline constexpr uint8_t kTremoloWaveform = 0x37;
inline constexpr uint8_t kCoarsePanning = 0x38;
inline constexpr uint8_t kRetriggerNote = 0x39;
inline constexpr uint8_t kFineVolumeUp = 0x3A;
inline constexpr uint8_t kFineVolumeDown = 0x3B;
inline constexpr uint8_t kNoteCut = 0x3C;
inline constexpr uint8_t kNoteDelay = 0x3D;
inline constexpr uint8_t kPatternDelay = 0x3E;
inline constexpr uint8_t kInvertLoop = 0x3F;
inline constexpr uint8_t kExtraFinePortaUp = 0x41;
inline constexpr uint8_t kExtraFinePortaDown = 0x42;
inline constexpr uint8_t kPortaUpHalfFine = 0x43;
inline constexpr uint8_t kPortaDownHalfFine = 0x44;
inline constexpr uint8_t kVolumeSlideUpFine = 0x45;
inline constexpr uint8_t kVolumeSlideDownFine = 0x46;
inline constexpr uint8_t kPortaUpFine = 0x47;
inline constexpr uint8_t kPortaDownFine = 0x48;
inline constexpr uint8_t kCombinedVolumeSlide = 0x49;
inline constexpr uint8_t kFineVibrato = 0x4A;
inline constexpr uint8_t kVolumeUpByValue = 0x4B;
inline constexpr uint8_t kVolumeDownByValue = 0x4C;
inline constexpr uint8_t kPortaUpByValue = 0x4D;
inline constexpr uint8_t kPortaDownByValue = 0x4E;
// Lengthens its row by the operand's ticks (S3M's S6x); rules without it ignore it.
inline constexpr uint8_t kFinePatternDelay = 0x4F;
// XM's volume column: a command with an operand of 0, the command's digit (6..F of the
// column byte's high nibble) as the operand. The classic rules play it as nothing; rules
// that read such commands take it as xmVolumeColumnEffect says.
inline constexpr uint8_t kVolumeColumnZeroOperand = 0x17;

// Codes only Impulse Tracker songs use; operands are as the file stores them.
inline constexpr uint8_t kItChannelVolume = 0x50;        // Mxx, 0..64
inline constexpr uint8_t kItChannelVolumeSlide = 0x51;   // Nxy
inline constexpr uint8_t kItPanningSlide = 0x52;         // Pxy
inline constexpr uint8_t kItTempoSlide = 0x53;           // T0x (down), T1x (up)
inline constexpr uint8_t kItGlobalVolume = 0x54;         // Vxx, 0..128
inline constexpr uint8_t kItGlobalVolumeSlide = 0x55;    // Wxy
inline constexpr uint8_t kItPanbrello = 0x56;            // Yxy
inline constexpr uint8_t kItMidiMacro = 0x57;            // Zxx
inline constexpr uint8_t kItExtended = 0x58;             // Sxy without a code of its own, operand xy
// The volume column of Impulse Tracker songs (slot 0), operands as stored after the base
// of their range is taken off.
inline constexpr uint8_t kItVolumeSet = 0x60;            // 0..64
inline constexpr uint8_t kItVolumeFineUp = 0x61;         // a0..a9
inline constexpr uint8_t kItVolumeFineDown = 0x62;       // b0..b9
inline constexpr uint8_t kItVolumeSlideUp = 0x63;        // c0..c9
inline constexpr uint8_t kItVolumeSlideDown = 0x64;      // d0..d9
inline constexpr uint8_t kItVolumePortaDown = 0x65;      // e0..e9
inline constexpr uint8_t kItVolumePortaUp = 0x66;        // f0..f9
inline constexpr uint8_t kItVolumePanning = 0x67;        // 0..64
inline constexpr uint8_t kItVolumeTonePorta = 0x68;      // g0..g9
inline constexpr uint8_t kItVolumeVibrato = 0x69;        // h0..h9 (vibrato depth)
}  // namespace fx

// Impulse Tracker songs (kModuleImpulseRules) store two slots per cell: slot 0 the volume
// column (fx::kItVolume... codes), slot 1 the effect. Notes: 1..120 (the file's note + 1),
// kNoteKeyOff, kNoteCut and kNoteFade. Effect letters and their codes, operands always the
// file's byte unchanged:
//   A kSetSpeed  B kPositionJump  C kPatternBreak  D kCombinedVolumeSlide  E kPortaDownFine
//   F kPortaUpFine  G kTonePorta  H kVibrato  I kTremor  J kArpeggio  K kVibratoVolSlide
//   L kTonePortaVolSlide  M kItChannelVolume  N kItChannelVolumeSlide  O kSampleOffset
//   P kItPanningSlide  Q kMultiRetrigger  R kTremolo  T kSetTempo (20h and up) or
//   kItTempoSlide  U kFineVibrato  V kItGlobalVolume  W kItGlobalVolumeSlide  X kSetPanning
//   Y kItPanbrello  Z kItMidiMacro
//   S: SBx kPatternLoop, SCx kNoteCut, SDx kNoteDelay, SEx kPatternDelay (operand x);
//      every other Sxy kItExtended (operand xy).

// Operand scalings shared by loaders.
inline constexpr uint8_t scaleVolume64(unsigned v) { return static_cast<uint8_t>(((v > 64 ? 64 : v) * 255) >> 6); }
inline constexpr uint8_t scale7Bit(unsigned v) { return static_cast<uint8_t>((v * 131589u) >> 16); }
inline constexpr uint8_t scaleOneBased(unsigned v) { return static_cast<uint8_t>(((v - 1) * 65795u) >> 16); }
inline constexpr uint8_t scalePanning4(unsigned x) { return static_cast<uint8_t>(x * 17); }

// The internal effect of an XM volume column command (the digit 6..F of its byte's high
// nibble), kNone for other digits: 6/7 volume slide, 8/9 fine volume slide, A vibrato speed
// and B vibrato (both kVibrato), C set panning, D/E panning slide, F tone portamento.
uint8_t xmVolumeColumnEffect(unsigned command);

// Turns a Protracker-family effect (0..15) and operand into the internal code and operand:
// arpeggio, the Exy sub-commands, 5/6 with operand 0, and the set-volume scaling.
void convertProtrackerEffect(unsigned effect, unsigned operand, uint8_t& code, uint8_t& outOperand);

}  // namespace quorvia
