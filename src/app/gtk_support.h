// What the program needs of GTK that wxWidgets does not offer. UI thread only.
#pragma once

class wxListBox;
class wxSpinCtrl;
class wxWindow;

// Lays out and paints now what changed in pWindow's top-level window, and returns once the
// display has it. For a handler about to block the UI thread (a note plays on it): GTK lays
// out and paints only from the event loop, so the old texts, or none, would stay on the
// screen until the handler returns. Handles no input.
void PaintPendingChanges(wxWindow* pWindow);

// Makes pWindow's top-level window take the mnemonics its controls carry now. GTK finds the
// window of a key in a table it renews only once the event loop is idle: a key typed ahead of
// that, right after a panel was replaced, would meet the old panel's mnemonics and be lost.
void TakeNewMnemonics(wxWindow* pWindow);

// A whole number typed into pSpin outside its range reaches the control's wxEVT_SPINCTRL
// handler as it was typed, so that the handler can tell the user the limits; the control keeps
// its value. GTK would quietly clamp the number to the range. The arrows still stop at the
// limits.
void ReportTypedValuesOutOfRange(wxSpinCtrl* pSpin);

// GTK's overlay scrollbars stay invisible until the pointer rests on the list, so a list with
// more rows than it shows looks complete. pList shows a real scrollbar whenever its rows do
// not all fit.
void ShowRealScrollbar(wxListBox* pList);

// GTK puts a list's cursor on its first row when the list takes the focus without a cursor
// (Tab into it), and selects that row: the toolkit reports it as the user's choice. pList
// takes the focus with nothing selected instead; the cursor still goes to the first row, from
// where the arrow keys, Space and Enter choose.
void SelectNothingOnFocus(wxListBox* pList);
