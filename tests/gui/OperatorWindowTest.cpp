// The operator window bound to a part's operator, its controls edited through their messages, the
// background's gestures, the drop that copies an operator, the "On" switch from the host's thread
// and the window's looks as carrier, modulator and switched off.
#include "EditorPartSupport.h"
#include "GuiTestSupport.h"

#include "controls/InPlaceEdit.h"
#include "editor/EditorCommands.h"
#include "editor/OperatorWindow.h"
#include "platform/ui/Env.h"
#include "platform/ui/Gdip.h"
#include "synth/params/OperatorParams.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Editor::OperatorWindow;

class FakeEditor : public Editor::EditorCommands
{
public:
    void openFileDialog() override {}
    std::filesystem::path saveFileDialog(const std::filesystem::path&, const std::string&,
                                         const std::filesystem::path&) override
    {
        return {};
    }
    int messageBox(const std::string&, int) override { return Ok; }
    void setHighlightedOperator(std::int8_t op) override { highlighted = op; }
    void repaintAlgorithm() override { ++algorithmRepaints; }
    int getThemeIndex() const override { return theme; }
    Controls::InPlaceEdit* getInPlaceEdit() override { return &edit; }
    void openPatchManager() override {}

    Controls::InPlaceEdit edit;
    int theme = 0;
    int highlighted = -1;
    int algorithmRepaints = 0;
};

constexpr std::uint8_t s_threeColumns[3] = {3, 2, 0};
constexpr std::uint8_t s_twoColumns[3] = {2, 3, 1};

class OperatorWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ui::gdip::isRunning() || ui::gdip::startup());
        ui::env::setKeyStateOverride([this](int vk) { return vk == VK_SHIFT && shift; });
    }
    void TearDown() override { ui::env::setKeyStateOverride(nullptr); }

    // Operator window `index` of a fresh set of six, bound to the part and created in the host.
    OperatorWindow& open(int index, const std::uint8_t layout[3] = s_threeColumns)
    {
        for (int i = 0; i < 6; ++i)
            windows.push_back(std::make_unique<OperatorWindow>(i, &editor, &parentBackground));
        OperatorWindow& w = *windows[static_cast<std::size_t>(index)];
        w.setOperator(&part.op(index));
        const SIZE size =
            layout[0] == 3 ? OperatorWindow::s_sizeThreeColumns : OperatorWindow::s_sizeTwoColumns;
        EXPECT_TRUE(w.createEx(WS_EX_NOPARENTNOTIFY, w.className(), "", WS_CHILD | WS_VISIBLE,
                               guitest::scaled(RECT{0, 0, size.cx, size.cy}), hostWindow.hwnd(),
                               static_cast<UINT>(index)));
        w.applyGridLayout(layout, true);
        w.refreshDepth();
        guitest::pump();
        return w;
    }

    bool shift = false;
    FakeEditor editor;
    guitest::SolidProvider parentBackground{RGB(40, 44, 52)};
    guitest::EditorPart part;
    guitest::HostWindow hostWindow{600, 240};
    std::vector<std::unique_ptr<OperatorWindow>> windows;
};

}  // namespace

TEST_F(OperatorWindowTest, TheWindowHoldsItsControlsBoundToTheOperator)
{
    OperatorWindow& w = open(2);
    Synth::OperatorParams& op = part.op(2);
    EXPECT_EQ(w.badge().getParam(), &op.on);
    EXPECT_EQ(w.amplitudeSlider().getParam(), &op.amplitude);
    EXPECT_EQ(w.rowSlider(3).getParam(), &op.getSlot(1).ampAmount);
    EXPECT_EQ(w.modSourceSelector(2).getParam(), &op.getModSource(4));
    EXPECT_EQ(w.envelopePanel().getEnvelope(), &op.getEnvelope());
    for (ui::Wnd* child :
         {static_cast<ui::Wnd*>(&w.envelopePanel()), static_cast<ui::Wnd*>(&w.rangeSelector(9)),
          static_cast<ui::Wnd*>(&w.modSourceSelector(0))})
        EXPECT_NE(child->hwnd(), nullptr);
}
