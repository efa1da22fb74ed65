// The MTS-ESP client under Wine, against our fake master library. Each suite expects one state of
// the prefix's "MTS-ESP" folder, which RunWithFolderState.cmake prepares before it runs the suite
// in a process of its own: WithoutLibrary (nothing there), WithFakeMaster (the fake as
// LIBMTS.dll), WithIncompleteLibrary (the fake without one export, renamed to LIBMTS.dll).
// MtsEspDll loads the fakes from the build tree and needs no particular folder state.

#include "platform/mts/MtsEspDll.h"
#include "synth/tuning/MtsClientHold.h"
#include "synth/tuning/MtsEspClient.h"
#include "synth/tuning/Tuning.h"
#include "synth/voice/Note.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cwctype>
#include <string>

namespace {

using Synth::MtsClientHold;
using Synth::MtsEspDll;
using Synth::Note;

constexpr int kScaleMtsEsp = static_cast<int>(Synth::Tuning::Scale::MtsEsp);
const int kKeys[] = {0, 21, 60, 61, 62, 69, 70, 81, 127};

std::wstring toWide(const char* text)
{
    std::wstring wide;
    for (; *text; ++text)
        wide += static_cast<wchar_t>(*text);
    return wide;
}

std::wstring lowerCase(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// The frequency of a note under scale 13, with a tuning, a transpose and a key that must not matter.
float scale13(int key, int channel)
{
    const Note note(Synth::NoteEvent{static_cast<std::uint8_t>(channel), static_cast<std::uint8_t>(key), 100},
                    0, 1, Note::StartKind::New, nullptr);
    return note.getFrequency(415.0f, -5, kScaleMtsEsp, 7);
}

float equalTemperament(int key)
{
    return static_cast<float>(440.0 * std::exp2((key - 69) / 12.0));
}
float quarterTones(int key)
{
    return static_cast<float>(440.0 * std::exp2((key - 69) / 24.0));
}
float channel2(int key)
{
    return static_cast<float>(432.0 * std::exp2((key - 69) / 12.0));
}

HMODULE loadedLibmts()
{
    return GetModuleHandleW(L"LIBMTS.dll");
}

template <typename Function> Function fakeExport(const char* name)
{
    HMODULE module = loadedLibmts();
    return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)))
                  : nullptr;
}

void expectEqualTemperamentAndNothingFiltered()
{
    for (int channel : {0, 2, 15}) {
        for (int key : kKeys) {
            EXPECT_FLOAT_EQ(scale13(key, channel), equalTemperament(key))
                << "key " << key << ", channel " << channel;
            EXPECT_FALSE(Note::s_shouldFilterMTSNote(static_cast<std::uint8_t>(key),
                                                     static_cast<std::uint8_t>(channel)))
                << "key " << key << ", channel " << channel;
        }
    }
}

TEST(MtsEspDll, StandardPathIsInTheCommonProgramFilesFolder)
{
    wchar_t folder[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"CommonProgramFiles", folder, MAX_PATH);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(lowerCase(MtsEspDll::s_standardPath()),
              lowerCase(std::wstring(folder) + L"\\MTS-ESP\\LIBMTS.dll"));
}

TEST(MtsEspDll, LoadsACompleteLibraryAndRefusesOthers)
{
    {
        MtsEspDll complete(toWide(FAKE_LIBMTS_DLL));
        ASSERT_TRUE(complete.isLoaded());
        EXPECT_TRUE(complete.getLibrary().isComplete());
        EXPECT_STREQ(complete.getLibrary().pGetScaleName(), "Fake quarter tones");
        EXPECT_EQ(complete.getLibrary().pGetTuningTable()[69], 440.0);
    }
    EXPECT_EQ(loadedLibmts(), nullptr);

    for (const char* path : {FAKE_INCOMPLETE_DLL, NOT_A_DLL, "Z:\\no\\such\\folder\\LIBMTS.dll", ""}) {
        MtsEspDll refused(toWide(path));
        EXPECT_FALSE(refused.isLoaded()) << path;
        EXPECT_FALSE(refused.getLibrary().isComplete()) << path;
    }
    // The incomplete library was not kept loaded.
    EXPECT_EQ(GetModuleHandleW(L"LIBMTS_incomplete.dll"), nullptr);
}

TEST(WithoutLibrary, EverythingIsEqualTemperamentAt440AndNothingFiltered)
{
    ASSERT_EQ(GetFileAttributesW(MtsEspDll::s_standardPath().c_str()), INVALID_FILE_ATTRIBUTES);
    // Before any engine and while engines live alike.
    expectEqualTemperamentAndNothingFiltered();
    {
        MtsClientHold hold;
        EXPECT_TRUE(Synth::MtsEspClient::s_hasProcessClient());
        EXPECT_EQ(loadedLibmts(), nullptr);
        expectEqualTemperamentAndNothingFiltered();
    }
    EXPECT_FALSE(Synth::MtsEspClient::s_hasProcessClient());
}

TEST(WithFakeMaster, ScaleFollowsTheMasterAndItsFilterReachesTheCaller)
{
    // The library is loaded when the first engine registers, from the common program files folder.
    EXPECT_EQ(loadedLibmts(), nullptr);
    auto pHold = std::make_unique<MtsClientHold>();
    HMODULE module = loadedLibmts();
    ASSERT_NE(module, nullptr);
    wchar_t loadedFrom[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(module, loadedFrom, MAX_PATH), 0u);
    EXPECT_EQ(lowerCase(loadedFrom), lowerCase(MtsEspDll::s_standardPath()));

    auto clientCount = fakeExport<int (*)()>("FakeMts_ClientCount");
    auto setMaster = fakeExport<void (*)(bool)>("FakeMts_SetMaster");
    ASSERT_TRUE(clientCount && setMaster);
    EXPECT_EQ(clientCount(), 1);
    {
        MtsClientHold secondEngine;
        EXPECT_EQ(clientCount(), 1);
    }
    EXPECT_EQ(clientCount(), 1);

    for (int key : kKeys) {
        EXPECT_EQ(scale13(key, 0), quarterTones(key)) << "key " << key;
        EXPECT_EQ(scale13(key, 15), quarterTones(key)) << "key " << key;
        EXPECT_EQ(scale13(key, 2), channel2(key)) << "key " << key;
    }
    // The other scales do not ask the master.
    const Note a4(Synth::NoteEvent{0, 69, 100}, 0, 1, Note::StartKind::New, nullptr);
    EXPECT_FLOAT_EQ(a4.getFrequency(432.0f, 0, 0, 0), 432.0f);

    for (int channel = 0; channel < 16; ++channel) {
        const auto ch = static_cast<std::uint8_t>(channel);
        EXPECT_TRUE(Note::s_shouldFilterMTSNote(61, ch)) << "channel " << channel;
        EXPECT_EQ(Note::s_shouldFilterMTSNote(62, ch), channel == 2) << "channel " << channel;
        EXPECT_FALSE(Note::s_shouldFilterMTSNote(60, ch)) << "channel " << channel;
    }

    // A master that disconnects leaves the library loaded but no longer tunes or filters.
    setMaster(false);
    expectEqualTemperamentAndNothingFiltered();
    setMaster(true);
    EXPECT_EQ(scale13(70, 0), quarterTones(70));

    // The last engine deregisters the client.
    pHold.reset();
    EXPECT_EQ(clientCount(), 0);
    expectEqualTemperamentAndNothingFiltered();
}

TEST(WithIncompleteLibrary, IsNoLibrary)
{
    ASSERT_NE(GetFileAttributesW(MtsEspDll::s_standardPath().c_str()), INVALID_FILE_ATTRIBUTES);
    MtsClientHold hold;
    EXPECT_EQ(loadedLibmts(), nullptr);
    expectEqualTemperamentAndNothingFiltered();
}

}  // namespace
