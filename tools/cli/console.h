// What a command-line tool says on stderr: one line per message, naming the
// tool, and on a terminal a progress line rewritten in place during a long
// run and erased before any other message.
#pragma once

#include <string>

// The name every message starts with ("anemometer-capture").
void setToolName(const char* name);

// "TOOL: message" on stderr, after erasing the progress line.
void say(const std::string& message);

// Starts timing a run; its progress is shown only when stderr is a terminal.
void startProgress();

// Whether the progress line is due: shown on a terminal, a second after the
// run started, then every half second. Lets a caller build the line only
// when it is shown.
bool progressDue();

// Writes `line` as the progress line (cut to the terminal's width), and
// sets when it is next due.
void showProgress(std::string line);

// Erases the progress line, if one is shown.
void clearProgress();

// Seconds since startProgress().
double progressSeconds();

// "2 h 05 min", "3 min 07 s", "12 s".
std::string durationText(double seconds);
