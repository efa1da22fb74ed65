// Every parameter a host can set, set with the editor open, shows as a freshly opened editor shows
// it: for each global parameter and each of the first part's, a new value is set (from a host
// thread, or on the GUI thread as a bridge sets it), the editor is left to settle, and its picture
// is compared pixel for pixel with that of an editor opened anew on the same state. The frequency
// controls once ignored every host change: a slider bound to one parameter is not the only way a
// value reaches the screen, so every parameter is swept, not every slider.
//
// The parameters go in batches (one comparison a batch, since opening the editor costs most of the
// time); a batch that differs is swept again one parameter at a time, and the table of the
// parameters whose picture differs is printed. Each run covers a range of parameter indexes, so
// that the ctest entries stay short.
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
    int index;
    std::string name;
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

    // The editor's pixels once two reads s_quietMs apart agree.
    std::vector<std::uint32_t> quietPixels()
    {
        _host.settle(50);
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
        set(indexes, values);
        if (againstAFreshEditor().count == 0)
            continue;
        // One at a time, to name the parameters that differ: the batch moved away to the far ends
        // and a fresh editor opened, then each set to its new value again with the editor open.
        std::vector<float> farEnds;
        for (const float v : values)
            farEnds.push_back(v < 0.5f ? 1.0f : 0.0f);
        set(indexes, farEnds);
        againstAFreshEditor();
        for (std::size_t k = 0; k < indexes.size(); ++k) {
            set({indexes[k]}, {values[k]});
            const testpixels::PixelDifference d = againstAFreshEditor();
            if (d.count > 0)
                table.push_back({indexes[k], textOf(effGetParamName, indexes[k]),
                                 textOf(effGetParamDisplay, indexes[k]), d.count, d.box});
        }
    }
    std::printf("%s: %d parameters set with the editor open, %zu differ from a fresh editor\n", range.name,
                swept, table.size());
    for (const Difference& d : table)
        std::printf("  %4d  %-28s %-10s %6ld px within (%ld,%ld)-(%ld,%ld)\n", d.index, d.name.c_str(),
                    d.shown.c_str(), d.pixels, d.box.left, d.box.top, d.box.right, d.box.bottom);
    std::fflush(stdout);
    EXPECT_GT(swept, (range.last - range.first) / 2) << "most parameters take a new value";
    EXPECT_TRUE(table.empty()) << table.size() << " parameters show otherwise than in a fresh editor";
}

// The global parameters and the first part's, in three ranges, from a host thread and on the GUI
// thread. Separate ctest entries run them by name.
INSTANTIATE_TEST_SUITE_P(, HostSetSweep,
                         ::testing::Values(SweepRange{"hostThread_0", Setter::hostThread, 0, 206},
                                           SweepRange{"hostThread_1", Setter::hostThread, 206, 406},
                                           SweepRange{"hostThread_2", Setter::hostThread, 406,
                                                      s_firstPartEnd},
                                           SweepRange{"guiThread_0", Setter::guiThread, 0, 206},
                                           SweepRange{"guiThread_1", Setter::guiThread, 206, 406},
                                           SweepRange{"guiThread_2", Setter::guiThread, 406, s_firstPartEnd}),
                         [](const ::testing::TestParamInfo<SweepRange>& info) { return info.param.name; });

#endif
