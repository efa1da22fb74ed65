#pragma once

#include "Parameters/ParamUIListener.h"
#include "Parameters/ParameterBase.h"
#include "Parameters/RandomSource.h"

#include <memory>
#include <random>
#include <string>
#include <vector>

// A control that records what the parameter model asks of it.
class RecordingControl : public ParamUIListener {
public:
    // Detaches while the members still exist, so that the parameter is not left bound to a
    // destroyed control.
    ~RecordingControl() override { detach(); }

    bool hasWindow() const override { return bWindow; }
    void update(UpdateContext uc) override { updates.push_back(uc); }
    void showLock(UpdateContext uc, ParameterBase* p) override { lockShows.push_back(uc); }
    void postUpdate(UpdateContext uc) override { posts.push_back(uc); }
    // The test sets pendingValue first; this sends it to the bound parameter as a user's edit.
    void onUserEdit(ParamChangeContext::Gesture gesture) override { editParam(pendingValue, gesture); }

    // Empties the records but keeps bWindow and pendingValue.
    void clear()
    {
        updates.clear();
        posts.clear();
        lockShows.clear();
    }

    bool bWindow = true;
    float pendingValue = 0.0f;
    std::vector<UpdateContext> updates;
    std::vector<UpdateContext> posts;
    std::vector<UpdateContext> lockShows;
};

// A group listener that records the changes it hears of.
class RecordingListener : public ParamGroupListener {
public:
    explicit RecordingListener(Kind k = Kind::EditorWindow) : kind(k) {}

    Kind getKind() const override { return kind; }
    void onParamChanged(ParameterBase* p, const ParamChangeContext* pContext) override
    {
        changes.push_back(p);
        // Stores a copy, since the context often is a local of the caller; pContext must not be
        // null.
        contexts.push_back(*pContext);
    }
    void onLockChanged(ParameterBase* p, UpdateContext uc) override { locks.push_back(p); }

    Kind kind;
    std::vector<ParameterBase*> changes;
    std::vector<ParamChangeContext> contexts;
    std::vector<ParameterBase*> locks;
};

// A reproducible generator with the standard generator's contract.
inline RandomSource::Generator seededGenerator(unsigned seed)
{
    struct State {
        std::mt19937 engine;
        std::normal_distribution<float> normal{0.5f, 1.0f / 6.0f};
    };
    // Shared ownership lets copies of the returned function go on drawing from one engine.
    auto pState = std::make_shared<State>(State{std::mt19937(seed)});
    return [pState](int kind) {
        if (kind == 1)
            return pState->normal(pState->engine);
        // The top 24 bits fit a float exactly, so the largest draw is 16777215 / 16777216 and 1.0
        // is never reached.
        return static_cast<float>(pState->engine() >> 8) * (1.0f / 16777216.0f);
    };
}

// A generator that answers a fixed sequence of uniform draws and counts them.
struct ScriptedGenerator {
    std::vector<float> draws;
    std::size_t next = 0;
    int normalDraws = 0;

    RandomSource::Generator fn()
    {
        // Captures this, so the object must stay in place for as long as the function is used.
        return [this](int kind) {
            if (kind == 1)
                ++normalDraws;
            // The script starts again at its end, an empty one answers 0.5, and normal draws use
            // up entries too.
            const float d = draws.empty() ? 0.5f : draws[next % draws.size()];
            ++next;
            return d;
        };
    }
};
