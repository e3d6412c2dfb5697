/*
 * Implements the shared helpers: a dialog expectation that records what a playing dialog shows and
 * ends it at once, a one-line dump of the settings, and a waiter that lets a playing dialog run
 * until enough notes have started.
 */
#include "scale_modes_support.h"

#include "exercises/auto_repeat_dlg.h"
#include "settings/data_store.h"

#include <wx/button.h>
#include <wx/spinctrl.h>

#include <sstream>

// Fills the record only when one was given. The fields are overwritten by the latest dialog while
// count adds up, so two shows into one record leave count at 2 and the second title.
int ExpectPlayingDialog::OnInvoked(wxDialog* pDialog) const
{
    if (!dynamic_cast<WAutoRepeatDlg*>(pDialog))
        return wxID_NONE; // another dialog: the expectation fails
    if (m_pShown)
    {
        m_pShown->title = pDialog->GetTitle().utf8_string();
        auto* pSpin = dynamic_cast<wxSpinCtrl*>(pDialog->FindWindow(WAutoRepeatDlg::ID_DELAY_SPIN));
        m_pShown->bDelayRow = pSpin != nullptr;
        m_pShown->nDelay = pSpin ? pSpin->GetValue() : -1;
        auto* pNew = dynamic_cast<wxButton*>(pDialog->FindWindow(WAutoRepeatDlg::ID_NEW));
        m_pShown->bNewButton = pNew != nullptr;
        m_pShown->newLabel = pNew ? pNew->GetLabel().utf8_string() : "";
        m_pShown->pParent = pDialog->GetParent();
        ++m_pShown->count;
    }
    return m_nResult;
}

std::string DescribeSettings(const WDataStore& ds)
{
    std::ostringstream text;
    // Unary plus prints the byte-sized fields as numbers, not characters. The delay is first
    // narrowed to an unsigned byte so that it prints the same way.
    text << +ds.m_nSequenceCount << ' ' << +ds.m_nRandomIntervalSize << ' ' << +ds.m_nPianoKeyLow
         << ' ' << +ds.m_nPianoKeyHigh << ' ' << ds.m_bTuningNoteIsA << ' ' << +ds.m_nScaleMode
         << ' ' << +ds.m_nKeySignature << ' ' << +ds.m_nScaleOctaves << ' ' << +ds.m_nScaleDirection
         << ' ' << ds.m_nScaleChoiceMask << ' ' << ds.m_bAutoRepeat << ' '
         << +static_cast<std::uint8_t>(ds.m_nAutoRepeatDelay) << ' ' << +ds.m_nRaveroMode << ' '
         << ds.m_bPlayIntervalSimultaneously << ' ' << ds.m_nTopFramePosX << ' '
         << ds.m_nTopFramePosY;
    return text.str();
}

StopAfterNotes::StopAfterNotes(const WMidiRecorder& midi, std::size_t nNotes)
    : m_when(
          [&midi, nTotal = midi.NoteOns().size() + nNotes](wxDialog* pDialog)
          {
              EXPECT_TRUE(WaitUntil([&] { return midi.NoteOns().size() >= nTotal; }))
                  << midi.Describe();
              Click(pDialog, wxID_OK);
          })
{
}
