// Pieces shared by the libFuzzer targets: the check that stops the run with a
// message, the instrument's bytes as characters, a private temporary folder and
// a bounded reader of the input.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/Registry.h"
#include "platform/Text.h"

// A property that must hold whatever the input: when it does not, the run stops
// and libFuzzer keeps the input as a crash.
// (The temporary folder goes first: nothing is left of it.)
#define SVX_FUZZ_CHECK(cond)                                                              \
    do {                                                                                  \
        if (!(cond)) {                                                                    \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #cond); \
            svxfuzz::RemoveTempFolder();                                                  \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)

namespace svxfuzz {

inline std::string_view Bytes(const uint8_t* data, size_t size) {
    return std::string_view(reinterpret_cast<const char*>(data), size);
}

// The instrument's bytes, one character each (as the serial link hands them on).
inline std::wstring ByteChars(std::string_view bytes) {
    std::wstring text;
    text.reserve(bytes.size());
    for (char c : bytes) text += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return text;
}

// A host's text: UTF-8 where it is, else each byte as a Windows-1252 character.
inline std::wstring HostText(std::string_view bytes) {
    bool valid = false;
    std::wstring text = plat::FromUtf8(bytes, &valid);
    return valid ? text : plat::FromAnsi(bytes);
}

// The process's temporary folder (below), once made.
inline std::string& TempFolderPath() {
    static std::string path;
    return path;
}
inline void RemoveTempFolder() {
    std::error_code ignored;
    if (!TempFolderPath().empty()) std::filesystem::remove_all(TempFolderPath(), ignored);
}

// A folder of this process below $TMPDIR (or /tmp), removed at exit and when a
// property fails. Its path never holds "Bin", which the print bridge rewrites
// in the host's folder.
inline const std::string& TempFolder() {
    static const std::string folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern;
        for (int attempt = 0; pattern.empty() || pattern.find("Bin") != std::string::npos; ++attempt) {
            if (!pattern.empty()) rmdir(pattern.c_str());
            pattern = std::string(base && *base ? base : "/tmp") + "/svxfuzz.XXXXXX";
            if (attempt == 10 || mkdtemp(pattern.data()) == nullptr) {
                std::fprintf(stderr, "no temporary folder %s\n", attempt == 10 ? "without \"Bin\" in its path" : "");
                std::abort();
            }
        }
        TempFolderPath() = pattern;
        std::atexit(RemoveTempFolder);
        return pattern;
    }();
    return folder;
}

// Writes `bytes` to the file `name` of the temporary folder; its path.
inline std::string WriteTempFile(const char* name, std::string_view bytes) {
    const std::string path = TempFolder() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        std::perror("fopen");
        std::abort();
    }
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    std::fclose(f);
    return path;
}

// The targets never touch the user's registry.
inline void UsePrivateRegistry() { plat::reg::UseMemory(); }

// Reads the input piece by piece: a byte, or a text that runs to the next
// "\n--\n" (or to the end).
class Reader {
public:
    explicit Reader(std::string_view bytes) : m_rest(bytes) {}
    bool Empty() const { return m_rest.empty(); }
    uint8_t Byte() {
        if (m_rest.empty()) return 0;
        const uint8_t b = static_cast<uint8_t>(m_rest.front());
        m_rest.remove_prefix(1);
        return b;
    }
    std::string_view Piece() {
        static constexpr std::string_view kSeparator = "\n--\n";
        const size_t end = m_rest.find(kSeparator);
        std::string_view piece = m_rest.substr(0, end);
        m_rest.remove_prefix(end == std::string_view::npos ? m_rest.size() : end + kSeparator.size());
        return piece;
    }
    std::string_view Rest() {
        std::string_view rest = m_rest;
        m_rest = {};
        return rest;
    }

private:
    std::string_view m_rest;
};

}  // namespace svxfuzz
