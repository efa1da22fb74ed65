#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The plug-in's patch and bank files as the host reads and writes them, without the plug-in:
//
// A patch text (a patch file ".svp", or a chunk without its trailer): lines ending in a line feed,
//   "Patch=" and the patch's name, "Ver=" and the format version, "Parts=" and 1 to 4, the lines
//   of the synth's own values, then per part a record: "Part=" name, "Type=" 0, "Ver=", "Size=" n
//   and n bytes of the part's values. A line holds at most 49 characters.
// A chunk: a patch text followed by the host's program number between number signs ("#3#").
// A bank file (".svpb"): its name, "1" (locked) or "0", the number of patches n, then n times
//   the patch's name and the length of its text, then the n texts back to back. The name of each
//   entry must equal its text's "Patch=" line.
namespace VstHost::PatchFiles {

// The longest line the plug-in reads, and so the longest patch name ("Patch=" takes six).
constexpr std::size_t s_maxLine = 49;
constexpr std::size_t s_maxPatchName = s_maxLine - 6;
constexpr int s_maxParts = 4;

struct PatchText
{
    std::string name;
    std::string text;  // from "Patch=" on, without a chunk's trailer
    int parts = 0;
};

// The text without a chunk's trailer ("#N#" at its very end); other texts as they are.
std::string withoutTrailer(const std::string& text);

// Whether the bytes begin as a patch text does.
bool isPatchText(const std::string& bytes);

// Reads a patch text or a chunk, checking what the plug-in needs to load it: the header lines and
// every part record whole. Throws std::runtime_error saying which line or record breaks which rule.
PatchText readPatchText(const std::string& bytes);

// A name the plug-in reads back as it is: at most 43 characters, no line break or control
// character. Empty when fine, else why not.
std::string checkPatchName(const std::string& name);

// The name a patch file's own name gives its patch: "My Bell.svp" names "My Bell", cut to
// s_maxPatchName bytes (never inside a UTF-8 character), control characters dropped; "Patch" when
// nothing is left.
std::string nameFromPath(const std::string& path);

// The text with its "Patch=" line naming `name` (checked with checkPatchName).
PatchText renamed(const PatchText& patch, const std::string& name);

struct Bank
{
    std::string name;
    bool bLocked = false;
    std::vector<PatchText> patches;
};

// Reads a bank file: throws std::runtime_error naming the entry (by number and name) and the rule
// it breaks.
Bank readBank(const std::string& bytes);

// The file's bytes; the bank's name is cut to a header line.
std::string writeBank(const Bank& bank);

}  // namespace VstHost::PatchFiles
