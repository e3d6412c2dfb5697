// The About box, built from the toolkit's about-information record.
#pragma once

#include <wx/dialog.h>

class wxAboutDialogInfo;
class wxSizer;

class WAboutDlg : public wxDialog
{
public:
    explicit WAboutDlg(const wxAboutDialogInfo& info);

    // False when the window cannot be created; then nothing else is built.
    bool Create(const wxAboutDialogInfo& info);

private:
    // Adds a line under the name; an empty text adds nothing.
    void AddText(const wxString& text);

    wxSizer* m_pHeaderSizer = nullptr;
    wxSizer* m_pBodySizer = nullptr;
};
