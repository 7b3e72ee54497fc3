// Text from the command line or the file system as the tools show it in a
// message: between single quotes, escaped and shortened, so that whatever a
// user passes comes back readable, on one line and harmless to a terminal.
#pragma once

#include <string>

// `text` between single quotes. Backslashes and quotes are escaped with a
// backslash; control characters (ASCII and C1), bidirectional controls and
// bytes that are not UTF-8 become \n, \t, \r or \xNN; other UTF-8
// characters stay. A text whose escaped form is longer than 100 bytes is
// shown by its start and its end, then its length in bytes:
// 'start'...'end' (125000 bytes).
std::string quoted(const std::string& text);
