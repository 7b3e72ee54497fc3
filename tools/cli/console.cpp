/*
 * Writes a tool's messages to stderr and keeps one progress line there that is overwritten in
 * place. One file-scope state holds the run's start, the time the line is next due and the number
 * of characters on screen. startProgress() sets the times, the caller asks progressDue() before
 * building a line, and showProgress() draws it and moves the due time on. say() goes through
 * clearProgress() first, so a message starts on an empty line.
 */
#include "tools/cli/console.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace {

const char* toolName = "anemometer";

struct Progress {
    bool enabled = false;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point next; // when the line is next written
    size_t shown = 0;                           // the length of the line on screen
};
Progress progress;

const std::chrono::milliseconds kProgressDelay(1000);
const std::chrono::milliseconds kProgressInterval(500);

bool stderrIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return ::isatty(STDERR_FILENO) != 0;
#endif
}

// The terminal's width in columns, 80 where it does not say.
size_t terminalColumns() {
#ifndef _WIN32
    struct winsize size;
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
#endif
    return 80;
}

} // namespace

// Keeps the pointer, not a copy of the text, so the name must stay valid for every later message.
void setToolName(const char* name) {
    toolName = name;
}

void say(const std::string& message) {
    clearProgress();
    std::fprintf(stderr, "%s: %s\n", toolName, message.c_str());
}

void startProgress() {
    progress.enabled = stderrIsTerminal();
    progress.start = std::chrono::steady_clock::now();
    progress.next = progress.start + kProgressDelay;
}

// False until startProgress() has run, since `enabled` starts out false.
bool progressDue() {
    return progress.enabled && std::chrono::steady_clock::now() >= progress.next;
}

void showProgress(std::string line) {
    progress.next = std::chrono::steady_clock::now() + kProgressInterval;
    // Within the terminal's width: a line that wraps could not be rewritten.
    line.resize(std::min(line.size(), terminalColumns() - 1));
    const size_t shown = line.size();
    // Spaces cover the tail of a longer previous line: 30 characters after 40 get 10 spaces.
    // `shown` stays 30, as the rest is already blank.
    if (shown < progress.shown) {
        line.append(progress.shown - shown, ' ');
    }
    std::fprintf(stderr, "\r%s", line.c_str());
    std::fflush(stderr);
    progress.shown = shown;
}

void clearProgress() {
    if (progress.shown > 0) {
        std::fprintf(stderr, "\r%s\r", std::string(progress.shown, ' ').c_str());
        std::fflush(stderr);
        progress.shown = 0;
    }
}

double progressSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - progress.start).count();
}

std::string durationText(double seconds) {
    // Rounded before the unit is chosen, so 59.6 gives "1 min 00 s" and not "60 s".
    const int64_t whole = (int64_t)(seconds + 0.5);
    char text[48];
    if (whole >= 3600) {
        // Minutes are cut, not rounded: 7509 s leaves 309 s past 2 h, shown as "2 h 05 min".
        std::snprintf(text, sizeof(text), "%" PRId64 " h %02d min", whole / 3600,
                      (int)(whole % 3600 / 60));
    } else if (whole >= 60) {
        std::snprintf(text, sizeof(text), "%d min %02d s", (int)(whole / 60), (int)(whole % 60));
    } else {
        std::snprintf(text, sizeof(text), "%d s", (int)whole);
    }
    return text;
}
