#include "Parameters/RandomSource.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>

namespace {

std::uint32_t threadSeed()
{
    static std::atomic<std::uint32_t> s_threadCount{0};
    const std::uint32_t ordinal = s_threadCount.fetch_add(1, std::memory_order_relaxed);
    const auto now = static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::time(nullptr)));
    return now + ordinal * 0x9E3779B9u;
}

struct ThreadEngines {
    ThreadEngines() : seed(threadSeed()), engine32(seed), engine64(seed) {}
    std::uint32_t seed;
    std::mt19937 engine32;
    std::mt19937_64 engine64;
    std::normal_distribution<float> normal{0.5f, 1.0f / 6.0f};
};

ThreadEngines& threadEngines()
{
    thread_local ThreadEngines s_engines;
    return s_engines;
}

}  // namespace

std::mt19937& randomEngine32()
{
    return threadEngines().engine32;
}

std::mt19937_64& randomEngine64()
{
    return threadEngines().engine64;
}

std::uint64_t randomU64()
{
    return threadEngines().engine64();
}

float randomUniform()
{
    // The top 24 bits give every float of [0, 1) on a 2^-24 grid, never 1.
    return static_cast<float>(randomEngine32()() >> 8) * (1.0f / 16777216.0f);
}

int randomUniformIndex(int n)
{
    return std::min(static_cast<int>(static_cast<float>(n) * randomUniform()), n - 1);
}

float RandomSource::standardGenerator(int drawKind)
{
    if (drawKind == 1) {
        ThreadEngines& e = threadEngines();
        return e.normal(e.engine32);
    }
    return randomUniform();
}

float RandomSource::takeAmount()
{
    if (amountOverride != -1.0f) {
        const float a = amountOverride;
        amountOverride = -1.0f;
        return a;
    }
    return amount;
}

float RandomSource::takeProbability()
{
    if (probabilityOverride != -1.0f) {
        const float p = probabilityOverride;
        probabilityOverride = -1.0f;
        return p;
    }
    return count < limit ? probability : 0.0f;
}

bool RandomSource::shouldRandomise()
{
    const float p = takeProbability();
    // Certainty takes no draw, so a full randomise does not shift the sequence of values.
    if (p == 1.0f)
        return true;
    // The draw is taken even at probability 0, so the sequence does not depend on the limit; a
    // draw of exactly 0 must not slip past a reached limit.
    if (generator(0) <= p && p > 0.0f)
        return true;
    dropOneShots();
    return false;
}

void RandomSource::dropOneShots()
{
    probabilityOverride = -1.0f;
    amountOverride = -1.0f;
    shapeMode = Shape::Plain;
    skipFirstChoice = false;
}

float RandomSource::draw()
{
    if (shapeMode == Shape::Plain)
        return generator(0);
    const float x = std::clamp(generator(1), 0.0f, 1.0f);
    float y = std::fabs(2.0f * x - 1.0f);
    if (shapeMode == Shape::FoldedNormalSquared)
        y *= y;
    shapeMode = Shape::Plain;
    return y;
}

int RandomSource::randomIndex(int n)
{
    const int i = static_cast<int>(static_cast<float>(n) * draw());
    return std::min(i, n - 1);
}
