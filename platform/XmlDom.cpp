#include "platform/XmlDom.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/Files.h"
#include "platform/Text.h"

namespace plat::xml {
namespace {

void InitLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// Parse errors are reported as failure, never printed.
void IgnoreStructuredError(void*, xmlErrorPtr) {}

// The parser's errors: the line of the first one goes to the int that the
// parser's _private points at (the parser is the handler's data).
void NoteFirstErrorLine(void* data, xmlErrorPtr error) {
    const auto* parser = static_cast<xmlParserCtxtPtr>(data);
    int* line = parser ? static_cast<int*>(parser->_private) : nullptr;
    if (line && *line == 0 && error) *line = error->line > 0 ? error->line : 1;
}

bool IsXmlSpaceByte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// XML white space is ASCII, so trimming the UTF-8 bytes trims the text.
std::string_view TrimXmlSpace(std::string_view bytes) {
    size_t begin = 0;
    size_t end = bytes.size();
    while (begin < end && IsXmlSpaceByte(bytes[begin])) ++begin;
    while (end > begin && IsXmlSpaceByte(bytes[end - 1])) --end;
    return bytes.substr(begin, end - begin);
}

// The text arrives as characters, so the encoding that an XML declaration names
// says nothing about it: the pseudo-attribute is blanked out (same length, so
// positions in error reports stay the same) and the bytes are read as UTF-8.
void NeutraliseEncodingDeclaration(std::string& bytes) {
    size_t start = 0;
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
    if (bytes.compare(start, 5, "<?xml") != 0 || bytes.size() <= start + 5 ||
        !IsXmlSpaceByte(bytes[start + 5]))
        return;
    const size_t close = bytes.find("?>", start);
    if (close == std::string::npos) return;
    const size_t name = bytes.find("encoding", start);
    if (name == std::string::npos || name > close || !IsXmlSpaceByte(bytes[name - 1])) return;
    size_t pos = name + 8;
    while (pos < close && IsXmlSpaceByte(bytes[pos])) ++pos;
    if (pos >= close || bytes[pos] != '=') return;
    ++pos;
    while (pos < close && IsXmlSpaceByte(bytes[pos])) ++pos;
    if (pos >= close || (bytes[pos] != '"' && bytes[pos] != '\'')) return;
    const size_t valueEnd = bytes.find(bytes[pos], pos + 1);
    if (valueEnd == std::string::npos || valueEnd >= close) return;
    bytes.replace(name, valueEnd + 1 - name, valueEnd + 1 - name, ' ');
}

// Appends the text of `node` and of all its descendants in document order.
// Entity references contribute nothing (entities are never substituted).
void CollectText(const xmlNode* node, std::string& out) {
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
        if (node->content) out += reinterpret_cast<const char*>(node->content);
        return;
    }
    if (node->type != XML_ELEMENT_NODE && node->type != XML_ATTRIBUTE_NODE &&
        node->type != XML_DOCUMENT_NODE)
        return;
    // Iterative walk: no recursion depth to worry about.
    const xmlNode* current = node->children;
    while (current) {
        if (current->type == XML_TEXT_NODE || current->type == XML_CDATA_SECTION_NODE) {
            if (current->content) out += reinterpret_cast<const char*>(current->content);
        } else if (current->type == XML_ELEMENT_NODE && current->children) {
            current = current->children;
            continue;
        }
        while (current && !current->next) {
            current = current->parent;
            if (current == node) return;
        }
        if (current) current = current->next;
    }
}

// Evaluates `xpath` with `node` as the context node; the node set in document
// order, or nullptr when the expression is not valid or gives no node set.
struct XPathResult {
    xmlXPathContextPtr context = nullptr;
    xmlXPathObjectPtr object = nullptr;
    ~XPathResult() {
        if (object) xmlXPathFreeObject(object);
        if (context) xmlXPathFreeContext(context);
    }
};

bool Evaluate(xmlDoc* doc, xmlNode* node, std::wstring_view xpath, XPathResult& result) {
    if (!doc || !node || xpath.empty()) return false;
    const std::string expression = ToUtf8(xpath);
    if (expression.find('\0') != std::string::npos) return false;
    result.context = xmlXPathNewContext(doc);
    if (!result.context) return false;
    result.context->error = IgnoreStructuredError;
    result.context->node = node;
    result.object = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression.c_str()),
                                           result.context);
    return result.object && result.object->type == XPATH_NODESET;
}

// The location paths the documents use ("/HSMethod/Times", "Needle") are
// chains of child steps with plain names. Those are walked directly, with the
// same result as the XPath engine and without building anything per step;
// anything else goes to the engine.
bool IsNameStart(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_'; }
bool IsNameChar(wchar_t c) { return IsNameStart(c) || (c >= L'0' && c <= L'9') || c == L'-' || c == L'.'; }

// A simple path: an optional "/" and one or more plain names separated by "/".
// `steps` is what follows the leading "/".
bool IsSimplePath(std::wstring_view xpath, bool& absolute, std::wstring_view& steps) {
    absolute = !xpath.empty() && xpath[0] == L'/';
    steps = absolute ? xpath.substr(1) : xpath;
    if (steps.empty()) return false;
    bool atStart = true;
    for (const wchar_t c : steps) {
        if (c == L'/') {
            if (atStart) return false;  // an empty step
            atStart = true;
        } else if (atStart ? !IsNameStart(c) : !IsNameChar(c)) {
            return false;
        } else {
            atStart = false;
        }
    }
    return !atStart;  // no trailing "/"
}

// The first step of `steps`, and what follows its separator.
std::wstring_view FirstStep(std::wstring_view steps, std::wstring_view& rest) {
    const size_t slash = steps.find(L'/');
    if (slash == std::wstring_view::npos) {
        rest = std::wstring_view();
        return steps;
    }
    rest = steps.substr(slash + 1);
    return steps.substr(0, slash);
}

// An element without a namespace whose name is `name` (ASCII, checked above).
bool IsPlainElement(const xmlNode* node, std::wstring_view name) {
    if (node->type != XML_ELEMENT_NODE || node->ns != nullptr || !node->name) return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(node->name);
    size_t i = 0;
    for (; i < name.size(); ++i)
        if (bytes[i] == 0 || bytes[i] != static_cast<unsigned char>(name[i])) return false;
    return bytes[i] == 0;
}

// Depth-first over the steps, children in order: matches come in document
// order. The first match, or every match into `out`.
xmlNode* FindFirst(xmlNode* node, std::wstring_view steps) {
    if (steps.empty()) return node;
    std::wstring_view rest;
    const std::wstring_view step = FirstStep(steps, rest);
    for (xmlNode* child = node->children; child; child = child->next) {
        if (!IsPlainElement(child, step)) continue;
        if (xmlNode* found = FindFirst(child, rest)) return found;
    }
    return nullptr;
}

void FindAll(xmlNode* node, std::wstring_view steps, std::vector<xmlNode*>& out) {
    if (steps.empty()) {
        out.push_back(node);
        return;
    }
    std::wstring_view rest;
    const std::wstring_view step = FirstStep(steps, rest);
    for (xmlNode* child = node->children; child; child = child->next)
        if (IsPlainElement(child, step)) FindAll(child, rest, out);
}

bool Selectable(const xmlNode* node) {
    // Namespace nodes of a node set are copies owned by the result; they are
    // never handed out.
    return node && node->type != XML_NAMESPACE_DECL;
}

}  // namespace

// ---- Node ----

std::wstring Node::Name() const {
    if (!m_node || m_node->type == XML_DOCUMENT_NODE || !m_node->name) return std::wstring();
    return FromUtf8(reinterpret_cast<const char*>(m_node->name));
}

std::wstring Node::Text() const {
    if (!m_node) return std::wstring();
    // An element holding one text node (every item of the documents): its
    // content is decoded straight into the result.
    const xmlNode* only = m_node->type == XML_ELEMENT_NODE ? m_node->children : nullptr;
    if (only && !only->next && (only->type == XML_TEXT_NODE || only->type == XML_CDATA_SECTION_NODE))
        return only->content ? FromUtf8(TrimXmlSpace(reinterpret_cast<const char*>(only->content)))
                             : std::wstring();
    std::string bytes;
    CollectText(m_node, bytes);
    return FromUtf8(TrimXmlSpace(bytes));
}

Node Node::SelectSingleNode(std::wstring_view xpath) const {
    if (!m_node) return Node();
    bool absolute = false;
    std::wstring_view steps;
    if (IsSimplePath(xpath, absolute, steps)) {
        xmlNode* found = FindFirst(absolute ? reinterpret_cast<xmlNode*>(m_doc.get()) : m_node, steps);
        return found ? Node(m_doc, found) : Node();
    }
    XPathResult result;
    if (!Evaluate(m_doc.get(), m_node, xpath, result)) return Node();
    const xmlNodeSet* set = result.object->nodesetval;
    if (!set) return Node();
    for (int i = 0; i < set->nodeNr; ++i)
        if (Selectable(set->nodeTab[i])) return Node(m_doc, set->nodeTab[i]);
    return Node();
}

NodeList Node::SelectNodes(std::wstring_view xpath) const {
    NodeList list;
    if (!m_node) return list;
    bool absolute = false;
    std::wstring_view steps;
    if (IsSimplePath(xpath, absolute, steps)) {
        std::vector<xmlNode*> found;
        FindAll(absolute ? reinterpret_cast<xmlNode*>(m_doc.get()) : m_node, steps, found);
        list.m_valid = true;
        list.m_nodes.reserve(found.size());
        for (xmlNode* node : found) list.m_nodes.push_back(Node(m_doc, node));
        return list;
    }
    XPathResult result;
    if (!Evaluate(m_doc.get(), m_node, xpath, result)) return list;
    list.m_valid = true;
    const xmlNodeSet* set = result.object->nodesetval;
    if (!set) return list;
    list.m_nodes.reserve(static_cast<size_t>(set->nodeNr));
    for (int i = 0; i < set->nodeNr; ++i)
        if (Selectable(set->nodeTab[i])) list.m_nodes.push_back(Node(m_doc, set->nodeTab[i]));
    return list;
}

// ---- NodeList ----

Node NodeList::Item(size_t index) const { return index < m_nodes.size() ? m_nodes[index] : Node(); }

// ---- Document ----

bool Document::LoadXml(std::wstring_view text) {
    InitLibrary();
    m_doc.reset();
    m_errorLine = 0;
    if (text.empty()) return false;
    std::string bytes = ToUtf8(text);
    NeutraliseEncodingDeclaration(bytes);
    if (bytes.size() > static_cast<size_t>(INT_MAX)) return false;

    std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> parser(xmlNewParserCtxt(),
                                                                      xmlFreeParserCtxt);
    if (!parser) return false;
    parser->sax->serror = NoteFirstErrorLine;
    int errorLine = 0;
    parser->_private = &errorLine;
    // No network, no DTD loading, no entity substitution (XML_PARSE_NOENT and
    // XML_PARSE_DTDLOAD stay off), nothing printed.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    xmlDoc* doc = xmlCtxtReadMemory(parser.get(), bytes.data(), static_cast<int>(bytes.size()),
                                    nullptr, "UTF-8", options);
    if (!doc || !parser->wellFormed || !xmlDocGetRootElement(doc)) {
        m_errorLine = errorLine > 0 ? errorLine : 1;
        xmlFreeDoc(doc);
        return false;
    }
    m_doc = std::shared_ptr<_xmlDoc>(doc, xmlFreeDoc);
    return true;
}

bool Document::SetProperty(std::wstring_view name, std::wstring_view value) {
    if (name == L"SelectionLanguage") return value == L"XPath";
    return false;
}

Node Document::DocumentNode() const {
    if (!m_doc) return Node();
    return Node(m_doc, reinterpret_cast<xmlNode*>(m_doc.get()));
}

std::string Document::SerializeUtf8() const {
    if (!m_doc) return std::string();
    std::unique_ptr<xmlBuffer, void (*)(xmlBufferPtr)> buffer(xmlBufferCreate(), xmlBufferFree);
    if (!buffer) return std::string();
    xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer.get(), "UTF-8", XML_SAVE_NO_DECL | XML_SAVE_NO_EMPTY);
    if (!save) return std::string();
    const long written = xmlSaveDoc(save, m_doc.get());
    xmlSaveClose(save);
    if (written < 0) return std::string();
    return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                       static_cast<size_t>(xmlBufferLength(buffer.get())));
}

bool Document::Save(std::wstring_view path) const {
    if (!m_doc || path.empty()) return false;
    const std::string bytes = SerializeUtf8();
    if (bytes.empty()) return false;
    return WriteFileAtomic(path, bytes);
}

}  // namespace plat::xml
