// Reading and writing the items of a section or a flat document: the small
// loops that every section and document of the library shares.
#pragma once

#include <string>

#include "platform/XmlDom.h"
#include "xmlmodel/CustomException.h"
#include "xmlmodel/NQXSVXCommon.h"
#include "xmlmodel/XMLDocument.h"

namespace svxxml {

// values[index] when 0 <= index < count, else "".
std::wstring GetItemAt(const std::wstring* values, int count, int index);
// Stores `value` at `index` and returns 0; -1 when the index is out of range.
int SetItemAt(std::wstring* values, int count, int index, std::wstring value);

// Each item whose child element of `parent` exists takes that element's text;
// the others keep their values.
void ReadItems(CXMLDocument& doc, const plat::xml::Node& parent, const wchar_t* const* names,
               std::wstring* values, int count);

// AddElement for every item, in index order, leaving out those that hold the
// marker unless `writeMarked`. Raises the overflow.
void WriteItems(CXMLDocument& doc, const wchar_t* const* names, const std::wstring* values, int count,
                bool writeMarked);

bool IsMarker(const std::wstring& value);

// Runs the writing `body`; a text overflow writes its line (and
// `failureLine` when given) to the execution trace and gives false, any other
// failure gives false without a line.
template <typename Body>
bool WriteGuarded(Body&& body, const wchar_t* failureLine = nullptr) {
    try {
        body();
        return true;
    } catch (const CCustomException& e) {
        e.ReportToTrace();
        if (failureLine) CNQXSVXCommon::WriteSVXHSExecutionTraceLog(failureLine);
        return false;
    } catch (...) {
        return false;
    }
}

struct NoMore {
    void operator()() const {}
};

// A method section's Initialize: the items (then `more`, the events of Times)
// read from the section element at `xpath`; false when the element is missing
// or reading fails. Items without an element keep their values.
template <typename More = NoMore>
bool ReadSection(CXMLDocument* doc, const wchar_t* xpath, const wchar_t* const* names, std::wstring* values,
                 int count, More&& more = More{}) {
    if (!doc) return false;
    try {
        plat::xml::Node section;
        doc->GetNode(xpath, section);
        if (section.IsNull()) return false;
        ReadItems(*doc, section, names, values, count);
        more();
    } catch (...) {
        return false;
    }
    return true;
}

// A method section's TranslateToXML: the section element with the items that
// hold a value (then `more`); false on a text overflow.
template <typename More = NoMore>
bool WriteSection(CXMLDocument* doc, const wchar_t* element, const wchar_t* const* names,
                  const std::wstring* values, int count, More&& more = More{}) {
    if (!doc) return false;
    return WriteGuarded([&] {
        doc->StartElement(element);
        WriteItems(*doc, names, values, count, false);
        more();
        doc->EndElement(element);
    });
}

// The first steps of every document's Initialize: the text (or, when it is
// null or empty, the file's text) loaded into the DOM, XPath selected.
bool LoadSource(CXMLDocument& doc, const wchar_t* xml, const std::wstring& path);

// The last steps of every document's TranslateToXML: the finished text handed
// out and, with a path, loaded into the DOM and saved from there (a text that
// does not load, or a failed save, is not reported). False (and `*out`
// untouched) only when there is no memory for the copy.
bool HandOutText(CXMLDocument& doc, std::wstring* out, const std::wstring& path);

// A flat document (the status and report documents): the root element `root`
// holding one element per item.
// Initialize: loads the text (or the file) and reads the items under the root;
// false when it does not load or the root is missing.
bool InitializeFlat(CXMLDocument& doc, const wchar_t* xml, const std::wstring& path, const wchar_t* root,
                    const wchar_t* const* names, std::wstring* values, int count);
// TranslateToXML: builds the root with the items (those holding the marker only
// when `writeMarked`) and hands the text out as HandOutText does.
bool TranslateFlat(CXMLDocument& doc, std::wstring* out, const std::wstring& path, const wchar_t* root,
                   const wchar_t* const* names, const std::wstring* values, int count, bool writeMarked);

}  // namespace svxxml
