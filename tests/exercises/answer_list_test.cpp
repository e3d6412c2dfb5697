// The answer controls of the three recognition panels under the real keyboard and mouse: moving
// the focus into one answers nothing, choosing a row answers; a list whose rows do not all fit
// shows a scrollbar the user can see.
#include "recognition_test_util.h"

#include "exercises/auto_repeat_dlg.h"
#include "exercises/ravero_panel.h"
#include "support/screen_grab.h"

#include <wx/button.h>
#include <wx/ctrlsub.h>
#include <wx/listbox.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace
{

struct AnswerControl
{
    const char* pszName;
    int nMode;
    const char* pszAnswer; // XRC name of the answer list or choice
    const char* pszPlay;   // XRC name of the Play button
    bool bDialog;          // Play opens the playing dialog
};

void PrintTo(const AnswerControl& c, std::ostream* pOut)
{
    *pOut << c.pszAnswer;
}

const AnswerControl kNote = {"Note", 0, "IDC_NOTE", "IDB_PLAY_NOTE", false};
const AnswerControl kInterval = {"Interval", 1, "IDC_INTERVAL", "IDB_PLAY", false};
const AnswerControl kScale = {"Scale", 2, "IDC_SCALE", "IDB_PLAY", true};

class AnswerListTest : public RecognitionTest
{
protected:
    // Opens the panel of c with a question asked, the pointer resting on the panel away from
    // the answer control (keys go to the window under it) and the focus on the Play button.
    void AskWithFocusOnPlay(const AnswerControl& c)
    {
        m_pPanel = OpenModePanel<WRaveroPanel>(c.nMode);
        ASSERT_TRUE(m_pPanel);
        m_pAnswer = FindControl<wxControlWithItems>(m_pPanel, c.pszAnswer);
        m_pStatus = FindControl<wxStaticText>(m_pPanel, "IDT_STATUS");
        m_pPlay = FindControl<wxButton>(m_pPanel, c.pszPlay);
        ASSERT_TRUE(m_pAnswer && m_pStatus && m_pPlay);
        m_pAnswer->Bind(wxEVT_LISTBOX, &AnswerListTest::CountChoice, this);
        m_pAnswer->Bind(wxEVT_CHOICE, &AnswerListTest::CountChoice, this);

        if (c.bDialog)
        {
            WhenModal<WAutoRepeatDlg> stop([](WAutoRepeatDlg* pDlg) { Click(pDlg, wxID_OK); });
            Click(m_pPlay);
            ASSERT_TRUE(stop.Happened());
        }
        else
        {
            Click(m_pPlay);
            ASSERT_FALSE(Midi().NoteOns().empty());
        }
        ASSERT_EQ(m_pStatus->GetLabel(), "");

        wxUIActionSimulator().MouseMove(m_pPanel->GetScreenPosition() + wxPoint(3, 3));
        m_pPlay->SetFocus();
        ASSERT_TRUE(WaitUntil([&] { return HasKeyboardFocus(m_pPlay); }));
    }

    // Tab from the Play button into the answer control: past the give-up button.
    void TabIntoAnswer()
    {
        PressKey(WXK_TAB);
        PressKey(WXK_TAB);
        ASSERT_TRUE(WaitUntil([&] { return HasKeyboardFocus(m_pAnswer); }))
            << "Tab, Tab from the Play button did not reach the answer control";
        FlushEvents();
    }

    static bool IsVerdict(const wxString& status)
    {
        return status == "Sorry, please try again." || status == "Yes, that's correct!";
    }

    void CountChoice(wxCommandEvent& event)
    {
        m_choices.push_back(event.GetInt());
        event.Skip();
    }

    WRaveroPanel* m_pPanel = nullptr;
    wxControlWithItems* m_pAnswer = nullptr;
    wxStaticText* m_pStatus = nullptr;
    wxButton* m_pPlay = nullptr;
    std::vector<int> m_choices; // the rows the control reported as chosen, in order
};

struct KeyCase
{
    AnswerControl control;
    int nKey;    // pressed once the answer control has the focus
    int nChoice; // the row it chooses
};

void PrintTo(const KeyCase& c, std::ostream* pOut)
{
    *pOut << c.control.pszAnswer << ", key " << c.nKey;
}

class AnswerKeyTest : public AnswerListTest, public ::testing::WithParamInterface<KeyCase>
{
};

TEST_P(AnswerKeyTest, TabIntoTheAnswerChoosesNothingAndAKeyThenChoosesARow)
{
    const KeyCase& c = GetParam();
    AskWithFocusOnPlay(c.control);
    TabIntoAnswer();
    EXPECT_EQ(m_pAnswer->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(m_pStatus->GetLabel(), "") << "the focus gave an answer";
    EXPECT_TRUE(m_choices.empty());

    PressKey(c.nKey);
    ASSERT_TRUE(WaitUntil([&] { return !m_choices.empty(); })) << "the key chose nothing";
    FlushEvents();
    EXPECT_EQ(m_choices, std::vector<int>{c.nChoice});
    EXPECT_EQ(m_pAnswer->GetSelection(), c.nChoice);
    EXPECT_TRUE(IsVerdict(m_pStatus->GetLabel())) << m_pStatus->GetLabel();
}

// Down chooses the row the focus outline is on, the first; Space chooses it in a list.
const KeyCase kKeyCases[] = {
    {kNote, WXK_DOWN, 0},      {kInterval, WXK_DOWN, 0}, {kScale, WXK_DOWN, 0},
    {kInterval, WXK_SPACE, 0}, {kScale, WXK_SPACE, 0},
};

INSTANTIATE_TEST_SUITE_P(, AnswerKeyTest, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info)
                         {
                             return std::string(info.param.control.pszName) +
                                    (info.param.nKey == WXK_DOWN ? "Down" : "Space");
                         });

class AnswerClickTest : public AnswerListTest, public ::testing::WithParamInterface<AnswerControl>
{
};

// A click into the list gives it the focus on the way, as Tab does: it still chooses the clicked
// row, and that row alone.
TEST_P(AnswerClickTest, AClickIntoTheListChoosesTheClickedRowAlone)
{
    AskWithFocusOnPlay(GetParam());
    auto* pList = static_cast<wxListBox*>(m_pAnswer);
    const wxRect rect = pList->GetScreenRect();
    const wxPoint point(rect.x + rect.width / 3, rect.y + rect.height * 3 / 5);
    const int nRow = pList->HitTest(pList->ScreenToClient(point));
    ASSERT_GT(nRow, 0);

    wxUIActionSimulator simulator;
    simulator.MouseMove(point);
    simulator.MouseClick();
    ASSERT_TRUE(WaitUntil([&] { return pList->GetSelection() == nRow; }));
    FlushEvents();
    EXPECT_EQ(m_choices, std::vector<int>{nRow});
    EXPECT_TRUE(IsVerdict(m_pStatus->GetLabel())) << m_pStatus->GetLabel();
}

INSTANTIATE_TEST_SUITE_P(, AnswerClickTest, ::testing::Values(kInterval, kScale),
                         [](const auto& info) { return std::string(info.param.pszName); });

struct ScrollbarCase
{
    const char* pszName;
    int nMode;
    const char* pszSettings;
    const char* pszList;
    bool bScrollbar; // the rows do not all fit
};

void PrintTo(const ScrollbarCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

class ScrollbarTest : public RecognitionTest, public ::testing::WithParamInterface<ScrollbarCase>
{
};

// The share of the pixel rows of a list's picture whose right end, where a scrollbar stands,
// shows anything but the list's background (its most common colour).
double ShareOfRowsMarkedAtTheRightEnd(const ScreenPicture& picture)
{
    std::map<std::uint32_t, int> counts;
    for (std::uint32_t nPixel : picture.pixels)
        ++counts[nPixel];
    const std::uint32_t nBackground =
        std::max_element(counts.begin(), counts.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; })
            ->first;
    // Inside the frame, past the rows' texts.
    const int nWidth = picture.rect.width;
    const int nMargin = 3;
    int nMarked = 0, nRows = 0;
    for (int y = nMargin; y < picture.rect.height - nMargin; ++y, ++nRows)
        for (int x = nWidth - 16; x < nWidth - nMargin; ++x)
            if (picture.pixels[static_cast<std::size_t>(y) * nWidth + x] != nBackground)
            {
                ++nMarked;
                break;
            }
    return nRows ? static_cast<double>(nMarked) / nRows : 0.0;
}

TEST_P(ScrollbarTest, AListShowsAScrollbarWhereItsRowsDoNotAllFit)
{
    const ScrollbarCase& c = GetParam();
    LoadSettingsFile(c.pszSettings);
    WRaveroPanel* pPanel = OpenModePanel<WRaveroPanel>(c.nMode);
    ASSERT_TRUE(pPanel);
    auto* pList = FindControl<wxListBox>(pPanel, c.pszList);
    ASSERT_TRUE(pList);
    // GTK's overlay scrollbar shows while the pointer is on the list; the user's eye has no
    // pointer.
    wxUIActionSimulator().MouseMove(pPanel->GetScreenPosition() + wxPoint(3, 3));
    const wxRect rect = pList->GetScreenRect();
    const ScreenPicture picture = SettledScreen(rect);
    picture.Save(std::string("answer-list-") + c.pszName + ".png");

    const double share = ShareOfRowsMarkedAtTheRightEnd(picture);
    if (c.bScrollbar)
        EXPECT_GT(share, 0.95) << "no scrollbar to be seen";
    else
        EXPECT_EQ(share, 0.0) << "a scrollbar over rows that all fit";
}

// The interval list has room for nine rows and lists unison up to the biggest interval.
const ScrollbarCase kScrollbarCases[] = {
    {"IntervalsUpToTheOctave", 1, "RandomIntervalSize=12\n", "IDC_INTERVAL", true},
    {"IntervalsUpToTheFifth", 1, "RandomIntervalSize=7\n", "IDC_INTERVAL", false},
    {"AllScales", 2, "ScaleChoiceMask=32767\n", "IDC_SCALE", true},
    {"ThreeScales", 2, "ScaleChoiceMask=7\n", "IDC_SCALE", false},
};

INSTANTIATE_TEST_SUITE_P(, ScrollbarTest, ::testing::ValuesIn(kScrollbarCases),
                         [](const auto& info) { return std::string(info.param.pszName); });

} // namespace
