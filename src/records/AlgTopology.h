#pragma once

#include <cstdint>

namespace Synth {

// The networks of the 39 algorithms as constant tables of plain integers: the single definition
// that `AlgID` answers questions from and that the render kernels are generated from when they
// are compiled. Plain arrays, read only in constant expressions by the kernels, so a kernel build
// never shares code or data with another build through them. Operators are indices 0 to 5
// (index 0 is operator 1); a set of operators has bit i for operator i + 1.
struct AlgTopology
{
    static constexpr int s_algorithmCount = 39;
    static constexpr int s_operatorCount = 6;

    // For each operator, the operators that modulate it directly. Feedback is not here: each
    // operator's feedback source and amount are its own settings.
    static constexpr std::uint16_t s_modulatorMasks[s_algorithmCount][s_operatorCount] = {
        {0x16, 0x00, 0x08, 0x00, 0x20, 0x00},  // 1-1: 1 <- 2 + 3 + 5; 3 <- 4; 5 <- 6
        {0x0E, 0x00, 0x00, 0x10, 0x20, 0x00},  // 1-2: 1 <- 2 + 3 + 4; 4 <- 5; 5 <- 6
        {0x06, 0x18, 0x30, 0x00, 0x00, 0x00},  // 1-A: 1 <- 2 + 3; 2 <- 4 + 5; 3 <- 5 + 6
        {0x12, 0x0C, 0x00, 0x00, 0x20, 0x00},  // 1-B: 1 <- 2 + 5; 2 <- 3 + 4; 5 <- 6
        {0x0E, 0x10, 0x30, 0x20, 0x00, 0x00},  // 1-C: 1 <- 2 + 3 + 4; 2 <- 5; 3 <- 5 + 6; 4 <- 6
        {0x0E, 0x10, 0x10, 0x20, 0x00, 0x00},  // 1-D: 1 <- 2 + 3 + 4; 2 <- 5; 3 <- 5; 4 <- 6
        {0x04, 0x08, 0x00, 0x10, 0x20, 0x00},  // 2-1: 1 <- 3; 2 <- 4; 4 <- 5; 5 <- 6
        {0x04, 0x10, 0x08, 0x00, 0x20, 0x00},  // 2-2: 1 <- 3; 2 <- 5; 3 <- 4; 5 <- 6
        {0x04, 0x18, 0x00, 0x00, 0x20, 0x00},  // 2-3: 1 <- 3; 2 <- 4 + 5; 5 <- 6
        {0x04, 0x30, 0x08, 0x00, 0x00, 0x00},  // 2-4: 1 <- 3; 2 <- 5 + 6; 3 <- 4
        {0x04, 0x38, 0x00, 0x00, 0x00, 0x00},  // 2-5: 1 <- 3; 2 <- 4 + 5 + 6
        {0x04, 0x08, 0x00, 0x30, 0x00, 0x00},  // 2-6: 1 <- 3; 2 <- 4; 4 <- 5 + 6
        {0x0C, 0x30, 0x00, 0x00, 0x00, 0x00},  // 2-A: 1 <- 3 + 4; 2 <- 5 + 6
        {0x0C, 0x28, 0x10, 0x00, 0x00, 0x00},  // 2-B: 1 <- 3 + 4; 2 <- 4 + 6; 3 <- 5
        {0x0C, 0x28, 0x10, 0x10, 0x00, 0x00},  // 2-C: 1 <- 3 + 4; 2 <- 4 + 6; 3 <- 5; 4 <- 5
        {0x0C, 0x20, 0x10, 0x10, 0x00, 0x00},  // 2-D: 1 <- 3 + 4; 2 <- 6; 3 <- 5; 4 <- 5
        {0x08, 0x10, 0x20, 0x00, 0x00, 0x00},  // 3-1: 1 <- 4; 2 <- 5; 3 <- 6
        {0x08, 0x20, 0x20, 0x10, 0x00, 0x00},  // 3-2: 1 <- 4; 2 <- 6; 3 <- 6; 4 <- 5
        {0x08, 0x08, 0x30, 0x00, 0x00, 0x00},  // 3-3: 1 <- 4; 2 <- 4; 3 <- 5 + 6
        {0x00, 0x08, 0x30, 0x00, 0x00, 0x00},  // 3-4: 2 <- 4; 3 <- 5 + 6
        {0x08, 0x10, 0x00, 0x00, 0x20, 0x00},  // 3-5: 1 <- 4; 2 <- 5; 5 <- 6
        {0x08, 0x18, 0x10, 0x20, 0x20, 0x00},  // 3-A: 1 <- 4; 2 <- 4 + 5; 3 <- 5; 4 <- 6; 5 <- 6
        {0x08, 0x28, 0x20, 0x10, 0x00, 0x00},  // 3-B: 1 <- 4; 2 <- 4 + 6; 3 <- 6; 4 <- 5
        {0x08, 0x08, 0x20, 0x10, 0x00, 0x00},  // 3-C: 1 <- 4; 2 <- 4; 3 <- 6; 4 <- 5
        {0x18, 0x10, 0x30, 0x00, 0x00, 0x00},  // 3-D: 1 <- 4 + 5; 2 <- 5; 3 <- 5 + 6
        {0x10, 0x10, 0x20, 0x20, 0x00, 0x00},  // 4-1: 1 <- 5; 2 <- 5; 3 <- 6; 4 <- 6
        {0x10, 0x20, 0x20, 0x20, 0x00, 0x00},  // 4-2: 1 <- 5; 2 <- 6; 3 <- 6; 4 <- 6
        {0x00, 0x10, 0x20, 0x20, 0x00, 0x00},  // 4-3: 2 <- 5; 3 <- 6; 4 <- 6
        {0x00, 0x00, 0x10, 0x20, 0x00, 0x00},  // 4-4: 3 <- 5; 4 <- 6
        {0x00, 0x00, 0x10, 0x00, 0x20, 0x00},  // 4-5: 3 <- 5; 5 <- 6
        {0x10, 0x10, 0x10, 0x10, 0x20, 0x00},  // 4-A: 1 <- 5; 2 <- 5; 3 <- 5; 4 <- 5; 5 <- 6
        {0x00, 0x10, 0x10, 0x10, 0x20, 0x00},  // 4-B: 2 <- 5; 3 <- 5; 4 <- 5; 5 <- 6
        {0x00, 0x00, 0x10, 0x10, 0x20, 0x00},  // 4-C: 3 <- 5; 4 <- 5; 5 <- 6
        {0x00, 0x00, 0x20, 0x20, 0x20, 0x00},  // 5-1: 3 <- 6; 4 <- 6; 5 <- 6
        {0x00, 0x00, 0x00, 0x20, 0x20, 0x00},  // 5-2: 4 <- 6; 5 <- 6
        {0x00, 0x00, 0x00, 0x00, 0x20, 0x00},  // 5-3: 5 <- 6
        {0x00, 0x20, 0x20, 0x20, 0x20, 0x00},  // 5-A: 2 <- 6; 3 <- 6; 4 <- 6; 5 <- 6
        {0x20, 0x20, 0x20, 0x20, 0x20, 0x00},  // 5-B: 1 <- 6; 2 <- 6; 3 <- 6; 4 <- 6; 5 <- 6
        {0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // 6-1: six carriers
    };

    // The depths: 0 for a carrier, else 1 + the largest depth among the operators it modulates.
    static constexpr std::uint8_t s_depths[s_algorithmCount][s_operatorCount] = {
        {0, 1, 1, 2, 1, 2}, {0, 1, 1, 1, 2, 3}, {0, 1, 1, 2, 2, 2}, {0, 1, 2, 2, 1, 2}, {0, 1, 1, 1, 2, 2},
        {0, 1, 1, 1, 2, 2}, {0, 0, 1, 1, 2, 3}, {0, 0, 1, 2, 1, 2}, {0, 0, 1, 1, 1, 2}, {0, 0, 1, 2, 1, 1},
        {0, 0, 1, 1, 1, 1}, {0, 0, 1, 1, 2, 2}, {0, 0, 1, 1, 1, 1}, {0, 0, 1, 1, 2, 1}, {0, 0, 1, 1, 2, 1},
        {0, 0, 1, 1, 2, 1}, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 2, 1}, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1},
        {0, 0, 0, 1, 1, 2}, {0, 0, 0, 1, 1, 2}, {0, 0, 0, 1, 2, 1}, {0, 0, 0, 1, 2, 1}, {0, 0, 0, 1, 1, 1},
        {0, 0, 0, 0, 1, 1}, {0, 0, 0, 0, 1, 1}, {0, 0, 0, 0, 1, 1}, {0, 0, 0, 0, 1, 1}, {0, 0, 0, 0, 1, 2},
        {0, 0, 0, 0, 1, 2}, {0, 0, 0, 0, 1, 2}, {0, 0, 0, 0, 1, 2}, {0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 1},
        {0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0},
    };

    // The order in which a kernel steps the operators within a frame. Every modulator comes before
    // the operators it modulates, and every operator before the operators downstream of it, so
    // each feedback read sees the memory as the previous frame left it. The sums are grouped by
    // operator number, not by this order, so the output does not depend on it.
    static constexpr std::uint8_t s_evaluationOrders[s_algorithmCount][s_operatorCount] = {
        {3, 2, 1, 5, 4, 0},  // 1-1: 4 3 2 6 5 1
        {2, 1, 5, 4, 3, 0},  // 1-2: 3 2 6 5 4 1
        {4, 3, 1, 5, 2, 0},  // 1-A: 5 4 2 6 3 1
        {3, 2, 1, 5, 4, 0},  // 1-B: 4 3 2 6 5 1
        {4, 5, 1, 2, 3, 0},  // 1-C: 5 6 2 3 4 1
        {4, 1, 2, 5, 3, 0},  // 1-D: 5 2 3 6 4 1
        {2, 0, 5, 4, 3, 1},  // 2-1: 3 1 6 5 4 2
        {3, 2, 0, 5, 4, 1},  // 2-2: 4 3 1 6 5 2
        {2, 0, 5, 4, 3, 1},  // 2-3: 3 1 6 5 4 2
        {3, 2, 0, 5, 4, 1},  // 2-4: 4 3 1 6 5 2
        {2, 0, 4, 3, 5, 1},  // 2-5: 3 1 5 4 6 2
        {2, 0, 5, 4, 3, 1},  // 2-6: 3 1 6 5 4 2
        {3, 2, 0, 5, 4, 1},  // 2-A: 4 3 1 6 5 2
        {3, 4, 2, 0, 5, 1},  // 2-B: 4 5 3 1 6 2
        {4, 3, 2, 0, 5, 1},  // 2-C: 5 4 3 1 6 2
        {4, 3, 2, 0, 5, 1},  // 2-D: 5 4 3 1 6 2
        {3, 0, 4, 1, 5, 2},  // 3-1: 4 1 5 2 6 3
        {4, 3, 0, 5, 1, 2},  // 3-2: 5 4 1 6 2 3
        {3, 0, 1, 5, 4, 2},  // 3-3: 4 1 2 6 5 3
        {0, 3, 1, 5, 4, 2},  // 3-4: 1 4 2 6 5 3
        {3, 0, 5, 4, 1, 2},  // 3-5: 4 1 6 5 2 3
        {5, 3, 4, 0, 1, 2},  // 3-A: 6 4 5 1 2 3
        {4, 3, 5, 0, 1, 2},  // 3-B: 5 4 6 1 2 3
        {4, 3, 0, 1, 5, 2},  // 3-C: 5 4 1 2 6 3
        {4, 3, 0, 1, 5, 2},  // 3-D: 5 4 1 2 6 3
        {4, 0, 1, 5, 2, 3},  // 4-1: 5 1 2 6 3 4
        {4, 0, 5, 1, 2, 3},  // 4-2: 5 1 6 2 3 4
        {0, 4, 1, 5, 2, 3},  // 4-3: 1 5 2 6 3 4
        {0, 1, 4, 2, 5, 3},  // 4-4: 1 2 5 3 6 4
        {0, 1, 5, 4, 2, 3},  // 4-5: 1 2 6 5 3 4
        {5, 4, 0, 1, 2, 3},  // 4-A: 6 5 1 2 3 4
        {0, 5, 4, 1, 2, 3},  // 4-B: 1 6 5 2 3 4
        {0, 1, 5, 4, 2, 3},  // 4-C: 1 2 6 5 3 4
        {0, 1, 5, 2, 3, 4},  // 5-1: 1 2 6 3 4 5
        {0, 1, 2, 5, 3, 4},  // 5-2: 1 2 3 6 4 5
        {0, 1, 2, 3, 5, 4},  // 5-3: 1 2 3 4 6 5
        {0, 5, 1, 2, 3, 4},  // 5-A: 1 6 2 3 4 5
        {5, 0, 1, 2, 3, 4},  // 5-B: 6 1 2 3 4 5
        {0, 1, 2, 3, 4, 5},  // 6-1: 1 2 3 4 5 6
    };

    // Whether operator `op` of algorithm `alg` modulates operator `target`, directly or through
    // others.
    static constexpr bool reaches(int alg, int op, int target)
    {
        for (int next = 0; next < s_operatorCount; ++next)
            if (next != op && ((s_modulatorMasks[alg][next] >> op) & 1) != 0 &&
                (next == target || reaches(alg, next, target)))
                return true;
        return false;
    }

    // Every order is a permutation that steps each operator before everything downstream of it.
    static constexpr bool ordersAreValid()
    {
        for (int alg = 0; alg < s_algorithmCount; ++alg) {
            int seen = 0;
            for (int pos = 0; pos < s_operatorCount; ++pos) {
                const int op = s_evaluationOrders[alg][pos];
                if (op >= s_operatorCount || ((seen >> op) & 1) != 0)
                    return false;
                for (int target = 0; target < s_operatorCount; ++target)
                    if (((seen >> target) & 1) != 0 && reaches(alg, op, target))
                        return false;
                seen |= 1 << op;
            }
        }
        return true;
    }
};

static_assert(AlgTopology::ordersAreValid(), "an evaluation order steps an operator after one it modulates");

}  // namespace Synth
