#include "tools/cli/interrupt.h"

#include "tools/cli/console.h"

#include <csignal>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Set by the signal handler (the console control handler on Windows), read
// by the tool's work loop.
volatile std::sig_atomic_t caught = 0;

#ifdef _WIN32
BOOL WINAPI onConsoleEvent(DWORD event) {
    if (caught == 0) {
        caught = SIGINT;
    }
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        // Windows ends the process once this returns: give the work loop
        // the time to remove what it was writing and exit.
        Sleep(4000);
    }
    return TRUE;
}
#else
extern "C" void onSignal(int signal) {
    if (caught == 0) {
        caught = signal;
    }
}
#endif

} // namespace

void catchInterrupts() {
#ifdef _WIN32
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#else
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
        struct sigaction previous;
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
            continue;
        }
        sigaction(signal, &action, nullptr);
    }
#endif
}

int interruptSignal() {
    return (int)caught;
}

int interrupted() {
    say("interrupted");
#ifdef _WIN32
    return 130;
#else
    return 128 + (int)caught;
#endif
}
