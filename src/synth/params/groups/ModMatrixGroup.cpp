/*
 * Keeps a table of modulation routings, grouped by destination, in step with eleven editable rows.
 * A change to a row's destination, source or amount arrives at rowChanged, which drops changes
 * that cannot alter the table; updateRouting then uses the previous value to take out the old pair
 * and the current values to put in the new one. Adding and removing also tell the engine part that
 * a source's use begins or ends, so the two must stay balanced. Randomising and loading go through
 * the parameters' setters.
 */
#include "synth/params/groups/ModMatrixGroup.h"

#include "Parameters/RandomSource.h"
#include "common/Assert.h"
#include "synth/params/values/AlgorithmParam.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <vector>

namespace Synth {

namespace {

constexpr int s_rows = ModMatrixGroup::s_rowCount;

const char* const s_destNames[s_rows] = {"Dest 1", "Dest 2", "Dest 3", "Dest 4",  "Dest 5", "Dest 6",
                                         "Dest 7", "Dest 8", "Dest 9", "Dest 10", "Dest 11"};
const char* const s_sourceNames[s_rows] = {"Source 1", "Source 2",  "Source 3", "Source 4",
                                           "Source 5", "Source 6",  "Source 7", "Source 8",
                                           "Source 9", "Source 10", "Source 11"};
const char* const s_polarityNames[s_rows] = {"Polarity 1", "Polarity 2",  "Polarity 3", "Polarity 4",
                                             "Polarity 5", "Polarity 6",  "Polarity 7", "Polarity 8",
                                             "Polarity 9", "Polarity 10", "Polarity 11"};
const char* const s_amountNames[s_rows] = {"Amt 1", "Amt 2", "Amt 3", "Amt 4",  "Amt 5", "Amt 6",
                                           "Amt 7", "Amt 8", "Amt 9", "Amt 10", "Amt 11"};

// A part that belongs to an engine part starts with row 1 routing "KeyLin" to "Pan" at full amount.
constexpr std::int8_t s_firstRowDest = 0;
constexpr std::int8_t s_firstRowSource = 12;
constexpr float s_firstRowAmount = 1.0f;

// The destination whose routings the part computes per step; its uses are counted apart.
int usePosition(int destination)
{
    return destination >= ModMatrixGroup::s_firstStepDestination ? 1 : 0;
}

// Texts up to version 2 kept one source and amount per fixed destination.
struct FixedDestination
{
    const char* prefix;
    std::int8_t destination;
};
// Table order decides who gets a row: twelve entries compete for eleven rows, which
// convertFixedDestinations fills from the top.
const FixedDestination s_fixedDestinations[] = {
    {"Pan Mod ", 0},           {"FB Mod ", 2},          {"Detune Mod ", 1},       {"LFO1 Rate Mod ", 16},
    {"LFO2 Rate Mod ", 17},    {"S&H Rate Mod ", 18},   {"OD Level Mod ", 19},    {"Chorus Rate Mod ", 20},
    {"Chorus Depth Mod ", 21}, {"Chorus Mix Mod ", 22}, {"Delay Level Mod ", 23}, {"Delay FB Mod ", 24},
};
// Their source choices: "None", the four modulators, the wheel, "KeyLin" and "Vel On".
constexpr std::int8_t s_fixedSources[8] = {-1, 0, 1, 2, 3, 4, 12, 14};
// The choice that meant the wheel, scaled from 0..1 onto the amount's range.
constexpr int s_fixedWheelChoice = 5;

// Texts up to version 5 had one feedback destination, which is "FB 1" now.
constexpr std::int8_t s_oldFeedbackDest = 2;

// Random amounts are drawn again while they come out zero; a generator stuck on one value must
// not hang the editor.
constexpr int s_amountDrawLimit = 64;

// Runs while the base class is being initialised, before the rows are built, so it may take
// addresses but must not read a value.
std::vector<ParameterBase*> paramList(ModMatrixGroup::RowParams* pRows)
{
    std::vector<ParameterBase*> list;
    list.reserve(4 * s_rows);
    for (int r = 0; r < s_rows; ++r) {
        list.push_back(&pRows[r].dest);
        list.push_back(&pRows[r].source);
        list.push_back(&pRows[r].polarity);
        list.push_back(&pRows[r].amount);
    }
    return list;
}

// Writes source and row as one unit, so a thread that loads the pair atomically cannot see the
// source of one routing with the row of another. Relaxed order suffices because storeCount
// publishes what was stored before it.
void storePair(ModRouting::Pair& pair, ModRouting::Pair value)
{
    std::atomic_ref<ModRouting::Pair>(pair).store(value, std::memory_order_relaxed);
}

void storeCount(std::uint8_t& count, int value)
{
    std::atomic_ref<std::uint8_t>(count).store(static_cast<std::uint8_t>(value), std::memory_order_release);
}

}  // namespace

// Dest, source and amount get the group as their link and so reach rowChanged; polarity gets none,
// because a pair in the table holds no polarity. Row 0 reads group._pEngine for its defaults, so
// that pointer must be set before the rows are built.
ModMatrixGroup::RowParams::RowParams(ModMatrixGroup& group, int row)
    : dest(&group, s_destNames[row], row == 0 && group._pEngine != nullptr ? s_firstRowDest : -1, 0,
           {&group._rows[row].destination, &group}),
      source(&group, s_sourceNames[row], row == 0 && group._pEngine != nullptr ? s_firstRowSource : -1, 0,
             {&group._rows[row].source, &group}),
      polarity(&group, s_polarityNames[row], 0, {&group._rows[row].polarity, nullptr}),
      amount(&group, s_amountNames[row], row == 0 && group._pEngine != nullptr ? s_firstRowAmount : 0.0f,
             source, {&group._rows[row].amount, &group})
{}

// Delegates with the indices 0 to 10, because RowParams has no default constructor and the array
// needs an initialiser for each element.
ModMatrixGroup::ModMatrixGroup(GroupParamT* pParent, PartEngineAccess* pEngine,
                               const AlgorithmParam* pAlgorithm)
    : ModMatrixGroup(pParent, pEngine, pAlgorithm, std::make_index_sequence<s_rowCount>{})
{}

template <std::size_t... I>
ModMatrixGroup::ModMatrixGroup(GroupParamT* pParent, PartEngineAccess* pEngine,
                               const AlgorithmParam* pAlgorithm, std::index_sequence<I...>)
    : GroupParamT(pParent, "MM", paramList(_params)), _pEngine(pEngine),
      _pAlgorithm(pAlgorithm), _params{RowParams(*this, static_cast<int>(I))...}
{
    // Nothing renders from the part yet, so the default routing needs no lock.
    if (isBound())
        updateRouting(0, Reason::Construction);
}

ModMatrixGroup::~ModMatrixGroup() = default;

const ModRouting& ModMatrixGroup::getRouting(int destination) const
{
    SOLVANE_ASSERT(destination >= 0 && destination < s_destinationCount);
    return _routings.byDestination[destination];
}

// Loads the four values one after another, so a change made in between can show in some of them
// and not in the others.
ModMatrixRow ModMatrixGroup::getRow(int row) const
{
    const RowParams& p = rowParams(row);
    return {p.dest.getValue(), p.source.getValue(), p.polarity.getValue(), p.amount.getValue()};
}

ModMatrixGroup::RowParams& ModMatrixGroup::rowParams(int row)
{
    SOLVANE_ASSERT(row >= 0 && row < s_rowCount);
    return _params[row];
}

const ModMatrixGroup::RowParams& ModMatrixGroup::rowParams(int row) const
{
    SOLVANE_ASSERT(row >= 0 && row < s_rowCount);
    return _params[row];
}

// A counted source is reported for any destination, another source only from
// s_firstPartDestination upwards. Begin and end pass the same test, which keeps the reports in
// pairs.
void ModMatrixGroup::tellUse(bool bBegin, int destination, int source)
{
    if (_pEngine != nullptr && (PartEngineAccess::isCounted(source) || destination >= s_firstPartDestination))
        _pEngine->changeSourceUse(bBegin, source, usePosition(destination));
}

// Moves later pairs down one place, which keeps their order and leaves no gap. With A, B, C and A
// removed, the slots become B, C, C; then the count drops to 2 and the last slot, by now outside
// the counted range, is wiped.
void ModMatrixGroup::removePair(int destination, int source, int row)
{
    ModRouting& routing = _routings.byDestination[destination];
    const int count = routing.count;
    for (int i = 0; i < count; ++i) {
        const ModRouting::Pair pair = routing.pairs[i];
        if (pair.source != source || pair.row != row)
            continue;
        for (int k = i; k + 1 < count; ++k)
            storePair(routing.pairs[k], routing.pairs[k + 1]);
        storeCount(routing.count, count - 1);
        storePair(routing.pairs[count - 1], ModRouting::Pair{});
        break;
    }
    // The use ends with the row's routing, found or not: the part's count follows the rows.
    tellUse(false, destination, source);
}

// Appends the pair unless this row already feeds the destination from this source. The use is
// reported in either case, so a caller must not add an active row twice without a removal in
// between.
void ModMatrixGroup::addPair(int destination, int source, int row)
{
    ModRouting& routing = _routings.byDestination[destination];
    const int count = routing.count;
    bool bPresent = false;
    for (int i = 0; i < count && !bPresent; ++i)
        bPresent = routing.pairs[i].source == source && routing.pairs[i].row == row;
    // Eleven rows fill a routing at most, one pair per row.
    if (!bPresent && count < ModRouting::s_capacity) {
        // The pair goes in before the count rises; the other way round a reader could walk onto an
        // unfilled slot.
        storePair(routing.pairs[count], {static_cast<std::uint8_t>(source), static_cast<std::uint8_t>(row)});
        storeCount(routing.count, count + 1);
    }
    tellUse(true, destination, source);
}

// Expects the parameters to hold their new values already. If row 3 moves from destination 2 to 5
// with source 4, the pair {4, 3} leaves routing 2 and enters routing 5. For a destination or
// source change the caller must have checked that the amount is not zero, or a use would be ended
// that had not begun.
void ModMatrixGroup::updateRouting(int row, Reason reason)
{
    const RowParams& p = _params[row];
    const int d = p.dest.getValue();
    const int s = p.source.getValue();
    const float a = p.amount.getValue();

    switch (reason) {
    case Reason::Destination:
        if (const int od = p.dest.getPrevValue(); od != -1 && s != -1)
            removePair(od, s, row);
        break;
    case Reason::Source:
        if (const int os = p.source.getPrevValue(); os != -1 && d != -1)
            removePair(d, os, row);
        break;
    case Reason::Amount:
        if (a == 0.0f && d != -1 && s != -1)
            removePair(d, s, row);
        break;
    case Reason::Construction:
        break;
    }
    if (d != -1 && s != -1 && a != 0.0f)
        addPair(d, s, row);
}

// Finds the row by comparing parameter addresses. A row whose other two settings leave it inactive
// had no pair before the change and gets none after it, so it is passed over.
void ModMatrixGroup::rowChanged(ParameterBase* pParam)
{
    for (int r = 0; r < s_rowCount; ++r) {
        const RowParams& p = _params[r];
        if (pParam == &p.dest) {
            if (p.source.getValue() != -1 && p.amount.getValue() != 0.0f)
                updateRouting(r, Reason::Destination);
            return;
        }
        if (pParam == &p.source) {
            if (p.dest.getValue() != -1 && p.amount.getValue() != 0.0f)
                updateRouting(r, Reason::Source);
            return;
        }
        if (pParam == &p.amount) {
            if (p.source.getValue() == -1 || p.dest.getValue() == -1)
                return;
            // Crossing zero is what matters: 0 to 0.9 adds the pair and 0.9 to 0 removes it, while
            // 0.2 to 0.9 leaves it, as the pair holds just the source and the row.
            if ((p.amount.getPrevValue() == 0.0f) != (p.amount.getValue() == 0.0f))
                updateRouting(r, Reason::Amount);
            return;
        }
    }
}

// Draws the routings first and writes them afterwards, leaving the first `keep` used rows alone.
// Used rows beyond these may be overwritten, and rows left over when the drawn routings run out
// keep their settings.
void ModMatrixGroup::randomiseAll(RandomSource& source, const ParamChangeContext* pContext)
{
    int used = 0;
    for (const RowParams& p : _params)
        used += p.dest.getValue() != -1 ? 1 : 0;
    const int keep = used == 0 ? 0 : source.randomIndex(used + 1);
    // The power of 1.5 thins out small probabilities: 0.25 becomes 0.125, so with 3 rows kept the
    // 8 tries give one routing on average.
    const float p = std::clamp(std::pow(source.takeProbability(), 1.5f), 0.0f, 1.0f);
    int count = 0;
    for (int i = 0; i < s_rowCount - keep; ++i) {
        source.probabilityOverride = p;
        count += source.shouldRandomise() ? 1 : 0;
    }

    // A later draw of the same destination and source replaces the polarity and amount of the
    // earlier one; the routings reach the rows in the order first drawn.
    std::vector<ModMatrixRow> drawn;
    drawn.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::int8_t dest = _params[0].dest.denormalise(source.draw());
        if (dest == -1)
            continue;
        // Maps 0..1 onto the sources 0 to 17, for example 0.5 to 9; the cap covers a draw of
        // exactly 1, which would give 18.
        const auto src = static_cast<std::int8_t>(std::min(static_cast<int>(source.draw() * 18.0f), 17));
        const auto polarity = static_cast<std::uint8_t>(std::min(static_cast<int>(source.draw() * 3.0f), 2));
        float amount = 0.0f;
        for (int tries = 0; tries < s_amountDrawLimit && amount == 0.0f; ++tries) {
            const float x = source.draw() * 2.0f - 1.0f;
            amount = x * source.takeAmount();
        }
        // An amount of no size routes nothing.
        if (amount == 0.0f)
            continue;
        auto same = std::find_if(drawn.begin(), drawn.end(), [&](const ModMatrixRow& row) {
            return row.destination == dest && row.source == src;
        });
        if (same != drawn.end()) {
            same->polarity = polarity;
            same->amount = amount;
        } else {
            drawn.push_back({dest, src, polarity, amount});
        }
    }

    // The drawn routings fit: at most 11 - keep were drawn and at most `keep` rows are skipped.
    // With rows 1, 2 and 4 used, keep 2 and three routings, rows 1 and 2 stay and rows 3, 4 and 5
    // are written.
    std::size_t next = 0;
    int kept = 0;
    for (RowParams& row : _params) {
        if (next == drawn.size())
            break;
        if (row.dest.getValue() != -1 && kept < keep) {
            ++kept;
            continue;
        }
        const ModMatrixRow& routing = drawn[next++];
        row.dest.setValue(routing.destination, pContext);
        row.source.setValue(routing.source, pContext);
        row.polarity.setValue(routing.polarity, pContext);
        row.amount.setValue(routing.amount, pContext);
    }
    source.count += 4u * static_cast<std::uint32_t>(count);
}

// Texts up to version 2 bypass the general reading and start from reverted rows. The feedback
// conversion comes last because it works on rows that either path has filled, including those made
// from "FB Mod ".
void ModMatrixGroup::applyValues(LoadContext& lc)
{
    const bool bFixed = lc.version >= 0 && lc.version <= 2;
    if (bFixed) {
        revertAll(lc.context);
        convertFixedDestinations(lc);
    } else {
        GroupParamT::applyValues(lc);
    }
    if (lc.version >= 0 && lc.version <= 5)
        convertFeedbackRows(lc);
}

void ModMatrixGroup::convertFixedDestinations(LoadContext& lc)
{
    int row = 0;
    for (const FixedDestination& fixed : s_fixedDestinations) {
        if (row == s_rowCount)
            break;
        const std::string prefix = fixed.prefix;
        const LoadContext::Entry* pSource = lc.find(prefix + "Src");
        const LoadContext::Entry* pAmount = lc.find(prefix + "Amt");
        float j = 0.0f;
        float amount = 0.0f;
        if (pSource == nullptr || pAmount == nullptr || !ParameterBase::sanitiseExternal(pSource->value, j) ||
            !ParameterBase::sanitiseExternal(pAmount->value, amount))
            continue;
        // A choice at 0, or an amount at the middle of its normalised range, routes nothing and
        // takes up no row.
        if (j <= 0.0f || amount == 0.5f)
            continue;
        // Below s_firstStepDestination the value spans eight choices, from there on just the first
        // six. So 0.7 means choice 5 in one case and 4 in the other, and the cap holds 1.0 to the
        // last choice.
        const int k = fixed.destination < s_firstStepDestination ? std::min(static_cast<int>(j * 8.0f), 7)
                                                                 : std::min(static_cast<int>(j * 6.0f), 5);
        RowParams& p = _params[row++];
        p.dest.setValue(fixed.destination, lc.context);
        p.source.setValue(s_fixedSources[k], lc.context);
        p.polarity.setValue(static_cast<std::uint8_t>(k == s_fixedWheelChoice ? 1 : 0), lc.context);
        p.amount.setNormalised(amount, lc.context);
    }
}

void ModMatrixGroup::convertFeedbackRows(LoadContext& lc)
{
    // The feedback went to the operator that closes the imported algorithm's feedback loop. An
    // algorithm without such an operator (none imported, or a variant the tables do not know)
    // leaves the rows as they were read.
    if (_pAlgorithm == nullptr)
        return;
    const OperatorSet loop = _pAlgorithm->getAlgorithm().getVariantModulatorMask();
    if (loop.empty())
        return;
    // The operator's index is added to the old destination, so index 3 turns 2 into 5.
    const auto dest = static_cast<std::int8_t>(s_oldFeedbackDest + loop.back());
    for (RowParams& p : _params)
        if (p.dest.getValue() == s_oldFeedbackDest && p.dest.canChange(lc.context))
            p.dest.setValue(dest, lc.context);
}

}  // namespace Synth
