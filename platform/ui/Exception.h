// The framework's exceptions (CException and the kinds the editor's guards
// name).
//
// FrameworkException carries a message; ErrorMessage(max) gives at most `max`
// characters of it (GetErrorMessage with a buffer of max + 1). Allocation
// failures are std::bad_alloc here, which plays the part of the framework's
// memory exception; MemoryException exists for code that raises it itself.
// Raised by this layer: NotSupportedException when DDX_Control cannot attach a
// control. Calls into ActiveX controls report failures as HRESULTs instead of
// throwing (ControlContainer.h).
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/Text.h"

namespace plat::ui {

class FrameworkException : public std::runtime_error {
public:
    explicit FrameworkException(std::wstring_view message)
        : std::runtime_error(plat::ToUtf8(message)), m_message(message) {}
    std::wstring ErrorMessage(size_t maxChars) const { return m_message.substr(0, maxChars); }
    const std::wstring& Message() const { return m_message; }

private:
    std::wstring m_message;
};

class MemoryException : public FrameworkException {
public:
    MemoryException() : FrameworkException(L"Out of memory.") {}
};

class ResourceException : public FrameworkException {
public:
    ResourceException() : FrameworkException(L"A required resource was unavailable.") {}
};

class NotSupportedException : public FrameworkException {
public:
    using FrameworkException::FrameworkException;
};

}  // namespace plat::ui
