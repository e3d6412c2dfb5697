/*
 * Declares the Scale Recognition panel: the question's notes, scale id, key and state, and a scale
 * choice box whose callback refreshes the answer list.
 */
#pragma once

#include "exercises/ctl_scale_choice.h"
#include "exercises/panel_helpers.h"
#include "exercises/ravero_panel.h"
#include "model/note_array.h"

#include <cstdint>

class wxButton;
class wxInitDialogEvent;
class wxListBox;
class wxRadioBox;
class wxStaticText;

// Scale Recognition: plays one octave of a random ticked scale in a random key and
// asks which scale it was.
class WScaleIdentifyPanel : public WRaveroPanel
{
public:
    using enum QuestionState;

    WScaleIdentifyPanel();
    ~WScaleIdentifyPanel() override;

    bool IsQuestionPending() const { return m_nState != STATE_IDLE; }

    // Handed to m_scaleChoiceBox by the constructor; pParent must be this panel, whose answer list
    // it rebuilds.
    static void OnScaleChoiceChanged(wxWindow* pParent);

private:
    void SetState(int nState);
    void RebuildScaleList();

    void OnInitDialog(wxInitDialogEvent& event);
    void OnScaleSelected(wxCommandEvent& event);
    void OnPlay(wxCommandEvent& event);
    void OnTellMe(wxCommandEvent& event);
    void OnDirection(wxCommandEvent& event);

    WNoteArray m_notes;
    uint8_t m_nScaleId;
    int8_t m_nKey;
    // Holds a QuestionState; SetState never leaves RIGHT or GIVEN_UP stored.
    int m_nState;
    wxListBox* m_pScaleList;
    wxButton* m_pPlayButton;
    wxRadioBox* m_pDirection;
    wxStaticText* m_pStatus;
    WScaleChoiceBox m_scaleChoiceBox;

    wxDECLARE_EVENT_TABLE();
};
