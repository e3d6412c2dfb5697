#pragma once

#include <wx/event.h>

#include <vector>

class wxCheckBox;
class wxWindow;
struct ScaleRule;

// Ties the scale check boxes of a panel to the enabled-scales mask. It is an event
// handler, not a window: the owner pushes it in front of its own handler so that the
// boxes' clicks reach it, and removes it again before it is destroyed.
class WScaleChoiceBox : public wxEvtHandler
{
public:
    typedef void (*ChangedFn)(wxWindow* pParent);

    WScaleChoiceBox(wxWindow* pParent, ChangedFn pfnChanged);
    ~WScaleChoiceBox() override;

    // Once, after the parent's check boxes exist: ticks them from the mask, connects
    // their clicks and calls the callback once.
    void BindCheckBoxes();
    void OnCheckBox(wxCommandEvent& event);

    // The enabled rules in id order, read from the mask at the time of the call.
    static void GetEnabledRules(std::vector<const ScaleRule*>& out);

private:
    ChangedFn m_pfnChanged;
    wxWindow* m_pParent;
    // Element i belongs to rule i; null where the parent lacks that box.
    std::vector<wxCheckBox*> m_aCheckBoxes;

    wxDECLARE_EVENT_TABLE();
};
