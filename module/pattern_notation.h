// Pattern cells as trackers print them, for the live pattern view: note, instrument,
// volume column and effects, one fixed-width text per cell.
//
//     "C-5 01 v64 A06"   an Impulse Tracker cell: note, instrument, volume column, effect
//     "A#3 12 .. C20"    a Protracker cell: effect C (set volume) with its stored operand
//     "... .. .. ..."    an empty cell
//
// Impulse Tracker songs show their volume column and effect letters, Screamtracker songs
// their letters, the Protracker family (MOD, XM, MTM, PTM and the rest) its hexadecimal
// digits; an effect the notation has no letter for shows as "?" and its operand.
#pragma once

#include <cstdint>
#include <string>

namespace quorvia {

class Module;

// How a song's cells are written.
enum class PatternNotation : uint8_t { Impulse, Scream, Protracker };
PatternNotation patternNotationOf(const Module& module);

std::string noteText(uint8_t note);               // "C-5", "===" key off, "^^^" cut, "~~~" fade, "..."
std::string instrumentText(uint8_t instrument);   // "01".."99", then hex above 99: "A0"; ".." none
// The text of one effect slot, 3 characters.
std::string effectText(PatternNotation notation, uint8_t code, uint8_t operand);
// The volume column of an Impulse Tracker cell (its slot 0): "v64", "p32", "a05", ...
std::string volumeColumnText(uint8_t code, uint8_t operand);

// A whole cell of `numEffects` slots: note, instrument, then for Impulse Tracker songs the
// volume column and the effect, for the others every slot, separated by spaces.
std::string cellText(PatternNotation notation, const uint8_t* cell, unsigned numEffects);

}  // namespace quorvia
