#pragma once

#include <string>

// The value texts the effect groups share (ValueTextFn form).
namespace FxTexts {

// The level in decibels: 1.0 shows 0.0dB, 0 "-inf" ("off" in the short form).
std::string level(float value, int style);
// Dry and wet in percent: 0.25 shows 75:25.
std::string dryWet(float value, int style);

}  // namespace FxTexts
