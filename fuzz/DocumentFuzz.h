// The body shared by the four document targets. The first input byte chooses how
// the rest reaches the document: an even byte hands it over as the host's text
// (UTF-8, else Windows-1252), an odd byte as a file to read. What must hold: a
// document that reads its input builds a text of at most kMaxTextLength
// characters, or reports the overflow and leaves the output untouched; a new
// document reads that text again and builds exactly the same text, from memory
// and from the file it saves. (A CR in a value is written as it stands, and any
// XML reader turns it into an LF, so a text holding a CR is only required to
// come back the same from its second reading on.) And the meaning
// (DocumentMeaning.h): the document reads its input exactly when libxml2 finds
// every section it requires there, and then holds every item as libxml2's XPath
// finds it in the input; every item it holds is in the text it builds, with its
// value, and the new document reads every item back.
#pragma once

#include <string>

#include "fuzz/DocumentMeaning.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Text.h"
#include "xmlmodel/XMLDocument.h"

namespace svxfuzz {

template <class Document>
int FuzzDocument(const uint8_t* data, size_t size) {
    Reader in(Bytes(data, size));
    const bool fromFile = (in.Byte() & 1) != 0;
    const std::string_view bytes = in.Rest();

    Document doc;
    bool read;
    std::wstring savePath;
    if (fromFile) {
        savePath = plat::FromUtf8(TempFolder() + "/saved.xml");
        read = doc.Initialize(nullptr, plat::FromUtf8(WriteTempFile("input.xml", bytes)));
    } else {
        const std::wstring text = HostText(bytes);
        read = doc.Initialize(text.c_str(), std::wstring());
    }
    {
        const std::wstring given = fromFile ? FileText(bytes) : HostTextUpToNul(bytes);
        const ParsedText input(given);
        CheckReadsWhatItShould<Document>(input, given, read);
        if (!read) return 0;
        if (input.Parsed()) CheckItemsFromInput(input, Items(doc));  // else a declaration the DOM reads its own way
    }

    static const std::wstring kUntouched = L"untouched";
    std::wstring built = kUntouched;
    if (!doc.TranslateToXML(&built, savePath)) {
        SVX_FUZZ_CHECK(built == kUntouched);
        return 0;
    }
    SVX_FUZZ_CHECK(built.size() <= static_cast<size_t>(CXMLDocument::kMaxTextLength));

    CheckItemsInText(built, Items(doc));

    Document again;
    SVX_FUZZ_CHECK(again.Initialize(built.c_str(), std::wstring()));
    CheckSameItems(Items(doc), Items(again));
    std::wstring rebuilt;
    SVX_FUZZ_CHECK(again.TranslateToXML(&rebuilt, std::wstring()));
    if (built.find(L'\r') == std::wstring::npos) {
        SVX_FUZZ_CHECK(rebuilt == built);
    } else {
        Document third;
        SVX_FUZZ_CHECK(third.Initialize(rebuilt.c_str(), std::wstring()));
        std::wstring thirdText;
        SVX_FUZZ_CHECK(third.TranslateToXML(&thirdText, std::wstring()));
        SVX_FUZZ_CHECK(thirdText == rebuilt);
    }

    if (fromFile) {
        Document saved;
        SVX_FUZZ_CHECK(saved.Initialize(nullptr, savePath));
        std::wstring reread;
        SVX_FUZZ_CHECK(saved.TranslateToXML(&reread, std::wstring()));
        SVX_FUZZ_CHECK(reread == rebuilt);
    }
    return 0;
}

}  // namespace svxfuzz

#define SVX_DOCUMENT_FUZZ_TARGET(Document)                                         \
    extern "C" int LLVMFuzzerInitialize(int*, char***) {                           \
        svxfuzz::UsePrivateRegistry();                                             \
        return 0;                                                                  \
    }                                                                              \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {      \
        return svxfuzz::FuzzDocument<Document>(data, size);                        \
    }
