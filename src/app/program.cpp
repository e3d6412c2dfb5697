// The program's entry point. The toolkit's own (wxIMPLEMENT_APP) turns assertions off in a
// build with NDEBUG; here a failed one reports its text, file and line in every build.
#include "app/app.h"
#include "app/shutdown.h"

wxIMPLEMENT_APP_NO_MAIN(WApp);

int main(int argc, char** argv)
{
    // The rest of what the toolkit's main does in such a build: no debug messages.
    wxDISABLE_DEBUG_LOGGING_IN_RELEASE_BUILD();
    SaveSettingsWhenGdkEndsOnXError();
    return wxEntry(argc, argv);
}
