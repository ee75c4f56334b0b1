// ReplyLineAssembler: what the reader makes of the pieces the port reads for one
// request. A read of the port ends at its terminator, when the buffer is full or
// when no byte arrives within the read time-out; the assembler turns those
// pieces into whole reply lines and into the faults that are not answers:
//   - a line that fills the buffer without its terminator is over-long: the rest
//     of it is discarded up to its terminator, and the overrun is reported once,
//     at the terminator or at the first silence before it;
//   - a line that stops arriving before its terminator is incomplete: it is
//     reported at once, and the rest of it, should it still come, is discarded
//     up to its terminator;
//   - a line that holds a NUL byte is not an answer;
//   - a multi-line reply (read to LF) whose LF follows a CR ends in CR LF, so its
//     first line may have been taken for the whole: not an answer either.
// A reply line is therefore always one whole line within the buffer, and no line
// is delivered twice. The assembler has no port and no clock; the reader starts
// it afresh for every request.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

enum class ReplyFault {
    None,
    Nul,         // the line holds a NUL byte
    Overrun,     // the line was longer than the buffer
    Incomplete,  // the line stopped before its terminator
    CrLf,        // a multi-line reply with CR LF line ends
    HungUp,      // the line hung up while the reply was awaited
};

// "holds a NUL byte", "is longer than 10240 bytes", ...: the diagnosis words.
const wchar_t* ReplyFaultText(ReplyFault fault);

class ReplyLineAssembler {
public:
    explicit ReplyLineAssembler(size_t capacity) : m_capacity(capacity) {}

    struct Result {
        std::string bytes;  // the line with its terminator; empty for a fault or a silence
        ReplyFault fault = ReplyFault::None;
        bool silence = false;  // nothing arrived within the read time-out
    };

    // One read's bytes (at most the capacity), read up to `terminator`. True and
    // `*result` filled when the read ends a reply, a fault or a silence; false
    // while the rest of an over-long or incomplete line is being discarded.
    bool Take(std::string_view bytes, char terminator, Result* result);
    // Forgets a line being discarded.
    void Reset() { m_discarding = false; }
    bool IsDiscarding() const { return m_discarding; }

private:
    size_t m_capacity;
    bool m_discarding = false;
    bool m_reported = false;  // the discarded line's fault was told
    ReplyFault m_discardFault = ReplyFault::None;
};
