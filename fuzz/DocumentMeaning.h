// What a document's text means, checked item by item: every item that a
// document holds is in the text it builds, under its section and element name,
// with its value, as an independent XPath look-up with libxml2 finds it; an item
// without a value is not there. The element names come from the sample method
// text, not from the documents' own tables.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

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
    std::string xpath;    // "/HSMethod/Times/Inject"
    std::wstring value;   // as the document's getter gives it
    bool written;         // whether the text must hold it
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

inline bool Marked(const std::wstring& value) { return value == kSvxNotInitialized; }

template <class Getter>
void AddSection(std::vector<DocumentItem>& out, const std::string& root, const std::string& section, Getter get) {
    const std::vector<std::string>& names = SectionItems(section);
    for (size_t i = 0; i < names.size(); ++i) {
        std::wstring value = get(static_cast<int>(i));
        const bool written = !Marked(value);
        out.push_back({"/" + root + "/" + section + "/" + names[i], std::move(value), written});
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
    AddSection(out, root, "RunVial", [&](int i) { return d.GetItemValue(i); });
    AddSection(out, root, "Temperatures", [&](int i) { return d.GetTemperaturesItem(i); });
    AddSection(out, root, "Times", [&](int i) { return d.GetTimesItem(i); });
    AddSection(out, root, "Options", [&](int i) { return d.GetOptionsItem(i); });
    AddSection(out, root, "Pneumatics", [&](int i) { return d.GetPneumaticsItem(i); });
    AddSharedSections(out, root, d);
    AddSection(out, root, "ControlStatus", [&](int i) { return d.GetControlStatusItem(i); });
    return out;
}

inline std::vector<DocumentItem> Items(const CSVXHSConfigXML& d) {
    std::vector<DocumentItem> out;
    AddSharedSections(out, "HSConfiguration", d);
    return out;
}

// The flat documents: the names are the documents' own (there is no sample of
// them), each checked against the file format's fixed list elsewhere.
template <class Document>
std::vector<DocumentItem> FlatItems(const Document& d, const std::string& root, int count, bool writesMarked) {
    std::vector<DocumentItem> out;
    const wchar_t* const* names = Document::GetNames();
    for (int i = 0; i < count; ++i) {
        std::wstring value = d.GetItemValue(i);
        const bool written = writesMarked || !Marked(value);
        out.push_back({"/" + root + "/" + plat::ToUtf8(names[i]), std::move(value), written});
    }
    return out;
}

inline std::vector<DocumentItem> Items(const CSVXHSStatusXML& d) {
    return FlatItems(d, "HSStatus", CSVXHSStatusXML::kCount, true);
}
inline std::vector<DocumentItem> Items(const CSVXHSReportXML& d) { return FlatItems(d, "SVXReport", 5, false); }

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
    const std::string text = plat::ToUtf8(built);
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8",
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    SVX_FUZZ_CHECK(doc != nullptr);
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    SVX_FUZZ_CHECK(context != nullptr);
    for (const DocumentItem& item : items) {
        xmlXPathObjectPtr found =
            xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(item.xpath.c_str()), context);
        SVX_FUZZ_CHECK(found != nullptr);
        const int count = found->nodesetval ? found->nodesetval->nodeNr : 0;
        if (!item.written) {
            if (count != 0) std::fprintf(stderr, "%s is in the text, but holds no value\n", item.xpath.c_str());
            SVX_FUZZ_CHECK(count == 0);
        } else {
            if (count != 1) std::fprintf(stderr, "%s: %d elements in the text\n", item.xpath.c_str(), count);
            SVX_FUZZ_CHECK(count == 1);
            xmlChar* content = xmlNodeGetContent(found->nodesetval->nodeTab[0]);
            const std::wstring read = plat::FromUtf8(content ? reinterpret_cast<const char*>(content) : "");
            xmlFree(content);
            if (read != AsXmlReadsIt(item.value))
                std::fprintf(stderr, "%s: the text holds another value\n", item.xpath.c_str());
            SVX_FUZZ_CHECK(read == AsXmlReadsIt(item.value));
        }
        xmlXPathFreeObject(found);
    }
    xmlXPathFreeContext(context);
    xmlFreeDoc(doc);
}

// Two readings of one text hold the same items.
inline void CheckSameItems(const std::vector<DocumentItem>& a, const std::vector<DocumentItem>& b) {
    SVX_FUZZ_CHECK(a.size() == b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].written != b[i].written || AsXmlReadsIt(a[i].value) != AsXmlReadsIt(b[i].value))
            std::fprintf(stderr, "%s reads back differently\n", a[i].xpath.c_str());
        SVX_FUZZ_CHECK(a[i].written == b[i].written);
        SVX_FUZZ_CHECK(AsXmlReadsIt(a[i].value) == AsXmlReadsIt(b[i].value));
    }
}

}  // namespace svxfuzz
