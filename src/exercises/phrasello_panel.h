#pragma once

#include "exercises/ravero_panel.h"
#include "model/note_array.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxInitDialogEvent;
class wxSpinCtrl;
class wxSpinEvent;

// The Phrasello and Note Ravero modes: the program plays a random sequence (or one
// note) from the candidate pool and the user plays it back on an instrument.
class WPhraselloPanel : public WRaveroPanel
{
public:
    explicit WPhraselloPanel(bool bSingleNote);
    ~WPhraselloPanel() override;

private:
    void UpdateNewButtonLabel();
    // Draws a new sequence, or tells the user why the pool cannot give one and leaves
    // the sequence as it was; true when drawn.
    bool DrawSequence();
    void PlaySequence();

    void OnInitDialog(wxInitDialogEvent& event);
    void OnNewSequence(wxCommandEvent& event);
    void OnRepeat(wxCommandEvent& event);
    void OnShowMe(wxCommandEvent& event);
    void OnPlayScale(wxCommandEvent& event);
    void OnAutoRepeat(wxCommandEvent& event);
    void OnScaleMode(wxCommandEvent& event);
    void OnKeySignature(wxCommandEvent& event);
    void OnSequenceCount(wxSpinEvent& event);
    void OnIntervalSize(wxSpinEvent& event);

    WNoteArray m_sequence;
    bool m_bSingleNote;
    wxButton* m_pNewButton;
    wxCheckBox* m_pAutoRepeat;
    wxChoice* m_pScaleMode;
    wxChoice* m_pKeySignature;
    wxSpinCtrl* m_pSequenceCount;
    wxSpinCtrl* m_pIntervalSize;

    wxDECLARE_EVENT_TABLE();
};
