#include "instrument/link/ReplyLineAssembler.h"

const wchar_t* ReplyFaultText(ReplyFault fault)
{
    switch (fault) {
    case ReplyFault::None: return L"is a reply";
    case ReplyFault::Nul: return L"holds a NUL byte";
    case ReplyFault::Overrun: return L"is longer than the reply buffer";
    case ReplyFault::Incomplete: return L"stopped before its line end";
    case ReplyFault::CrLf: return L"has CR LF line ends";
    case ReplyFault::Misframed: return L"was read to the wrong line end";
    case ReplyFault::HungUp: return L"never came: the line hung up";
    }
    return L"is not a reply";
}

bool ReplyLineAssembler::Take(std::string_view bytes, char terminator, Result* result)
{
    const bool terminated = !bytes.empty() && bytes.back() == terminator;
    const bool full = !terminated && bytes.size() >= m_capacity;
    *result = Result{};
    if (m_discarding) {
        if (full)
            return false;  // still inside the over-long line
        if (bytes.empty()) {
            // The line ended in a silence: an overrun is reported now, the rest
            // of an incomplete line was reported already.
            m_discarding = false;
            if (m_discardFault == ReplyFault::Overrun)
                result->fault = ReplyFault::Overrun;
            else
                result->silence = true;
            return true;
        }
        if (!terminated)
            return false;  // another pause inside the same line
        m_discarding = false;
        result->fault = m_discardFault;
        return true;
    }
    if (bytes.empty()) {
        result->silence = true;
        return true;
    }
    if (full) {
        m_discarding = true;
        m_discardFault = ReplyFault::Overrun;
        return false;
    }
    if (!terminated) {
        m_discarding = true;
        m_discardFault = ReplyFault::Incomplete;
        result->fault = ReplyFault::Incomplete;
        return true;
    }
    if (bytes.find('\0') != std::string_view::npos) {
        result->fault = ReplyFault::Nul;
        return true;
    }
    if (terminator == '\n' && bytes.size() >= 2 && bytes[bytes.size() - 2] == '\r') {
        result->fault = ReplyFault::CrLf;
        return true;
    }
    result->bytes.assign(bytes);
    return true;
}
