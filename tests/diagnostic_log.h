// Tests: collects the stand-in's diagnostics while alive, instead of stderr,
// so that tests assert which codes a call reported.
#pragma once

#include "diagnostics.h"

#include <string>
#include <vector>

namespace testsupport {

class DiagnosticLog {
  public:
    struct Entry {
        standin::Diagnostic code;
        std::string where;
        std::string detail;
        bool held; // reported with holdDiagnostic
    };

    DiagnosticLog() { previous_ = standin::setDiagnosticSink(&DiagnosticLog::receive, this); }
    ~DiagnosticLog() { standin::setDiagnosticSink(previous_.sink, previous_.context); }
    DiagnosticLog(const DiagnosticLog&) = delete;
    DiagnosticLog& operator=(const DiagnosticLog&) = delete;

    const std::vector<Entry>& entries() const { return entries_; }
    std::vector<standin::Diagnostic> codes() const {
        std::vector<standin::Diagnostic> result;
        for (const Entry& entry : entries_) {
            result.push_back(entry.code);
        }
        return result;
    }
    void clear() { entries_.clear(); }

  private:
    static void receive(const standin::DiagnosticReport& report, void* context) {
        static_cast<DiagnosticLog*>(context)->entries_.push_back(
            {report.code, report.where, report.detail, report.held});
    }

    standin::DiagnosticSinkSlot previous_;
    std::vector<Entry> entries_;
};

} // namespace testsupport
