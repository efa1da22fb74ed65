/*
 * Edits the rows of a part's modulation matrix by parameter, text or randomise, and checks that
 * the routing table kept per destination still agrees with them. The fixture derives the wanted
 * table from the rows in expectedTable() and reads the kept one in sortedTable(), so a test can
 * make an edit and compare the two. MatrixEngine takes the place of the engine part: it logs where
 * the use of a source begins or ends, and owns the mutex under which rows and table have to change
 * together. Loads of older texts also depend on the algorithm, which has to be set before the
 * read.
 */
#include "synth/params/ParamsTestSupport.h"

#include "synth/params/groups/ModMatrixGroup.h"
#include "synth/params/values/AlgorithmParam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using namespace Synth;

using Pairs = std::vector<std::pair<int, int>>;  // (source, row)

// An engine part that records every use it is told of and, when asked to, whether its mutex was
// held meanwhile (tried from another thread, which cannot take a mutex this thread holds).
struct MatrixEngine : PartEngineAccess
{
    struct Use
    {
        bool bBegin;
        int source;
        // 1 for destinations from s_firstStepDestination on, such as 19, and 0 for those below it,
        // such as 16.
        int pos;
        bool operator==(const Use&) const = default;
    };

    std::mutex& getMutex() override { return mutex; }
    void setAlgorithm(AlgID) override {}
    void changeSourceUse(bool bBegin, int source, int pos) override
    {
        uses.push_back({bBegin, source, pos});
        if (!bCheckLock)
            return;
        // std::launch::async forces a second thread. A try_lock() on the thread that already holds
        // a std::mutex is undefined behaviour, and a deferred task would run on that same thread
        // inside get(). Since get() waits, the probe has let go of the mutex again before this
        // call returns.
        const bool bFree = std::async(std::launch::async, [this] {
                               if (!mutex.try_lock())
                                   return false;
                               mutex.unlock();
                               return true;
                           }).get();
        bUnlockedUse = bUnlockedUse || bFree;
    }

    std::mutex mutex;
    std::vector<Use> uses;
    // Works only while no other thread takes the mutex: the probe sees that it is held, not by
    // whom, so a reader thread holding it would hide an unlocked call. The test with a reader
    // thread therefore leaves this off.
    bool bCheckLock = false;
    // Stays set once a single use was reported with the mutex free, so one check at the end covers
    // all uses since bCheckLock was switched on.
    bool bUnlockedUse = false;
};

class ModMatrix : public ::testing::Test
{
protected:
    ModMatrix() { root.addGroup(&matrix); }

    // Keeps the order in which the table stores the pairs, which is the order of routing and not
    // of rows. Tests that compare with a literal list therefore also check where a pair was added
    // or removed.
    Pairs pairs(int destination) const
    {
        const ModRouting& routing = matrix.getRouting(destination);
        Pairs out;
        for (int i = 0; i < routing.getCount(); ++i)
            out.emplace_back(routing.getPair(i).source, routing.getPair(i).row);
        return out;
    }

    // Sets a row's parameters in the order an editor user would: destination, source, amount.
    void setRow(int row, int dest, int source, float amount)
    {
        // An empty row begins to route at the last of these calls, once all three parts are there.
        // A row that already routes passes through states in between: its pair first moves to the
        // new destination with the old source.
        ModMatrixGroup::RowParams& p = matrix.rowParams(row);
        p.dest.setValue(static_cast<std::int8_t>(dest), &editContext());
        p.source.setValue(static_cast<std::int8_t>(source), &editContext());
        p.amount.setValue(amount, &editContext());
    }

    void setAlgorithm(int algorithm, int variant)
    {
        algorithm_.setValue(
            AlgorithmValue{AlgID{static_cast<std::int8_t>(algorithm), static_cast<std::int8_t>(variant)}});
    }

    // The routing table the rows call for, with pairs in row order.
    std::map<int, Pairs> expectedTable() const
    {
        std::map<int, Pairs> table;
        for (int r = 0; r < ModMatrixGroup::s_rowCount; ++r) {
            const ModMatrixRow row = matrix.getRow(r);
            // -1 marks an empty destination or source, while 0 is a real one of each (destination
            // 0 is "Pan"), so a test for non-zero would lose valid rows. Polarity has no say in
            // whether a row routes.
            if (row.destination != -1 && row.source != -1 && row.amount != 0.0f)
                table[row.destination].emplace_back(row.source, r);
        }
        return table;
    }
    std::map<int, Pairs> sortedTable() const
    {
        std::map<int, Pairs> table;
        for (int d = 0; d < ModMatrixGroup::s_destinationCount; ++d) {
            Pairs p = pairs(d);
            // A row yields at most one pair, so the row number is unique within a list and gives
            // one definite order even when two rows share a source.
            std::sort(p.begin(), p.end(), [](auto a, auto b) { return a.second < b.second; });
            // expectedTable() has no key for a destination without pairs. An empty list stored
            // here would make the maps differ although nothing is routed.
            if (!p.empty())
                table[d] = p;
        }
        return table;
    }

    // The order of these members matters. The matrix takes the addresses of root, engine and
    // algorithm_, and algorithm_ those of root and algorithmValue, so each is built before its
    // user and destroyed after it.
    TestRoot root;
    AlgID algorithmValue{};
    AlgorithmParam algorithm_{&root, {&algorithmValue, nullptr}};
    MatrixEngine engine;
    ModMatrixGroup matrix{&root, &engine, &algorithm_};
};

TEST_F(ModMatrix, ParametersAndFirstRowOfAnEnginePart)
{
    EXPECT_EQ(matrix.getName(), "MM");
    // 11 rows of four parameters.
    ASSERT_EQ(matrix.getParams().size(), 44u);
    // The first row takes 33 characters, the next three names 27, and one is left for the "A" of
    // the eighth. That is enough to show that the parameters are ordered row by row and not by
    // kind.
    EXPECT_EQ(paramOrder(matrix).substr(0, 61),
              "Dest 1|Source 1|Polarity 1|Amt 1|Dest 2|Source 2|Polarity 2|A");
    // Names count from 1 and rows from 0: index 43 = 10 x 4 + 3 is the amount of row 10.
    EXPECT_STREQ(matrix.getParams()[43]->getName(), "Amt 11");

    // An engine part starts with "KeyLin" to "Pan" at full amount, routed; the other rows are empty.
    EXPECT_EQ(matrix.rowParams(0).dest.getValueText(3), "Pan");
    EXPECT_EQ(matrix.rowParams(0).source.getValueText(3), "KeyLin");
    EXPECT_EQ(matrix.rowParams(0).amount.getValue(), 1.0f);
    EXPECT_EQ(pairs(0), (Pairs{{12, 0}}));
    EXPECT_EQ(expectedTable(), sortedTable());
    EXPECT_TRUE(engine.uses.empty());  // neither a counted source nor a part destination
    EXPECT_EQ(matrix.getRow(1).destination, -1);

    // Detached part parameters start empty and route nothing.
    TestRoot detachedRoot;
    ModMatrixGroup detached(&detachedRoot, nullptr, nullptr);
    for (int r = 0; r < ModMatrixGroup::s_rowCount; ++r) {
        const ModMatrixRow row = detached.getRow(r);
        EXPECT_EQ(std::tie(row.destination, row.source, row.polarity, row.amount),
                  std::make_tuple(std::int8_t{-1}, std::int8_t{-1}, std::uint8_t{0}, 0.0f));
    }
    // Row 1 gets a destination, a source and an amount, which would route it in an engine part.
    // Without an engine the parameters keep their values but the table stays empty.
    detached.rowParams(1).dest.setValue(std::int8_t{3}, &editContext());
    detached.rowParams(1).source.setValue(std::int8_t{0}, &editContext());
    detached.rowParams(1).amount.setValue(0.5f, &editContext());
    for (int d = 0; d < ModMatrixGroup::s_destinationCount; ++d)
        EXPECT_EQ(detached.getRouting(d).getCount(), 0);
}

// The editor colours a row's amount by its source.
TEST_F(ModMatrix, AnAmountNamesItsRowsSource)
{
    // -1 has to come back as it is, not as some default source. From the second pass on the amount
    // is already 0.5, so the new id must come from the change of source alone.
    for (const int source : {-1, 0, 12, 17}) {
        setRow(4, 3, source, 0.5f);
        EXPECT_EQ(matrix.rowParams(4).amount.getSourceId(), source);
    }
}

TEST_F(ModMatrix, AmountRoutesOnlyBetweenZeroAndNonZero)
{
    setRow(2, 0, 16, 0.0f);  // "Amt 3" at normalised 0.5
    // Amounts run from -1 to 1, so normalised n stands for 2n - 1: 0.5 is exactly 0 and leaves row
    // 2 unrouted.
    matrix.rowParams(2).amount.setNormalised(0.5f, &editContext());
    setRow(3, 0, 5, 0.3f);
    EXPECT_EQ(pairs(0), (Pairs{{12, 0}, {5, 3}}));

    // Row 2 goes behind row 3 although its number is lower, because a new pair is appended.
    matrix.rowParams(2).amount.setNormalised(1.0f, &editContext());
    EXPECT_EQ(pairs(0), (Pairs{{12, 0}, {5, 3}, {16, 2}}));
    // 0.7 is an amount of 0.4. A change from one non-zero amount to another must neither add the
    // pair twice nor move it.
    matrix.rowParams(2).amount.setNormalised(0.7f, &editContext());
    EXPECT_EQ(pairs(0), (Pairs{{12, 0}, {5, 3}, {16, 2}}));
    matrix.rowParams(2).amount.setNormalised(0.5f, &editContext());
    EXPECT_EQ(pairs(0), (Pairs{{12, 0}, {5, 3}}));
    // A removed pair frees the last place.
    EXPECT_EQ(matrix.getRouting(0).pairs[2].source, ModRouting::s_free);
    // Taking out the first of two pairs brings the other to the front. The list has no gaps, so
    // the entries from 0 to getCount() - 1 are the ones in use.
    matrix.rowParams(0).amount.setValue(0.0f, &editContext());
    EXPECT_EQ(pairs(0), (Pairs{{5, 3}}));
    matrix.rowParams(2).amount.setNormalised(0.6f, &editContext());
    EXPECT_EQ(pairs(0), (Pairs{{5, 3}, {16, 2}}));
    // Pairs came and went, but sources 12, 5 and 16 are not counted at destination 0, so the
    // engine hears of none of it.
    EXPECT_TRUE(engine.uses.empty());
}

TEST_F(ModMatrix, DestinationAndSourceChangesMovePairsAndCountUses)
{
    engine.bCheckLock = true;
    setRow(1, 0, 16, 0.5f);  // "Vel" to "Pan"
    engine.uses.clear();
    matrix.rowParams(1).dest.setValue(std::int8_t{19}, &editContext());  // to "OD"
    EXPECT_EQ(pairs(0), (Pairs{{12, 0}}));
    EXPECT_EQ(pairs(19), (Pairs{{16, 1}}));
    // Only a begin is logged. Source 16 was not counted at destination 0, so leaving it ends
    // nothing, while destination 19 counts every source.
    EXPECT_EQ(engine.uses, (std::vector<MatrixEngine::Use>{{true, 16, 1}}));

    // Part destinations count every source, per-voice ones only the modulators and key pressure.
    struct Case
    {
        int dest, fromSource, toSource;
        std::vector<MatrixEngine::Use> uses;
    };
    // The cases form a chain: each fromSource is the toSource of the case before, and the first is
    // the 16 set above. Reordering them breaks the ASSERT_EQ in the loop. Where both uses count,
    // the old one has to end before the new one begins.
    const Case cases[] = {
        {19, 16, 1, {{false, 16, 1}, {true, 1, 1}}},  // "OD": per step
        {16, 1, 4, {{false, 1, 0}, {true, 4, 0}}},    // "LF1 Rt": per sample
        {3, 4, 2, {{true, 2, 0}}},                    // "FB 1": the wheel is not counted
        {3, 2, 8, {{false, 2, 0}, {true, 8, 0}}},     // "AT P" is counted
        {3, 8, -1, {{false, 8, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dest);
        matrix.rowParams(1).dest.setValue(static_cast<std::int8_t>(c.dest), &editContext());
        ASSERT_EQ(matrix.rowParams(1).source.getValue(), c.fromSource);
        // The change of destination can log uses of its own: from 19 to 16, source 1 ends at
        // position 1 and begins at position 0. Clearing here leaves just what the change of source
        // causes.
        engine.uses.clear();
        matrix.rowParams(1).source.setValue(static_cast<std::int8_t>(c.toSource), &editContext());
        EXPECT_EQ(engine.uses, c.uses);
        EXPECT_EQ(expectedTable(), sortedTable());
    }
    EXPECT_FALSE(engine.bUnlockedUse);

    // Two rows with the same source and destination give two pairs.
    setRow(4, 21, 0, -0.25f);
    // The two pairs differ in nothing but the row, so a pair has to be told apart by source and
    // row together.
    setRow(6, 21, 0, 0.75f);
    EXPECT_EQ(pairs(21), (Pairs{{0, 4}, {0, 6}}));
}

TEST_F(ModMatrix, TableFollowsTheRowsAndUsesBalanceThroughAnyEdits)
{
    // The seed is constant and the standard fixes the output of std::mt19937, so a failing step
    // number can be reached again.
    std::mt19937 rng(7);
    const ParamChangeContext revert = ParamChangeContext::revertPart(false, false);
    for (int step = 0; step < 3000; ++step) {
        const int row = static_cast<int>(rng() % 11);
        ModMatrixGroup::RowParams& p = matrix.rowParams(row);
        // Destination, source and amount each get a quarter of the steps and polarity an eighth.
        // The last eighth reverts the matrix one time in 20, about 19 times in 3000 steps, so that
        // rows have time to fill up in between.
        switch (rng() % 8) {
        case 0:
        case 1:
            p.dest.setInt(static_cast<int>(rng() % 26), &editContext());
            break;
        case 2:
        case 3:
            p.source.setInt(static_cast<int>(rng() % 19), &editContext());
            break;
        case 4:
        case 5:
            // A third of the draws is exactly 0 (normalised 0.5), so routed rows often lose their
            // pair. The hundredths alone would hit 0 only once in 101 draws.
            p.amount.setNormalised(rng() % 3 == 0 ? 0.5f : static_cast<float>(rng() % 101) / 100.0f,
                                   &editContext());
            break;
        case 6:
            p.polarity.setInt(static_cast<int>(rng() % 3), &editContext());
            break;
        default:
            if (rng() % 20 == 0)
                matrix.revertAll(&revert);
            break;
        }
        // Each step builds on the state of the last, so the test stops at the first difference;
        // later steps would mostly repeat it.
        ASSERT_EQ(expectedTable(), sortedTable()) << "step " << step;
    }

    // Every use begun by a row still in use is still counted, every other one has ended.
    std::map<std::pair<int, int>, int> balance;
    // A begin adds 1 and an end takes 1 away, so what remains per source and position is the
    // number of uses still open.
    for (const MatrixEngine::Use& u : engine.uses)
        balance[{u.source, u.pos}] += u.bBegin ? 1 : -1;
    // Uses are keyed by source and position, not by row, so rows that share both add up: two rows
    // from source 1 to destination 19 give 2 at {1, 1}. Below s_firstPartDestination only counted
    // sources are expected at all.
    std::map<std::pair<int, int>, int> expected;
    for (const auto& [dest, list] : expectedTable())
        for (const auto& [source, row] : list)
            if (PartEngineAccess::isCounted(source) || dest >= ModMatrixGroup::s_firstPartDestination)
                ++expected[{source, dest >= ModMatrixGroup::s_firstStepDestination ? 1 : 0}];
    // Uses that have all ended leave entries of 0, which the expected map does not have.
    std::erase_if(balance, [](const auto& e) { return e.second == 0; });
    EXPECT_EQ(balance, expected);
}

TEST_F(ModMatrix, AudioThreadReadsWhileRowsChange)
{
    std::atomic<bool> bStop{false};
    std::atomic<int> bad{0};
    std::atomic<int> passes{0};
    std::thread reader([&] {
        for (; !bStop.load(); ++passes) {
            // The lock spans a whole pass, so a row and its pair are compared within one state. If
            // an edit changed the row and the table under two separate locks, a pass in between
            // would find them at odds.
            std::lock_guard<std::mutex> lock(engine.mutex);
            for (int d = 0; d < ModMatrixGroup::s_destinationCount; ++d) {
                const ModRouting& routing = matrix.getRouting(d);
                for (int i = 0; i < routing.getCount(); ++i) {
                    const ModMatrixRow row = matrix.getRow(routing.getPair(i).row);
                    // The comparison adds 0 or 1, so this counts the pairs that disagree with
                    // their row. The main thread checks the sum after join().
                    bad +=
                        row.destination != d || row.source != routing.getPair(i).source || row.amount == 0.0f;
                }
            }
        }
    });
    std::mt19937 rng(3);
    // Goes on past 500 edits until the reader has made 100 passes; otherwise all edits could be
    // over before the reader thread gets to run.
    for (int step = 0; step < 500 || passes.load() < 100; ++step) {
        ModMatrixGroup::RowParams& p = matrix.rowParams(static_cast<int>(rng() % 11));
        p.dest.setInt(static_cast<int>(rng() % 26), &editContext());
        p.source.setInt(static_cast<int>(rng() % 19), &editContext());
        // Gives 0, 0.25, 0.5, 0.75 or 1. The middle one is an amount of 0, so about a fifth of the
        // draws leaves the row without a pair.
        p.amount.setNormalised(static_cast<float>(rng() % 5) / 4.0f, &editContext());
    }
    bStop = true;
    reader.join();
    EXPECT_EQ(bad.load(), 0);
}

TEST_F(ModMatrix, TextBlockReadsBackEqual)
{
    setRow(1, 17, 3, -0.4f);
    matrix.rowParams(1).polarity.setInt(2, &editContext());
    setRow(10, 24, 17, 0.9f);
    matrix.rowParams(10).amount.setLocked(true, false);
    const std::string text = writeBlock(matrix);

    TestRoot otherRoot;
    MatrixEngine otherEngine;
    // There is no algorithm parameter here: a text of version 8 names its feedback destination
    // itself, so the read can do without one.
    ModMatrixGroup other(&otherRoot, &otherEngine, nullptr);
    ASSERT_TRUE(readBlock(other, text, 8));
    EXPECT_EQ(writeBlock(other), text);
    EXPECT_TRUE(other.rowParams(10).amount.isLocked());
    // Equal texts only prove that the parameters came back. The counts show that the read also
    // built the routing table from them.
    for (int d = 0; d < ModMatrixGroup::s_destinationCount; ++d)
        EXPECT_EQ(other.getRouting(d).getCount(), matrix.getRouting(d).getCount());
}

// Texts up to version 2 kept one source and amount per fixed destination.
TEST_F(ModMatrix, FixedDestinationsOfVersion2)
{
    setRow(5, 23, 1, 0.5f);  // reverted by the load
    // Has to come before the load, because the old "FB" destination is resolved against the
    // algorithm while the text is read.
    setAlgorithm(20, 0);     // imported algorithm 1: its feedback loop closes on operator 6
    const std::string text = "*** MM ***\n"
                             "Pan Mod Src=0.7\nPan Mod Amt=0.75\n"
                             "FB Mod Src=0.3\nFB Mod Amt=0.25\n"
                             "Detune Mod Src=0.9\nDetune Mod Amt=0.5\n"      // amount 0: skipped
                             "LFO1 Rate Mod Src=0\nLFO1 Rate Mod Amt=0.9\n"  // no source: skipped
                             "LFO2 Rate Mod Src=0.1\nLFO2 Rate Mod Amt=0.6\n"
                             "OD Level Mod Src=0.9\nOD Level Mod Amt=1\n"
                             "Delay FB Mod Src=nan\nDelay FB Mod Amt=0.2\n";
    ASSERT_TRUE(readBlock(matrix, text, 2));

    struct Row
    {
        std::string dest, source, polarity;
        float amount;
    };
    // Entries that are not skipped fill the rows from 0 without gaps, so the fifth entry, "LFO2
    // Rate", lands in row 2. Its source 0.1 is not 0, so the row is made, but int(0.1 x 6) = 0 is
    // "None" and it routes nothing. For "OD", int(0.9 x 6) = 5 is "MW", where a spread over eight
    // would give 7. The entry with a nan source makes no row, which leaves row 4 empty.
    const Row expected[] = {
        {"Pan", "MW", "Monopolar", 0.5f},    // k = int(0.7 x 8) = 5
        {"FB 6", "LFO2", "Bipolar", -0.5f},  // k = 2, moved to the algorithm's feedback operator
        {"LF2 Rt", "None", "Bipolar", 0.2f},
        {"OD", "MW", "Monopolar", 1.0f},  // part destinations spread the source over six
        {"None", "None", "Bipolar", 0.0f},
    };
    for (int r = 0; r < 5; ++r) {
        SCOPED_TRACE(r);
        const ModMatrixGroup::RowParams& p = matrix.rowParams(r);
        EXPECT_EQ(p.dest.getValueText(3), expected[r].dest);
        EXPECT_EQ(p.source.getValueText(3), expected[r].source);
        EXPECT_EQ(p.polarity.getValueText(3), expected[r].polarity);
        EXPECT_NEAR(p.amount.getValue(), expected[r].amount, 1e-6f);
    }
    EXPECT_EQ(matrix.getRow(5).destination, -1);
    EXPECT_EQ(expectedTable(), sortedTable());
    EXPECT_EQ(pairs(0), (Pairs{{4, 0}}));
    // "FB 6" is destination 7, five past "FB 1" at 2.
    EXPECT_EQ(pairs(7), (Pairs{{1, 1}}));
    EXPECT_EQ(pairs(19), (Pairs{{4, 3}}));
}

// Texts up to version 5 had one feedback destination, now the first of six.
TEST_F(ModMatrix, FeedbackRowsOfOlderTextsFollowTheImportedAlgorithm)
{
    // "FB" was the third of 21 destinations in versions 3 to 5.
    const std::string text = "*** MM ***\nDest 1=0.12\nSource 1=0.1\nPolarity 1=0\nAmt 1=1\n"
                             "Dest 2=0.12\nSource 2=0.2\nPolarity 2=0\nAmt 2=0.75\n";
    struct Case
    {
        int version, algorithm, variant;
        bool bLockDest2;
        const char* dest1;
        const char* dest2;
    };
    // The value 0.12 falls on a feedback entry in the older list as well as in the current one.
    // The version 6 case shows this: the same text gives "FB 1" with no move to the algorithm's
    // operator.
    const Case cases[] = {
        {5, 20, 4, false, "FB 6", "FB 6"},
        {4, 20, 5, true, "FB 6", "FB 1"},  // a locked row keeps its destination
        {4, 0, 20, false, "FB 5", "FB 5"},
        {5, 2, 32, false, "FB 1", "FB 1"},  // variants beyond the imported algorithms: no loop
        {3, 6, -1, false, "FB 1", "FB 1"},
        {6, 20, 4, false, "FB 1", "FB 1"},  // current texts name the destination itself
    };
    for (const Case& c : cases) {
        // Gives each case its own number, such as 504 for the first and 299 for version 3 with
        // variant -1.
        SCOPED_TRACE(c.version * 100 + c.variant);
        const ParamChangeContext revert = ParamChangeContext::revertPart(true, false);
        // Lifts the lock left by the second case, so that the cases after it start with rows the
        // load can change.
        matrix.setLockedAll(false);
        matrix.revertAll(&revert);
        setAlgorithm(c.algorithm, c.variant);
        matrix.rowParams(1).dest.setLocked(c.bLockDest2, false);
        // Destination 2 is "FB 1". It must survive the load, although the text and the algorithm
        // would make it "FB 6", as they do for row 0.
        if (c.bLockDest2)
            matrix.rowParams(1).dest.setValue(std::int8_t{2}, &revert);
        ASSERT_TRUE(readBlock(matrix, text, c.version));
        EXPECT_EQ(matrix.rowParams(0).dest.getValueText(3), c.dest1);
        EXPECT_EQ(matrix.rowParams(1).dest.getValueText(3), c.dest2);
        EXPECT_EQ(expectedTable(), sortedTable());
    }
}

TEST_F(ModMatrix, RandomiseWithoutProbabilityChangesNothing)
{
    setRow(2, 8, 3, 0.4f);
    const std::string before = writeBlock(matrix);
    engine.uses.clear();
    // Probability 0 at full amount: the amount alone must not cause any change.
    RandomSource source(seededGenerator(11), 0.0f, 1.0f, RandomSource::s_noLimit);
    const ParamChangeContext context = ParamChangeContext::partRandomise(false, false);
    matrix.randomiseAll(source, &context);
    EXPECT_EQ(writeBlock(matrix), before);
    EXPECT_TRUE(engine.uses.empty());
    EXPECT_EQ(source.count, 0u);
}

TEST_F(ModMatrix, RandomiseKeepsUsedRowsAndFillsTheOthers)
{
    setRow(3, 8, 3, 0.4f);  // rows 1 and 4 in use
    engine.bCheckLock = true;
    ScriptedGenerator script;
    // A routing draws destination, source, polarity and amount in that order, stops after a
    // destination of "None", and draws the amount again when it is 0. The script holds 1 + 4 + 1 +
    // 5 + 4 = 15 draws, which is the number of rows to keep and four routings.
    script.draws = {
        0.9f,                       // keep = min(int(3 x 0.9), 2) = 2: rows 1 and 4 are kept
        0.5f,  0.5f, 0.5f,  0.75f,  // "Dpth 5", "? On", "Monopolar", +0.5
        0.0f,                       // "None": dropped
        0.5f,  0.5f, 0.0f,  0.5f,   // the same pair: "Bipolar", amount 0 drawn again ...
        0.25f,                      // ... -0.5
        0.99f, 0.0f, 0.99f, 1.0f,   // "Dly FB", "LFO1", "Rectified", +1
    };
    // Probability 1 draws 9 routings; after the script the generator repeats it, which draws the
    // three routings again and adds "ChrsMix" from "? On", "Monopolar", +0.5.
    RandomSource source(script.fn(), 1.0f, 1.0f, RandomSource::s_noLimit);
    const ParamChangeContext context = ParamChangeContext::partRandomise(false, false);
    // On the second pass the leading 0.9 is a destination and no longer the number of rows to
    // keep. The next values shift by one: 0.5 is the source, 0.5 the polarity, 0.5 an amount of 0,
    // so 0.75 is drawn for +0.5. The following routings then line up with the script again, and
    // the ninth repeats "ChrsMix".
    matrix.randomiseAll(source, &context);

    // Nine routings are the 11 rows less the two kept. The count is four for each of them and not
    // the number of draws, since "None" takes one draw and an amount drawn twice makes five.
    EXPECT_EQ(source.count, 4u * 9u);
    const ModMatrixRow kept1 = matrix.getRow(0);
    EXPECT_EQ(std::tie(kept1.destination, kept1.source), std::make_tuple(std::int8_t{0}, std::int8_t{12}));
    EXPECT_EQ(matrix.getRow(3).destination, 8);
    // Free rows fill in the order of the draws and go round the kept ones: 1, 2, then 4. The
    // repeated pair took no new row but replaced polarity and amount, hence "Bipolar" and -0.5
    // instead of "Monopolar" and +0.5.
    const ModMatrixRow first = matrix.getRow(1);
    EXPECT_EQ(std::make_tuple(first.destination, first.source, first.polarity, first.amount),
              std::make_tuple(std::int8_t{12}, std::int8_t{9}, std::uint8_t{0}, -0.5f));
    const ModMatrixRow second = matrix.getRow(2);
    EXPECT_EQ(std::make_tuple(second.destination, second.source, second.polarity, second.amount),
              std::make_tuple(std::int8_t{24}, std::int8_t{0}, std::uint8_t{2}, 1.0f));
    const ModMatrixRow third = matrix.getRow(4);
    EXPECT_EQ(std::make_tuple(third.destination, third.source, third.polarity, third.amount),
              std::make_tuple(std::int8_t{22}, std::int8_t{9}, std::uint8_t{1}, 0.5f));
    // Nine routings fill only three rows, as the others were "None" or repeated a pair.
    EXPECT_EQ(matrix.getRow(5).destination, -1);
    EXPECT_EQ(expectedTable(), sortedTable());
    // The check has something to go on: destination 24 lies among the part destinations, so its
    // use was reported to the engine.
    EXPECT_FALSE(engine.bUnlockedUse);
}

TEST_F(ModMatrix, RandomiseWithoutAmountRoutesNothing)
{
    const std::string before = writeBlock(matrix);
    // Probability 1 with amount 0. The whole block has to stay as it was, so the initial routing
    // of row 0 survives too.
    RandomSource source(seededGenerator(5), 1.0f, 0.0f, RandomSource::s_noLimit);
    const ParamChangeContext context = ParamChangeContext::partRandomise(false, false);
    matrix.randomiseAll(source, &context);
    EXPECT_EQ(writeBlock(matrix), before);
}

}  // namespace
