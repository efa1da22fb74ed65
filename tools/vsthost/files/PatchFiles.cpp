/*
 * Parses and builds patch and bank texts held in strings, with no file access of its own. A byte
 * position that nextLine moves past each line drives both readers, and bodies with an announced
 * size are passed over or cut out by count. readBank reads its whole header first, then hands each
 * text to readPatchText, so a bank is accepted only when every patch in it would be accepted
 * alone. Broken rules leave as std::runtime_error through fail, with the offending line quoted by
 * shown; readBank catches a patch's error and puts the entry's number and name in front.
 */
#include "vsthost/files/PatchFiles.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace VstHost::PatchFiles {

namespace {

// Reads the line at `pos` (without its line feed) and moves past it; false at the end.
bool nextLine(const std::string& text, size_t& pos, std::string& line)
{
    if (pos >= text.size())
        return false;
    // A last line without a line feed still counts: "a\nb" gives "a", then "b" with `pos` at the
    // size, then false.
    const size_t end = text.find('\n', pos);
    line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? text.size() : end + 1;
    return true;
}

bool startsWith(const std::string& line, const char* key)
{
    // With position 0, rfind can match only at the start, so the rest of the line is not searched.
    return line.rfind(key, 0) == 0;
}

// The leading digits of a number line after its key; -1 without digits.
long long numberAfter(const std::string& line, size_t keyLength)
{
    // from_chars leaves the value alone when it finds no number or one too large, so both come
    // back as -1. Text after the digits is ignored ("12abc" gives 12) and a minus sign is read, so
    // callers must test for negative results. `keyLength` must not pass the line's end: callers
    // check the key first or pass 0.
    long long value = -1;
    const char* first = line.data() + keyLength;
    std::from_chars(first, line.data() + line.size(), value);
    return value;
}

std::string shown(const std::string& line)
{
    // Cut at 60 characters, as a file of another kind may hold one enormous "line".
    return "\"" + (line.size() > 60 ? line.substr(0, 60) + "..." : line) + "\"";
}

[[noreturn]] void fail(const std::string& why)
{
    throw std::runtime_error(why);
}

}  // namespace

std::string withoutTrailer(const std::string& text)
{
    const size_t size = text.size();
    if (size < 2 || text[size - 1] != '#')
        return text;
    // `back` is the distance of the opening sign from the end, leaving room for up to three
    // characters between the signs: "#3#" is found at 3, "#127#" at 5. Without an opening sign in
    // that range the text stays whole.
    for (size_t back = 2; back <= 5 && back <= size; ++back)
        if (text[size - back] == '#')
            return text.substr(0, size - back);
    return text;
}

bool isPatchText(const std::string& bytes)
{
    return startsWith(bytes, "Patch=");
}

std::string checkPatchName(const std::string& name)
{
    if (name.empty())
        return "a patch name must not be empty";
    // The size counts bytes, so a name with multi-byte UTF-8 characters reaches the limit with
    // fewer than 43 of them.
    if (name.size() > s_maxPatchName)
        return "the patch name \"" + name + "\" is longer than " + std::to_string(s_maxPatchName) +
               " characters";
    // The cast matters where char is signed: the bytes of a UTF-8 character are negative there and
    // would pass for control characters.
    for (char c : name)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            return "a patch name must not hold line breaks or control characters";
    return {};
}

PatchText readPatchText(const std::string& bytes)
{
    PatchText patch;
    // The trailer goes first, so that its bytes cannot make up for missing ones when the last
    // record's size is compared with what is left.
    patch.text = withoutTrailer(bytes);
    const std::string& text = patch.text;
    size_t pos = 0;
    std::string line;
    if (!nextLine(text, pos, line) || !startsWith(line, "Patch="))
        fail("it does not begin with a \"Patch=\" line (it begins with " + shown(line) + ")");
    // The length includes the six characters of the key, so a name that passes has at most 43
    // bytes.
    if (line.size() > s_maxLine)
        fail("its \"Patch=\" line is longer than " + std::to_string(s_maxLine) + " characters");
    patch.name = line.substr(6);
    if (!nextLine(text, pos, line) || !startsWith(line, "Ver="))
        fail("its second line is not a \"Ver=\" line (it is " + shown(line) + ")");
    const long long version = numberAfter(line, 4);
    // Nothing after the "Ver=" line is checked for this layout, as it has no part records to walk
    // through.
    if (version < 3) {
        // The first layout: a settings line and one part's text.
        patch.parts = 1;
        return patch;
    }
    if (!nextLine(text, pos, line) || !startsWith(line, "Parts="))
        fail("its third line is not a \"Parts=\" line (it is " + shown(line) + ")");
    const long long parts = numberAfter(line, 6);
    if (parts < 1 || parts > s_maxParts)
        fail("it has " + std::to_string(parts) + " parts (\"Parts=\" must be 1 to 4)");
    // The synth's values run up to the first part record.
    size_t recordStart = std::string::npos;
    // `at` remembers where the line being tested starts, because nextLine has already moved `pos`
    // past it.
    for (size_t at = pos; nextLine(text, pos, line); at = pos)
        if (startsWith(line, "Part=")) {
            recordStart = at;
            break;
        }
    if (recordStart == std::string::npos)
        fail("it holds no part record (a \"Part=\" line)");
    // Back to the start of the "Part=" line, since the loop below reads that line again as the
    // first key of record 1.
    pos = recordStart;
    for (long long i = 1; i <= parts; ++i) {
        const std::string which = "part record " + std::to_string(i) + " of " + std::to_string(parts);
        const char* keys[] = {"Part=", "Type=", "Ver=", "Size="};
        long long numbers[4] = {};
        for (int k = 0; k < 4; ++k) {
            if (!nextLine(text, pos, line))
                fail(which + " is cut short before its \"" + keys[k] + "\" line");
            if (!startsWith(line, keys[k]))
                fail(which + " has " + shown(line) + " where its \"" + keys[k] + "\" line belongs");
            if (line.size() > s_maxLine)
                fail(which + " has a line longer than " + std::to_string(s_maxLine) + " characters");
            // Only the numbers of "Type=" and "Size=" are used below; "Part=" carries a name,
            // whose value here means nothing.
            numbers[k] = numberAfter(line, std::char_traits<char>::length(keys[k]));
        }
        if (numbers[1] != 0)
            fail(which + " is of another type (Type=" + std::to_string(numbers[1]) + ")");
        // Compared with the bytes left instead of adding to `pos`, so a huge size cannot overflow
        // the sum. A size equal to the rest is fine: the last record may end with the text.
        if (numbers[3] < 0 || static_cast<unsigned long long>(numbers[3]) > text.size() - pos)
            fail(which + " is cut short: it announces " + std::to_string(numbers[3]) + " bytes, " +
                 std::to_string(text.size() - pos) + " follow");
        // The values are skipped by count and not read as lines, so a value line that looks like a
        // key cannot be taken for one. The next record must start exactly here.
        pos += static_cast<size_t>(numbers[3]);
    }
    patch.parts = static_cast<int>(parts);
    return patch;
}

std::string nameFromPath(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // Only the last ending goes ("a.b.svp" gives "a.b"), and a name whose only dot comes first,
    // such as ".svp", is kept whole.
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    name.erase(std::remove_if(name.begin(), name.end(),
                              [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; }),
               name.end());
    if (name.size() > s_maxPatchName) {
        // name[end] is the first byte to be dropped. While it is a UTF-8 continuation byte (binary
        // 10xxxxxx) the cut would split a character, so it moves back: with a two-byte character
        // at 42 and 43, `end` goes from 43 to 42 and the whole character is dropped.
        size_t end = s_maxPatchName;
        while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
            --end;
        name.erase(end);
    }
    return name.empty() ? "Patch" : name;
}

PatchText renamed(const PatchText& patch, const std::string& name)
{
    const std::string why = checkPatchName(name);
    if (!why.empty())
        fail(why);
    PatchText copy = patch;
    // Everything from the first line feed on is kept as it is. The "Size=" numbers count only
    // bytes of the records after it, so a longer or shorter name leaves them right.
    const size_t end = patch.text.find('\n');
    copy.text = "Patch=" + name + (end == std::string::npos ? std::string() : patch.text.substr(end));
    copy.name = name;
    return copy;
}

Bank readBank(const std::string& bytes)
{
    Bank bank;
    size_t pos = 0;
    std::string line;
    if (!nextLine(bytes, pos, bank.name))
        fail("the file is empty");
    if (!nextLine(bytes, pos, line))
        fail("it ends after its name line");
    // Only the first character decides; an empty line means not locked.
    bank.bLocked = !line.empty() && line.front() == '1';
    if (!nextLine(bytes, pos, line) || numberAfter(line, 0) < 0)
        fail("its third line is not the number of patches (it is " + shown(line) + ")");
    const long long count = numberAfter(line, 0);
    if (count == 0)
        fail("it holds no patches");
    struct Entry
    {
        std::string name;
        long long size;
    };
    // The list grows entry by entry and nothing is reserved from `count`, so a file announcing a
    // huge number fails at its first missing line, not on a huge allocation.
    std::vector<Entry> entries;
    for (long long i = 1; i <= count; ++i) {
        Entry entry;
        if (!nextLine(bytes, pos, entry.name) || !nextLine(bytes, pos, line))
            fail("its header announces " + std::to_string(count) + " patches but lists " +
                 std::to_string(i - 1));
        entry.size = numberAfter(line, 0);
        if (entry.size < 0)
            fail("entry " + std::to_string(i) + " \"" + entry.name + "\": its size line is " + shown(line));
        entries.push_back(entry);
    }
    // `pos` now stands on the first text. Nothing separates the texts, so each one's start depends
    // on all the sizes before it.
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        const std::string which = "entry " + std::to_string(i + 1) + " \"" + entry.name + "\"";
        if (static_cast<unsigned long long>(entry.size) > bytes.size() - pos)
            fail(which + " is cut short: it announces " + std::to_string(entry.size) + " bytes, " +
                 std::to_string(bytes.size() - pos) + " follow");
        const std::string text = bytes.substr(pos, static_cast<size_t>(entry.size));
        pos += static_cast<size_t>(entry.size);
        PatchText patch;
        try {
            patch = readPatchText(text);
        } catch (const std::exception& e) {
            fail(which + ": " + e.what());
        }
        if (patch.name != entry.name)
            fail(which + ": its text's first line is \"Patch=" + patch.name + "\", not \"Patch=" +
                 entry.name + "\" (an entry's name must equal its text's \"Patch=\" line)");
        bank.patches.push_back(std::move(patch));
    }
    return bank;
}

std::string writeBank(const Bank& bank)
{
    // A line feed inside a name would add a header line and shift every entry after it, so it
    // becomes a space, as does a zero byte.
    auto headerLine = [](const std::string& text) {
        std::string line = text.substr(0, s_maxLine);
        for (char& c : line)
            if (c == '\n' || c == '\0')
                c = ' ';
        return line;
    };
    std::string out = headerLine(bank.name) + "\n" + (bank.bLocked ? "1" : "0") + "\n" +
                      std::to_string(bank.patches.size()) + "\n";
    // Sizes and texts must be written in the same order, as readBank finds the texts only by
    // adding up sizes. An unlocked bank "A" with one patch "Bell" of 120 bytes starts
    // "A\n0\n1\nBell\n120\n", and the text follows at once.
    for (const PatchText& patch : bank.patches)
        out += headerLine(patch.name) + "\n" + std::to_string(patch.text.size()) + "\n";
    for (const PatchText& patch : bank.patches)
        out += patch.text;
    return out;
}

}  // namespace VstHost::PatchFiles
