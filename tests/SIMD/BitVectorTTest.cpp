/*
 * Checks BitVectorT over 8-bit and 64-bit words as a set of bit numbers: members come out lowest
 * first, and the empty set answers front() with -1 but throws from back(). Two helpers turn
 * iteration and exceptions into plain values that EXPECT_EQ can compare. Each test builds its own
 * sets, so the order of the tests does not matter.
 */
#include "SIMD/BitVectorT.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

using Synth::BitVectorT;

namespace {

template <class WordT>
std::vector<int> members(BitVectorT<WordT> set)
{
    std::vector<int> out;
    for (int m : set)
        out.push_back(m);
    return out;
}

// A call that returns normally yields a text that matches no expected message, so a missing
// exception fails the comparison.
template <class FnT>
std::string thrownText(FnT fn)
{
    try {
        fn();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "nothing thrown";
}

}  // namespace

TEST(BitVectorT, IteratesMembersInAscendingOrder)
{
    // 0x16 is binary 10110, so the members are 1, 2 and 4.
    EXPECT_EQ(members(BitVectorT<std::uint8_t>(0x16)), (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(members(BitVectorT<std::uint8_t>(0)), std::vector<int>{});
    EXPECT_EQ(members(BitVectorT<std::uint8_t>(0x80)), std::vector<int>{7});
    EXPECT_EQ(members(BitVectorT<std::uint64_t>(1ull << 63)), std::vector<int>{63});
    EXPECT_EQ(members(BitVectorT<std::uint64_t>(0x8000000000000001ull)), (std::vector<int>{0, 63}));
}

TEST(BitVectorT, FrontBackAndCount)
{
    const BitVectorT<std::uint8_t> empty;
    EXPECT_EQ(empty.front(), -1);
    EXPECT_EQ(empty.count(), 0);
    EXPECT_EQ(thrownText([&] { (void)empty.back(); }), "Exception in BitVectorT::back()");

    const BitVectorT<std::uint8_t> set(0x22);  // {1, 5}
    EXPECT_EQ(set.front(), 1);
    EXPECT_EQ(set.back(), 5);
    EXPECT_EQ(set.count(), 2);
    EXPECT_EQ(BitVectorT<std::uint64_t>(~0ull).count(), 64);
    EXPECT_EQ(BitVectorT<std::uint64_t>(1ull << 63).back(), 63);
}

TEST(BitVectorT, TestSetFlip)
{
    BitVectorT<std::uint8_t> set;
    set.set(3);
    set.set(0);
    EXPECT_TRUE(set.test(3));
    EXPECT_FALSE(set.test(2));
    // Flipping removes member 3 and adds 5, which leaves bits 0 and 5: 1 + 32 = 0x21.
    set.flip(3);
    set.flip(5);
    EXPECT_EQ(set.word(), 0x21);
}

TEST(BitVectorT, EndIteratorIsNoBitsAtMinusOne)
{
    const BitVectorT<std::uint8_t> set(0x04);
    auto it = set.begin();
    EXPECT_EQ(*it, 2);
    ++it;
    EXPECT_TRUE(it == set.end());
    EXPECT_EQ(*it, -1);
    EXPECT_EQ(*BitVectorT<std::uint8_t>().begin(), -1);
    // Stepping an iterator that already stands at the end must throw.
    EXPECT_EQ(thrownText([&] { ++it; }), "Exception in BitVectorT::It::operator++()");
}
