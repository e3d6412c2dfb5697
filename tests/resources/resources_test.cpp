/*
 * Checks the program's embedded resources against their source files and against what the rest of
 * the program expects of them. The byte arrays are compared with the files on disk. The XRC
 * document is parsed as plain XML to check its outer form and the order of its panels. XrcTest
 * then resets the resource system before each test, so InitXmlResource runs as it does at
 * start-up, and loads panels into fresh frames to check their controls, labels, grid placement and
 * widths. ErrorLog takes over wxLog while it lives, so a test can require that loading logs no
 * error.
 */
#include "app/embedded_files.h"
#include "app/resources.h"
#include "model/scale_rules.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filesys.h>
#include <wx/frame.h>
#include <wx/fs_mem.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{

std::string ReadFile(const std::string& path)
{
    // Binary mode keeps line ends as they are; a file that cannot be opened yields an empty
    // string, which the caller treats as a failure.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Collects the texts of wxLogError while it lives.
class ErrorLog : public wxLog
{
public:
    // Becomes the active log target and keeps the previous one, which the destructor puts back, so
    // the redirection lasts exactly as long as this object.
    ErrorLog() : m_pPrevious(wxLog::SetActiveTarget(this)) {}
    ~ErrorLog() override { wxLog::SetActiveTarget(m_pPrevious); }

    // Messages at error severity or worse, in the order they were logged.
    std::vector<wxString> errors;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
    {
        // Lower levels are more severe, so this keeps fatal errors and errors and drops warnings,
        // plain messages and debug output.
        if (level <= wxLOG_Error)
            errors.push_back(msg);
    }

private:
    wxLog* m_pPrevious;
};

// The six panel names, in the order the document must list them; both the order test and the
// every-panel loops read this array.
const char* const s_apszPanels[] = {
    "panel_NoteIdentify", "panel_IntervalIdentify", "panel_ScaleIdentify",
    "panel_NoteRavero",   "panel_Phrasello",        "panel_ScaleRavero",
};

// Each test starts as the program does: no "memory:" handler, no document loaded.
class XrcTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Deleting the memory handler also forgets the files it held.
        wxFileSystem::CleanUpHandlers();
        // Set returns the previous resource object, which is deleted here, so documents loaded by
        // an earlier test are gone.
        delete wxXmlResource::Set(new wxXmlResource);
        // A fresh resource object starts with no handlers, so without this call no panel class
        // could be built.
        wxXmlResource::Get()->InitAllHandlers();
    }
    // The frame owns the last loaded panel as its child, so deleting it frees both.
    void TearDown() override { delete m_pFrame; }

    // Loads the named panel into a plain panel of a fresh frame; null on failure.
    wxPanel* LoadPanel(const char* pszName)
    {
        // Only one frame lives at a time; a panel pointer from an earlier call is dangling after
        // the next call.
        delete m_pFrame;
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "test");
        // The panel starts empty and LoadPanel fills it; if loading fails, the unique_ptr deletes
        // it.
        auto pPanel = std::make_unique<wxPanel>();
        if (!wxXmlResource::Get()->LoadPanel(pPanel.get(), m_pFrame, pszName))
            return nullptr;
        return pPanel.release(); // a child of the frame now
    }

    // Each load replaces the previous frame, so panels are checked one at a time, and a failure
    // names the panel.
    void ExpectEveryPanelLoads()
    {
        for (const char* pszName : s_apszPanels)
            EXPECT_NE(LoadPanel(pszName), nullptr) << pszName;
    }

    wxFrame* m_pFrame = nullptr;
};

} // namespace

// Each embedded array must match its source file exactly, length included. An empty read means the
// file was not found, and the fatal assertion stops the loop instead of comparing against nothing.
TEST(EmbeddedFiles, HoldTheirFilesByteForByte)
{
    const struct
    {
        const char* pszFile;
        const unsigned char* pb;
        std::size_t cb;
    } aFiles[] = {
        {"phrasello.xrc", g_abPhraselloXrc, g_cbPhraselloXrc},
        {"icon-16.png", g_abIcon16Png, g_cbIcon16Png},
        {"icon-32.png", g_abIcon32Png, g_cbIcon32Png},
        {"icon-48.png", g_abIcon48Png, g_cbIcon48Png},
    };
    for (const auto& file : aFiles)
    {
        const std::string expected =
            ReadFile(std::string(PHRASELLO_RESOURCES_DIR "/") + file.pszFile);
        ASSERT_FALSE(expected.empty()) << file.pszFile;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.pb), file.cb), expected)
            << file.pszFile;
    }
}

// Reads the embedded bytes without the resource system, so the XML declaration and the root's
// namespace and version are checked as written.
TEST(XrcDocument, HasTheOuterFormAndSixPanelsInOrder)
{
    wxMemoryInputStream stream(g_abPhraselloXrc, g_cbPhraselloXrc);
    wxXmlDocument doc;
    ASSERT_TRUE(doc.Load(stream));
    EXPECT_EQ(doc.GetVersion(), "1.0");
    EXPECT_EQ(doc.GetFileEncoding(), "UTF-8");

    const wxXmlNode* pRoot = doc.GetRoot();
    EXPECT_EQ(pRoot->GetName(), "resource");
    EXPECT_EQ(pRoot->GetAttribute("xmlns"), "http://www.wxwidgets.org/wxxrc");
    EXPECT_EQ(pRoot->GetAttribute("version"), "2.3.0.1");

    std::vector<wxString> names;
    for (const wxXmlNode* pPanel = pRoot->GetChildren(); pPanel; pPanel = pPanel->GetNext())
    {
        // Only element nodes are panels; any other node between them is skipped.
        if (pPanel->GetType() != wxXML_ELEMENT_NODE)
            continue;
        const wxString name = pPanel->GetAttribute("name");
        names.push_back(name);
        EXPECT_EQ(pPanel->GetName(), "object") << name;
        EXPECT_EQ(pPanel->GetAttribute("class"), "wxPanel") << name;

        wxString style, topSizer;
        int ctSizers = 0;
        // A panel must have a style element and exactly one object child, its top sizer. If there
        // were two, topSizer would hold the last one's class and ctSizers would be 2.
        for (const wxXmlNode* pChild = pPanel->GetChildren(); pChild; pChild = pChild->GetNext())
        {
            if (pChild->GetName() == "style")
                style = pChild->GetNodeContent();
            else if (pChild->GetName() == "object")
            {
                topSizer = pChild->GetAttribute("class");
                ++ctSizers;
            }
        }
        EXPECT_EQ(style, "wxSIMPLE_BORDER|wxTAB_TRAVERSAL") << name;
        EXPECT_EQ(topSizer, "wxBoxSizer") << name;
        EXPECT_EQ(ctSizers, 1) << name;
    }
    // Comparing the whole vector checks the count and the order at once.
    EXPECT_EQ(names, std::vector<wxString>(std::begin(s_apszPanels), std::end(s_apszPanels)));
}

// InitXmlResource must register and load the document against a fresh resource system with no
// error logged. The streamed message is evaluated only when the expectation fails, so front() is
// reached only when errors is non-empty.
TEST_F(XrcTest, LoadsEveryPanelWithoutComplaint)
{
    // Created before the init, so errors logged while the document is registered are caught as
    // well.
    ErrorLog log;
    InitXmlResource();
    ExpectEveryPanelLoads();
    // The toolkit reports sizer flags that it ignores and grids too small for their items.
    EXPECT_TRUE(log.errors.empty()) << log.errors.front();
}

TEST_F(XrcTest, UsesAMemoryHandlerRegisteredBefore)
{
    // SetUp removed every handler, so this is the only memory handler present; InitXmlResource
    // must work with it instead of failing or logging.
    wxFileSystem::AddHandler(new wxMemoryFSHandler);
    ErrorLog log;
    InitXmlResource();
    ExpectEveryPanelLoads();
    EXPECT_TRUE(log.errors.empty()) << log.errors.front();
}

// Only the second call is watched. It must log exactly one error, which names a path under
// XRC_resource/, and every panel must still load afterwards.
TEST_F(XrcTest, SecondCallOnlyComplainsOfTheDocumentsName)
{
    InitXmlResource();
    ErrorLog log;
    InitXmlResource();
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_NE(log.errors.front().Find("XRC_resource/"), wxNOT_FOUND) << log.errors.front();
    ExpectEveryPanelLoads();
}

namespace
{

// One control a panel must contain: its XRC name, a class it must be or derive from, and the label
// it must show.
struct Control
{
    const char* pszName;
    wxClassInfo* pClass;
    const char* pszLabel; // null: not checked (the panel replaces it)
};

// A panel's name, the controls it must have, and names that must not be found in it.
struct PanelControls
{
    const char* pszPanel;
    std::vector<Control> controls;
    std::vector<const char*> absent;
};

// Makes the test framework print a parameter as its panel name instead of its bytes.
void PrintTo(const PanelControls& panel, std::ostream* pOut)
{
    *pOut << panel.pszPanel;
}

// The two choices that most panels share; With copies this list, so it is never changed.
const std::vector<Control> s_scaleAndKey = {
    {"IDC_SCALE_MODE", wxCLASSINFO(wxChoice), nullptr},
    {"IDC_KEY_SIGNATURE", wxCLASSINFO(wxChoice), nullptr},
};

// Takes the base by value, appends the extra controls and returns the copy. For example,
// With(s_scaleAndKey, {a, b, c}) gives five controls, with the two shared ones first.
std::vector<Control> With(std::vector<Control> controls, std::initializer_list<Control> more)
{
    controls.insert(controls.end(), more);
    return controls;
}

// The controls shared by panel_NoteRavero and panel_Phrasello, their labels included.
const std::vector<Control> s_repeatControls =
    With(s_scaleAndKey, {
                            {"IDB_NEW_SEQUENCE", wxCLASSINFO(wxButton), nullptr},
                            {"IDC_AUTOREPEAT", wxCLASSINFO(wxCheckBox), "Autorepeat"},
                            {"IDB_PLAY_SCALE", wxCLASSINFO(wxButton), "&Play Scale"},
                        });

// One entry per panel, in the order of s_apszPanels. An empty label requires an empty label, while
// a null one skips the check. panel_NoteRavero lists two spin controls that must not exist in it.
const PanelControls s_aPanelControls[] = {
    {"panel_NoteIdentify",
     With(s_scaleAndKey,
          {
              {"IDC_NOTE", wxCLASSINFO(wxChoice), nullptr},
              {"IDT_STATUS", wxCLASSINFO(wxStaticText), ""},
              {"IDB_PLAY_NOTE", wxCLASSINFO(wxButton), nullptr},
              {"IDB_TELL_ME", wxCLASSINFO(wxButton), "I give up, &tell me the note!"},
              {"IDB_PLAY_SCALE", wxCLASSINFO(wxButton), "Play &Scale"},
          }),
     {}},
    {"panel_IntervalIdentify",
     With(s_scaleAndKey,
          {
              {"IDC_INTERVAL", wxCLASSINFO(wxListBox), nullptr},
              {"IDT_STATUS", wxCLASSINFO(wxStaticText), ""},
              {"IDB_PLAY", wxCLASSINFO(wxButton), "&Play Interval"},
              {"IDB_TELL_ME", wxCLASSINFO(wxButton), "I give up, &tell me the interval!"},
              {"IDB_PLAY_SCALE", wxCLASSINFO(wxButton), "Play &Scale"},
              {"IDCB_PLAY_SIMULTANEOUSLY", wxCLASSINFO(wxCheckBox),
               "Play interval pitches simultaneously"},
              {"IDE_INTERVAL_SIZE", wxCLASSINFO(wxSpinCtrl), nullptr},
          }),
     {}},
    {"panel_ScaleIdentify",
     {
         {"IDC_SCALE", wxCLASSINFO(wxListBox), nullptr},
         {"IDT_STATUS", wxCLASSINFO(wxStaticText), ""},
         {"IDB_PLAY", wxCLASSINFO(wxButton), nullptr},
         {"IDB_TELL_ME", wxCLASSINFO(wxButton), "I give up, &tell me the scale/mode!"},
         {"IDR_DIRECTION", wxCLASSINFO(wxRadioBox), "Direction"},
         {"IDCB_CHROMATIC", wxCLASSINFO(wxCheckBox), "Chromatic"},
         {"IDCB_MAJOR", wxCLASSINFO(wxCheckBox), "Major"},
         {"IDCB_NATURAL_MINOR", wxCLASSINFO(wxCheckBox), "Natural Minor"},
         {"IDCB_HARMONIC_MINOR", wxCLASSINFO(wxCheckBox), "Harmonic Minor"},
         {"IDCB_MELODIC_MINOR", wxCLASSINFO(wxCheckBox), "Melodic Minor"},
         {"IDCB_BLUES", wxCLASSINFO(wxCheckBox), "Blues"},
         {"IDCB_DIMINISHED", wxCLASSINFO(wxCheckBox), "Diminished"},
         {"IDCB_ALTERED", wxCLASSINFO(wxCheckBox), "Altered"},
         {"IDCB_PENTATONIC", wxCLASSINFO(wxCheckBox), "Pentatonic"},
         {"IDCB_DORIAN", wxCLASSINFO(wxCheckBox), "Dorian"},
         {"IDCB_LYDIAN", wxCLASSINFO(wxCheckBox), "Lydian"},
         {"IDCB_MIXOLYDIAN", wxCLASSINFO(wxCheckBox), "Mixolydian"},
         {"IDCB_LOCRIAN", wxCLASSINFO(wxCheckBox), "Locrian"},
         {"IDCB_PHRYGIAN", wxCLASSINFO(wxCheckBox), "Phrygian"},
         {"IDCB_GOSPEL", wxCLASSINFO(wxCheckBox), "Gospel"},
     },
     {}},
    {"panel_NoteRavero",
     With(s_repeatControls,
          {
              {"IDB_REPEAT", wxCLASSINFO(wxButton), "&Same Note"},
              {"IDB_SHOW_ME", wxCLASSINFO(wxButton), "Show &Me the Note!"},
          }),
     {"IDE_SEQUENCE_COUNT", "IDE_INTERVAL_SIZE"}},
    {"panel_Phrasello",
     With(s_repeatControls,
          {
              {"IDB_REPEAT", wxCLASSINFO(wxButton), "Same Se&quence Again"},
              {"IDB_SHOW_ME", wxCLASSINFO(wxButton), "&Show Me the Notes!"},
              {"IDE_SEQUENCE_COUNT", wxCLASSINFO(wxSpinCtrl), nullptr},
              {"IDE_INTERVAL_SIZE", wxCLASSINFO(wxSpinCtrl), nullptr},
          }),
     {}},
    {"panel_ScaleRavero",
     With(s_scaleAndKey,
          {
              {"IDC_SCALE_OCTAVES", wxCLASSINFO(wxChoice), nullptr},
              {"IDCB_AUTOREPEAT", wxCLASSINFO(wxCheckBox), ""},
              {"IDR_DIRECTION", wxCLASSINFO(wxRadioBox), "Direction"},
              {"IDB_PLAY_SCALE", wxCLASSINFO(wxButton), "&Play Scale"},
          }),
     {}},
};

// Adds one PanelControls parameter per instance to the fixture's reset before each test.
class PanelTest : public XrcTest, public testing::WithParamInterface<PanelControls>
{
};

} // namespace

// Loads the parameter's panel and checks its sizer and border. It then finds each listed control
// by its XRC id among the panel's descendants and checks its class and label. Last, it requires
// that no absent name is found.
TEST_P(PanelTest, HasEveryControlThatItsClassLooksUp)
{
    InitXmlResource();
    wxPanel* pPanel = LoadPanel(GetParam().pszPanel);
    ASSERT_NE(pPanel, nullptr);
    // The frame fits itself to this sizer.
    EXPECT_NE(pPanel->GetSizer(), nullptr);
    EXPECT_TRUE(pPanel->HasFlag(wxSIMPLE_BORDER));

    for (const Control& control : GetParam().controls)
    {
        // XRCID gives an unknown name a new id, which matches no window, so a misspelled name
        // fails here.
        const wxWindow* pWindow = pPanel->FindWindow(XRCID(control.pszName));
        ASSERT_NE(pWindow, nullptr) << control.pszName;
        // The message gives the actual class, so a wrong class is named.
        EXPECT_TRUE(pWindow->IsKindOf(control.pClass))
            << control.pszName << " is a " << pWindow->GetClassInfo()->GetClassName();
        if (control.pszLabel != nullptr)
        {
            EXPECT_EQ(pWindow->GetLabel(), control.pszLabel) << control.pszName;
        }
    }
    for (const char* pszName : GetParam().absent)
        EXPECT_EQ(pPanel->FindWindow(XRCID(pszName)), nullptr) << pszName;
}

// The suffix of each test's name is its panel name, so a failure shows which panel it was.
INSTANTIATE_TEST_SUITE_P(EveryPanel, PanelTest, testing::ValuesIn(s_aPanelControls),
                         [](const testing::TestParamInfo<PanelControls>& info)
                         { return std::string(info.param.pszPanel); });

TEST_F(XrcTest, EveryScaleRuleFindsItsCheckBox)
{
    InitXmlResource();
    wxPanel* pPanel = LoadPanel("panel_ScaleIdentify");
    ASSERT_NE(pPanel, nullptr);
    // wxDynamicCast yields null for a missing window and for one of another class, so both fail.
    for (const ScaleRule& rule : g_aScaleRules)
        EXPECT_TRUE(wxDynamicCast(pPanel->FindWindow(XRCID(rule.pszCheckBoxName)), wxCheckBox))
            << rule.pszCheckBoxName;
}

TEST_F(XrcTest, ScaleCheckBoxesStandInFiveRowsOfThree)
{
    InitXmlResource();
    wxPanel* pPanel = LoadPanel("panel_ScaleIdentify");
    ASSERT_NE(pPanel, nullptr);
    // Fit and Layout run the sizers, so the positions compared below are the laid-out ones.
    pPanel->Fit();
    pPanel->Layout();

    // Row by row: each column reads five rule ids from top to bottom.
    const char* const apszGrid[5][3] = {
        {"IDCB_CHROMATIC", "IDCB_BLUES", "IDCB_LYDIAN"},
        {"IDCB_MAJOR", "IDCB_DIMINISHED", "IDCB_MIXOLYDIAN"},
        {"IDCB_NATURAL_MINOR", "IDCB_ALTERED", "IDCB_LOCRIAN"},
        {"IDCB_HARMONIC_MINOR", "IDCB_PENTATONIC", "IDCB_PHRYGIAN"},
        {"IDCB_MELODIC_MINOR", "IDCB_DORIAN", "IDCB_GOSPEL"},
    };
    // A missing box reports (-1,-1), so it fails against its neighbours instead of crashing.
    auto position = [pPanel](const char* pszName)
    {
        const wxWindow* pBox = pPanel->FindWindow(XRCID(pszName));
        return pBox ? pBox->GetPosition() : wxPoint(-1, -1);
    };
    // Each box is compared with its left neighbour (same y, larger x) and with the box above it
    // (same x, larger y). For row 1, column 2, IDCB_MIXOLYDIAN is checked against IDCB_DIMINISHED
    // and IDCB_LYDIAN.
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 3; ++col)
        {
            const wxPoint here = position(apszGrid[row][col]);
            if (col > 0)
            {
                EXPECT_EQ(here.y, position(apszGrid[row][col - 1]).y) << apszGrid[row][col];
                EXPECT_GT(here.x, position(apszGrid[row][col - 1]).x) << apszGrid[row][col];
            }
            if (row > 0)
            {
                EXPECT_EQ(here.x, position(apszGrid[row - 1][col]).x) << apszGrid[row][col];
                EXPECT_GT(here.y, position(apszGrid[row - 1][col]).y) << apszGrid[row][col];
            }
        }
}

// GTK draws some controls wider than other platforms do: a fixed width that fits
// elsewhere cuts off a spin control's buttons or a choice's text here.
TEST_F(XrcTest, NoControlIsNarrowerThanItsContents)
{
    // Every choice holds what its panel puts in it.
    wxArrayString scales, keys, pitches, octaves;
    // The fill functions append to the arrays, so each choice gets the full list and its best
    // width reflects its longest entry.
    FillScaleNames(scales);
    FillKeyNames(keys);
    FillOctaveCounts(octaves);
    for (const char* pszPitch : g_aszPitchNames)
        pitches.Add(pszPitch);
    // Holds references, so the arrays above must outlive the loop; a choice a panel lacks is
    // skipped.
    const struct
    {
        const char* pszChoice;
        const wxArrayString& entries;
    } aContents[] = {
        {"IDC_SCALE_MODE", scales},
        {"IDC_KEY_SIGNATURE", keys},
        {"IDC_NOTE", pitches},
        {"IDC_SCALE_OCTAVES", octaves},
    };
    InitXmlResource();
    for (const char* pszPanel : s_apszPanels)
    {
        wxPanel* pPanel = LoadPanel(pszPanel);
        ASSERT_NE(pPanel, nullptr) << pszPanel;
        for (const auto& contents : aContents)
            if (auto* pChoice =
                    wxDynamicCast(pPanel->FindWindow(XRCID(contents.pszChoice)), wxChoice))
                pChoice->Append(contents.entries);
        // The panel's own size, border included; how the frame fits is not in question here.
        pPanel->GetSizer()->SetSizeHints(pPanel);
        // Layout gives each child the size the sizer assigns; those sizes are compared below.
        pPanel->Layout();

        // Walks every descendant with an explicit stack, so windows nested inside other windows
        // are checked as well.
        std::vector<wxWindow*> windows(pPanel->GetChildren().begin(), pPanel->GetChildren().end());
        while (!windows.empty())
        {
            wxWindow* pWindow = windows.back();
            windows.pop_back();
            windows.insert(windows.end(), pWindow->GetChildren().begin(),
                           pWindow->GetChildren().end());
            // A control held to a fixed width smaller than its best size fails here; the message
            // gives the panel, class, name and label.
            EXPECT_GE(pWindow->GetSize().x, pWindow->GetBestSize().x)
                << pszPanel << ": " << pWindow->GetClassInfo()->GetClassName() << " "
                << pWindow->GetName() << " \"" << pWindow->GetLabel() << "\"";
        }
    }
}

// The bundle must hold exactly three icons. GetIconOfExactSize returns an invalid icon when no
// icon has that exact size.
TEST(MainIcons, HoldSixteenThirtyTwoAndFortyEightPixels)
{
    const wxIconBundle icons = GetMainIcons();
    ASSERT_EQ(icons.GetIconCount(), 3u);
    for (const int size : {16, 32, 48})
    {
        const wxIcon icon = icons.GetIconOfExactSize(wxSize(size, size));
        EXPECT_TRUE(icon.IsOk()) << size;
    }
}
