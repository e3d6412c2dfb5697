// What the tests of the scale check boxes, Scale Recognition, Phrasello, Note Ravero and
// Scale Ravero share beyond the recognition tests' helpers: a look at the playing dialog,
// the settings as text, a dialog stopped after some notes.
#pragma once

#include "exercises/recognition_test_util.h"

#include <wx/dialog.h>

#include <cstdint>
#include <string>
#include <vector>

class WDataStore;

// What a playing dialog showed when it was opened.
struct ShownPlayingDialog
{
    std::string title;
    bool bDelayRow = false;
    int nDelay = -1; // the delay spin's value, with the delay row
    bool bNewButton = false;
    std::string newLabel; // with the New button
    wxWindow* pParent = nullptr;
    int count = 0; // how many were shown into this record
};

// For wxTEST_DIALOG: expects one playing dialog, records what it showed and ends it with
// nResult at once, without playing.
class ExpectPlayingDialog : public wxExpectModalBase<wxDialog, ExpectPlayingDialog>
{
public:
    explicit ExpectPlayingDialog(ShownPlayingDialog* pShown = nullptr, int nResult = wxID_OK)
        : m_pShown(pShown), m_nResult(nResult)
    {
    }

protected:
    int OnInvoked(wxDialog* pDialog) const override;
    wxString GetDefaultDescription() const override { return "a playing dialog"; }

private:
    ShownPlayingDialog* m_pShown;
    int m_nResult;
};

// Every setting as text, to see that an action changed none.
std::string DescribeSettings(const WDataStore& ds);

// Lets the next playing dialog really play until nNotes more notes than now have started,
// then presses its Stop button.
class StopAfterNotes
{
public:
    StopAfterNotes(const WMidiRecorder& midi, std::size_t nNotes);
    bool Happened() const { return m_when.Happened(); }

private:
    WhenModal<wxDialog> m_when;
};
