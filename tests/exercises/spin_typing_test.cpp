// Numbers typed into the panels' spin controls through the X server, as a user types them: one
// outside the range is refused with its message, one inside is stored.
#include "recognition_test_util.h"

#include "exercises/ravero_panel.h"

#include <wx/spinctrl.h>
#include <wx/uiaction.h>

#include <functional>
#include <string>

namespace
{

struct TypedCase
{
    const char* pszName;
    int nMode;
    const char* pszSpin;
    const char* pszTyped;
    const char* pszMessage; // null: the value is taken
    // The setting the spin control stands for.
    std::function<int(const WDataStore&)> setting;
    int nStored; // the setting afterwards
};

class SpinTypingTest : public RecognitionTest, public ::testing::WithParamInterface<TypedCase>
{
};

TEST_P(SpinTypingTest, TypedValueIsCheckedAgainstTheLimits)
{
    const TypedCase& c = GetParam();
    LoadSettingsFile("SequenceCount=5\nRandomIntervalSize=12\n");
    WRaveroPanel* pPanel = OpenModePanel<WRaveroPanel>(c.nMode);
    ASSERT_TRUE(pPanel);
    auto* pSpin = FindControl<wxSpinCtrl>(pPanel, c.pszSpin);
    ASSERT_TRUE(pSpin);
    const int nBefore = pSpin->GetValue();

    // Into the text, left of the arrows (keys go to the window under the pointer), over what
    // it holds, then Return.
    auto type = [&]
    {
        const wxRect rect = pSpin->GetScreenRect();
        wxUIActionSimulator simulator;
        simulator.MouseMove(rect.x + 10, rect.y + rect.height / 2);
        simulator.MouseClick();
        simulator.Char('A', wxMOD_CONTROL);
        simulator.Text(c.pszTyped);
        simulator.Char(WXK_RETURN);
    };
    ShownMessageBox box;
    if (c.pszMessage)
    {
        wxTEST_DIALOG(
            {
                type();
                EXPECT_TRUE(WaitUntil([&] { return box.count > 0; }, std::chrono::seconds(3)))
                    << "no message for " << c.pszTyped;
                FlushEvents();
            },
            ExpectMessageBox(&box));
    }
    else
    {
        type();
    }
    EXPECT_TRUE(WaitUntil([&] { return c.setting(Settings()) == c.nStored; }));
    EXPECT_EQ(c.setting(Settings()), c.nStored);
    if (c.pszMessage)
    {
        EXPECT_EQ(box.count, 1);
        EXPECT_EQ(box.message, c.pszMessage);
        EXPECT_EQ(box.caption, "D'oh!");
        // The toolkit gives a box that names no icon the information icon.
        EXPECT_EQ(box.style, wxOK | wxCENTRE | wxICON_INFORMATION);
        EXPECT_EQ(pSpin->GetValue(), nBefore) << "the control shows the setting again";
    }
}

int SequenceCount(const WDataStore& store)
{
    return store.m_nSequenceCount;
}

int IntervalSize(const WDataStore& store)
{
    return store.m_nRandomIntervalSize;
}

const char* const kIntervalLimits = "Maximum random interval size must be 2 to 24 halftones.";
const char* const kLengthLimits = "Random sequence length must be 1 to 20 notes.";

const TypedCase kTypedCases[] = {
    {"IntervalAboveTheLimit", 1, "IDE_INTERVAL_SIZE", "25", kIntervalLimits, IntervalSize, 12},
    {"IntervalBelowTheLimit", 1, "IDE_INTERVAL_SIZE", "1", kIntervalLimits, IntervalSize, 12},
    {"IntervalInside", 1, "IDE_INTERVAL_SIZE", "24", nullptr, IntervalSize, 24},
    {"LengthAboveTheLimit", 3, "IDE_SEQUENCE_COUNT", "21", kLengthLimits, SequenceCount, 5},
    {"LengthBelowTheLimit", 3, "IDE_SEQUENCE_COUNT", "0", kLengthLimits, SequenceCount, 5},
    {"LengthFarBelowTheLimit", 3, "IDE_SEQUENCE_COUNT", "-3", kLengthLimits, SequenceCount, 5},
    {"LengthInside", 3, "IDE_SEQUENCE_COUNT", "7", nullptr, SequenceCount, 7},
    {"JumpAboveTheLimit", 3, "IDE_INTERVAL_SIZE", "99", kIntervalLimits, IntervalSize, 12},
};

INSTANTIATE_TEST_SUITE_P(, SpinTypingTest, ::testing::ValuesIn(kTypedCases),
                         [](const auto& info) { return std::string(info.param.pszName); });

} // namespace
