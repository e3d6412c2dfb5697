#pragma once

#include <wx/iconbndl.h>

// Registers the embedded XRC document in the in-memory file system and loads it into
// the global XRC resource object. The XRC handlers must be registered before.
void InitXmlResource();

// The program's icon "main" at 16, 32 and 48 pixels.
wxIconBundle GetMainIcons();
