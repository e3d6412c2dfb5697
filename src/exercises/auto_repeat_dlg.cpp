#include "exercises/auto_repeat_dlg.h"

#include "app/app.h"
#include "model/note_array.h"

#include <wx/button.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/utils.h>

// clang-format off
wxBEGIN_EVENT_TABLE(WAutoRepeatDlg, wxDialog)
    EVT_INIT_DIALOG(WAutoRepeatDlg::OnInitDialog)
    EVT_SPINCTRL(WAutoRepeatDlg::ID_DELAY_SPIN, WAutoRepeatDlg::OnDelaySpin)
    EVT_BUTTON(WAutoRepeatDlg::ID_NEW, WAutoRepeatDlg::OnButton)
    EVT_BUTTON(WAutoRepeatDlg::ID_FINISHED, WAutoRepeatDlg::OnButton)
    EVT_CLOSE(WAutoRepeatDlg::OnClose)
wxEND_EVENT_TABLE();
// clang-format on

namespace
{

constexpr int kMaxDelay = 30;
constexpr unsigned long kPauseStepMs = 500;

// What a title bar puts beside its caption: an icon and up to three buttons.
constexpr int kTitleBarFurniture = 100;

// Window managers cut a caption that their title bar has no room for, and without a delay
// row this dialog is narrow: "Playing a 2 octave scale" would lose its number of octaves.
// Title bars commonly write their caption in the bold face of the desktop's font.
int TitleBarWidth(const wxTopLevelWindow* pWindow)
{
    const wxFont bold = pWindow->GetFont().Bold();
    int nWidth = 0, nHeight = 0;
    pWindow->GetTextExtent(pWindow->GetTitle(), &nWidth, &nHeight, nullptr, nullptr, &bold);
    return nWidth + pWindow->FromDIP(kTitleBarFurniture);
}

} // namespace

WAutoRepeatDlg::WAutoRepeatDlg(const char* pszTitle, WNoteArray* pNotes, bool bRepeat,
                               bool bShowNew, const char* pszNewLabel)
    : wxDialog(nullptr, wxID_ANY, pszTitle ? pszTitle : ""), m_pNotes(pNotes), m_bRepeat(bRepeat)
{
    auto* pTop = new wxBoxSizer(wxVERTICAL);

    if (m_bRepeat)
    {
        auto* pDelayRow = new wxBoxSizer(wxHORIZONTAL);
        pDelayRow->Add(new wxStaticText(this, wxID_ANY, "Autorepeat delay :"), 0,
                       wxALIGN_CENTER_VERTICAL, 0);
        const int nDelay = wxGetApp().m_dataStore.m_nAutoRepeatDelay;
        m_pDelaySpin =
            new wxSpinCtrl(this, ID_DELAY_SPIN, wxString::Format("%d", nDelay), wxDefaultPosition,
                           wxSize(45, -1), wxALIGN_RIGHT, 0, kMaxDelay, nDelay);
        // At 45 pixels this toolkit's spin control would hide its buttons.
        m_pDelaySpin->SetMinSize(wxDefaultSize);
        pDelayRow->Add(m_pDelaySpin, 0, wxLEFT | wxRIGHT, 15);
        pDelayRow->Add(new wxStaticText(this, wxID_ANY, "(in seconds)"), 0, wxALIGN_CENTER_VERTICAL,
                       0);
        pTop->Add(pDelayRow, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 15);
    }

    auto* pButtons = new wxGridSizer(1, bShowNew ? 2 : 1, 15, 30);
    if (bShowNew)
    {
        auto* pNew = new wxButton(this, ID_NEW, pszNewLabel ? pszNewLabel : "New Sequence");
        pButtons->Add(pNew, 0, wxEXPAND | wxALIGN_CENTER_HORIZONTAL, 0);
        pButtons->Add(new wxButton(this, wxID_OK, "&Stop"), 0, wxEXPAND | wxALIGN_CENTER_HORIZONTAL,
                      0);
        pNew->SetFocus();
    }
    else
    {
        pButtons->Add(new wxButton(this, wxID_OK, "&Stop"), 0,
                      wxEXPAND | wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT, 45);
    }
    pTop->Add(pButtons, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 15);

    pTop->SetMinSize(wxSize(TitleBarWidth(this), -1));
    SetSizerAndFit(pTop);
}

WAutoRepeatDlg::~WAutoRepeatDlg()
{
    // Never leave the worker to the base's kill: it reads this object.
    StopWorker();
}

void WAutoRepeatDlg::OnInitDialog(wxInitDialogEvent&)
{
    if (CreateThread(wxTHREAD_JOINABLE) != wxTHREAD_NO_ERROR)
    {
        wxLogError("ERR: Couldn't create sound thread");
        return;
    }
    if (GetThread()->Run() != wxTHREAD_NO_ERROR)
        wxLogError("ERR: Couldn't run sound thread");
}

wxThread::ExitCode WAutoRepeatDlg::Entry()
{
    wxThread* pThread = GetThread();
    for (;;)
    {
        for (std::size_t i = 0; i < m_pNotes->size(); ++i)
        {
            if (pThread->TestDestroy())
                return 0;
            // A note once begun always gets its note off.
            (*m_pNotes)[i].Play(false);
        }
        if (pThread->TestDestroy())
            return 0;

        if (!m_bRepeat)
        {
            wxCommandEvent finished(wxEVT_BUTTON, ID_FINISHED);
            AddPendingEvent(finished);
            return 0;
        }

        // The delay is read once per pause, so a change shows from the next pause.
        const int nDelay = wxGetApp().m_dataStore.m_nAutoRepeatDelay;
        for (int nStep = 0; nStep < 2 * nDelay; ++nStep)
        {
            wxMilliSleep(kPauseStepMs);
            if (pThread->TestDestroy())
                return 0;
        }
    }
}

void WAutoRepeatDlg::OnDelaySpin(wxSpinEvent& event)
{
    wxGetApp().m_dataStore.m_nAutoRepeatDelay = static_cast<std::uint8_t>(event.GetPosition());
}

void WAutoRepeatDlg::OnButton(wxCommandEvent& event)
{
    EndModal(event.GetId());
}

void WAutoRepeatDlg::OnClose(wxCloseEvent&)
{
    // The toolkit would press Stop for the close box, as there is no Cancel button.
    EndModal(wxID_CANCEL);
}

void WAutoRepeatDlg::EndModal(int nResult)
{
    // A finished signal still queued when Stop ended the run arrives too late.
    if (!IsModal())
        return;
    StopWorker();
    wxDialog::EndModal(nResult);
}

void WAutoRepeatDlg::StopWorker()
{
    wxThread* pThread = GetThread();
    if (!pThread)
        return;
    // Delete asks the worker to stop and waits for it while it runs (and lets one that
    // never ran end); Wait then joins a worker that had already ended by itself.
    pThread->Delete();
    pThread->Wait();
}
