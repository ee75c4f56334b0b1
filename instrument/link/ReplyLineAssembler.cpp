#include "instrument/link/ReplyLineAssembler.h"

const wchar_t* ReplyFaultText(ReplyFault fault)
{
    switch (fault) {
    case ReplyFault::None: return L"is a reply";
    case ReplyFault::Nul: return L"holds a NUL byte";
    case ReplyFault::Overrun: return L"is longer than the reply buffer";
    case ReplyFault::Incomplete: return L"stopped before its line end";
    case ReplyFault::CrLf: return L"has CR LF line ends";
    case ReplyFault::HungUp: return L"was cut off, the line hung up";
    }
    return L"is not a reply";
}

bool ReplyLineAssembler::Take(std::string_view bytes, char terminator, Result* result)
{
    const bool terminated = !bytes.empty() && bytes.back() == terminator;
    const bool full = !terminated && bytes.size() >= m_capacity;
    *result = Result{};
    if (m_discarding) {
        // Inside the rest of an over-long or incomplete line: nothing of it is a
        // reply, up to its terminator. Its fault is told once: an overrun at
        // the first silence or at the terminator, an incomplete line at once.
        if (terminated)
            m_discarding = false;
        if (!terminated && !bytes.empty())
            return false;
        if (!m_reported) {
            m_reported = true;
            result->fault = m_discardFault;
            return true;
        }
        if (terminated)
            return false;  // the line ended; the next read begins a new one
        result->silence = true;
        return true;
    }
    if (bytes.empty()) {
        result->silence = true;
        return true;
    }
    if (full) {
        m_discarding = true;
        m_reported = false;
        m_discardFault = ReplyFault::Overrun;
        return false;
    }
    if (!terminated) {
        m_discarding = true;
        m_reported = true;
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
