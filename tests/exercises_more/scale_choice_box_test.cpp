// The scale check boxes: the mask bit for bit, the callback, the list of enabled rules.
#include "exercises/ctl_scale_choice.h"

#include "app/app.h"
#include "model/scale_rules.h"
#include "settings/data_store.h"
#include "support/window_test.h"

#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/xrc/xmlres.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// What the callback saw, one entry per call: the window and the mask at that moment.
struct Call
{
    wxWindow* pParent;
    std::uint32_t nMask;
};
std::vector<Call> g_calls;

void RecordCall(wxWindow* pParent)
{
    g_calls.push_back({pParent, wxGetApp().m_dataStore.m_nScaleChoiceMask});
}

// A panel holding a check box per rule under the rule's XRC name (all but the skipped
// one), with the box bound the way the Scale Recognition panel binds it.
class ScaleChoiceBoxTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        g_calls.clear();
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "boxes");
        m_pPanel = new wxPanel(m_pFrame);
    }
    void TearDown() override
    {
        if (m_pBox)
        {
            m_pPanel->RemoveEventHandler(m_pBox.get());
            m_pBox.reset();
        }
        WindowTest::TearDown();
    }

    void Bind(std::uint32_t nMask, int nSkip = -1)
    {
        for (std::uint32_t i = 0; i < g_ctScaleRules; i++)
        {
            const char* pszName = g_aScaleRules[i].pszCheckBoxName;
            m_boxes.push_back(
                static_cast<int>(i) == nSkip
                    ? nullptr
                    : new wxCheckBox(m_pPanel, wxXmlResource::GetXRCID(pszName), pszName));
        }
        Settings().m_nScaleChoiceMask = nMask;
        m_pBox = std::make_unique<WScaleChoiceBox>(m_pPanel, &RecordCall);
        m_pPanel->PushEventHandler(m_pBox.get());
        m_pBox->BindCheckBoxes();
    }

    // A user's click: the box toggles, then its command event goes out.
    void ClickBox(std::uint32_t i) { SetCheckBox(m_boxes[i], !m_boxes[i]->GetValue()); }

    static std::vector<std::string> EnabledNames()
    {
        std::vector<const ScaleRule*> rules;
        WScaleChoiceBox::GetEnabledRules(rules);
        std::vector<std::string> names;
        for (const ScaleRule* pRule : rules)
            names.push_back(pRule->pszName);
        return names;
    }

    wxFrame* m_pFrame = nullptr;
    wxPanel* m_pPanel = nullptr;
    std::vector<wxCheckBox*> m_boxes;
    std::unique_ptr<WScaleChoiceBox> m_pBox;
};

class ScaleChoiceBoxBindTest : public ScaleChoiceBoxTest,
                               public ::testing::WithParamInterface<std::uint32_t>
{
};

TEST_P(ScaleChoiceBoxBindTest, TicksEveryBoxFromItsBitAndCallsBackOnce)
{
    const std::uint32_t nMask = GetParam();
    Bind(nMask);
    for (std::uint32_t i = 0; i < g_ctScaleRules; i++)
        EXPECT_EQ(m_boxes[i]->GetValue(), ((nMask >> i) & 1) != 0) << "rule " << i;
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].pParent, m_pPanel);
    EXPECT_EQ(Settings().m_nScaleChoiceMask, nMask) << "binding changes no setting";
}

INSTANTIATE_TEST_SUITE_P(Masks, ScaleChoiceBoxBindTest, ::testing::Values(0x7FFFu, 0u, 0x4A31u),
                         [](const auto& info)
                         {
                             char szName[16];
                             snprintf(szName, sizeof szName, "Mask%04X", info.param);
                             return std::string(szName);
                         });

TEST_F(ScaleChoiceBoxTest, NoBitSetListsNoRule)
{
    Bind(0);
    EXPECT_TRUE(EnabledNames().empty());
    // Bits above the rules belong to no rule.
    Settings().m_nScaleChoiceMask = 0xFFFF8000u;
    EXPECT_TRUE(EnabledNames().empty());
}

TEST_F(ScaleChoiceBoxTest, EnabledRulesComeInIdOrderWhateverTheClickOrder)
{
    Bind(0);
    ClickBox(2);
    ClickBox(0);
    EXPECT_EQ(Settings().m_nScaleChoiceMask, 0x5u);
    EXPECT_EQ(EnabledNames(), (std::vector<std::string>{"Chromatic", "Natural Minor/Aeolian"}));
}

TEST_F(ScaleChoiceBoxTest, UntickingTheLastBoxLeavesNoScaleAndStillCallsBack)
{
    Bind(1u << 5);
    g_calls.clear();
    ClickBox(5);
    EXPECT_EQ(Settings().m_nScaleChoiceMask, 0u);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].nMask, 0u);
}

TEST_F(ScaleChoiceBoxTest, EachClickMovesOnlyItsBitAndTheCallbackSeesTheNewMask)
{
    // A bit outside the rules must survive every click.
    const std::uint32_t nStart = 0x80000000u | 0x2A55u;
    Bind(nStart);
    for (std::uint32_t i = 0; i < g_ctScaleRules; i++)
    {
        SCOPED_TRACE(i);
        g_calls.clear();
        ClickBox(i);
        EXPECT_EQ(Settings().m_nScaleChoiceMask, nStart ^ (1u << i));
        ClickBox(i);
        EXPECT_EQ(Settings().m_nScaleChoiceMask, nStart);
        ASSERT_EQ(g_calls.size(), 2u);
        EXPECT_EQ(g_calls[0].nMask, nStart ^ (1u << i));
        EXPECT_EQ(g_calls[1].nMask, nStart);
    }
}

TEST_F(ScaleChoiceBoxTest, AMissingBoxIsReportedAndSkipped)
{
    AssertCatcher catcher;
    Bind(0x7FFF, 14);
    ASSERT_EQ(catcher.Count(), 1u);
    EXPECT_NE(catcher.Messages()[0].find("IDCB_GOSPEL"), std::string::npos);
    EXPECT_EQ(g_calls.size(), 1u);

    // The other boxes keep their rules.
    ClickBox(13);
    EXPECT_EQ(Settings().m_nScaleChoiceMask, 0x7FFFu & ~(1u << 13));
    EXPECT_EQ(catcher.Count(), 1u);
}

TEST_F(ScaleChoiceBoxTest, AClickFromAnUnboundBoxChangesNothing)
{
    Bind(0x7FFF);
    g_calls.clear();
    // Same id as a bound box, but not one of them.
    auto* pStranger =
        new wxCheckBox(m_pPanel, wxXmlResource::GetXRCID("IDCB_MAJOR"), "stranger", {}, {});
    AssertCatcher catcher;
    SetCheckBox(pStranger, false);
    EXPECT_EQ(catcher.Messages(), std::vector<std::string>{"x<g_ctScaleRules"});
    EXPECT_EQ(Settings().m_nScaleChoiceMask, 0x7FFFu);
    EXPECT_TRUE(g_calls.empty());
}
} // namespace
