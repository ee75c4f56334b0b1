/*
 * Holds two independent halves: a builder that appends tags and escaped values to a fixed buffer
 * inside the object, and a reader that queries a parsed DOM. Load fills only the DOM and the
 * appends fill only the buffer; ReleaseDOM resets both. Reading starts with Load, then GetNode
 * supplies the node from which the other queries go on. The builder throws when the buffer is
 * full, while the reader catches exceptions and reports failure or leaves its output alone. The
 * builder does not check that start and end tags match.
 */
#include "xmlmodel/XMLDocument.h"

#include <cstdint>
#include <new>
#include <optional>
#include <string_view>

#include "platform/Com.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "xmlmodel/CustomException.h"
#include "xmlmodel/NQXSVXCommon.h"

namespace {

// The characters XML 1.0 allows in a document (production Char).
bool IsXmlChar(wchar_t c) {
    // Where wchar_t is signed, the cast turns a negative value into a huge one that falls outside
    // every range below.
    const auto u = static_cast<uint32_t>(c);
    return u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u <= 0xD7FF) ||
           (u >= 0xE000 && u <= 0xFFFD) || (u >= 0x10000 && u <= 0x10FFFF);
}

// The entity reference that replaces `c` in a value, or nullptr.
const wchar_t* EntityFor(wchar_t c) {
    // Quotes need no entity here, because values are written between tags and not inside
    // attributes.
    switch (c) {
    case L'&': return L"&amp;";
    case L'<': return L"&lt;";
    case L'>': return L"&gt;";
    default: return nullptr;
    }
}

// Number of characters `value` takes once written.
size_t WrittenLength(std::wstring_view value) {
    // Has to count exactly what the loop in Add writes, since Add relies on it for its room check.
    // For the seven characters A&B<C> and \x01 the sum is 1 + 5 + 1 + 4 + 1 + 4 + 0 = 16.
    size_t length = 0;
    for (const wchar_t c : value) {
        if (const wchar_t* entity = EntityFor(c))
            length += std::char_traits<wchar_t>::length(entity);
        else if (IsXmlChar(c))
            ++length;
    }
    return length;
}

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

}  // namespace

CXMLDocument::CXMLDocument() { m_szText[0] = L'\0'; }

CXMLDocument::~CXMLDocument() = default;

void CXMLDocument::ReleaseDOM() {
    m_pDOM.reset();
    Clear();
}

bool CXMLDocument::Clear() {
    m_nLength = 0;
    m_szText[0] = L'\0';
    return true;
}

void CXMLDocument::Append(const wchar_t* piece, size_t length) {
    // There is no check here: callers have made sure that m_nLength ends at 10499 or less, which
    // leaves the last slot of the 10500 for the terminator.
    for (size_t i = 0; i < length; ++i) m_szText[m_nLength++] = piece[i];
    m_szText[m_nLength] = L'\0';
}

bool CXMLDocument::StartElement(const std::wstring& name) { return Start(name); }
// A null pointer cannot be turned into a string_view, which measures the string, so it becomes the
// empty name.
bool CXMLDocument::StartElement(const wchar_t* name) { return Start(name ? name : L""); }
bool CXMLDocument::AddElement(const std::wstring& name, const std::wstring& value) { return Add(name, value); }
bool CXMLDocument::AddElement(const wchar_t* name, const std::wstring& value) {
    return Add(name ? name : L"", value);
}
bool CXMLDocument::EndElement(const std::wstring& name) { return End(name); }
bool CXMLDocument::EndElement(const wchar_t* name) { return End(name ? name : L""); }

bool CXMLDocument::Start(std::wstring_view name) {
    // The 2 stands for the angle brackets. With 10492 characters in use, "Times" needs 7 and just
    // fits at 10499; with 10493 it throws. Testing before the first Append keeps half a tag out of
    // the text.
    if (static_cast<size_t>(m_nLength) + name.size() + 2 > static_cast<size_t>(kMaxTextLength))
        throw CCustomException(CCustomException::kDocSizeOverflow);
    Append(L"<", 1);
    Append(name.data(), name.size());
    Append(L">", 1);
    return true;
}

bool CXMLDocument::End(std::wstring_view name) {
    if (static_cast<size_t>(m_nLength) + name.size() + 3 > static_cast<size_t>(kMaxTextLength))
        throw CCustomException(CCustomException::kDocSizeOverflow);
    Append(L"</", 2);
    Append(name.data(), name.size());
    Append(L">", 1);
    return true;
}

bool CXMLDocument::Add(std::wstring_view name, std::wstring_view value) {
    // The 5 counts the brackets and the slash of both tags. Time with the value 0.50 takes 2 * 4 +
    // 5 + 4 = 17 characters. The whole element is checked at once, so a value that does not fit
    // leaves no open tag behind.
    const size_t total = 2 * name.size() + 5 + WrittenLength(value);
    if (static_cast<size_t>(m_nLength) + total > static_cast<size_t>(kMaxTextLength))
        throw CCustomException(CCustomException::kDocSizeOverflow);
    Append(L"<", 1);
    Append(name.data(), name.size());
    Append(L">", 1);
    // Plain characters go straight into the buffer without a terminator; the Append of the closing
    // tag sets it again.
    for (const wchar_t c : value) {
        if (const wchar_t* entity = EntityFor(c))
            Append(entity, std::char_traits<wchar_t>::length(entity));
        else if (IsXmlChar(c))
            m_szText[m_nLength++] = c;
    }
    Append(L"</", 2);
    Append(name.data(), name.size());
    Append(L">", 1);
    return true;
}

bool CXMLDocument::GetText(std::wstring& out) const {
    try {
        out.assign(m_szText, static_cast<size_t>(m_nLength));
    } catch (...) {
        return false;  // no room for the copy; `out` is as it was
    }
    return true;
}

bool CXMLDocument::Load(std::wstring_view text) {
    try {
        // The DOM is created once and reused by later loads. SetProperty refuses to work before it
        // exists, so a first Load has to come earlier.
        if (!m_pDOM) {
            plat::CoInitialize(nullptr);  // never uninitialised
            m_pDOM = std::make_unique<plat::xml::Document>();
        }
        return m_pDOM->LoadXml(text);
    } catch (...) {
        return false;
    }
}

bool CXMLDocument::SetProperty(const std::wstring& name, const std::wstring& value) {
    return m_pDOM && m_pDOM->SetProperty(name, value);
}

bool CXMLDocument::LoadFile(std::wstring& out, const std::wstring& path) {
    try {
        std::optional<std::string> bytes = plat::ReadWholeFile(path);
        if (!bytes) {
            out.clear();
            CNQXSVXCommon::WriteSVXHSExecutionTraceLog(L"CXMLDocument::LoadFile: MethodFile open failed");
            return false;
        }
        CNQXSVXCommon::WriteSVXHSExecutionTraceLog(L"CXMLDocument::LoadFile: MethodFile open successfully");
        // An empty or one-byte file counts as a failure, although the trace already says that it
        // was opened.
        if (bytes->size() <= 1) {
            out.clear();
            return false;
        }
        std::string_view content(*bytes);
        content = content.substr(0, content.find('\0'));  // a NUL byte ends the text
        // substr stops at the end of the text, so content shorter than the three mark bytes simply
        // compares unequal.
        if (content.substr(0, kUtf8Bom.size()) == kUtf8Bom) content.remove_prefix(kUtf8Bom.size());
        // UTF-8 (what the DOM saves) first; a file of another tool in the ANSI
        // code page is not valid UTF-8 as soon as it holds a non-ASCII byte.
        bool valid = true;
        std::wstring text = plat::FromUtf8(content, &valid);
        // One invalid sequence is enough to decode the whole content again as ANSI; the two
        // decodings are never mixed.
        if (!valid) text = plat::FromAnsi(content);
        out = std::move(text);
        CNQXSVXCommon::WriteSVXHSExecutionTraceLog(L"CXMLDocument::LoadFile: File successfully load");
        return true;
    } catch (const std::bad_alloc& e) {
        CNQXSVXCommon::WriteSVXHSExecutionTraceLog(L"CXMLDocument::LoadFile: " + plat::Widen(e.what()));
        return false;
    } catch (...) {
        return false;
    }
}

bool CXMLDocument::GetNode(const std::wstring& xpath, plat::xml::Node& out) {
    if (!m_pDOM) return true;
    try {
        // If the selection throws, the assignment does not happen and `out` keeps its old node.
        // Callers therefore pass a fresh null node, as CTimesXML::ReadEvents does.
        out = m_pDOM->SelectSingleNode(xpath);
    } catch (...) {
    }
    return true;
}

bool CXMLDocument::GetElementValue(const plat::xml::Node& node, std::wstring_view name, std::wstring& out) {
    // The result is dropped on purpose of the interface: a caller that must tell a missing child
    // from a present one uses FindElementValue.
    FindElementValue(node, name, out);
    return true;
}

bool CXMLDocument::FindElementValue(const plat::xml::Node& node, std::wstring_view name, std::wstring& out) {
    if (node.IsNull()) return false;
    try {
        const plat::xml::Node child = node.SelectSingleNode(name);
        // Only a missing child ends here; a child that is present but empty counts as found.
        if (!child) return false;
        out = child.Text();
        return true;
    } catch (...) {
        return false;
    }
}

bool CXMLDocument::GetComplexNode(const std::wstring& xpath, const plat::xml::Node& node,
                                  plat::xml::NodeList& outList, int& outCount) {
    if (node.IsNull()) return false;
    try {
        plat::xml::NodeList list = node.SelectNodes(xpath);
        if (list.IsNull()) return false;
        // The length is taken before the move empties `list`, and both outputs are set only after
        // every call that may throw. A selection without matches still succeeds, with a count of
        // 0.
        outCount = static_cast<int>(list.Length());
        outList = std::move(list);
        return true;
    } catch (...) {
        return false;
    }
}

bool CXMLDocument::GetComplexModeElementByIndex(int index, const plat::xml::NodeList& list,
                                                plat::xml::Node& out) {
    if (list.IsNull() || index < 0 || static_cast<size_t>(index) >= list.Length()) return false;
    out = list.Item(static_cast<size_t>(index));
    return true;
}

bool CXMLDocument::SaveDOMDoc(const std::wstring& path) {
    try {
        // Without a DOM nothing is written, and the result is still true.
        if (m_pDOM) m_pDOM->Save(path);
    } catch (...) {
    }
    return true;
}
