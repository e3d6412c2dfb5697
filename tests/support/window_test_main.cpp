// main() of every window test program: the toolkit runs only when tests run, so listing them
// (at build time, for test discovery) needs no display.
#include <gtest/gtest.h>

#include <wx/app.h>

#include "app/app.h"

bool StartWindowTests(int& argc, char** argv);
void StopWindowTests();

wxIMPLEMENT_APP_NO_MAIN(WApp);

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    if (!StartWindowTests(argc, argv))
    {
        fprintf(stderr, "The toolkit did not start: is there a display (xvfb-run -a)?\n");
        return 1;
    }
    const int nResult = RUN_ALL_TESTS();
    StopWindowTests();
    return nResult;
}
