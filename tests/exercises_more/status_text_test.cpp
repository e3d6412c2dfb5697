// Every status text of the three recognition panels, in every state that shows one, can be
// read whole at the panel's size. The texts are the panels' own: each case brings a panel into
// a state through its controls and measures whatever the panel then shows.
#include "model/scale_rules.h"
#include "scale_modes_support.h"
#include "support/scripted_draws.h"

#include "exercises/ravero_panel.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/stattext.h>

#include <functional>
#include <string>

namespace
{

enum Mode
{
    NOTE_RECOGNITION = 0,
    INTERVAL_RECOGNITION = 1,
    SCALE_RECOGNITION = 2
};

// The index of the name that is widest in pText's font.
template <std::size_t N>
int Widest(const wxStaticText* pText, const char* const (&apszNames)[N], std::size_t nFirst = 0)
{
    int nWidest = static_cast<int>(nFirst);
    for (std::size_t i = nFirst; i < N; ++i)
        if (pText->GetTextExtent(apszNames[i]).x > pText->GetTextExtent(apszNames[nWidest]).x)
            nWidest = static_cast<int>(i);
    return nWidest;
}

// Brings the panel into a state, through its controls.
using Steps = std::function<void(wxWindow* pPanel, wxStaticText* pStatus)>;

struct StatusCase
{
    const char* pszName;
    Mode mode;
    const char* pszSettings;
    Steps steps;
};

class StatusTextTest : public RecognitionTest, public ::testing::WithParamInterface<StatusCase>
{
};

TEST_P(StatusTextTest, CanBeReadWhole)
{
    const StatusCase& c = GetParam();
    LoadSettingsFile(c.pszSettings);
    wxWindow* pPanel = OpenModePanel<WRaveroPanel>(c.mode);
    ASSERT_TRUE(pPanel);
    auto* pStatus = FindControl<wxStaticText>(pPanel, "IDT_STATUS");
    ASSERT_TRUE(pStatus);
    c.steps(pPanel, pStatus);
    FlushEvents();
    ASSERT_NE(pStatus->GetLabel(), "") << "the case shows no status text";
    EXPECT_EQ(WhyNotWhollyVisible(pPanel, pStatus), "") << Unwrapped(pStatus);
}

wxButton* Button(wxWindow* pPanel, const char* pszName)
{
    return FindControl<wxButton>(pPanel, pszName);
}

// A press of one button.
Steps Press(const char* pszButton)
{
    return [pszButton](wxWindow* pPanel, wxStaticText*) { Click(Button(pPanel, pszButton)); };
}

// ---- Note Recognition ----

void PlayNote(wxWindow* pPanel, int nKey)
{
    ScriptedDraws draws({NoteDraw(nKey)});
    Click(Button(pPanel, "IDB_PLAY_NOTE"));
}

// The answer entry with this pitch class.
int NoteEntry(wxWindow* pPanel, int nPitch)
{
    auto* pAnswer = FindControl<wxChoice>(pPanel, "IDC_NOTE");
    for (unsigned i = 0; i < pAnswer->GetCount(); ++i)
        if (static_cast<int>(wxPtrToUInt(pAnswer->GetClientData(i))) == nPitch)
            return static_cast<int>(i);
    return wxNOT_FOUND;
}

void PickNote(wxWindow* pPanel, int nPitch)
{
    SelectChoice(FindControl<wxChoice>(pPanel, "IDC_NOTE"), NoteEntry(pPanel, nPitch));
}

// C4 played, then the answer of pitch class nPitch picked: the right one for 0.
Steps NoteAnswered(int nPitch)
{
    return [nPitch](wxWindow* pPanel, wxStaticText*)
    {
        PlayNote(pPanel, 40);
        PickNote(pPanel, nPitch);
    };
}

// ---- Interval Recognition ----

void PlayInterval(wxWindow* pPanel, int nSize)
{
    const auto pair = PairDraws(40, 40 + nSize, wxGetApp().m_dataStore.m_nRandomIntervalSize);
    ScriptedDraws draws({pair[0], pair[1]});
    Click(Button(pPanel, "IDB_PLAY"));
}

void PickInterval(wxWindow* pPanel, int nSize)
{
    SelectListBox(FindControl<wxListBox>(pPanel, "IDC_INTERVAL"), nSize);
}

// A tritone played, then the interval of nSize half steps picked: the right one for 6.
Steps IntervalAnswered(int nSize)
{
    return [nSize](wxWindow* pPanel, wxStaticText*)
    {
        PlayInterval(pPanel, 6);
        PickInterval(pPanel, nSize);
    };
}

// ---- Scale Recognition ----

void PlayScale(wxWindow* pPanel, int nRule, int nKey)
{
    ScriptedDraws draws(
        {RawDrawFor(nRule, static_cast<int>(g_ctScaleRules)), RawDrawFor(nKey, 12)});
    wxTEST_DIALOG(Click(Button(pPanel, "IDB_PLAY")), ExpectPlayingDialog());
}

// The list entry of a rule, all rules being ticked.
void PickScale(wxWindow* pPanel, int nRule)
{
    SelectListBox(FindControl<wxListBox>(pPanel, "IDC_SCALE"), nRule);
}

// C major played, then the entry of rule nRule picked: the right one for 1.
Steps ScaleAnswered(int nRule)
{
    return [nRule](wxWindow* pPanel, wxStaticText*)
    {
        PlayScale(pPanel, 1, 0);
        PickScale(pPanel, nRule);
    };
}

const StatusCase kStatusCases[] = {
    {"NotePickedBeforePlaying", NOTE_RECOGNITION, "",
     [](wxWindow* pPanel, wxStaticText*) { PickNote(pPanel, 0); }},
    {"NoteGivenUpBeforePlaying", NOTE_RECOGNITION, "", Press("IDB_TELL_ME")},
    {"NoteWrong", NOTE_RECOGNITION, "", NoteAnswered(2)},
    {"NoteRight", NOTE_RECOGNITION, "", NoteAnswered(0)},
    {"NoteGivenUpOnTheWidestName", NOTE_RECOGNITION, "",
     [](wxWindow* pPanel, wxStaticText* pStatus)
     {
         PlayNote(pPanel, 40 + Widest(pStatus, g_aszPitchNames));
         Click(Button(pPanel, "IDB_TELL_ME"));
     }},
    // No C between keys 41 and 50: C major has no pool there.
    {"NoteWithoutPool", NOTE_RECOGNITION, "ScaleMode=1\nPianoKeyLow=41\nPianoKeyHigh=50\n",
     Press("IDB_PLAY_NOTE")},
    {"NoteWithOnlyTheLastNote", NOTE_RECOGNITION, "PianoKeyLow=40\nPianoKeyHigh=40\n",
     [](wxWindow* pPanel, wxStaticText*)
     {
         Click(Button(pPanel, "IDB_PLAY_NOTE"));
         Click(Button(pPanel, "IDB_TELL_ME"));
         Click(Button(pPanel, "IDB_PLAY_NOTE"));
     }},

    {"IntervalPickedBeforePlaying", INTERVAL_RECOGNITION, "",
     [](wxWindow* pPanel, wxStaticText*) { PickInterval(pPanel, 1); }},
    {"IntervalGivenUpBeforePlaying", INTERVAL_RECOGNITION, "", Press("IDB_TELL_ME")},
    {"IntervalWrong", INTERVAL_RECOGNITION, "", IntervalAnswered(5)},
    {"IntervalRight", INTERVAL_RECOGNITION, "", IntervalAnswered(6)},
    {"IntervalGivenUpOnTheWidestName", INTERVAL_RECOGNITION, "RandomIntervalSize=24\n",
     [](wxWindow* pPanel, wxStaticText* pStatus)
     {
         PlayInterval(pPanel, Widest(pStatus, g_aszIntervalNames, 1));
         Click(Button(pPanel, "IDB_TELL_ME"));
     }},
    {"IntervalWithoutPool", INTERVAL_RECOGNITION, "ScaleMode=1\nPianoKeyLow=41\nPianoKeyHigh=50\n",
     Press("IDB_PLAY")},
    {"IntervalWithOneNote", INTERVAL_RECOGNITION, "PianoKeyLow=40\nPianoKeyHigh=40\n",
     Press("IDB_PLAY")},
    // Pentatonic on C over A4..C5: A4 and C5 lie three half steps apart.
    {"IntervalWithNoTwoNotesInReach", INTERVAL_RECOGNITION,
     "ScaleMode=8\nPianoKeyLow=49\nPianoKeyHigh=52\nRandomIntervalSize=2\n", Press("IDB_PLAY")},

    {"ScaleWithoutScales", SCALE_RECOGNITION, "ScaleChoiceMask=0\n", Press("IDB_PLAY")},
    {"ScaleWithoutRoom", SCALE_RECOGNITION, "PianoKeyLow=40\nPianoKeyHigh=51\n", Press("IDB_PLAY")},
    {"ScalePickedBeforePlaying", SCALE_RECOGNITION, "",
     [](wxWindow* pPanel, wxStaticText*) { PickScale(pPanel, 0); }},
    {"ScaleGivenUpBeforePlaying", SCALE_RECOGNITION, "", Press("IDB_TELL_ME")},
    {"ScaleWrong", SCALE_RECOGNITION, "", ScaleAnswered(2)},
    {"ScaleRight", SCALE_RECOGNITION, "", ScaleAnswered(1)},
    {"ScaleGivenUpOnTheWidestNames", SCALE_RECOGNITION, "",
     [](wxWindow* pPanel, wxStaticText* pStatus)
     {
         int nRule = 0;
         for (unsigned i = 0; i < g_ctScaleRules; ++i)
             if (pStatus->GetTextExtent(g_aScaleRules[i].pszName).x >
                 pStatus->GetTextExtent(g_aScaleRules[nRule].pszName).x)
                 nRule = static_cast<int>(i);
         PlayScale(pPanel, nRule, Widest(pStatus, g_aszKeyNames));
         Click(Button(pPanel, "IDB_TELL_ME"));
     }},
};

INSTANTIATE_TEST_SUITE_P(, StatusTextTest, ::testing::ValuesIn(kStatusCases),
                         [](const auto& info) { return std::string(info.param.pszName); });

} // namespace
