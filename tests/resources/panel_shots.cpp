// Writes OUTDIR/<panel>.png for every XRC panel, each loaded into a plain panel of a
// frame with the main window's style, for judging the layouts by eye. Run it under
// Xvfb: xvfb-run -a panel_shots OUTDIR (it needs /usr/bin/import, from imagemagick)
#include "app/resources.h"

#include <wx/app.h>
#include <wx/choice.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include <cstdio>

namespace
{

// Typical entries, so that the choices take the width they have in use.
void FillChoice(wxWindow* pPanel, const char* pszName, const char* pszSample)
{
    if (auto* pChoice = wxDynamicCast(pPanel->FindWindow(XRCID(pszName)), wxChoice))
    {
        pChoice->Append(pszSample);
        pChoice->SetSelection(0);
    }
}

// Runs the toolkit until the panel has painted itself, then a little longer for its
// controls; a tool, so a plain deadline is good enough.
void LetItPaint(wxWindow* pPanel)
{
    bool painted = false;
    pPanel->Bind(wxEVT_PAINT,
                 [&painted](wxPaintEvent& event)
                 {
                     painted = true;
                     event.Skip();
                 });
    for (int i = 0; i < 300 && !painted; ++i)
    {
        wxTheApp->Yield(true);
        wxMilliSleep(10);
    }
    for (int i = 0; i < 20; ++i)
    {
        wxTheApp->Yield(true);
        wxMilliSleep(10);
    }
}

bool Shoot(const char* pszPanel, const wxString& dir)
{
    auto* pFrame =
        new wxFrame(nullptr, wxID_ANY, pszPanel, wxPoint(0, 0), wxDefaultSize,
                    wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX | wxCLIP_CHILDREN);
    auto* pPanel = new wxPanel;
    if (!wxXmlResource::Get()->LoadPanel(pPanel, pFrame, pszPanel))
    {
        delete pPanel;
        delete pFrame;
        return false;
    }
    FillChoice(pPanel, "IDC_SCALE_MODE", "Natural Minor/Aeolian");
    FillChoice(pPanel, "IDC_KEY_SIGNATURE", "C#");
    FillChoice(pPanel, "IDC_NOTE", "C#/Db");
    FillChoice(pPanel, "IDC_SCALE_OCTAVES", "1");
    pPanel->GetSizer()->SetSizeHints(pFrame);
    pFrame->Show();
    LetItPaint(pPanel);
    // The longest status text, set while the panel is shown, as the panels do.
    if (auto* pStatus = pPanel->FindWindow(XRCID("IDT_STATUS")))
    {
        pStatus->SetLabel("You want to hear the note first?!?");
        LetItPaint(pPanel);
    }

    // The toolkit's screen DC keeps showing the first window on GTK 3; the X server's
    // own picture is right.
    const wxRect rect = pPanel->GetScreenRect();
    const wxString path = wxFileName(dir, pszPanel, "png").GetFullPath();
    const long result =
        wxExecute(wxString::Format("/usr/bin/import -window root -crop %dx%d+%d+%d %s", rect.width,
                                   rect.height, rect.x, rect.y, path),
                  wxEXEC_SYNC);
    const bool ok = result == 0;
    std::printf("%s %dx%d%s\n", static_cast<const char*>(path.utf8_str()), rect.width, rect.height,
                ok ? "" : " NOT SAVED");
    delete pFrame;
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: panel_shots OUTDIR\n");
        return 2;
    }
    const wxString dir = wxString::FromUTF8(argv[1]);
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv))
        return 1;
    wxFileName::Mkdir(dir, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    wxXmlResource::Get()->InitAllHandlers();
    InitXmlResource();

    int failures = 0;
    for (const char* pszPanel :
         {"panel_NoteIdentify", "panel_IntervalIdentify", "panel_ScaleIdentify", "panel_NoteRavero",
          "panel_Phrasello", "panel_ScaleRavero"})
        failures += Shoot(pszPanel, dir) ? 0 : 1;
    wxEntryCleanup();
    return failures == 0 ? 0 : 1;
}
