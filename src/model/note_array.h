// Notes as keys of an 88-key piano, note arrays and the scale builders.
#pragma once

#include <cstdint>
#include <vector>

struct ScaleRule;

// One key of the piano. Key 1 is A0, key 40 is C4 (middle C), key 88 is C8.
struct NoteInfo
{
    std::int8_t nPianoKey;     // 1..88
    const char* pszSampleFile; // unused; kept with the key it names
};

inline constexpr std::uint32_t g_ctNoteInfo = 88;
// Record i holds key i + 1.
extern const NoteInfo g_aNoteInfo[g_ctNoteInfo];

inline constexpr int MIDI_NOTE_MIN = 0;
inline constexpr int MIDI_NOTE_MAX = 127;

// 0 = C ... 11 = B.
std::int8_t PitchClassOfKey(std::int8_t nKey);
// "C#4": sharps only. Returns one static buffer, overwritten by the next call; null for a
// key outside 1..88.
const char* NoteNameOfKey(std::int8_t nKey);
std::int8_t MidiNoteOfKey(std::int8_t nKey);

// One note, or none when m_pNoteInfo is null. Copied as a plain pointer.
class WNote
{
public:
    WNote() = default;
    // A key outside 1..88 gives an empty note.
    explicit WNote(std::int8_t nKey);

    // The name buffer of NoteNameOfKey: copy it before asking for another name.
    const char* GetName() const;
    std::int8_t GetPitchClass() const;
    // Enharmonic name without octave, "C#/Db".
    const char* GetPitchName() const;

    // Sounds the note and returns after it; nothing for an empty note. Lives with the
    // MIDI output (phrasello_midi).
    void Play(bool bHold) const;

    const NoteInfo* m_pNoteInfo = nullptr;
};

// Direction of a played scale, in the order of the direction radio boxes.
enum ScaleDir : std::uint32_t
{
    DIR_UP = 0,
    DIR_DOWN = 1,
    DIR_UP_AND_DOWN = 2
};

class WNoteArray : public std::vector<WNote>
{
public:
    WNoteArray() = default;
    WNoteArray(const WNoteArray&) = default;
    WNoteArray(WNoteArray&&) = default;
    WNoteArray& operator=(const WNoteArray&) = default;
    WNoteArray& operator=(WNoteArray&&) = default;
    virtual ~WNoteArray();

    // A key outside 1..88 appends an empty note.
    void Add(std::int8_t nKey);
    void Add(const WNote& note);

    // Every key from nLow to nHigh whose pitch class is in the scale, ascending. Fails (and
    // leaves the array empty) when the rule is missing or the range holds no key of the
    // key's own pitch class. nKey is 0..11.
    bool BuildScale(std::uint8_t nScaleId, std::int8_t nKey, std::int8_t nLow, std::int8_t nHigh);
    // One octave from nRoot, whatever the instrument's range. Melodic Minor descends as
    // Natural Minor; up and down plays the top note twice.
    bool BuildOneOctaveScale(std::int8_t nRoot, std::uint8_t nScaleId, ScaleDir dir);
    // nOctaves whole octaves of the key centred in the range (all that fit when fewer do).
    // Fails when less than one whole octave fits.
    bool BuildScaleInRange(std::int8_t nKey, std::uint8_t nScaleId, ScaleDir dir,
                           std::uint8_t nOctaves, std::int8_t nLow, std::int8_t nHigh);
    // Neither appends nRoot itself: the ascent ends on nRoot + 12, the descent on nRoot.
    void AddAscendingOctave(std::int8_t nRoot, const ScaleRule& rule);
    void AddDescendingOctave(std::int8_t nRoot, const ScaleRule& rule);

    // Whole octaves between the lowest and the highest note.
    std::int32_t GetOctaveSpan() const;
    // Half steps between the first two notes.
    std::int32_t GetFirstInterval() const;

    // Fills out with nCount notes of g_candidateNotes (whatever array it is called on):
    // each after the first a different pool note at most nMaxJump half steps from the one
    // before. On an empty pool, or when no other note lies within the jump, it reports an
    // assertion and out keeps the notes drawn so far.
    void RandomSequence(WNoteArray& out, std::uint32_t nCount, std::int8_t nMaxJump) const;
};

// The notes the exercises draw from: the selected scale on the selected key over the
// instrument's range; empty when that build fails.
extern WNoteArray g_candidateNotes;
