/*
 * Drives the state manager through engines without a library folder: program numbers and names,
 * writing the live state as patch text, and reading such text back as a host does with a saved
 * chunk. Most tests build parts with known levels, pass the text from one engine to another or
 * through PatchText::parse, and compare. Reading has to be all or nothing: a refused chunk leaves
 * parts, levels and program number as they were.
 */
#include "patch/PatchException.h"
#include "patch/PatchStateManager.h"
#include "patch/PatchText.h"
#include "synth/Engine.h"
#include "synth/PartEngine.h"

#include "Parameters/ParamChangeContext.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using Patch::PatchStateManager;
using Synth::Engine;

namespace {

const ParamChangeContext s_edit = ParamChangeContext::editorEdit(ParamChangeContext::Gesture::Single);

Synth::PartParams& partParams(Engine& engine, int i)
{
    return engine.getPart(i)->getParams();
}

// Writes the engine's live state, with its current edits, and not a patch as it was stored.
std::string chunkOf(Engine& engine)
{
    std::ostringstream os;
    engine.getPatchState().writeState(os);
    return os.str();
}

// An engine with `parts` parts whose part i has "Output Level" at 0.1 + 0.2 i.
void makeParts(Engine& engine, int parts)
{
    // The parts are made under a load context, but their levels are set as editor edits. Parts 0
    // to 3 get 0.1, 0.3, 0.5 and 0.7, all different, so a part in the wrong place shows.
    const ParamChangeContext load = ParamChangeContext::load(ParamChangeContext::Origin::Host, false, false);
    for (int i = 0; i < parts; ++i)
        engine.getPartSlots().getOrCreate(i, &load).outputLevel.setNormalised(0.1f + 0.2f * static_cast<float>(i), &s_edit);
}

}  // namespace

TEST(PatchStateManager, WithoutALibraryEveryProgramIsTheInitPatch)
{
    Engine engine;
    PatchStateManager& state = engine.getPatchState();
    EXPECT_FALSE(state.isStarted());
    // Asking for the current program is enough to start the manager, so the check that it has not
    // started must come before this.
    EXPECT_EQ(state.getCurrentProgram(false), 0);
    EXPECT_TRUE(state.isStarted());
    for (int index : {-1, 0, 1, 254})
        EXPECT_EQ(state.getProgramNameIndexed(index, false), "Init") << index;
    EXPECT_EQ(state.getProgramNameIndexed(255, false), "edit");

    state.setProgram(3, false);
    // With no library there is no program 3, and the selection ends at 0.
    EXPECT_EQ(state.getCurrentProgram(false), 0);
    state.setProgramName("A name of thirty characters!!!", false);
    // Names are cut to 24 characters; the 30 given lose their last six.
    EXPECT_EQ(state.getCurrentProgramName(), "A name of thirty charact");
    EXPECT_EQ(state.getProgramNameIndexed(0, false), "A name of thirty charact");
}

TEST(PatchStateManager, WritesTheLiveStateAsPatchTextWithPartRecordsOfTheirOwnSize)
{
    Engine engine;
    makeParts(engine, 2);
    // A locked parameter is written with "!" after its value, which the last check looks for.
    partParams(engine, 1).pan.setLocked(true, false);
    const std::string text = chunkOf(engine);
    EXPECT_EQ(text.rfind("Patch=Init\nVer=8\nParts=2\n*** Synth ***\n", 0), 0u);

    const Patch::PatchText patch = Patch::PatchText::parse(text);
    ASSERT_EQ(patch.parts.size(), 2u);
    std::ostringstream part1;
    partParams(engine, 1).writeText(part1, true);
    // The record must hold exactly what the part writes by itself, which shows that its size was
    // counted correctly.
    EXPECT_EQ(patch.parts[1].text, part1.str());
    EXPECT_EQ(patch.parts[1].version, 8u);
    EXPECT_NE(patch.parts[1].text.find("Pan=0.5!\n"), std::string::npos) << "locks travel with the chunk";
}

TEST(PatchStateManager, ChunkRoundTripRebuildsThePartsAndMarksTheHostsPatch)
{
    Engine source;
    makeParts(source, 3);
    source.getPatchState().setProgramName("Round Trip", false);
    // Text after the last record. It must neither stop the reading nor turn up in what the target
    // writes later.
    const std::string chunk = chunkOf(source) + "#7#";

    // A target with more parts than the chunk, another one selected: part 0 is selected first and
    // the surplus is removed last.
    Engine target;
    makeParts(target, 4);
    target.selectPart(3);
    target.getPatchState().readState(chunk, false);
    ASSERT_EQ(target.getPartCount(), 3);
    EXPECT_EQ(target.getCurrentPartIndex(), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(partParams(target, i).outputLevel.getNormValue(), 0.1f + 0.2f * static_cast<float>(i));
    // 255 stands for the state the host handed over, the number that is named "edit" elsewhere,
    // and not for a library program.
    EXPECT_EQ(target.getPatchState().getCurrentProgram(false), 255);
    EXPECT_EQ(target.getPatchState().getCurrentProgramName(), "Round Trip");
    // Compares the whole state, so parameters not checked one by one are covered too.
    EXPECT_EQ(chunkOf(target), chunkOf(source));

    // A chunk with fewer parts than the engine has, into a one-part engine: parts are made.
    Engine single;
    single.getPatchState().readState(chunk, false);
    EXPECT_EQ(single.getPartCount(), 3);
}

TEST(PatchStateManager, UnreadableChunksAreRefusedAndChangeNothing)
{
    Engine source;
    makeParts(source, 1);
    const std::string good = chunkOf(source);
    // The text from the synth section on, without the name, version and part count lines; the
    // cases put their own header in front.
    const std::string body = good.substr(good.find("*** Synth"));
    const std::string longName(60, 'x');
    // Each case spoils one thing in the text: a header line missing or out of range, a part record
    // missing, of another type, or cut off. In the last one the final ten characters are gone, so
    // the record's Size promises more than is left.
    const struct
    {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"no header", body},
        {"older one-part layout", "Patch=Old\nVer=2\n" + body},
        {"no version", "Patch=Old\nParts=1\n" + body},
        {"no part record", "Patch=X\nVer=8\nParts=1\n*** Synth ***\n"},
        {"more than four parts", "Patch=X\nVer=8\nParts=5\n" + body},
        {"name line too long", "Patch=" + longName + "\nVer=8\nParts=1\n" + body},
        {"part of another type", "Patch=X\nVer=8\nParts=1\n*** Synth ***\nPart=A\nType=1\nVer=8\nSize=0\n"},
        {"record shorter than its size", good.substr(0, good.size() - 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new engine for each case, so that one case cannot hide what another changed.
        Engine target;
        makeParts(target, 2);
        EXPECT_THROW(target.getPatchState().readState(c.text, false), Patch::PatchException);
        EXPECT_EQ(target.getPartCount(), 2);
        // Part 1 still has the 0.1 + 0.2 that makeParts gave it.
        EXPECT_FLOAT_EQ(partParams(target, 1).outputLevel.getNormValue(), 0.3f);
        EXPECT_EQ(target.getPatchState().getCurrentProgram(false), 0);
    }
}

TEST(PatchStateManager, EditorPartChangesKeepThePartNamesInStep)
{
    Engine engine;
    // Size=0 makes records without text: only the names matter here.
    engine.getPatchState().readState("Patch=P\nVer=8\nParts=2\n*** Synth ***\n"
                                     "Part=Bass\nType=0\nVer=8\nSize=0\nPart=Lead\nType=0\nVer=8\nSize=0\n",
                                     false);
    // The names go from Bass, Lead to Bass, Lead, Init, and removing the first leaves Lead, Init.
    // If names stayed by index while the parts moved, Bass would still be first.
    engine.getPartSlots().addPartWithMeter(nullptr);
    engine.getPartSlots().removePartAt(0);
    const Patch::PatchText patch = Patch::PatchText::parse(chunkOf(engine));
    ASSERT_EQ(patch.parts.size(), 2u);
    EXPECT_EQ(patch.parts[0].name, "Lead");
    EXPECT_EQ(patch.parts[1].name, "Init");
}
