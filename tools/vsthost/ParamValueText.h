#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace VstHost {

class HostSession;

// A parameter's values as it shows them, learned from the plug-in itself: the host sets values and
// reads back what the parameter displays. Discrete parameters (integer range in their properties)
// are set to each of their steps; others are swept over 0..1 and, for a number, narrowed down
// between the two sweep points that enclose it.
class ParamValueText
{
public:
    ParamValueText(HostSession& session, std::int32_t index);

    struct Found
    {
        float value = 0.0f;
        std::string shown;   // what the parameter shows at `value`
        bool bExact = true;  // false: the closest value a number could reach
    };
    // The normalised value at which the parameter shows `text`: through the plug-in's own
    // conversion (effString2Parameter) where it has one, else among the values it shows. A text
    // matches without regard to case and blanks; a number matches the same number shown ("5.5"
    // matches "5.50 Hz", "14" matches "14x"), and with a unit only that unit or the parameter's
    // label. A number between two shown values takes the closest a continuous parameter reaches.
    // Throws HostError (failure) saying what the parameter shows instead. Leaves the parameter at
    // the value found.
    Found find(const std::string& text);

    // Prints the parameter's value, range, step and every choice (each with the value that
    // selects it); the parameter is left at the value it had.
    void describe(std::ostream& out, const std::string& title);

    struct Sample
    {
        float value;
        std::string shown;
    };

private:
    std::string showAt(float value);
    bool isDiscrete() const { return _discreteSteps > 0; }
    // The values sampled: one per step of a discrete parameter, else an even sweep.
    const std::vector<Sample>& samples();
    std::string shownRange();

    HostSession& _session;
    const std::int32_t _index;
    std::string _label;
    std::int32_t _discreteSteps = 0;
    std::vector<Sample> _samples;
};

// Whether `text`, as a user wrote it, names what a parameter shows (`shown`, with its `label`).
bool shownTextMatches(const std::string& text, const std::string& shown, const std::string& label);

}  // namespace VstHost
