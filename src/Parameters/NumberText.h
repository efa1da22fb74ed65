#pragma once

#include <string>
#include <string_view>

// Numbers in texts follow the "C" rules whatever locale the host has set: the decimal point is
// always ".", and no call here reads or changes the process locale.
namespace NumberText {

// The C format %.10g: ten significant digits, fixed notation without trailing zeros, exponent
// notation with at least two exponent digits for very small or large values ("9.536743164e-07").
std::string formatG10(double v);

// The C format %g: six significant digits, trailing zeros dropped ("1", "1.25", "1e-07") — the
// default form of a text stream.
std::string formatG6(double v);

// The C format %.*f.
std::string formatFixed(double v, int decimals);

// What the C function atof reads: leading blanks skipped, an optional sign, the longest number
// that follows (decimal, exponent, "inf", "nan"); 0 when no number begins the text; not-a-number
// for a number beyond the range of double.
double parseLeading(std::string_view text);

}  // namespace NumberText
