// The stand-in's entry point, whatever the window host: runs the program's
// WinMain as Windows would, and ends the process with its exit code.
#include "win32/window_host.h"

#include <cstdint>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    // The command line without the program's name, as WinMain gets it.
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            commandLine += ' ';
        }
        commandLine += argv[i];
    }
    // The module's base address is the instance handle on Windows.
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x400000));
    // exit() rather than a return: a WebAssembly build reports the code only so.
    std::exit(WinMain(instance, nullptr, &commandLine[0], SW_SHOWDEFAULT));
}
