// CXMLDocument: the XML engine behind every document: a text builder over a
// fixed buffer and a reader of the parsed text.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/XmlDom.h"

// The value of an item that holds no value; such items are not written.
inline constexpr const wchar_t* kSvxNotInitialized = L"[ NOT INITIALIZED ]";

class CXMLDocument {
public:
    // The text buffer: at most kMaxTextLength characters are in use, so that a
    // terminating character still fits.
    static constexpr int kBufferSize = 10500;
    static constexpr int kMaxTextLength = kBufferSize - 1;

    CXMLDocument();
    ~CXMLDocument();
    CXMLDocument(const CXMLDocument&) = delete;
    CXMLDocument& operator=(const CXMLDocument&) = delete;

    // Releases the DOM and empties the text.
    void ReleaseDOM();
    // Empties the text; returns true.
    bool Clear();

    // The three appends. Each writes all of its characters or, when the text
    // would reach kBufferSize characters, nothing; then it raises a
    // CCustomException with code 0. Values are written with "&", "<" and ">" as
    // entity references and without the characters that XML does not allow.
    bool StartElement(const std::wstring& name);                            // <name>
    bool AddElement(const std::wstring& name, const std::wstring& value);  // <name>value</name>
    bool EndElement(const std::wstring& name);                              // </name>
    // The same for the fixed element names of the documents: nothing is
    // allocated, every append is a copy into the buffer.
    bool StartElement(const wchar_t* name);
    bool AddElement(const wchar_t* name, const std::wstring& value);
    bool EndElement(const wchar_t* name);

    // Copies the text built so far into `out`; returns true (false, `out`
    // unchanged, when there is no memory for the copy).
    bool GetText(std::wstring& out) const;
    int GetLength() const { return m_nLength; }

    // Parses `text` into the DOM (created on first use); false when the text is
    // empty or does not parse.
    bool Load(std::wstring_view text);
    // Sets a property of the DOM ("SelectionLanguage" = "XPath"); false without
    // a DOM or when the DOM refuses it.
    bool SetProperty(const std::wstring& name, const std::wstring& value);

    // Reads the whole file at `path` into `out`: UTF-8 (a byte-order mark
    // dropped), or Windows-1252 when the bytes are not UTF-8. False and `out`
    // empty when the file does not open or holds less than two bytes.
    bool LoadFile(std::wstring& out, const std::wstring& path);

    // The first node of the document that `xpath` selects, or a null node. Without
    // a DOM `out` is left as it was. Returns true.
    bool GetNode(const std::wstring& xpath, plat::xml::Node& out);
    // The text of the child element `name` of `node`; `out` is left unchanged when
    // the node is null or has no such child. Returns true.
    bool GetElementValue(const plat::xml::Node& node, std::wstring_view name, std::wstring& out);
    // The same, telling whether the child was there (and `out` set).
    bool FindElementValue(const plat::xml::Node& node, std::wstring_view name, std::wstring& out);
    // Every node that `xpath` selects from `node`, and their number. False (the
    // outputs unchanged) when the node is null or the selection fails.
    bool GetComplexNode(const std::wstring& xpath, const plat::xml::Node& node,
                        plat::xml::NodeList& outList, int& outCount);
    // The node at `index` of `list`; false when the list is null or the index is
    // outside it.
    bool GetComplexModeElementByIndex(int index, const plat::xml::NodeList& list, plat::xml::Node& out);

    // Saves the DOM to `path`; returns true (a failed save is not reported).
    bool SaveDOMDoc(const std::wstring& path);

private:
    // Appends `piece` (room already checked).
    void Append(const wchar_t* piece, size_t length);
    bool Start(std::wstring_view name);
    bool Add(std::wstring_view name, std::wstring_view value);
    bool End(std::wstring_view name);

    wchar_t m_szText[kBufferSize];
    int m_nLength = 0;
    std::unique_ptr<plat::xml::Document> m_pDOM;
};
