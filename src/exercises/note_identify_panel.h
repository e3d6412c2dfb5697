// Note Recognition: a random note of the candidate pool plays, the user names it.
#pragma once

#include "exercises/panel_helpers.h"
#include "exercises/ravero_panel.h"
#include "model/note_array.h"

class wxButton;
class wxChoice;
class wxInitDialogEvent;
class wxStaticText;

class WNoteIdentifyPanel : public WRaveroPanel
{
public:
    using enum QuestionState;

    WNoteIdentifyPanel();
    ~WNoteIdentifyPanel() override;

    void SetState(int nState);
    bool IsQuestionPending() const { return m_nState != STATE_IDLE; }
    // The answer entries: the selected scale's pitch names on the selected key.
    void FillNoteChoice();

private:
    void OnInitDialog(wxInitDialogEvent& event);
    void OnNoteChoice(wxCommandEvent& event);
    void OnPlayNote(wxCommandEvent& event);
    void OnTellMe(wxCommandEvent& event);
    void OnPlayScale(wxCommandEvent& event);
    void OnScaleMode(wxCommandEvent& event);
    void OnKeySignature(wxCommandEvent& event);
    // Draws the next question's note; false (and a word to the user) when the pool has
    // no note other than the last question's.
    bool DrawNote();

    int m_nState = STATE_IDLE;
    WNote m_note; // the current or last question's note
    wxChoice* m_pScaleMode = nullptr;
    wxChoice* m_pKeySignature = nullptr;
    wxChoice* m_pNoteChoice = nullptr;
    wxButton* m_pPlayButton = nullptr;
    wxStaticText* m_pStatus = nullptr;

    wxDECLARE_EVENT_TABLE();
};
