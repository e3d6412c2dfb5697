// The modal dialog in which sequences and scales play: a worker thread plays the notes
// while the dialog stays responsive, so the user can stop at any moment.
#pragma once

#include <wx/dialog.h>
#include <wx/thread.h>

class WNoteArray;
class wxSpinCtrl;
class wxSpinEvent;

class WAutoRepeatDlg : public wxDialog, public wxThreadHelper
{
public:
    // Control and event ids; ID_NEW and ID_FINISHED are also results of ShowModal, beside
    // wxID_OK (Stop or Escape) and wxID_CANCEL (the close box).
    enum
    {
        ID_DELAY_SPIN = 1,
        ID_NEW = 2,
        ID_FINISHED = 3 // a play without repetition ran to its end
    };

    // pNotes is not owned: keep it alive and unchanged until the dialog is destroyed. A
    // null pszTitle gives an empty caption, a null pszNewLabel "New Sequence". Plays
    // nothing before it is shown modally.
    WAutoRepeatDlg(const char* pszTitle, WNoteArray* pNotes, bool bRepeat, bool bShowNew,
                   const char* pszNewLabel);
    ~WAutoRepeatDlg() override;

    // Stops the worker and waits for it before the modal run ends.
    void EndModal(int nResult) override;

protected:
    wxThread::ExitCode Entry() override;

private:
    void OnInitDialog(wxInitDialogEvent& event);
    void OnDelaySpin(wxSpinEvent& event);
    void OnButton(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void StopWorker();

    WNoteArray* m_pNotes;
    wxSpinCtrl* m_pDelaySpin = nullptr;
    bool m_bRepeat;

    wxDECLARE_EVENT_TABLE();
};
