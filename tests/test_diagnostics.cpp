// The stand-in's diagnostics channel: the code table, the sink, the line the
// default sink writes and the switch that silences it.

#include "diagnostic_log.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <set>
#include <string>

using standin::Diagnostic;

namespace {

// Every code is named once, after its channel, and says something.
TEST(Diagnostics, EveryCodeIsNamedOnceAfterItsChannel) {
    std::set<std::string> names;
    for (size_t i = 0; i < standin::kDiagnosticCount; ++i) {
        Diagnostic code = static_cast<Diagnostic>(i);
        std::string name = standin::diagnosticName(code);
        std::string prefix = standin::channelName(standin::diagnosticChannel(code));
        for (char& c : prefix) {
            c = (char)std::toupper((unsigned char)c);
        }
        EXPECT_EQ(name.rfind(prefix + "_", 0), 0u) << name;
        EXPECT_TRUE(names.insert(name).second) << name << " twice";
        EXPECT_GT(std::string(standin::diagnosticText(code)).size(), 5u) << name;
    }
}

TEST(Diagnostics, TheLineSaysWhereWhatAndTheDetail) {
    struct Case {
        const char* where;
        const char* detail;
        std::string line;
    };
    const std::string text = standin::diagnosticText(Diagnostic::D3D9_SDK_VERSION);
    const Case cases[] = {
        {"Direct3DCreate9", "", "Direct3DCreate9: " + text},
        {"Direct3DCreate9", "31", "Direct3DCreate9: " + text + ": 31"},
        {"", "", ": " + text},
    };
    for (const Case& c : cases) {
        standin::DiagnosticReport report{Diagnostic::D3D9_SDK_VERSION, c.where, text.c_str(),
                                         c.detail};
        char line[256];
        size_t length = standin::formatDiagnostic(report, line, sizeof(line));
        EXPECT_EQ(std::string(line, length), c.line);
    }
    // A buffer too small holds a cut, terminated line.
    standin::DiagnosticReport report{Diagnostic::D3D9_SDK_VERSION, "where", text.c_str(), "x"};
    char small[8];
    EXPECT_EQ(standin::formatDiagnostic(report, small, sizeof(small)), 7u);
    EXPECT_EQ(std::string(small), "where: ");
}

TEST(Diagnostics, AnInstalledSinkGetsTheCodeAndTheDefaultComesBack) {
    {
        testsupport::DiagnosticLog outer;
        {
            testsupport::DiagnosticLog inner;
            standin::reportDiagnostic(Diagnostic::D3D9_SDK_VERSION, "here", "%d and %s", 7, "more");
            ASSERT_EQ(inner.entries().size(), 1u);
            EXPECT_EQ(inner.entries()[0].code, Diagnostic::D3D9_SDK_VERSION);
            EXPECT_EQ(inner.entries()[0].where, "here");
            EXPECT_EQ(inner.entries()[0].detail, "7 and more");
        }
        // The inner log put the outer one back.
        standin::reportDiagnostic(Diagnostic::D3D9_SDK_VERSION, "again");
        ASSERT_EQ(outer.entries().size(), 1u);
        EXPECT_EQ(outer.entries()[0].detail, "");
    }
    // Without a sink the report is one line on stderr.
    testing::internal::CaptureStderr();
    standin::reportDiagnostic(Diagnostic::D3D9_SDK_VERSION, "Direct3DCreate9", "%u", 31u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Direct3DCreate9: " +
                  std::string(standin::diagnosticText(Diagnostic::D3D9_SDK_VERSION)) + ": 31\n");
}

TEST(Diagnostics, ALongDetailIsCutNotOverrun) {
    testsupport::DiagnosticLog log;
    std::string longText(5000, 'x');
    standin::reportDiagnostic(Diagnostic::D3D9_SDK_VERSION, "here", "%s", longText.c_str());
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].detail, std::string(480, 'x'));
}

TEST(Diagnostics, TheSwitchSilencesOnlyTheDefaultSink) {
    for (const char* value : {"off", "0", "none"}) {
        SCOPED_TRACE(value);
        ASSERT_EQ(setenv("STANDIN_DIAGNOSTICS", value, 1), 0);
        testing::internal::CaptureStderr();
        standin::reportDiagnostic(Diagnostic::D3D9_SDK_VERSION, "quiet");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        testsupport::DiagnosticLog log;
        standin::reportDiagnostic(Diagnostic::D3D9_SDK_VERSION, "still seen");
        EXPECT_EQ(log.entries().size(), 1u);
    }
    ASSERT_EQ(setenv("STANDIN_DIAGNOSTICS", "on", 1), 0);
    testing::internal::CaptureStderr();
    standin::reportDiagnostic(Diagnostic::D3D9_SDK_VERSION, "loud");
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(unsetenv("STANDIN_DIAGNOSTICS"), 0);
}

// A held report is the cause of a failure the program reports itself: a
// sink sees it at once; the default sink keeps its line for the taker, or
// prints it before its next line.
TEST(Diagnostics, AHeldReportWaitsForTheProgramsLineOrTheNextReport) {
    const std::string text = standin::diagnosticText(Diagnostic::WIN32_SDL_VIDEO_START);
    {
        testsupport::DiagnosticLog log;
        standin::holdDiagnostic(Diagnostic::WIN32_SDL_VIDEO_START, "CreateWindowExW", "why");
        ASSERT_EQ(log.entries().size(), 1u);
        EXPECT_TRUE(log.entries()[0].held);
        EXPECT_EQ(standin::takeHeldDiagnostic(), ""); // the sink had it
    }
    testing::internal::CaptureStderr();
    standin::holdDiagnostic(Diagnostic::WIN32_SDL_VIDEO_START, "CreateWindowExW", "why");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(standin::takeHeldDiagnostic(), "CreateWindowExW: " + text + ": why");
    EXPECT_EQ(standin::takeHeldDiagnostic(), ""); // taken once

    testing::internal::CaptureStderr();
    standin::holdDiagnostic(Diagnostic::WIN32_SDL_VIDEO_START, "first", "1");
    standin::holdDiagnostic(Diagnostic::WIN32_SDL_VIDEO_START, "second", "2");
    standin::reportDiagnostic(Diagnostic::WIN32_NOT_A_WINDOW, "third");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "first: " + text + ": 1\nsecond: " + text +
                  ": 2\nthird: " + standin::diagnosticText(Diagnostic::WIN32_NOT_A_WINDOW) + "\n");
    EXPECT_EQ(standin::takeHeldDiagnostic(), "");
}

} // namespace
