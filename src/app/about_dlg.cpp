#include "app/about_dlg.h"

#include "app/frame.h"
#include "app/product.h"
#include "app/resources.h"

#include <wx/aboutdlg.h>
#include <wx/hyperlink.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

WAboutDlg::WAboutDlg(const wxAboutDialogInfo& info)
{
    Create(info);
}

bool WAboutDlg::Create(const wxAboutDialogInfo& info)
{
    if (!wxDialog::Create(nullptr, wxID_ANY, wxGetTranslation("About "), wxDefaultPosition,
                          wxDefaultSize, wxDEFAULT_DIALOG_STYLE))
        return false;

    // Made before the name line and AddText, because both add to it.
    m_pHeaderSizer = new wxBoxSizer(wxVERTICAL);

    // Name and version share one line, joined by a space only when a version is given.
    wxString nameAndVersion = info.GetName();
    if (!info.GetVersion().empty())
        nameAndVersion << ' ' << info.GetVersion();
    auto* pName = new wxStaticText(this, wxID_ANY, nameAndVersion);
    wxFont fontBig(*wxNORMAL_FONT);
    fontBig.SetFractionalPointSize(fontBig.GetFractionalPointSize() + 2);
    fontBig.SetWeight(wxFONTWEIGHT_BOLD);
    pName->SetFont(fontBig);
    m_pHeaderSizer->Add(pName, 0, wxALL | wxCENTRE, 5);
    m_pHeaderSizer->AddSpacer(5);

    AddText(info.GetCopyrightToDisplay());

    auto* pIconRow = new wxBoxSizer(wxHORIZONTAL);
    const wxIcon icon = info.GetIcon();
    if (icon.IsOk())
        pIconRow->Add(new wxStaticBitmap(this, wxID_ANY, icon), 0, wxLEFT | wxRIGHT | wxTOP, 10);
    // The header column sits to the right of the icon; without a valid icon the row holds the
    // header alone.
    pIconRow->Add(m_pHeaderSizer, 0, wxEXPAND | wxALL, 5);

    m_pBodySizer = new wxBoxSizer(wxVERTICAL);
    auto* pTagLine = new wxStaticText(this, wxID_ANY, "The Phrasello cometh...");
    wxFont fontItalic(*wxITALIC_FONT);
    fontItalic.SetFractionalPointSize(fontItalic.GetFractionalPointSize() + 1);
    pTagLine->SetFont(fontItalic);
    m_pBodySizer->Add(pTagLine, 0, wxCENTRE | wxBOTTOM, 5);
    m_pBodySizer->AddSpacer(20);

    m_pBodySizer->Add(new wxStaticText(this, wxID_ANY, info.GetDescription()), 0,
                      wxCENTRE | wxBOTTOM, 5);
    m_pBodySizer->AddSpacer(5);

    if (!info.GetWebSiteURL().empty())
    {
        m_pBodySizer->Add(
            new wxHyperlinkCtrl(this, wxID_ANY, info.GetWebSiteDescription(), info.GetWebSiteURL()),
            0, wxCENTRE | wxBOTTOM, 5);
        m_pBodySizer->AddSpacer(5);
    }

    auto* pTopSizer = new wxBoxSizer(wxVERTICAL);
    pTopSizer->Add(pIconRow, 0, wxEXPAND | wxBOTTOM, 20);
    pTopSizer->Add(m_pBodySizer, 0, wxEXPAND | wxALL, 5);
    // CreateButtonSizer can return null, so the OK row is added only when one is made.
    if (wxSizer* pButtons = CreateButtonSizer(wxOK))
        pTopSizer->Add(pButtons, 0, wxALL | wxCENTRE, 15);

    SetSizerAndFit(pTopSizer);
    return true;
}

void WAboutDlg::AddText(const wxString& text)
{
    if (!text.empty())
        m_pHeaderSizer->Add(new wxStaticText(this, wxID_ANY, text), 0, wxCENTRE | wxBOTTOM, 5);
}

void WFrame::OnAbout(wxCommandEvent&)
{
    wxAboutDialogInfo info;
    info.SetIcon(GetMainIcons().GetIcon(wxDefaultSize));
    info.SetName(g_pszProductTitle);
    info.SetVersion(g_pszProductVersion);
    info.SetDescription("Phrasello plays/repeats a random sequence of notes in a\n"
                        "selected scale mode and key, which the musician attempts\n"
                        "to duplicate, for the purpose of ear training.");
    info.SetWebSite(g_pszProductUrl, g_pszProductUrlLabel);

    WAboutDlg dlg(info);
    // The dialog is created without a parent, so the frame is set here, before it is centred and
    // shown.
    dlg.SetParent(this);
    dlg.Centre(wxBOTH);
    dlg.ShowModal();
}
