/*
 * Turns the bytes of pattern cells into short text. cellText walks a cell: it prints note and
 * instrument, then hands each effect slot to effectText, or to volumeColumnText for slot 0 of an
 * Impulse cell. effectText picks digitOf or letterOf by notation; both return one character, or 0
 * for a code they cannot name, and may rewrite the operand on the way. No state is kept between
 * calls, so the result of patternNotationOf can be reused for all cells of a song.
 */
#include "module/pattern_notation.h"

#include <cstdio>
#include <cstring>

#include "module/format_table.h"
#include "module/module.h"
#include "module/pattern_cell.h"

namespace quorvia {
namespace {

std::string hex2(unsigned v) {
    // The mask limits the value to two digits, so digits and terminator fit.
    char t[4];
    std::snprintf(t, sizeof t, "%02X", v & 0xFF);
    return t;
}

// Effect letters by internal code, for Impulse and Screamtracker songs. Their S commands
// with a code of their own come back as S with the sub-command in the high digit.
char letterOf(uint8_t code, uint8_t& operand) {
    switch (code) {
    case fx::kSetSpeed: return 'A';
    case fx::kPositionJump: return 'B';
    case fx::kPatternBreak: return 'C';
    case fx::kCombinedVolumeSlide:
    case fx::kVolumeSlide: return 'D';
    case fx::kPortaDownFine:
    case fx::kPortaDown: return 'E';
    case fx::kPortaUpFine:
    case fx::kPortaUp: return 'F';
    case fx::kTonePorta: return 'G';
    case fx::kVibrato: return 'H';
    case fx::kTremor: return 'I';
    case fx::kArpeggio: return 'J';
    case fx::kVibratoVolSlide: return 'K';
    case fx::kTonePortaVolSlide: return 'L';
    case fx::kItChannelVolume: return 'M';
    case fx::kItChannelVolumeSlide: return 'N';
    case fx::kSampleOffset: return 'O';
    case fx::kItPanningSlide:
    case fx::kPanningSlide: return 'P';
    case fx::kMultiRetrigger: return 'Q';
    case fx::kTremolo: return 'R';
    case fx::kSetTempo:
    case fx::kItTempoSlide: return 'T';
    case fx::kFineVibrato: return 'U';
    case fx::kItGlobalVolume:
    case fx::kSetGlobalVolume: return 'V';
    case fx::kItGlobalVolumeSlide:
    case fx::kGlobalVolumeSlide: return 'W';
    case fx::kSetPanning: return 'X';
    case fx::kItPanbrello: return 'Y';
    case fx::kItMidiMacro: return 'Z';
    case fx::kItExtended: return 'S';
    // The sub-command goes back into the high digit: a loop operand of 3 becomes B3h and prints as
    // SB3.
    case fx::kPatternLoop: operand = static_cast<uint8_t>(0xB0 | (operand & 0x0F)); return 'S';
    case fx::kNoteCut: operand = static_cast<uint8_t>(0xC0 | (operand & 0x0F)); return 'S';
    case fx::kNoteDelay: operand = static_cast<uint8_t>(0xD0 | (operand & 0x0F)); return 'S';
    case fx::kPatternDelay: operand = static_cast<uint8_t>(0xE0 | (operand & 0x0F)); return 'S';
    default: return 0;
    }
}

// Protracker's digits: 0-F, E with its sub-command, C with the volume as stored (0..64).
char digitOf(uint8_t code, uint8_t& operand) {
    // Arpeggio is stored as 20h, outside the digit range tested below, so it needs a case of its
    // own.
    if (code == fx::kArpeggio) return '0';
    if (code == fx::kSetVolume) {
        // Undoes scaleVolume64 with rounding: volume 32 was scaled to 127, and (127 * 64 + 127) /
        // 255 gives 32 again.
        operand = static_cast<uint8_t>((operand * 64 + 127) / 255);
        return 'C';
    }
    if (code >= fx::kExtendedBase && code <= fx::kExtendedBase + 0x0F) {
        // Code 3Ch with operand 3 becomes C3h, which prints as EC3.
        operand = static_cast<uint8_t>(((code - fx::kExtendedBase) << 4) | (operand & 0x0F));
        return 'E';
    }
    // 0Eh is left out because the letter E belongs to the 30h range handled above.
    if (code >= 1 && code <= 0x0F && code != 0x0E) return "0123456789ABCDEF"[code];
    return 0;
}

}  // namespace

PatternNotation patternNotationOf(const Module& m) {
    // The rules flag decides first, whatever the format is called.
    if (m.flags & kModuleImpulseRules) return PatternNotation::Impulse;
    const char* name = m.format != nullptr ? m.format->name : "";
    if (std::strcmp(name, "S3M") == 0 || std::strcmp(name, "STM") == 0) return PatternNotation::Scream;
    return PatternNotation::Protracker;
}

std::string noteText(uint8_t note) {
    static const char* const kNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
    // Notes count from 1, so 1 is taken off first: 49 gives 48, which is name 0 and octave 4, C-4.
    if (note >= kNoteFirst && note <= kNoteLast) return kNames[(note - 1) % 12] + std::to_string((note - 1) / 12);
    if (note == kNoteKeyOff) return "===";
    if (note == kNoteCut) return "^^^";
    if (note == kNoteFade) return "~~~";
    return "...";
}

std::string instrumentText(uint8_t instrument) {
    if (instrument == 0) return "..";
    if (instrument < 100) {
        char t[4];
        std::snprintf(t, sizeof t, "%02u", instrument);
        return t;
    }
    // Three decimal digits would break the two-character width, so 200 prints as C8.
    return hex2(instrument);
}

std::string effectText(PatternNotation notation, uint8_t code, uint8_t operand) {
    if (code == fx::kNone) return "...";
    // This must run before hex2 reads the operand, since both helpers may change this local copy
    // through their reference parameter.
    char letter = notation == PatternNotation::Protracker ? digitOf(code, operand) : letterOf(code, operand);
    if (letter != 0) return letter + hex2(operand);
    return "?" + hex2(operand);
}

std::string volumeColumnText(uint8_t code, uint8_t operand) {
    char kind = 0;
    switch (code) {
    case fx::kItVolumeSet: kind = 'v'; break;
    case fx::kItVolumeFineUp: kind = 'a'; break;
    case fx::kItVolumeFineDown: kind = 'b'; break;
    case fx::kItVolumeSlideUp: kind = 'c'; break;
    case fx::kItVolumeSlideDown: kind = 'd'; break;
    case fx::kItVolumePortaDown: kind = 'e'; break;
    case fx::kItVolumePortaUp: kind = 'f'; break;
    case fx::kItVolumePanning: kind = 'p'; break;
    case fx::kItVolumeTonePorta: kind = 'g'; break;
    case fx::kItVolumeVibrato: kind = 'h'; break;
    default: return "...";
    }
    char t[5];
    // The remainder keeps the number to two digits, so letter, digits and terminator fit the
    // buffer.
    std::snprintf(t, sizeof t, "%c%02u", kind, operand % 100u);
    return t;
}

std::string cellText(PatternNotation notation, const uint8_t* cell, unsigned numEffects) {
    std::string text = noteText(cell[kCellNote]) + " " + instrumentText(cell[kCellInstrument]);
    for (unsigned k = 0; k < numEffects; ++k) {
        // The cell must hold cellSize(numEffects) bytes, as slot k is read at offsets 2 + 2k and 3
        // + 2k.
        const uint8_t code = cell[cellEffectOffset(k)], operand = cell[cellOperandOffset(k)];
        text += ' ';
        text += notation == PatternNotation::Impulse && k == 0 ? volumeColumnText(code, operand)
                                                                 : effectText(notation, code, operand);
    }
    return text;
}

}  // namespace quorvia
