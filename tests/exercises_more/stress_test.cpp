// A long random run of user actions across all six modes and their dialogs, on the recording
// device: nothing may crash, assert, hang or leave a note sounding.
//
// Reproducible: PHRASELLO_STRESS_SEED picks the run (the seed is printed);
// PHRASELLO_STRESS_SECONDS bounds its length (default 20); PHRASELLO_STRESS_VERBOSE=1 prints
// every step.
#include "app/app.h"
#include "app/frame.h"
#include "exercises/auto_repeat_dlg.h"
#include "exercises/ravero_panel.h"
#include "settings/data_store.h"
#include "support/scripted_draws.h"
#include "support/window_test.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/radiobox.h>
#include <wx/spinctrl.h>
#include <wx/timer.h>
#include <wx/xrc/xmlres.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

// An unset or empty variable gives nDefault; text that is not a number gives 0 through strtoul.
unsigned EnvNumber(const char* pszName, unsigned nDefault)
{
    const char* pszValue = getenv(pszName);
    return pszValue && *pszValue ? static_cast<unsigned>(strtoul(pszValue, nullptr, 10)) : nDefault;
}

// The run's own journal, so a failure or a hang says what led to it.
class Journal
{
public:
    // Every entry counts as progress for the watchdog, which reads the time from its own thread;
    // hence the lock.
    void Add(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(line);
        m_lastProgress = Clock::now();
    }
    std::string Tail(std::size_t nLines) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::string text;
        // Clamps the start so that asking for more lines than exist, such as SIZE_MAX, returns the
        // whole journal.
        const std::size_t nStart = m_lines.size() > nLines ? m_lines.size() - nLines : 0;
        for (std::size_t i = nStart; i < m_lines.size(); i++)
            text += "  " + m_lines[i] + "\n";
        return text;
    }
    Clock::time_point LastProgress() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lastProgress;
    }

private:
    // mutable so that the const readers Tail and LastProgress can lock it.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
    // Starts at construction, so the watchdog's sixty seconds count from the journal's creation
    // until the first entry.
    Clock::time_point m_lastProgress = Clock::now();
};

// Ends a run that stops moving: a hang must fail, not wait for the test runner.
class Watchdog
{
public:
    // The thread starts in the initializer. m_bStop is declared before m_thread, so it is already
    // constructed when Watch first reads it.
    Watchdog(const Journal& journal, unsigned nSeed)
        : m_thread([this, &journal, nSeed] { Watch(journal, nSeed); })
    {
    }
    ~Watchdog()
    {
        // Watch checks the flag every 200 ms, so the join waits about that long at most.
        m_bStop = true;
        m_thread.join();
    }

private:
    void Watch(const Journal& journal, unsigned nSeed)
    {
        while (!m_bStop)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (Clock::now() - journal.LastProgress() > std::chrono::seconds(60))
            {
                fprintf(stderr, "stress run with seed %u hangs; its last steps:\n%s", nSeed,
                        journal.Tail(30).c_str());
                // _Exit ends the process without destructors or exit handlers, since the main
                // thread is stuck and could not unwind. Exit code 3 marks the hang.
                std::_Exit(3);
            }
        }
    }

    // Atomic because the destructor sets it on the test thread while Watch reads it on the
    // watchdog thread.
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
};

// Answers every message box at once and lets every other dialog run for real, ending it at a
// random moment in a random way (Stop, Escape, the close box, New, OK or Cancel) unless it
// ends by itself first.
class RandomDialogEnder : public wxModalDialogHook
{
public:
    RandomDialogEnder(std::mt19937& rng, Journal& journal) : m_rng(rng), m_journal(journal)
    {
        // The hook is active for this object's lifetime. StressRun::Run creates it on its stack,
        // so dialogs outside the run are not intercepted.
        Register();
    }
    ~RandomDialogEnder() override
    {
        Unregister();
        // Stops any timers still pending so that none fires for a dialog after the run ends.
        for (auto& pTimer : m_timers)
            pTimer->Stop();
    }

    int nMessageBoxes = 0;
    int nDialogs = 0;

protected:
    int Enter(wxDialog* pDialog) override
    {
        if (auto* pBox = dynamic_cast<wxMessageDialog*>(pDialog))
        {
            ++nMessageBoxes;
            m_journal.Add("  message box \"" + pBox->GetCaption().utf8_string() + "\"");
            // Returning an id other than wxID_NONE makes the modal call return it without showing
            // the box.
            return wxID_OK;
        }
        // Each non-message dialog gets a fresh serial. It tells timers apart when a later dialog
        // reuses a closed one's address.
        ++nDialogs;
        const unsigned nSerial = ++m_nSerial;
        m_journal.Add("  dialog " + std::to_string(nSerial) + " \"" +
                      pDialog->GetTitle().utf8_string() + "\" opens");
        // The harness runs a dialog for real only when a test waits for it.
        m_whens.push_back(std::make_unique<WhenModal<wxDialog>>([this, nSerial](wxDialog* pShown)
                                                                { ScheduleEnd(pShown, nSerial); }));
        // wxID_NONE lets the dialog show normally. The WhenModal just stored stays alive in
        // m_whens for the whole run.
        return wxID_NONE;
    }
    void Exit(wxDialog* pDialog) override
    {
        auto it = m_open.find(pDialog);
        // Only dialogs that ScheduleEnd registered are tracked. Others, and dialogs already
        // closed, are ignored here.
        if (it == m_open.end())
            return;
        m_journal.Add("  dialog " + std::to_string(it->second.nSerial) + " closed");
        // A dialog that ended by itself cancels its pending random end.
        it->second.pTimer->Stop();
        m_open.erase(it);
    }

private:
    struct Open
    {
        unsigned nSerial;
        wxTimer* pTimer;
    };

    void ScheduleEnd(wxDialog* pDialog, unsigned nSerial)
    {
        auto pTimer = std::make_unique<wxTimer>();
        // The end comes 0 to 1500 ms after the dialog is shown. nWay picks one of the six branches
        // in End.
        const int nDelay = std::uniform_int_distribution<int>(0, 1500)(m_rng);
        const int nWay = std::uniform_int_distribution<int>(0, 5)(m_rng);
        pTimer->Bind(wxEVT_TIMER,
                     [this, pDialog, nSerial, nWay](wxTimerEvent&)
                     {
                         auto it = m_open.find(pDialog);
                         // The serial check keeps a timer from ending a newer dialog that got the
                         // same address after the old one closed.
                         if (it != m_open.end() && it->second.nSerial == nSerial)
                             End(pDialog, nSerial, nWay);
                     });
        m_open[pDialog] = Open{nSerial, pTimer.get()};
        pTimer->StartOnce(nDelay);
        // The timers are owned here until destruction, and Exit only stops them, so the raw
        // pointer in m_open stays valid.
        m_timers.push_back(std::move(pTimer));
    }

    static bool HasButton(wxDialog* pDialog, int nId)
    {
        return dynamic_cast<wxButton*>(pDialog->FindWindow(nId)) != nullptr;
    }

    void End(wxDialog* pDialog, unsigned nSerial, int nWay)
    {
        const std::string strSerial = "  dialog " + std::to_string(nSerial);
        // nWay picks a preferred way, and a dialog lacking that button falls through to a later
        // branch. For example, nWay 0 without a New button closes by the close box, and nWay 3
        // without Cancel presses OK if there is one.
        if (nWay == 0 && HasButton(pDialog, WAutoRepeatDlg::ID_NEW) &&
            dynamic_cast<WAutoRepeatDlg*>(pDialog))
        {
            m_journal.Add(strSerial + ": New");
            Click(pDialog, WAutoRepeatDlg::ID_NEW);
        }
        else if (nWay <= 1)
        {
            m_journal.Add(strSerial + ": close box");
            pDialog->Close();
        }
        else if (nWay == 2)
        {
            m_journal.Add(strSerial + ": Escape");
            // Sent as wxEVT_CHAR_HOOK to the dialog itself, the event a dialog handles Escape
            // from.
            wxKeyEvent event(wxEVT_CHAR_HOOK);
            event.m_keyCode = WXK_ESCAPE;
            event.SetEventObject(pDialog);
            pDialog->HandleWindowEvent(event);
        }
        else if (nWay == 3 && HasButton(pDialog, wxID_CANCEL))
        {
            m_journal.Add(strSerial + ": Cancel");
            Click(pDialog, wxID_CANCEL);
        }
        else if (HasButton(pDialog, wxID_OK))
        {
            m_journal.Add(strSerial + ": OK/Stop");
            Click(pDialog, wxID_OK);
        }
        else
        {
            m_journal.Add(strSerial + ": close box");
            pDialog->Close();
        }
    }

    std::mt19937& m_rng;
    Journal& m_journal;
    unsigned m_nSerial = 0;
    std::map<wxDialog*, Open> m_open;
    std::vector<std::unique_ptr<wxTimer>> m_timers;
    std::vector<std::unique_ptr<WhenModal<wxDialog>>> m_whens;
};

// The controls of a window and its descendants that a user can work.
void CollectControls(wxWindow* pWindow, std::vector<wxWindow*>& controls)
{
    for (wxWindow* pChild : pWindow->GetChildren())
    {
        // Recursion goes only into children that are not controls, so the parts inside a radio box
        // or spin control are never collected on their own.
        if (dynamic_cast<wxButton*>(pChild) || dynamic_cast<wxChoice*>(pChild) ||
            dynamic_cast<wxListBox*>(pChild) || dynamic_cast<wxCheckBox*>(pChild) ||
            dynamic_cast<wxRadioBox*>(pChild) || dynamic_cast<wxSpinCtrl*>(pChild))
            controls.push_back(pChild);
        else
            CollectControls(pChild, controls);
    }
}

class StressRun
{
public:
    StressRun(unsigned nSeed, Journal& journal) : m_rng(nSeed), m_journal(journal) {}

    void Run(WFrame* pFrame, Clock::duration budget, unsigned nMaxActions)
    {
        // Lives only for the run. Its destructor unregisters the hook and stops the timers before
        // the results are printed.
        RandomDialogEnder ender(m_rng, m_journal);
        const Clock::time_point end = Clock::now() + budget;
        unsigned nActions = 0;
        while (nActions < nMaxActions && Clock::now() < end)
        {
            ++nActions;
            Act(pFrame);
            // Lets queued events, such as dialog timers and playback, run between actions.
            FlushEvents();
            // Stops at the first failure so that the journal's tail ends at the step that caused
            // it.
            if (::testing::Test::HasFailure())
                break;
        }
        printf("stress run: %u actions, %d playing and other dialogs, %d message boxes\n", nActions,
               ender.nDialogs, ender.nMessageBoxes);
    }

private:
    int Pick(int nLow, int nHigh) { return std::uniform_int_distribution<int>(nLow, nHigh)(m_rng); }

    void Act(WFrame* pFrame)
    {
        // The shares out of 100: modes 0..5 (6), range change 6..8 (3), menu items 9..10 (2), and
        // controls 11..99 (89).
        const int nKind = Pick(0, 99);
        if (nKind < 6)
        {
            static const int aModes[] = {ID_MODE_NOTE_RECOGNITION,  ID_MODE_INTERVAL_RECOGNITION,
                                         ID_MODE_SCALE_RECOGNITION, ID_MODE_PHRASELLO,
                                         ID_MODE_SCALE_RAVERO,      ID_MODE_NOTE_RAVERO};
            const int nId = aModes[Pick(0, 5)];
            m_journal.Add("mode " + std::to_string(nId));
            ChooseMenuItem(pFrame, nId);
        }
        else if (nKind < 9)
            ChangeRange(pFrame);
        else if (nKind < 11)
        {
            static const int aItems[] = {ID_TUNING_NOTE, ID_SETUP, ID_ALL_NOTES_OFF, wxID_ABOUT};
            const int nId = aItems[Pick(0, 3)];
            m_journal.Add("menu item " + std::to_string(nId));
            ChooseMenuItem(pFrame, nId);
        }
        else
            WorkAControl(pFrame);
    }

    // What Setup's OK leaves behind: a new range, the pool rebuilt, the panel told.
    void ChangeRange(WFrame* pFrame)
    {
        WDataStore& ds = wxGetApp().m_dataStore;
        // Mostly usable ranges, sometimes ones too small for anything.
        const int nWidth = Pick(0, 3) == 0 ? Pick(0, 12) : Pick(13, 60);
        // Keeps the high key within 88. For example, width 60 gives a low key of 1..28 and a high
        // key up to 88.
        const int nLow = Pick(1, 88 - nWidth);
        ds.m_nPianoKeyLow = static_cast<std::int8_t>(nLow);
        ds.m_nPianoKeyHigh = static_cast<std::int8_t>(nLow + nWidth);
        m_journal.Add("range " + std::to_string(nLow) + ".." + std::to_string(nLow + nWidth));
        // The pool is rebuilt before the panel is told, so OnSetupClosed sees notes for the new
        // range.
        RebuildCandidateNotes();
        if (pFrame->GetPanel())
            pFrame->GetPanel()->OnSetupClosed();
    }

    void WorkAControl(WFrame* pFrame)
    {
        WRaveroPanel* pPanel = pFrame->GetPanel();
        if (!pPanel)
            return;
        std::vector<wxWindow*> controls;
        CollectControls(pPanel, controls);
        if (controls.empty())
            return;
        // The controls are collected again on each call because a mode switch replaces the panel.
        wxWindow* pControl = controls[Pick(0, static_cast<int>(controls.size()) - 1)];
        const std::string strName = pControl->GetName().utf8_string() + " (" +
                                    wxXmlResource::FindXRCIDById(pControl->GetId()).utf8_string() +
                                    ")";
        if (auto* pButton = dynamic_cast<wxButton*>(pControl))
        {
            m_journal.Add("click " + strName);
            Click(pButton);
        }
        else if (auto* pChoice = dynamic_cast<wxChoice*>(pControl))
        {
            // An empty choice or list is skipped: uniform_int_distribution needs its low bound not
            // above its high bound.
            if (pChoice->GetCount() == 0)
                return;
            const int n = Pick(0, static_cast<int>(pChoice->GetCount()) - 1);
            m_journal.Add("choose " + std::to_string(n) + " in " + strName);
            SelectChoice(pChoice, n);
        }
        else if (auto* pList = dynamic_cast<wxListBox*>(pControl))
        {
            if (pList->GetCount() == 0)
                return;
            const int n = Pick(0, static_cast<int>(pList->GetCount()) - 1);
            m_journal.Add("pick " + std::to_string(n) + " in " + strName);
            SelectListBox(pList, n);
        }
        else if (auto* pCheck = dynamic_cast<wxCheckBox*>(pControl))
        {
            m_journal.Add("toggle " + strName);
            SetCheckBox(pCheck, !pCheck->GetValue());
        }
        else if (auto* pRadio = dynamic_cast<wxRadioBox*>(pControl))
        {
            const int n = Pick(0, static_cast<int>(pRadio->GetCount()) - 1);
            m_journal.Add("radio " + std::to_string(n) + " in " + strName);
            SelectRadioBox(pRadio, n);
        }
        else if (auto* pSpin = dynamic_cast<wxSpinCtrl*>(pControl))
        {
            if (Pick(0, 9) == 0)
            {
                // Typed past the range: the control hands the value on as it is.
                const int nValue = Pick(0, 1) ? pSpin->GetMax() + 1 : pSpin->GetMin() - 1;
                m_journal.Add("spin " + strName + " past its range: " + std::to_string(nValue));
                // The event goes straight to the control's handlers, bypassing SetSpinCtrl, so the
                // handler receives the out-of-range position.
                wxSpinEvent event(wxEVT_SPINCTRL, pSpin->GetId());
                event.SetEventObject(pSpin);
                event.SetPosition(nValue);
                pSpin->HandleWindowEvent(event);
            }
            else
            {
                const int nValue = Pick(pSpin->GetMin(), pSpin->GetMax());
                m_journal.Add("spin " + strName + " to " + std::to_string(nValue));
                SetSpinCtrl(pSpin, nValue);
            }
        }
    }

    std::mt19937 m_rng;
    Journal& m_journal;
};

class StressTest : public WindowTest
{
};

TEST_F(StressTest, RandomUserActionsAcrossEveryModeAndDialog)
{
    const unsigned nSeed = EnvNumber("PHRASELLO_STRESS_SEED", 20261214);
    const unsigned nSeconds = EnvNumber("PHRASELLO_STRESS_SECONDS", 20);
    printf("stress run: seed %u, %u s (PHRASELLO_STRESS_SEED, PHRASELLO_STRESS_SECONDS)\n", nSeed,
           nSeconds);
    // The program's own draws follow the seed too.
    ScriptedDraws draws({}, nSeed);
    // Stored before the frame is shown, so every panel and playing dialog starts from this delay.
    Settings().m_nAutoRepeatDelay = 1;

    Journal journal;
    // Started before the frame opens, so a hang while showing it is also caught. It is declared
    // after journal, so it is joined before the journal is destroyed.
    Watchdog watchdog(journal, nSeed);
    WFrame* pFrame = ShowMainFrame();
    StressRun run(nSeed, journal);
    // The run ends at whichever comes first: the time budget or 100000 actions.
    run.Run(pFrame, std::chrono::seconds(nSeconds), 100000);

    // After the run the ender has closed its dialogs, so any key still down is left over from an
    // action.
    EXPECT_TRUE(Midi().NoNoteSounding()) << Midi().Describe();
    if (EnvNumber("PHRASELLO_STRESS_VERBOSE", 0))
        printf("%s", journal.Tail(SIZE_MAX).c_str());
    // Repeats the seed and the last 40 steps so that a failure can be rerun.
    if (HasFailure())
        ADD_FAILURE() << "seed " << nSeed << "; the last steps:\n" << journal.Tail(40);
}
} // namespace
