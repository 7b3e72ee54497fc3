// Output files of the tools: where a name really writes (through symbolic
// links), whether it may be written at all, and writing it through a
// temporary file of a unique name that is renamed over the target only once
// complete.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The file an output name ends up writing.
struct OutputTarget {
    std::string path;     // the name after following symbolic links
    bool exists = false;  // a regular file is there already
    std::string identity; // equal for two names of the same file, however spelt
};

// Follows symbolic links from `path` and checks that the result can be
// written as a regular file: refuses a folder, a device, a FIFO, a socket, a
// name whose folder is missing or not writable. Creates nothing. On failure
// returns false and says why in one phrase starting with `path`.
bool checkOutput(const std::string& path, OutputTarget* target, std::string* error);

// The identity of an existing file read as input, in the form checkOutput
// gives an output that exists: equal to it when the output would overwrite
// the input, through symbolic and hard links. A folder is no input. On
// failure returns false and says why in one phrase starting with `path`.
bool inputIdentity(const std::string& path, std::string* identity, std::string* error);

// A complete temporary file beside an output's target, not yet in place.
struct PendingFile {
    std::string temporary;
    std::string target;
};

// Checks `path` as checkOutput does and writes `bytes` to a new temporary
// file of a unique name in the target's folder. On failure nothing is left
// and the reason is in `error`.
bool writeTemporary(const std::string& path, const std::vector<uint8_t>& bytes,
                    PendingFile* pending, std::string* error);

// Renames the temporary file over its target (a symbolic link to it stays a
// link). On failure removes the temporary file and says why.
bool commitFile(PendingFile* pending, std::string* error);

// Removes the temporary file, if any.
void discardFile(PendingFile* pending);

// Creates the folder that `path` (a file's name) is in, with its missing
// parents, and adds the folders it made to *created, innermost last. On
// failure says why in one phrase starting with `path`.
bool makeFolderOf(const std::string& path, std::vector<std::string>* created, std::string* error);

// Removes the folders makeFolderOf made, innermost first, those left empty.
void removeFolders(const std::vector<std::string>& created);

// Whether a name ends in ".png", in any case: the tools write PNG data, and a
// name that says otherwise is a mistake.
bool hasPngExtension(const std::string& name);

// writeTemporary, then commitFile: a failed write never leaves a
// half-written file under the final name, nor a temporary file.
bool writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes,
                         std::string* error);
