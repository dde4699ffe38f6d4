/*
 * Collects a module's instruments and samples into plain rows and prints such rows as aligned
 * text. instrumentRows and sampleRows read the module and settle the differences between formats
 * there, so the table functions need just the rows and not the module. Both table functions put a
 * heading row first and pass the cells to table, which measures the columns in one pass and writes
 * the lines in a second.
 */
#include "module/song_contents.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "module/format_table.h"
#include "module/module.h"
#include "module/sample_data.h"

namespace quorvia {
namespace {

bool isImpulse(const Module& m) { return (m.flags & kModuleImpulseRules) != 0; }

std::string loopText(uint8_t mode, uint32_t start, uint32_t length) {
    const char* kind = mode == kSampleLoopForward ? "forward" : mode == kSampleLoopNone ? nullptr : "ping-pong";
    // A loop without length counts as none whatever its mode. The printed end is exclusive: start
    // 16 and length 16 give 16-32.
    if (kind == nullptr || length == 0) return "none";
    return std::string(kind) + " " + std::to_string(start) + "-" + std::to_string(start + length);
}

std::string signedText(int value) { return (value > 0 ? "+" : "") + std::to_string(value); }

// The sample's tuning in its tracker's terms: Protracker's finetune in eighths of a
// semitone, else the relative note and the finetune in 1/128 semitone.
std::string finetuneText(const Module& m, const Sample& s) {
    if (isImpulse(m)) return "";
    // 16/128 of a semitone is one eighth, so a finetune of -32 prints as -2.
    if (m.format != nullptr && std::strcmp(m.format->name, "MOD") == 0) return signedText(s.finetune / 16);
    if (s.relativeNote == 0) return signedText(s.finetune);
    return "note " + signedText(s.relativeNote) + ", " + signedText(s.finetune);
}

// Left-aligned text columns padded to their widest cell, numbers right-aligned.
std::string table(const std::vector<std::vector<std::string>>& cells, const std::vector<bool>& rightAligned) {
    // There is one width per alignment flag, so no row may have more cells than there are flags.
    std::vector<size_t> width(rightAligned.size(), 0);
    auto length = [](const std::string& s) {
        size_t n = 0;
        // UTF-8 continuation bytes have the form 10xxxxxx and add 0, so a two-byte letter counts
        // as one.
        for (char c : s) n += (static_cast<uint8_t>(c) & 0xC0) != 0x80;  // characters, not bytes
        return n;
    };
    for (const auto& row : cells)
        for (size_t k = 0; k < row.size(); ++k) width[k] = std::max(width[k], length(row[k]));
    std::string out;
    for (const auto& row : cells) {
        std::string line = " ";
        for (size_t k = 0; k < row.size(); ++k) {
            // The subtraction cannot wrap below zero, because width holds the longest cell of this
            // column.
            const std::string pad(width[k] - length(row[k]), ' ');
            line += ' ';
            line += rightAligned[k] ? pad + row[k] : row[k] + (k + 1 < row.size() ? pad : "");
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
    }
    return out;
}

}  // namespace

std::vector<InstrumentRow> instrumentRows(const Module& m) {
    std::vector<InstrumentRow> rows;
    for (unsigned i = 0; i < m.numInstruments && i < kMaxInstruments; ++i)
        rows.push_back({i + 1, m.instrumentNameText(i), m.instruments[i].numSamples});
    return rows;
}

std::vector<SampleRow> sampleRows(const Module& m) {
    std::vector<SampleRow> rows;
    const bool impulse = isImpulse(m);
    for (unsigned i = 0; i < m.numSamples && i < kMaxSamples; ++i) {
        const Sample& s = m.samples[i];
        SampleRow r;
        r.number = i + 1;
        r.name = m.sampleNameText(i);
        // A sample without data reports 0 frames even when its length field is set.
        r.length = s.data != nullptr ? s.length : 0;
        r.loop = loopText(s.loopMode(), s.loopStart, s.loopLength);
        // The sustain loop follows the normal one; with a mode but no length it reads "sustain
        // none".
        if (impulse && s.sustainMode != kSampleLoopNone)
            r.loop += ", sustain " + loopText(s.sustainMode, s.sustainStart, s.sustainLength);
        r.bits = s.is16Bit() ? 16 : 8;
        // Outside Impulse songs the volume is scaled from 0..255 back to 0..64: 255 gives 64 and
        // 127 gives 32.
        r.volume = impulse ? s.defaultVolume : (s.volume * 64u + 127u) / 255u;
        r.c5Speed = impulse ? s.c5Speed : noteRate(s.relativeNote, s.finetune);
        r.finetune = finetuneText(m, s);
        rows.push_back(std::move(r));
    }
    return rows;
}

std::string instrumentTable(const std::vector<InstrumentRow>& rows) {
    std::vector<std::vector<std::string>> cells = {{"#", "Name", "Samples"}};
    for (const InstrumentRow& r : rows) cells.push_back({std::to_string(r.number), r.name, std::to_string(r.samples)});
    return table(cells, {true, false, true});
}

std::string sampleTable(const std::vector<SampleRow>& rows) {
    std::vector<std::vector<std::string>> cells = {{"#", "Name", "Length", "Loop", "Bits", "Volume", "C5 speed", "Finetune"}};
    for (const SampleRow& r : rows)
        cells.push_back({std::to_string(r.number), r.name, std::to_string(r.length), r.loop, std::to_string(r.bits),
                         std::to_string(r.volume), std::to_string(r.c5Speed), r.finetune});
    return table(cells, {true, false, true, false, true, true, true, false});
}

}  // namespace quorvia
