// How a tool is interrupted: SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE
// (Ctrl+C, Ctrl+Break and closing the console on Windows) are caught and
// remembered, and the tool's work asks between its steps whether one came,
// then removes what it was writing and exits 128 + the signal.
#pragma once

// Installs the handlers. A signal ignored when the tool starts (SIGHUP under
// nohup, SIGINT in a script's background job) stays ignored. Call before
// the window system starts, which then leaves them alone.
void catchInterrupts();

// The signal that interrupted the run; 0 while none has. The first one
// stays: a SIGPIPE from writing "interrupted" to a pipe nobody reads does
// not change the exit code of a run stopped by Ctrl+C.
int interruptSignal();

// Says "interrupted" (console.h) and returns the exit code: 128 + the
// signal, 130 on Windows.
int interrupted();
