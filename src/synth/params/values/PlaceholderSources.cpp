#include "synth/params/values/PlaceholderSources.h"

namespace Synth::PlaceholderSources {

namespace {

struct Placeholders
{
    std::int8_t values[3] = {0, 1, 4};
    ModSourceParam lfo1{nullptr, "Dummy LFO1", 0, 0, {&values[0], nullptr}};
    ModSourceParam lfo2{nullptr, "Dummy LFO2", 1, 0, {&values[1], nullptr}};
    ModSourceParam mw{nullptr, "Dummy MW", 4, 0, {&values[2], nullptr}};
};

Placeholders& placeholders()
{
    static Placeholders s_placeholders;
    return s_placeholders;
}

// Built when the module loads, before any thread of the plug-in runs: the groups that name them
// may be built on any thread later.
[[maybe_unused]] const Placeholders& s_built = placeholders();

}  // namespace

ModSourceParam& dummyLfo1()
{
    return placeholders().lfo1;
}

ModSourceParam& dummyLfo2()
{
    return placeholders().lfo2;
}

ModSourceParam& dummyMW()
{
    return placeholders().mw;
}

}  // namespace Synth::PlaceholderSources
