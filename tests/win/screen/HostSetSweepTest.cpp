// Every parameter a host can set, set with the editor open, shows as a freshly opened editor shows
// it: for each global parameter and each of the first part's, a new value is set (from a host
// thread, or on the GUI thread as a bridge sets it), the editor is left to settle, and its picture
// is compared pixel for pixel with that of an editor opened anew on the same state. The frequency
// controls once ignored every host change: a slider bound to one parameter is not the only way a
// value reaches the screen, so every parameter is swept, not every slider.
//
// The parameters go in batches (one comparison a batch, since opening the editor costs most of the
// time); a batch that differs is swept again one parameter at a time, and the table of the
// parameters whose picture differs is printed. A batch that differs while none of its parameters
// alone does is a fault of order or interaction (a picture derived from two parameters, or a
// change that overtook another): it fails too, with the batch and its picture's difference. Each
// run covers a range of parameter indexes, so that the ctest entries stay short; one more sets
// groups of parameters whose meaning depends on each other (a key range's two ends, a fixed
// frequency's mode, coarse and fine parts, an algorithm with its operators' switches), together and
// in both orders.
#include "common/ScreenPixels.h"
#include "win/screen/EditorOnScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#ifdef SOLVANE_FM_DLL

namespace {

using namespace screentest;

enum class Setter
{
    hostThread,
    guiThread,
};

struct SweepRange
{
    const char* name;
    Setter setter;
    int first;  // host parameter indexes [first, last)
    int last;
};

// Parameters whose pictures depend on each other, by name, each with the value it is set to.
struct GroupMember
{
    const char* name;
    float value;
};
struct DependentGroup
{
    const char* what;
    std::vector<GroupMember> members;
};

// A key range moved past its other end, and both ends moved together; a fixed frequency's coarse
// and fine parts with its mode; an algorithm with switches of operators it moves.
const std::vector<DependentGroup>& dependentGroups()
{
    static const std::vector<DependentGroup> s_groups = {
        {"key range moved up", {{"Part Range Low", 0.7f}, {"Part Range High", 0.9f}}},
        {"key range moved down", {{"Part Range Low", 0.1f}, {"Part Range High", 0.3f}}},
        {"fixed frequency", {{"Op5 Freq Mode", 1.0f}, {"Op5 Freq Coarse", 0.09f}, {"Op5 Freq Fine", 0.64f}}},
        {"fixed frequency, fine first",
         {{"Op2 Freq Fine", 0.31f}, {"Op2 Freq Coarse", 0.52f}, {"Op2 Freq Mode", 1.0f}}},
        {"ratio frequency", {{"Op5 Freq Mode", 0.0f}, {"Op5 Freq Coarse", 0.53f}, {"Op5 Freq Fine", 0.001f}}},
        {"algorithm and switches", {{"Part Algorithm", 0.8f}, {"Op3 On", 0.0f}, {"Op6 On", 0.0f}}},
        {"switches and algorithm", {{"Op1 On", 0.0f}, {"Op4 On", 0.0f}, {"Part Algorithm", 0.2f}}},
    };
    return s_groups;
}

void PrintTo(const SweepRange& r, std::ostream* os)
{
    *os << r.name;
}

// The global parameters come first, then 602 a part: the first part's end here.
constexpr int s_firstPartEnd = 4 + 602;
constexpr int s_batch = 32;

// Two reads this far apart that agree find the editor quiet: longer than its pacing holds a change.
constexpr int s_quietMs = 300;

struct Difference
{
    int index;          // -1: a batch that differs while none of its parameters alone does
    std::string name;   // the parameter's name, or the batch's parameters
    std::string shown;  // the parameter's display text
    long pixels;
    RECT box;
};

class HostSetSweep : public ::testing::TestWithParam<SweepRange>
{
protected:
    std::string textOf(VstInt32 opcode, int index)
    {
        char text[256] = {};
        _host.dispatch(opcode, index, 0, text);
        return text;
    }

    // A value whose display text differs from the current one (the current when none does). Asked
    // with the editor closed, so that the trials reach no window.
    float newValueOf(int index)
    {
        AEffect* pEffect = _host.effect();
        const float now = pEffect->getParameter(pEffect, index);
        const std::string before = textOf(effGetParamDisplay, index);
        for (const float candidate : {std::fmod(now + 0.37f, 1.0f), 1.0f - now, 0.0f, 1.0f, 0.5f, 0.13f}) {
            pEffect->setParameter(pEffect, index, candidate);
            const bool bDiffers = textOf(effGetParamDisplay, index) != before;
            pEffect->setParameter(pEffect, index, now);
            if (bDiffers)
                return candidate;
        }
        return now;
    }

    // Sets the parameters as the range's host does: all of them from one host thread, or one by
    // one on this (the GUI) thread.
    void set(const std::vector<int>& indexes, const std::vector<float>& values)
    {
        AEffect* pEffect = _host.effect();
        auto setAll = [&] {
            for (std::size_t k = 0; k < indexes.size(); ++k)
                pEffect->setParameter(pEffect, indexes[k], values[k]);
        };
        if (GetParam().setter == Setter::guiThread) {
            setAll();
            return;
        }
        std::atomic<bool> bDone{false};
        std::thread host([&] {
            setAll();
            bDone = true;
        });
        pumpUntil([&] { return bDone.load(); });
        host.join();
    }

    RECT editorArea() const
    {
        RECT r = _host.editorRect();
        const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        IntersectRect(&r, &r, &screen);
        return r;
    }

    // The editor's pixels once it has caught up with every change and two reads s_quietMs apart
    // agree.
    std::vector<std::uint32_t> quietPixels()
    {
        EXPECT_TRUE(_host.catchUp()) << "the editor never caught up";
        std::vector<std::uint32_t> last = testpixels::screenPixels(editorArea());
        for (int round = 0; round < 100; ++round) {
            _host.settle(s_quietMs);
            std::vector<std::uint32_t> now = testpixels::screenPixels(editorArea());
            if (now == last)
                return now;
            last = std::move(now);
        }
        ADD_FAILURE() << "the editor never went quiet";
        return last;
    }

    // The editor as it settled against one opened anew on the same state (which stays open).
    testpixels::PixelDifference againstAFreshEditor()
    {
        const std::vector<std::uint32_t> shown = quietPixels();
        _host.closeEditor();
        EXPECT_TRUE(_host.openEditor());
        const std::vector<std::uint32_t> fresh = quietPixels();
        const RECT area = editorArea();
        testpixels::PixelDifference d = testpixels::pixelDifference(shown, fresh, area.right - area.left);
        return d;
    }

    // Sets the parameters together, and when the editor then differs from a fresh one, once more
    // one at a time (each from the far end of its range, a fresh editor opened between) to name
    // those that differ alone; when none does, the set as a whole is the difference. Appends what
    // differs to the table.
    void sweep(const std::vector<int>& indexes, const std::vector<float>& values,
               std::vector<Difference>& table)
    {
        set(indexes, values);
        const testpixels::PixelDifference together = againstAFreshEditor();
        if (together.count == 0)
            return;
        std::vector<float> farEnds;
        for (const float v : values)
            farEnds.push_back(v < 0.5f ? 1.0f : 0.0f);
        set(indexes, farEnds);
        againstAFreshEditor();
        const std::size_t before = table.size();
        for (std::size_t k = 0; k < indexes.size(); ++k) {
            set({indexes[k]}, {values[k]});
            const testpixels::PixelDifference d = againstAFreshEditor();
            if (d.count > 0)
                table.push_back({indexes[k], textOf(effGetParamName, indexes[k]),
                                 textOf(effGetParamDisplay, indexes[k]), d.count, d.box});
        }
        if (table.size() > before)
            return;
        std::string names;
        for (std::size_t k = 0; k < indexes.size(); ++k)
            names += (k > 0 ? ", " : "") + std::to_string(indexes[k]) + " " +
                     textOf(effGetParamName, indexes[k]) + "=" + textOf(effGetParamDisplay, indexes[k]);
        table.push_back({-1, names, "", together.count, together.box});
    }

    int indexOf(const char* name)
    {
        for (int i = 0; i < _host.effect()->numParams; ++i)
            if (textOf(effGetParamName, i) == name)
                return i;
        return -1;
    }

    static void print(const char* what, int swept, const std::vector<Difference>& table)
    {
        std::printf("%s: %d parameters set with the editor open, %zu differ from a fresh editor\n", what,
                    swept, table.size());
        for (const Difference& d : table) {
            if (d.index < 0)
                std::printf("  only together: %s\n        %6ld px within (%ld,%ld)-(%ld,%ld)\n",
                            d.name.c_str(), d.pixels, d.box.left, d.box.top, d.box.right, d.box.bottom);
            else
                std::printf("  %4d  %-28s %-10s %6ld px within (%ld,%ld)-(%ld,%ld)\n", d.index,
                            d.name.c_str(), d.shown.c_str(), d.pixels, d.box.left, d.box.top, d.box.right,
                            d.box.bottom);
        }
        std::fflush(stdout);
    }

    EditorOnScreen _host{"solvane_host_set_sweep"};
};

}  // namespace

TEST_P(HostSetSweep, EveryParameterShowsAsAFreshEditorShowsIt)
{
    const SweepRange& range = GetParam();
    ASSERT_TRUE(_host.loaded());
    ASSERT_LE(range.last, _host.effect()->numParams);
    // The pointer away from the editor: no control shows a hover.
    parkPointer();
    AEffect* pEffect = _host.effect();
    std::vector<float> planned(static_cast<std::size_t>(range.last), -1.0f);
    for (int i = range.first; i < range.last; ++i) {
        if (const float v = newValueOf(i); v != pEffect->getParameter(pEffect, i))
            planned[static_cast<std::size_t>(i)] = v;
    }
    ASSERT_TRUE(_host.openEditor());
    quietPixels();

    std::vector<Difference> table;
    int swept = 0;
    for (int first = range.first; first < range.last; first += s_batch) {
        std::vector<int> indexes;
        std::vector<float> values;
        for (int i = first; i < std::min(range.last, first + s_batch); ++i)
            if (planned[static_cast<std::size_t>(i)] >= 0.0f) {
                indexes.push_back(i);
                values.push_back(planned[static_cast<std::size_t>(i)]);
            }
        if (indexes.empty())
            continue;
        swept += static_cast<int>(indexes.size());
        sweep(indexes, values, table);
    }
    print(range.name, swept, table);
    EXPECT_GT(swept, (range.last - range.first) / 2) << "most parameters take a new value";
    EXPECT_TRUE(table.empty()) << table.size()
                               << " parameters or batches show otherwise than in a fresh editor";
}

// Parameters whose pictures depend on each other, set together in the order given and in the
// reverse order: the picture must not depend on which came last.
class DependentSweep : public HostSetSweep
{
};

TEST_P(DependentSweep, DependentParametersShowTogetherAsAFreshEditorShowsThem)
{
    const SweepRange& range = GetParam();
    ASSERT_TRUE(_host.loaded());
    parkPointer();
    ASSERT_TRUE(_host.openEditor());
    quietPixels();
    std::vector<Difference> table;
    int swept = 0;
    for (const DependentGroup& group : dependentGroups()) {
        std::vector<int> indexes;
        std::vector<float> values;
        for (const GroupMember& m : group.members) {
            indexes.push_back(indexOf(m.name));
            ASSERT_GE(indexes.back(), 0) << m.name;
            values.push_back(m.value);
        }
        for (const bool bReversed : {false, true}) {
            // From the far ends first, so that every member changes.
            std::vector<float> farEnds;
            for (const float v : values)
                farEnds.push_back(v < 0.5f ? 1.0f : 0.0f);
            set(indexes, farEnds);
            againstAFreshEditor();
            std::vector<int> order = indexes;
            std::vector<float> orderValues = values;
            if (bReversed) {
                std::reverse(order.begin(), order.end());
                std::reverse(orderValues.begin(), orderValues.end());
            }
            swept += static_cast<int>(order.size());
            sweep(order, orderValues, table);
        }
    }
    print(range.name, swept, table);
    EXPECT_TRUE(table.empty()) << table.size()
                               << " parameters or groups show otherwise than in a fresh editor";
}

// The global parameters and the first part's, in three ranges, from a host thread and on the GUI
// thread; the dependent groups from each. Separate ctest entries run them by name.
INSTANTIATE_TEST_SUITE_P(, HostSetSweep,
                         ::testing::Values(SweepRange{"hostThread_0", Setter::hostThread, 0, 206},
                                           SweepRange{"hostThread_1", Setter::hostThread, 206, 406},
                                           SweepRange{"hostThread_2", Setter::hostThread, 406,
                                                      s_firstPartEnd},
                                           SweepRange{"guiThread_0", Setter::guiThread, 0, 206},
                                           SweepRange{"guiThread_1", Setter::guiThread, 206, 406},
                                           SweepRange{"guiThread_2", Setter::guiThread, 406, s_firstPartEnd}),
                         [](const ::testing::TestParamInfo<SweepRange>& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(, DependentSweep,
                         ::testing::Values(SweepRange{"hostThread", Setter::hostThread, 0, 0},
                                           SweepRange{"guiThread", Setter::guiThread, 0, 0}),
                         [](const ::testing::TestParamInfo<SweepRange>& info) { return info.param.name; });

#endif
