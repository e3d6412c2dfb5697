/*
 * Keeps a panel's scale check boxes and the enabled-scales mask in step. Box i, bit i of
 * m_nScaleChoiceMask and rule i of g_aScaleRules all belong together. BindCheckBoxes finds each
 * box by its rule's XRC name, ticks it from the mask and connects its click. OnCheckBox finds the
 * sender's slot and sets or clears that bit. The changed callback runs after binding and after
 * each click. GetEnabledRules is static and reads only the mask.
 */
#include "exercises/ctl_scale_choice.h"

#include "app/app.h"
#include "model/scale_rules.h"

#include <wx/checkbox.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <cstdint>

// clang-format off
wxBEGIN_EVENT_TABLE(WScaleChoiceBox, wxEvtHandler)
wxEND_EVENT_TABLE();
// clang-format on

WScaleChoiceBox::WScaleChoiceBox(wxWindow* pParent, ChangedFn pfnChanged)
    : m_pfnChanged(pfnChanged), m_pParent(pParent)
{
}

WScaleChoiceBox::~WScaleChoiceBox() = default;

void WScaleChoiceBox::BindCheckBoxes()
{
    const uint32_t nMask = wxGetApp().m_dataStore.m_nScaleChoiceMask;
    // The mask has one bit per rule, so it can hold at most 32 rules.
    for (uint32_t i = 0; i < g_ctScaleRules; i++)
    {
        const char* pszName = g_aScaleRules[i].pszCheckBoxName;
        const int id = wxXmlResource::GetXRCID(pszName);
        wxCheckBox* pBox = wxDynamicCast(m_pParent->FindWindow(id), wxCheckBox);
        m_aCheckBoxes.push_back(pBox);
        if (!pBox)
        {
            // Keep the slot so that the other boxes still map to their rules.
            wxFAIL_MSG(wxString::Format("no scale check box named %s", pszName));
            continue;
        }
        Connect(id, wxEVT_CHECKBOX, wxCommandEventHandler(WScaleChoiceBox::OnCheckBox));
        pBox->SetValue((nMask >> i) & 1u);
    }
    // The callback runs even when some boxes were missing.
    if (m_pfnChanged && m_pParent)
        m_pfnChanged(m_pParent);
}

void WScaleChoiceBox::OnCheckBox(wxCommandEvent& event)
{
    const wxObject* pSender = event.GetEventObject();
    // Before BindCheckBoxes the vector is empty, so ct is 0 and any click ends at the assertion
    // below.
    const size_t ct = std::min<size_t>(g_ctScaleRules, m_aCheckBoxes.size());
    size_t x = 0;
    // A null sender never matches, so it cannot be mistaken for a missing box's null slot.
    while (x < ct && (!pSender || m_aCheckBoxes[x] != pSender))
        x++;
    if (x == ct)
    {
        wxFAIL_MSG("x<g_ctScaleRules");
        return;
    }

    auto& nMask = wxGetApp().m_dataStore.m_nScaleChoiceMask;
    if (event.IsChecked())
        nMask |= 1u << x;
    else
        nMask &= ~(1u << x);

    if (m_pfnChanged && m_pParent)
        m_pfnChanged(m_pParent);
}

void WScaleChoiceBox::GetEnabledRules(std::vector<const ScaleRule*>& out)
{
    // Earlier contents are dropped, so out holds pointers into g_aScaleRules for the enabled rules
    // only.
    out.clear();
    const uint32_t nMask = wxGetApp().m_dataStore.m_nScaleChoiceMask;
    for (uint32_t i = 0; i < g_ctScaleRules; i++)
    {
        if ((nMask >> i) & 1u)
            out.push_back(&g_aScaleRules[i]);
    }
}
