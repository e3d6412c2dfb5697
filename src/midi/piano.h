// The program's sound: one MIDI output (channel 0, velocity 64) playing notes, chords and
// the held tuning note. Notes last by blocking the calling thread.
#pragma once

#include <cstdint>

class WNoteArray;

// The General MIDI programs it plays, numbered from 0: the piano of every exercise note and the
// oboe of the tuning note.
inline constexpr std::uint8_t PROGRAM_PIANO = 0;
inline constexpr std::uint8_t PROGRAM_OBOE = 68;

// Opens (or reopens) the output, selects bank 0 and program 0. False when no output opens.
bool OpenMidi();
// Resets the output twice and closes it; nothing when it is closed.
void CloseMidi();
// Controller 123 on the channel. Always true.
bool AllNotesOff();
// Sends a program change unless nProgram is the last one sent and bForce is clear.
void SetProgram(std::uint8_t nProgram, bool bForce);
// Piano: note on, 700 ms, note off unless bHold, 100 ms. Always true.
bool PlayNote(std::int8_t nKey, bool bHold);
// Piano: every note on at once, 700 ms, the note offs unless bHold, 100 ms. Always true.
bool PlayChord(const WNoteArray& notes, bool bHold);
// All notes off, then the oboe holds nKey until the next all notes off, reset or close.
// Returns at once; always true.
bool PlayTuningNote(std::int8_t nKey);
