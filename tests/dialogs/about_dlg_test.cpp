/*
 * Tests the About dialog. One test opens it from the main frame's menu and checks it while it is
 * modal: its texts, their fonts, the icon, the web link, the single OK button, and that it is
 * centred on the frame; it also saves a screenshot. The other test builds the dialog straight from
 * a wxAboutDialogInfo that lacks either a version or a web site, and checks what is left out.
 */
#include "support/window_test.h"

#include <wx/aboutdlg.h>
#include <wx/button.h>
#include <wx/hyperlink.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <string>
#include <vector>

#include "app/about_dlg.h"
#include "app/frame.h"
#include "dialogs/dialog_checks.h"

namespace
{

// The expected third static text, compared verbatim, line breaks included.
const char* const DESCRIPTION = "Phrasello plays/repeats a random sequence of notes in a\n"
                                "selected scale mode and key, which the musician attempts\n"
                                "to duplicate, for the purpose of ear training.";

// Collects the labels of the dialog's static texts as UTF-8, in the order ChildrenOf yields them.
// Tests compare the whole vector, so an extra or missing text fails too.
std::vector<std::string> TextsOf(wxWindow* pDlg)
{
    std::vector<std::string> texts;
    for (wxStaticText* pText : ChildrenOf<wxStaticText>(pDlg))
        texts.push_back(pText->GetLabel().utf8_string());
    return texts;
}

class AboutDlgTest : public WindowTest
{
};

TEST_F(AboutDlgTest, ShowsTheProductOverTheFrame)
{
    WFrame* pFrame = ShowMainFrame();
    // Runs while the dialog is modal. Clicking OK at the end closes it, which lets ChooseMenuItem
    // return.
    WhenModal<WAboutDlg> user(
        [&](WAboutDlg* pDlg)
        {
            EXPECT_EQ(pDlg->GetTitle(), "About ");
            EXPECT_FALSE(pDlg->HasFlag(wxRESIZE_BORDER));

            const std::vector<std::string> expected = {"Tandrel Musician's Phrasello v1.41",
                                                       "The Phrasello cometh...", DESCRIPTION};
            EXPECT_EQ(TextsOf(pDlg), expected);

            const std::vector<wxStaticText*> texts = ChildrenOf<wxStaticText>(pDlg);
            // Asserted before texts[0] and texts[1] are read, so a short list ends the lambda
            // instead of indexing past the end.
            ASSERT_EQ(texts.size(), 3u);
            const wxFont name = texts[0]->GetFont();
            EXPECT_EQ(name.GetFractionalPointSize(), wxNORMAL_FONT->GetFractionalPointSize() + 2);
            EXPECT_EQ(name.GetWeight(), wxFONTWEIGHT_BOLD);
            const wxFont tag = texts[1]->GetFont();
            EXPECT_EQ(tag.GetFractionalPointSize(), wxITALIC_FONT->GetFractionalPointSize() + 1);
            EXPECT_EQ(tag.GetStyle(), wxFONTSTYLE_ITALIC);

            const std::vector<wxStaticBitmap*> icons = ChildrenOf<wxStaticBitmap>(pDlg);
            ASSERT_EQ(icons.size(), 1u);
            EXPECT_TRUE(icons[0]->GetBitmap().IsOk());

            const std::vector<wxHyperlinkCtrl*> links = ChildrenOf<wxHyperlinkCtrl>(pDlg);
            ASSERT_EQ(links.size(), 1u);
            EXPECT_EQ(links[0]->GetLabel(), "Phrasello Website");
            const std::string strUrl = links[0]->GetURL().utf8_string();
            // rfind from position 0 matches only a prefix, so this checks that the URL starts with
            // the scheme.
            EXPECT_EQ(strUrl.rfind("http://", 0), 0u) << strUrl;
            EXPECT_TRUE(strUrl.ends_with("/products/phrasello")) << strUrl;

            const std::vector<wxButton*> buttons = ChildrenOf<wxButton>(pDlg);
            ASSERT_EQ(buttons.size(), 1u);
            EXPECT_EQ(buttons[0]->GetId(), wxID_OK);

            ExpectCentredOnFrame(pDlg, pFrame);
            SaveDialogScreenshot(pDlg, "about.png");
            Click(pDlg, wxID_OK);
        });
    ASSERT_TRUE(ChooseMenuItem(pFrame, wxID_ABOUT));
    // Without this, a dialog that never opened would pass, since every check above sits in the
    // handler.
    EXPECT_TRUE(user.Happened());
}

TEST_F(AboutDlgTest, LeavesOutWhatTheRecordLacks)
{
    struct Case
    {
        const char* pszVersion;
        const char* pszUrl;
        const char* pszNameLine;
        size_t ctLinks;
        size_t ctBodyItems; // tag line, spacer, description, spacer, [link, spacer]
    } const aCases[] = {
        {"v1.41", "", "Phrasello v1.41", 0, 4},
        {"", "http://example.com/p", "Phrasello", 1, 6},
    };
    for (const Case& c : aCases)
    {
        SCOPED_TRACE(c.pszNameLine);
        wxAboutDialogInfo info;
        info.SetName("Phrasello");
        info.SetVersion(c.pszVersion);
        info.SetWebSite(c.pszUrl);
        // Built directly, with no frame or modal loop: the dialog is only inspected.
        WAboutDlg dlg(info);

        EXPECT_EQ(TextsOf(&dlg).front(), c.pszNameLine);
        EXPECT_EQ(ChildrenOf<wxHyperlinkCtrl>(&dlg).size(), c.ctLinks);
        // The body is the top sizer's second item.
        wxSizerItem* pBody = dlg.GetSizer()->GetItem(1);
        ASSERT_TRUE(pBody && pBody->IsSizer());
        // The link and its spacer are added only when there is a web site: 4 items without one, 6
        // with.
        EXPECT_EQ(pBody->GetSizer()->GetItemCount(), c.ctBodyItems);
    }
}

} // namespace
