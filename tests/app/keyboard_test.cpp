// Real keys through the X server: the menus' accelerators as GTK handles them.
#include "support/window_test.h"

#include <wx/menu.h>

#include "app/app.h"
#include "app/frame.h"
#include "exercises/ravero_panel.h"

namespace
{

class KeyboardTest : public WindowTest
{
};

TEST_F(KeyboardTest, AcceleratorsChooseModesAndTheCurrentOneSendsNothing)
{
    WFrame* pFrame = ShowMainFrame();
    int nCommands = 0;
    pFrame->Bind(wxEVT_MENU,
                 [&](wxCommandEvent& event)
                 {
                     ++nCommands;
                     event.Skip();
                 });
    // Keys go to the window under the pointer: there is no window manager to give focus.
    ClickWithMouse(pFrame->GetPanel());

    PressKey('I', wxMOD_CONTROL);
    ASSERT_TRUE(WaitUntil([&] { return pFrame->GetTitle() == "Interval Recognition"; }));
    WRaveroPanel* pPanel = pFrame->GetPanel();
    PressKey('I', wxMOD_CONTROL); // the current mode: no command, the panel stays
    PressKey('N', wxMOD_CONTROL);
    ASSERT_TRUE(WaitUntil([&] { return pFrame->GetTitle() == "Note Recognition"; }));

    EXPECT_EQ(nCommands, 2);
    EXPECT_NE(pFrame->GetPanel(), pPanel);
    EXPECT_EQ(Settings().m_nRaveroMode, 0);
    EXPECT_TRUE(pFrame->GetMenuBar()->IsChecked(ID_MODE_NOTE_RECOGNITION));
}

} // namespace
