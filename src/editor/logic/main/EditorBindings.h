#pragma once

#include "editor/logic/main/EditorLayout.h"

#include <cstdint>
#include <span>
#include <string>

class GroupParamT;
class ParameterBase;

namespace Synth {
class PartParams;
}

// Which parameter each bound control of the main window takes: from the part, one of its
// modulation sources or effects, a row of its modulation matrix, or the engine's reverb. The
// window binds its controls from this table, found by name on the part it shows.
namespace Editor {

// Where a bound control's parameters live.
enum class ParamHome : std::uint8_t
{
    Part,          // the part's own parameters
    Source,        // source homeIndex: LFO1, LFO2, S&H, modulation envelope
    Overdrive,     // "FX OD"
    Chorus,        // "FX Chorus"
    Delay,         // "FX Dly"
    EngineReverb,  // the engine's "FX Reverb"
    MatrixRow,     // the modulation matrix row of homeIndex; the names get " k+1"
};

// One bound control: its parameter and, for the matrix sources and amounts, its second one (the
// row's polarity).
struct EditorBinding
{
    EditorMember member;
    std::uint8_t index;
    ParamHome home;
    std::uint8_t homeIndex;  // the source or matrix row
    const char* param;
    const char* secondParam;  // null for none
};

// Every control bound to one parameter, in binding order (the part controls last). The operator
// tabs, the algorithm diagram and the modulation envelope panel bind whole groups and are not in it.
std::span<const EditorBinding> editorBindings();
// The name a binding looks up: its parameter or second parameter, with " k+1" for matrix row k.
std::string bindingParamName(const EditorBinding& binding, bool bSecond);

// The parameter a binding names (its second one with bSecond) on a part and the engine's reverb
// group; null when there is none by that name.
ParameterBase* findBoundParam(const EditorBinding& binding, Synth::PartParams& part,
                              GroupParamT& engineReverb, bool bSecond);

}  // namespace Editor
