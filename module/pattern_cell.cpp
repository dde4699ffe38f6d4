/*
 * Maps the effect numbers of XM volume columns and Protracker-family cells onto the internal fx
 * codes, through two functions that keep no state.
 */
#include "module/pattern_cell.h"

namespace quorvia {

uint8_t xmVolumeColumnEffect(unsigned command) {
    switch (command) {
        case 0x6:
        case 0x7: return fx::kVolumeSlide;
        case 0x8: return fx::kFineVolumeDown;
        case 0x9: return fx::kFineVolumeUp;
        case 0xA:
        case 0xB: return fx::kVibrato;
        case 0xC: return fx::kSetPanning;
        case 0xD:
        case 0xE: return fx::kPanningSlide;
        case 0xF: return fx::kTonePorta;
        default: return fx::kNone;
    }
}

void convertProtrackerEffect(unsigned effect, unsigned operand, uint8_t& code, uint8_t& outOperand) {
    effect &= 0x0F;
    operand &= 0xFF;
    outOperand = static_cast<uint8_t>(operand);
    if (effect == 0x0E) {
        // Operand C3h gives code 30h + Ch = 3Ch, kNoteCut, with operand 3.
        code = static_cast<uint8_t>(fx::kExtendedBase + (operand >> 4));
        outOperand = static_cast<uint8_t>(operand & 0x0F);
    } else if (effect == 0) {
        code = operand ? fx::kArpeggio : fx::kNone;
    } else if (effect == 5 && operand == 0) {
        // With operand 0 there is no volume slide to add, so just the portamento half remains.
        code = fx::kTonePorta;
    } else if (effect == 6 && operand == 0) {
        code = fx::kVibrato;
    } else if (effect == 0x0C) {
        code = fx::kSetVolume;
        outOperand = scaleVolume64(operand);
    } else {
        // The remaining digits equal their internal codes, so effect and operand pass through
        // unchanged.
        code = static_cast<uint8_t>(effect);
    }
}

}  // namespace quorvia
