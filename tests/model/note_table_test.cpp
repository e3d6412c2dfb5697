#include "model/note_array.h"
#include "support/assert_catcher.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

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
                                         KeyCase{88, "C8", 0, 108}));

} // namespace
