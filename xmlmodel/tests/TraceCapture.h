// Test fixture: the execution trace switched on, written into a temporary host
// folder at a fixed local time, with an empty in-memory registry.
#pragma once

#include <string>
#include <vector>

#include "platform/Registry.h"
#include "platform/Time.h"
#include "testsupport/TestSupport.h"
#include "xmlmodel/NQXSVXCommon.h"

namespace svxxmltest {

// Time stands still unless a test changes `time` through TraceCapture::Clock(); the tick count
// stays 0.
class FixedClock : public plat::Clock {
public:
    plat::LocalTime time{2023, 3, 7, 9, 5, 3, 0};
    plat::LocalTime Now() override { return time; }
    uint32_t TickCount() override { return 0; }
};

inline void SetTraceSwitchValue(const std::wstring& text) {
    plat::reg::SetString(plat::reg::Root::LocalMachine, CNQXSVXCommon::kInstrumentsKey,
                         CNQXSVXCommon::kTraceSwitchValue, text);
}

class TraceCapture {
public:
    // The members exist before this body runs, so the switch value goes into the in-memory
    // registry. Storing it is not enough: the check call that follows makes the trace read it.
    explicit TraceCapture(bool on = true) {
        plat::SetClockForTest(&m_clock);
        if (on) {
            SetTraceSwitchValue(L"1");
            CNQXSVXCommon::CheckSVXHSExecutionTraceLogRegKey();
        }
    }
    // Runs before the members are destroyed, so the clock is unhooked while m_clock still exists.
    ~TraceCapture() {
        CNQXSVXCommon::m_bSVXHSExecutionTraceLog.store(0);
        plat::SetClockForTest(nullptr);
    }

    FixedClock& Clock() { return m_clock; }
    std::string FilePath() const { return m_host.File("SVXHSExecutionLog.txt"); }
    std::string Content() const { return svxtest::ReadFile(FilePath()); }

    // Whole lines, without their line ends.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        const std::string content = Content();
        size_t start = 0;
        while (start < content.size()) {
            const size_t end = content.find('\n', start);
            // A last line without its end is kept but marked, so a comparison with the expected
            // line fails.
            if (end == std::string::npos) {
                lines.push_back(content.substr(start) + "<no line end>");
                break;
            }
            lines.push_back(content.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }

    // The messages of the lines, the time stamp and "::" removed.
    std::vector<std::string> Messages() const {
        std::vector<std::string> messages;
        for (const std::string& line : Lines()) {
            // Only the first "::" separates, so a message such as "CXMLDocument::LoadFile: ..."
            // keeps its own.
            const size_t separator = line.find("::");
            messages.push_back(separator == std::string::npos ? line : line.substr(separator + 2));
        }
        return messages;
    }

    bool Contains(const std::string& message) const {
        // Compares whole messages; a part of one does not match.
        for (const std::string& m : Messages())
            if (m == message) return true;
        return false;
    }

private:
    svxtest::ScopedMemoryRegistry m_registry;
    svxtest::ScopedHostFolder m_host;
    FixedClock m_clock;
};

}  // namespace svxxmltest
