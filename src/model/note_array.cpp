/*
 * Maps piano keys 1..88 to fixed note records, names, pitch classes and MIDI numbers, and builds
 * note arrays from the scale rules. A WNote points into g_aNoteInfo, and a key outside the piano
 * gives an empty note. Each scale builder clears the array and looks up the rule by id. It then
 * places a root of the requested pitch class inside the key range and appends the degrees octave
 * by octave, directly or through AddAscendingOctave and AddDescendingOctave. RandomSequence then
 * walks g_candidateNotes, and its window scan relies on that array being in ascending key order.
 */
#include "model/note_array.h"

#include "model/scale_rules.h"
#include "model/util.h"

#include <cstdlib>

#include <wx/debug.h>

// WNote's constructor indexes this by nKey - 1, and the settings' Load takes the first and last
// rows as the ends of the key range, so the rows must stay in key order.
const NoteInfo g_aNoteInfo[g_ctNoteInfo] = {
    {1, "piano60/A0.wav"},   {2, "piano60/A0#.wav"},  {3, "piano60/B0.wav"},
    {4, "piano60/C1.wav"},   {5, "piano60/C1#.wav"},  {6, "piano60/D1.wav"},
    {7, "piano60/D1#.wav"},  {8, "piano60/E1.wav"},   {9, "piano60/F1.wav"},
    {10, "piano60/F1#.wav"}, {11, "piano60/G1.wav"},  {12, "piano60/G1#.wav"},
    {13, "piano60/A1.wav"},  {14, "piano60/A1#.wav"}, {15, "piano60/B1.wav"},
    {16, "piano60/C2.wav"},  {17, "piano60/C2#.wav"}, {18, "piano60/D2.wav"},
    {19, "piano60/D2#.wav"}, {20, "piano60/E2.wav"},  {21, "piano60/F2.wav"},
    {22, "piano60/F2#.wav"}, {23, "piano60/G2.wav"},  {24, "piano60/G2#.wav"},
    {25, "piano60/A2.wav"},  {26, "piano60/A2#.wav"}, {27, "piano60/B2.wav"},
    {28, "piano60/C3.wav"},  {29, "piano60/C3#.wav"}, {30, "piano60/D3.wav"},
    {31, "piano60/D3#.wav"}, {32, "piano60/E3.wav"},  {33, "piano60/F3.wav"},
    {34, "piano60/F3#.wav"}, {35, "piano60/G3.wav"},  {36, "piano60/G3#.wav"},
    {37, "piano60/A3.wav"},  {38, "piano60/A3#.wav"}, {39, "piano60/B3.wav"},
    {40, "piano60/C4.wav"},  {41, "piano60/C4#.wav"}, {42, "piano60/D4.wav"},
    {43, "piano60/D4#.wav"}, {44, "piano60/E4.wav"},  {45, "piano60/F4.wav"},
    {46, "piano60/F4#.wav"}, {47, "piano60/G4.wav"},  {48, "piano60/G4#.wav"},
    {49, "piano60/A4.wav"},  {50, "piano60/A4#.wav"}, {51, "piano60/B4.wav"},
    {52, "piano60/C5.wav"},  {53, "piano60/C5#.wav"}, {54, "piano60/D5.wav"},
    {55, "piano60/D5#.wav"}, {56, "piano60/E5.wav"},  {57, "piano60/F5.wav"},
    {58, "piano60/F5#.wav"}, {59, "piano60/G5.wav"},  {60, "piano60/G5#.wav"},
    {61, "piano60/A5.wav"},  {62, "piano60/A5#.wav"}, {63, "piano60/B5.wav"},
    {64, "piano60/C6.wav"},  {65, "piano60/C6#.wav"}, {66, "piano60/D6.wav"},
    {67, "piano60/D6#.wav"}, {68, "piano60/E6.wav"},  {69, "piano60/F6.wav"},
    {70, "piano60/F6#.wav"}, {71, "piano60/G6.wav"},  {72, "piano60/G6#.wav"},
    {73, "piano60/A6.wav"},  {74, "piano60/A6#.wav"}, {75, "piano60/B6.wav"},
    {76, "piano60/C7.wav"},  {77, "piano60/C7#.wav"}, {78, "piano60/D7.wav"},
    {79, "piano60/D7#.wav"}, {80, "piano60/E7.wav"},  {81, "piano60/F7.wav"},
    {82, "piano60/F7#.wav"}, {83, "piano60/G7.wav"},  {84, "piano60/G7#.wav"},
    {85, "piano60/A7.wav"},  {86, "piano60/A7#.wav"}, {87, "piano60/B7.wav"},
    {88, "piano60/C8.wav"},
};

WNoteArray g_candidateNotes;

namespace
{

// Indexed by pitch class, 0 = C. A letter repeats where the next class is its sharp, and
// s_achSharps marks those sharps with '#' at 1, 3, 6, 8 and 10.
const char s_achLetters[] = "CCDDEFFGGAAB";
const char s_achSharps[] = " # #  # # # ";
// A letter, an optional '#', the octave digit and the terminator: four bytes at most.
char s_szName[4];

bool IsPianoKey(std::int8_t nKey)
{
    // One unsigned compare checks both ends. Key 0 becomes 255 and any negative key becomes 127 or
    // more, all above 87, while keys 1..88 map to 0..87.
    return static_cast<std::uint8_t>(nKey - 1) <= 87;
}

std::int32_t KeyOf(const WNote& note)
{
    // Dereferences the note's record unchecked, so the note must not be empty.
    return note.m_pNoteInfo->nPianoKey;
}

// Melodic Minor goes down as Natural Minor.
constexpr std::uint8_t kMelodicMinor = 4;
// Both are nId values of g_aScaleRules, looked up through FindScaleRule.
constexpr std::uint8_t kNaturalMinor = 2;

} // namespace

std::int8_t PitchClassOfKey(std::int8_t nKey)
{
    // Adding 8 puts the class boundary at C: key 1 (A0) gives 9, key 40 (C4) gives 0, and key 4
    // (C1) gives 0.
    return static_cast<std::int8_t>((std::int32_t{nKey} + 8) % 12);
}

const char* NoteNameOfKey(std::int8_t nKey)
{
    if (!IsPianoKey(nKey))
    {
        wxFAIL_MSG("FALSE");
        return nullptr;
    }
    // The octave digit changes at C. Key 3 (B0) gives (3 + 8) / 12 = 0, key 4 (C1) gives 1 and key
    // 88 gives 8, so the digit is always one character.
    const int nPitchClass = PitchClassOfKey(nKey);
    char* pch = s_szName;
    *pch++ = s_achLetters[nPitchClass];
    if (s_achSharps[nPitchClass] == '#')
        *pch++ = '#';
    *pch++ = static_cast<char>('0' + (nKey + 8) / 12);
    *pch = '\0';
    return s_szName;
}

std::int8_t MidiNoteOfKey(std::int8_t nKey)
{
    // Key 1 (A0) becomes MIDI note 21 and key 40 (C4) note 60. The assertion catches only keys
    // that would leave 0..127, not keys off the piano.
    const std::int32_t nNote = std::int32_t{nKey} + 20;
    wxASSERT_MSG(MIDI_NOTE_MIN <= nNote && nNote <= MIDI_NOTE_MAX,
                 "IN_RANGE(MIDI_NOTE_MIN, nKey+20, MIDI_NOTE_MAX)");
    return static_cast<std::int8_t>(nNote);
}

WNote::WNote(std::int8_t nKey)
{
    // An invalid key leaves m_pNoteInfo null once the assertion has been reported.
    if (IsPianoKey(nKey))
        m_pNoteInfo = &g_aNoteInfo[nKey - 1];
    else
        wxFAIL_MSG("FALSE");
}

const char* WNote::GetName() const
{
    // An empty note reports the failed check and gives an empty string without calling
    // NoteNameOfKey.
    wxCHECK_MSG(m_pNoteInfo, "", "m_pNoteInfo");
    return NoteNameOfKey(m_pNoteInfo->nPianoKey);
}

std::int8_t WNote::GetPitchClass() const
{
    wxCHECK_MSG(m_pNoteInfo, 0, "m_pNoteInfo");
    return PitchClassOfKey(m_pNoteInfo->nPianoKey);
}

const char* WNote::GetPitchName() const
{
    wxCHECK_MSG(m_pNoteInfo, "", "m_pNoteInfo");
    return g_aszPitchNames[GetPitchClass()];
}

WNoteArray::~WNoteArray() = default;

void WNoteArray::Add(std::int8_t nKey)
{
    push_back(WNote(nKey));
}

void WNoteArray::Add(const WNote& note)
{
    push_back(note);
}

bool WNoteArray::BuildScale(std::uint8_t nScaleId, std::int8_t nKey, std::int8_t nLow,
                            std::int8_t nHigh)
{
    // Cleared before the rule lookup, so every failure leaves the array empty.
    clear();
    const ScaleRule* psr = FindScaleRule(nScaleId);
    if (!psr)
        return false;

    // The lowest key of the key's pitch class that is at least nLow.
    int nRoot = nKey + 40;
    // nKey + 40 is the key's pitch class in the C4 octave, and the two steps move it by whole
    // octaves. Example: nKey 2 (D) with nLow 16 drops 42 by 36 to 6, then raises it by 12 to 18
    // (D2).
    if (nRoot > nLow)
        nRoot -= 12 * ((nRoot - nLow - 1) / 12 + 1);
    if (nRoot < nLow)
        nRoot += 12 * ((nLow - nRoot - 1) / 12 + 1);
    // A range narrower than an octave may hold no root at all.
    if (nRoot > nHigh)
        return false;

    for (int i = 0; i < psr->ctIntervals; ++i)
    {
        // Degrees from the octave below the root that still lie in range, so the scale starts at
        // nLow rather than at its root. For D major with nLow 16, 6 + 11 = 17 (C#2) comes before
        // 18.
        const int nNote = nRoot - 12 + psr->aIntervals[i];
        if (nNote >= nLow)
            Add(static_cast<std::int8_t>(nNote));
    }
    for (; nRoot <= nHigh; nRoot += 12)
    {
        Add(static_cast<std::int8_t>(nRoot));
        for (int i = 0; i < psr->ctIntervals; ++i)
        {
            const int nNote = nRoot + psr->aIntervals[i];
            // Degrees ascend, so the first one past nHigh ends this octave. The next root, 12
            // above, then fails the loop test too.
            if (nNote > nHigh)
                break;
            Add(static_cast<std::int8_t>(nNote));
        }
    }
    return true;
}

bool WNoteArray::BuildOneOctaveScale(std::int8_t nRoot, std::uint8_t nScaleId, ScaleDir dir)
{
    clear();
    const ScaleRule* psr = FindScaleRule(nScaleId);
    if (!psr)
        return false;

    if (dir == DIR_UP || dir == DIR_UP_AND_DOWN)
    {
        Add(nRoot);
        AddAscendingOctave(nRoot, *psr);
    }
    if (dir == DIR_DOWN || dir == DIR_UP_AND_DOWN)
    {
        // Tested on the requested id, so only the descent swaps rules; the ascent above has
        // already used Melodic Minor.
        if (nScaleId == kMelodicMinor)
        {
            psr = FindScaleRule(kNaturalMinor);
            if (!psr)
            {
                clear();
                return false;
            }
        }
        Add(static_cast<std::int8_t>(nRoot + 12));
        AddDescendingOctave(nRoot, *psr);
    }
    return true;
}

bool WNoteArray::BuildScaleInRange(std::int8_t nKey, std::uint8_t nScaleId, ScaleDir dir,
                                   std::uint8_t nOctaves, std::int8_t nLow, std::int8_t nHigh)
{
    clear();
    const ScaleRule* psr = FindScaleRule(nScaleId);
    wxCHECK_MSG(psr, false, "psr");

    // The lowest and the highest key of the key's pitch class within the range.
    int nBottom = nKey - 8;
    // nKey - 8 has pitch class nKey and lies below key 1. nKey + 88 also has class nKey and lies
    // above key 88, so each adjustment only goes one way.
    if (nBottom < nLow)
        nBottom += 12 * ((nLow - nBottom - 1) / 12 + 1);
    int nTop = nKey + 88;
    if (nTop > nHigh)
        nTop -= 12 * ((nTop - nHigh - 1) / 12 + 1);

    // Example: C (0) in 16..64. nBottom rises from -8 by 24 to 16 and nTop falls from 88 by 24 to
    // 64, so four octaves fit. With nOctaves 1, the three spare octaves split two below and one
    // above, giving nBottom 40.
    const int nFit = (nTop - nBottom) / 12;
    if (nFit < 1)
        return false;
    int nPlayed = nOctaves;
    if (nPlayed >= nFit)
        nPlayed = nFit;
    else
        nBottom += 12 * ((nFit - nPlayed + 1) / 2); // the larger spare half goes below

    if (dir == DIR_UP || dir == DIR_UP_AND_DOWN)
    {
        Add(static_cast<std::int8_t>(nBottom));
        for (int i = 0; i < nPlayed; ++i)
            AddAscendingOctave(static_cast<std::int8_t>(nBottom + 12 * i), *psr);
    }
    // Swapped before the direction test, so an ascent built above has already used Melodic Minor.
    if (nScaleId == kMelodicMinor)
    {
        psr = FindScaleRule(kNaturalMinor);
        if (!psr)
        {
            clear();
            wxFAIL_MSG("psr");
            return false;
        }
    }
    if (dir == DIR_DOWN || dir == DIR_UP_AND_DOWN)
    {
        // The descent starts from the top note and walks its octaves from the highest down to
        // nBottom.
        Add(static_cast<std::int8_t>(nBottom + 12 * nPlayed));
        for (int i = nPlayed - 1; i >= 0; --i)
            AddDescendingOctave(static_cast<std::int8_t>(nBottom + 12 * i), *psr);
    }
    return true;
}

void WNoteArray::AddAscendingOctave(std::int8_t nRoot, const ScaleRule& rule)
{
    // Example: Major from 40 adds 42, 44, 45, 47, 49, 51 and then 52.
    for (int i = 0; i < rule.ctIntervals; ++i)
        Add(static_cast<std::int8_t>(nRoot + rule.aIntervals[i]));
    Add(static_cast<std::int8_t>(nRoot + 12));
}

void WNoteArray::AddDescendingOctave(std::int8_t nRoot, const ScaleRule& rule)
{
    // Degrees in reverse: Major from 40 adds 51, 49, 47, 45, 44, 42 and then 40.
    for (int i = rule.ctIntervals - 1; i >= 0; --i)
        Add(static_cast<std::int8_t>(nRoot + rule.aIntervals[i]));
    Add(nRoot);
}

std::int32_t WNoteArray::GetOctaveSpan() const
{
    // Seeded from the piano's opposite ends so that the first note replaces both.
    std::int32_t nMax = 1;
    std::int32_t nMin = 88;
    for (const WNote& note : *this)
    {
        const std::int32_t nKey = KeyOf(note);
        if (nKey > nMax)
            nMax = nKey;
        if (nKey < nMin)
            nMin = nKey;
    }
    // Integer division drops a part octave: keys 40 and 63 are 23 half steps apart, which counts
    // as one octave.
    return (nMax - nMin) / 12;
}

std::int32_t WNoteArray::GetFirstInterval() const
{
    wxCHECK_MSG(size() > 1, 0, "size()>1");
    return std::abs(KeyOf((*this)[0]) - KeyOf((*this)[1]));
}

void WNoteArray::RandomSequence(WNoteArray& out, std::uint32_t nCount, std::int8_t nMaxJump) const
{
    out.clear();
    if (nCount == 0)
        return;

    // The pool must ascend by key, because the window scan below stops at the first neighbour that
    // is too far away.
    const WNoteArray& pool = g_candidateNotes;
    const std::int32_t nPool = static_cast<std::int32_t>(pool.size());
    // On an empty pool RandomInRange reports the empty range; there is nothing to draw.
    std::int32_t idx = RandomInRange(0, nPool - 1);
    if (nPool == 0)
        return;
    out.Add(pool[idx]);

    for (std::uint32_t n = 1; n < nCount; ++n)
    {
        const std::int32_t nKey = KeyOf(pool[idx]);
        std::int32_t iHigh = idx;
        // Widens the window up and down from the current note while the neighbours stay within
        // nMaxJump. For keys 40, 42, 44, 45 at idx 1 with jump 2, the window is 0..2.
        while (iHigh + 1 < nPool && KeyOf(pool[iHigh + 1]) - nKey <= nMaxJump)
            ++iHigh;
        std::int32_t iLow = idx;
        while (iLow > 0 && nKey - KeyOf(pool[iLow - 1]) <= nMaxJump)
            --iLow;
        if (iLow == iHigh)
        {
            // Drawing again could never give another note; the caller sees a short sequence.
            wxFAIL_MSG("iLow != iHigh");
            return;
        }

        std::int32_t r;
        // Draws again until the index differs from the current one. This ends because the window
        // holds at least two notes.
        do
            r = RandomInRange(iLow, iHigh);
        while (r == idx);
        out.Add(pool[r]);
        idx = r;
    }
}
