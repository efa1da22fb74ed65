#pragma once

#include "SIMD/ResolvedOps.h"

#include <cstdint>
#include <stdexcept>
#include <type_traits>

namespace Synth {

// A set of small integers in one machine word: bit i set means i is a member. The operator sets
// of the algorithms use an 8-bit word, the voice-slot sets of a part a 64-bit one.
template <class WordT>
class BitVectorT {
    static_assert(std::is_unsigned_v<WordT> && sizeof(WordT) <= 8);

public:
    // Walks the members in ascending order: the bits not yet visited, shifted so that the current
    // member sits at bit 0, and the current position; the end is {no bits, position -1}.
    class It {
    public:
        It() = default;

        explicit It(WordT word)
        {
            if (word == 0)
                return;
            const int position = lowestBit(word);
            if (position < 0)
                throw std::runtime_error("Exception in BitVectorT::It::It()");
            _bits = static_cast<WordT>(word >> position);
            _position = static_cast<std::int8_t>(position);
        }

        It& operator++()
        {
            if (_bits == 0)
                throw std::runtime_error("Exception in BitVectorT::It::operator++()");
            const WordT rest = static_cast<WordT>(_bits & ~WordT(1));
            if (rest == 0) {
                *this = It();
                return *this;
            }
            const int step = lowestBit(rest);
            _bits = static_cast<WordT>(rest >> step);
            _position = static_cast<std::int8_t>(_position + step);
            return *this;
        }

        // The current member, -1 at the end.
        int operator*() const { return _position; }

        bool operator==(const It& other) const { return _bits == other._bits && _position == other._position; }
        bool operator!=(const It& other) const { return !(*this == other); }

    private:
        WordT _bits = 0;
        std::int8_t _position = -1;
    };

    constexpr BitVectorT() = default;
    constexpr explicit BitVectorT(WordT word) : _word(word) {}

    constexpr WordT word() const { return _word; }
    constexpr bool empty() const { return _word == 0; }

    It begin() const { return It(_word); }
    It end() const { return It(); }

    // The lowest member, or -1 when the set is empty.
    int front() const { return _word == 0 ? -1 : lowestBit(_word); }

    // The highest member; an empty set has none.
    int back() const
    {
        if (_word == 0)
            throw std::runtime_error("Exception in BitVectorT::back()");
        return 63 - __builtin_clzll(static_cast<unsigned long long>(_word));
    }

    // The number of members, through the once-resolved bit count.
    int count() const { return popCount(_word); }

    constexpr bool test(int position) const { return ((_word >> position) & 1u) != 0; }
    constexpr void set(int position) { _word = static_cast<WordT>(_word | (WordT(1) << position)); }
    constexpr void flip(int position) { _word = static_cast<WordT>(_word ^ (WordT(1) << position)); }

    constexpr bool operator==(const BitVectorT& other) const { return _word == other._word; }
    constexpr bool operator!=(const BitVectorT& other) const { return _word != other._word; }

private:
    // Index of the lowest set bit of a non-zero word, -1 for 0.
    static int lowestBit(WordT word)
    {
        return word == 0 ? -1 : __builtin_ctzll(static_cast<unsigned long long>(word));
    }

    WordT _word = 0;
};

}  // namespace Synth
