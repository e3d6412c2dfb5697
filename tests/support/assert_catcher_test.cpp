/*
 * Covers nesting, the recorded texts, reports from another thread, Clear, and the restored
 * handler.
 */
#include "support/assert_catcher.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{

void NoteAssertion(const wxString&, int, const wxString&, const wxString&, const wxString&) {}

TEST(AssertCatcher, RecordsTextsAndRestoresTheHandler)
{
    // A no-op handler with a known address, so the last check can tell that it was put back.
    const wxAssertHandler_t original = wxSetAssertHandler(&NoteAssertion);
    {
        AssertCatcher outer;
        wxFAIL_MSG("outer first");
        {
            AssertCatcher inner;
            const int n = 1;
            wxASSERT_MSG(n == 2, "inner");
            // Only the innermost catcher records, so outer never sees "inner".
            ASSERT_EQ(inner.All().size(), 1u);
            EXPECT_EQ(inner.All()[0].condition, "n == 2");
            EXPECT_EQ(inner.All()[0].message, "inner");
            EXPECT_NE(inner.All()[0].file.find("assert_catcher_test"), std::string::npos);
        }
        // Inner is gone, so this report from another thread reaches outer.
        std::thread([] { wxFAIL_MSG("from a thread"); }).join();
        EXPECT_EQ(outer.Messages(), (std::vector<std::string>{"outer first", "from a thread"}));
        outer.Clear();
        EXPECT_EQ(outer.Count(), 0u);
    }
    EXPECT_EQ(wxSetAssertHandler(original), &NoteAssertion);
}

} // namespace
