#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <random>

// The process's random engines. Each thread draws from engines of its own, so the GUI thread's
// randomisation and the audio threads' draws (voice start phases, dither) never share state and
// never wait for each other. The engines of a thread are seeded once, on its first draw, from the
// low 32 bits of the calendar time in seconds (the first thread exactly so, later threads with
// that value spread by their thread number, so no two threads repeat each other's sequence).
std::mt19937& randomEngine32();
std::mt19937_64& randomEngine64();
// The next output of the calling thread's 64-bit engine (the renderer's dither noise).
std::uint64_t randomU64();
// A uniform float in [0, 1) from the calling thread's 32-bit engine.
float randomUniform();
// A uniform index pick over n entries that does not go through a RandomSource:
// min(trunc(n u), n - 1) with u from the calling thread's 32-bit engine.
int randomUniformIndex(int n);

// The source of one randomising operation: the generator, the probability with which each
// parameter is touched, the amount by which a value may move, a limit on how many parameters
// change, and one-shot overrides with which special parameters shape the next draw. It lives on
// the caller's stack for one operation and is handed down the tree.
class RandomSource {
public:
    // Draw kind 0: uniform in [0, 1); kind 1: normal with mean 0.5 and deviation 1/6.
    using Generator = std::function<float(int drawKind)>;

    enum class Shape : std::uint8_t {
        Plain = 0,
        FoldedNormal = 1,         // |2x - 1| of a normal draw: small values favoured
        FoldedNormalSquared = 2,  // the same, squared: small values favoured more
    };

    static constexpr std::uint32_t s_noLimit = std::numeric_limits<std::uint32_t>::max();

    RandomSource(Generator gen, float prob, float amt, std::uint32_t maxCount)
        : generator(std::move(gen)), probability(prob), amount(amt), limit(maxCount)
    {
    }

    // The generator every randomising control and the part randomise pass: the calling thread's
    // 32-bit engine.
    static float standardGenerator(int drawKind);

    float takeAmount();
    float takeProbability();
    bool shouldRandomise();
    // Forgets the one-shot overrides and shaping set for the next parameter: that parameter is
    // skipped (locked, or not drawn), and they must not reach the one after it.
    void dropOneShots();
    float draw();
    int randomIndex(int n);

    std::uint32_t count = 0;  // parameters randomised so far in this operation
    Generator generator;
    float probability;
    float amount;  // 1 or more: anywhere in the range
    float probabilityOverride = -1.0f;
    float amountOverride = -1.0f;
    std::uint32_t limit;
    Shape shapeMode = Shape::Plain;
    bool skipFirstChoice = false;  // the next selector draw avoids the "none" entry
};
