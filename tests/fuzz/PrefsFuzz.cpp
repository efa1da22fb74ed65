// The preferences file "Solvane FM.cfg": any text through the preferences reader. The text the
// preferences then write reads back, into fresh preferences, to itself.
#include "FuzzPlugin.h"

#include "patch/state/GlobalPrefs.h"
#include "patch/state/PatchStateSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(pData), size);
    Patch::PatchStateSettings settings;
    GlobalPrefs prefs(settings);
    prefs.readFromText(text);
    const std::string written = prefs.writeToText();

    Patch::PatchStateSettings freshSettings;
    GlobalPrefs fresh(freshSettings);
    fresh.readFromText(written);
    if (fresh.writeToText() != written)
        Fuzz::fail("the preferences' own text does not read back to itself:\n" + written + "---\n" +
                   fresh.writeToText());
    return 0;
}
