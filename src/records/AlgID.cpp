#include "records/AlgID.h"

#include "common/Assert.h"
#include "records/AlgTopology.h"

#include <algorithm>
#include <array>

namespace Synth {

namespace {

constexpr int s_algCount = AlgID::s_algorithmCount;
constexpr int s_opCount = AlgID::s_operatorCount;

using MaskRow = std::uint16_t[s_opCount];

constexpr std::array<const char*, s_algCount> s_names = {
    "1-1", "1-2", "1-A", "1-B", "1-C", "1-D", "2-1", "2-2", "2-3", "2-4", "2-5", "2-6", "2-A",
    "2-B", "2-C", "2-D", "3-1", "3-2", "3-3", "3-4", "3-5", "3-A", "3-B", "3-C", "3-D", "4-1",
    "4-2", "4-3", "4-4", "4-5", "4-A", "4-B", "4-C", "5-1", "5-2", "5-3", "5-A", "5-B", "6-1",
};

// The networks themselves live in AlgTopology, which the render kernels are generated from.
constexpr const auto& s_modulatorMasks = AlgTopology::s_modulatorMasks;
constexpr const auto& s_depths = AlgTopology::s_depths;
static_assert(AlgTopology::s_algorithmCount == s_algCount && AlgTopology::s_operatorCount == s_opCount);

// Where the operators of an imported voice go, for the algorithms whose numbering differs.
struct OrderRow
{
    int algorithm;
    std::array<std::uint8_t, s_opCount> order;
};
constexpr std::array<OrderRow, 22> s_operatorOrders = {{
    {2, {0, 1, 3, 4, 2, 5}},  {6, {0, 2, 1, 3, 4, 5}},  {7, {0, 2, 3, 1, 4, 5}},  {8, {0, 2, 1, 3, 4, 5}},
    {9, {0, 2, 3, 1, 4, 5}},  {10, {0, 2, 1, 3, 4, 5}}, {11, {0, 2, 1, 3, 4, 5}}, {12, {0, 2, 3, 1, 4, 5}},
    {13, {0, 2, 4, 1, 3, 5}}, {14, {0, 2, 4, 1, 3, 5}}, {15, {0, 2, 3, 4, 1, 5}}, {16, {0, 3, 1, 4, 2, 5}},
    {17, {0, 3, 4, 1, 2, 5}}, {18, {0, 1, 3, 2, 4, 5}}, {19, {0, 1, 3, 2, 4, 5}}, {20, {0, 3, 1, 4, 5, 2}},
    {23, {0, 3, 1, 4, 2, 5}}, {25, {0, 1, 4, 2, 3, 5}}, {26, {0, 4, 1, 2, 3, 5}}, {27, {0, 1, 4, 2, 3, 5}},
    {28, {0, 1, 2, 4, 3, 5}}, {29, {0, 1, 2, 4, 5, 3}},
}};

// Each row moves the six operators (a permutation), and no algorithm has two rows.
constexpr bool orderRowsArePermutations()
{
    int lastAlgorithm = -1;
    for (const OrderRow& row : s_operatorOrders) {
        if (row.algorithm <= lastAlgorithm || row.algorithm >= s_algCount)
            return false;
        lastAlgorithm = row.algorithm;
        unsigned seen = 0;
        for (const std::uint8_t op : row.order)
            seen |= op < s_opCount ? 1u << op : 0u;
        if (seen != (1u << s_opCount) - 1)
            return false;
    }
    return true;
}
static_assert(orderRowsArePermutations(), "an operator-order row is not a permutation");

// The algorithm that plays each imported algorithm number ("2-1", "2-1", "2-2", ...).
constexpr std::array<std::int8_t, AlgID::s_importedAlgorithmCount> s_importedAlgorithms = {
    6, 6, 7,  7,  16, 16, 8,  8,  8,  9,  9,  10, 10, 11, 11, 0,
    0, 1, 17, 18, 25, 26, 27, 33, 34, 19, 19, 20, 28, 29, 35, 38,
};

// The feedback path of each imported algorithm number, in this system's operator numbering.
constexpr std::array<std::uint16_t, 32> s_variantMasks = {
    0x0020, 0x0004, 0x0020, 0x0022, 0x0020, 0x0024, 0x0020, 0x0008, 0x0004, 0x0008, 0x0020,
    0x0004, 0x0020, 0x0020, 0x0004, 0x0020, 0x0002, 0x0004, 0x0020, 0x0008, 0x0010, 0x0020,
    0x0020, 0x0020, 0x0020, 0x0020, 0x0008, 0x0020, 0x0020, 0x0020, 0x0020, 0x0020,
};

constexpr int depthFromMasks(const MaskRow& masks, int op)
{
    int depth = 0;
    for (int target = 0; target < s_opCount; ++target)
        if (target != op && (masks[target] >> op) & 1)
            depth = std::max(depth, 1 + depthFromMasks(masks, target));
    return depth;
}

// The invariants every row keeps, checked when the tables are compiled: the depths follow from
// the masks; the carriers are operators 1 up to the first digit of the name; a carrier modulates
// nothing and every other operator modulates something; no operator modulates itself; operator 6
// is never modulated; a depth-0 operator has no target.
constexpr bool tablesAgree()
{
    for (int alg = 0; alg < s_algCount; ++alg) {
        const MaskRow& masks = s_modulatorMasks[alg];
        const int carriers = s_names[alg][0] - '0';
        if (masks[5] != 0)
            return false;
        for (int op = 0; op < s_opCount; ++op) {
            if ((masks[op] >> op) & 1)
                return false;
            if (s_depths[alg][op] != depthFromMasks(masks, op))
                return false;
            bool bModulates = false;
            for (int target = 0; target < s_opCount; ++target)
                bModulates = bModulates || ((masks[target] >> op) & 1);
            if ((op < carriers) != (s_depths[alg][op] == 0) || (op < carriers) == bModulates)
                return false;
        }
    }
    return true;
}
static_assert(tablesAgree(), "the algorithm tables contradict each other");

struct CarrierGroup
{
    int key;
    std::vector<int> members;
};

// Depth-first collection of an operator's modulators, each once, in the order first met.
void collectModulators(const MaskRow& masks, int op, std::vector<int>& found)
{
    for (int m = 0; m < s_opCount; ++m) {
        if (!((masks[op] >> m) & 1))
            continue;
        if (std::find(found.begin(), found.end(), m) == found.end())
            found.push_back(m);
        collectModulators(masks, m, found);
    }
}

// Carriers that share a modulator form one group under the lowest of them, listing the shared
// modulators and then the merged carriers; a carrier without modulators keys a group of its own
// with no members.
std::vector<CarrierGroup> buildCarrierGroups(int alg)
{
    const MaskRow& masks = s_modulatorMasks[alg];
    std::vector<CarrierGroup> groups;
    for (int carrier = 0; carrier < s_opCount; ++carrier) {
        if (s_depths[alg][carrier] != 0)
            continue;
        std::vector<int> found;
        collectModulators(masks, carrier, found);
        if (found.empty()) {
            groups.push_back({carrier, {}});
            continue;
        }
        auto sharing = std::find_if(groups.begin(), groups.end(), [&](const CarrierGroup& group) {
            return std::any_of(found.begin(), found.end(), [&](int m) {
                return std::find(group.members.begin(), group.members.end(), m) != group.members.end();
            });
        });
        if (sharing == groups.end()) {
            groups.push_back({carrier, found});
            continue;
        }
        for (int m : found)
            if (std::find(sharing->members.begin(), sharing->members.end(), m) == sharing->members.end())
                sharing->members.push_back(m);
        sharing->members.push_back(carrier);
    }
    return groups;
}

// The carrier groups of every algorithm, built together on the first query (under the run time's
// guard for statics, so no two threads ever build them at once) and kept for the process's life.
const std::array<std::vector<CarrierGroup>, s_algCount>& carrierGroupCache()
{
    static const auto s_carrierGroupCache = [] {
        std::array<std::vector<CarrierGroup>, s_algCount> cache;
        for (int alg = 0; alg < s_algCount; ++alg)
            cache[alg] = buildCarrierGroups(alg);
        return cache;
    }();
    return s_carrierGroupCache;
}

void checkOperator(int op)
{
    SOLVANE_ASSERT(op >= 0 && op < s_opCount);
}

}  // namespace

const char* AlgID::getName() const
{
    SOLVANE_ASSERT(algorithm >= 0 && algorithm < s_algCount);
    return s_names[algorithm];
}

const std::uint8_t* AlgID::getOperatorDepths() const
{
    SOLVANE_ASSERT(algorithm >= 0 && algorithm < s_algCount);
    return s_depths[algorithm];
}

int AlgID::getCarrierCount() const
{
    const std::uint8_t* pDepths = getOperatorDepths();
    return static_cast<int>(std::count(pDepths, pDepths + s_opCount, 0));
}

OperatorSet AlgID::getCarrierMask() const
{
    const std::uint8_t* pDepths = getOperatorDepths();
    OperatorSet carriers;
    for (int op = 0; op < s_opCount; ++op)
        if (pDepths[op] == 0)
            carriers.set(op);
    return carriers;
}

OperatorSet AlgID::getModulatorMask(int op) const
{
    SOLVANE_ASSERT(algorithm >= 0 && algorithm < s_algCount);
    checkOperator(op);
    return OperatorSet(static_cast<std::uint8_t>(s_modulatorMasks[algorithm][op]));
}

OperatorSet AlgID::getDirectTargets(int op) const
{
    checkOperator(op);
    OperatorSet targets;
    if (getOperatorDepths()[op] == 0)
        return targets;
    for (int target = 0; target < s_opCount; ++target)
        if (target != op && getModulatorMask(target).test(op))
            targets.set(target);
    return targets;
}

OperatorSet AlgID::getModulatedOperators(int op) const
{
    checkOperator(op);
    OperatorSet reach;
    if (getOperatorDepths()[op] == 0)
        return reach;
    for (int target : getDirectTargets(op)) {
        reach.set(target);
        reach = OperatorSet(static_cast<std::uint8_t>(reach.word() | getModulatedOperators(target).word()));
    }
    return reach;
}

AlgID AlgID::fromImported(int number)
{
    SOLVANE_ASSERT(number >= 0 && number < s_importedAlgorithmCount);
    return {s_importedAlgorithms[static_cast<std::size_t>(number)], static_cast<std::int8_t>(number)};
}

OperatorSet AlgID::getVariantModulatorMask() const
{
    // Old texts name variants beyond the imported algorithms (their own 4-operator and extra
    // entries): those have no feedback path either.
    if (variant < 0 || variant >= static_cast<int>(s_variantMasks.size()))
        return OperatorSet();
    return OperatorSet(static_cast<std::uint8_t>(s_variantMasks[variant]));
}

const std::uint8_t* AlgID::getOperatorOrder() const
{
    SOLVANE_ASSERT(algorithm >= 0 && algorithm < s_algCount);
    for (const OrderRow& row : s_operatorOrders)
        if (row.algorithm == algorithm)
            return row.order.data();
    return nullptr;
}

const std::vector<int>* AlgID::getCarrierMasterFreqGroup(int op) const
{
    SOLVANE_ASSERT(algorithm >= 0 && algorithm < s_algCount);
    for (const CarrierGroup& group : carrierGroupCache()[algorithm])
        if (group.key == op)
            return &group.members;
    return nullptr;
}

}  // namespace Synth
