#pragma once

#include <cstdint>
#include <functional>
#include <optional>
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
    // On a parameter that shows times ("250ms", "1.50s", "R50~1.3s") a time as typed ("1.3",
    // "1.3s", "800ms"; a bare number is seconds) takes the closest time it shows.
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
    using ShownTest = std::function<bool(const std::string& shown)>;
    using ShownNumber = std::function<std::optional<double>(const std::string& shown)>;

    std::string showAt(float value);
    // The middle of the first run of sampled values whose text passes `matches`.
    std::optional<Found> firstShowing(const ShownTest& matches);
    // A continuous parameter narrowed down between the two sweep points whose numbers enclose
    // `wanted` to the value that `matches`, else the closest reached.
    std::optional<Found> narrowDown(double wanted, const ShownNumber& numberOf, const ShownTest& matches);
    // Whether it shows times at both ends of its range.
    bool showsTimes();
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
// A time as a user types it, in seconds: "1.3", "1.3 s", "800ms".
std::optional<double> typedSeconds(const std::string& text);
// A time as a parameter shows it, in seconds: "250ms", "1.50s", "R50~350m", "~1.3s", and cut to
// what a host reads of it, "R50~1.3" and "R50~350".
std::optional<double> shownSeconds(const std::string& shown);

}  // namespace VstHost
