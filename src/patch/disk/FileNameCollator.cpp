#include "patch/disk/FileNameCollator.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <locale>
#include <stdexcept>
#endif

namespace Patch {

namespace {

#ifdef _WIN32

// The user's default locale through the system's own string comparison: the C++ library of this
// tool chain knows no locale but "C".
class SystemCollator final : public FileNameCollator
{
public:
    int compare(const std::filesystem::path& a, const std::filesystem::path& b) const override
    {
        const std::wstring& x = a.native();
        const std::wstring& y = b.native();
        const int result = CompareStringW(LOCALE_USER_DEFAULT, 0, x.c_str(), static_cast<int>(x.size()),
                                          y.c_str(), static_cast<int>(y.size()));
        if (result == 0)
            return x.compare(y);
        return result - CSTR_EQUAL;
    }
};

#else

// The environment's locale; the "C" locale (byte order) when it names none that exists.
class SystemCollator final : public FileNameCollator
{
public:
    SystemCollator() : _locale(userLocale()), _collate(std::use_facet<std::collate<char>>(_locale)) {}

    int compare(const std::filesystem::path& a, const std::filesystem::path& b) const override
    {
        const std::string& x = a.native();
        const std::string& y = b.native();
        return _collate.compare(x.data(), x.data() + x.size(), y.data(), y.data() + y.size());
    }

private:
    static std::locale userLocale()
    {
        try {
            return std::locale("");
        } catch (const std::runtime_error&) {
            return std::locale::classic();
        }
    }

    std::locale _locale;
    const std::collate<char>& _collate;
};

#endif

}  // namespace

const FileNameCollator& FileNameCollator::get()
{
    static const SystemCollator s_collator;
    return s_collator;
}

}  // namespace Patch
