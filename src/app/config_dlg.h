// The Setup dialog: the instrument's range, as the lowest and the highest piano key.
#pragma once

#include <wx/dialog.h>

class wxBoxSizer;
class wxChoice;

class WConfigDlg : public wxDialog
{
public:
    // Builds the whole dialog and selects the stored range.
    WConfigDlg();
    ~WConfigDlg() override;

    enum
    {
        ID_PLAY_RANGE = 1,
        ID_DEFAULTS = 2
    };

private:
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnDefaults(wxCommandEvent& event);
    void OnPlayRange(wxCommandEvent& event);

    wxChoice* m_pLowestChoice = nullptr;
    wxChoice* m_pHighestChoice = nullptr;
    wxBoxSizer* m_pTopSizer = nullptr;

    wxDECLARE_EVENT_TABLE();
};
