// Not a test: loaded into the real program (LD_PRELOAD) in place of the toolkit's entry,
// which the program's main() calls last. Whatever main() did to the toolkit's settings is done
// by then; this raises one assertion and ends the program before any window or sound.
#include <wx/debug.h>
#include <wx/init.h>

int wxEntry(int&, char**)
{
    wxFAIL_MSG("the program's own assertion");
    return 0;
}
