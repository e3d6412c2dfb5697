// What the Note and Interval Recognition tests share: opening a mode's panel in the real
// frame, steering the random draws to chosen pool notes, reading what played.
#pragma once

#include "support/window_test.h"

#include "app/app.h"
#include "app/frame.h"
#include "model/note_array.h"
#include "model/util.h"
#include "settings/data_store.h"

#include <wx/dcclient.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The index of a piano key in g_candidateNotes; -1 when it is not there.
inline int PoolIndexOf(int nKey)
{
    for (std::size_t i = 0; i < g_candidateNotes.size(); ++i)
        if (g_candidateNotes[i].m_pNoteInfo->nPianoKey == nKey)
            return static_cast<int>(i);
    return -1;
}

// The raw draw with which RandomInRange(0, nCount - 1) gives nIndex.
inline std::int32_t RawDrawFor(int nIndex, int nCount)
{
    return nIndex * (32767 / nCount);
}

// The raw draw that makes a pool draw of one note give the key nKey.
inline std::int32_t NoteDraw(int nKey)
{
    return RawDrawFor(PoolIndexOf(nKey), static_cast<int>(g_candidateNotes.size()));
}

// The raw draws that make a draw of two notes with the biggest interval nMaxJump give the
// keys nFirst, then nSecond; the window of the second is the one RandomSequence takes.
inline std::array<std::int32_t, 2> PairDraws(int nFirst, int nSecond, int nMaxJump)
{
    const int nCount = static_cast<int>(g_candidateNotes.size());
    const int nIdx = PoolIndexOf(nFirst);
    auto key = [](int i) { return g_candidateNotes[i].m_pNoteInfo->nPianoKey; };
    int nLow = nIdx, nHigh = nIdx;
    while (nHigh + 1 < nCount && key(nHigh + 1) - key(nIdx) <= nMaxJump)
        ++nHigh;
    while (nLow > 0 && key(nIdx) - key(nLow - 1) <= nMaxJump)
        --nLow;
    return {RawDrawFor(nIdx, nCount), RawDrawFor(PoolIndexOf(nSecond) - nLow, nHigh - nLow + 1)};
}

// A status text as the user reads it, whatever line breaks wrapping put in.
inline std::string Unwrapped(const wxStaticText* pText)
{
    std::string text = pText->GetLabel().utf8_string();
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// Every line of the status text fits the width its layout gives it.
inline bool FitsWidth(const wxStaticText* pText, int nWidth)
{
    const wxArrayString lines = wxSplit(pText->GetLabel(), '\n', '\0');
    return std::all_of(lines.begin(), lines.end(),
                       [&](const wxString& line)
                       { return pText->GetTextExtent(line).x <= nWidth; });
}

// A status text, however long, stays inside its panel, overlaps no other control and
// crosses no box frame, so the user can read all of it.
inline bool StaysClearOfOtherControls(const wxStaticText* pText)
{
    const wxRect rect = pText->GetRect();
    const wxWindow* pPanel = pText->GetParent();
    if (!wxRect(pPanel->GetClientSize()).Contains(rect))
        return false;
    for (const wxWindow* pOther : pPanel->GetChildren())
    {
        if (pOther == pText || !pOther->IsShown() || !pOther->GetRect().Intersects(rect))
            continue;
        // A box around the text is fine; one the text runs into is not.
        if (!dynamic_cast<const wxStaticBox*>(pOther) || !pOther->GetRect().Contains(rect))
            return false;
    }
    return true;
}

// Why the user cannot read a status text whole where it stands, or empty when they can: its
// lines must fit its own window (GTK draws a label nowhere else), which must lie inside the
// panel's client area and inside the frame of a box around it, over no other control.
inline std::string WhyNotWhollyVisible(wxWindow* pPanel, wxStaticText* pText)
{
    wxClientDC dc(pText);
    dc.SetFont(pText->GetFont());
    const wxSize extent = dc.GetMultiLineTextExtent(pText->GetLabel());
    const wxRect rect = pText->GetScreenRect();
    const wxRect text(rect.GetPosition(), extent);
    auto describe = [](const wxRect& r)
    { return wxString::Format("%dx%d at %d,%d", r.width, r.height, r.x, r.y).utf8_string(); };
    if (!rect.Contains(text))
        return "the text needs " + describe(text) + ", its window has " + describe(rect);
    const wxRect client(pPanel->ClientToScreen(wxPoint(0, 0)), pPanel->GetClientSize());
    if (!client.Contains(rect))
        return "it runs out of the panel " + describe(client) + ": " + describe(rect);
    std::vector<wxWindow*> windows(pPanel->GetChildren().begin(), pPanel->GetChildren().end());
    for (std::size_t i = 0; i < windows.size(); ++i)
    {
        wxWindow* pOther = windows[i];
        windows.insert(windows.end(), pOther->GetChildren().begin(), pOther->GetChildren().end());
        if (pOther == pText || !pOther->IsShownOnScreen())
            continue;
        const wxRect other = pOther->GetScreenRect();
        const bool bBox = dynamic_cast<wxStaticBox*>(pOther) != nullptr;
        // A box's frame runs a couple of pixels inside the window GTK reports for it.
        if (bBox && other.Contains(rect.GetPosition()) && !wxRect(other).Deflate(3).Contains(rect))
            return "it crosses the frame of the box \"" + pOther->GetLabel().utf8_string() + "\"";
        if (!bBox && other.Intersects(rect))
            return "it lies over " +
                   wxString(pOther->GetClassInfo()->GetClassName()).utf8_string() + " \"" +
                   pOther->GetLabel().utf8_string() + "\"";
    }
    return "";
}

class RecognitionTest : public WindowTest
{
protected:
    // Opens the main frame on a mode (its index) and returns its panel as T; null when the
    // frame shows another class there.
    template <class T> static T* OpenModePanel(int nMode)
    {
        Settings().m_nRaveroMode = static_cast<std::uint8_t>(nMode);
        WFrame* pFrame = ShowMainFrame();
        wxWindow* pPanel = pFrame->GetPanel();
        // The window system sizes the frame to the panel a moment after it is shown.
        EXPECT_TRUE(WaitUntil(
            [pPanel] { return pPanel->GetClientSize() == pPanel->GetSizer()->GetMinSize(); }));
        return dynamic_cast<T*>(pPanel);
    }

    // The piano keys of the note ons sent so far.
    static std::vector<int> PlayedKeys()
    {
        std::vector<int> keys;
        for (const WMidiEvent& event : Midi().NoteOns())
            keys.push_back(event.Data1() - 20);
        return keys;
    }
};
