// Window tests need the toolkit running on a display of their own (scripts/test gives
// them Xvfb). Listing the tests must work without one, so the toolkit starts only
// when tests are run.
#include "support/toolkit_start.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

namespace
{

void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg)
{
    ADD_FAILURE() << "toolkit assertion " << cond << " in " << func << " (" << file << ":" << line
                  << "): " << msg;
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    if (!StartToolkit(argc, argv, [] { return new wxApp; }))
        return 1;
    wxSetAssertHandler(FailOnAssert);
    // Errors that no test collects go to the output, never into a message box.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    const int result = RUN_ALL_TESTS();
    wxEntryCleanup();
    return result;
}
