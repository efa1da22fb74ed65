/*
 * Drives a waveform picker through real window messages and checks that what it shows and the
 * parameter bound to it stay in step. The fixture builds a host window, a parent and a picker
 * attached to the first operator's wave, and each test sets a starting waveform as a host change,
 * sends wheel, mouse or key messages, then reads the result back. Host calls are recorded along
 * the way, so a test can also count edits. The popup list and the wheel direction are shared
 * beyond one fixture, so teardown has to put both back.
 */
#include "../EnvelopeTestPart.h"
#include "../ValueWidgetSupport.h"

#include "Parameters/GuiServices.h"
#include "controls/colour/ColourThemes.h"
#include "editor/operator/WaveformPicker.h"
#include "platform/ui/Env.h"
#include "platform/ui/Gdip.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Editor::WaveformPicker;

class WaveformPickerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal assertion returns from SetUp at once, so no picker window is created when GDI+
        // can't start.
        ASSERT_TRUE(ui::gdip::isRunning() || ui::gdip::startup());
        Controls::setWheelDownPositive(Controls::WheelTarget::Lists, false);
        picker.attach(&wave());
        ASSERT_TRUE(picker.createEx(0, nullptr, "", WS_CHILD | WS_VISIBLE,
                                    guitest::scaled(RECT{10, 10, 64, 23}), parent.hwnd(), 0));
        picker.setDepth(0);
        test.listen({&wave()});
    }
    void TearDown() override
    {
        // Undoes the direction chosen in SetUp, and again after a test that changed it midway.
        Controls::setWheelDownPositive(Controls::WheelTarget::Lists, true);
        // The popup belongs to the class, not to this picker, so a list left open by a failed
        // assertion would carry over into the next test.
        if (WaveformPicker::sharedPopup()->isOpen())
            WaveformPicker::sharedPopup()->sendMessage(WM_KEYDOWN, VK_ESCAPE, 1);
    }

    Synth::WaveParam& wave() { return test.part.getOperators()[0]->wave; }
    // Takes a letter, a digit and a sign and turns them into zero-based indices: "M5-" gives 12, 4
    // and 1.
    void setName(const char* name)
    {
        const Editor::WaveformIndices w{name[0] - 'A', name[1] - '1', name[2] == '-' ? 1 : 0};
        setCode(Editor::waveformCode(w));
    }
    // Sets the value as a host change, then empties the call log, so later checks on the log count
    // just what the picker did.
    void setCode(std::uint8_t code)
    {
        const ParamChangeContext context = ParamChangeContext::host(false);
        wave().setValue(code, &context);
        recordedHostCalls().clear();
    }
    // Reads the picker's own indices rather than the parameter, so comparing both catches a
    // display that lags behind its value.
    std::string shown() const { return Editor::waveformName(Editor::waveformCode(picker.indices())); }
    // The middle of a part (0 letter, 1 number, 2 sign, 3 preview) in client coordinates.
    POINT middleOf(int part) const
    {
        const Editor::WaveformPickerLayout& l = picker.layout();
        // The preview has a box of its own outside the parts array, so 3 must not be used as an
        // index.
        const Editor::PixelRect& r = part == 3 ? l.previewBox : l.parts[static_cast<std::size_t>(part)];
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    void wheel(int part, int delta, WORD keys = 0)
    {
        POINT p = middleOf(part);
        // WM_MOUSEWHEEL carries screen coordinates, unlike the button messages in click(), which
        // carry client ones.
        ClientToScreen(picker.hwnd(), &p);
        picker.sendMessage(WM_MOUSEWHEEL, MAKEWPARAM(keys, delta), MAKELPARAM(p.x, p.y));
    }
    // Passing 0 for up sends the press alone; the list tests use this, as the popup opens on the
    // press.
    void click(UINT down, UINT up, WPARAM keys, int part)
    {
        const POINT p = middleOf(part);
        picker.sendMessage(down, keys, MAKELPARAM(p.x, p.y));
        if (up != 0)
            picker.sendMessage(up, 0, MAKELPARAM(p.x, p.y));
    }

    // Members are destroyed in reverse order, so the picker goes before the backdrop, parameter
    // and parent window it uses. Keep it last.
    guitest::HostWindow host{300, 200};
    guitest::ReasonParent parent{host.hwnd(), RECT{0, 0, 300, 200}};
    guitest::EnvelopeTestPart test;
    guitest::SolidProvider backdrop{0x2A2420};
    WaveformPicker picker{0, &backdrop};
};

}  // namespace

TEST_F(WaveformPickerTest, TheWheelStepsThePartUnderThePointer)
{
    struct Case
    {
        const char* from;
        int part;
        WORD keys;
        int delta;
        const char* to;
    };
    for (const Case& c : {
             Case{"A5+", 3, 0, WHEEL_DELTA, "B1+"},           // the odometer carries into the family
             Case{"M5+", 3, 0, WHEEL_DELTA, "A1+"},           // and the family wraps
             Case{"A1-", 3, MK_CONTROL, WHEEL_DELTA, "A2+"},  // Ctrl steps the sign, carrying
             Case{"A1-", 3, MK_RBUTTON, WHEEL_DELTA, "A2+"},  // so does the right button held
             Case{"A5+", 1, 0, WHEEL_DELTA, "A5+"},           // the digit stops at 5
             Case{"M3+", 0, 0, WHEEL_DELTA, "A3+"},           // the letter wraps
             Case{"B3+", 0, 0, -WHEEL_DELTA, "A3+"},
             Case{"C2+", 2, 0, WHEEL_DELTA, "C2-"},
         }) {
        SCOPED_TRACE(testing::Message() << c.from << " part " << c.part);
        setName(c.from);
        wheel(c.part, c.delta, c.keys);
        EXPECT_EQ(shown(), c.to);
        EXPECT_EQ(Editor::waveformName(wave().getValue()), c.to);
    }
    // A step is one edit for the host.
    setName("C3+");
    // The preview steps through family and number as one sequence, here C3+ to C4+.
    wheel(3, WHEEL_DELTA);
    EXPECT_EQ(recordedHostCalls(), guitest::EnvelopeTestPart::singleEdit(wave()));
    // With "MouseWheelDownIsPositive1" the wheel turns the other way.
    Controls::setWheelDownPositive(Controls::WheelTarget::Lists, true);
    // B1+ is position 1 * 5 + 0 = 5, so one step back lands on 4, which is A5+.
    setName("B1+");
    wheel(3, WHEEL_DELTA);
    EXPECT_EQ(shown(), "A5+");
}

TEST_F(WaveformPickerTest, TheTriangleFlipsTheSignAndAPlainRightClickElsewhereDoesNothing)
{
    setName("C2+");
    click(WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, 2);
    EXPECT_EQ(Editor::waveformName(wave().getValue()), "C2-");
    EXPECT_FALSE(WaveformPicker::sharedPopup()->isOpen());  // no list over the sign
    // On the sign the right button flips too, which is why the plain right clicks below avoid part
    // 2.
    click(WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON, 2);
    EXPECT_EQ(Editor::waveformName(wave().getValue()), "C2+");
    click(WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON, 0);
    click(WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON, 3);
    EXPECT_EQ(Editor::waveformName(wave().getValue()), "C2+");  // no reset
    // Shift with the right button resets, as every bound control does.
    click(WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON | MK_SHIFT, 0);
    EXPECT_EQ(wave().getValue(), wave().getInitValue());
    EXPECT_EQ(shown(), Editor::waveformName(wave().getInitValue()));
    // Ctrl+Shift+click locks "Wave" against the host; the picker's own edits pass the lock.
    setName("D1+");
    click(WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON | MK_CONTROL | MK_SHIFT, 0);
    EXPECT_TRUE(wave().isLocked());
    // setName() acts as the host here, so the lock drops the change and D1+ stays.
    setName("F1+");
    EXPECT_EQ(shown(), "D1+");
    wheel(0, WHEEL_DELTA);
    EXPECT_EQ(shown(), "E1+");
}

TEST_F(WaveformPickerTest, ClicksOpenTheSharedListsOfFamiliesNumbersAndShapes)
{
    setName("C4-");
    click(WM_LBUTTONDOWN, 0, MK_LBUTTON, 3);
    Controls::IconPopupList* popup = WaveformPicker::sharedPopup();
    ASSERT_TRUE(popup->isOpen());
    EXPECT_EQ(popup->client(), &picker);
    Controls::ListModel* model = picker.getModel(3);
    // 13 families times 5 numbers; the sign has no rows of its own.
    EXPECT_EQ(model->itemCount(3, false), 65);
    // C4- is family 2, number index 3, hence row 13.
    EXPECT_EQ(popup->hotRow(), 2 * 5 + 3);
    // Row 37 is 7 * 5 + 2, family H and the third number, so Down is sent 24 times.
    for (int i = popup->hotRow(); i < 37; ++i)
        popup->sendMessage(WM_KEYDOWN, VK_DOWN, 1);
    popup->sendMessage(WM_KEYDOWN, VK_RETURN, 1);
    EXPECT_FALSE(popup->isOpen());
    EXPECT_EQ(Editor::waveformName(wave().getValue()), "H3-");  // family H, the third number, the sign kept
    EXPECT_FALSE(picker.isHighlighted());

    click(WM_LBUTTONDOWN, 0, MK_LBUTTON, 0);
    ASSERT_TRUE(popup->isOpen());
    EXPECT_EQ(model->itemCount(0, false), 13);
    // The letter list opens on the family picked just before, H at index 7, so one Up gives G.
    EXPECT_EQ(popup->hotRow(), 7);
    popup->sendMessage(WM_KEYDOWN, VK_UP, 1);
    popup->sendMessage(WM_KEYDOWN, VK_RETURN, 1);
    EXPECT_EQ(Editor::waveformName(wave().getValue()), "G3-");

    click(WM_LBUTTONDOWN, 0, MK_LBUTTON, 1);
    ASSERT_TRUE(popup->isOpen());
    EXPECT_EQ(model->itemCount(1, false), 5);
    popup->sendMessage(WM_KEYDOWN, VK_DOWN, 1);
    popup->sendMessage(WM_KEYDOWN, VK_DOWN, 1);
    popup->sendMessage(WM_KEYDOWN, VK_RETURN, 1);
    EXPECT_EQ(Editor::waveformName(wave().getValue()), "G5-");
    // The log was last emptied by setName() at the top, so it holds all three picks at three calls
    // each.
    EXPECT_EQ(recordedHostCalls().size(), 9u);  // three single edits
}

TEST_F(WaveformPickerTest, HoverHighlightsTextPartsButNotTheSign)
{
    const POINT letter = middleOf(0);
    picker.sendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(letter.x, letter.y));
    EXPECT_EQ(picker.hoverPart(), 0);
    EXPECT_TRUE(picker.isHighlighted());
    const POINT sign = middleOf(2);
    picker.sendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(sign.x, sign.y));
    EXPECT_EQ(picker.hoverPart(), 2);
    EXPECT_FALSE(picker.isHighlighted());
    // Moving on to the preview, which would otherwise light up, shows that the wheel's effect
    // outlasts a change of part.
    wheel(2, WHEEL_DELTA);  // the wheel puts the highlight away until the pointer leaves
    const POINT preview = middleOf(3);
    picker.sendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(preview.x, preview.y));
    EXPECT_FALSE(picker.isHighlighted());
    // Leaving clears both the hovered part and the suppression, so the same move now highlights.
    picker.sendMessage(WM_MOUSELEAVE);
    EXPECT_EQ(picker.hoverPart(), WaveformPicker::s_noPart);
    picker.sendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(preview.x, preview.y));
    EXPECT_TRUE(picker.isHighlighted());
}

TEST_F(WaveformPickerTest, CodesOutsideTheTableShowTheirFallback)
{
    setCode(0x08);  // number code 4
    EXPECT_EQ(shown(), "A1+");
    // The step starts from the fallback on display, A1+, and not from the raw code.
    wheel(1, WHEEL_DELTA);
    EXPECT_EQ(shown(), "A2+");
    // The code packs family * 16 + number * 2 + sign: 15 * 16 + 2 * 2 + 1 = 0xF5. The family falls
    // back to the last one, M, while number and sign are kept.
    wave().setValue(std::uint8_t{0xF5});  // family 15, number code 2, "-": no setting makes it
    picker.update({UpdateContext::Type::Reread, true});
    EXPECT_EQ(shown(), "M3-");
    // Forces any pending paint now, so drawing runs with the out-of-table code still set.
    UpdateWindow(picker.hwnd());
    EXPECT_NE(picker.preview(0xF5), nullptr);
}

TEST_F(WaveformPickerTest, ScreenshotsOfThePickerAndItsOpenList)
{
    for (const int themeIndex : {0, 3}) {
        picker.applyTheme(themeIndex);
        for (const std::uint8_t depth : {0, 1}) {
            picker.setDepth(depth);
            setName(depth == 0 ? "A1+" : "G4-");
            const std::string suffix =
                "-theme" + std::to_string(themeIndex) + (depth == 0 ? "-carrier" : "-modulator");
            const guitest::Shot shot(picker.hwnd());
            EXPECT_FALSE(shot.save(("WaveformPicker" + suffix).c_str()).empty());
            // The rectangle leaves out the outermost pixel on each side, so an edge line there
            // can't satisfy the count.
            EXPECT_GT(shot.ink(RECT{1, 1, shot.width - 1, shot.height - 1}, 40), 10) << suffix;
        }
    }
    // The loop ends on theme 3 and depth 1, so both are set back before the list is captured.
    picker.applyTheme(0);
    picker.setDepth(0);
    setName("B2+");
    click(WM_LBUTTONDOWN, 0, MK_LBUTTON, 3);
    Controls::IconPopupList* popup = WaveformPicker::sharedPopup();
    ASSERT_TRUE(popup->isOpen());
    UpdateWindow(popup->hwnd());
    const guitest::Shot shot(popup->hwnd());
    EXPECT_FALSE(shot.save("WaveformPicker-list").empty());
    EXPECT_GT(shot.ink(RECT{1, 1, shot.width - 1, shot.height - 1}, 40), 40);  // the waveforms
}
