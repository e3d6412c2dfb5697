// The ways the program ends other than File > Exit: a quit signal, or the display going away.
// Either way the settings are saved.
#pragma once

// From now on SIGTERM, SIGINT and SIGHUP end the program as File > Exit does, on the UI
// thread: every modal dialog is dismissed (the playing dialog stops its worker), no new one
// opens, the main frame closes, the sound is closed and the settings are saved. Once the
// program has ended, the process ends by the signal that ended it, as a shell expects. A
// signal ignored when the program started (nohup) stays ignored. Call once the toolkit is up.
void EndOnQuitSignals();

// The toolkit ends the process at once, from its X error handlers, when the X server goes away
// (the connection lost, or the windows gone first); from now on the settings are saved first.
// Call once the toolkit is up.
//
// GDK's Wayland backend has no handler to take over: it logs one message through GLib's
// structured log writer, of which a process may set only one, and ends the process.
void SaveSettingsWhenDisplayIsLost();
