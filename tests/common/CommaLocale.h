#pragma once

#include <clocale>
#include <string>

namespace testsupport {

// The C library's numbers under a locale whose decimal point is a comma, as a host may set it, for
// the holder's life; the numbers' locale before is restored after. Not every system has such a
// locale: a test skips when active() is false.
class CommaLocale
{
public:
    CommaLocale() : _saved(std::setlocale(LC_NUMERIC, nullptr))
    {
        for (const char* name :
             {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "German_Germany.1252", "German", "de-DE"}) {
            if (std::setlocale(LC_NUMERIC, name) != nullptr && std::localeconv()->decimal_point[0] == ',') {
                _bActive = true;
                return;
            }
        }
        std::setlocale(LC_NUMERIC, _saved.c_str());
    }
    ~CommaLocale() { std::setlocale(LC_NUMERIC, _saved.c_str()); }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    bool active() const { return _bActive; }

private:
    const std::string _saved;
    bool _bActive = false;
};

}  // namespace testsupport
