// The process's resident memory, for the soak and the benchmarks (Linux).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

// VmRSS from /proc/self/status in KiB, or -1 where it cannot be read.
inline long residentKb() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) {
        return -1;
    }
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof(line), status) != nullptr) {
        if (std::strncmp(line, "VmRSS:", 6) == 0) {
            kb = std::strtol(line + 6, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return kb;
}
