#include "xmlmodel/ItemIO.h"

#include <cassert>
#include <string_view>
#include <utility>

#include "xmlmodel/XMLDocument.h"

namespace svxxml {

std::wstring GetItemAt(const std::wstring* values, int count, int index) {
    if (index < 0 || index >= count) return std::wstring();
    return values[index];
}

int SetItemAt(std::wstring* values, int count, int index, std::wstring value) {
    if (index < 0 || index >= count) return -1;
    values[index] = std::move(value);
    return 0;
}

bool IsMarker(const std::wstring& value) { return value == kSvxNotInitialized; }

void ReadItems(CXMLDocument& doc, const plat::xml::Node& parent, const wchar_t* const* names,
               std::wstring* values, int count) {
    for (int i = 0; i < count; ++i) doc.GetElementValue(parent, names[i], values[i]);
}

void WriteItems(CXMLDocument& doc, const wchar_t* const* names, const std::wstring* values, int count,
                bool writeMarked) {
    for (int i = 0; i < count; ++i)
        if (writeMarked || !IsMarker(values[i])) doc.AddElement(names[i], values[i]);
}

bool LoadSource(CXMLDocument& doc, const wchar_t* xml, const std::wstring& path) {
    std::wstring file;
    const bool given = xml && *xml;
    if (!given) doc.LoadFile(file, path);
    doc.Clear();
    if (!doc.Load(given ? std::wstring_view(xml) : std::wstring_view(file))) return false;
    doc.SetProperty(L"SelectionLanguage", L"XPath");
    return true;
}

bool HandOutText(CXMLDocument& doc, std::wstring* out, const std::wstring& path) {
    std::wstring text;
    if (!doc.GetText(text)) return false;
    // The builder escapes every value and drops the characters XML does not
    // allow, so the text is well-formed by construction (the fuzz targets read
    // every text they build again); a debug build checks it all the same.
    assert(plat::xml::Document().LoadXml(text));
    if (!path.empty()) {
        // The file is the DOM's own saving of the text (written atomically); a
        // text that would not load or a failed save is not reported.
        if (doc.Load(text)) doc.SaveDOMDoc(path);
    }
    *out = std::move(text);
    return true;
}

bool InitializeFlat(CXMLDocument& doc, const wchar_t* xml, const std::wstring& path, const wchar_t* root,
                    const wchar_t* const* names, std::wstring* values, int count) {
    try {
        if (!LoadSource(doc, xml, path)) return false;
        plat::xml::Node rootNode;
        doc.GetNode(std::wstring(L"/") + root, rootNode);
        if (rootNode.IsNull()) return false;
        ReadItems(doc, rootNode, names, values, count);
        return true;
    } catch (...) {
        return false;
    }
}

bool TranslateFlat(CXMLDocument& doc, std::wstring* out, const std::wstring& path, const wchar_t* root,
                   const wchar_t* const* names, const std::wstring* values, int count, bool writeMarked) {
    if (!out) return false;
    const bool built = WriteGuarded([&] {
        doc.Clear();
        doc.StartElement(root);
        WriteItems(doc, names, values, count, writeMarked);
        doc.EndElement(root);
    });
    if (!built) return false;
    try {
        return HandOutText(doc, out, path);
    } catch (...) {
        return false;
    }
}

}  // namespace svxxml
