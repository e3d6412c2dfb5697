// The program's entry point: the toolkit's own, which constructs the WApp and runs it.
#include "app/app.h"

wxIMPLEMENT_APP(WApp);
