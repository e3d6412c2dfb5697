#pragma once

#include "exercises/ravero_panel.h"

class wxCheckBox;
class wxChoice;
class wxInitDialogEvent;
class wxRadioBox;

// Scale Ravero: plays the chosen scale over up to seven octaves of the instrument
// range, up, down or both, once or repeated. Every control is a setting.
class WScaleRaveroPanel : public WRaveroPanel
{
public:
    WScaleRaveroPanel();
    ~WScaleRaveroPanel() override;

private:
    void OnInitDialog(wxInitDialogEvent& event);
    void OnAutoRepeat(wxCommandEvent& event);
    void OnScaleMode(wxCommandEvent& event);
    void OnKeySignature(wxCommandEvent& event);
    void OnOctaves(wxCommandEvent& event);
    void OnDirection(wxCommandEvent& event);
    void OnPlayScale(wxCommandEvent& event);

    wxChoice* m_pScaleMode;
    wxChoice* m_pKeySignature;
    wxChoice* m_pOctaves;
    wxCheckBox* m_pAutoRepeat;
    wxRadioBox* m_pDirection;

    wxDECLARE_EVENT_TABLE();
};
