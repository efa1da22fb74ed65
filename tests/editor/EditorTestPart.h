#pragma once

#include "Effects/FxReverbParams.h"
#include "synth/params/PartParams.h"
#include "synth/params/SynthParams.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace editortest {

// A synth's parameter tree with one part in it, as the editor's panels bind to it.
struct EditorTestPart
{
    EditorTestPart() { synth.addPart(&part); }
    Synth::OperatorParams& op(int i) { return *part.getOperators()[static_cast<std::size_t>(i)]; }

    FxReverbParams reverb{&synth};
    Synth::SynthParams synth{reverb};
    Synth::DetachedPartParams part{&synth};
};

// A dragged block holding an operator index, of the drag's own size or of another.
inline std::vector<std::uint8_t> dragBlock(std::int32_t index, std::size_t size = 4)
{
    std::vector<std::uint8_t> bytes(size, 0);
    std::memcpy(bytes.data(), &index, std::min(size, sizeof index));
    return bytes;
}

}  // namespace editortest
