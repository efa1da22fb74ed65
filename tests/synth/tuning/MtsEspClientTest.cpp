/*
 * Checks that a note's frequency and filter answers come from an external tuning master when there
 * is one, and from equal temperament when there is not. The fixture installs a finder that hands
 * out a table of function pointers into an in-process fake; taking a hold then registers the one
 * client the whole process shares. Tests that alter the library do so before their first hold,
 * while the fake's flags may change later. The fake keeps its flags, counters and tables static so
 * that lambdas without captures can reach them, and each test resets them.
 */
#include "synth/tuning/MtsEspClient.h"
#include "synth/tuning/MtsClientHold.h"
#include "synth/tuning/Tuning.h"
#include "synth/voice/Note.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <thread>
#include <vector>

namespace {

using Synth::MtsClientHold;
using Synth::MtsEspClient;
using Synth::MtsEspLibrary;
using Synth::Note;

constexpr int kScaleMtsEsp = static_cast<int>(Synth::Tuning::Scale::MtsEsp);

// The expected fallback where no table answers. Key 81 gives 440 * 2^(12/12) = 880, and the
// formula also serves keys past 127.
double equalTemperament(int key)
{
    return 440.0 * std::exp2((key - 69) / 12.0);
}

// A tuning master in this process: quarter tones from A4 = 440 Hz for every channel, channel 2 tuned
// separately to 12-EDO at 432 Hz, key 61 filtered everywhere and key 62 on channel 2 only.
struct FakeMaster
{
    static inline int registrations = 0;
    static inline int deregistrations = 0;
    // Read on each call through the library, so a test can drop the master after its hold was
    // made.
    static inline bool bConnected = true;
    // When false both table getters answer null, while the master still counts as connected.
    static inline bool bOffersTables = true;
    static inline double quarterTones[128];
    static inline double channel2[128];

    static void reset()
    {
        registrations = deregistrations = 0;
        bConnected = bOffersTables = true;
        for (int k = 0; k < 128; ++k) {
            // 24 steps make an octave here: key 69 is 440 Hz and key 93 is 880 Hz.
            quarterTones[k] = 440.0 * std::exp2((k - 69) / 24.0);
            // Differs from the other table at every key, key 69 included (432 against 440), so an
            // answer from the wrong table shows.
            channel2[k] = 432.0 * std::exp2((k - 69) / 12.0);
        }
    }
    static MtsEspLibrary library()
    {
        MtsEspLibrary lib;
        lib.pRegisterClient = [] { ++registrations; };
        lib.pDeregisterClient = [] { ++deregistrations; };
        lib.pHasMaster = [] { return bConnected; };
        lib.pShouldFilterNote = [](char key) { return key == 61; };
        lib.pShouldFilterNoteMultiChannel = [](char key, char channel) {
            return key == 61 || (key == 62 && channel == 2);
        };
        // Without the spelled-out return type the lambda would deduce double* instead of const
        // double*.
        lib.pGetTuningTable = []() -> const double* { return bOffersTables ? quarterTones : nullptr; };
        lib.pGetMultiChannelTuningTable = [](char channel) -> const double* {
            return bOffersTables && channel == 2 ? channel2 : nullptr;
        };
        lib.pUseMultiChannelTuning = [](char channel) { return channel == 2; };
        lib.pGetScaleName = [] { return "Quarter tones"; };
        return lib;
    }
};

// The library the finder answers; empty optional: the platform found none.
std::optional<MtsEspLibrary> s_foundLibrary;
// Points into the optional itself, so the answer holds only until s_foundLibrary is reset.
// TearDown clears the finder first.
const MtsEspLibrary* findLibrary()
{
    return s_foundLibrary ? &*s_foundLibrary : nullptr;
}

class MtsEsp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The client belongs to the process, so one left by an earlier test would upset the
        // registration counts.
        ASSERT_FALSE(MtsEspClient::s_hasProcessClient());
        ASSERT_EQ(MtsClientHold::s_count(), 0);
        FakeMaster::reset();
        // A fresh copy for each test, so entries that a test replaces or nulls do not carry over.
        s_foundLibrary = FakeMaster::library();
        MtsEspLibrary::s_setFinder(&findLibrary);
    }
    void TearDown() override
    {
        // Comes before the library is reset, because a client still registered may call into it.
        Note::s_deregisterMTSClient();
        MtsEspLibrary::s_setFinder(nullptr);
        s_foundLibrary.reset();
    }
    // The 415 Hz tuning, the transpose of 7 and key 4 must leave no trace in the result: key 69 on
    // channel 0 has to give exactly 440.
    static float scale13(int key, int channel)
    {
        return Note(Synth::NoteEvent{static_cast<std::uint8_t>(channel), static_cast<std::uint8_t>(key), 100},
                    0, 1, Note::StartKind::New, nullptr)
            .getFrequency(415.0f, 7, kScaleMtsEsp, 4);
    }
};

TEST_F(MtsEsp, FirstHoldRegistersTheProcessClientAndTheLastReleasesIt)
{
    {
        // On the heap so that the test can end this hold at a chosen point, after the second one
        // is gone.
        auto pFirst = std::make_unique<MtsClientHold>();
        EXPECT_EQ(FakeMaster::registrations, 1);
        {
            MtsClientHold second;
            EXPECT_EQ(MtsClientHold::s_count(), 2);
            EXPECT_EQ(FakeMaster::registrations, 1);
        }
        // The second hold's end brings the count from 2 to 1, and only the step to 0 deregisters.
        EXPECT_EQ(FakeMaster::deregistrations, 0);
        EXPECT_TRUE(MtsEspClient::s_hasProcessClient());
        pFirst.reset();
        EXPECT_EQ(FakeMaster::deregistrations, 1);
        EXPECT_FALSE(MtsEspClient::s_hasProcessClient());
    }
    // A later engine registers anew.
    MtsClientHold again;
    EXPECT_EQ(FakeMaster::registrations, 2);
    // Compared exactly: the table's double is narrowed to float and not computed again.
    EXPECT_EQ(scale13(70, 0), static_cast<float>(FakeMaster::quarterTones[70]));

    // Registering again while a client exists changes nothing.
    Note::s_registerMTSClient();
    EXPECT_EQ(FakeMaster::registrations, 2);
}

TEST_F(MtsEsp, EnginesBuiltAndDestroyedOnSeveralThreadsShareOneClient)
{
    // Registration and deregistration run under the holds' lock, so plain counters suffice.
    static int s_live = 0;
    static int s_mostLive = 0;
    // Two registrations without a deregistration between them would raise s_mostLive to 2.
    s_foundLibrary->pRegisterClient = [] { s_mostLive = std::max(s_mostLive, ++s_live); };
    s_foundLibrary->pDeregisterClient = [] { --s_live; };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 200; ++i) {
                MtsClientHold hold;
                // The thread's own hold keeps the client alive, whatever the other three drop
                // meanwhile.
                EXPECT_TRUE(MtsEspClient::s_hasProcessClient());
            }
        });
    }
    // The joins also make the threads' writes to the plain counters visible to the checks below.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(MtsClientHold::s_count(), 0);
    EXPECT_EQ(s_live, 0);
    EXPECT_EQ(s_mostLive, 1);
    EXPECT_FALSE(MtsEspClient::s_hasProcessClient());
}

TEST_F(MtsEsp, ScaleFollowsTheMastersTablesWhateverTuningTransposeAndKey)
{
    MtsClientHold hold;
    // Key 61 is filtered by the master and still has a frequency: the two questions are answered
    // separately.
    for (int key : {0, 21, 60, 61, 69, 70, 127}) {
        EXPECT_EQ(scale13(key, 0), static_cast<float>(FakeMaster::quarterTones[key])) << "key " << key;
        EXPECT_EQ(scale13(key, 15), static_cast<float>(FakeMaster::quarterTones[key])) << "key " << key;
        EXPECT_EQ(scale13(key, 2), static_cast<float>(FakeMaster::channel2[key])) << "key " << key;
    }
    // An empty note's channel asks the table of all channels.
    EXPECT_EQ(scale13(70, 255), static_cast<float>(FakeMaster::quarterTones[70]));
}

TEST_F(MtsEsp, FilterAnswersReachTheCaller)
{
    MtsClientHold hold;
    struct Case
    {
        int key, channel;
        bool bFiltered;
    };
    // Channel 255, an empty note's, gets the answer common to all channels: key 61 is filtered and
    // key 62 is not.
    const Case cases[] = {{61, 0, true},  {61, 2, true},   {61, 15, true},   {62, 2, true},  {62, 0, false},
                          {60, 2, false}, {61, 255, true}, {62, 255, false}, {255, 2, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(Note::s_shouldFilterMTSNote(static_cast<std::uint8_t>(c.key),
                                              static_cast<std::uint8_t>(c.channel)),
                  c.bFiltered)
            << "key " << c.key << ", channel " << c.channel;
    }
}

TEST_F(MtsEsp, WithoutAConnectedMasterEqualTemperamentAt440AndNothingFiltered)
{
    MtsClientHold hold;
    // Cleared after registration, so a connection state remembered from that moment would give the
    // wrong answer.
    FakeMaster::bConnected = false;
    for (int key : {0, 61, 62, 69, 81, 127}) {
        EXPECT_FLOAT_EQ(scale13(key, 2), static_cast<float>(equalTemperament(key))) << "key " << key;
        EXPECT_FALSE(Note::s_shouldFilterMTSNote(static_cast<std::uint8_t>(key), 2)) << "key " << key;
    }
}

TEST_F(MtsEsp, WithoutALibraryEqualTemperamentAt440AndNothingFiltered)
{
    s_foundLibrary.reset();
    MtsClientHold hold;
    EXPECT_TRUE(MtsEspClient::s_hasProcessClient());
    for (int key : {0, 61, 62, 69, 81, 127}) {
        EXPECT_FLOAT_EQ(scale13(key, 2), static_cast<float>(equalTemperament(key))) << "key " << key;
        EXPECT_FALSE(Note::s_shouldFilterMTSNote(static_cast<std::uint8_t>(key), 2)) << "key " << key;
    }
    EXPECT_EQ(FakeMaster::registrations, 0);
}

TEST_F(MtsEsp, LibraryMissingAnExportIsNoLibrary)
{
    // One null entry is enough to refuse the whole library: its register function is not called
    // either, although that pointer is set.
    s_foundLibrary->pGetScaleName = nullptr;
    MtsClientHold hold;
    EXPECT_EQ(FakeMaster::registrations, 0);
    EXPECT_FLOAT_EQ(scale13(70, 0), static_cast<float>(equalTemperament(70)));
    EXPECT_FALSE(Note::s_shouldFilterMTSNote(61, 0));
}

TEST_F(MtsEsp, KeysOutsideTheMastersTableAndAMasterWithoutTables)
{
    MtsClientHold hold;
    // The empty note's key has no table entry.
    EXPECT_FLOAT_EQ(scale13(255, 0), static_cast<float>(equalTemperament(255)));
    // Channel 2 must fall back as well, although pUseMultiChannelTuning still answers true for it.
    FakeMaster::bOffersTables = false;
    EXPECT_FLOAT_EQ(scale13(70, 0), static_cast<float>(equalTemperament(70)));
    EXPECT_FLOAT_EQ(scale13(70, 2), static_cast<float>(equalTemperament(70)));
}

TEST(MtsEspLibrary, WithoutAFinderThereIsNoLibrary)
{
    EXPECT_EQ(MtsEspLibrary::s_find(), nullptr);
}

}  // namespace
