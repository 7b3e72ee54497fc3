// File names holding one integer field, e.g. "frame-%03d.png", for the
// tools that write numbered files (the capture tool's frames, the
// inspector's draws).
#pragma once

#include <cstdint>
#include <string>

// The widest field a pattern may ask for.
const int kMaxFieldWidth = 20;

// A file name holding one integer field, e.g. "frame-%03d.png".
struct NamePattern {
    std::string before;
    std::string after;
    bool leftAlign = false;
    bool zeroPad = false;
    int width = 0;
};

// Accepts exactly one conversion %[0-][width]d (or i, u) and any number of
// "%%"; the field may not be in a folder part of the name.
bool parsePattern(const std::string& text, NamePattern* pattern);

// The pattern's name for number n, formatted here rather than by printf.
std::string nameFor(const NamePattern& pattern, int64_t n);
