// The capture tool as a user runs it: its argument errors, its pictures
// against the golden frames kept in the repository, and its trace.

#include "tool_process.h"
#include "tools/capture/image.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kOutputDir = TEST_OUTPUT_DIR "/capture";

using namespace toolprocess;

RunningTool startCapture(const std::vector<std::string>& args,
                         const std::vector<std::string>& program = {},
                         Errors errors = Errors::File) {
    ::mkdir(TEST_OUTPUT_DIR, 0755);
    ::mkdir(kOutputDir.c_str(), 0755);
    return startTool(CAPTURE_PATH, args, kOutputDir, program, errors);
}

ToolRun finishCapture(RunningTool tool, int seconds = 120) {
    return finishTool(std::move(tool), seconds);
}

// Runs the capture tool with `args` to its end.
ToolRun runCapture(const std::vector<std::string>& args, int seconds = 120) {
    return finishCapture(startCapture(args), seconds);
}

// A fresh, empty folder under the test output.
std::string freshFolder(const std::string& name) {
    std::string folder = kOutputDir + "/" + name;
    std::string command = "rm -rf '" + folder + "' && mkdir -p '" + folder + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return folder;
}

// The names in a folder, sorted.
std::vector<std::string> listFolder(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    for (dirent* entry; dir != nullptr && (entry = ::readdir(dir)) != nullptr;) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    if (dir != nullptr) {
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The kind of a file as lstat sees it, and its contents for regular files.
std::string describe(const std::string& path) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) {
        return "missing";
    }
    switch (info.st_mode & S_IFMT) {
    case S_IFREG:
        return "file:" + readText(path);
    case S_IFDIR:
        return "folder";
    case S_IFLNK: {
        char target[512];
        ssize_t length = ::readlink(path.c_str(), target, sizeof(target) - 1);
        return "link:" + std::string(target, length > 0 ? (size_t)length : 0);
    }
    case S_IFCHR:
        return "char device";
    case S_IFIFO:
        return "fifo";
    case S_IFSOCK:
        return "socket";
    default:
        return "other";
    }
}

// What a failed run must show: exit code 2, one line on standard error
// naming the tool and saying `why`. Whatever the arguments, the line is
// short and holds no control character (an escape sequence would reach the
// terminal), neither ASCII nor C1 in UTF-8.
void expectRefused(const ToolRun& run, const std::string& why) {
    const std::string shown = run.errors.substr(0, 1000);
    EXPECT_EQ(run.exitCode, 2) << shown;
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << shown;
    EXPECT_EQ(run.errors.rfind("anemometer-capture: ", 0), 0u) << shown;
    EXPECT_NE(run.errors.find(why), std::string::npos) << "expected '" << why << "' in " << shown;
    EXPECT_LE(run.errors.size(), 512u) << shown;
    for (size_t i = 0; i + 1 < run.errors.size(); i++) {
        const unsigned char c = (unsigned char)run.errors[i];
        const unsigned char next = (unsigned char)run.errors[i + 1];
        EXPECT_FALSE(c < 0x20 || c == 0x7f || (c == 0xc2 && next >= 0x80 && next < 0xa0))
            << "control character at byte " << i << " of " << shown;
    }
}

// Arguments out of range or malformed, each refused with one line and exit
// code 2 before anything is drawn or allocated for them, leaving the folder
// as it was. The counts are those that a 32-bit long once wrapped or cut.
TEST(CaptureTool, BadArgumentsFailCleanlyAndLeaveNoFile) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* why;
    };
    const std::string folder = freshFolder("bad-args");
    const std::string out = folder + "/bad-args.png";
    const std::string seq = folder + "/seq-%03d.png";
    // 30 items of a million presses: 30 million presses, refused at the
    // second item rather than queued.
    std::string manyPresses = "PGUP*1000000";
    for (int i = 1; i < 30; i++) {
        manyPresses += ",PGUP*1000000";
    }
    const Case cases[] = {
        {"unknown key", {"--keys", "PGUP,HOME", "--out", out}, "unknown key 'HOME'"},
        {"zero key count", {"--keys", "PGUP*0", "--out", out}, "bad key count"},
        {"key count not a number", {"--keys", "LEFT*x", "--out", out}, "bad key count"},
        {"key count 4000000000", {"--keys", "PGUP*4000000000", "--out", out}, "bad key count"},
        {"key count 2^32 + 1", {"--keys", "PGUP*4294967297", "--out", out}, "bad key count"},
        {"key count 2^64 + 1",
         {"--keys", "PGUP*18446744073709551617", "--out", out},
         "bad key count"},
        {"key count over the bound", {"--keys", "F2*1000001", "--out", out}, "bad key count"},
        {"presses over the bound in all",
         {"--keys", "PGUP*999999,PGDN*2", "--out", out},
         "too many key presses"},
        {"30 million presses", {"--keys", manyPresses, "--out", out}, "too many key presses"},
        {"negative frame", {"--frame", "-1", "--out", out}, "bad frame"},
        {"non-numeric frame", {"--frame", "ten", "--out", out}, "bad frame"},
        {"frame 2^32 + 90", {"--frame", "4294967386", "--out", out}, "bad frame"},
        {"frame 2^31", {"--frame", "2147483648", "--out", out}, "bad frame"},
        {"frame 2^63", {"--frame", "9223372036854775808", "--out", out}, "bad frame"},
        {"frame over the bound", {"--frame", "100000001", "--out", out}, "bad frame"},
        {"frame without a value", {"--out", out, "--frame"}, "--frame needs a value"},
        {"unknown option", {"--fast", "--out", out}, "unknown argument '--fast'"},
        {"frame and frames", {"--frame", "1", "--frames", "0:2", "--out", seq}, "not both"},
        {"frames backwards", {"--frames", "5:3", "--out", seq}, "bad frames"},
        {"frames step 0", {"--frames", "0:3:0", "--out", seq}, "bad frames"},
        {"frames without a last", {"--frames", "3", "--out", seq}, "bad frames"},
        {"frames last over the bound",
         {"--frames", "0:100000001:1000", "--out", seq},
         "bad frames"},
        {"frames step 2^32 + 1", {"--frames", "0:10:4294967297", "--out", seq}, "bad frames"},
        {"frames writing too many files",
         {"--frames", "0:100000", "--out", seq},
         "more than 100000 files"},
        {"sequence without a field", {"--frames", "0:2", "--out", out}, "one integer field"},
        {"sequence with two fields",
         {"--frames", "0:2", "--out", folder + "/%d-%d.png"},
         "one integer field"},
        {"string conversion",
         {"--frames", "0:2", "--out", folder + "/%s.png"},
         "one integer field"},
        {"width from an argument",
         {"--frames", "0:2", "--out", folder + "/%*d.png"},
         "one integer field"},
        {"precision", {"--frames", "0:2", "--out", folder + "/%5.2d.png"}, "one integer field"},
        {"length modifier", {"--frames", "0:2", "--out", folder + "/%ld.png"}, "one integer field"},
        {"%n", {"--frames", "0:2", "--out", folder + "/%n.png"}, "one integer field"},
        {"width over 20", {"--frames", "0:2", "--out", folder + "/%021d.png"}, "one integer field"},
        {"field in a folder name",
         {"--frames", "0:2", "--out", folder + "/%d/x.png"},
         "one integer field"},
        {"trace without a field",
         {"--frames", "0:2", "--out", seq, "--trace", folder + "/t.jsonl"},
         "one integer field"},
        // Each option but --keys holds one value: a second one is refused,
        // not taken instead of the first.
        {"--out twice", {"--out", out, "--out", folder + "/b.png"}, "--out given twice"},
        {"--trace twice",
         {"--out", out, "--trace", folder + "/a.jsonl", "--trace", folder + "/b.jsonl"},
         "--trace given twice"},
        {"--frame twice", {"--frame", "1", "--frame", "2", "--out", out}, "--frame given twice"},
        {"--frames twice",
         {"--frames", "0:2", "--frames", "3:4", "--out", seq},
         "--frames given twice"},
        // The picture is PNG data: its name says so.
        {"a .jpg name", {"--out", folder + "/f.jpg"}, "must end in .png"},
        {"no extension", {"--out", folder + "/picture"}, "must end in .png"},
        {".png not at the end", {"--out", folder + "/f.png.tmp"}, "must end in .png"},
        {"a sequence of .gif names",
         {"--frames", "0:2", "--out", folder + "/f%d.gif"},
         "must end in .png"},
        // Arguments come back quoted, escaped and shortened.
        {"a 125 KB unknown argument", {std::string(125000, 'x')}, "(125000 bytes)"},
        {"a 125 KB frame", {"--frame", std::string(125000, '9'), "--out", out}, "(125000 bytes)"},
        {"a 125 KB key list", {"--keys", std::string(125000, 'K'), "--out", out}, "(125000 bytes)"},
        {"a 125 KB output name",
         {"--out", folder + "/" + std::string(125000, 'n') + ".png"},
         "bytes)"},
        {"escape sequences", {"\x1b]0;title\x07\x1b[2J"}, "'\\x1b]0;title\\x07\\x1b[2J'"},
        {"a newline in a key name", {"--keys", "PGUP\nF2", "--out", out}, "'PGUP\\nF2'"},
        {"a C1 control in UTF-8",
         {"--frame",
          "1\xc2\x9b"
          "2J",
          "--out", out},
         "'1\\xc2\\x9b2J'"},
        {"a right-to-left override",
         {"--frame",
          "\xe2\x80\xae"
          "1",
          "--out", out},
         "'\\xe2\\x80\\xae1'"},
        {"bytes that are not UTF-8", {"--frame", "\xff\xfe", "--out", out}, "'\\xff\\xfe'"},
        {"a quote", {"--fr'ame"}, "'--fr\\'ame'"},
        {"UTF-8 letters stay", {"--frame", "f\xc3\xbcnf", "--out", out}, "'f\xc3\xbcnf'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshFolder("bad-args");
        expectRefused(runCapture(c.args, 20), c.why);
        EXPECT_TRUE(listFolder(folder).empty());
    }
}

TEST(CaptureTool, HelpPrintsTheUsageAndBounds) {
    ToolRun run = runCapture({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output.rfind("usage: anemometer-capture", 0), 0u) << run.output;
    for (const char* text : {"--frames FIRST:LAST[:STEP]", "0 to 100000000",
                             "at most 1000000 presses", "at most 100000 files", "130"}) {
        EXPECT_NE(run.output.find(text), std::string::npos) << text;
    }
}

// --version answers at once, whatever else is asked (here the last frame
// allowed, hours of drawing), with the version of the build it belongs to.
TEST(CaptureTool, VersionPrintsTheReleaseWithoutDrawing) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--version"},
          std::vector<std::string>{"--frame", "100000000", "--version"}}) {
        ToolRun run = runCapture(args, 20);
        EXPECT_EQ(run.exitCode, 0) << args.size();
        EXPECT_EQ(run.errors, "");
        EXPECT_EQ(run.output, "anemometer-capture " ANEMOMETER_VERSION "\n");
    }
}

// Names that cannot take a PNG, refused before a frame is drawn (the run
// asks for the last frame allowed, hours of drawing), with the thing under
// the name left as it was and nothing added beside it.
TEST(CaptureTool, RefusesOutputsThatAreNotWritableFilesBeforeDrawing) {
    const std::string folder = freshFolder("outputs");
    const std::string f = folder + "/";
    ASSERT_EQ(::mkdir((f + "a-folder").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((f + "a-fifo").c_str(), 0644), 0);
    int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address;
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    std::string socketPath = f + "a-socket";
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(sock, (sockaddr*)&address, sizeof(address)), 0);
    std::ofstream(f + "a.png") << "old picture";
    ASSERT_EQ(::link((f + "a.png").c_str(), (f + "hard.png").c_str()), 0);
    ASSERT_EQ(::symlink("a.png", (f + "soft.png").c_str()), 0);
    ASSERT_EQ(::symlink("not-yet.png", (f + "dangling.png").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/null", (f + "to-null.png").c_str()), 0);

    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* why;
    };
    const Case cases[] = {
        {"a folder", {"--out", f + "a-folder"}, "is a folder"},
        {"a folder by a trailing slash", {"--out", f + "a-folder/"}, "names a folder"},
        {"/dev/null", {"--out", "/dev/null"}, "is a device"},
        {"/dev/full", {"--out", "/dev/full"}, "is a device"},
        {"a link to /dev/null", {"--out", f + "to-null.png"}, "is a device"},
        {"a FIFO", {"--out", f + "a-fifo"}, "is a FIFO"},
        {"a socket", {"--out", f + "a-socket"}, "is a socket"},
        {"a trace to a device", {"--out", f + "x.png", "--trace", "/dev/null"}, "is a device"},
        {"a missing folder", {"--out", f + "no/such/folder/x.png"}, "does not exist"},
        {"a trace in a missing folder",
         {"--out", f + "x.png", "--trace", f + "no/t.jsonl"},
         "does not exist"},
        {"a file as folder", {"--out", f + "a.png/x.png"}, "Not a directory"},
        {"./x.png and x.png", {"--out", f + "x.png", "--trace", f + "./x.png"}, "same file"},
        {"a//x.png and a/x.png",
         {"--out", f + "x.png", "--trace", folder + "//x.png"},
         "same file"},
        {"a hard link", {"--out", f + "a.png", "--trace", f + "hard.png"}, "same file"},
        {"a symbolic link", {"--out", f + "soft.png", "--trace", f + "a.png"}, "same file"},
        {"a link to a file not yet there",
         {"--out", f + "dangling.png", "--trace", f + "not-yet.png"},
         "same file"},
        {"one pattern for both",
         {"--frames", "0:2", "--out", f + "s%d", "--trace", f + "s%d"},
         "same file"},
        {"patterns meeting across frames",
         {"--frames", "0:10:5", "--out", f + "p%d", "--trace", f + "p1%d"},
         "same file"},
    };
    const std::vector<std::string> before = listFolder(folder);
    std::vector<std::string> contents;
    for (const std::string& name : before) {
        contents.push_back(describe(f + name));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.args;
        if (std::find(args.begin(), args.end(), "--frames") == args.end()) {
            args.insert(args.begin(), {"--frame", "100000000"});
        }
        expectRefused(runCapture(args, 20), c.why);
        EXPECT_EQ(listFolder(folder), before);
        for (size_t i = 0; i < before.size(); i++) {
            EXPECT_EQ(describe(f + before[i]), contents[i]) << before[i];
        }
        EXPECT_EQ(describe("/dev/null"), "char device");
        EXPECT_EQ(describe("/dev/full"), "char device");
    }
    ::close(sock);
}

// A folder the tool may not write in. Permission bits do not stop root, so
// as root the folder is made read-only by a read-only bind mount in a mount
// namespace of the run's own.
TEST(CaptureTool, RefusesAFolderItCannotWriteIn) {
    const std::string folder = freshFolder("read-only");
    ToolRun run;
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
        run = runCapture({"--frame", "100000000", "--out", folder + "/x.png"}, 20);
        ::chmod(folder.c_str(), 0755);
    } else {
        const std::string script = "mount --bind \"$0\" \"$0\" && "
                                   "mount -o remount,bind,ro \"$0\" || exit 77; exec \"$@\"";
        run = finishCapture(startCapture({"--frame", "100000000", "--out", folder + "/x.png"},
                                         {"unshare", "-m", "sh", "-c", script, folder}),
                            20);
        if (run.exitCode == 77) {
            GTEST_SKIP() << "running as root without the right to mount a read-only folder "
                            "(unshare -m and mount --bind failed): "
                         << run.errors;
        }
    }
    expectRefused(run, "cannot write in folder");
    EXPECT_TRUE(listFolder(folder).empty());
}

// The output written through a symbolic link lands in its target, the link
// stays a link, and files beside it (one named like a temporary file of an
// older version) are not touched; nothing else is left in the folder.
TEST(CaptureTool, WritesOnlyTheNamedFileThroughLinks) {
    const std::string folder = freshFolder("links");
    const std::string target = freshFolder("links-target") + "/picture.png";
    std::ofstream(target) << "old picture";
    ASSERT_EQ(::symlink(target.c_str(), (folder + "/link.png").c_str()), 0);
    ASSERT_EQ(::symlink("new.png", (folder + "/dangling.png").c_str()), 0);
    for (const char* name : {"link.png.probe", "link.png.tmp-1", "dangling.png.probe"}) {
        std::ofstream(folder + "/" + name) << "the user's own";
    }
    const std::vector<std::string> before = listFolder(folder);

    ToolRun run = runCapture({"--frame", "2", "--out", folder + "/link.png"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    run = runCapture({"--frame", "2", "--out", folder + "/dangling.png"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;

    EXPECT_EQ(describe(folder + "/link.png"), "link:" + target);
    EXPECT_EQ(describe(folder + "/dangling.png"), "link:new.png");
    std::vector<std::string> after = before;
    after.push_back("new.png");
    std::sort(after.begin(), after.end());
    EXPECT_EQ(listFolder(folder), after);
    EXPECT_EQ(listFolder(folder + "/../links-target"), std::vector<std::string>{"picture.png"});
    for (const char* name : {"link.png.probe", "link.png.tmp-1", "dangling.png.probe"}) {
        EXPECT_EQ(describe(folder + "/" + name), "file:the user's own") << name;
    }
    Image picture;
    Image created;
    std::string error;
    ASSERT_TRUE(readPng(target, &picture, &error)) << error;
    ASSERT_TRUE(readPng(folder + "/new.png", &created, &error)) << error;
    EXPECT_EQ(picture.width, 800);
    EXPECT_EQ(picture.rgb, created.rgb);
    // A new file gets the permissions of any new file, not a temporary's 0600.
    struct stat info;
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

// One run with --frames writes the chosen frames, each named by its number,
// with the very pictures and traces that single --frame runs give.
TEST(CaptureTool, SequenceMatchesSingleCaptures) {
    const std::string folder = freshFolder("sequence");
    const std::string keys = "PGUP*3,LEFT*2,F5";
    ToolRun run = runCapture({"--frames", "2:9:3", "--keys", keys, "--out",
                              folder + "/seq-%02d.png", "--trace", folder + "/seq-%-3i.jsonl"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(listFolder(folder),
              (std::vector<std::string>{"seq-02.png", "seq-05.png", "seq-08.png", "seq-2  .jsonl",
                                        "seq-5  .jsonl", "seq-8  .jsonl"}));

    const std::string single = freshFolder("sequence-single");
    std::vector<uint8_t> previous;
    for (const char* frame : {"2", "5", "8"}) {
        SCOPED_TRACE(frame);
        run = runCapture({"--frame", frame, "--keys", keys, "--out", single + "/one.png", "--trace",
                          single + "/one.jsonl"});
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        Image fromSequence;
        Image alone;
        std::string error;
        std::string number = frame;
        ASSERT_TRUE(readPng(folder + "/seq-0" + number + ".png", &fromSequence, &error)) << error;
        ASSERT_TRUE(readPng(single + "/one.png", &alone, &error)) << error;
        ASSERT_EQ(fromSequence.width, 800);
        EXPECT_TRUE(fromSequence.rgb == alone.rgb) << "frame " << frame << " differs";
        EXPECT_FALSE(fromSequence.rgb == previous) << "the rotor did not turn";
        previous = fromSequence.rgb;
        std::string trace = readText(folder + "/seq-" + number + "  .jsonl");
        EXPECT_GT(trace.size(), 1000u);
        EXPECT_TRUE(trace == readText(single + "/one.jsonl")) << "trace of frame " << frame;
    }
}

// Waits until a running tool catches SIGINT, as /proc shows.
bool waitUntilCatching(pid_t pid, int seconds) {
    for (int waited = 0; waited < seconds * 100; waited++) {
        std::string status = readText("/proc/" + std::to_string(pid) + "/status");
        size_t at = status.find("SigCgt:");
        if (at != std::string::npos) {
            unsigned long long caught = std::strtoull(status.c_str() + at + 7, nullptr, 16);
            if (caught & (1ull << (SIGINT - 1))) {
                return true;
            }
        }
        ::usleep(10000);
    }
    return false;
}

// SIGINT and SIGTERM, SIGHUP (the terminal closed), SIGQUIT (Ctrl+\\) and
// SIGPIPE stop a run within a frame: one line "interrupted", exit code 128
// + the signal, no half-written or temporary file. A sequence keeps the
// files it completed (each whole, with its trace) and no other; as it writes
// a file every frame, the signal often arrives while it writes. With its
// standard error a pipe nobody reads, the line is lost but the run ends as
// well, with the code of the signal that stopped it.
TEST(CaptureTool, InterruptStopsTheRunAndLeavesNoPartialFile) {
    struct Case {
        const char* what;
        int signal;
        int exitCode;
        bool sequence;
        Errors errors;
    };
    const Case cases[] = {
        {"SIGINT, one frame", SIGINT, 130, false, Errors::File},
        {"SIGTERM, one frame", SIGTERM, 143, false, Errors::File},
        {"SIGHUP, one frame", SIGHUP, 129, false, Errors::File},
        {"SIGQUIT, one frame", SIGQUIT, 131, false, Errors::File},
        {"SIGPIPE, one frame", SIGPIPE, 141, false, Errors::File},
        {"SIGINT, a sequence", SIGINT, 130, true, Errors::File},
        {"SIGTERM, a sequence", SIGTERM, 143, true, Errors::File},
        {"SIGHUP, a sequence", SIGHUP, 129, true, Errors::File},
        {"SIGQUIT, a sequence", SIGQUIT, 131, true, Errors::File},
        {"SIGPIPE, a sequence", SIGPIPE, 141, true, Errors::File},
        {"SIGINT, a sequence, stderr a closed pipe", SIGINT, 130, true, Errors::ClosedPipe},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = freshFolder("interrupt");
        std::vector<std::string> args = {"--frame",         "100000000", "--out",
                                         folder + "/x.png", "--trace",   folder + "/x.jsonl"};
        if (c.sequence) {
            args = {"--frames", "0:99999",
                    "--out",    folder + "/f%05d.png",
                    "--trace",  folder + "/f%05d.jsonl"};
        }
        RunningTool tool = startCapture(args, {}, c.errors);
        ASSERT_GT(tool.pid, 0);
        ASSERT_TRUE(waitUntilCatching(tool.pid, 20));
        // Into the frame loop: a few files written, or a moment of drawing.
        // Only whole files count: a temporary one being written is removed
        // by the interrupt. A loaded machine may take long to write them.
        auto wholeFiles = [&folder] {
            size_t count = 0;
            for (const std::string& name : listFolder(folder)) {
                count += name.find(".tmp-") == std::string::npos;
            }
            return count;
        };
        for (int waited = 0; waited < 12000; waited++) {
            if (!c.sequence ? waited >= 30 : wholeFiles() >= 6) {
                break;
            }
            ::usleep(10000);
        }
        ::kill(tool.pid, c.signal);
        ToolRun run = finishCapture(tool, 20);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.errors,
                  c.errors == Errors::ClosedPipe ? "" : "anemometer-capture: interrupted\n");
        std::vector<std::string> names = listFolder(folder);
        if (!c.sequence) {
            EXPECT_TRUE(names.empty()) << names.size() << " files left";
            continue;
        }
        // f00000.jsonl f00000.png f00001.jsonl ... in pairs, from frame 0.
        ASSERT_GE(names.size(), 6u);
        ASSERT_EQ(names.size() % 2, 0u) << names.back();
        for (size_t i = 0; i < names.size(); i++) {
            char expected[32];
            std::snprintf(expected, sizeof(expected), "f%05zu.%s", i / 2, i % 2 ? "png" : "jsonl");
            ASSERT_EQ(names[i], expected);
        }
        Image last;
        std::string error;
        EXPECT_TRUE(readPng(folder + "/" + names.back(), &last, &error)) << error;
        EXPECT_EQ(last.width, 800);
        std::string trace = readText(folder + "/" + names[names.size() - 2]);
        // The last trace is whole: it ends with the frame's Present.
        ASSERT_GT(trace.size(), 2u);
        EXPECT_EQ(trace.back(), '\n');
        size_t lastLine = trace.rfind('\n', trace.size() - 2) + 1;
        EXPECT_EQ(trace.compare(lastLine, 17, "{\"call\":\"Present\""), 0)
            << trace.substr(lastLine);
    }
}

// A signal ignored when the tool starts stays ignored: under nohup the
// terminal closing (SIGHUP) does not stop a run, which goes on writing its
// files; SIGTERM still stops it.
TEST(CaptureTool, SignalsIgnoredAtTheStartStayIgnored) {
    const std::string folder = freshFolder("nohup");
    RunningTool tool =
        startCapture({"--frames", "0:99999", "--out", folder + "/f%05d.png"}, {"nohup"});
    ASSERT_GT(tool.pid, 0);
    ASSERT_TRUE(waitUntilCatching(tool.pid, 20));
    ::kill(tool.pid, SIGHUP);
    const size_t before = listFolder(folder).size();
    for (int waited = 0; waited < 3000 && listFolder(folder).size() < before + 5; waited++) {
        ::usleep(10000);
    }
    EXPECT_GE(listFolder(folder).size(), before + 5) << "no more files after SIGHUP";
    ::kill(tool.pid, SIGTERM);
    ToolRun run = finishCapture(tool, 20);
    EXPECT_EQ(run.exitCode, 143);
    EXPECT_EQ(run.errors, "anemometer-capture: interrupted\n");
}

// The lines a terminal shows for `text`: a carriage return goes back to
// the start of the line, and what follows writes over it.
std::vector<std::string> screenLines(const std::string& text) {
    std::vector<std::string> lines(1);
    size_t column = 0;
    for (char c : text) {
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            lines.emplace_back();
            column = 0;
        } else {
            std::string& line = lines.back();
            if (column < line.size()) {
                line[column] = c;
            } else {
                line += c;
            }
            column++;
        }
    }
    for (std::string& line : lines) {
        line.erase(line.find_last_not_of(' ') + 1);
    }
    if (lines.back().empty()) {
        lines.pop_back();
    }
    return lines;
}

// The progress lines in what the tool wrote: "frame N/LAST, R frames/s, T
// left" and, for --frames, the files written.
struct ProgressLine {
    long long frame = -1;
    long long last = -1;
    double rate = 0;
    bool timeLeft = false;
    std::string files;
};

std::vector<ProgressLine> progressLines(const std::string& text) {
    std::vector<ProgressLine> found;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        std::string part = text.substr(start, end == std::string::npos ? end : end - start);
        ProgressLine line;
        int used = 0;
        if (std::sscanf(part.c_str(), "frame %lld/%lld, %lf frames/s%n", &line.frame, &line.last,
                        &line.rate, &used) == 3) {
            line.timeLeft = part.find(" left", (size_t)used) != std::string::npos;
            size_t files = part.find(" files written");
            if (files != std::string::npos) {
                line.files =
                    part.substr(part.rfind(", ", files) + 2, files - part.rfind(", ", files) - 2);
            }
            found.push_back(line);
        }
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return found;
}

// On a terminal, a run longer than a moment shows its progress on one line
// rewritten in place (frame, rate, time left, files written), and leaves
// the terminal with nothing of it once it ends. To a pipe or a file, or in
// a short run, it prints nothing but its result.
TEST(CaptureTool, ShowsProgressOnATerminalOnly) {
    struct Case {
        const char* what;
        Errors errors;
        std::vector<std::string> args;
        bool longRun;      // interrupted once it shows progress, or after 3 s
        const char* files; // the files part of the progress; nullptr: none shown
    };
    const std::string f = freshFolder("progress") + "/";
    const Case cases[] = {
        {"a terminal, a long run",
         Errors::Terminal,
         {"--frame", "100000000", "--out", f + "x.png"},
         true,
         ""},
        {"a terminal, a long sequence",
         Errors::Terminal,
         {"--frames", "0:100000000:1000000", "--out", f + "f%09d.png"},
         true,
         "1/101"},
        {"a pipe, a long run",
         Errors::Pipe,
         {"--frame", "100000000", "--out", f + "x.png"},
         true,
         nullptr},
        {"a file, a long run",
         Errors::File,
         {"--frame", "100000000", "--out", f + "x.png"},
         true,
         nullptr},
        {"a terminal, a short run",
         Errors::Terminal,
         {"--frame", "3", "--out", f + "x.png"},
         false,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunningTool tool = startCapture(c.args, {}, c.errors);
        ASSERT_GT(tool.pid, 0);
        if (c.longRun) {
            ASSERT_TRUE(waitUntilCatching(tool.pid, 20));
            // Until a progress line with the time left is complete, at most
            // 30 s; 3 s where none may come.
            for (int waited = 0; waited < (c.files != nullptr ? 3000 : 300); waited++) {
                readErrors(&tool);
                if (tool.errors.find(" left") != std::string::npos) {
                    break;
                }
                ::usleep(10000);
            }
            ::kill(tool.pid, SIGINT);
        }
        ToolRun run = finishCapture(tool, 60);
        EXPECT_EQ(run.exitCode, c.longRun ? 130 : 0) << run.errors;
        EXPECT_EQ(screenLines(run.errors),
                  c.longRun ? std::vector<std::string>{"anemometer-capture: interrupted"}
                            : std::vector<std::string>{})
            << run.errors;
        std::vector<ProgressLine> lines = progressLines(run.errors);
        if (c.files == nullptr) {
            EXPECT_TRUE(lines.empty()) << run.errors;
            EXPECT_EQ(run.errors.find('\r'),
                      c.errors == Errors::Terminal ? run.errors.find("\r\n") : std::string::npos)
                << run.errors;
            continue;
        }
        ASSERT_FALSE(lines.empty()) << run.errors;
        for (const ProgressLine& line : lines) {
            EXPECT_EQ(line.last, 100000000);
            EXPECT_GT(line.frame, 0);
            EXPECT_LT(line.frame, line.last);
            EXPECT_GT(line.rate, 0);
            EXPECT_EQ(line.files, c.files);
        }
        EXPECT_TRUE(lines.back().timeLeft) << run.errors;
    }
}

// Names up to the longest the folder takes are written, however long
// (their temporary file beside them is named to fit); a longer name, or a
// path whose temporary file's would be longer than a path may be, is
// refused before any drawing. Every run leaves only the files it names.
TEST(CaptureTool, LongNamesAreWrittenOrRefusedBeforeDrawing) {
    const std::string folder = freshFolder("long-names");
    long nameMax = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (nameMax != 255) {
        GTEST_SKIP() << "the test folder's file system takes names of " << nameMax
                     << " bytes, not 255";
    }
    auto name = [](size_t length, const std::string& end) {
        return std::string(length - end.size(), 'n') + end;
    };
    // A path of PATH_MAX - 6 bytes: "./" repeated, then a short name.
    std::string deep = folder + "/";
    while (deep.size() + 5 < PATH_MAX - 6) {
        deep += "./";
    }
    deep += std::string(PATH_MAX - 6 - deep.size() - 4, 'd') + ".png";
    ASSERT_EQ(deep.size(), (size_t)PATH_MAX - 6);

    struct Case {
        const char* what;
        std::vector<std::string> args;  // in the folder
        std::string link;               // a link.png in the folder first, to this name
        std::vector<std::string> files; // in the folder after the run
        const char* why;                // nullptr: the run writes them
    };
    const Case cases[] = {
        {"244 bytes", {"--out", name(244, ".png")}, "", {name(244, ".png")}, nullptr},
        {"245 bytes", {"--out", name(245, ".png")}, "", {name(245, ".png")}, nullptr},
        {"250 bytes", {"--out", name(250, ".png")}, "", {name(250, ".png")}, nullptr},
        {"255 bytes", {"--out", name(255, ".png")}, "", {name(255, ".png")}, nullptr},
        {"255 bytes of UTF-8",
         {"--out", name(253, "\xc3\xbc.png")},
         "",
         {name(253, "\xc3\xbc.png")},
         nullptr},
        {"a 255-byte trace",
         {"--out", "x.png", "--trace", name(255, ".jsonl")},
         "",
         {name(255, ".jsonl"), "x.png"},
         nullptr},
        {"255 bytes from a pattern",
         {"--frames", "0:1", "--out", name(256, "%03d.png")},
         "",
         {name(255, "000.png"), name(255, "001.png")},
         nullptr},
        {"a link to 255 bytes",
         {"--out", "link.png"},
         name(255, ".png"),
         {name(255, ".png"), "link.png"},
         nullptr},
        {"256 bytes", {"--out", name(256, ".png")}, "", {}, "File name too long"},
        {"a trace of 256 bytes",
         {"--out", "x.png", "--trace", name(256, ".jsonl")},
         "",
         {},
         "File name too long"},
        {"256 bytes from a pattern",
         {"--frames", "0:1", "--out", name(257, "%03d.png")},
         "",
         {},
         "File name too long"},
        {"a link to 256 bytes", {"--out", "link.png"}, name(256, ".png"), {"link.png"}, "too long"},
        {"a path of PATH_MAX - 6 bytes", {"--out", deep}, "", {}, "too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshFolder("long-names");
        std::vector<std::string> args;
        for (size_t i = 0; i < c.args.size(); i++) {
            bool name = i > 0 && c.args[i - 1].rfind("--", 0) == 0 && c.args[i - 1] != "--frames";
            args.push_back(name && c.args[i][0] != '/' ? folder + "/" + c.args[i] : c.args[i]);
        }
        if (!c.link.empty()) {
            ASSERT_EQ(::symlink(c.link.c_str(), (folder + "/link.png").c_str()), 0);
        }
        if (c.why != nullptr) {
            // Refused at once, not after the hours the last frame takes.
            if (std::find(args.begin(), args.end(), "--frames") == args.end()) {
                args.insert(args.begin(), {"--frame", "100000000"});
            }
            expectRefused(runCapture(args, 20), c.why);
        } else {
            ToolRun run = runCapture(args, 60);
            EXPECT_EQ(run.exitCode, 0) << run.errors;
            EXPECT_EQ(run.errors, "");
        }
        std::vector<std::string> expected = c.files;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listFolder(folder), expected);
        for (const std::string& file : c.files) {
            Image image;
            std::string error;
            if (c.why == nullptr && file.compare(file.size() - 4, 4, ".png") == 0) {
                EXPECT_TRUE(readPng(folder + "/" + file, &image, &error)) << error;
            }
        }
    }
}

// Compares a capture with its golden picture; on failure saves the actual,
// the reference and a diff image next to the test's output.
void expectMatchesGolden(const std::string& name, const std::vector<std::string>& args) {
    const std::string actualPath = kOutputDir + "/" + name + ".actual.png";
    std::vector<std::string> all = args;
    all.push_back("--out");
    all.push_back(actualPath);
    ToolRun run = runCapture(all);
    ASSERT_EQ(run.exitCode, 0) << run.errors;

    Image actual;
    Image expected;
    std::string error;
    ASSERT_TRUE(readPng(actualPath, &actual, &error)) << error;
    ASSERT_TRUE(readPng(std::string(TEST_SOURCE_DIR "/golden/") + name + ".png", &expected, &error))
        << error;
    ASSERT_EQ(actual.width, 800);
    ASSERT_EQ(actual.height, 600);

    // Rasterization details may move edge pixels by a little; the picture
    // may not change otherwise.
    const int tolerance = 2;
    const uint64_t maxBeyond = 800 * 600 / 500; // 0.2 %
    ImageComparison result = compareImages(actual, expected, tolerance);
    ASSERT_TRUE(result.sameSize);
    std::printf("%s: %.4f%% identical, largest channel difference %d, %llu beyond %d\n",
                name.c_str(), 100.0 * result.identicalShare(), result.maxChannelDiff,
                (unsigned long long)result.beyond, tolerance);
    if (result.beyond > maxBeyond) {
        std::vector<uint8_t> png;
        ASSERT_TRUE(encodePng(expected, &png));
        writeFileAtomically(kOutputDir + "/" + name + ".reference.png", png, &error);
        ASSERT_TRUE(encodePng(result.diff, &png));
        writeFileAtomically(kOutputDir + "/" + name + ".diff.png", png, &error);
        ADD_FAILURE() << name << ": " << result.beyond << " pixels differ by more than "
                      << tolerance << " (at most " << maxBeyond << " may); see " << kOutputDir;
    } else {
        std::remove(actualPath.c_str());
    }
}

TEST(CaptureTool, FramesMatchTheirGoldenPictures) {
    expectMatchesGolden("frame0", {"--frame", "0"});
    expectMatchesGolden("frame90", {"--frame", "90"});
}

TEST(CaptureTool, TraceHoldsTheFramesCallsInOrder) {
    const std::string out = kOutputDir + "/trace.png";
    const std::string trace = kOutputDir + "/trace.jsonl";
    ToolRun run =
        runCapture({"--frame", "3", "--keys", "PGUP*2,F5", "--out", out, "--trace", trace});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    std::ifstream in(trace);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    ASSERT_GT(lines.size(), 80u);
    // The trace opens with the state the frame started from: F5's Gouraud
    // shading is the default, so only the set-up's states differ from the
    // defaults (lighting off); the projection is the set-up's for 800 x 600.
    EXPECT_EQ(lines[0].rfind("{\"call\":\"State\",\"args\":[],\"width\":800,\"height\":600,"
                             "\"depth\":1,\"viewport\":[0,0,800,600],\"renderStates\":[",
                             0),
              0u)
        << lines[0];
    EXPECT_NE(lines[0].find("[137,0]"), std::string::npos) << "D3DRS_LIGHTING FALSE: " << lines[0];
    EXPECT_EQ(lines[0].find("[9,"), std::string::npos) << "D3DRS_SHADEMODE at its default";
    EXPECT_NE(lines[0].find("\"projection\":[1.81066"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1].rfind("{\"call\":\"Clear\",\"args\":[0,0,1,4278190080,1,0]", 0), 0u)
        << lines[1];
    EXPECT_EQ(lines.back().rfind("{\"call\":\"Present\"", 0), 0u) << lines.back();
    int drawCount = 0;
    std::string firstDraw;
    std::string cullBeforeFirstDraw;
    for (size_t i = 0; i < lines.size(); i++) {
        const std::string& line = lines[i];
        if (line.rfind("{\"call\":\"DrawPrimitive\"", 0) == 0) {
            if (drawCount++ == 0) {
                firstDraw = line;
            }
        } else if (drawCount == 0 &&
                   line.rfind("{\"call\":\"SetRenderState\",\"args\":[22,", 0) == 0) {
            cullBeforeFirstDraw = line;
        }
    }
    EXPECT_EQ(drawCount, 74);
    // The mast's side fan: 16 triangles (D3DPT_TRIANGLEFAN 6) of 18 vertices,
    // culled counter-clockwise, the closing vertex read back to its float.
    EXPECT_EQ(firstDraw.rfind("{\"call\":\"DrawPrimitive\",\"args\":[6,0,16],\"vertices\":", 0), 0u)
        << firstDraw;
    EXPECT_EQ(cullBeforeFirstDraw, "{\"call\":\"SetRenderState\",\"args\":[22,2]}");
    size_t last = firstDraw.rfind("[");
    float x = 0, y = 0, z = 0;
    ASSERT_EQ(std::sscanf(firstDraw.c_str() + last, "[%f,%f,%f", &x, &y, &z), 3);
    EXPECT_EQ(x, 3.5f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_NEAR(z, 0.0000022809, 5e-11);
    EXPECT_EQ(std::count(firstDraw.begin(), firstDraw.end(), '['), 2 + 18);
}

} // namespace
