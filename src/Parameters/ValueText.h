#pragma once

#include <cstdint>
#include <string>

// The small value texts that several parameter kinds share. Numbers follow the "C" rules whatever
// the host's locale. A text kind (style) of 3 is the host's display text and 2 the short form for
// tight editor fields; any other value asks for the normal form.
namespace ValueText {

// printf "%*.*f": v with `decimals` decimals, padded on the left with blanks to `width`.
std::string fixed(double v, int decimals, int width = 0);

// Rounds half away from zero (0.5 gives 1, -0.5 gives -1).
int roundAway(double v);

// The value times 100, rounded half away from zero, in "%d": 0.5 shows 50, 0.125 13, 0.995 100 and
// -0.125 -13. The one percent text of every parameter kind; the style changes nothing.
std::string percent(float v, int style = 0);

}  // namespace ValueText

// A level as decibels: 20 log10(value) floored at -99, one decimal above -10 dB and none below,
// followed by "dB" except in the short form; the value 0 is "off" in the short form, else "-inf".
std::string formatDecibelText(float value, int textKind);

// The name of an operator waveform code: a capital letter "A" plus the family (bits 4 to 7), a
// digit for the shape group of bits 1 to 3 (1 for 0, 2 for 1, 3 for 2, 4 for 6, 5 for 7, 1 for
// any other pattern), then "-" when bit 0 is set, else "+".
std::string getWaveformName(std::uint8_t code);
