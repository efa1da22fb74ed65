#pragma once

#include <string_view>

namespace Synth {
class FreqCoarseParam;
}

// The frequency control's value box: the number a typed (or pasted) entry gives and its commit to
// the operator. Free of Windows, so it is tested natively and fuzzed.
namespace Editor {

// The frequency an entry asks for: the number its text begins with, read with "." as the decimal
// point whatever locale the host has set. Text that is not a number, a negative number and a
// number beyond the range of double read as 0, which the mode's limits then raise to its least.
float typedFrequency(std::string_view text);

// Commits an entry: the typed frequency within the mode's limits, as one typed edit of the editor.
void enterFrequency(Synth::FreqCoarseParam& coarse, std::string_view text);

}  // namespace Editor
