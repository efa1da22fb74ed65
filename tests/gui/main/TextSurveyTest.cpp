// The text survey's own measure: a text it calls cut must be cut on the screen, and one it calls
// whole must be whole there. A window draws one text centred in rectangles a pixel apart in height
// around the font's cell, clipped as controls draw, and again unclipped: where the two pictures
// differ, DrawText cut the text. Heights of both parities matter, since DrawText rounds the
// centring of an odd rectangle and an even cell its own way.
#include "../TextSurvey.h"
#include "../GuiTestSupport.h"

#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Wnd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Draws "Sync" (capital ascent, descender) centred in a rectangle of the asked height.
class CentredTextWnd : public ui::Wnd
{
public:
    int textHeight = 20;
    bool bClipped = true;
    HFONT font = nullptr;
    int cellHeight() const
    {
        HDC dc = GetDC(hwnd());
        const HGDIOBJ old = SelectObject(dc, font);
        TEXTMETRICA metrics{};
        GetTextMetricsA(dc, &metrics);
        SelectObject(dc, old);
        ReleaseDC(hwnd(), dc);
        return static_cast<int>(metrics.tmHeight);
    }

protected:
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        if (msg == WM_ERASEBKGND)
            return 1;
        if (msg != WM_PAINT)
            return ui::Wnd::windowProc(msg, w, l);
        PAINTSTRUCT ps{};
        HDC dc = BeginPaint(hwnd(), &ps);
        RECT client{};
        GetClientRect(hwnd(), &client);
        FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        const HGDIOBJ old = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0, 0, 0));
        RECT r{10, 10, 110, 10 + textHeight};
        DrawTextA(dc, "Sync", -1, &r,
                  DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX | (bClipped ? 0u : DT_NOCLIP));
        SelectObject(dc, old);
        EndPaint(hwnd(), &ps);
        return 0;
    }
};

}  // namespace

TEST(TextSurvey, CallsACentredTextCutExactlyWhereThePixelsShowItCut)
{
    guitest::HostWindow host(200, 100);
    const std::string cls = ui::registerNamedClass(0, "SolvaneTest.CentredText", nullptr);
    CentredTextWnd wnd;
    // Sizes of both parities: the cell's against the rectangle's.
    for (int pixels = -12; pixels >= -25; --pixels) {
        wnd.font = CreateFontA(pixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0,
                               "Liberation Sans");
        ASSERT_NE(wnd.font, nullptr);
        if (wnd.hwnd() == nullptr) {
            ASSERT_TRUE(
                wnd.createEx(0, cls.c_str(), "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 160, 80}, host.hwnd(), 1));
        }
        const int cell = wnd.cellHeight();
        int cut = 0, whole = 0;
        for (int height = cell - 6; height <= cell + 1; ++height) {
            wnd.textHeight = height;
            auto picture = [&](bool bClipped) {
                wnd.bClipped = bClipped;
                RedrawWindow(wnd.hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
                guitest::pump();
                int w = 0, h = 0;
                return guitest::capturePixels(wnd.hwnd(), w, h);
            };
            const std::vector<std::uint32_t> unclipped = picture(false);
            guitest::TextSurvey survey;
            survey.forgetPaints();
            const std::vector<std::uint32_t> clipped = picture(true);
            survey.surveyPainted(wnd.hwnd(), "height " + std::to_string(height));
            const bool bCut = clipped != unclipped;
            (bCut ? cut : whole) += 1;
            EXPECT_EQ(!survey.clipped.empty(), bCut)
                << pixels << " px font, cell " << cell << ", rectangle " << height << " high\n"
                << guitest::lines(survey.clipped);
        }
        // The heights reach from cut glyphs to whole ones.
        EXPECT_GT(cut, 0);
        EXPECT_GT(whole, 0);
        wnd.destroyWindow();
        DeleteObject(wnd.font);
    }
}
