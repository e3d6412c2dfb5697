// How the modes look: every control inside its panel, also after the longest status texts;
// a picture of each mode is kept in the test artefacts for a look by eye.
#include "app/app.h"
#include "app/frame.h"
#include "exercises/ravero_panel.h"
#include "scale_modes_support.h"
#include "settings/data_store.h"

#include <wx/button.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <string>
#include <vector>

namespace
{
// Every descendant of pWindow that is shown lies wholly inside pPanel's client area.
void ExpectInside(wxWindow* pPanel, wxWindow* pWindow)
{
    const wxRect area(wxPoint(0, 0), pPanel->GetClientSize());
    for (wxWindow* pChild : pWindow->GetChildren())
    {
        if (!pChild->IsShown())
            continue;
        // GTK reports a static box a few pixels taller than the frame it draws.
        if (dynamic_cast<wxStaticBox*>(pChild))
        {
            ExpectInside(pPanel, pChild);
            continue;
        }
        const wxRect rect(pPanel->ScreenToClient(pChild->GetScreenPosition()), pChild->GetSize());
        EXPECT_TRUE(area.Contains(rect))
            << pChild->GetClassInfo()->GetClassName() << " \"" << pChild->GetLabel().utf8_string()
            << "\" at " << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height
            << " outside " << area.width << "x" << area.height;
        ExpectInside(pPanel, pChild);
    }
}

// Every descendant of pWindow that is shown is at least as large as its contents need: a
// squeezed control cuts its text (GTK also warns about it).
void ExpectNotSqueezed(wxWindow* pWindow)
{
    for (wxWindow* pChild : pWindow->GetChildren())
    {
        if (!pChild->IsShown())
            continue;
        const wxSize size = pChild->GetSize();
        const wxSize needed = pChild->GetEffectiveMinSize();
        EXPECT_TRUE(size.x >= needed.x && size.y >= needed.y)
            << pChild->GetClassInfo()->GetClassName() << " \"" << pChild->GetLabel().utf8_string()
            << "\" " << size.x << "x" << size.y << ", needs " << needed.x << "x" << needed.y;
        ExpectNotSqueezed(pChild);
    }
}

// The frame as GTK draws it, which other windows on the shared test display cannot cover.
void Screenshot(WFrame* pFrame, const std::string& strFileName)
{
    EXPECT_TRUE(SaveScreenshot(pFrame, strFileName)) << strFileName;
}

class LookTest : public RecognitionTest, public ::testing::WithParamInterface<unsigned>
{
};

TEST_P(LookTest, EveryControlLiesInsideThePanel)
{
    WRaveroPanel* pPanel = OpenModePanel<WRaveroPanel>(GetParam());
    ASSERT_TRUE(pPanel);
    auto* pFrame = static_cast<WFrame*>(pPanel->GetParent());
    ExpectInside(pPanel, pPanel);
    Screenshot(pFrame, "mode-" + std::to_string(GetParam()) + ".png");
}

TEST_P(LookTest, NoControlIsSqueezed)
{
    WRaveroPanel* pPanel = OpenModePanel<WRaveroPanel>(GetParam());
    ASSERT_TRUE(pPanel);
    ExpectNotSqueezed(pPanel);
}

// By the stored mode number (RaveroMode).
std::string ModeName(const ::testing::TestParamInfo<unsigned>& info)
{
    static const char* const s_apszModes[] = {"NoteRecognition",  "IntervalRecognition",
                                              "ScaleRecognition", "Phrasello",
                                              "ScaleRavero",      "NoteRavero"};
    return s_apszModes[info.param];
}

INSTANTIATE_TEST_SUITE_P(Modes, LookTest, ::testing::Values(0u, 1u, 2u, 3u, 4u, 5u), ModeName);

TEST_F(RecognitionTest, ScaleRecognitionStatusTextsStayInsideThePanel)
{
    Settings().m_nPianoKeyLow = 40;
    Settings().m_nPianoKeyHigh = 51;
    WRaveroPanel* pPanel = OpenModePanel<WRaveroPanel>(2);
    ASSERT_TRUE(pPanel);
    auto* pFrame = static_cast<WFrame*>(pPanel->GetParent());
    auto* pStatus = FindControl<wxStaticText>(pPanel, "IDT_STATUS");
    Click(FindControl<wxButton>(pPanel, "IDB_PLAY")); // the range message
    FlushEvents();
    EXPECT_NE(pStatus->GetLabel(), "");
    ExpectInside(pPanel, pPanel);
    Screenshot(pFrame, "mode-2-range-message.png");
}
} // namespace
