// The reader's line assembly: whole lines pass, the rest is told as a fault once.
#include "instrument/link/ReplyLineAssembler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the assembler made of a sequence of reads: "line:<bytes>", "fault:<n>",
// "silence", or nothing while it discards.
std::vector<std::string> Assemble(const std::vector<std::string>& reads, char terminator, size_t capacity)
{
    // A single assembler takes all the reads, because whether it is discarding carries over from
    // one read to the next.
    ReplyLineAssembler assembler(capacity);
    std::vector<std::string> out;
    for (const std::string& read : reads) {
        ReplyLineAssembler::Result result;
        // False means there is nothing to report for this read, so a discarded piece leaves no
        // entry in the output.
        if (!assembler.Take(read, terminator, &result))
            continue;
        if (result.silence)
            out.push_back("silence");
        else if (result.fault != ReplyFault::None)
            out.push_back("fault:" + std::to_string(static_cast<int>(result.fault)));
        else
            out.push_back("line:" + result.bytes);
    }
    return out;
}

// Built by count, since a string made from the literal "\0" would be empty.
const std::string kNul(1, '\0');
const std::string kOverrun = "fault:" + std::to_string(static_cast<int>(ReplyFault::Overrun));
const std::string kIncomplete = "fault:" + std::to_string(static_cast<int>(ReplyFault::Incomplete));
const std::string kHasNul = "fault:" + std::to_string(static_cast<int>(ReplyFault::Nul));
const std::string kCrLf = "fault:" + std::to_string(static_cast<int>(ReplyFault::CrLf));

}  // namespace

TEST(ReplyLineAssembler, WholeLinesPassAndEverythingElseIsAFaultToldOnce)
{
    struct Case {
        const char* name;
        std::vector<std::string> reads;
        char terminator;
        // A read that fills the capacity without a terminator is over-long: with 4, "ABC\r" passes
        // and "ABCD" starts discarding. The pieces up to the next terminator belong to the same
        // line and bring no second fault.
        size_t capacity;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"a line", {"CN 1,2\r"}, '\r', 16, {"line:CN 1,2\r"}},
        {"a line of exactly the buffer", {"ABC\r"}, '\r', 4, {"line:ABC\r"}},
        {"nothing came", {""}, '\r', 16, {"silence"}},
        {"over-long, its end in the next read", {"ABCD", "EF\r", "OK\r"}, '\r', 4, {kOverrun, "line:OK\r"}},
        {"over-long, a silence before its end", {"ABCD", "", "EF\r", "OK\r"}, '\r', 4,
         {kOverrun, "line:OK\r"}},
        {"over-long over several buffers", {"ABCD", "EFGH", "IJ\r"}, '\r', 4, {kOverrun}},
        {"stopped before its end, the rest dropped", {"CN 1", "", ",2\r", "OK\r"}, '\r', 16,
         {kIncomplete, "silence", "line:OK\r"}},
        {"a NUL inside", {"CN" + kNul + "1\r"}, '\r', 16, {kHasNul}},
        {"multi-line reply with CR LF", {"PPC 1\r\n"}, '\n', 64, {kCrLf}},
        {"multi-line reply with CR inside", {"PPC 1\rPPC 2\n"}, '\n', 64, {"line:PPC 1\rPPC 2\n"}},
        {"a CR LF ends a CR line whole", {"CN 1\r"}, '\r', 64, {"line:CN 1\r"}},
    };
    // Comparing the whole list also catches a fault told twice or a dropped piece that was
    // reported.
    for (const Case& c : cases)
        EXPECT_EQ(Assemble(c.reads, c.terminator, c.capacity), c.expected) << c.name;
}

TEST(ReplyLineAssembler, ResetForgetsALineBeingDiscarded)
{
    ReplyLineAssembler assembler(4);
    ReplyLineAssembler::Result result;
    // Four bytes fill the buffer without a terminator, so the call has no result yet and the
    // assembler waits for the end of the line.
    EXPECT_FALSE(assembler.Take("ABCD", '\r', &result));
    EXPECT_TRUE(assembler.IsDiscarding());
    // Without the reset, "OK\r" would count as the tail of the over-long line and would not be
    // passed on.
    assembler.Reset();
    ASSERT_TRUE(assembler.Take("OK\r", '\r', &result));
    EXPECT_EQ(result.bytes, "OK\r");
}
