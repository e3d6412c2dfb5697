/*
 * Checks the piano key table two ways: through the free functions that turn a key from 1 to 88
 * into a name, pitch class and MIDI note, and through WNote, which points at the key's row in
 * g_aNoteInfo. AssertCatcher collects the assertion messages raised while it lives, so
 * out-of-range keys can be shown to assert and return null.
 */
#include "model/note_array.h"
#include "support/assert_catcher.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// One row: a key, its name, its pitch class (C is 0, B is 11) and its MIDI note, which is the key
// plus 20 in each row, so key 49 gives 69.
struct KeyCase
{
    int nKey;
    const char* pszName;
    int nPitchClass;
    int nMidiNote;
};

class NoteTableKeys : public testing::TestWithParam<KeyCase>
{
};

TEST_P(NoteTableKeys, NamePitchClassAndMidiNote)
{
    const KeyCase& c = GetParam();
    AssertCatcher asserts;
    const auto nKey = static_cast<std::int8_t>(c.nKey);
    EXPECT_STREQ(NoteNameOfKey(nKey), c.pszName);
    EXPECT_EQ(PitchClassOfKey(nKey), c.nPitchClass);
    EXPECT_EQ(MidiNoteOfKey(nKey), c.nMidiNote);

    // A WNote built from the same key must land on that key's row and agree with the free
    // functions.
    const WNote note(nKey);
    ASSERT_NE(note.m_pNoteInfo, nullptr);
    EXPECT_EQ(note.m_pNoteInfo->nPianoKey, c.nKey);
    EXPECT_STREQ(note.GetName(), c.pszName);
    EXPECT_EQ(note.GetPitchClass(), c.nPitchClass);
    EXPECT_EQ(asserts.Count(), 0u);
}

// The octave digit turns over at C, not at A; sharps sit between letter and digit.
INSTANTIATE_TEST_SUITE_P(Keys, NoteTableKeys,
                         testing::Values(KeyCase{1, "A0", 9, 21}, KeyCase{2, "A#0", 10, 22},
                                         KeyCase{3, "B0", 11, 23}, KeyCase{4, "C1", 0, 24},
                                         KeyCase{34, "F#3", 6, 54}, KeyCase{40, "C4", 0, 60},
                                         KeyCase{41, "C#4", 1, 61}, KeyCase{49, "A4", 9, 69},
                                         KeyCase{88, "C8", 0, 108}),
                         [](const testing::TestParamInfo<KeyCase>& info)
                         { return "Key" + std::to_string(info.param.nKey); });

// Walks the keyboard the way a musician counts it, independently of the table's arithmetic.
TEST(NoteTable, EveryKeyNamedInOrderWithItsSampleFile)
{
    static const char* const aszSteps[] = {"C",  "C#", "D",  "D#", "E",  "F",
                                           "F#", "G",  "G#", "A",  "A#", "B"};
    AssertCatcher asserts;
    // Key 1 is A0, so counting starts at step 9 in octave 0; three keys later the step wraps to C
    // and the octave becomes 1, so key 4 is named C1.
    int nStep = 9; // A
    int nOctave = 0;
    for (int nKey = 1; nKey <= 88; ++nKey)
    {
        const std::string strLetter(1, aszSteps[nStep][0]);
        const bool bSharp = aszSteps[nStep][1] == '#';
        const std::string strOctave = std::to_string(nOctave);
        const std::string strName = strLetter + (bSharp ? "#" : "") + strOctave;
        // The table holds one row per key in key order, so key n is at index n - 1.
        const NoteInfo& info = g_aNoteInfo[nKey - 1];

        EXPECT_EQ(info.nPianoKey, nKey);
        EXPECT_EQ(NoteNameOfKey(static_cast<std::int8_t>(nKey)), strName) << "key " << nKey;
        EXPECT_EQ(PitchClassOfKey(static_cast<std::int8_t>(nKey)), nStep) << "key " << nKey;
        // Sample files put the sharp after the octave digit, so key 2 is named A#0 but its file is
        // piano60/A0#.wav.
        EXPECT_EQ(info.pszSampleFile,
                  "piano60/" + strLetter + strOctave + (bSharp ? "#" : "") + ".wav")
            << "key " << nKey;

        if (++nStep == 12)
        {
            nStep = 0;
            ++nOctave;
        }
    }
    EXPECT_EQ(asserts.Count(), 0u);
}

TEST(NoteTable, BadKeysAssertAndGiveNothing)
{
    // 0 and 89 lie just outside the keyboard; -1, 127 and -128 reach both ends of the int8 range.
    for (int nKey : {0, 89, -1, 127, -128})
    {
        AssertCatcher asserts;
        EXPECT_EQ(NoteNameOfKey(static_cast<std::int8_t>(nKey)), nullptr) << "key " << nKey;
        const WNote note(static_cast<std::int8_t>(nKey));
        EXPECT_EQ(note.m_pNoteInfo, nullptr) << "key " << nKey;
        EXPECT_EQ(asserts.Messages(), (std::vector<std::string>{"FALSE", "FALSE"}))
            << "key " << nKey;
    }
}

TEST(NoteTable, MidiNoteAssertsOutsideTheMidiRange)
{
    struct Case
    {
        int nKey;
        int nMidiNote;
        bool bAsserts;
    };
    // -20 and 107 map to 0 and 127, the ends of the MIDI range, and pass quietly; one key further
    // out asserts, and 108 + 20 = 128 comes back as -128 in the signed byte result.
    for (const Case& c :
         {Case{-20, 0, false}, Case{107, 127, false}, Case{-21, -1, true}, Case{108, -128, true}})
    {
        AssertCatcher asserts;
        EXPECT_EQ(MidiNoteOfKey(static_cast<std::int8_t>(c.nKey)), c.nMidiNote) << c.nKey;
        EXPECT_EQ(asserts.Messages(),
                  c.bAsserts
                      ? std::vector<std::string>{"IN_RANGE(MIDI_NOTE_MIN, nKey+20, MIDI_NOTE_MAX)"}
                      : std::vector<std::string>{})
            << "key " << c.nKey;
    }
}

TEST(NoteTable, NamesShareOneBuffer)
{
    const WNote c4(40);
    const WNote a4(49);
    const char* pszFirst = c4.GetName();
    EXPECT_STREQ(pszFirst, "C4");
    const char* pszSecond = a4.GetName();
    // GetName hands every note the same buffer, so a second call overwrites the text behind the
    // first pointer; copy a name before asking for another.
    EXPECT_EQ(pszFirst, pszSecond);
    EXPECT_STREQ(pszFirst, "A4");
}

TEST(NoteTable, PitchNamesAreEnharmonic)
{
    // Pitch names drop the octave, so keys 40 and 88 are both C, and black keys get both
    // spellings.
    EXPECT_STREQ(WNote(2).GetPitchName(), "A#/Bb");
    EXPECT_STREQ(WNote(40).GetPitchName(), "C");
    EXPECT_STREQ(WNote(88).GetPitchName(), "C");
    EXPECT_STREQ(WNote(44).GetPitchName(), "E");
    EXPECT_STREQ(WNote(46).GetPitchName(), "F#/Gb");
}

TEST(NoteTable, EmptyNoteAssertsWhenAsked)
{
    // A default WNote points at no row, and each of the three getters raises its own m_pNoteInfo
    // assertion.
    const WNote note;
    EXPECT_EQ(note.m_pNoteInfo, nullptr);
    AssertCatcher asserts;
    note.GetName();
    note.GetPitchClass();
    note.GetPitchName();
    EXPECT_EQ(asserts.Messages(),
              (std::vector<std::string>{"m_pNoteInfo", "m_pNoteInfo", "m_pNoteInfo"}));
}

} // namespace
