#pragma once

#include <cstdint>
#include <string_view>

// 64-bit FNV-1a: a quick hash, the same in every process and every build, for keys that are
// written to disk or compared across runs (the side files' keys, window class keys, renders'
// hashes). Not for anything an adversary chooses.
namespace Fnv1a {

constexpr std::uint64_t s_offsetBasis = 0xcbf29ce484222325ull;
constexpr std::uint64_t s_prime = 0x100000001b3ull;

// The hash with one more unit folded in: a byte, or a whole wider code unit where a text is hashed
// by its own code units.
constexpr std::uint64_t step(std::uint64_t hash, std::uint64_t unit)
{
    return (hash ^ unit) * s_prime;
}

// The hash of the bytes.
constexpr std::uint64_t of(std::string_view bytes)
{
    std::uint64_t hash = s_offsetBasis;
    for (const char c : bytes)
        hash = step(hash, static_cast<unsigned char>(c));
    return hash;
}

}  // namespace Fnv1a
