// XmlDom: the small read-only XML DOM that the documents load their text into.
//
// It stands in for the system DOM with the few services the documents use:
// loading a text held in memory, selecting nodes by XPath (single node and node
// list, from the document or from a node), reading a node's text and saving the
// document to a file.
//
//  - Loading never touches the network or the file system: no external entity,
//    no DTD is loaded, no entity is substituted. Parse errors are not printed;
//    they make the load fail. A failed load leaves the document empty.
//  - The text is handed over as characters, so an XML declaration that names an
//    encoding ("UTF-16", "windows-1252", ...) plays no part in reading it.
//  - A node's text is the text of all its descendants in document order, with
//    XML white space (space, TAB, CR, LF) trimmed at both ends. References to
//    entities other than the five predefined ones contribute nothing.
//  - Saving writes the document as UTF-8 without an XML declaration.
//
// Nodes and node lists are handles that keep the document content they came
// from alive, so a handle stays valid (and reads the old content) after the
// document has loaded another text.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct _xmlDoc;
struct _xmlNode;

namespace plat::xml {

class NodeList;

class Node {
public:
    Node() = default;

    bool IsNull() const { return m_node == nullptr; }
    explicit operator bool() const { return m_node != nullptr; }

    // Element name ("" for a null node and for the document node).
    std::wstring Name() const;
    // Descendant text, XML white space trimmed at both ends ("" for a null node).
    std::wstring Text() const;

    // The first node, in document order, that `xpath` selects with this node as
    // the context node; a null node when nothing matches, the expression is not
    // valid or this node is null. An absolute path selects from the root.
    Node SelectSingleNode(std::wstring_view xpath) const;
    // Every node that `xpath` selects, in document order; a null list when the
    // expression is not valid or this node is null, an empty list when nothing
    // matches.
    NodeList SelectNodes(std::wstring_view xpath) const;

private:
    friend class Document;
    friend class NodeList;
    Node(std::shared_ptr<_xmlDoc> doc, _xmlNode* node) : m_doc(std::move(doc)), m_node(node) {}

    std::shared_ptr<_xmlDoc> m_doc;
    _xmlNode* m_node = nullptr;
};

class NodeList {
public:
    NodeList() = default;  // a null list

    bool IsNull() const { return !m_valid; }
    explicit operator bool() const { return m_valid; }
    size_t Length() const { return m_nodes.size(); }
    // The node at `index`; a null node past the end.
    Node Item(size_t index) const;

private:
    friend class Node;
    bool m_valid = false;
    std::vector<Node> m_nodes;
};

class Document {
public:
    Document() = default;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Parses `text`, replacing what the document held. False (and the document
    // empty) when the text is empty or not well-formed.
    bool LoadXml(std::wstring_view text);
    bool IsLoaded() const { return m_doc != nullptr; }
    // The line of the first error of the last LoadXml that failed on a text that
    // is not well-formed; 0 after a load that did not fail that way.
    int ErrorLine() const { return m_errorLine; }

    // The DOM's settable properties. "SelectionLanguage" accepts "XPath" (the
    // only language there is); anything else is refused with false.
    bool SetProperty(std::wstring_view name, std::wstring_view value);

    // The document node (a null node when nothing is loaded).
    Node DocumentNode() const;
    // Selection from the document node (see Node).
    Node SelectSingleNode(std::wstring_view xpath) const { return DocumentNode().SelectSingleNode(xpath); }
    NodeList SelectNodes(std::wstring_view xpath) const { return DocumentNode().SelectNodes(xpath); }

    // The document as UTF-8 without a declaration, empty elements written as a
    // start and an end tag ("<a></a>"); "" when nothing is loaded.
    std::string SerializeUtf8() const;
    // Writes SerializeUtf8() to `path` (a Windows-style or POSIX path),
    // replacing the file atomically. False when nothing is loaded or the file
    // cannot be written.
    bool Save(std::wstring_view path) const;

private:
    std::shared_ptr<_xmlDoc> m_doc;
    int m_errorLine = 0;
};

}  // namespace plat::xml
