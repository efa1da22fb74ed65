#pragma once

// A bank file for the tests that load the product DLL beside it: its patches "One", "Two" and
// "Three" have one, two and three parts, so the host's programs 1 to 3 change the part count (the
// library's init patch is program 0).

#include <filesystem>
#include <fstream>
#include <string>

namespace testbank {

inline void writePartCountBank(const std::filesystem::path& file, const std::string& bankName)
{
    std::string head = bankName + "\n0\n3\n";
    std::string texts;
    const char* names[] = {"One", "Two", "Three"};
    for (int parts = 1; parts <= 3; ++parts) {
        std::string text = std::string("Patch=") + names[parts - 1] +
                           "\nVer=8\nParts=" + std::to_string(parts) + "\n*** Synth ***\n";
        for (int p = 0; p < parts; ++p)
            text += "Part=P" + std::to_string(p + 1) + "\nType=0\nVer=8\nSize=13\n*** Part ***\n";
        head += std::string(names[parts - 1]) + "\n" + std::to_string(text.size()) + "\n";
        texts += text;
    }
    std::ofstream(file, std::ios::binary) << head << texts;
}

}  // namespace testbank
