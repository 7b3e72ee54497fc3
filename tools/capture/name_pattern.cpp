// File names holding one integer field.
#include "tools/capture/name_pattern.h"

bool parsePattern(const std::string& text, NamePattern* pattern) {
    *pattern = NamePattern();
    bool seen = false;
    std::string literal;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '%') {
            literal += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '%') {
            literal += '%';
            i++;
            continue;
        }
        if (seen) {
            return false;
        }
        seen = true;
        i++;
        for (; i < text.size() && (text[i] == '0' || text[i] == '-'); i++) {
            (text[i] == '0' ? pattern->zeroPad : pattern->leftAlign) = true;
        }
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++) {
            pattern->width = pattern->width * 10 + (text[i] - '0');
            if (pattern->width > kMaxFieldWidth) {
                return false;
            }
        }
        if (i >= text.size() || (text[i] != 'd' && text[i] != 'i' && text[i] != 'u')) {
            return false;
        }
        pattern->before = literal;
        literal.clear();
    }
    pattern->after = literal;
    return seen && pattern->after.find('/') == std::string::npos &&
           pattern->after.find('\\') == std::string::npos;
}

std::string nameFor(const NamePattern& pattern, int64_t n) {
    std::string digits = std::to_string(n);
    std::string padding;
    if ((int)digits.size() < pattern.width) {
        padding.assign((size_t)pattern.width - digits.size(),
                       pattern.zeroPad && !pattern.leftAlign ? '0' : ' ');
    }
    std::string field = pattern.leftAlign ? digits + padding : padding + digits;
    return pattern.before + field + pattern.after;
}
