// docs/formats.md's table from the classic six-operator format's algorithm numbers to this synth's
// algorithms, for users of System Exclusive banks, read back and compared with the import itself.
#include "records/AlgID.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#ifdef SOLVANE_FORMATS_DOC_PATH
namespace {

// The cells of a table row: "| 1 | 2-1 | 9 | 2-3 |" gives {"1", "2-1", "9", "2-3"}.
std::vector<std::string> cells(const std::string& row)
{
    std::vector<std::string> out;
    std::istringstream is(row);
    std::string cell;
    // Drops whatever stands before the first bar, so the first cell is the text after it.
    std::getline(is, cell, '|');
    while (std::getline(is, cell, '|')) {
        const auto first = cell.find_first_not_of(' ');
        const auto last = cell.find_last_not_of(' ');
        out.push_back(first == std::string::npos ? std::string() : cell.substr(first, last - first + 1));
    }
    // Blanks after the closing bar would otherwise count as one more, empty cell.
    if (!out.empty() && out.back().empty())
        out.pop_back();
    return out;
}

}  // namespace
#endif

// Builds a map from the document's table, then asks the import for the name behind each number.
TEST(FormatsDocAlgorithmTable, EveryClassicNumberNamesTheAlgorithmTheImportPlaysItOn)
{
#ifndef SOLVANE_FORMATS_DOC_PATH
    GTEST_SKIP() << "the native tree reads docs/formats.md";
#else
    std::ifstream doc(SOLVANE_FORMATS_DOC_PATH);
    ASSERT_TRUE(doc.is_open()) << SOLVANE_FORMATS_DOC_PATH;
    std::map<int, std::string> table;
    std::string line;
    bool bInside = false;
    while (std::getline(doc, line)) {
        if (line.rfind("| classic | algorithm |", 0) == 0) {
            bInside = true;
            continue;
        }
        // Skips everything up to the heading row, and the dashes below it.
        if (!bInside || line.rfind("| ---", 0) == 0)
            continue;
        // The first line that is no table row ends the table, so later tables are not read.
        if (line.empty() || line[0] != '|')
            break;
        const std::vector<std::string> row = cells(line);
        // A row holds number and algorithm pairs side by side. An odd count would make row[i + 1]
        // read past the end.
        ASSERT_EQ(row.size() % 2, 0u) << line;
        for (std::size_t i = 0; i < row.size(); i += 2)
            EXPECT_TRUE(table.emplace(std::stoi(row[i]), row[i + 1]).second) << "twice: " << row[i];
    }
    // With the right count, a wrong number in the document still fails below: the number it
    // displaced looks up an empty name.
    ASSERT_EQ(table.size(), static_cast<std::size_t>(Synth::AlgID::s_importedAlgorithmCount));
    // The document counts from 1 and fromImported from 0, so classic 1 is index 0.
    for (int number = 1; number <= Synth::AlgID::s_importedAlgorithmCount; ++number)
        EXPECT_EQ(table[number], Synth::AlgID::fromImported(number - 1).getName()) << "classic " << number;
#endif
}
