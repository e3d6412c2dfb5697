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

#include <dlfcn.h>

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

// The frame as GTK draws it into an image of its own, so that other windows on the shared
// test display cannot cover it. Both libraries come with the toolkit.
void Screenshot(WFrame* pFrame, const std::string& strFileName)
{
    using CreateSurface = void* (*)(int, int, int);
    using CreateContext = void* (*)(void*);
    using DrawWidget = void (*)(void*, void*);
    using WritePng = int (*)(void*, const char*);
    using Destroy = void (*)(void*);
    static const auto pfnCreateSurface =
        reinterpret_cast<CreateSurface>(dlsym(RTLD_DEFAULT, "cairo_image_surface_create"));
    static const auto pfnCreateContext =
        reinterpret_cast<CreateContext>(dlsym(RTLD_DEFAULT, "cairo_create"));
    static const auto pfnDrawWidget =
        reinterpret_cast<DrawWidget>(dlsym(RTLD_DEFAULT, "gtk_widget_draw"));
    static const auto pfnWritePng =
        reinterpret_cast<WritePng>(dlsym(RTLD_DEFAULT, "cairo_surface_write_to_png"));
    static const auto pfnDestroyContext =
        reinterpret_cast<Destroy>(dlsym(RTLD_DEFAULT, "cairo_destroy"));
    static const auto pfnDestroySurface =
        reinterpret_cast<Destroy>(dlsym(RTLD_DEFAULT, "cairo_surface_destroy"));
    ASSERT_TRUE(pfnCreateSurface && pfnCreateContext && pfnDrawWidget && pfnWritePng &&
                pfnDestroyContext && pfnDestroySurface);

    FlushEvents();
    const wxSize size = pFrame->GetSize();
    const int CAIRO_FORMAT_RGB24 = 1;
    void* pSurface = pfnCreateSurface(CAIRO_FORMAT_RGB24, size.x, size.y);
    void* pContext = pfnCreateContext(pSurface);
    pfnDrawWidget(pFrame->GetHandle(), pContext);
    EXPECT_EQ(pfnWritePng(pSurface, ArtefactPath(strFileName).c_str()), 0) << strFileName;
    pfnDestroyContext(pContext);
    pfnDestroySurface(pSurface);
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

INSTANTIATE_TEST_SUITE_P(Modes, LookTest, ::testing::Values(0u, 1u, 2u, 3u, 4u, 5u));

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
