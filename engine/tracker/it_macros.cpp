// Impulse Tracker songs: Zxx runs a MIDI macro -- Z00-Z7F the one SFx selects, Z80-ZFF
// their own -- from the song's embedded configuration or the one the tracker embeds by
// default. Of the bytes a macro sends only the filter messages act here: F0 F0 00 vv sets
// the channel's cutoff, F0 F0 01 vv its resonance (vv 0..7F); FA, FC and FF reset every
// channel's stored filter settings. Everything else is ignored.
#include <algorithm>
#include <cstring>

#include "engine/tracker/it_engine.h"
#include "engine/core/player.h"

namespace quorvia {
namespace {

constexpr size_t kMacroLength = 32;
constexpr size_t kGlobalMacros = 9;
constexpr size_t kParameterMacros = 16;  // SF0..SFF
constexpr size_t kFixedMacros = 128;     // Z80..ZFF
constexpr size_t kConfigurationSize = (kGlobalMacros + kParameterMacros + kFixedMacros) * kMacroLength;

int hexValue(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// The text of a macro, copied into `text` (NUL-terminated, at most 32 characters).
void macroText(const std::string& configuration, uint8_t parameter, uint8_t select, char (&text)[kMacroLength + 1]) {
    std::memset(text, 0, sizeof text);
    if (configuration.size() == kConfigurationSize) {
        const size_t index = parameter < 0x80 ? kGlobalMacros + select : kGlobalMacros + kParameterMacros + (parameter - 0x80u);
        std::memcpy(text, configuration.data() + index * kMacroLength, kMacroLength);
        return;
    }
    // The configuration the tracker embeds by default.
    if (parameter < 0x80) {
        if (select == 0) std::memcpy(text, "F0F000z", 7);
    } else if (parameter < 0x90) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        const int value = 8 * (parameter - 0x80);
        std::memcpy(text, "F0F001", 6);
        text[6] = kHex[value >> 4];
        text[7] = kHex[value & 15];
    }
}

// A volume as a fraction of full in 1/2^20, times a global volume 0..128, scaled to 1..127.
int scaledMacroVolume(int64_t fraction, int32_t globalVolume) {
    return static_cast<int>(std::clamp<int64_t>((fraction * globalVolume * 127) >> 27, 1, 127));
}

}  // namespace

// The volume letters follow the tracker's recordings: u takes the voice's volume as the
// channel's last tick computed it, so a change of note, sample, instrument or channel volume
// reaches it a row later (and a note after a cut starts from the cut note's volume); v
// takes the sounding note's volume, sample and instrument at once. Both take the global
// volume as it stands when the macro runs.
int ItEngine::macroVolume(int i) const { return scaledMacroVolume(channels_[i].lastVoiceVolume, globalVolume_); }

int ItEngine::macroVelocity(int i) const {
    const ItChannel& c = channels_[i];
    if (c.voice < 0 || !voices_[c.voice].inUse) return 1;
    const ItVoice& v = voices_[c.voice];
    int64_t product = int64_t{v.volume256} * v.sampleVolume * c.channelVolume;  // 0..2^26 for full
    const Instrument* ins = instrumentOf(v.instrument);
    if ((m_.flags & kModuleInstrumentMode) && ins) product = (product * ins->globalVolume) >> 7;
    return scaledMacroVolume(product >> 6, globalVolume_);
}

void ItEngine::runMacro(int i, uint8_t parameter) {
    ItChannel& c = channels_[i];
    char text[kMacroLength + 1];
    macroText(m_.midiConfiguration, parameter, c.macroSelect, text);

    // The macro's bytes: hex pairs are constants, letters are the channel's values.
    uint8_t bytes[kMacroLength];
    const ItVoice* fg = c.voice >= 0 && voices_[c.voice].inUse ? &voices_[c.voice] : nullptr;
    size_t count = 0;
    int pendingNibble = -1;
    for (size_t k = 0; k < kMacroLength && text[k] && count < kMacroLength; ++k) {
        const char ch = text[k];
        if (ch == ' ') continue;
        const int hex = hexValue(ch);
        if (hex >= 0) {
            if (pendingNibble < 0) {
                pendingNibble = hex;
            } else {
                bytes[count++] = static_cast<uint8_t>(pendingNibble << 4 | hex);
                pendingNibble = -1;
            }
            continue;
        }
        int value = 0;
        switch (ch) {
        case 'c':
            // The MIDI channel: a nibble after the hex digit before it.
            value = (std::max(pendingNibble, 0) << 4);
            pendingNibble = -1;
            bytes[count++] = static_cast<uint8_t>(value);
            continue;
        case 'z': value = parameter; break;
        case 'n': value = c.note ? (c.note - 1) & 0x7F : 0; break;
        case 'h': value = i; break;
        case 'o': value = c.lastOffset; break;
        case 'u': value = macroVolume(i); break;
        case 'v': value = macroVelocity(i); break;
        // The panning on MIDI's scale (0..64 doubled, at most 127): x as set, y as the last
        // tick played it, with panbrello and the panning envelope.
        case 'x': value = fg ? std::min(2 * fg->panning, 127) : std::min(2 * c.panning, 127); break;
        case 'y': value = fg ? std::min(2 * fg->shownPanning, 127) : std::min(2 * c.panning, 127); break;
        // On a sample channel the tracker reads the sample's direction where a MIDI channel
        // keeps its note: 1 while it plays backward in a ping-pong loop, else 0.
        case 'm': value = fg && (p_.voice(c.voice).flags & kVoiceBackward) ? 1 : 0; break;
        default: value = 0; break;
        }
        if (pendingNibble >= 0) {
            bytes[count++] = static_cast<uint8_t>(pendingNibble);
            pendingNibble = -1;
            if (count >= kMacroLength) break;
        }
        bytes[count++] = static_cast<uint8_t>(value);
    }

    ItVoice* voice = c.voice >= 0 && voices_[c.voice].inUse ? &voices_[c.voice] : nullptr;
    for (size_t k = 0; k < count; ++k) {
        const uint8_t b = bytes[k];
        if (b == 0xFA || b == 0xFC || b == 0xFF) {
            for (ItChannel& other : channels_) {
                other.cutoff = 127;
                other.resonance = 0;
            }
            continue;
        }
        if (b != 0xF0 || k + 3 >= count || bytes[k + 1] != 0xF0 || bytes[k + 2] > 1 || bytes[k + 3] > 0x7F) continue;
        if (bytes[k + 2] == 0) c.cutoff = bytes[k + 3];
        else c.resonance = bytes[k + 3];
        if (voice) {
            voice->cutoff = c.cutoff;
            voice->resonance = c.resonance;
            if (triggeredThisRow_[i]) applyFilterAtTrigger(*voice, c);
        }
        k += 3;
    }
}

}  // namespace quorvia
