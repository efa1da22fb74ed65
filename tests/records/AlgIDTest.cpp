/*
 * Checks the fixed facts that AlgID gives about the 39 algorithms: carriers, modulators, targets,
 * depths, frequency groups, variant modulators and operator order. Each test builds ids through
 * alg() and compares the answers with literal tables or with the digit that opens the algorithm's
 * name. Calls take operators as indices 0 to 5, while numbers() and the failure messages show them
 * as 1 to 6, so mind the base when editing an expectation.
 */
#include "records/AlgID.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

using Synth::AlgID;
using Synth::OperatorSet;

namespace {

// The default variant of -1 picks no variant, for which getVariantModulatorMask() is empty.
AlgID alg(int algorithm, int variant = -1)
{
    return AlgID{static_cast<std::int8_t>(algorithm), static_cast<std::int8_t>(variant)};
}

// Operator numbers 1 to 6 of a set, for readable expectations.
std::vector<int> numbers(OperatorSet set)
{
    std::vector<int> out;
    // Iterating the set yields zero-based indices in rising order, so a mask of 0x05 becomes {1,
    // 3}.
    for (int op : set)
        out.push_back(op + 1);
    return out;
}

// One expected group. Among the rows of one algorithm each operator appears exactly once, as a key
// or as a member, so moving an operator means removing it from its old group.
struct GroupRow
{
    int key;                   // operator index
    // Compared element by element, so the order counts: {1, 3, 4, 2, 5} does not match {1, 2, 3,
    // 4, 5}. An empty list still means that the group exists.
    std::vector<int> members;  // operator indices in stored order
};

// The carrier groups of all 39 algorithms: keys and members as indices.
const std::vector<std::vector<GroupRow>> s_expectedGroups = {
    {{0, {1, 2, 3, 4, 5}}},
    {{0, {1, 2, 3, 4, 5}}},
    {{0, {1, 3, 4, 2, 5}}},
    {{0, {1, 2, 3, 4, 5}}},
    {{0, {1, 4, 2, 5, 3}}},
    {{0, {1, 4, 2, 3, 5}}},
    {{0, {2}}, {1, {3, 4, 5}}},
    {{0, {2, 3}}, {1, {4, 5}}},
    {{0, {2}}, {1, {3, 4, 5}}},
    {{0, {2, 3}}, {1, {4, 5}}},
    {{0, {2}}, {1, {3, 4, 5}}},
    {{0, {2}}, {1, {3, 4, 5}}},
    {{0, {2, 3}}, {1, {4, 5}}},
    {{0, {2, 4, 3, 5, 1}}},
    {{0, {2, 4, 3, 5, 1}}},
    {{0, {2, 4, 3}}, {1, {5}}},
    {{0, {3}}, {1, {4}}, {2, {5}}},
    {{0, {3, 4}}, {1, {5, 2}}},
    {{0, {3, 1}}, {2, {4, 5}}},
    {{0, {}}, {1, {3}}, {2, {4, 5}}},
    {{0, {3}}, {1, {4, 5}}, {2, {}}},
    {{0, {3, 5, 4, 1, 2}}},
    {{0, {3, 4, 5, 1, 2}}},
    {{0, {3, 4, 1}}, {2, {5}}},
    {{0, {3, 4, 1, 5, 2}}},
    {{0, {4, 1}}, {2, {5, 3}}},
    {{0, {4}}, {1, {5, 2, 3}}},
    {{0, {}}, {1, {4}}, {2, {5, 3}}},
    {{0, {}}, {1, {}}, {2, {4}}, {3, {5}}},
    {{0, {}}, {1, {}}, {2, {4, 5}}, {3, {}}},
    {{0, {4, 5, 1, 2, 3}}},
    {{0, {}}, {1, {4, 5, 2, 3}}},
    {{0, {}}, {1, {}}, {2, {4, 5, 3}}},
    {{0, {}}, {1, {}}, {2, {5, 3, 4}}},
    {{0, {}}, {1, {}}, {2, {}}, {3, {5, 4}}},
    {{0, {}}, {1, {}}, {2, {}}, {3, {}}, {4, {5}}},
    {{0, {}}, {1, {5, 2, 3, 4}}},
    {{0, {5, 1, 2, 3, 4}}},
    {{0, {}}, {1, {}}, {2, {}}, {3, {}}, {4, {}}, {5, {}}},
};

}  // namespace

TEST(AlgID, CarriersAreTheFirstOperatorsAsTheNameSays)
{
    for (int a = 0; a < AlgID::s_algorithmCount; ++a) {
        const AlgID id = alg(a);
        // The name starts with the carrier count as a digit: "3-1" gives 3, and then a mask of (1
        // << 3) - 1 = 7, operators 1 to 3.
        const int carriers = id.getName()[0] - '0';
        EXPECT_EQ(id.getCarrierCount(), carriers) << id.getName();
        EXPECT_EQ(id.getCarrierMask().word(), (1u << carriers) - 1) << id.getName();
        // Carriers modulate nothing, and each other operator has at least one direct target, so
        // none is left unconnected.
        for (int op = 0; op < 6; ++op)
            EXPECT_EQ(id.getDirectTargets(op).empty(), op < carriers) << id.getName() << " op " << op + 1;
    }
    EXPECT_EQ(alg(0).getCarrierCount(), 1);
    EXPECT_EQ(alg(38).getCarrierCount(), 6);
    EXPECT_EQ(std::string(alg(16).getName()), "3-1");
}

TEST(AlgID, ModulatorsTargetsAndReach)
{
    const AlgID a0 = alg(0);  // "1-1": 1 <- 2 + 3 + 5; 3 <- 4; 5 <- 6
    EXPECT_EQ(numbers(a0.getModulatorMask(0)), (std::vector<int>{2, 3, 5}));
    EXPECT_EQ(numbers(a0.getModulatorMask(2)), std::vector<int>{4});
    EXPECT_EQ(a0.getModulatorMask(5).word(), 0);
    EXPECT_EQ(a0.getModulatedOperators(3).word(), 0x05) << "operator 4 reaches 3 and, through it, 1";
    // Bits 0 and 4: operator 6 modulates 5, which modulates 1.
    EXPECT_EQ(a0.getModulatedOperators(5).word(), 0x11);
    for (int a = 0; a < AlgID::s_algorithmCount; ++a)
        EXPECT_TRUE(alg(a).getModulatedOperators(0).empty()) << "operator 1 is always a carrier";

    EXPECT_EQ(numbers(alg(30).getDirectTargets(4)), (std::vector<int>{1, 2, 3, 4}));  // "4-A"
    EXPECT_EQ(numbers(alg(30).getModulatedOperators(5)), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(numbers(alg(21).getDirectTargets(5)), (std::vector<int>{4, 5}));  // "3-A": 4 <- 6; 5 <- 6
}

TEST(AlgID, DepthsCountTheLongestPathToTheOutput)
{
    // The pointer leads to six bytes, one per operator. Copying them into a vector of int compares
    // them by value and prints them as numbers rather than characters.
    const std::uint8_t* pDepths = alg(1).getOperatorDepths();  // "1-2"
    EXPECT_EQ(std::vector<int>(pDepths, pDepths + 6), (std::vector<int>{0, 1, 1, 1, 2, 3}));
    pDepths = alg(38).getOperatorDepths();
    EXPECT_EQ(std::vector<int>(pDepths, pDepths + 6), (std::vector<int>{0, 0, 0, 0, 0, 0}));
    pDepths = alg(3).getOperatorDepths();  // "1-B": 1 <- 2 + 5; 2 <- 3 + 4; 5 <- 6
    // Operator 6 reaches the carrier through 5, two steps, hence the last 2; a carrier has depth
    // 0.
    EXPECT_EQ(std::vector<int>(pDepths, pDepths + 6), (std::vector<int>{0, 1, 2, 2, 1, 2}));
}

TEST(AlgID, CarrierMasterFrequencyGroupsOfEveryAlgorithm)
{
    // The loop below indexes the expected table by algorithm, so a wrong size must stop the test
    // here.
    ASSERT_EQ(s_expectedGroups.size(), static_cast<size_t>(AlgID::s_algorithmCount));
    for (int a = 0; a < AlgID::s_algorithmCount; ++a) {
        const AlgID id = alg(a);
        std::vector<bool> bKey(6, false);
        for (const GroupRow& row : s_expectedGroups[a]) {
            bKey[row.key] = true;
            const std::vector<int>* pGroup = id.getCarrierMasterFreqGroup(row.key);
            // Fatal on failure, because the next line dereferences the pointer.
            ASSERT_NE(pGroup, nullptr) << id.getName() << " key " << row.key + 1;
            EXPECT_EQ(*pGroup, row.members) << id.getName() << " key " << row.key + 1;
        }
        for (int op = 0; op < 6; ++op) {
            // An operator that is no key must give null, which is different from a key with an
            // empty group. In algorithm 18 operator 2 is a member under key 1, so asking for its
            // own group gives null.
            if (!bKey[op]) {
                EXPECT_EQ(id.getCarrierMasterFreqGroup(op), nullptr) << id.getName() << " op " << op + 1;
            }
        }
    }
    // The pointers are kept: asking again gives the same group.
    EXPECT_EQ(alg(18).getCarrierMasterFreqGroup(0), alg(18, 4).getCarrierMasterFreqGroup(0));
}

TEST(AlgID, VariantFeedbackPathAndOperatorOrder)
{
    EXPECT_TRUE(alg(5).getVariantModulatorMask().empty());
    EXPECT_EQ(numbers(alg(5, 3).getVariantModulatorMask()), (std::vector<int>{2, 6}));
    // front() and back() return zero-based indices, so operators 2 and 6 appear as 1 and 5.
    EXPECT_EQ(alg(5, 3).getVariantModulatorMask().back(), 5);
    EXPECT_EQ(alg(5, 3).getVariantModulatorMask().front(), 1);
    EXPECT_EQ(numbers(alg(0, 5).getVariantModulatorMask()), (std::vector<int>{3, 6}));
    EXPECT_EQ(numbers(alg(0, 20).getVariantModulatorMask()), std::vector<int>{5});
    EXPECT_EQ(numbers(alg(0, 31).getVariantModulatorMask()), std::vector<int>{6});
    // Variants 32..41 of old texts are outside the imported algorithms.
    EXPECT_TRUE(alg(0, 32).getVariantModulatorMask().empty());
    EXPECT_TRUE(alg(0, 41).getVariantModulatorMask().empty());
}

// Where an imported voice's (or an old part text's) operators go, algorithm by algorithm: the
// whole table, empty where the numbering is the same.
TEST(AlgID, OperatorOrderOfEveryAlgorithm)
{
    using Row = std::vector<int>;
    // An empty row stands for a null order pointer; a returned table that merely listed 0 to 5 in
    // order would not match it.
    const Row same;
    // clang-format off
    const std::array<Row, AlgID::s_algorithmCount> expected = {{
        same,               same,               {0, 1, 3, 4, 2, 5}, same,                // 0..3
        same,               same,               {0, 2, 1, 3, 4, 5}, {0, 2, 3, 1, 4, 5},  // 4..7
        {0, 2, 1, 3, 4, 5}, {0, 2, 3, 1, 4, 5}, {0, 2, 1, 3, 4, 5}, {0, 2, 1, 3, 4, 5},  // 8..11
        {0, 2, 3, 1, 4, 5}, {0, 2, 4, 1, 3, 5}, {0, 2, 4, 1, 3, 5}, {0, 2, 3, 4, 1, 5},  // 12..15
        {0, 3, 1, 4, 2, 5}, {0, 3, 4, 1, 2, 5}, {0, 1, 3, 2, 4, 5}, {0, 1, 3, 2, 4, 5},  // 16..19
        {0, 3, 1, 4, 5, 2}, same,               same,               {0, 3, 1, 4, 2, 5},  // 20..23
        same,               {0, 1, 4, 2, 3, 5}, {0, 4, 1, 2, 3, 5}, {0, 1, 4, 2, 3, 5},  // 24..27
        {0, 1, 2, 4, 3, 5}, {0, 1, 2, 4, 5, 3}, same,               same,                // 28..31
        same,               same,               same,               same,                // 32..35
        same,               same,               same,                                    // 36..38
    }};
    // clang-format on
    for (int a = 0; a < AlgID::s_algorithmCount; ++a) {
        const std::uint8_t* pOrder = alg(a).getOperatorOrder();
        const Row row = pOrder != nullptr ? Row(pOrder, pOrder + 6) : same;
        EXPECT_EQ(row, expected[static_cast<std::size_t>(a)]) << "algorithm " << a;
    }
}

#ifndef _WIN32
// EXPECT_DEATH runs the call in a child process and searches its error output for the given text,
// so rewording either asserted condition breaks this test.
TEST(AlgIDDeathTest, QueriesOutsideTheTablesAreAssertions)
{
    EXPECT_DEATH((void)alg(-1).getCarrierCount(), "algorithm >= 0");
    EXPECT_DEATH((void)alg(0).getModulatorMask(6), "op >= 0 && op < s_opCount");
}
#endif
