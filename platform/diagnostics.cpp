// The stand-in's diagnostics channel: the code table's names and texts, the
// sink, and the default sink's line on stderr (and the line it holds).
#include "diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace standin {

namespace {

// Turns a diagnostic code and its printf-style detail into a report and hands it to the installed
// sink, or to stderr when there is none. Both reporting functions meet in deliver, which differs
// between them only in the held flag. Two mutexes guard separate state: sinkMutex the installed
// sink, heldMutex the one waiting line. Neither is locked while a sink runs or a line is printed.
struct Entry {
    const char* name;
    DiagnosticChannel channel;
    const char* text;
};

// Built from the same macro table as the Diagnostic enum, so a code's value is its index here.
const Entry kEntries[] = {
#define STANDIN_DIAGNOSTIC_ENTRY(name, channel, text) {#name, DiagnosticChannel::channel, text},
    STANDIN_DIAGNOSTIC_TABLE(STANDIN_DIAGNOSTIC_ENTRY)
#undef STANDIN_DIAGNOSTIC_ENTRY
};

const Entry& entryOf(Diagnostic code) {
    size_t index = static_cast<size_t>(code);
    // A negative code turns into a huge size_t, so this one check covers both ends.
    if (index >= kDiagnosticCount) {
        static const Entry unknown{"UNKNOWN", DiagnosticChannel::d3d9, "unknown diagnostic"};
        return unknown;
    }
    return kEntries[index];
}

std::mutex sinkMutex;
DiagnosticSinkSlot installed;

// STANDIN_DIAGNOSTICS=off (or 0, none) silences the default sink. Read at
// every report: reports are rare, and a program may set it after start.
bool defaultSinkSilenced() {
    const char* value = std::getenv("STANDIN_DIAGNOSTICS");
    return value != nullptr && (std::strcmp(value, "off") == 0 || std::strcmp(value, "0") == 0 ||
                                std::strcmp(value, "none") == 0);
}

// The default sink's held line (holdDiagnostic), printed before its next
// line so that lines come in the order they happened.
std::mutex heldMutex;
std::string heldLine;

void printHeldLine() {
    std::string line = takeHeldDiagnostic();
    if (!line.empty()) {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    }
}

void writeToStderr(const DiagnosticReport& report) {
    // A silenced report is not held either.
    if (defaultSinkSilenced()) {
        return;
    }
    char line[1024];
    formatDiagnostic(report, line, sizeof(line));
    // Must come before heldMutex is locked below: it takes that mutex itself, and locking it twice
    // would deadlock. It also prints an earlier held line before a new one replaces it.
    printHeldLine();
    if (report.held) {
        static std::once_flag atExit;
        // Registered once, however many lines are held; the handler prints nothing if the line was
        // taken meanwhile.
        std::call_once(atExit, [] { std::atexit(printHeldLine); });
        std::lock_guard<std::mutex> lock(heldMutex);
        heldLine = line;
        return;
    }
    // One call, so that lines from two threads do not interleave.
    std::fprintf(stderr, "%s\n", line);
}

void deliver(Diagnostic code, const char* where, bool held, const char* detailFormat,
             va_list arguments) {
    // 480 bytes and the terminator; longer details are cut.
    char detail[481] = "";
    if (detailFormat != nullptr) {
        std::vsnprintf(detail, sizeof(detail), detailFormat, arguments);
    }
    DiagnosticReport report{code, where != nullptr ? where : "", diagnosticText(code), detail,
                            held};
    DiagnosticSinkSlot slot;
    {
        // The slot is copied so that the sink runs unlocked and may itself report or call
        // setDiagnosticSink.
        std::lock_guard<std::mutex> lock(sinkMutex);
        slot = installed;
    }
    if (slot.sink != nullptr) {
        slot.sink(report, slot.context);
    } else {
        writeToStderr(report);
    }
}

} // namespace

// The header's extern declaration gives this const external linkage.
const size_t kDiagnosticCount = sizeof(kEntries) / sizeof(kEntries[0]);

const char* diagnosticName(Diagnostic code) {
    return entryOf(code).name;
}

const char* diagnosticText(Diagnostic code) {
    return entryOf(code).text;
}

DiagnosticChannel diagnosticChannel(Diagnostic code) {
    return entryOf(code).channel;
}

const char* channelName(DiagnosticChannel channel) {
    switch (channel) {
    case DiagnosticChannel::win32:
        return "win32";
    case DiagnosticChannel::d3d9:
        return "d3d9";
    case DiagnosticChannel::d3dx9:
        return "d3dx9";
    }
    // Reached only by a value outside the enum.
    return "unknown";
}

size_t formatDiagnostic(const DiagnosticReport& report, char* out, size_t size) {
    if (size == 0) {
        return 0;
    }
    int written;
    if (report.detail != nullptr && report.detail[0] != 0) {
        written = std::snprintf(out, size, "%s: %s: %s", report.where, report.text, report.detail);
    } else {
        written = std::snprintf(out, size, "%s: %s", report.where, report.text);
    }
    if (written < 0) {
        out[0] = 0;
        return 0;
    }
    // snprintf returns the length it wanted: for 10 characters and size 8, the result is 7, what
    // out really holds.
    return (size_t)written < size ? (size_t)written : size - 1;
}

void reportDiagnostic(Diagnostic code, const char* where, const char* detailFormat, ...) {
    va_list arguments;
    va_start(arguments, detailFormat);
    deliver(code, where, false, detailFormat, arguments);
    va_end(arguments);
}

void holdDiagnostic(Diagnostic code, const char* where, const char* detailFormat, ...) {
    va_list arguments;
    va_start(arguments, detailFormat);
    deliver(code, where, true, detailFormat, arguments);
    va_end(arguments);
}

std::string takeHeldDiagnostic() {
    std::lock_guard<std::mutex> lock(heldMutex);
    std::string line;
    // Swapping with an empty string clears the held line under the lock, so only one caller gets
    // it.
    line.swap(heldLine);
    return line;
}

DiagnosticSinkSlot setDiagnosticSink(DiagnosticSink sink, void* context) {
    std::lock_guard<std::mutex> lock(sinkMutex);
    DiagnosticSinkSlot previous = installed;
    // A null sink drops its context too. Passing the returned slot's members back restores the
    // previous sink.
    installed = DiagnosticSinkSlot{sink, sink != nullptr ? context : nullptr};
    return previous;
}

} // namespace standin
