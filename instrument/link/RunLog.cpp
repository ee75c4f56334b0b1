// CNQXSVXCommadParser: the run-log reply, its two-line summary and the post-run
// report.
#include <mutex>
#include <system_error>
#include <vector>

#include "CommadParser.h"
#include "CommadParserDetail.h"
#include "xmlmodel/SVXHSMethodXML.h"
#include "xmlmodel/SVXHSReportXML.h"

using namespace svxparser;

namespace {

constexpr wchar_t kETX = L'\x03';
constexpr wchar_t kCR = L'\r';
constexpr const wchar_t* kICSVersion = L"3.3.1.0420";
constexpr size_t kLogPrefixLength = 4;  // "LOG "

// The lines of a run log: CR characters are skipped, a line ends at the next CR
// or NUL, and reading stops at the first line that would be empty.
std::vector<std::wstring_view> RunLogLines(std::wstring_view log) {
    std::vector<std::wstring_view> lines;
    size_t pos = 0;
    for (;;) {
        while (pos < log.size() && log[pos] == kCR) ++pos;
        if (pos >= log.size() || log[pos] == L'\0') break;
        size_t end = pos;
        while (end < log.size() && log[end] != kCR && log[end] != L'\0') ++end;
        lines.push_back(log.substr(pos, end - pos));
        pos = end < log.size() ? end + 1 : end;
    }
    return lines;
}

std::wstring_view WithoutPrefix(std::wstring_view line) {
    return line.size() > kLogPrefixLength ? line.substr(kLogPrefixLength) : std::wstring_view();
}

// The error text cut into its lines, each with its CR.
std::vector<std::wstring_view> ErrorLines(std::wstring_view text) {
    std::vector<std::wstring_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(kCR, start);
        end = end == std::wstring_view::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

std::wstring JoinFrom(const std::vector<std::wstring_view>& lines, size_t first) {
    std::wstring text;
    for (size_t i = first; i < lines.size(); ++i) text += lines[i];
    return text;
}

}  // namespace

int CNQXSVXCommadParser::Process_LOG_Response(std::wstring reply) {
    TraceHandler(L"Process_LOG_Response", true);
    try {
        m_mutexFields.Lock();
    } catch (const std::system_error&) {
        return 0;  // counts as handled; the previous log stays
    }
    std::lock_guard<plat::Mutex> unlock(m_mutexFields, std::adopt_lock);
    const size_t question = reply.find(L'?');
    if (question != std::wstring::npos) reply.erase(question);
    for (wchar_t& c : reply) {
        if (c == kETX) c = L'\0';  // an ETX ends a line of the log; the length stays
    }
    m_strRunLog = reply;
    Trace(std::wstring(m_strRunLog.c_str()));
    if (!m_pReportXML) return 1;
    m_pReportXML->SetItemValue(CSVXHSReportXML::kLog, m_strRunLog);
    TraceHandler(L"Process_LOG_Response", false);
    return 0;
}

std::wstring CNQXSVXCommadParser::ParseRunLog() const {
    const std::vector<std::wstring_view> lines = RunLogLines(m_strRunLog);
    std::wstring_view vial;
    for (std::wstring_view line : lines) {
        if (line.find(L"LOG Vial") != std::wstring_view::npos) vial = WithoutPrefix(line);
    }
    std::wstring_view closing;
    if (!lines.empty()) {
        closing = lines.back();
        if (lines.size() > 1 && closing.find(L"Extended") != std::wstring_view::npos) closing = lines[lines.size() - 2];
    }
    std::wstring summary(vial);
    summary += kCR;
    summary += WithoutPrefix(closing);
    return summary;
}

bool CNQXSVXCommadParser::GetRunReport(std::wstring* report, const std::wstring& errorText) {
    Trace(L"INGetRunReportPARSER");
    if (!m_pReportXML || report == nullptr) return false;
    try {
        CSVXHSReportXML& doc = *m_pReportXML;
        doc.SetItemValue(CSVXHSReportXML::kFirmwareVersion, m_pMethodXML->GetInstrInfoItem(CInstrInfoXML::kFirmwareVersion));
        doc.SetItemValue(CSVXHSReportXML::kSerialNumber, m_pMethodXML->GetInstrInfoItem(CInstrInfoXML::kSerialNo));
        doc.SetItemValue(CSVXHSReportXML::kICSVersion, kICSVersion);
        doc.SetItemValue(CSVXHSReportXML::kLog, ParseRunLog());
        doc.SetItemValue(CSVXHSReportXML::kError, errorText);

        std::wstring text;
        bool written = doc.TranslateToXML(&text, std::wstring());
        if (!written) {
            // Too long for the report: drop the oldest error lines until it
            // fits. Fewer lines never make the text longer, so the fewest lines
            // to drop are found by bisection.
            const std::vector<std::wstring_view> lines = ErrorLines(errorText);
            size_t low = 1;  // the whole text did not fit
            size_t high = lines.size();
            std::wstring best;
            bool fits = false;
            while (low <= high) {
                const size_t drop = low + (high - low) / 2;
                std::wstring candidate;
                doc.SetItemValue(CSVXHSReportXML::kError, JoinFrom(lines, drop));
                if (doc.TranslateToXML(&candidate, std::wstring())) {
                    fits = true;
                    best = std::move(candidate);
                    high = drop - 1;
                } else {
                    low = drop + 1;
                }
            }
            if (!fits) return false;
            doc.SetItemValue(CSVXHSReportXML::kError, JoinFrom(lines, high + 1));
            text = std::move(best);
        }
        *report = std::move(text);
    } catch (...) {
        return false;
    }
    Trace(L"OUTGetRunReportPARSER");
    return true;
}
