#pragma once

#include "../../Parameters/ParamTestSupport.h"

#include "Parameters/GroupParamT.h"
#include "Parameters/LoadContext.h"
#include "Parameters/ParameterFloatPos.h"
#include "Parameters/RootGroupParam.h"
#include "synth/params/groups/PartEngineAccess.h"

#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// A root that adopts the groups under test, with the synth's hidden tempo outside its list.
class TestRoot : public RootGroupParam
{
public:
    TestRoot() : RootGroupParam(nullptr, "Root", {}) {}
    using GroupParamT::addGroup;

    ParameterFloatPos tempo{this, "Tempo - NON-PUBLIC!", {.init = 120.0f, .min = 2.0f, .max = 480.0f}};
};

inline const ParamChangeContext& editContext()
{
    static const ParamChangeContext s_edit =
        ParamChangeContext::editorEdit(ParamChangeContext::Gesture::Single);
    return s_edit;
}

inline const ParamChangeContext& loadContext()
{
    static const ParamChangeContext s_load =
        ParamChangeContext::load(ParamChangeContext::Origin::System, false, false);
    return s_load;
}

inline std::string writeBlock(const GroupParamT& g)
{
    std::ostringstream os;
    g.writeText(os, true);
    return os.str();
}

// Reads a text block of the given format version into g; answers whether its header matched.
inline bool readBlock(GroupParamT& g, const std::string& text, int version)
{
    std::istringstream is(text);
    LoadContext lc(&loadContext(), version);
    return g.readText(is, lc);
}

// The names of a group's own parameters in list order, joined by "|".
inline std::string paramOrder(const GroupParamT& g)
{
    std::string s;
    for (const ParameterBase* p : g.getParams())
        s += std::string(s.empty() ? "" : "|") + p->getName();
    return s;
}

// An engine part that records the source uses it is told of.
struct RecordingEngine : Synth::PartEngineAccess
{
    std::mutex& getMutex() override { return mutex; }
    void changeSourceUse(bool bBegin, int source, int pos) override { uses.emplace_back(bBegin, source); }
    void setAlgorithm(Synth::AlgID algorithm) override { algorithms.push_back(algorithm); }
    std::mutex mutex;
    std::vector<Synth::AlgID> algorithms;
    std::vector<std::pair<bool, int>> uses;
};
