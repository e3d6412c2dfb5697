// Phrasello and Note Ravero: one panel class in two modes, driven through its controls.
#include "exercises/phrasello_panel.h"

#include "app/app.h"
#include "app/frame.h"
#include "exercises/auto_repeat_dlg.h"
#include "model/note_array.h"
#include "model/scale_rules.h"
#include "scale_modes_support.h"
#include "settings/data_store.h"
#include "support/scripted_draws.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/spinctrl.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// Values stored in m_nRaveroMode; both modes open a WPhraselloPanel, which Open checks by its
// dynamic_cast.
const unsigned MODE_PHRASELLO = 3;
const unsigned MODE_NOTE_RAVERO = 5;
// Compared with the whole style, so an error box with any extra or missing flag fails.
const long ERROR_BOX = wxOK | wxICON_ERROR | wxCENTRE;
const char* const NOTHING_YET = "No notes in your sequence yet, dude!";
// Shown when the scale's key note has no key in the range, for example C major between keys 41 and
// 50.
const char* const NO_C_IN_RANGE =
    "Your range holds no C, the key of the scale. Pick another key, or widen the range in Setup.";
// Expected only in the Phrasello case whose range holds one note.
const char* const POOL_TOO_SMALL = "Dude, you have the pitch range set so small that is never "
                                   "going to work.\n\nTry going into Setup and making the range a "
                                   "little bigger.";

class PhraselloTest : public RecognitionTest
{
protected:
    // Finds every control by its XRC name. The count spin exists only in Phrasello, so in Note
    // Ravero m_pCount stays null and tests reach it only when SingleNote is false.
    void Open(unsigned nMode)
    {
        m_pPanel = OpenModePanel<WPhraselloPanel>(static_cast<int>(nMode));
        ASSERT_TRUE(m_pPanel);
        m_pNew = FindControl<wxButton>(m_pPanel, "IDB_NEW_SEQUENCE");
        m_pSame = FindControl<wxButton>(m_pPanel, "IDB_REPEAT");
        m_pShowMe = FindControl<wxButton>(m_pPanel, "IDB_SHOW_ME");
        m_pAutoRepeat = FindControl<wxCheckBox>(m_pPanel, "IDC_AUTOREPEAT");
        m_pScaleMode = FindControl<wxChoice>(m_pPanel, "IDC_SCALE_MODE");
        m_pKey = FindControl<wxChoice>(m_pPanel, "IDC_KEY_SIGNATURE");
        m_pCount = FindControl<wxSpinCtrl>(m_pPanel, "IDE_SEQUENCE_COUNT");
        m_pJump = FindControl<wxSpinCtrl>(m_pPanel, "IDE_INTERVAL_SIZE");
        ASSERT_TRUE(m_pNew && m_pSame && m_pShowMe && m_pAutoRepeat && m_pScaleMode && m_pKey);
        // The presence of the count spin is what tells the two modes apart on screen.
        ASSERT_EQ(m_pCount != nullptr, nMode == MODE_PHRASELLO);
    }

    // Show Me, with its message box read.
    ShownMessageBox ShowMe()
    {
        ShownMessageBox box;
        // wxTEST_DIALOG fails the test unless exactly this one box opens; the box is returned with
        // its text, caption and style read.
        wxTEST_DIALOG(Click(m_pShowMe), ExpectMessageBox(&box));
        return box;
    }
    // Clicks pButton, expecting one message box and nothing else.
    ShownMessageBox ClickForMessage(wxButton* pButton)
    {
        ShownMessageBox box;
        wxTEST_DIALOG(Click(pButton), ExpectMessageBox(&box));
        return box;
    }
    // Clicks pButton, expecting one playing dialog, ended with nResult without playing.
    ShownPlayingDialog ClickForDialog(wxButton* pButton, int nResult = wxID_OK)
    {
        ShownPlayingDialog shown;
        // The dialog is ended with nResult without a real press. Its title, parent and buttons are
        // recorded in the returned value.
        wxTEST_DIALOG(Click(pButton), ExpectPlayingDialog(&shown, nResult));
        return shown;
    }
    // A range and scale for the pool, as Setup's OK and the choices would leave it.
    static void SetPool(int nLow, int nHigh, unsigned nScale, int nKey)
    {
        // All four settings are written before the rebuild, so g_candidateNotes reflects the new
        // range, scale and key together, as if Setup and the choices had set them.
        Settings().m_nPianoKeyLow = static_cast<std::int8_t>(nLow);
        Settings().m_nPianoKeyHigh = static_cast<std::int8_t>(nHigh);
        Settings().m_nScaleMode = static_cast<std::uint8_t>(nScale);
        Settings().m_nKeySignature = static_cast<std::int8_t>(nKey);
        RebuildCandidateNotes();
    }
    static std::string NamesOf(const std::vector<int>& keys)
    {
        // Joins the note names with single spaces, the form ShowMe's message uses; for keys 40 and
        // 42 the result is NoteNameOfKey(40), a space, then NoteNameOfKey(42).
        std::string text;
        for (int nKey : keys)
            text += (text.empty() ? "" : " ") + std::string(NoteNameOfKey(nKey));
        return text;
    }

    WPhraselloPanel* m_pPanel = nullptr;
    wxButton* m_pNew = nullptr;
    wxButton* m_pSame = nullptr;
    wxButton* m_pShowMe = nullptr;
    wxCheckBox* m_pAutoRepeat = nullptr;
    wxChoice* m_pScaleMode = nullptr;
    wxChoice* m_pKey = nullptr;
    wxSpinCtrl* m_pCount = nullptr;
    wxSpinCtrl* m_pJump = nullptr;
};

class PhraselloBothModesTest : public PhraselloTest, public ::testing::WithParamInterface<unsigned>
{
protected:
    // Note Ravero draws one note whatever the sequence count, so several checks depend on this.
    bool SingleNote() const { return GetParam() == MODE_NOTE_RAVERO; }
};

TEST_P(PhraselloBothModesTest, OpensWithTheStoredSettings)
{
    // Set before Open, so the panel shows them as it builds its controls.
    Settings().m_nSequenceCount = 20;
    Settings().m_nRandomIntervalSize = 24;
    Settings().m_nScaleMode = 2;
    Settings().m_nKeySignature = 7;
    Settings().m_bAutoRepeat = false;
    Open(GetParam());

    // Phrasello puts the stored count into the label; Note Ravero's label never names a count.
    EXPECT_EQ(m_pNew->GetLabel(), SingleNote() ? "&New Note" : "&New Sequence of 20 Notes");
    EXPECT_FALSE(m_pAutoRepeat->GetValue());
    // There are fifteen scale modes and twelve keys; index 2 must be the natural minor and index 7
    // the key picked above.
    EXPECT_EQ(m_pScaleMode->GetCount(), 15u);
    EXPECT_EQ(m_pScaleMode->GetSelection(), 2);
    EXPECT_EQ(m_pScaleMode->GetString(2), "Natural Minor/Aeolian");
    EXPECT_EQ(m_pKey->GetCount(), 12u);
    EXPECT_EQ(m_pKey->GetSelection(), 7);
    if (!SingleNote())
    {
        // Both beyond the document's placeholder range of 0..10.
        EXPECT_EQ(m_pCount->GetValue(), 20);
        // These limits, 1..20 and 2..24, are the ones the refusal messages quote.
        EXPECT_EQ(m_pCount->GetMin(), 1);
        EXPECT_EQ(m_pCount->GetMax(), 20);
        EXPECT_EQ(m_pJump->GetValue(), 24);
        EXPECT_EQ(m_pJump->GetMin(), 2);
        EXPECT_EQ(m_pJump->GetMax(), 24);
    }
    // Opening only shows settings; the first draw waits for New or a choice change.
    EXPECT_TRUE(PlayedKeys().empty()) << "nothing is drawn or played at opening";
}

TEST_P(PhraselloBothModesTest, SameAndShowMeNeedASequenceFirst)
{
    Open(GetParam());
    // Before any draw, both Same and Show Me answer with the same error box instead of playing or
    // naming notes.
    for (wxButton* pButton : {m_pSame, m_pShowMe})
    {
        const ShownMessageBox box = ClickForMessage(pButton);
        EXPECT_EQ(box.message, NOTHING_YET);
        EXPECT_EQ(box.caption, "D'oh!");
        EXPECT_EQ(box.style, ERROR_BOX);
    }
}

TEST_P(PhraselloBothModesTest, OneNoteWithoutRepetitionPlaysAtOnceAndSameRepeatsIt)
{
    Settings().m_nSequenceCount = 3;
    Open(GetParam());
    // SetCheckBox goes through the panel's handler, which stores the setting straight away.
    SetCheckBox(m_pAutoRepeat, false);
    EXPECT_FALSE(Settings().m_bAutoRepeat);
    if (!SingleNote())
    {
        // The label keeps the plural even for one note ("of 1 Notes").
        SetSpinCtrl(m_pCount, 1);
        EXPECT_EQ(m_pNew->GetLabel(), "&New Sequence of 1 Notes");
    }

    // One note with auto repeat off plays inside the click. With three notes and no repeat, New
    // opens the "Playing a Sequence" dialog instead (see the dialog cases).
    Click(m_pNew); // no dialog may open
    std::vector<int> keys = PlayedKeys();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_TRUE(Midi().NoNoteSounding()) << "played to its end before the click returned";
    Click(m_pSame);
    // Same replays the stored note, so the two note ons carry the same key.
    EXPECT_EQ(PlayedKeys(), std::vector<int>(2, keys[0]));

    const ShownMessageBox box = ShowMe();
    // The box names that single note; its caption depends on the mode.
    EXPECT_EQ(box.message, NoteNameOfKey(static_cast<std::int8_t>(keys[0])));
    EXPECT_EQ(box.caption, SingleNote() ? "Note Name" : "Sequence Notes");
    EXPECT_EQ(box.style, wxOK | wxICON_INFORMATION | wxCENTRE);
}

TEST_P(PhraselloBothModesTest, AScaleOrKeyChangeDrawsANewSequenceSilently)
{
    Open(GetParam());
    // A choice change draws a fresh sequence without sounding it.
    SelectChoice(m_pScaleMode, 1); // no message box and no dialog may open
    SelectChoice(m_pKey, 7);
    EXPECT_EQ(Settings().m_nScaleMode, 1u);
    EXPECT_EQ(Settings().m_nKeySignature, 7);
    EXPECT_TRUE(PlayedKeys().empty());

    // The sequence drawn is G major's.
    const ShownMessageBox box = ShowMe();
    // Splits the box text at spaces into single note names.
    const std::vector<std::string> names = [&]
    {
        std::vector<std::string> out;
        for (const wxString& name : wxSplit(box.message, ' '))
            out.push_back(name.utf8_string());
        return out;
    }();
    // Five notes in Phrasello, the count these tests leave unchanged here; one in Note Ravero.
    EXPECT_EQ(names.size(), SingleNote() ? 1u : 5u) << box.message;
    for (const std::string& name : names)
    {
        // Drops the trailing octave digit, so "F#4" gives "F#" and "A5" gives "A".
        const std::string pitch = name.substr(0, name.size() - 1);
        EXPECT_NE(pitch, "F") << box.message;
        // G major's only sharp is F#, so a name holds '#' exactly when its pitch is F#; plain F
        // must never appear.
        EXPECT_EQ(pitch.find('#') == std::string::npos, pitch != "F#") << box.message;
    }
}

TEST_P(PhraselloBothModesTest, APoolThatCannotGiveIsToldAndKeepsTheSequence)
{
    Settings().m_nSequenceCount = 2;
    Settings().m_bAutoRepeat = true;
    // C major between C#4 and A#4 holds D4 to A4, but no C.
    SetPool(41, 50, 1, 0);
    Open(GetParam());

    // The box returned is reused by the two refusals below, so its count grows with each one.
    ShownMessageBox box = ClickForMessage(m_pNew);
    EXPECT_EQ(box.message, NO_C_IN_RANGE);
    EXPECT_EQ(box.caption, "What are you thinking?");
    EXPECT_EQ(box.style, ERROR_BOX);
    EXPECT_EQ(ShowMe().message, NOTHING_YET) << "nothing was drawn";

    // D major there has its D: the key change to C finds the pool empty.
    SetPool(41, 50, 1, 2);
    ClickForDialog(m_pNew);
    const std::string inD = ShowMe().message;
    // Choosing C through the control redraws and is refused, yet the earlier D major sequence
    // survives.
    wxTEST_DIALOG(SelectChoice(m_pKey, 0), ExpectMessageBox(&box));
    EXPECT_EQ(box.caption, "What are you thinking?");
    EXPECT_EQ(box.message, NO_C_IN_RANGE);
    EXPECT_EQ(ShowMe().message, inD) << "the sequence stays as it was";
    EXPECT_EQ(Settings().m_nKeySignature, 0) << "the key is stored all the same";
    // Scale 5 on key C is refused too. A count of 3 means each of the three refusals showed
    // exactly one box.
    wxTEST_DIALOG(SelectChoice(m_pScaleMode, 5), ExpectMessageBox(&box));
    EXPECT_EQ(box.count, 3);
    EXPECT_EQ(ShowMe().message, inD);
}

TEST_P(PhraselloBothModesTest, NewInTheDialogDrawsAndPlaysANewSequence)
{
    Settings().m_nSequenceCount = 2;
    Open(GetParam());
    const std::size_t nCount = SingleNote() ? 1 : 2;
    // A fixed run of draws makes the two sequences below differ every time, not just by chance.
    ScriptedDraws draws; // a fixed run of draws
    std::vector<std::string> shownAtNew;
    {
        WhenModal<wxDialog> first(
            [&](wxDialog* pDialog)
            {
                // New in the dialog is pressed only after the first sequence has sounded in full.
                EXPECT_TRUE(WaitUntil([&] { return Midi().NoteOns().size() >= nCount; }));
                Click(pDialog, WAutoRepeatDlg::ID_NEW);
            });
        WhenModal<wxDialog> second(
            [&](wxDialog* pDialog)
            {
                // The second dialog waits for the second sequence before Stop ends the loop.
                EXPECT_TRUE(WaitUntil([&] { return Midi().NoteOns().size() >= 2 * nCount; }));
                Click(pDialog, wxID_OK);
            });
        Click(m_pNew);
        EXPECT_TRUE(first.Happened());
        EXPECT_TRUE(second.Happened());
    }
    const std::vector<int> keys = PlayedKeys();
    ASSERT_GE(keys.size(), 2 * nCount);
    // The first nCount note ons belong to the first draw and the next nCount to the second.
    const std::vector<int> firstKeys(keys.begin(), keys.begin() + nCount);
    const std::vector<int> secondKeys(keys.begin() + nCount, keys.begin() + 2 * nCount);
    EXPECT_NE(firstKeys, secondKeys);
    // Show Me names the latest sequence, the one New drew inside the dialog.
    EXPECT_EQ(ShowMe().message, NamesOf(secondKeys));
    EXPECT_TRUE(Midi().NoNoteSounding());

    // Stop and the close box come back with the same sequence.
    for (int nResult : {wxID_OK, wxID_CANCEL})
    {
        // Whether the dialog ends with OK or Cancel, Same leaves the stored sequence as it was.
        ClickForDialog(m_pSame, nResult);
        EXPECT_EQ(ShowMe().message, NamesOf(secondKeys));
    }
}

TEST_P(PhraselloBothModesTest, NewInTheDialogOnAPoolGrownEmptyEndsTheLoop)
{
    Settings().m_nSequenceCount = 3;
    Open(GetParam());
    ClickForDialog(m_pNew);
    const std::string before = ShowMe().message;

    // The pool loses its C after the sequence is drawn, so Same still plays the old notes.
    SetPool(41, 50, 1, 0); // no C, so no pool
    ShownPlayingDialog shown;
    ShownMessageBox box;
    // The dialog is ended with New; the redraw from the now-empty pool shows the refusal box and
    // opens no further dialog.
    wxTEST_DIALOG(Click(m_pSame), ExpectPlayingDialog(&shown, WAutoRepeatDlg::ID_NEW),
                  ExpectMessageBox(&box));
    EXPECT_EQ(shown.count, 1) << "no second dialog with nothing to play";
    EXPECT_EQ(box.caption, "What are you thinking?");
    // The failed redraw keeps the sequence that was played.
    EXPECT_EQ(ShowMe().message, before);
}

// The test names end in Phrasello or NoteRavero, after the mode.
INSTANTIATE_TEST_SUITE_P(Modes, PhraselloBothModesTest,
                         ::testing::Values(MODE_PHRASELLO, MODE_NOTE_RAVERO),
                         [](const ::testing::TestParamInfo<unsigned>& info)
                         { return info.param == MODE_PHRASELLO ? "Phrasello" : "NoteRavero"; });

struct DialogCase
{
    unsigned nMode;
    int nCount;
    bool bAutoRepeat;
    const char* pszTitle;
    // A null label also means the delay row is absent; both follow auto repeat.
    const char* pszNewLabel; // null: no New button and no delay row
};

class PhraselloDialogTest : public PhraselloTest, public ::testing::WithParamInterface<DialogCase>
{
};

TEST_P(PhraselloDialogTest, NewOpensThePlayingDialogOfTheMode)
{
    const DialogCase& c = GetParam();
    Settings().m_nSequenceCount = static_cast<std::uint8_t>(c.nCount);
    Settings().m_bAutoRepeat = c.bAutoRepeat;
    Open(c.nMode);
    const ShownPlayingDialog shown = ClickForDialog(m_pNew);
    EXPECT_EQ(shown.title, c.pszTitle);
    // The dialog belongs to the panel, not to the frame.
    EXPECT_EQ(shown.pParent, m_pPanel);
    EXPECT_EQ(shown.bNewButton, c.pszNewLabel != nullptr);
    EXPECT_EQ(shown.bDelayRow, c.pszNewLabel != nullptr);
    if (c.pszNewLabel)
    {
        EXPECT_EQ(shown.newLabel, c.pszNewLabel);
        // A delay of 4 is what the dialog shows when the test sets none.
        EXPECT_EQ(shown.nDelay, 4);
    }
    // Same goes through the same dialog as New.
    EXPECT_EQ(ClickForDialog(m_pSame).title, c.pszTitle) << "Same plays the same way";
}

// One Phrasello note with auto repeat still gets a repeating dialog. Note Ravero's New label keeps
// its mnemonic "&", while Phrasello's does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, PhraselloDialogTest,
    ::testing::Values(DialogCase{MODE_PHRASELLO, 1, true, "Repeating a Sequence", "New Sequence"},
                      DialogCase{MODE_PHRASELLO, 5, true, "Repeating a Sequence", "New Sequence"},
                      DialogCase{MODE_PHRASELLO, 3, false, "Playing a Sequence", nullptr},
                      DialogCase{MODE_NOTE_RAVERO, 5, true, "Repeating a Note", "&New Note"}),
    [](const ::testing::TestParamInfo<DialogCase>& info)
    {
        // Builds names such as Phrasello5Repeated or Phrasello3Once.
        return std::string(info.param.nMode == MODE_PHRASELLO ? "Phrasello" : "NoteRavero") +
               std::to_string(info.param.nCount) + (info.param.bAutoRepeat ? "Repeated" : "Once");
    });

TEST_F(PhraselloTest, ShowMeNamesTheSequenceThatPlayed)
{
    Settings().m_nSequenceCount = 3;
    Settings().m_bAutoRepeat = false;
    Open(MODE_PHRASELLO);
    {
        // With auto repeat off, the dialog ends once the notes have played, so the handler does
        // nothing.
        WhenModal<wxDialog> play([](wxDialog*) {}); // plays the notes and closes by itself
        Click(m_pNew);
        EXPECT_TRUE(play.Happened());
    }
    const std::vector<int> keys = PlayedKeys();
    ASSERT_EQ(keys.size(), 3u);
    const ShownMessageBox box = ShowMe();
    // Show Me lists exactly the keys that sounded, in the order they played.
    EXPECT_EQ(box.message, NamesOf(keys));
    EXPECT_EQ(box.caption, "Sequence Notes");
    EXPECT_EQ(box.style, wxOK | wxICON_INFORMATION | wxCENTRE);
}

TEST_F(PhraselloTest, ALengthChangeRelabelsNewButSameKeepsTheOldSequence)
{
    Settings().m_nSequenceCount = 3;
    Open(MODE_PHRASELLO);
    ClickForDialog(m_pNew);
    const std::string before = ShowMe().message;
    EXPECT_EQ(wxSplit(before, ' ').size(), 3u);

    // A new length is stored and relabels New at once.
    SetSpinCtrl(m_pCount, 7);
    EXPECT_EQ(Settings().m_nSequenceCount, 7);
    EXPECT_EQ(m_pNew->GetLabel(), "&New Sequence of 7 Notes");
    // The interval size is stored too, but it is not part of the label.
    SetSpinCtrl(m_pJump, 3);
    EXPECT_EQ(Settings().m_nRandomIntervalSize, 3);
    EXPECT_EQ(m_pNew->GetLabel(), "&New Sequence of 7 Notes");

    ClickForDialog(m_pSame);
    // Same keeps the three-note sequence; only New draws with the new length.
    EXPECT_EQ(ShowMe().message, before);
    ClickForDialog(m_pNew);
    EXPECT_EQ(wxSplit(ShowMe().message, ' ').size(), 7u);
}

TEST_F(PhraselloTest, SpinValuesOutOfRangeAreRefused)
{
    Open(MODE_PHRASELLO);
    struct Case
    {
        wxSpinCtrl* pSpin;
        int nValue;
        const char* pszMessage;
    };
    const char* const pszLength = "Random sequence length must be 1 to 20 notes.";
    const char* const pszJump = "Maximum random interval size must be 2 to 24 halftones.";
    // One value on each side of both ranges: 0 and 21 for the length, 1 and 25 for the jump.
    for (const Case& c : {Case{m_pCount, 0, pszLength}, Case{m_pCount, 21, pszLength},
                          Case{m_pJump, 1, pszJump}, Case{m_pJump, 25, pszJump}})
    {
        // What the control hands on when a user types past its range.
        wxSpinEvent event(wxEVT_SPINCTRL, c.pSpin->GetId());
        event.SetEventObject(c.pSpin);
        event.SetPosition(c.nValue);
        ShownMessageBox box;
        // The event is sent to the control directly, bypassing the clamping that typing through
        // the spin would get.
        wxTEST_DIALOG(c.pSpin->HandleWindowEvent(event), ExpectMessageBox(&box));
        EXPECT_EQ(box.message, c.pszMessage);
        EXPECT_EQ(box.caption, "D'oh!");
        // The toolkit gives a box that names no icon the information icon.
        EXPECT_EQ(box.style, wxOK | wxCENTRE | wxICON_INFORMATION);
    }
    // After four refusals, the settings and the label still hold their earlier 5 and 12.
    EXPECT_EQ(Settings().m_nSequenceCount, 5);
    EXPECT_EQ(Settings().m_nRandomIntervalSize, 12);
    EXPECT_EQ(m_pNew->GetLabel(), "&New Sequence of 5 Notes");
}

// A pool from which New draws a sequence, or the reason it cannot.
struct PoolCase
{
    const char* pszName;
    unsigned nMode;
    int nLow, nHigh;
    unsigned nScale;
    int nKey;
    int nJump;
    int nCount;
    // The largest raw value, 32767, picks the highest usable note and 0 the lowest.
    std::int32_t nFirstDraw; // the first raw draw, which picks the first note
    int nFirstKey;           // the note it picks; 0 when New is refused
    // When true, the panel's draw is also compared with RandomSequence over the whole pool.
    bool bEveryNoteUsable;   // every pool note has another within the jump
    const char* pszRefusal;  // what New says instead
};

class PhraselloPoolTest : public PhraselloTest, public ::testing::WithParamInterface<PoolCase>
{
protected:
    // Maps each name back to its key by scanning keys 1 to 88. A name that matches no key adds
    // nothing, which the size check later catches.
    static std::vector<int> KeysOfNames(const std::string& names)
    {
        std::vector<int> keys;
        for (const wxString& name : wxSplit(names, ' '))
            for (int nKey = 1; nKey <= 88; ++nKey)
                if (name == NoteNameOfKey(static_cast<std::int8_t>(nKey)))
                    keys.push_back(nKey);
        return keys;
    }
};

TEST_P(PhraselloPoolTest, NewDrawsWheneverTheWalkCanGoOnAndSaysWhatToChangeOtherwise)
{
    const PoolCase& c = GetParam();
    // The pool and limits are set before Open, so the panel starts from them.
    SetPool(c.nLow, c.nHigh, c.nScale, c.nKey);
    Settings().m_nRandomIntervalSize = static_cast<std::int8_t>(c.nJump);
    Settings().m_nSequenceCount = static_cast<std::uint8_t>(c.nCount);
    Settings().m_bAutoRepeat = true;
    Open(c.nMode);
    // Counts assertion failures during the draw; none may occur.
    AssertCatcher catcher;

    if (c.pszRefusal)
    {
        // On a refused pool, New shows only its box and Show Me still reports that nothing was
        // drawn.
        const ShownMessageBox box = ClickForMessage(m_pNew);
        EXPECT_EQ(box.message, c.pszRefusal);
        EXPECT_EQ(box.caption, "What are you thinking?");
        EXPECT_EQ(ShowMe().message, NOTHING_YET);
        return;
    }

    std::string drawn;
    int nDraws = 0;
    {
        // Only the first raw draw is scripted. Count records how many draws New used, and the
        // scope ends before the reference draw below scripts its own run.
        ScriptedDraws draws({c.nFirstDraw});
        ClickForDialog(m_pNew);
        nDraws = draws.Count();
        drawn = ShowMe().message;
    }
    const std::vector<int> keys = KeysOfNames(drawn);
    // Note Ravero gives one note even when the case sets a count of 5.
    const std::size_t nCount = c.nMode == MODE_NOTE_RAVERO ? 1 : c.nCount;
    ASSERT_EQ(keys.size(), nCount) << drawn;
    EXPECT_EQ(keys[0], c.nFirstKey) << drawn;
    for (std::size_t i = 0; i < keys.size(); ++i)
    {
        const bool bInPool =
            std::any_of(g_candidateNotes.begin(), g_candidateNotes.end(),
                        [&](const WNote& note) { return note.m_pNoteInfo->nPianoKey == keys[i]; });
        EXPECT_TRUE(bInPool) << drawn;
        if (i > 0)
        {
            const int nStep = std::abs(keys[i] - keys[i - 1]);
            // Consecutive notes must differ by 1 up to the jump; a repeated note, a step of 0,
            // fails.
            EXPECT_TRUE(nStep >= 1 && nStep <= c.nJump) << drawn;
        }
    }
    if (c.bEveryNoteUsable)
    {
        // Exactly the draw of the whole pool, from the same raw draws.
        ScriptedDraws draws({c.nFirstDraw});
        WNoteArray expected;
        // Both draws start from the same first raw draw, so the keys and the number of generator
        // calls must match.
        g_candidateNotes.RandomSequence(expected, static_cast<std::uint32_t>(nCount),
                                        static_cast<std::int8_t>(c.nJump));
        std::vector<int> expectedKeys;
        for (const WNote& note : expected)
            expectedKeys.push_back(note.m_pNoteInfo->nPianoKey);
        EXPECT_EQ(keys, expectedKeys);
        EXPECT_EQ(nDraws, draws.Count()) << "the same calls of the generator";
    }
    // The walk never reaches a note with no neighbour left within the jump.
    EXPECT_EQ(catcher.Count(), 0u) << "the walk never runs dry";
}

// C2..C6 is the default range. The largest first draw picks the highest usable note, the
// smallest the lowest.
const PoolCase kPoolCases[] = {
    // C6 has no note within 2 half steps (A5 is 3 below): the walk starts from A5 at most.
    {"PentatonicOnTheDefaultRange", MODE_PHRASELLO, 16, 64, 8, 0, 2, 5, 32767, 61, false, nullptr},
    // Nor has C2 (E flat 2 is 3 above).
    {"BluesOnTheDefaultRange", MODE_PHRASELLO, 16, 64, 5, 0, 2, 5, 0, 19, false, nullptr},
    {"ChromaticOnTheDefaultRange", MODE_PHRASELLO, 16, 64, 0, 0, 2, 20, 32767, 64, true, nullptr},
    {"GMajorWideJump", MODE_PHRASELLO, 16, 64, 1, 7, 24, 20, 0, 16, true, nullptr},
    {"TwoNotesJustInReach", MODE_PHRASELLO, 49, 52, 8, 0, 3, 4, 0, 49, true, nullptr},
    // One note needs no neighbour: C6 can be it.
    {"OneNoteOfPhrasello", MODE_PHRASELLO, 16, 64, 8, 0, 2, 1, 32767, 64, true, nullptr},
    {"OneNoteOfNoteRavero", MODE_NOTE_RAVERO, 16, 64, 8, 0, 2, 5, 32767, 64, true, nullptr},
    {"NoteRaveroOnAOneNotePool", MODE_NOTE_RAVERO, 40, 40, 0, 0, 2, 5, 0, 40, true, nullptr},
    {"PhraselloOnAOneNotePool", MODE_PHRASELLO, 40, 40, 0, 0, 2, 2, 0, 0, false, POOL_TOO_SMALL},
    // A4 and C5 lie 3 half steps apart: the jump is to blame, not the range.
    {"NoTwoNotesWithinTheJump", MODE_PHRASELLO, 49, 52, 8, 0, 2, 3, 0, 0, false,
     "No two notes of this scale in your range lie within 2 half steps. Raise the biggest note "
     "jump to 3."},
    {"NoRootInRange", MODE_NOTE_RAVERO, 41, 50, 1, 0, 2, 1, 0, 0, false, NO_C_IN_RANGE},
};

INSTANTIATE_TEST_SUITE_P(, PhraselloPoolTest, ::testing::ValuesIn(kPoolCases),
                         [](const auto& info) { return std::string(info.param.pszName); });

// With a jump of 2 on the default range, every scale and key pair must still give a draw.
TEST_F(PhraselloTest, NoScaleOrKeyOnTheDefaultRangeIsRefusedAtTheSmallestJump)
{
    Settings().m_nRandomIntervalSize = 2;
    Open(MODE_PHRASELLO);
    AssertCatcher catcher;
    // A refusal would be a message box, which fails the test.
    for (unsigned nScale = 0; nScale < g_ctScaleRules; ++nScale)
        for (unsigned nKey = 0; nKey < g_ctKeySignatures; ++nKey)
        {
            SelectChoice(m_pScaleMode, static_cast<int>(nScale));
            SelectChoice(m_pKey, static_cast<int>(nKey));
        }
    EXPECT_EQ(catcher.Count(), 0u);
    // The last draw still holds the full five notes.
    EXPECT_EQ(wxSplit(ShowMe().message, ' ').size(), 5u);
}
} // namespace
