// What several exercise panels share: the Play Scale button, the scale-mode and key choices,
// the status text and the draws from the candidate pool. UI thread only.
#pragma once

class WNoteArray;
class wxChoice;
class wxListBox;
class wxStaticText;
class wxString;
class wxWindow;

// Question states of the recognition panels; answered right and given up fall back to idle
// at once.
enum QuestionState
{
    STATE_IDLE = 0,
    STATE_ASKED = 1,
    STATE_RIGHT = 2,
    STATE_GIVEN_UP = 3
};

// One octave, upwards, of the scale selected in pScaleMode on the key selected in
// pKeySignature, rooted between F#3 and F4 whatever the instrument's range, played in the
// playing dialog centred on pParent. Returns when the dialog has closed.
void PlaySelectedScale(wxWindow* pParent, wxChoice* pScaleMode, wxChoice* pKeySignature);

// Store the choice's selection as the key or the scale mode and rebuild the candidate
// notes; nothing when the choice has no selection.
void SetKeyFromChoice(wxChoice* pKeySignature);
void SetScaleModeFromChoice(wxChoice* pScaleMode);

// Fills the scale-mode choice with the scale names and the key choice with the key names, in
// id order, and selects the stored scale mode and key.
void FillScaleAndKeyChoices(wxChoice* pScaleMode, wxChoice* pKeySignature);

// Makes pList an answer list as the user expects one: the focus moving into it chooses
// nothing, and a scrollbar shows when its rows do not all fit.
void PrepareAnswerList(wxListBox* pList);

// Shows text in a panel's status text, broken into lines of at most nWrapWidth pixels, or of
// the room the status text has on its row, up to the row's end, when nWrapWidth is 0: a GTK
// label does not wrap by itself and would run past its box or its panel.
void ShowStatus(wxStaticText* pStatus, const wxString& text, int nWrapWidth = 0);

// True when a spin control's nValue lies in nMin..nMax; otherwise tells the user the limits
// with pszFormat (two %d, the limits) in a "D'oh!" box.
bool IsSpinValueInRange(int nValue, int nMin, int nMax, const char* pszFormat);

// Draws count notes into out as the candidate pool's RandomSequence does, a walk of steps of
// at most nMaxJump half steps, but starting only from a note with another within the jump, so
// that the walk always goes on; where every note has one, exactly that draw. False, with out
// untouched, when the pool is empty or, for two notes or more, no two of its notes lie within
// the jump.
bool DrawRandomSequence(WNoteArray& out, unsigned count, int nMaxJump);

// Why DrawRandomSequence drew nothing from the candidate pool, and what to change: it is
// empty (NoRootInRangeText), it holds one note (pszOneNote), or no two of its notes lie within
// nMaxJump (then the value to raise the panel's pszJumpName control to).
wxString WhyNoSequence(int nMaxJump, const char* pszOneNote, const char* pszJumpName);

// Why the candidate pool is empty, and what to change: the range holds no key of the selected
// key's root, on which every scale is built.
wxString NoRootInRangeText();
