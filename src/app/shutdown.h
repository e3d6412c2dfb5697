// The ways the program ends other than File > Exit: a quit signal, the display going away, or an
// X error the toolkit ends it for. Each way the settings are saved.
#pragma once

// From now on SIGTERM, SIGINT and SIGHUP end the program as File > Exit does, on the UI
// thread: every modal dialog is dismissed (the playing dialog stops its worker), no new one
// opens, the main frame closes, the sound is closed and the settings are saved. Once the
// program has ended, the process ends by the signal that ended it, as a shell expects. A
// signal ignored when the program started (nohup) stays ignored. Call once the toolkit is up.
void EndOnQuitSignals();

// GDK ends the process, after one warning, on an X error that none of its error traps covers,
// as when the server's windows vanish before its connection does at the end of a Wayland
// session; from now on the settings are saved first. While GDK has a trap open its own X error
// handler stands in for any other, so only its warning is seen every time: this sets the
// process's one GLib log writer, which hands every message on to GLib's default writer. Call
// once, in main(), before the toolkit starts.
void SaveSettingsWhenGdkEndsOnXError();

// The toolkit ends the process at once, from its X I/O error handler, when the connection to
// the X server is lost; from now on the settings are saved first. Call once the toolkit is up.
//
// A lost display on GDK's own Wayland backend still ends the process unsaved.
void SaveSettingsWhenDisplayIsLost();
