// Bank files: any bytes through the bank reader, which either refuses them (PatchException) or
// gives a bank of at least one patch, never holding more than its file; a bank read and written
// again reads back with the same names in the same order.
#include "patch/Bank.h"
#include "patch/PatchException.h"

#include "FuzzPlugin.h"

#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace {

std::unique_ptr<Patch::Bank> read(const std::string& bytes)
{
    std::istringstream is(bytes, std::ios::in | std::ios::binary);
    try {
        return std::make_unique<Patch::Bank>(is, bytes.size(), "fuzz.svpb", true);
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
    const std::unique_ptr<Patch::Bank> bank = read(std::string(reinterpret_cast<const char*>(pData), size));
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
    const std::unique_ptr<Patch::Bank> again = read(os.str());
    if (!again)
        Fuzz::fail("a bank written by the bank itself is refused");
    if (again->getChildCount() != count)
        Fuzz::fail("a bank written and read again has another patch count");
    for (int i = 0; i < count; ++i)
        if (again->getPatch(i).getName() != names[static_cast<std::size_t>(i)])
            Fuzz::fail("a bank written and read again has other names");
    return 0;
}
