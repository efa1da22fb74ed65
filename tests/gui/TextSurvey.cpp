#include "TextSurvey.h"

#include "GuiTestSupport.h"

#include "controls/base/CustomWnd.h"
#include "controls/lists/ListModel.h"
#include "controls/lists/PopupList.h"
#include "platform/ui/BitmapDc.h"
#include "platform/ui/Wnd.h"

#include <cxxabi.h>

#include <cstring>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <map>
#include <sstream>
#include <tuple>
#include <typeinfo>

namespace guitest {

namespace {

// Controls that show only a part of a long text by design: the rest scrolls into view or ends in
// an ellipsis. Their texts must still fit their rectangle's height.
struct Allowance
{
    const char* type;  // a part of the control's class name
    const char* why;
};
constexpr Allowance s_partialTexts[] = {
    {"InPlaceEdit", "an edit scrolls its text"},
};

// A text the survey checks, drawn by a control or shown by a system static.
using Shown = DrawnText;

std::string typeOf(HWND wnd)
{
    char className[64] = {};
    GetClassNameA(wnd, className, sizeof className);
    ui::Wnd* object = ui::Wnd::fromHandle(wnd);
    if (object == nullptr)
        return className;
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(*object).name(), nullptr, nullptr, &status);
    std::string result = status == 0 && name != nullptr ? name : typeid(*object).name();
    std::free(name);
    return result;
}

std::string rectText(const RECT& r)
{
    std::ostringstream s;
    s << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
    return s.str();
}

bool within(const RECT& inner, const RECT& outer, bool bHorizontal, bool bVertical)
{
    return (!bHorizontal || (inner.left >= outer.left && inner.right <= outer.right)) &&
           (!bVertical || (inner.top >= outer.top && inner.bottom <= outer.bottom));
}

// Where the ink of a text lies when DrawText puts it in a rectangle of the given size at the
// origin: found by drawing it again, off the screen, in the same font and format and unclipped.
// DrawText itself places it there (centred, at the bottom, elided) as it did on the screen: the
// survey does not guess its rounding, which differs by a pixel between systems and with the
// parity of the heights. False when nothing was drawn.
bool inkOf(HDC dc, const std::string& text, UINT format, SIZE frame, RECT& ink);

// A system static text as the system draws it: its font, its style's format, its parent's ink.
bool staticText(HWND wnd, Shown& shown)
{
    char className[16] = {};
    GetClassNameA(wnd, className, sizeof className);
    if (_stricmp(className, "Static") != 0 || !IsWindowVisible(wnd))
        return false;
    const int length = GetWindowTextLengthA(wnd);
    if (length <= 0)
        return false;
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    text.resize(static_cast<std::size_t>(GetWindowTextA(wnd, text.data(), length + 1)));
    const LONG style = GetWindowLongA(wnd, GWL_STYLE);
    UINT format = 0;
    switch (style & SS_TYPEMASK) {
    case SS_LEFT:
        format = DT_LEFT | DT_EXPANDTABS | DT_WORDBREAK;
        break;
    case SS_CENTER:
        format = DT_CENTER | DT_EXPANDTABS | DT_WORDBREAK;
        break;
    case SS_RIGHT:
        format = DT_RIGHT | DT_EXPANDTABS | DT_WORDBREAK;
        break;
    case SS_SIMPLE:
        format = DT_LEFT | DT_SINGLELINE;
        break;
    case SS_LEFTNOWORDWRAP:
        format = DT_LEFT | DT_EXPANDTABS;
        break;
    default:
        return false;
    }
    if ((style & SS_NOPREFIX) != 0)
        format |= DT_NOPREFIX;
    if ((style & SS_CENTERIMAGE) != 0)
        format |= DT_SINGLELINE | DT_VCENTER;
    format |= static_cast<UINT>(style & SS_ELLIPSISMASK) != 0 ? DT_END_ELLIPSIS : 0;
    RECT client{};
    GetClientRect(wnd, &client);
    // The system selects the static's own font and then asks the parent for its colours, which
    // may select another font.
    HDC screen = GetDC(wnd);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(wnd, screen);
    const HGDIOBJ oldFont = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    if (const auto font = reinterpret_cast<HFONT>(SendMessageA(wnd, WM_GETFONT, 0, 0)); font != nullptr)
        SelectObject(dc, font);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SendMessageA(GetParent(wnd), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(wnd));
    shown.ink = IsWindowEnabled(wnd) ? GetTextColor(dc) : GetSysColor(COLOR_GRAYTEXT);
    RECT extent{0, 0, client.right, 0};
    DrawTextA(dc, text.c_str(), -1, &extent,
              (format & ~(DT_CENTER | DT_RIGHT | DT_VCENTER | DT_END_ELLIPSIS)) | DT_CALCRECT);
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    const int tw = extent.right - extent.left, th = extent.bottom - extent.top;
    RECT box{0, 0, tw, th};
    if ((format & DT_CENTER) != 0)
        OffsetRect(&box, (client.right - tw) / 2, 0);
    else if ((format & DT_RIGHT) != 0)
        OffsetRect(&box, client.right - tw, 0);
    if ((format & DT_VCENTER) != 0)
        OffsetRect(&box, 0, (client.bottom - th) / 2);
    if (RECT ink{}; inkOf(dc, text, format, SIZE{client.right, client.bottom}, ink))
        box = ink;
    else
        box.top = std::min(box.bottom, box.top + static_cast<LONG>(metrics.tmInternalLeading));
    SelectObject(dc, oldFont);
    DeleteDC(dc);

    shown.wnd = wnd;
    shown.text = text;
    shown.format = format;
    shown.room = client;
    shown.reach = client;
    shown.box = box;
    return true;
}

// ---- The hooks: this program's import table entries of DrawTextA, BeginPaint and EndPaint, and
// the messages that draw a window into a context handed to it ----

TextSurvey* s_pSurvey = nullptr;
void* s_drawText = nullptr;
void* s_beginPaint = nullptr;
void* s_endPaint = nullptr;
// The windows being painted, innermost last: memory contexts drawn meanwhile belong to it.
std::vector<HWND> s_painting;
// A window drawn into another's composition paints (and erases) through the messages that hand it
// the context, not through BeginPaint: those count as its paint too.
HHOOK s_callHook = nullptr;
HHOOK s_returnHook = nullptr;
// Orders the paints and the texts the survey sees.
long s_order = 0;

// Replaces the program's import of dll!name by `with`; `before` receives what it was.
bool hookImport(const char* dll, const char* name, void* with, void*& before)
{
    auto* base = reinterpret_cast<std::uint8_t*>(GetModuleHandleA(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name != 0;
         ++d) {
        if (_stricmp(reinterpret_cast<const char*>(base + d->Name), dll) != 0)
            continue;
        auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const auto* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), name) != 0)
                continue;
            DWORD old = 0;
            VirtualProtect(&slots->u1.Function, sizeof(void*), PAGE_READWRITE, &old);
            before = reinterpret_cast<void*>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(with);
            VirtualProtect(&slots->u1.Function, sizeof(void*), old, &old);
            return true;
        }
    }
    return false;
}

bool inkOf(HDC dc, const std::string& text, UINT format, SIZE frame, RECT& ink)
{
    const auto drawText =
        s_drawText != nullptr ? reinterpret_cast<decltype(&DrawTextA)>(s_drawText) : &DrawTextA;
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    // A margin of a line's height on each side catches overhanging glyphs.
    const int margin = std::max(4, static_cast<int>(metrics.tmHeight));
    const int w = std::max(1, static_cast<int>(frame.cx)) + 2 * margin;
    const int h = std::max(1, static_cast<int>(frame.cy)) + 2 * margin;
    ui::BitmapDc mem;
    void* bits = nullptr;
    if (!mem.create32(dc, w, h, &bits))
        return false;
    const ui::SelectGuard font(mem, GetCurrentObject(dc, OBJ_FONT));
    SetTextColor(mem, RGB(255, 255, 255));
    SetBkMode(mem, TRANSPARENT);
    SetTextCharacterExtra(mem, GetTextCharacterExtra(dc));
    RECT r{margin, margin, margin + frame.cx, margin + frame.cy};
    std::string copy = text;
    drawText(mem, copy.data(), static_cast<int>(copy.size()), &r,
             (format & ~(DT_CALCRECT | DT_MODIFYSTRING)) | DT_NOCLIP);
    GdiFlush();
    const auto* p = static_cast<const std::uint32_t*>(bits);
    RECT found{w, h, 0, 0};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((p[y * w + x] & 0xFFFFFFu) != 0) {
                found.left = std::min<LONG>(found.left, x);
                found.right = std::max<LONG>(found.right, x + 1);
                found.top = std::min<LONG>(found.top, y);
                found.bottom = std::max<LONG>(found.bottom, y + 1);
            }
    if (found.right <= found.left)
        return false;
    OffsetRect(&found, -margin, -margin);
    ink = found;
    return true;
}

HDC WINAPI hookedBeginPaint(HWND wnd, PAINTSTRUCT* ps)
{
    s_painting.push_back(wnd);
    const HDC dc = reinterpret_cast<decltype(&BeginPaint)>(s_beginPaint)(wnd, ps);
    if (dc != nullptr && ps != nullptr && s_pSurvey != nullptr && IsRectEmpty(&ps->rcPaint) == FALSE) {
        SeenPaint paint{wnd, ps->rcPaint, ++s_order};
        MapWindowPoints(wnd, nullptr, reinterpret_cast<POINT*>(&paint.onScreen), 2);
        s_pSurvey->painted(paint);
    }
    return dc;
}

BOOL WINAPI hookedEndPaint(HWND wnd, const PAINTSTRUCT* ps)
{
    if (!s_painting.empty())
        s_painting.pop_back();
    return reinterpret_cast<decltype(&EndPaint)>(s_endPaint)(wnd, ps);
}

bool isDrawnInto(UINT msg)
{
    return msg == WM_PRINTCLIENT || msg == WM_ERASEBKGND;
}

LRESULT CALLBACK beforeMessage(int code, WPARAM wParam, LPARAM lParam)
{
    if (const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
        code == HC_ACTION && isDrawnInto(call->message))
        s_painting.push_back(call->hwnd);
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK afterMessage(int code, WPARAM wParam, LPARAM lParam)
{
    if (const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
        code == HC_ACTION && isDrawnInto(call->message) && !s_painting.empty())
        s_painting.pop_back();
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

RECT surfaceOf(HDC dc, HWND wnd)
{
    RECT r{0, 0, 0, 0};
    if (WindowFromDC(dc) != nullptr) {
        GetClientRect(wnd, &r);
        return r;
    }
    BITMAP info{};
    if (GetObjectA(GetCurrentObject(dc, OBJ_BITMAP), sizeof info, &info) != 0) {
        r.right = info.bmWidth;
        r.bottom = info.bmHeight;
    }
    return r;
}

void noteText(HDC dc, const char* text, int length, const RECT& r, UINT format)
{
    const auto drawText = reinterpret_cast<decltype(&DrawTextA)>(s_drawText);
    DrawnText drawn;
    drawn.wnd = WindowFromDC(dc);
    if (drawn.wnd == nullptr && !s_painting.empty())
        drawn.wnd = s_painting.back();
    if (drawn.wnd == nullptr || s_pSurvey == nullptr)
        return;
    drawn.text = length < 0 ? std::string(text) : std::string(text, static_cast<std::size_t>(length));
    drawn.order = ++s_order;
    drawn.format = format;
    drawn.ink = GetTextColor(dc);
    RECT room = r;
    LPtoDP(dc, reinterpret_cast<POINT*>(&room), 2);
    drawn.room = room;
    RECT extent{0, 0, std::max(0L, r.right - r.left), 0};
    std::string copy = drawn.text;
    drawText(dc, copy.c_str(), static_cast<int>(copy.size()), &extent,
             (format & ~(DT_VCENTER | DT_BOTTOM | DT_CENTER | DT_RIGHT | DT_NOCLIP | DT_MODIFYSTRING)) |
                 DT_CALCRECT);
    POINT size{extent.right - extent.left, extent.bottom - extent.top};
    LPtoDP(dc, &size, 1);
    RECT box{room.left, room.top, room.left + size.x, room.top + size.y};
    if ((format & DT_CENTER) != 0)
        OffsetRect(&box, (room.right - room.left - size.x) / 2, 0);
    else if ((format & DT_RIGHT) != 0)
        OffsetRect(&box, room.right - room.left - size.x, 0);
    if ((format & DT_SINGLELINE) != 0) {
        if ((format & DT_VCENTER) != 0)
            OffsetRect(&box, 0, (room.bottom - room.top - size.y) / 2);
        else if ((format & DT_BOTTOM) != 0)
            OffsetRect(&box, 0, room.bottom - room.top - size.y);
    }
    drawn.box = box;
    // Glyphs are measured where they leave ink: side bearings, accents and descenders as they are,
    // placed in the rectangle as DrawText placed them.
    if (RECT ink{}; inkOf(dc, drawn.text, format,
                          SIZE{std::max(0L, r.right - r.left), std::max(0L, r.bottom - r.top)}, ink)) {
        POINT corners[2] = {{ink.left, ink.top}, {ink.right, ink.bottom}};
        POINT zero{0, 0};
        LPtoDP(dc, corners, 2);
        LPtoDP(dc, &zero, 1);
        drawn.box = RECT{room.left + corners[0].x - zero.x, room.top + corners[0].y - zero.y,
                         room.left + corners[1].x - zero.x, room.top + corners[1].y - zero.y};
    } else if (TEXTMETRICA metrics{}; GetTextMetricsA(dc, &metrics) != FALSE) {
        drawn.box.top = std::min(box.bottom, box.top + metrics.tmInternalLeading);
    }
    drawn.reach = surfaceOf(dc, drawn.wnd);
    HRGN clip = CreateRectRgn(0, 0, 0, 0);
    RECT clipBox{};
    if (GetClipRgn(dc, clip) == 1 && GetRgnBox(clip, &clipBox) != ERROR)
        IntersectRect(&drawn.reach, &drawn.reach, &clipBox);
    DeleteObject(clip);
    s_pSurvey->textDrawn(drawn);
}

int WINAPI hookedDrawText(HDC dc, LPCSTR text, int length, RECT* r, UINT format)
{
    if ((format & DT_CALCRECT) == 0 && r != nullptr && text != nullptr)
        noteText(dc, text, length, *r, format);
    return reinterpret_cast<decltype(&DrawTextA)>(s_drawText)(dc, text, length, r, format);
}

// Texts that recede by design and need not stand out: only those of controls, or rows of a list,
// the user cannot use now. Every other text must, also where it is subdued: a selector's "None", a
// choice with one item, a hovered selector are dimmed toward their face only as far as they stay
// readable.
struct Receding
{
    bool (*applies)(HWND wnd, const std::string& text);
    const char* why;
};

// The row of a popup list that shows this text is disabled.
bool isDisabledRow(HWND wnd, const std::string& text)
{
    const auto* list = dynamic_cast<const Controls::PopupListBase*>(ui::Wnd::fromHandle(wnd));
    if (list == nullptr || list->client() == nullptr)
        return false;
    Controls::ListModel* model = list->client()->getModel(list->modelKey());
    if (model == nullptr)
        return false;
    for (int i = 0, n = model->itemCount(list->modelKey(), false); i < n; ++i)
        if (Controls::ListItem* item = model->item(list->modelKey(), i);
            item != nullptr && item->text(0) == text)
            return !item->isEnabled();
    return false;
}

constexpr Receding s_receding[] = {
    {[](HWND wnd, const std::string&) { return IsWindowEnabled(wnd) == FALSE; }, "a disabled control"},
    {[](HWND wnd, const std::string&) {
         const auto* control = dynamic_cast<const Controls::CustomWnd*>(ui::Wnd::fromHandle(wnd));
         return control != nullptr && control->isDimmed();
     },
     "a control dimmed as having no effect now: the controls of an operator switched off"},
    {isDisabledRow, "a disabled row of a menu: \"Save patch\" with nothing to save"},
};

bool inactive(HWND wnd, const std::string& text)
{
    return std::any_of(std::begin(s_receding), std::end(s_receding),
                       [&](const Receding& r) { return r.applies(wnd, text); });
}

const Allowance* partialAllowance(const std::string& type)
{
    for (const Allowance& a : s_partialTexts)
        if (type.find(a.type) != std::string::npos)
            return &a;
    return nullptr;
}

}  // namespace

TextSurvey::TextSurvey()
{
    s_pSurvey = this;
    hookImport("user32.dll", "DrawTextA", reinterpret_cast<void*>(&hookedDrawText), s_drawText);
    hookImport("user32.dll", "BeginPaint", reinterpret_cast<void*>(&hookedBeginPaint), s_beginPaint);
    hookImport("user32.dll", "EndPaint", reinterpret_cast<void*>(&hookedEndPaint), s_endPaint);
    s_callHook = SetWindowsHookExA(WH_CALLWNDPROC, &beforeMessage, nullptr, GetCurrentThreadId());
    s_returnHook = SetWindowsHookExA(WH_CALLWNDPROCRET, &afterMessage, nullptr, GetCurrentThreadId());
}

TextSurvey::~TextSurvey()
{
    void* unused = nullptr;
    hookImport("user32.dll", "DrawTextA", s_drawText, unused);
    hookImport("user32.dll", "BeginPaint", s_beginPaint, unused);
    hookImport("user32.dll", "EndPaint", s_endPaint, unused);
    UnhookWindowsHookEx(s_callHook);
    UnhookWindowsHookEx(s_returnHook);
    s_pSurvey = nullptr;
}

void TextSurvey::survey(HWND root, HWND slide, const std::string& scene, Checks checks,
                        const std::string& shotName)
{
    _drawn.clear();
    // Every text is drawn afresh while the pixels are taken.
    const Shot shot(slide, root);
    if (!shotName.empty())
        shot.save(shotName.c_str());
    const std::vector<std::uint32_t>& pixels = shot.pixels;
    const int w = shot.width, h = shot.height;
    // Where the root's client area starts in the pixels (a top-level window's frame comes first).
    RECT frame{};
    GetWindowRect(root, &frame);
    POINT clientOrigin{0, 0};
    ClientToScreen(root, &clientOrigin);
    const int ox = static_cast<int>(clientOrigin.x - frame.left),
              oy = static_cast<int>(clientOrigin.y - frame.top);

    std::vector<Shown> texts;
    std::map<std::tuple<HWND, std::string, LONG, LONG, LONG, LONG>, bool> seen;
    for (const DrawnText& d : _drawn) {
        if (d.text.find_first_not_of(' ') == std::string::npos || !IsWindowVisible(d.wnd) ||
            (d.wnd != root && IsChild(root, d.wnd) == FALSE))
            continue;
        if (seen.emplace(std::make_tuple(d.wnd, d.text, d.box.left, d.box.top, d.room.right, d.room.bottom),
                         true)
                .second)
            texts.push_back(Shown{d.wnd, d.text, d.format, d.room, d.box, d.reach, d.ink});
    }
    _drawn.clear();
    // Every visible window in root with its screen rectangle.
    std::vector<std::pair<HWND, RECT>> windows;
    for (HWND child = GetWindow(root, GW_CHILD); child != nullptr;) {
        if (IsWindowVisible(child)) {
            RECT r{};
            GetWindowRect(child, &r);
            windows.emplace_back(child, r);
        }
        Shown shown;
        if (staticText(child, shown))
            texts.push_back(shown);
        // Depth first through every descendant.
        if (HWND inner = GetWindow(child, GW_CHILD); inner != nullptr) {
            child = inner;
            continue;
        }
        while (child != nullptr && child != root && GetWindow(child, GW_HWNDNEXT) == nullptr)
            child = GetParent(child);
        child = child == nullptr || child == root ? nullptr : GetWindow(child, GW_HWNDNEXT);
    }
    textsSeen += static_cast<int>(texts.size());

    for (std::size_t i = 0; i < texts.size(); ++i) {
        const Shown& t = texts[i];
        // Rectangles in the notes are in the root's client coordinates.
        auto onRoot = [&](RECT r) {
            MapWindowPoints(t.wnd, root, reinterpret_cast<POINT*>(&r), 2);
            return rectText(r);
        };
        auto head = [&] {
            return scene + ": \"" + t.text + "\" in " + typeOf(t.wnd) + " at " + onRoot(t.box);
        };
        const bool bNoClip = (t.format & DT_NOCLIP) != 0;
        RECT visible{};
        IntersectRect(&visible, &t.box, &t.reach);
        if (!bNoClip)
            IntersectRect(&visible, &visible, &t.room);
        // Covered: another window lies over the text, whichever of them paints last (siblings
        // that overlap hide each other's texts in turn).
        const std::pair<HWND, RECT>* cover = nullptr;
        if (!IsRectEmpty(&visible)) {
            RECT onScreen = visible;
            MapWindowPoints(t.wnd, nullptr, reinterpret_cast<POINT*>(&onScreen), 2);
            for (const auto& window : windows) {
                RECT overlap{};
                if (window.first != t.wnd && IsChild(window.first, t.wnd) == FALSE &&
                    IntersectRect(&overlap, &onScreen, &window.second)) {
                    cover = &window;
                    break;
                }
            }
        }
        if (checks.bFit) {
            const bool bElides = (t.format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS)) != 0 ||
                                 partialAllowance(typeOf(t.wnd)) != nullptr;
            if (!bNoClip && !within(t.box, t.room, !bElides, true))
                clipped.push_back(head() + " leaves its rectangle " + onRoot(t.room));
            else if (!within(t.box, t.reach, !bElides, true))
                clipped.push_back(head() + " is cut at its window's edge " + onRoot(t.reach));
            if (IsRectEmpty(&visible))
                continue;
            if (cover != nullptr)
                clipped.push_back(head() + " lies under " + typeOf(cover->first) + " at " + onRoot([&] {
                                      RECT r = cover->second;
                                      MapWindowPoints(nullptr, t.wnd, reinterpret_cast<POINT*>(&r), 2);
                                      return r;
                                  }()));
            // Runs into another text of the same window on the same line.
            for (std::size_t j = i + 1; j < texts.size(); ++j) {
                const Shown& o = texts[j];
                if (o.wnd != t.wnd)
                    continue;
                const int overlapY = std::min(t.box.bottom, o.box.bottom) - std::max(t.box.top, o.box.top);
                const int height = std::min(t.box.bottom - t.box.top, o.box.bottom - o.box.top);
                if (overlapY * 2 <= height)
                    continue;
                const int gap = std::max(t.box.left, o.box.left) - std::min(t.box.right, o.box.right);
                if (gap < std::max(3, height / 5))
                    clipped.push_back(head() + " runs into \"" + o.text + "\" (" + std::to_string(gap) +
                                      " pixels apart)");
            }
        }
        if (IsRectEmpty(&visible))
            continue;

        // Its glyphs stand out from what lies around them by at least 3:1 somewhere: the ground is
        // the ring of pixels just outside the ink (the middle of them by brightness, for gradients).
        // A covered text shows the pixels of the window over it: a fault of its place, not of its
        // colours. Where DrawText centres a glyph a pixel from where it was measured, the ink is
        // looked for a pixel around the box (a "-" is one pixel high).
        if (!checks.bContrast || inactive(t.wnd, t.text) || cover != nullptr)
            continue;
        RECT shown = visible;
        MapWindowPoints(t.wnd, root, reinterpret_cast<POINT*>(&shown), 2);
        OffsetRect(&shown, ox, oy);
        InflateRect(&shown, 1, 1);
        auto pixel = [&](int x, int y) { return pixels[static_cast<std::size_t>(y * w + x)] & 0xFFFFFFu; };
        std::vector<std::pair<double, std::uint32_t>> ring;
        for (int y = shown.top - 1; y <= shown.bottom; ++y)
            for (int x = shown.left - 1; x <= shown.right; ++x)
                if ((y < shown.top || y == shown.bottom || x < shown.left || x == shown.right) && x >= 0 &&
                    y >= 0 && x < w && y < h)
                    ring.emplace_back(contrastRatio(pixel(x, y), 0), pixel(x, y));
        if (ring.empty())
            continue;
        std::nth_element(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(ring.size() / 2),
                         ring.end());
        const std::uint32_t ground = ring[ring.size() / 2].second;
        int readable = 0;
        double best = 1.0;
        for (int y = std::max(0, static_cast<int>(shown.top));
             y < std::min(h, static_cast<int>(shown.bottom)); ++y)
            for (int x = std::max(0, static_cast<int>(shown.left));
                 x < std::min(w, static_cast<int>(shown.right)); ++x) {
                const double ratio = contrastRatio(pixel(x, y), ground);
                best = std::max(best, ratio);
                readable += ratio >= 3.0 ? 1 : 0;
            }
        if (readable < 2) {
            std::ostringstream note;
            note.precision(2);
            const std::uint32_t ink = (GetRValue(t.ink) << 16) | (GetGValue(t.ink) << 8) | GetBValue(t.ink);
            note << head() << " in #" << std::hex << std::setw(6) << std::setfill('0') << ink
                 << " stands out from its ground #" << std::setw(6) << ground << std::dec << " by "
                 << std::fixed << best << ":1 at most";
            faint.push_back(note.str());
        }
    }
}

namespace {

// Whether a paint of w may leave its pixels over those of t: w is t's ancestor and does not clip its
// children, or w lies beside t (or beside an ancestor of t) and is not clipped by it: it lies over
// it, or under it without WS_CLIPSIBLINGS.
bool paintReaches(HWND w, HWND t)
{
    if (w == t || IsChild(t, w) != FALSE)
        return false;
    if (IsChild(w, t) != FALSE)
        return (GetWindowLongA(w, GWL_STYLE) & WS_CLIPCHILDREN) == 0;
    // t's ancestor a and w's ancestor b that share a parent.
    for (HWND a = t; a != nullptr; a = GetParent(a)) {
        const HWND parent = GetParent(a);
        if (parent == nullptr || IsChild(parent, w) == FALSE)
            continue;
        HWND b = w;
        while (GetParent(b) != parent)
            b = GetParent(b);
        // The first of the two in the z-order lies over the other.
        for (HWND h = GetWindow(parent, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) {
            if (h == b)
                return true;
            if (h == a)
                return (GetWindowLongA(b, GWL_STYLE) & WS_CLIPSIBLINGS) == 0;
        }
        return false;
    }
    return false;
}

}  // namespace

void TextSurvey::forgetPaints()
{
    _drawn.clear();
    _paints.clear();
}

void TextSurvey::surveyPainted(HWND root, const std::string& scene)
{
    std::vector<DrawnText> drawn;
    drawn.swap(_drawn);
    std::vector<SeenPaint> paints;
    paints.swap(_paints);
    std::map<std::tuple<HWND, std::string, LONG, LONG>, bool> seen;
    for (auto d = drawn.rbegin(); d != drawn.rend(); ++d) {
        if (d->text.find_first_not_of(' ') == std::string::npos || IsWindow(d->wnd) == FALSE ||
            !IsWindowVisible(d->wnd) || (d->wnd != root && IsChild(root, d->wnd) == FALSE))
            continue;
        RECT onScreen = d->box;
        MapWindowPoints(d->wnd, nullptr, reinterpret_cast<POINT*>(&onScreen), 2);
        // Drawn again since: the later drawing is the one on the screen.
        const bool bRepainted = std::any_of(paints.begin(), paints.end(), [&](const SeenPaint& p) {
            RECT overlap{};
            return p.wnd == d->wnd && p.order > d->order && IntersectRect(&overlap, &p.onScreen, &onScreen);
        });
        if (bRepainted ||
            !seen.emplace(std::make_tuple(d->wnd, d->text, d->box.left, d->box.top), true).second)
            continue;
        ++textsSeen;
        auto onRoot = [&](RECT r) {
            MapWindowPoints(nullptr, root, reinterpret_cast<POINT*>(&r), 2);
            return rectText(r);
        };
        auto head = [&] {
            return scene + ": \"" + d->text + "\" in " + typeOf(d->wnd) + " at " + onRoot(onScreen);
        };
        const bool bElides = (d->format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS)) != 0 ||
                             partialAllowance(typeOf(d->wnd)) != nullptr;
        RECT room = d->room;
        MapWindowPoints(d->wnd, nullptr, reinterpret_cast<POINT*>(&room), 2);
        if ((d->format & DT_NOCLIP) == 0 && !within(d->box, d->room, !bElides, true))
            clipped.push_back(head() + " leaves its rectangle " + onRoot(room) + " on its first paint");
        else if (!within(d->box, d->reach, !bElides, true))
            clipped.push_back(head() + " is cut at its window's edge on its first paint");
        for (const SeenPaint& p : paints) {
            RECT overlap{};
            if (p.order > d->order && IntersectRect(&overlap, &p.onScreen, &onScreen) &&
                paintReaches(p.wnd, d->wnd)) {
                clipped.push_back(head() + " is painted over by " + typeOf(p.wnd) + " at " +
                                  onRoot(p.onScreen) + " after it was drawn");
                break;
            }
        }
    }
}

std::string lines(const std::vector<std::string>& notes)
{
    std::string all;
    for (const std::string& n : notes)
        all += n + "\n";
    return all;
}

}  // namespace guitest
