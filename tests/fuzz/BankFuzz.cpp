// Bank files: any bytes through the bank reader, which either refuses them (PatchException) or
// gives a bank of at least one patch, never holding more than its file; a bank read and written
// again reads back with the same names in the same order.
#include "patch/model/Bank.h"

#include "FuzzPlugin.h"

#include <memory>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t size)
{
    Fuzz::quietReaderLogs();
    const std::unique_ptr<Patch::Bank> bank =
        Fuzz::readBank(std::string(reinterpret_cast<const char*>(pData), size), "fuzz.svpb");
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
    const std::unique_ptr<Patch::Bank> again = Fuzz::readBank(os.str(), "fuzz.svpb");
    if (!again)
        Fuzz::fail("a bank written by the bank itself is refused");
    if (again->getChildCount() != count)
        Fuzz::fail("a bank written and read again has another patch count");
    for (int i = 0; i < count; ++i)
        if (again->getPatch(i).getName() != names[static_cast<std::size_t>(i)])
            Fuzz::fail("a bank written and read again has other names");
    return 0;
}
