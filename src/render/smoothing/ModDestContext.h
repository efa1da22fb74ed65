#pragma once

namespace Synth {

class ModProvider;
struct ModRoutingTable;

// How the part's matrix reaches its effect units: the part (the source of the modulation values)
// and its matrix's routing table by destination. The part builds one and hands it to its
// units; a unit without one (a unit tested on its own) is not modulated.
struct ModDestContext
{
    // The matrix destinations of the effects.
    static constexpr int s_overdrive = 19;      // "OD"
    static constexpr int s_chorusRate = 20;     // "Chrs Rt"
    static constexpr int s_chorusDepth = 21;    // "Chrs Dp"
    static constexpr int s_chorusMix = 22;      // "ChrsMix"
    static constexpr int s_delayLevel = 23;     // "Dly Lvl"
    static constexpr int s_delayFeedback = 24;  // "Dly FB"

    ModProvider* pPart = nullptr;
    const ModRoutingTable* pRoutings = nullptr;

    // Whether any matrix row leads to `destination`. Audio thread, under the part mutex.
    bool isRouted(int destination) const;
    // The routed sum of `destination` per lane (4 floats to pOut in the SSE build, 8 in the others,
    // 32-byte aligned); 0 in every lane when nothing is routed.
    void sumSSE(int destination, float* pOut) const;
    void sumAVX(int destination, float* pOut) const;
    void sumAVX2(int destination, float* pOut) const;
    // The build of a processor level (1 SSE, 2 AVX, any other AVX2).
    void sum(int level, int destination, float* pOut) const;
};

}  // namespace Synth
