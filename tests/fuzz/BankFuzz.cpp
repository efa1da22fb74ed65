// Bank files: any bytes through the bank reader, which either refuses them (PatchException) or
// gives a bank of at least one patch, never holding more than its file; a bank read and written
// again reads back with the same names in the same order.
#include "patch/Bank.h"
#include "patch/PatchException.h"

#include "FuzzPlugin.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

const std::filesystem::path& scratchFile()
{
    static const std::filesystem::path s_path =
        std::filesystem::temp_directory_path() / ("solvane-bank-fuzz-" + std::to_string(getpid()) + ".svpb");
    return s_path;
}

void writeScratch(const char* pData, std::size_t size)
{
    std::ofstream os(scratchFile(), std::ios::out | std::ios::binary | std::ios::trunc);
    os.write(pData, static_cast<std::streamsize>(size));
}

std::unique_ptr<Patch::Bank> read()
{
    try {
        return std::make_unique<Patch::Bank>(scratchFile(), true);
    } catch (const Patch::PatchException&) {
        return nullptr;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t size)
{
    // The reader logs the entries it skips; the run's output stays readable without them.
    static const bool s_quiet = [] {
        std::cerr.setstate(std::ios::badbit);
        return true;
    }();
    (void)s_quiet;
    writeScratch(reinterpret_cast<const char*>(pData), size);
    const std::unique_ptr<Patch::Bank> bank = read();
    if (!bank)
        return 0;
    const int count = bank->getChildCount();
    if (count < 1 || static_cast<std::size_t>(count) > size)
        Fuzz::fail("a bank of " + std::to_string(count) + " patches from " + std::to_string(size) + " bytes");
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(bank->getPatch(i).getName());
    std::ostringstream os(std::ios::out | std::ios::binary);
    bank->write(os);
    const std::string written = os.str();
    writeScratch(written.data(), written.size());
    const std::unique_ptr<Patch::Bank> again = read();
    if (!again)
        Fuzz::fail("a bank written by the bank itself is refused");
    if (again->getChildCount() != count)
        Fuzz::fail("a bank written and read again has another patch count");
    for (int i = 0; i < count; ++i)
        if (again->getPatch(i).getName() != names[static_cast<std::size_t>(i)])
            Fuzz::fail("a bank written and read again has other names");
    return 0;
}
