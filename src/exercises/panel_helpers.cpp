#include "exercises/panel_helpers.h"

#include "app/app.h"
#include "app/gtk_support.h"
#include "exercises/auto_repeat_dlg.h"
#include "model/note_array.h"
#include "model/scale_rules.h"

#include <algorithm>
#include <climits>

#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

void PlaySelectedScale(wxWindow* pParent, wxChoice* pScaleMode, wxChoice* pKeySignature)
{
    const int nScale = pScaleMode->GetSelection();
    const int nKey = nScale == wxNOT_FOUND ? wxNOT_FOUND : pKeySignature->GetSelection();
    if (nKey == wxNOT_FOUND)
    {
        wxMessageBox("Unexpected error, nothing selected", "So sorry!", wxOK | wxICON_EXCLAMATION);
        return;
    }

    // Roots from F#3 (key F#) up to F4 (key F), around middle C.
    const int nRoot = nKey >= 6 ? 28 + nKey : 40 + nKey;
    WNoteArray notes;
    notes.BuildOneOctaveScale(static_cast<std::int8_t>(nRoot), static_cast<std::uint8_t>(nScale),
                              DIR_UP);

    WAutoRepeatDlg dlg("Playing a scale", &notes, false, false, nullptr);
    dlg.SetParent(pParent);
    dlg.Centre(wxBOTH);
    dlg.ShowModal();
}

void SetKeyFromChoice(wxChoice* pKeySignature)
{
    const int nKey = pKeySignature->GetSelection();
    if (nKey == wxNOT_FOUND)
        return;
    wxGetApp().m_dataStore.m_nKeySignature = static_cast<std::int8_t>(nKey);
    RebuildCandidateNotes();
}

void SetScaleModeFromChoice(wxChoice* pScaleMode)
{
    const int nScale = pScaleMode->GetSelection();
    if (nScale == wxNOT_FOUND)
        return;
    wxGetApp().m_dataStore.m_nScaleMode = static_cast<std::uint8_t>(nScale);
    RebuildCandidateNotes();
}

void FillScaleAndKeyChoices(wxChoice* pScaleMode, wxChoice* pKeySignature)
{
    const WDataStore& store = wxGetApp().m_dataStore;
    wxArrayString names;
    FillScaleNames(names);
    pScaleMode->Append(names);
    pScaleMode->SetSelection(store.m_nScaleMode);
    FillKeyNames(names);
    pKeySignature->Append(names);
    pKeySignature->SetSelection(store.m_nKeySignature);
}

void PrepareAnswerList(wxListBox* pList)
{
    SelectNothingOnFocus(pList);
    ShowRealScrollbar(pList);
}

void ShowStatus(wxStaticText* pStatus, const wxString& text, int nWrapWidth)
{
    // The status text ends its row, so the row is free from the text's left edge to its end.
    wxSizer* pRow = pStatus->GetContainingSizer();
    const int nRoom =
        pRow->GetPosition().x + pRow->GetSize().x - pRow->GetItem(pStatus)->GetRect().x;
    pStatus->SetLabel(text);
    pStatus->Wrap(nWrapWidth > 0 ? nWrapWidth : nRoom);
    // Sized to its lines rather than to the layout's first guess, and centred on its row again.
    pStatus->SetMinSize(wxDefaultSize);
    pRow->GetContainingWindow()->Layout();
}

bool IsSpinValueInRange(int nValue, int nMin, int nMax, const char* pszFormat)
{
    if (nMin <= nValue && nValue <= nMax)
        return true;
    wxMessageBox(wxString::Format(pszFormat, nMin, nMax), "D'oh!", wxOK | wxCENTRE);
    return false;
}

namespace
{

// Half steps from note i of an ascending pool to the nearest other note of it; INT_MAX when
// the pool holds no other note.
int GapToNearestNote(const WNoteArray& pool, std::size_t i)
{
    const int nKey = pool[i].m_pNoteInfo->nPianoKey;
    int nGap = INT_MAX;
    if (i > 0)
        nGap = nKey - pool[i - 1].m_pNoteInfo->nPianoKey;
    if (i + 1 < pool.size())
        nGap = std::min(nGap, pool[i + 1].m_pNoteInfo->nPianoKey - nKey);
    return nGap;
}

// The smallest distance in half steps between two notes of an ascending pool; INT_MAX when it
// holds fewer than two.
int SmallestGap(const WNoteArray& pool)
{
    int nSmallest = INT_MAX;
    for (std::size_t i = 0; i < pool.size(); ++i)
        nSmallest = std::min(nSmallest, GapToNearestNote(pool, i));
    return nSmallest;
}

// The pool notes that a walk of steps within nMaxJump can start from and always go on:
// those with another pool note within the jump. That note has one too, and no note in reach
// of a usable one is left out, so the walk meets the same neighbours as in the whole pool.
WNoteArray NotesWithANeighbour(const WNoteArray& pool, int nMaxJump)
{
    WNoteArray usable;
    for (std::size_t i = 0; i < pool.size(); ++i)
        if (GapToNearestNote(pool, i) <= nMaxJump)
            usable.Add(pool[i]);
    return usable;
}

// RandomSequence draws from g_candidateNotes whatever array it is called on: this lends it
// another pool for one draw.
class WLentPool
{
public:
    explicit WLentPool(WNoteArray& pool) : m_pool(pool) { g_candidateNotes.swap(m_pool); }
    ~WLentPool() { g_candidateNotes.swap(m_pool); }
    WLentPool(const WLentPool&) = delete;
    WLentPool& operator=(const WLentPool&) = delete;

private:
    WNoteArray& m_pool;
};

} // namespace

bool DrawRandomSequence(WNoteArray& out, unsigned count, int nMaxJump)
{
    // One note needs no neighbour; a walk starts only where it can go on.
    WNoteArray usable =
        count < 2 ? g_candidateNotes : NotesWithANeighbour(g_candidateNotes, nMaxJump);
    if (usable.empty())
        return false;
    const WLentPool lent(usable);
    g_candidateNotes.RandomSequence(out, count, static_cast<std::int8_t>(nMaxJump));
    return true;
}

wxString WhyNoSequence(int nMaxJump, const char* pszOneNote, const char* pszJumpName)
{
    const WNoteArray& pool = g_candidateNotes;
    if (pool.empty())
        return NoRootInRangeText();
    if (pool.size() == 1)
        return pszOneNote;
    return wxString::Format("No two notes of this scale in your range lie within %d half steps. "
                            "Raise the biggest %s to %d.",
                            nMaxJump, pszJumpName, SmallestGap(pool));
}

wxString NoRootInRangeText()
{
    return wxString::Format("Your range holds no %s, the key of the scale. Pick another key, or "
                            "widen the range in Setup.",
                            g_aszKeyNames[wxGetApp().m_dataStore.m_nKeySignature]);
}
