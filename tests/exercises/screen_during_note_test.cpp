// What the screen shows while a note plays on the UI thread: the X server's own pixels, taken
// on a thread of the test's own during the note, after a real click on the real button.
#include "recognition_test_util.h"

#include "app/config_dlg.h"
#include "exercises/auto_repeat_dlg.h"
#include "exercises/ravero_panel.h"
#include "support/screen_grab.h"

#include <wx/button.h>
#include <wx/choice.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>

namespace
{

// Takes a picture of a screen area once the next note has begun, from a thread of its own: the
// note blocks the UI thread.
class PictureDuringNextNote
{
public:
    PictureDuringNextNote(const WMidiRecorder& midi, const wxRect& rect)
        : m_thread(
              [this, &midi, rect, nOns = midi.NoteOns().size(), nOffs = midi.NoteOffs().size()]
              {
                  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                  while (midi.NoteOns().size() == nOns &&
                         std::chrono::steady_clock::now() < deadline)
                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                  if (midi.NoteOns().size() == nOns)
                      return;
                  m_picture = GrabScreen(rect);
                  m_bDuringNote = midi.NoteOffs().size() == nOffs;
                  m_bTaken = true;
              })
    {
    }
    ~PictureDuringNextNote() { Join(); }

    bool Taken() const { return m_bTaken; }
    // The picture, once the thread has ended; empty when no note began.
    const std::optional<ScreenPicture>& Picture()
    {
        Join();
        return m_picture;
    }
    // Whether it was taken before the note ended.
    bool DuringNote()
    {
        Join();
        return m_bDuringNote;
    }

private:
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    std::optional<ScreenPicture> m_picture;
    bool m_bDuringNote = false;
    std::atomic<bool> m_bTaken = false;
    std::thread m_thread;
};

struct DuringNoteCase
{
    const char* pszName;
    int nMode;
    const char* pszSettings;
    // Brings the panel into the state before the press; may play.
    std::function<void(wxWindow* pPanel)> prepare;
    const char* pszButton; // pressed with the mouse
    // The control compared before, during and after the note; null: the whole panel.
    const char* pszWatched;
    bool bTextsChange; // the press changes texts on the watched area
};

class ScreenDuringNoteTest : public RecognitionTest,
                             public ::testing::WithParamInterface<DuringNoteCase>
{
};

TEST_P(ScreenDuringNoteTest, ShowsTheNewTextsWhileTheNoteSounds)
{
    const DuringNoteCase& c = GetParam();
    LoadSettingsFile(c.pszSettings);
    wxWindow* pPanel = OpenModePanel<WRaveroPanel>(c.nMode);
    ASSERT_TRUE(pPanel);
    wxWindow* pFrame = pPanel->GetParent();
    if (c.prepare)
        c.prepare(pPanel);
    auto* pButton = FindControl<wxButton>(pPanel, c.pszButton);
    ASSERT_TRUE(pButton);
    wxWindow* pWatched = c.pszWatched ? FindWindowByXrcName(pPanel, c.pszWatched) : pPanel;
    ASSERT_TRUE(pWatched);
    const wxRect watchedRect = pWatched->GetScreenRect();
    // The whole window too, for a look by eye.
    const wxRect frameRect = pFrame->GetScreenRect().Union(watchedRect);
    const ScreenPicture before = SettledScreen(watchedRect);

    // A playing dialog plays on its own thread and waits for the picture before it stops.
    PictureDuringNextNote during(Midi(), frameRect);
    WhenModal<WAutoRepeatDlg> stop(
        [&](WAutoRepeatDlg* pDialog)
        {
            EXPECT_TRUE(WaitUntil([&] { return during.Taken(); }));
            Click(pDialog, wxID_OK);
        });
    ClickWithMouse(pButton);
    ASSERT_TRUE(WaitUntil([&] { return during.Taken() && Midi().NoNoteSounding(); }))
        << Midi().Describe();
    ASSERT_TRUE(during.Picture());
    EXPECT_TRUE(during.DuringNote()) << "the picture came after the note";
    during.Picture()->Save(std::string("during-note-") + c.pszName + ".png");

    const ScreenPicture duringWatched = during.Picture()->Crop(watchedRect);
    const ScreenPicture after = SettledScreen(watchedRect);
    EXPECT_EQ(CountStrongDifferences(duringWatched, after), 0)
        << "during the note the screen still showed what it shows only afterwards";
    if (c.bTextsChange)
    {
        EXPECT_GT(CountStrongDifferences(before, duringWatched), 0)
            << "the new texts did not reach the screen before the note";
    }
}

void PickBeforePlaying(wxWindow* pPanel)
{
    SelectChoice(FindControl<wxChoice>(pPanel, "IDC_NOTE"), 0);
}

void AskAndGiveUp(wxWindow* pPanel)
{
    Click(FindControl<wxButton>(pPanel, "IDB_PLAY"));
    Click(FindControl<wxButton>(pPanel, "IDB_TELL_ME"));
}

const DuringNoteCase kDuringNoteCases[] = {
    {"NoteRecognitionFirstQuestion", 0, "", nullptr, "IDB_PLAY_NOTE", nullptr, true},
    {"NoteRecognitionAfterAComplaint", 0, "", PickBeforePlaying, "IDB_PLAY_NOTE", nullptr, true},
    {"IntervalRecognitionFirstQuestion", 1, "", nullptr, "IDB_PLAY", nullptr, true},
    {"IntervalRecognitionAfterGivingUp", 1, "", AskAndGiveUp, "IDB_PLAY", nullptr, true},
    // The playing dialog covers the middle of the panel.
    {"ScaleRecognition", 2, "", nullptr, "IDB_PLAY", "IDB_PLAY", true},
    {"PhraselloOneNote", 3, "SequenceCount=1\nAutoRepeat=0\n", nullptr, "IDB_NEW_SEQUENCE", nullptr,
     false},
    {"NoteRavero", 5, "AutoRepeat=0\n", nullptr, "IDB_NEW_SEQUENCE", nullptr, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, ScreenDuringNoteTest, ::testing::ValuesIn(kDuringNoteCases),
                         [](const auto& info) { return std::string(info.param.pszName); });

class ScreenDuringRangeTest : public RecognitionTest
{
};

TEST_F(ScreenDuringRangeTest, SetupShowsTheNoteJustChosenWhileTheRangePlays)
{
    WFrame* pFrame = ShowMainFrame();
    std::optional<PictureDuringNextNote> during;
    wxRect dialogRect;
    ScreenPicture settled;
    WhenModal<WConfigDlg> user(
        [&](WConfigDlg* pDlg)
        {
            dialogRect = pDlg->GetScreenRect();
            wxChoice* pLowest = nullptr;
            for (wxWindow* pChild : pDlg->GetChildren())
                if (auto* pChoice = dynamic_cast<wxChoice*>(pChild); pChoice && !pLowest)
                    pLowest = pChoice;
            wxWindow* pPlay = pDlg->FindWindow(WConfigDlg::ID_PLAY_RANGE);
            if (!pLowest || !pPlay)
            {
                ADD_FAILURE() << "no lowest note or no Play Range";
                Click(pDlg, wxID_CANCEL);
                return;
            }
            const wxPoint choice = pLowest->GetScreenRect().GetPosition() + pLowest->GetSize() / 2;
            const wxPoint play = pPlay->GetScreenRect().GetPosition() + pPlay->GetSize() / 2;
            (void)SettledScreen(dialogRect);
            // The wheel on the lowest note, then a click on Play Range, both before the UI
            // thread takes input again (as while a note plays): GTK handles the lot before it
            // would paint.
            during.emplace(Midi(), dialogRect);
            const std::string command =
                wxString::Format("xdotool mousemove %d %d click 5 mousemove %d %d click 1",
                                 choice.x, choice.y, play.x, play.y)
                    .utf8_string();
            EXPECT_EQ(std::system(command.c_str()), 0);
            EXPECT_TRUE(WaitUntil([&] { return during->Taken() && Midi().NoteOns().size() == 2; }));
            EXPECT_TRUE(WaitUntil([&] { return Midi().NoNoteSounding(); }));
            EXPECT_EQ(pLowest->GetSelection(), 16) << "the wheel chose the next note";
            settled = SettledScreen(dialogRect);
            Click(pDlg, wxID_CANCEL);
        });
    ASSERT_TRUE(ChooseMenuItem(pFrame, ID_SETUP));
    ASSERT_TRUE(user.Happened());
    ASSERT_TRUE(during && during->Picture());
    EXPECT_TRUE(during->DuringNote());
    during->Picture()->Save("during-note-SetupPlayRange.png");
    EXPECT_EQ(CountStrongDifferences(*during->Picture(), settled), 0)
        << "during the notes the screen still showed the note chosen before";
}

} // namespace
