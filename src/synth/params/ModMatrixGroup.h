#pragma once

// The part's modulation matrix "MM": 11 rows, each routing one modulation source to one
// destination with a polarity and a signed amount, and beside the rows a routing table by
// destination that the renderer walks.
//
// Ownership and wiring: the part group "Part" owns one as a member, built after its "Algorithm"
// parameter, with itself as parent, its engine part (null for a part that exists only as data)
// and that "Algorithm" parameter (old texts convert "FB 1" rows by the algorithm's imported
// variant); it registers the matrix as its last child group. The engine part reads the routing
// table and the rows through getRouting and getRow, and learns through
// PartEngineAccess::changeSourceUse which sources the rows keep in use.

#include "Parameters/GroupParamT.h"
#include "Parameters/ParamStorage.h"
#include "synth/params/ModMatrixValueParams.h"
#include "synth/params/PartEngineAccess.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>

namespace Synth {

class AlgorithmParam;
class ModMatrixGroup;
class ModProvider;

// One row of the matrix as the renderer reads it.
struct ModMatrixRow
{
    std::int8_t destination = -1;  // -1 none, 0..24
    std::int8_t source = -1;       // -1 none, 0..17
    std::uint8_t polarity = 0;     // 0 bipolar, 1 monopolar, 2 rectified
    float amount = 0.0f;           // -1..+1
};

// The rows feeding one destination: (source, row) pairs in the order they were added, and their
// count. The pairs change only under the engine part's mutex, which the part render holds for a
// step, so a render step sees whole lists. Readers go through getCount and getPair, which load
// atomically as the writer stores, so a reader without the mutex (a display) sees no torn value,
// only perhaps a list in the middle of an edit; a pair whose source is s_free contributes nothing.
struct ModRouting
{
    static constexpr int s_capacity = 11;
    static constexpr std::uint8_t s_free = 255;

    struct alignas(2) Pair
    {
        std::uint8_t source = s_free;
        std::uint8_t row = 0;
    };

    int getCount() const
    {
        return std::atomic_ref<std::uint8_t>(const_cast<std::uint8_t&>(count))
            .load(std::memory_order_acquire);
    }
    Pair getPair(int i) const
    {
        return std::atomic_ref<Pair>(const_cast<Pair&>(pairs[i])).load(std::memory_order_relaxed);
    }

    // The sum of matrix destination `destination` (0..24) for `provider` (the part or one of its
    // voices), in the build named by the suffix (4 floats to pOut in the SSE build, 8 in the
    // others): over the destination's pairs in stored order, the provider's value of the pair's
    // source with its row's polarity, times the row's amount. Destinations from 19 on read the
    // once-per-step values. No pair gives 0 without asking any source. (synth/ModRoutingSum*)
    static void sumSSE(const ModMatrixGroup& matrix, int destination, ModProvider& provider, float* pOut);
    static void sumAVX(const ModMatrixGroup& matrix, int destination, ModProvider& provider, float* pOut);
    static void sumAVX2(const ModMatrixGroup& matrix, int destination, ModProvider& provider, float* pOut);

    Pair pairs[s_capacity];
    std::uint8_t count = 0;
};

// The matrix group. Its 44 parameters, in list and text order, are "Dest n", "Source n",
// "Polarity n", "Amt n" for n = 1..11. "Dest", "Source" and "Amt" store through the group's
// PartEngineLink: with an engine part each change is stored and routed under that part's mutex;
// without one the value is only stored. "Polarity" is a plain store.
class ModMatrixGroup : public GroupParamT, public PartEngineLink
{
public:
    static constexpr int s_rowCount = 11;
    static constexpr int s_destinationCount = 25;
    // Destinations from here on are the part's own (addressed by the part's sums with index
    // destination - 16); the others act on each voice.
    static constexpr int s_firstPartDestination = 16;
    // Destinations from here on are read once per step, the others per sample.
    static constexpr int s_firstStepDestination = 19;

    // The parameters of one row.
    struct RowParams
    {
        RowParams(ModMatrixGroup& group, int row);

        ModDestParam dest;
        ModSourceParam source;
        ModPolarityParam polarity;
        ModAmountParam amount;
    };

    // pEngine: the engine part, or null for a part that exists only as data. pAlgorithm: the
    // part's "Algorithm" (may be null: old texts then keep their "FB 1" rows).
    ModMatrixGroup(GroupParamT* pParent, PartEngineAccess* pEngine, const AlgorithmParam* pAlgorithm);
    ~ModMatrixGroup() override;

    // The rows feeding a destination 0..24.
    const ModRouting& getRouting(int destination) const;
    // A row 0..10 (row "1".."11"), each field loaded atomically.
    ModMatrixRow getRow(int row) const;
    RowParams& rowParams(int row);
    const RowParams& rowParams(int row) const;

    // Adds randomly drawn routings to the rows beyond a randomly chosen number of used rows kept.
    void randomiseAll(RandomSource& source, const ParamChangeContext* pContext) override;
    // Converts texts of older versions: fixed per-destination modulation up to version 2, the
    // single feedback destination up to version 5.
    void applyValues(LoadContext& lc) override;

    // PartEngineLink of "Dest", "Source" and "Amt".
    bool isBound() const override { return _pEngine != nullptr; }
    std::mutex& getMutex() override { return _pEngine->getMutex(); }
    void changed(ParameterBase* pParam) override { rowChanged(pParam); }

    // Keeps the routing table up to date after a change of a row's "Dest", "Source" or "Amt".
    void rowChanged(ParameterBase* pParam);

private:
    enum class Reason : std::uint8_t
    {
        Construction = 0,
        Destination = 1,
        Source = 2,
        Amount = 3
    };

    template <std::size_t... I>
    ModMatrixGroup(GroupParamT* pParent, PartEngineAccess* pEngine, const AlgorithmParam* pAlgorithm,
                   std::index_sequence<I...>);

    void updateRouting(int row, Reason reason);
    void removePair(int destination, int source, int row);
    void addPair(int destination, int source, int row);
    void tellUse(bool bBegin, int destination, int source);
    void convertFixedDestinations(LoadContext& lc);
    void convertFeedbackRows(LoadContext& lc);

    PartEngineAccess* const _pEngine;
    const AlgorithmParam* const _pAlgorithm;
    ModRouting _routings[s_destinationCount];
    ModMatrixRow _rows[s_rowCount];
    RowParams _params[s_rowCount];
};

}  // namespace Synth
