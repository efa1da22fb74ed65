/*
 * Fills the information panel as soon as its template window exists: onInitDialog places the
 * controls, composes the text from the module's version strings and the processor level, then
 * writes text and credits into their controls. The composed text stays in _infoText, so a later
 * window of the same object does not read the resource again. If the version strings cannot be
 * read the text stays empty, and the next opening tries once more. The colour and erase messages
 * are answered with the shared dialog face.
 */
#include "editor/manager/InfoDialog.h"

#include "ResourceIds.h"
#include "SIMD/CpuFeatures.h"
#include "controls/colour/ColourThemes.h"
#include "editor/manager/DialogFace.h"
#include "editor/manager/logic/InfoText.h"
#include "platform/ui/Module.h"
#include "platform/ui/RichEdit.h"
#include "platform/ui/Utf8.h"

#include <richedit.h>

#include <optional>
#include <vector>

namespace Editor {

namespace {

// The English (US), Western European strings of the module's version resource; nothing when the
// resource cannot be read.
std::optional<VersionStrings> readVersionStrings(HINSTANCE module)
{
    // The path's length is not known beforehand. A returned length equal to the buffer size means
    // the path was cut off, so the buffer doubles and the call is repeated: 260, 520, 1040
    // characters.
    std::vector<wchar_t> fileName(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, fileName.data(), static_cast<DWORD>(fileName.size()));
        if (length == 0)
            return std::nullopt;
        if (length < fileName.size())
            break;
        fileName.resize(fileName.size() * 2);
    }
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeExW(FILE_VER_GET_NEUTRAL, fileName.data(), &handle);
    if (size == 0)
        return std::nullopt;
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfoExW(FILE_VER_GET_NEUTRAL, fileName.data(), 0, size, block.data()))
        return std::nullopt;
    const auto value = [&](const wchar_t* name) -> std::optional<std::string> {
        const std::wstring key = std::wstring(L"\\StringFileInfo\\040904e4\\") + name;
        void* pText = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(block.data(), key.c_str(), &pText, &length) || pText == nullptr)
            return std::nullopt;
        // The pointer leads into block, so the text is converted to a string of its own before
        // block goes away.
        const auto* text = static_cast<const wchar_t*>(pText);
        // The length counts the terminating zero where there is one.
        while (length > 0 && text[length - 1] == L'\0')
            --length;
        return ui::narrowToUtf8(std::wstring_view(text, length));
    };
    VersionStrings strings;
    const auto product = value(L"ProductName");
    const auto company = value(L"CompanyName");
    const auto version = value(L"ProductVersion");
    const auto copyright = value(L"LegalCopyright");
    // One missing string drops all four, so the panel shows no half-filled text.
    if (!product || !company || !version || !copyright)
        return std::nullopt;
    // The fields are filled by position: the version goes second, though it is read third.
    return VersionStrings{*product, *version, *company, *copyright};
}

}  // namespace

InfoDialog::InfoDialog()
{
    ui::loadRichEdit20();
}

bool InfoDialog::create(HWND parent)
{
    return ui::Dialog::create(IDD_INFO, parent);
}

BOOL InfoDialog::onInitDialog()
{
    ui::Dialog::onInitDialog();
    layOut();
    if (_infoText.empty()) {
        if (const auto version = readVersionStrings(ui::moduleInstance()))
            _infoText = composeInfoText(*version, Synth::CpuFeatures::get(0).describeLevel());
    }
    SetWindowTextW(getDlgItem(IDC_INFO_TEXT), ui::widen(_infoText).c_str());
    const HWND credits = getDlgItem(IDC_INFO_CREDITS);
    // The dialog's face behind the credits also where the control does not draw transparently.
    SendMessageA(credits, EM_SETBKGNDCOLOR, 0, dialogTheme().colour(ThemeField::dialogBackground));
    SetWindowTextA(credits, creditsRtf().c_str());
    return TRUE;
}

void InfoDialog::layOut()
{
    const HWND text = getDlgItem(IDC_INFO_TEXT);
    const HWND credits = getDlgItem(IDC_INFO_CREDITS);
    if (text == nullptr || credits == nullptr)
        return;
    RECT textRect{};
    RECT creditsRect{};
    GetWindowRect(text, &textRect);
    GetWindowRect(credits, &creditsRect);
    // Window rectangles come in screen coordinates, but SetWindowPos places a child relative to
    // its parent's client area.
    MapWindowPoints(nullptr, hwnd(), reinterpret_cast<POINT*>(&textRect), 2);
    MapWindowPoints(nullptr, hwnd(), reinterpret_cast<POINT*>(&creditsRect), 2);
    // With the text ending at 120 and the credits starting at 150, top is 130 and shift is -20:
    // the credits move up by 20 and the dialog gets 20 pixels shorter.
    const int top = textRect.bottom + 10;
    const int shift = top - creditsRect.top;
    SetWindowPos(credits, nullptr, creditsRect.left, top, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
    RECT window{};
    GetWindowRect(hwnd(), &window);
    SetWindowPos(hwnd(), nullptr, 0, 0, window.right - window.left, window.bottom - window.top + shift,
                 SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

LRESULT InfoDialog::windowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CTLCOLORSTATIC:
        return dialogStaticColours(reinterpret_cast<HDC>(wParam), true);
    case WM_ERASEBKGND:
        return eraseDialogFace(hwnd(), reinterpret_cast<HDC>(wParam));
    default:
        break;
    }
    return ui::Dialog::windowProc(msg, wParam, lParam);
}

}  // namespace Editor
