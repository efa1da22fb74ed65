#include "editor/logic/operator/FrequencyEntry.h"

#include "Parameters/NumberText.h"
#include "synth/params/values/FreqParams.h"

#include <algorithm>
#include <limits>

namespace Editor {

float typedFrequency(std::string_view text)
{
    const double value = NumberText::parseLeading(text);
    if (!(value > 0.0))
        return 0.0f;
    // Narrowed within float's range: the limits of every mode lie far below it.
    return static_cast<float>(std::min(value, static_cast<double>(std::numeric_limits<float>::max())));
}

void enterFrequency(Synth::FreqCoarseParam& coarse, std::string_view text)
{
    // A typed entry, which the frequency's converters tell from a slider's step.
    ParamChangeContext context = ParamChangeContext::editorEdit(ParamChangeContext::Gesture::Single);
    context.reason = ParamChangeContext::Reason::OperatorFrequencyEntry;
    coarse.setFrequency(coarse.clampFrequency(typedFrequency(text)), &context);
}

}  // namespace Editor
