// The Tuning dialog: holds the oboe A4 or B flat 4 for as long as it is open.
#pragma once

#include <wx/dialog.h>

class wxRadioBox;

class WTuningDlg : public wxDialog
{
public:
    WTuningDlg();
    // Silences the tuning note, however the dialog was left.
    ~WTuningDlg() override;

    enum
    {
        ID_RADIO_BOX = 1
    };

private:
    bool StartTuningNote();
    // Radio item 0 is A, 1 is B flat; anything else leaves the setting alone.
    void StoreSelection();

    void OnInitDialog(wxInitDialogEvent& event);
    void OnRadioBox(wxCommandEvent& event);

    wxRadioBox* m_pRadioBox = nullptr;

    wxDECLARE_EVENT_TABLE();
};
