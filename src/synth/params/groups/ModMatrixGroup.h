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
#include "records/ModRouting.h"
#include "synth/params/groups/PartEngineAccess.h"
#include "synth/params/values/ModMatrixValueParams.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>

namespace Synth {

class AlgorithmParam;

// One row of the matrix as the renderer reads it.
struct ModMatrixRow
{
    std::int8_t destination = -1;  // -1 none, 0..24
    std::int8_t source = -1;       // -1 none, 0..17
    std::uint8_t polarity = 0;     // 0 bipolar, 1 monopolar, 2 rectified
    float amount = 0.0f;           // -1..+1
};

// The matrix group. Its 44 parameters, in list and text order, are "Dest n", "Source n",
// "Polarity n", "Amt n" for n = 1..11. "Dest", "Source" and "Amt" store through the group's
// PartEngineLink: with an engine part each change is stored and routed under that part's mutex;
// without one the value is only stored. "Polarity" is a plain store.
class ModMatrixGroup : public GroupParamT, public PartEngineLink
{
public:
    static constexpr int s_rowCount = 11;
    static constexpr int s_destinationCount = ModRoutingTable::s_destinationCount;
    static constexpr int s_firstPartDestination = ModRoutingTable::s_firstPartDestination;
    static constexpr int s_firstStepDestination = ModRoutingTable::s_firstStepDestination;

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
    const ModRoutingTable& getRoutingTable() const { return _routings; }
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
    ModRoutingTable _routings;
    ModMatrixRow _rows[s_rowCount];
    RowParams _params[s_rowCount];
};

}  // namespace Synth
