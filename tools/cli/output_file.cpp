/*
 * Checks output paths and writes files through a temporary file in the target's folder, renamed
 * over the target once it is complete, so a failed write leaves the old file as it was.
 * checkOutput() resolves a path to the file it really names and gives it an identity, comparable
 * with that of inputIdentity(). writeTemporary() runs that check again, writes the bytes and fills
 * a PendingFile, which the caller ends with commitFile() or discardFile(). The folder must exist
 * by then; makeFolderOf() creates it beforehand, and removeFolders() takes back what it created.
 */
#include "tools/cli/output_file.h"

#include "tools/cli/quoted.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <direct.h>
#include <io.h>
#include <random>
#include <windows.h>
#else
#include <climits>
#include <unistd.h>
#endif

namespace {

bool isSeparator(char c) {
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

// The folder part of a path ("." when there is none) and its last part.
std::string folderOf(const std::string& path) {
    size_t end = path.size();
    while (end > 0 && !isSeparator(path[end - 1])) {
        end--;
    }
    // No separator at all: "b.png" lies in the current folder.
    if (end == 0) {
        return ".";
    }
    // Drops the separator before the name and any repeated ones, so "a//b.png" gives "a". When
    // nothing is left the path was at the root, and "/b.png" gives "/" instead of an empty string.
    size_t folderEnd = end - 1;
    while (folderEnd > 0 && isSeparator(path[folderEnd - 1])) {
        folderEnd--;
    }
    return folderEnd == 0 ? path.substr(0, 1) : path.substr(0, folderEnd);
}

// Empty for a path that ends in a separator; checkOutput() turns such paths down before it uses
// the name.
std::string nameOf(const std::string& path) {
    size_t end = path.size();
    while (end > 0 && !isSeparator(path[end - 1])) {
        end--;
    }
    return path.substr(end);
}

// The temporary file is named after its target, followed by a suffix that
// makes the name unique: six characters mkstemp fills in, or eight
// hexadecimal digits on Windows.
#ifdef _WIN32
const size_t kTemporarySuffixLength = 13; // ".tmp-%08x"
const size_t kWindowsNameMax = 255;
#else
const char kTemporarySuffix[] = ".tmp-XXXXXX";
#endif

// `target` with its name cut, at the start of a UTF-8 character, so that the
// temporary file's name (it and a suffix of `suffixLength` bytes) fits in
// `nameMax` bytes: a name as long as the folder allows still has one.
std::string temporaryStem(const std::string& target, size_t suffixLength, size_t nameMax) {
    // Where the name starts in `target`. The cut is made past this point, so the folder part stays
    // whole and the rename stays within one folder.
    const size_t nameStart = target.size() - nameOf(target).size();
    if (target.size() - nameStart + suffixLength <= nameMax) {
        return target;
    }
    // With a limit of 255 and a suffix of 11 bytes, 244 bytes of the name are kept. The test keeps
    // the unsigned subtraction from wrapping when the suffix alone fills the limit.
    size_t keep = nameMax > suffixLength ? nameMax - suffixLength : 0;
    // Looks at the first byte to be dropped: 10xxxxxx continues a character, so the cut would
    // split it. Stepping back to the character's lead byte drops it whole.
    while (keep > 0 && ((unsigned char)target[nameStart + keep] & 0xc0) == 0x80) {
        keep--;
    }
    return target.substr(0, nameStart + keep);
}

#ifndef _WIN32
// mkstemp's template for the temporary file of `target`.
std::string temporaryTemplate(const std::string& target) {
    // Asked of the folder, since the limit depends on its file system. pathconf gives -1 on an
    // error or when there is no fixed limit, and NAME_MAX is used then.
    long nameMax = ::pathconf(folderOf(target).c_str(), _PC_NAME_MAX);
    return temporaryStem(target, sizeof(kTemporarySuffix) - 1,
                         nameMax > 0 ? (size_t)nameMax : (size_t)NAME_MAX) +
           kTemporarySuffix;
}
#endif

// Whether the temporary file of `target` has a path the system takes; if
// not, says so about `path`, the name given.
bool temporaryFits(const std::string& path, const std::string& target, std::string* error) {
#ifdef _WIN32
    const size_t length = temporaryStem(target, kTemporarySuffixLength, kWindowsNameMax).size() +
                          kTemporarySuffixLength;
    const size_t limit = MAX_PATH;
#else
    const size_t length = temporaryTemplate(target).size();
    const size_t limit = PATH_MAX;
#endif
    // Both limits count the terminating zero, so the longest path allowed is one byte less: 259
    // for a MAX_PATH of 260.
    if (length < limit) {
        return true;
    }
    *error = quoted(path) + ": too long (the temporary file written first would have a path of " +
             std::to_string(length) + " bytes, at most " + std::to_string(limit - 1) + " allowed)";
    return false;
}

#ifdef _WIN32

// Volume and file index of an open file or folder.
bool handleIdentity(HANDLE handle, std::string* identity) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) {
        return false;
    }
    char text[64];
    // The volume's serial number and the file's index on it, so different paths to one file, hard
    // links included, give the same text.
    std::snprintf(text, sizeof(text), "%08lx:%08lx%08lx", (unsigned long)info.dwVolumeSerialNumber,
                  (unsigned long)info.nFileIndexHigh, (unsigned long)info.nFileIndexLow);
    *identity = text;
    return true;
}

// Opens a file or folder just to ask about it. Access 0 requests no reading or writing, sharing
// everything lets others keep using the file, and Windows opens a folder only with
// FILE_FLAG_BACKUP_SEMANTICS. The caller closes the handle.
HANDLE openForQuery(const std::string& path) {
    return CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

std::string lastErrorText() {
    char text[256] = "";
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, GetLastError(), 0, text, sizeof(text), nullptr);
    // System messages end in a full stop and a line break, which would break up the parentheses
    // the callers put the text in.
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' ||
                          text[length - 1] == ' ' || text[length - 1] == '.')) {
        text[--length] = 0;
    }
    return length > 0 ? std::string(text) : std::string("error ") + std::to_string(GetLastError());
}

#endif

} // namespace

// Creates nothing: it finds out whether `path` can be written and where the bytes would really go.
// `target` is filled in for use only when the result is true; otherwise `error` says why, naming
// the path as the caller gave it. The file system can change afterwards, so writeTemporary()
// checks again for itself.
bool checkOutput(const std::string& path, OutputTarget* target, std::string* error) {
    *target = OutputTarget();
    if (path.empty() || isSeparator(path.back())) {
        *error = quoted(path) + ": names a folder, not a file";
        return false;
    }
#ifdef _WIN32
    char full[MAX_PATH * 4];
    DWORD length = GetFullPathNameA(path.c_str(), sizeof(full), full, nullptr);
    // When the buffer is too small the call returns the size it needs, so a length at or past the
    // buffer's size means that `full` was not filled.
    if (length == 0 || length >= sizeof(full)) {
        *error = quoted(path) + ": not a usable file name";
        return false;
    }
    std::string resolved(full);
    // Device names (NUL, CON, COM1 ...) resolve into the device namespace.
    if (resolved.rfind("\\\\.\\", 0) == 0) {
        *error = quoted(path) + ": is a device, not a regular file";
        return false;
    }
    DWORD attributes = GetFileAttributesA(resolved.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            *error = quoted(path) + ": is a folder";
            return false;
        }
        // Follows a symbolic link to the file it names.
        HANDLE handle = openForQuery(resolved);
        if (handle == INVALID_HANDLE_VALUE) {
            *error = quoted(path) + ": cannot open (" + lastErrorText() + ")";
            return false;
        }
        // Everything is asked of the handle before it is closed, and judged after, so that no
        // early return leaves it open.
        bool disk = GetFileType(handle) == FILE_TYPE_DISK;
        bool known = handleIdentity(handle, &target->identity);
        char final[MAX_PATH * 4];
        DWORD finalLength = GetFinalPathNameByHandleA(handle, final, sizeof(final), 0);
        CloseHandle(handle);
        if (!disk) {
            *error = quoted(path) + ": is a device, not a regular file";
            return false;
        }
        if (!known) {
            *error = quoted(path) + ": cannot tell which file it is";
            return false;
        }
        // The final path has links resolved, so the rename replaces the file a link names and not
        // the link. Without a final path, the full path found above is kept.
        if (finalLength > 0 && finalLength < sizeof(final)) {
            resolved = final;
        }
        if (!temporaryFits(path, resolved, error)) {
            return false;
        }
        target->path = resolved;
        target->exists = true;
        return true;
    }
    std::string folder = folderOf(resolved);
    DWORD folderAttributes = GetFileAttributesA(folder.c_str());
    if (folderAttributes == INVALID_FILE_ATTRIBUTES) {
        *error = quoted(path) + ": folder " + quoted(folder) + " does not exist";
        return false;
    }
    if (!(folderAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        *error = quoted(path) + ": " + quoted(folder) + " is not a folder";
        return false;
    }
    HANDLE handle = openForQuery(folder);
    std::string folderIdentity;
    bool known = handle != INVALID_HANDLE_VALUE && handleIdentity(handle, &folderIdentity);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
    }
    // The folder's identity is needed because a file not yet there has none of its own.
    if (!known) {
        *error = quoted(path) + ": cannot open folder " + quoted(folder);
        return false;
    }
    // Windows file names compare without regard to case.
    std::string name = nameOf(resolved);
    // Folds A to Z only; other characters are compared as they are.
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') {
            c = (char)(c - 'A' + 'a');
        }
    }
    if (!temporaryFits(path, resolved, error)) {
        return false;
    }
    target->path = resolved;
    // Folder and name together stand for the future file, so "OUT.png" and "out.png" in one folder
    // get the same identity, by whatever path the folder is reached.
    target->identity = folderIdentity + "/" + name;
    return true;
#else
    // Follows symbolic links one at a time, so that a link to a file not yet
    // there still names where that file will be.
    std::string current = path;
    struct stat info;
    bool exists = false;
    for (int hops = 0;; hops++) {
        // lstat looks at the link itself, where stat would follow it. ENOENT is no failure:
        // `current` is then where the new file will be.
        if (::lstat(current.c_str(), &info) != 0) {
            if (errno != ENOENT) {
                *error = quoted(path) + ": " + std::strerror(errno);
                return false;
            }
            break;
        }
        if (!S_ISLNK(info.st_mode)) {
            exists = true;
            break;
        }
        // Ends the loop on links that lead in a circle: 40 links are followed and the next one is
        // refused.
        if (hops >= 40) {
            *error = quoted(path) + ": too many symbolic links";
            return false;
        }
        char link[PATH_MAX];
        ssize_t length = ::readlink(current.c_str(), link, sizeof(link) - 1);
        if (length < 0) {
            *error = quoted(path) + ": " + std::strerror(errno);
            return false;
        }
        // readlink does not terminate the text; the byte held back from its buffer size leaves
        // room for the zero.
        link[length] = 0;
        // A relative link counts from the folder the link is in: "out/a.png" linking to "../b.png"
        // becomes "out/../b.png".
        current = link[0] == '/' ? std::string(link) : folderOf(current) + "/" + link;
    }
    // Checked again because `current` may now come from a link's text, which can end in a
    // separator although `path` did not.
    if (current.empty() || isSeparator(current.back())) {
        *error = quoted(path) + ": names a folder, not a file";
        return false;
    }
    char identity[96];
    if (exists) {
        const char* kind = nullptr;
        if (S_ISDIR(info.st_mode)) {
            kind = "is a folder";
        } else if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
            kind = "is a device, not a regular file";
        } else if (S_ISFIFO(info.st_mode)) {
            kind = "is a FIFO, not a regular file";
        } else if (S_ISSOCK(info.st_mode)) {
            kind = "is a socket, not a regular file";
        } else if (!S_ISREG(info.st_mode)) {
            kind = "is not a regular file";
        }
        // Only a regular file may be replaced: renaming over a device or FIFO would put a plain
        // file in its place.
        if (kind != nullptr) {
            *error = quoted(path) + ": " + kind;
            return false;
        }
        std::snprintf(identity, sizeof(identity), "%llu:%llu", (unsigned long long)info.st_dev,
                      (unsigned long long)info.st_ino);
    }
    std::string folder = folderOf(current);
    struct stat folderInfo;
    if (::stat(folder.c_str(), &folderInfo) != 0) {
        *error = quoted(path) + ": folder " + quoted(folder) +
                 (errno == ENOENT ? std::string(" does not exist")
                                  : std::string(": ") + std::strerror(errno));
        return false;
    }
    if (!S_ISDIR(folderInfo.st_mode)) {
        *error = quoted(path) + ": " + quoted(folder) + " is not a folder";
        return false;
    }
    // The temporary file is created in the folder and renamed there.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        *error = quoted(path) + ": cannot write in folder " + quoted(folder) + " (" +
                 std::strerror(errno) + ")";
        return false;
    }
    // Device and inode of the folder; the name is appended below, as in "5:12/a.png". The slash
    // keeps this apart from the identity of an existing file, "5:12".
    if (!exists) {
        std::snprintf(identity, sizeof(identity), "%llu:%llu/",
                      (unsigned long long)folderInfo.st_dev, (unsigned long long)folderInfo.st_ino);
    }
    if (!temporaryFits(path, current, error)) {
        return false;
    }
    target->path = current;
    target->exists = exists;
    target->identity = exists ? std::string(identity) : identity + nameOf(current);
    return true;
#endif
}

// Gives the identity in the form checkOutput() uses for an existing file, so equal strings mean
// that an output would replace this input. Links are followed, and the input must exist and not be
// a folder.
bool inputIdentity(const std::string& path, std::string* identity, std::string* error) {
#ifdef _WIN32
    HANDLE handle = openForQuery(path);
    if (handle == INVALID_HANDLE_VALUE) {
        *error = quoted(path) + ": cannot open (" + lastErrorText() + ")";
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    // openForQuery() opens folders as well, so they have to be recognised here.
    const bool folder = GetFileInformationByHandle(handle, &info) &&
                        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool known = handleIdentity(handle, identity);
    CloseHandle(handle);
    if (folder) {
        *error = quoted(path) + ": is a folder";
        return false;
    }
    if (!known) {
        *error = quoted(path) + ": cannot tell which file it is";
        return false;
    }
#else
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        *error = quoted(path) + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        *error = quoted(path) + ": is a folder";
        return false;
    }
    char text[96];
    std::snprintf(text, sizeof(text), "%llu:%llu", (unsigned long long)info.st_dev,
                  (unsigned long long)info.st_ino);
    *identity = text;
#endif
    return true;
}

// Writes all of `bytes` to a new file beside the target and leaves the target itself alone. On
// success the file is closed and `pending` holds both names; the caller must then commit or
// discard it. On failure `pending` stays empty and a partly written file is removed.
bool writeTemporary(const std::string& path, const std::vector<uint8_t>& bytes,
                    PendingFile* pending, std::string* error) {
    *pending = PendingFile();
    OutputTarget target;
    if (!checkOutput(path, &target, error)) {
        return false;
    }
    std::string temporary;
    int fd = -1;
#ifdef _WIN32
    // A random suffix, created only if no file of that name is there.
    std::random_device random;
    for (int attempt = 0; attempt < 100 && fd < 0; attempt++) {
        char suffix[32];
        std::snprintf(suffix, sizeof(suffix), ".tmp-%08x", (unsigned)random());
        temporary = temporaryStem(target.path, kTemporarySuffixLength, kWindowsNameMax) + suffix;
        // _O_EXCL makes the call fail when the name is taken, so no other file is overwritten, and
        // _O_BINARY keeps line feeds from being expanded.
        fd = ::_open(temporary.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                     _S_IREAD | _S_IWRITE);
        // Only a taken name is worth another random suffix; any other error would come back each
        // time.
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
#else
    temporary = temporaryTemplate(target.path);
    // mkstemp puts the characters it chose into the string's own buffer, so `temporary` holds the
    // real name from here on.
    fd = ::mkstemp(&temporary[0]);
    if (fd >= 0) {
        // mkstemp creates the file readable by its owner only; the output
        // gets the permissions any new file would.
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
#endif
    if (fd < 0) {
        *error = quoted(path) + ": cannot write (" + std::strerror(errno) + ")";
        return false;
    }
    size_t done = 0;
    int savedErrno = 0;
    while (done < bytes.size()) {
        size_t chunk = bytes.size() - done;
        // _write takes an unsigned count and returns an int, so a call is held to 1 GiB; 2.5 GiB
        // goes out in at least three calls.
        if (chunk > (1u << 30)) {
            chunk = 1u << 30;
        }
#ifdef _WIN32
        int written = ::_write(fd, bytes.data() + done, (unsigned)chunk);
#else
        ssize_t written = ::write(fd, bytes.data() + done, chunk);
#endif
        // A signal came before anything was written: `done` has not moved, so the same bytes are
        // tried again.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // A write of 0 bytes sets no errno and could repeat for ever, so it ends the loop as EIO.
        if (written <= 0) {
            savedErrno = written < 0 ? errno : EIO;
            break;
        }
        done += (size_t)written;
    }
#ifdef _WIN32
    int closed = ::_close(fd);
#else
    int closed = ::close(fd);
#endif
    // Closing can be the first to report that data did not reach the disk. An earlier write error
    // is kept, being the cause.
    if (closed != 0 && savedErrno == 0) {
        savedErrno = errno;
    }
    if (savedErrno != 0) {
        std::remove(temporary.c_str());
        *error = quoted(path) + ": write failed (" + std::strerror(savedErrno) + ")";
        return false;
    }
    pending->temporary = temporary;
    pending->target = target.path;
    return true;
}

// Puts the finished file in the target's place. Both are in one folder, so the rename does not
// have to copy between file systems. On failure the temporary file is removed, and the caller has
// nothing left to discard.
bool commitFile(PendingFile* pending, std::string* error) {
#ifdef _WIN32
    bool ok = MoveFileExA(pending->temporary.c_str(), pending->target.c_str(),
                          MOVEFILE_REPLACE_EXISTING) != 0;
    std::string reason = ok ? std::string() : lastErrorText();
#else
    bool ok = std::rename(pending->temporary.c_str(), pending->target.c_str()) == 0;
    std::string reason = ok ? std::string() : std::string(std::strerror(errno));
#endif
    // The reason was taken above because removing the file can overwrite the system's last error.
    if (!ok) {
        discardFile(pending);
        *error = quoted(pending->target) + ": cannot replace (" + reason + ")";
        return false;
    }
    // Marks the file as handed over, so a later discardFile() does nothing.
    pending->temporary.clear();
    return true;
}

// An empty `temporary` means that nothing is pending, so a second call, or one after commitFile(),
// has no effect.
void discardFile(PendingFile* pending) {
    if (!pending->temporary.empty()) {
        std::remove(pending->temporary.c_str());
        pending->temporary.clear();
    }
}

// Creates the missing folders above the file `path` names and appends each one made to `created`,
// outermost first, for a later removeFolders(). For "a/b/c.png" with neither folder there,
// `missing` becomes "a/b", "a", and the second loop makes "a" and then "a/b".
bool makeFolderOf(const std::string& path, std::vector<std::string>* created, std::string* error) {
    const std::string folder = folderOf(path);
    struct stat info;
    // Anything of that name will do here, even a file; checkOutput() reports a folder part that is
    // not a folder.
    if (::stat(folder.c_str(), &info) == 0) {
        return true;
    }
    // The parents first, from the outermost missing one in.
    std::vector<std::string> missing;
    for (std::string at = folder; ::stat(at.c_str(), &info) != 0;) {
        missing.push_back(at);
        const std::string up = folderOf(at);
        // folderOf() returns "/" and "." unchanged, so without this the walk up would not end if
        // even these cannot be looked up.
        if (up == at) {
            break;
        }
        at = up;
    }
    for (size_t i = missing.size(); i-- > 0;) {
#ifdef _WIN32
        const int made = ::_mkdir(missing[i].c_str());
#else
        const int made = ::mkdir(missing[i].c_str(), 0777);
#endif
        // EEXIST means the folder appeared since it was looked for. It is used but not added to
        // `created`, so it is not removed later as one of ours.
        if (made != 0 && errno != EEXIST) {
            *error = quoted(path) + ": cannot create folder " + quoted(missing[i]) + " (" +
                     std::strerror(errno) + ")";
            // Takes down every folder in the list, those from earlier calls with the same list
            // included.
            removeFolders(*created);
            return false;
        }
        if (made == 0) {
            created->push_back(missing[i]);
        }
    }
    return true;
}

// Goes backwards, so inner folders are removed before the ones that hold them. rmdir refuses a
// folder that is not empty, so one that has gained other files stays, and such failures are
// ignored.
void removeFolders(const std::vector<std::string>& created) {
    for (size_t i = created.size(); i-- > 0;) {
#ifdef _WIN32
        ::_rmdir(created[i].c_str());
#else
        ::rmdir(created[i].c_str());
#endif
    }
}

// Compares the last four characters without regard to case, so "A.PNG" passes, and so does ".png"
// alone.
bool hasPngExtension(const std::string& name) {
    if (name.size() < 4) {
        return false;
    }
    std::string end = name.substr(name.size() - 4);
    for (char& c : end) {
        if (c >= 'A' && c <= 'Z') {
            c = (char)(c - 'A' + 'a');
        }
    }
    return end == ".png";
}

// For a single file with nothing to wait for between writing and renaming. Each step removes the
// temporary file when it fails, so `pending` needs no clearing up here.
bool writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes,
                         std::string* error) {
    PendingFile pending;
    return writeTemporary(path, bytes, &pending, error) && commitFile(&pending, error);
}
