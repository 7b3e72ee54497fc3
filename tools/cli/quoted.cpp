#include "tools/cli/quoted.h"

#include <cstdio>
#include <vector>

namespace {

// Escaped forms longer than this are shortened to kShownEnd bytes of each end.
const size_t kShownWhole = 100;
const size_t kShownEnd = 48;

std::string hexEscape(unsigned char byte) {
    char text[8];
    std::snprintf(text, sizeof(text), "\\x%02x", byte);
    return text;
}

// The length of the UTF-8 character at `at` and its code point, or 0 when
// the bytes there are not one (overlong forms and surrogates included).
size_t utf8Character(const std::string& text, size_t at, unsigned* codePoint) {
    const unsigned char lead = (unsigned char)text[at];
    size_t length = 0;
    unsigned minimum = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        minimum = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        minimum = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        minimum = 0x10000;
    } else {
        return 0;
    }
    // The lead byte's payload: 5, 4 or 3 bits.
    unsigned value = lead & (0x7fu >> length);
    if (at + length > text.size()) {
        return 0;
    }
    for (size_t i = 1; i < length; i++) {
        const unsigned char next = (unsigned char)text[at + i];
        if ((next & 0xc0) != 0x80) {
            return 0;
        }
        value = (value << 6) | (next & 0x3f);
    }
    if (value < minimum || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) {
        return 0;
    }
    *codePoint = value;
    return length;
}

// Characters a terminal acts on instead of showing: C1 controls, and the
// bidirectional controls that reorder what follows them.
bool isControl(unsigned codePoint) {
    return (codePoint >= 0x80 && codePoint <= 0x9f) || codePoint == 0x061c ||
           (codePoint >= 0x200e && codePoint <= 0x200f) ||
           (codePoint >= 0x2028 && codePoint <= 0x202e) ||
           (codePoint >= 0x2066 && codePoint <= 0x2069);
}

// The escaped text, one piece a character, so that shortening never cuts
// into a character or an escape.
std::vector<std::string> escapedPieces(const std::string& text) {
    std::vector<std::string> pieces;
    pieces.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const unsigned char c = (unsigned char)text[at];
        if (c == '\\' || c == '\'') {
            pieces.push_back(std::string("\\") + (char)c);
        } else if (c == '\n') {
            pieces.push_back("\\n");
        } else if (c == '\t') {
            pieces.push_back("\\t");
        } else if (c == '\r') {
            pieces.push_back("\\r");
        } else if (c < 0x20 || c == 0x7f) {
            pieces.push_back(hexEscape(c));
        } else if (c < 0x80) {
            pieces.push_back(std::string(1, (char)c));
        } else {
            unsigned codePoint = 0;
            size_t length = utf8Character(text, at, &codePoint);
            if (length == 0) {
                pieces.push_back(hexEscape(c));
            } else if (isControl(codePoint)) {
                std::string escaped;
                for (size_t i = 0; i < length; i++) {
                    escaped += hexEscape((unsigned char)text[at + i]);
                }
                pieces.push_back(escaped);
                at += length;
                continue;
            } else {
                pieces.push_back(text.substr(at, length));
                at += length;
                continue;
            }
        }
        at++;
    }
    return pieces;
}

} // namespace

std::string quoted(const std::string& text) {
    const std::vector<std::string> pieces = escapedPieces(text);
    size_t total = 0;
    for (const std::string& piece : pieces) {
        total += piece.size();
    }
    if (total <= kShownWhole) {
        std::string whole = "'";
        for (const std::string& piece : pieces) {
            whole += piece;
        }
        return whole + "'";
    }
    size_t head = 0;
    std::string start;
    while (head < pieces.size() && start.size() + pieces[head].size() <= kShownEnd) {
        start += pieces[head++];
    }
    size_t tail = pieces.size();
    std::string end;
    while (tail > head && end.size() + pieces[tail - 1].size() <= kShownEnd) {
        end.insert(0, pieces[--tail]);
    }
    return "'" + start + "'...'" + end + "' (" + std::to_string(text.size()) + " bytes)";
}
