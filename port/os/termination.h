#pragma once
// Termination signals (SIGTERM, SIGINT, SIGHUP): at logout or shutdown the
// session sends one and nobody is there to answer a question, so the program
// must end by itself, its work saved, before the session kills it. The
// handlers only note the signal (async-signal-safe); the window framework's
// loop takes it and acts on it between two passes.

namespace port::os {

// Installs the handlers in place of the default ones. A signal the process
// was started with ignored (SIGINT and SIGHUP under nohup or in a background
// job) stays ignored. Installing again does nothing.
void InstallTerminationHandlers();
// Puts back the dispositions found by InstallTerminationHandlers and forgets
// a signal not yet taken.
void RemoveTerminationHandlers();
bool TerminationHandlersInstalled();

// The last termination signal received since the previous call, or 0: each
// arrival is taken once.
int TakeTerminationSignal();

} // namespace port::os
