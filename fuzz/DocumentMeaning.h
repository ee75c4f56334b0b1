// What a document's text means, checked item by item against an independent
// reading with libxml2's XPath:
//  - every item that the input holds is read with its value: the first section
//    element of its name, the item's first child element of its name, its text
//    with XML white space trimmed at both ends (entity references give
//    nothing); an item the input lacks keeps the document's initial value;
//  - a document reads its input exactly when the input is XML holding every
//    section the document requires;
//  - every item that a document holds is in the text it builds, with its value;
//    an item without a value is not there.
// The element names come from the sample method text and from the file
// format's fixed lists below, never from the documents' own tables.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/Text.h"
#include "testsupport/SampleMethod.h"
#include "xmlmodel/SVXHSConfigXML.h"
#include "xmlmodel/SVXHSMethodXML.h"
#include "xmlmodel/SVXHSReportXML.h"
#include "xmlmodel/SVXHSStatusXML.h"
#include "xmlmodel/XMLDocument.h"

namespace svxfuzz {

struct DocumentItem {
    std::string section;       // XPath of the element holding it: "(/HSMethod/Times)[1]"
    std::string name;          // its element name: "Inject"
    std::wstring value;        // as the document's getter gives it
    bool written;              // whether the text must hold it
    const wchar_t* initial;    // its value while no input set it; null: the document derives one
    std::string XPath() const { return section + "/" + name; }
};

// Section name -> item element names, in index order, as the sample method has
// them (leaf elements only: the timed relay events are not items of a section).
using SectionNames = std::vector<std::pair<std::string, std::vector<std::string>>>;

inline const SectionNames& SampleSections() {
    static const SectionNames sections = [] {
        SectionNames out;
        const std::string text = plat::ToUtf8(svxtest::kSampleMethod);
        xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, XML_PARSE_NONET);
        SVX_FUZZ_CHECK(doc != nullptr);
        for (xmlNodePtr section = xmlDocGetRootElement(doc)->children; section; section = section->next) {
            if (section->type != XML_ELEMENT_NODE) continue;
            std::vector<std::string> items;
            for (xmlNodePtr item = section->children; item; item = item->next) {
                if (item->type != XML_ELEMENT_NODE || xmlFirstElementChild(item) != nullptr) continue;
                if (std::string(reinterpret_cast<const char*>(item->name)) == "EventRelays") continue;
                items.emplace_back(reinterpret_cast<const char*>(item->name));
            }
            out.emplace_back(reinterpret_cast<const char*>(section->name), std::move(items));
        }
        xmlFreeDoc(doc);
        return out;
    }();
    return sections;
}

inline const std::vector<std::string>& SectionItems(const std::string& section) {
    for (const auto& [name, items] : SampleSections())
        if (name == section) return items;
    SVX_FUZZ_CHECK(false);
    static const std::vector<std::string> none;
    return none;
}

// The five sections that the method and the configuration share.
inline constexpr std::array<const char*, 5> kSharedSections = {"InstrInfo", "Accessories", "Config", "Setup",
                                                              "DateTime"};
// The children of one timed relay event, and the flat documents' items, in index order.
inline constexpr std::array<const char*, 3> kEventNames = {"Time", "Relay", "Status"};
inline constexpr std::array<const char*, 14> kStatusNames = {
    "HSState",  "CurrentVial", "StateTime", "TempNeedle",   "TempTransferLine", "TempOven", "TempTrapHi",
    "TimePII",  "PPCColumn",   "PPCInjection", "PPCVial", "PPCDesorb",        "PressureUnit", "HSErrno"};
inline constexpr std::array<const char*, 5> kReportNames = {"FirmwareVersion", "SerialNumber", "ICSVersion", "Log",
                                                           "Error"};

inline bool Marked(const std::wstring& value) { return value == kSvxNotInitialized; }

// A section's items; `initial` is what a new document holds in them.
template <class Getter>
void AddSection(std::vector<DocumentItem>& out, const std::string& root, const std::string& section, Getter get,
                const wchar_t* initial = kSvxNotInitialized) {
    const std::vector<std::string>& names = SectionItems(section);
    for (size_t i = 0; i < names.size(); ++i) {
        std::wstring value = get(static_cast<int>(i));
        const bool written = !Marked(value);
        out.push_back({"(/" + root + "/" + section + ")[1]", names[i], std::move(value), written, initial});
    }
}

// The five sections that the method and the configuration share.
template <class Document>
void AddSharedSections(std::vector<DocumentItem>& out, const std::string& root, const Document& d) {
    AddSection(out, root, "InstrInfo", [&](int i) { return d.GetInstrInfoItem(i); });
    AddSection(out, root, "Accessories", [&](int i) { return d.GetAccessoriesItem(i); });
    AddSection(out, root, "Config", [&](int i) { return d.GetConfigItem(i); });
    AddSection(out, root, "Setup", [&](int i) { return d.GetSetupItem(i); });
    AddSection(out, root, "DateTime", [&](int i) { return d.GetDateTimeItem(i); });
}

inline std::vector<DocumentItem> Items(const CSVXHSMethodXML& d) {
    std::vector<DocumentItem> out;
    const std::string root = "HSMethod";
    // A new method holds empty RunVial and ControlStatus items, the marker elsewhere.
    AddSection(out, root, "RunVial", [&](int i) { return d.GetItemValue(i); }, L"");
    AddSection(out, root, "Temperatures", [&](int i) { return d.GetTemperaturesItem(i); });
    AddSection(out, root, "Times", [&](int i) { return d.GetTimesItem(i); });
    for (DocumentItem& item : out)
        if (item.name == "InjectVolume") item.initial = nullptr;  // from the injection time and the column flow
    // The events: the i-th EventRelay of every Times/EventRelays in document
    // order; written from the first on, up to the first whose Time holds no value.
    bool written = true;
    for (int i = 0; i < CTimesXML::kEventCount; ++i) {
        std::array<std::wstring, 3> event;
        d.GetTimesEventItem(i, event);
        written = written && !Marked(event[0]);
        for (size_t k = 0; k < event.size(); ++k)
            out.push_back({"(/HSMethod/Times/EventRelays/EventRelay)[" + std::to_string(i + 1) + "]", kEventNames[k],
                           std::move(event[k]), written, kSvxNotInitialized});
    }
    AddSection(out, root, "Options", [&](int i) { return d.GetOptionsItem(i); });
    AddSection(out, root, "Pneumatics", [&](int i) { return d.GetPneumaticsItem(i); });
    AddSharedSections(out, root, d);
    AddSection(out, root, "ControlStatus", [&](int i) { return d.GetControlStatusItem(i); }, L"");
    return out;
}

inline std::vector<DocumentItem> Items(const CSVXHSConfigXML& d) {
    std::vector<DocumentItem> out;
    AddSharedSections(out, "HSConfiguration", d);
    return out;
}

// The flat documents: the root holding one element per item.
template <class Document, size_t N>
std::vector<DocumentItem> FlatItems(const Document& d, const std::array<const char*, N>& names, const char* root,
                                    const wchar_t* initial, bool writesMarked) {
    std::vector<DocumentItem> out;
    for (size_t i = 0; i < N; ++i) {
        std::wstring value = d.GetItemValue(static_cast<int>(i));
        const bool written = writesMarked || !Marked(value);
        out.push_back({std::string("/") + root, names[i], std::move(value), written, initial});
    }
    return out;
}

inline std::vector<DocumentItem> Items(const CSVXHSStatusXML& d) {
    return FlatItems(d, kStatusNames, "HSStatus", L".", true);
}
inline std::vector<DocumentItem> Items(const CSVXHSReportXML& d) {
    return FlatItems(d, kReportNames, "SVXReport", kSvxNotInitialized, false);
}

// The elements a document cannot be read without.
inline std::vector<std::string> RequiredElements(const CSVXHSMethodXML*) {
    std::vector<std::string> out;
    for (const auto& [section, items] : SampleSections())
        if (section != "ControlStatus") out.push_back("/HSMethod/" + section);
    return out;
}
inline std::vector<std::string> RequiredElements(const CSVXHSConfigXML*) {
    std::vector<std::string> out;
    for (const char* section : kSharedSections) out.push_back(std::string("/HSConfiguration/") + section);
    return out;
}
inline std::vector<std::string> RequiredElements(const CSVXHSStatusXML*) { return {"/HSStatus"}; }
inline std::vector<std::string> RequiredElements(const CSVXHSReportXML*) { return {"/SVXReport"}; }

// A text parsed by libxml2, looked up with XPath.
class ParsedText {
public:
    // `text` as it stands, the encoding that an XML declaration names left
    // aside (the characters are given, not bytes).
    explicit ParsedText(const std::wstring& text) {
        const std::string bytes = plat::ToUtf8(text);
        m_doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, "UTF-8",
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_IGNORE_ENC);
        if (m_doc) m_context = xmlXPathNewContext(m_doc);
        if (m_doc) SVX_FUZZ_CHECK(m_context != nullptr);
    }
    ~ParsedText() {
        if (m_context) xmlXPathFreeContext(m_context);
        if (m_doc) xmlFreeDoc(m_doc);
    }
    ParsedText(const ParsedText&) = delete;
    ParsedText& operator=(const ParsedText&) = delete;

    bool Parsed() const { return m_doc != nullptr; }

    // The nodes `xpath` selects (from the node `from`, else the document).
    std::vector<xmlNodePtr> Select(const std::string& xpath, xmlNodePtr from = nullptr) const {
        std::vector<xmlNodePtr> nodes;
        if (!m_doc) return nodes;
        m_context->node = from ? from : reinterpret_cast<xmlNodePtr>(m_doc);
        xmlXPathObjectPtr found = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath.c_str()), m_context);
        SVX_FUZZ_CHECK(found != nullptr);
        if (found->nodesetval)
            for (int i = 0; i < found->nodesetval->nodeNr; ++i) nodes.push_back(found->nodesetval->nodeTab[i]);
        xmlXPathFreeObject(found);
        return nodes;
    }

    // An item's text as the documents read it: every descendant text, trimmed.
    std::wstring ItemText(xmlNodePtr item) const {
        std::string text;
        for (xmlNodePtr node : Select("descendant::text()", item))
            if (node->content) text += reinterpret_cast<const char*>(node->content);
        const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
        size_t begin = 0, end = text.size();
        while (begin < end && space(text[begin])) ++begin;
        while (end > begin && space(text[end - 1])) --end;
        return plat::FromUtf8(std::string_view(text).substr(begin, end - begin));
    }

    // The value the input gives an item: that of its first element in the
    // first section element, none when either is missing.
    std::optional<std::wstring> ItemValue(const DocumentItem& item) const {
        const std::vector<xmlNodePtr> found = Select(item.XPath() + "[1]");
        if (found.empty()) return std::nullopt;
        return ItemText(found.front());
    }

private:
    xmlDocPtr m_doc = nullptr;
    xmlXPathContextPtr m_context = nullptr;
};

// A text that the document reads as the host or a file gives it: up to its
// first NUL (a file's byte-order mark dropped and its bytes UTF-8, else
// Windows-1252).
inline std::wstring HostTextUpToNul(std::string_view bytes) {
    std::wstring text = HostText(bytes);
    return text.substr(0, text.find(L'\0'));
}
inline std::wstring FileText(std::string_view bytes) {
    if (bytes.size() <= 1) return std::wstring();
    bytes = bytes.substr(0, bytes.find('\0'));
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    return HostText(bytes);
}

// Whether a document given `input` should read it, and that it did exactly
// then. A text with an XML declaration is not judged: the declaration's
// encoding is the DOM's own business.
template <class Document>
void CheckReadsWhatItShould(const ParsedText& input, const std::wstring& text, bool read) {
    bool readable = input.Parsed();
    for (const std::string& element : RequiredElements(static_cast<const Document*>(nullptr)))
        readable = readable && !input.Select(element).empty();
    if (text.find(L"<?xml") != std::wstring::npos) return;
    if (read != readable)
        std::fprintf(stderr, "the document %s a text that libxml2 %s\n", read ? "read" : "did not read",
                     readable ? "reads with every section" : "does not read with every section");
    SVX_FUZZ_CHECK(read == readable);
}

// Every item of `items` (a document's reading of `input`) holds what the input
// gives it, or its initial value.
inline void CheckItemsFromInput(const ParsedText& input, const std::vector<DocumentItem>& items) {
    SVX_FUZZ_CHECK(input.Parsed());
    for (const DocumentItem& item : items) {
        const std::optional<std::wstring> given = input.ItemValue(item);
        if (!given && !item.initial) {
            if (Marked(item.value)) std::fprintf(stderr, "%s was not derived\n", item.XPath().c_str());
            SVX_FUZZ_CHECK(!Marked(item.value));
            continue;
        }
        const std::wstring expected = given ? *given : item.initial;
        if (item.value != expected)
            std::fprintf(stderr, "%s: the input gives \"%s\", the document holds \"%s\"\n", item.XPath().c_str(),
                         plat::ToUtf8(expected).c_str(), plat::ToUtf8(item.value).c_str());
        SVX_FUZZ_CHECK(item.value == expected);
    }
}

// A value as an XML reader gives it back: without the characters XML does not
// allow, and with every line end as one LF.
inline std::wstring AsXmlReadsIt(const std::wstring& value) {
    std::wstring out;
    for (size_t i = 0; i < value.size(); ++i) {
        const wchar_t c = value[i];
        const uint32_t u = static_cast<uint32_t>(c);
        const bool allowed = c == L'\t' || c == L'\n' || c == L'\r' || (u >= 0x20 && u <= 0xD7FF) ||
                             (u >= 0xE000 && u <= 0xFFFD) || (u >= 0x10000 && u <= 0x10FFFF);
        if (!allowed) continue;
        if (c == L'\r') {
            out += L'\n';
            if (i + 1 < value.size() && value[i + 1] == L'\n') ++i;
            continue;
        }
        out += c;
    }
    return out;
}

// Every item of `items` in the text `built`, looked up with libxml2's XPath.
inline void CheckItemsInText(const std::wstring& built, const std::vector<DocumentItem>& items) {
    const ParsedText text(built);
    SVX_FUZZ_CHECK(text.Parsed());
    for (const DocumentItem& item : items) {
        const std::vector<xmlNodePtr> found = text.Select(item.XPath());
        const size_t count = found.size();
        if (!item.written) {
            if (count != 0) std::fprintf(stderr, "%s is in the text, but holds no value\n", item.XPath().c_str());
            SVX_FUZZ_CHECK(count == 0);
            continue;
        }
        if (count != 1) std::fprintf(stderr, "%s: %zu elements in the text\n", item.XPath().c_str(), count);
        SVX_FUZZ_CHECK(count == 1);
        xmlChar* content = xmlNodeGetContent(found.front());
        const std::wstring read = plat::FromUtf8(content ? reinterpret_cast<const char*>(content) : "");
        xmlFree(content);
        if (read != AsXmlReadsIt(item.value))
            std::fprintf(stderr, "%s: the text holds another value\n", item.XPath().c_str());
        SVX_FUZZ_CHECK(read == AsXmlReadsIt(item.value));
    }
}

// A second reading `b` of the text built from `a` holds what `a` wrote; what `a`
// did not write reads as the marker.
inline void CheckSameItems(const std::vector<DocumentItem>& a, const std::vector<DocumentItem>& b) {
    SVX_FUZZ_CHECK(a.size() == b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        const std::wstring expected = a[i].written ? a[i].value : std::wstring(kSvxNotInitialized);
        if (a[i].written != b[i].written || AsXmlReadsIt(expected) != AsXmlReadsIt(b[i].value))
            std::fprintf(stderr, "%s reads back differently\n", a[i].XPath().c_str());
        SVX_FUZZ_CHECK(a[i].written == b[i].written);
        SVX_FUZZ_CHECK(AsXmlReadsIt(expected) == AsXmlReadsIt(b[i].value));
    }
}

}  // namespace svxfuzz
