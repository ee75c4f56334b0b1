// The report engine's printable texts of whatever text the host hands over:
// the first input byte chooses method, post-run report or configuration, the
// rest is the host's text (UTF-8, else Windows-1252). What must hold: no
// exception, a page that starts with its title and its underline, and lines
// that hold no control character and end with CR LF.
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/Text.h"
#include "reportengine/Printables.h"

namespace {

struct Kind {
    std::wstring (*print)(const std::wstring&);
    const wchar_t* title;
};
const Kind kKinds[] = {
    {&hsreport::PrintableMethod, L"HS Instrument Method\r\n"},
    {&hsreport::PrintablePostRunReport, L"HS Post-Run Report\r\n"},
    {&hsreport::PrintableConfiguration, L"HS Instrument Configuration\r\n"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = [] {
        svxfuzz::UsePrivateRegistry();
        return true;
    }();
    (void)once;
    svxfuzz::Reader in(svxfuzz::Bytes(data, size));
    const Kind& kind = kKinds[in.Byte() % 3];
    const std::wstring text = svxfuzz::HostText(in.Rest());

    const std::wstring page = kind.print(text);
    SVX_FUZZ_CHECK(page.rfind(kind.title, 0) == 0);
    SVX_FUZZ_CHECK(page.size() >= 2 && page.compare(page.size() - 2, 2, L"\r\n") == 0);
    for (size_t i = 0; i < page.size(); ++i) {
        const wchar_t c = page[i];
        if (c == L'\r') {
            SVX_FUZZ_CHECK(i + 1 < page.size() && page[i + 1] == L'\n');
        } else if (c == L'\n') {
            SVX_FUZZ_CHECK(i > 0 && page[i - 1] == L'\r');
        } else {
            SVX_FUZZ_CHECK(c >= 0x20 && c != 0x7F);
        }
    }
    return 0;
}
