// The run-log reply, its two-line summary and the post-run report.
//
// The input is up to three pieces separated by "\n--\n": the LOG reply (one
// character per byte), the error text of the run and an identification (CN)
// reply that gives the report its firmware version and serial number.
//
// What must hold: the summary is the vial part, a CR and the closing line, both
// taken from the log; a report that is written fits the report document, reads
// again as a report, and keeps the newest error lines: its error text is the
// given one less whole lines at its start, and one line more would not have
// fitted; when no report can be written the output is untouched and even
// without any error line the report would not fit.
#include <string>

#include "fuzz/FuzzSupport.h"
#include "instrument/link/CommadParser.h"
#include "xmlmodel/SVXHSReportXML.h"
#include "xmlmodel/XMLDocument.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    svxfuzz::UsePrivateRegistry();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    svxfuzz::Reader in(svxfuzz::Bytes(data, size));
    const std::wstring log = svxfuzz::ByteChars(in.Piece());
    const std::wstring errors = svxfuzz::ByteChars(in.Piece());
    const std::wstring identification = svxfuzz::ByteChars(in.Piece());

    CNQXSVXCommadParser parser;
    if (!identification.empty()) parser.ProcessResponseCommand(identification, kReplyCN);
    const bool handled = parser.ProcessResponseCommand(log, kReplyLOG);
    SVX_FUZZ_CHECK(!handled || log.find(L"LOG") != std::wstring::npos);
    SVX_FUZZ_CHECK(parser.GetRunLog().size() <= log.size());

    const std::wstring summary = parser.ParseRunLog();
    const size_t cr = summary.find(L'\r');
    SVX_FUZZ_CHECK(cr != std::wstring::npos);
    const std::wstring& runLog = parser.GetRunLog();
    SVX_FUZZ_CHECK(runLog.find(summary.substr(0, cr)) != std::wstring::npos);
    SVX_FUZZ_CHECK(runLog.find(summary.substr(cr + 1)) != std::wstring::npos);
    SVX_FUZZ_CHECK(summary.find(L'\0') == std::wstring::npos);

    static const std::wstring kUntouched = L"untouched";
    std::wstring report = kUntouched;
    CSVXHSReportXML& doc = *parser.GetReportXML();
    if (!parser.GetRunReport(&report, errors)) {
        SVX_FUZZ_CHECK(report == kUntouched);
        doc.SetItemValue(CSVXHSReportXML::kError, std::wstring());
        std::wstring without;
        SVX_FUZZ_CHECK(!doc.TranslateToXML(&without, std::wstring()));
        return 0;
    }
    SVX_FUZZ_CHECK(report.size() <= static_cast<size_t>(CXMLDocument::kMaxTextLength));
    CSVXHSReportXML reread;
    SVX_FUZZ_CHECK(reread.Initialize(report.c_str(), std::wstring()));

    const std::wstring kept = doc.GetItemValue(CSVXHSReportXML::kError);
    SVX_FUZZ_CHECK(kept.size() <= errors.size());
    const size_t dropped = errors.size() - kept.size();
    SVX_FUZZ_CHECK(errors.compare(dropped, std::wstring::npos, kept) == 0);
    if (dropped > 0) {
        // Whole lines: the kept text starts after a CR, or nothing is kept.
        SVX_FUZZ_CHECK(kept.empty() || errors[dropped - 1] == L'\r');
        // One more line (the newest of those dropped) would not have fitted.
        const size_t previous = errors.rfind(L'\r', dropped >= 2 ? dropped - 2 : 0);
        const size_t start = previous == std::wstring::npos || dropped < 2 ? 0 : previous + 1;
        doc.SetItemValue(CSVXHSReportXML::kError, errors.substr(start));
        std::wstring longer;
        SVX_FUZZ_CHECK(!doc.TranslateToXML(&longer, std::wstring()));
    }
    return 0;
}
