// RegFile: the registry's key tree and its .reg text form.
//
// A key keeps its subkeys and values in the order they were added; names keep
// their spelling and are found without regard to ASCII case. The text form is
// what regedit exports ("Windows Registry Editor Version 5.00", one [key]
// section per key, "name"="text", @= for the default value, dword:xxxxxxxx,
// hex:.. and hex(N):.. for raw values, wrapped with "\" as regedit wraps them).
// Internal to the registry (platform/Registry.cpp); not a public interface.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Registry.h"

namespace plat::reg::file {

// Limits that keep a hostile file (or a runaway writer) from exhausting memory.
constexpr size_t kMaxFileBytes = 16u << 20;    // the whole file
constexpr size_t kMaxDepth = 512;              // key components below a root
constexpr size_t kMaxKeyNameChars = 255;       // one key component
constexpr size_t kMaxValueNameChars = 16383;
constexpr size_t kMaxEntries = 1u << 18;       // keys + values of the whole tree

class Key {
public:
    explicit Key(std::wstring name = {}) : m_name(std::move(name)) {}
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    const std::wstring& Name() const { return m_name; }

    Key* Child(std::wstring_view name) const;
    // The child called `name`, added (last) when missing; `added` tells which.
    Key& AddChild(std::wstring_view name, bool& added);
    // Removes the child and everything below it; gives the number of entries
    // (keys and values) removed, 0 when there was no such child.
    size_t RemoveChild(std::wstring_view name);
    const std::vector<std::unique_ptr<Key>>& Children() const { return m_children; }

    const Value* FindValue(std::wstring_view name) const;
    // Sets (or adds, last) the value; true when it was added.
    bool SetValue(std::wstring_view name, Value value);
    bool RemoveValue(std::wstring_view name);
    const std::vector<std::pair<std::wstring, Value>>& Values() const { return m_values; }

    // This key's values and every key and value below it.
    size_t CountBelow() const;
    // Removes every subkey and value.
    void Clear();

private:
    std::wstring m_name;
    std::vector<std::unique_ptr<Key>> m_children;
    std::unordered_map<std::wstring, Key*> m_childIndex;           // lower-case name
    std::vector<std::pair<std::wstring, Value>> m_values;
    std::unordered_map<std::wstring, size_t> m_valueIndex;        // lower-case name -> position
};

// How a file was written, so that a rewrite keeps it: its encoding, its line
// ends and which root's sections come first.
struct Form {
    enum class Encoding { Utf8, Utf8Bom, Utf16Bom };
    Encoding encoding = Encoding::Utf8;
    bool crlf = false;
    bool userFirst = false;  // the first key section is under HKEY_CURRENT_USER

    bool operator==(const Form&) const = default;
};

struct Tree {
    Key machine{L"HKEY_LOCAL_MACHINE"};
    Key user{L"HKEY_CURRENT_USER"};
    size_t entries = 0;  // keys and values below the two roots
    Form form;           // of the file read; a new file is UTF-8 with LF

    void Clear();
};

// True when `text` may be stored in the file: no NUL, CR or LF.
bool IsStorableText(std::wstring_view text);

// Parses a .reg file (UTF-8 with or without BOM, or UTF-16LE with BOM) into
// `tree`, noting its form. False with `error` ("line 12: ...") when the text is
// not one.
bool Parse(std::string_view bytes, Tree& tree, std::wstring& error);

// The .reg text of `tree` in `tree.form`: each key after its parent, the
// sections of one root together, the root that came first in the file first
// (HKEY_CLASSES_ROOT sections are written as the machine's Software\Classes).
std::string Write(const Tree& tree);

}  // namespace plat::reg::file
