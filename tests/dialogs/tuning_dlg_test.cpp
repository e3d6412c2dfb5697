/*
 * Tests the tuning-note dialog opened from the frame's menu. On opening it silences all notes and
 * sounds the stored tuning note, A4 (MIDI 69) or B flat 4 (MIDI 70); the first time it also sends
 * the program change named OBOE. Changing the radio choice switches the sounding note and updates
 * the setting in memory only, and each way out ends with a single all-notes-off. Each test runs
 * through OpenTuningDialog, which clears the MIDI record, checks that the dialog is centred on the
 * frame, and runs the test's action inside the modal loop.
 */
#include "support/window_test.h"

#include <wx/radiobox.h>

#include <cstdint>
#include <vector>

#include "app/app.h"
#include "app/frame.h"
#include "app/tuning_dlg.h"
#include "dialogs/dialog_checks.h"
#include "model/note_array.h"
#include "settings/data_store.h"

namespace
{

using Messages = std::vector<std::uint32_t>;

// 0xB0 with controller 123 is the MIDI All Notes Off message; 0xC0 is a program change and 0x90 a
// note-on at velocity 64.
const std::uint32_t ALL_NOTES_OFF = WMidiRecorder::Pack(0xB0, 123, 0);
const std::uint32_t OBOE = WMidiRecorder::Pack(0xC0, 68, 0);
const std::uint32_t NOTE_ON_A4 = WMidiRecorder::Pack(0x90, 69, 64);
const std::uint32_t NOTE_ON_B_FLAT4 = WMidiRecorder::Pack(0x90, 70, 64);

wxRadioBox* RadioBoxOf(wxDialog* pDlg)
{
    // Found by id; dynamic_cast gives null if that window is not a radio box.
    return dynamic_cast<wxRadioBox*>(pDlg->FindWindow(WTuningDlg::ID_RADIO_BOX));
}

class TuningDlgTest : public WindowTest
{
protected:
    // Opens the dialog from the frame's menu; action runs inside its modal loop and must end
    // it. Returns once the dialog is gone.
    void OpenTuningDialog(const std::function<void(WTuningDlg*)>& action)
    {
        // The main frame is shown once per test and reused for later openings.
        if (!m_pFrame)
            m_pFrame = ShowMainFrame();
        // Cleared before opening, so each expected list starts with what the opening sends.
        Midi().Clear();
        WhenModal<WTuningDlg> user(
            [&](WTuningDlg* pDlg)
            {
                ExpectCentredOnFrame(pDlg, m_pFrame);
                action(pDlg);
            });
        ASSERT_TRUE(ChooseMenuItem(m_pFrame, ID_TUNING_NOTE));
        EXPECT_TRUE(user.Happened());
    }

    WFrame* m_pFrame = nullptr;
};

TEST_F(TuningDlgTest, HoldsTheStoredNoteFromTheStart)
{
    struct Case
    {
        bool bIsA;
        int nSelection;
        std::uint32_t nNoteOn;
    } const aCases[] = {
        {true, 0, NOTE_ON_A4},
        {false, 1, NOTE_ON_B_FLAT4},
    };
    for (const Case& c : aCases)
    {
        SCOPED_TRACE(c.bIsA);
        // Set in memory before opening, so the dialog must read it when it starts.
        Settings().m_bTuningNoteIsA = c.bIsA;
        // The first time the oboe must be chosen; the second time it still is.
        for (const Messages& expected :
             {Messages{ALL_NOTES_OFF, OBOE, c.nNoteOn}, Messages{ALL_NOTES_OFF, c.nNoteOn}})
        {
            OpenTuningDialog(
                [&](WTuningDlg* pDlg)
                {
                    EXPECT_EQ(RadioBoxOf(pDlg)->GetSelection(), c.nSelection);
                    // Pending events are handled first, so any messages they send are recorded
                    // before the comparison.
                    FlushEvents();
                    EXPECT_EQ(Midi().Messages(), expected) << Midi().Describe();
                    Click(pDlg, wxID_OK);
                });
            EXPECT_EQ(Midi().Messages().back(), ALL_NOTES_OFF);
            EXPECT_TRUE(Midi().NoNoteSounding());
        }
        // The piano program change this causes makes the next case's first opening send the oboe
        // program change again.
        WNote(40).Play(false); // so that the next case starts on the piano again
    }
}

TEST_F(TuningDlgTest, SwitchesNoteOnlyWhenTheChoiceChanges)
{
    OpenTuningDialog(
        [&](WTuningDlg* pDlg)
        {
            SaveDialogScreenshot(pDlg, "tuning.png");
            wxRadioBox* pRadioBox = RadioBoxOf(pDlg);
            struct Step
            {
                int nSelection;
                Messages expected;
                bool bIsA;
            } const aSteps[] = {
                {1, {ALL_NOTES_OFF, ALL_NOTES_OFF, NOTE_ON_B_FLAT4}, false}, {1, {}, false},
                {0, {ALL_NOTES_OFF, ALL_NOTES_OFF, NOTE_ON_A4}, true},       {0, {}, true},
                {1, {ALL_NOTES_OFF, ALL_NOTES_OFF, NOTE_ON_B_FLAT4}, false},
            };
            for (const Step& step : aSteps)
            {
                Midi().Clear();
                SelectRadioBox(pRadioBox, step.nSelection);
                EXPECT_EQ(Midi().Messages(), step.expected) << Midi().Describe();
                EXPECT_EQ(Settings().m_bTuningNoteIsA, step.bIsA);
            }
            Click(pDlg, wxID_OK);
        });
    // Kept in memory after the dialog, not written yet.
    EXPECT_FALSE(Settings().m_bTuningNoteIsA);
    // The choice is not written to the settings file.
    EXPECT_TRUE(ReadSettingsFile().empty());
    EXPECT_TRUE(Midi().NoNoteSounding());
}

TEST_F(TuningDlgTest, EveryWayOutSilencesTheNote)
{
    enum class Leave
    {
        STOP,
        CLOSE_BOX,
        ESCAPE
    };
    for (Leave how : {Leave::STOP, Leave::CLOSE_BOX, Leave::ESCAPE})
    {
        SCOPED_TRACE(static_cast<int>(how));
        OpenTuningDialog(
            [&](WTuningDlg* pDlg)
            {
                // The opening's messages are flushed and then cleared, so only what the way out
                // sends is compared.
                FlushEvents();
                Midi().Clear();
                if (how == Leave::STOP)
                    Click(pDlg, wxID_OK);
                else if (how == Leave::CLOSE_BOX)
                    pDlg->Close();
                else
                {
                    wxKeyEvent escape(wxEVT_CHAR_HOOK);
                    escape.m_keyCode = WXK_ESCAPE;
                    escape.SetEventObject(pDlg);
                    pDlg->GetEventHandler()->ProcessEvent(escape);
                }
            });
        EXPECT_EQ(Midi().Messages(), Messages{ALL_NOTES_OFF}) << Midi().Describe();
    }
}

TEST_F(TuningDlgTest, TheNextExerciseNoteIsOnThePianoAgain)
{
    OpenTuningDialog([](WTuningDlg* pDlg) { Click(pDlg, wxID_OK); });
    Midi().Clear();
    WNote(40).Play(false);
    // Key 40 plays MIDI note 60 after a program change to 0, and Play(false) ends it with a
    // note-off.
    const Messages expected = {WMidiRecorder::Pack(0xC0, 0, 0), WMidiRecorder::Pack(0x90, 60, 64),
                               WMidiRecorder::Pack(0x80, 60, 0)};
    EXPECT_EQ(Midi().Messages(), expected) << Midi().Describe();
}

} // namespace
