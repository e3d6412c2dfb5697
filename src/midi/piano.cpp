/*
 * Drives the one MIDI output kept in file-level state. OpenMidi opens it and selects piano,
 * CloseMidi resets and drops it, and the play functions send notes through SendMsg, which packs
 * status, channel and data into one word. Every other call expects a successful OpenMidi first:
 * the asserts check this, and SendMsg drops messages while no output is open. SetProgram skips a
 * change when the cached program already matches, so the cache is cleared whenever the output
 * reopens.
 */
#include "midi/piano.h"

#include "midi/midi_device.h"
#include "model/note_array.h"

#include <wx/debug.h>
#include <wx/utils.h>

// One output for the whole program; used by one thread at a time, so nothing is locked.
static std::unique_ptr<WMidiDevice> m_hMidiOut;
static std::uint8_t m_nChannel = 0;
static std::uint8_t m_nVelocity = 64;
// 0xFF is above every 7-bit program number, so the first unforced SetProgram never matches it and
// always sends.
static std::uint8_t m_nCurrentProgram = 0xFF; // none known

enum : std::uint8_t
{
    NOTE_OFF = 0x80,
    NOTE_ON = 0x90,
    CONTROL_CHANGE = 0xB0,
    PROGRAM_CHANGE = 0xC0,
    CC_BANK_SELECT = 0,
    CC_ALL_NOTES_OFF = 123
};

static constexpr unsigned long NOTE_SOUNDING_MS = 700;
static constexpr unsigned long NOTE_SILENCE_MS = 100;

// Example: NOTE_ON on channel 0 for note 60 at velocity 64 packs as 0x403C90.
static void SendMsg(std::uint8_t nStatus, std::uint8_t nData1, std::uint8_t nData2)
{
    // After a failed assertion the output may be closed; the message is dropped then.
    if (m_hMidiOut)
        m_hMidiOut->SendShortMsg(std::uint32_t(nStatus | m_nChannel) | std::uint32_t(nData1) << 8 |
                                 std::uint32_t(nData2) << 16);
}

bool OpenMidi()
{
    if (m_hMidiOut)
        CloseMidi();
    m_hMidiOut = OpenMidiDevice();
    if (!m_hMidiOut)
        return false;
    SendMsg(CONTROL_CHANGE, CC_BANK_SELECT, 0);
    // A new output has no known program, so the cache is cleared before the forced piano selection
    // records piano.
    m_nCurrentProgram = 0xFF;
    SetProgram(PROGRAM_PIANO, true);
    return true;
}

void CloseMidi()
{
    if (!m_hMidiOut)
        return;
    m_hMidiOut->Reset();
    m_hMidiOut->Reset();
    m_hMidiOut.reset();
}

bool AllNotesOff()
{
    wxASSERT(m_hMidiOut);
    SendMsg(CONTROL_CHANGE, CC_ALL_NOTES_OFF, 0);
    return true;
}

void SetProgram(std::uint8_t nProgram, bool bForce)
{
    wxASSERT(m_hMidiOut);
    if (nProgram == m_nCurrentProgram && !bForce)
        return;
    SendMsg(PROGRAM_CHANGE, nProgram, 0);
    m_nCurrentProgram = nProgram;
}

bool PlayNote(std::int8_t nKey, bool bHold)
{
    wxASSERT(m_hMidiOut);
    // Sends a change only when another program, such as the tuning oboe, was selected last.
    SetProgram(PROGRAM_PIANO, false);
    const std::uint8_t nNote = MidiNoteOfKey(nKey);
    SendMsg(NOTE_ON, nNote, m_nVelocity);
    wxMilliSleep(NOTE_SOUNDING_MS);
    if (!bHold)
        SendMsg(NOTE_OFF, nNote, 0);
    wxMilliSleep(NOTE_SILENCE_MS);
    return true;
}

void WNote::Play(bool bHold) const
{
    if (m_pNoteInfo)
        PlayNote(m_pNoteInfo->nPianoKey, bHold);
}

bool PlayChord(const WNoteArray& notes, bool bHold)
{
    wxASSERT(m_hMidiOut);
    SetProgram(PROGRAM_PIANO, false);
    // An empty note has no key to sound; skip it rather than read through a null record.
    const auto sendAll = [&notes](std::uint8_t nStatus, std::uint8_t nVelocity)
    {
        for (const WNote& note : notes)
        {
            if (note.m_pNoteInfo)
                SendMsg(nStatus, MidiNoteOfKey(note.m_pNoteInfo->nPianoKey), nVelocity);
            else
                wxFAIL_MSG("m_pNoteInfo");
        }
    };
    sendAll(NOTE_ON, m_nVelocity);
    wxMilliSleep(NOTE_SOUNDING_MS);
    if (!bHold)
        sendAll(NOTE_OFF, 0);
    wxMilliSleep(NOTE_SILENCE_MS);
    return true;
}

bool PlayTuningNote(std::int8_t nKey)
{
    wxASSERT(m_hMidiOut);
    // Silences a tuning note still held from an earlier call, because no note off follows the note
    // on sent below.
    AllNotesOff();
    SetProgram(PROGRAM_OBOE, false);
    SendMsg(NOTE_ON, MidiNoteOfKey(nKey), m_nVelocity);
    return true;
}
