#include "xmlmodel/ItemIO.h"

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
    std::wstring text;
    if (xml && *xml)
        text = xml;
    else
        doc.LoadFile(text, path);
    doc.Clear();
    if (!doc.Load(text)) return false;
    doc.SetProperty(L"SelectionLanguage", L"XPath");
    return true;
}

bool HandOutText(CXMLDocument& doc, std::wstring* out, const std::wstring& path) {
    std::wstring text;
    if (!doc.GetText(text) || !doc.Load(text)) return false;
    *out = std::move(text);
    if (!path.empty()) doc.SaveDOMDoc(path);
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
