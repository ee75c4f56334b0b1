// The message boxes and the help window that the method editor asks for. The
// editor states what it wants shown; the shell that hosts it (the window layer,
// or a test) shows it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace editor {

// Message-box styles and answers, with the values the system gives them.
inline constexpr uint32_t MB_OK = 0x0;
inline constexpr uint32_t MB_ICONEXCLAMATION = 0x30;
inline constexpr uint32_t MB_ICONINFORMATION = 0x40;
inline constexpr uint32_t MB_TASKMODAL = 0x2000;
inline constexpr int IDOK = 1;

enum class MessageOwner : uint8_t {
    None,          // no owner window
    ActiveWindow,  // the active window of the calling thread
};

struct MessageRequest {
    std::wstring text;
    std::wstring caption;
    uint32_t style = MB_OK;
    MessageOwner owner = MessageOwner::None;
};

// Shows a message box and gives the button that closed it.
using MessageSink = std::function<int(const MessageRequest&)>;

// Opens HTML Help on `path` with the help-context command and `context`, with
// no owner window; true when a help window came back.
using HelpOpener = std::function<bool(const std::wstring& path, uint32_t context)>;

}  // namespace editor
