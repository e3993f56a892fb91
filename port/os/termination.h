#pragma once
// Termination signals (SIGTERM, SIGINT, SIGHUP): at logout or shutdown the
// session sends one and nobody is there to answer a question, so the program
// must end by itself, its work saved, before the session kills it. The
// handlers only note the signal (async-signal-safe); the window framework's
// loop takes it and acts on it between two passes. A loop that never gets
// there (a library stuck on a file, a script that spins) must not keep the
// process alive: a second signal before the first is taken, or the first left
// untaken for kTerminationGraceSeconds, ends the process at once, with the
// signal's default action and nothing more written.

namespace port::os {

constexpr unsigned kTerminationGraceSeconds = 3;

// Installs the handlers in place of the default ones (and one for SIGALRM,
// which times the grace). A signal the process was started with ignored
// (SIGINT and SIGHUP under nohup or in a background job) stays ignored.
// Installing again does nothing.
void InstallTerminationHandlers();
// Puts back the dispositions found by InstallTerminationHandlers and forgets
// a signal not yet taken.
void RemoveTerminationHandlers();
bool TerminationHandlersInstalled();

// The termination signal received since the previous call, or 0: each
// arrival is taken once, and taking it ends its grace.
int TakeTerminationSignal();

} // namespace port::os
