// The reader's line assembly (ReplyLineAssembler) over bytes that arrive in
// arbitrary pieces and at arbitrary times, read as the port reads them: one byte
// at a time up to the terminator, at most a buffer full, a read ending when no
// byte comes within the time-out.
//
// Input: byte 0 chooses the terminator (even CR, odd LF); byte 1 the buffer size
// (1 to 64, or the reader's 10240 when it is 0). Then pieces: a header byte whose
// low six bits give the piece's length and whose top bit puts a silence longer
// than the read time-out after it, then that many bytes. The end of the input is
// a silence.
//
// What must hold: each line of the stream is told once, in order: delivered
// when its bytes came without a silence inside, at most a buffer full with its
// terminator, without a NUL and (read to LF) not ending in CR LF; else refused
// for its own reason, as the bytes fed make it (see Expected). A silence is
// told only for a read that brought nothing.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "instrument/link/ReplyLineAssembler.h"

namespace {

constexpr size_t kReplyBuffer = 10240;

struct Piece {
    std::string bytes;
    bool silenceAfter;
};

// The reads of the port over the pieces.
std::vector<std::string> Reads(const std::vector<Piece>& pieces, char terminator, size_t capacity) {
    std::vector<std::string> reads;
    size_t piece = 0;
    size_t at = 0;
    while (piece < pieces.size()) {
        std::string read;
        bool timedOut = false;
        while (read.size() < capacity && (read.empty() || read.back() != terminator)) {
            if (at == pieces[piece].bytes.size()) {
                const bool silence = pieces[piece].silenceAfter;
                ++piece;
                at = 0;
                if (silence || piece == pieces.size()) {
                    timedOut = true;
                    break;
                }
                continue;
            }
            read += pieces[piece].bytes[at++];
        }
        reads.push_back(read);
        (void)timedOut;
    }
    reads.emplace_back();  // after the end, the port stays silent
    return reads;
}

// What the reader must make of each line of the stream, in order: the line
// itself, or the reason it is refused. A line runs to its terminator (the last
// one, to the end of the input). It overran when its first buffer full of bytes
// came without a silence inside and without its terminator; else it is
// incomplete when a silence fell before its terminator; else it is refused when
// it holds a NUL, or (read to LF) ends in CR LF.
struct Outcome {
    ReplyFault fault;
    std::string bytes;  // the line delivered (fault None)
    bool operator==(const Outcome&) const = default;
};

std::vector<Outcome> Expected(const std::vector<Piece>& pieces, char terminator, size_t capacity) {
    std::string stream;
    std::vector<bool> silenceAfter;  // after each byte of the stream
    for (const Piece& p : pieces) {
        for (char c : p.bytes) {
            stream += c;
            silenceAfter.push_back(false);
        }
        if (p.silenceAfter && !stream.empty()) silenceAfter.back() = true;
    }
    std::vector<Outcome> outcomes;
    for (size_t start = 0; start < stream.size();) {
        size_t end = stream.find(terminator, start);
        const bool terminated = end != std::string::npos;
        end = terminated ? end + 1 : stream.size();
        const std::string line = stream.substr(start, end - start);
        size_t beforeSilence = line.size() + 1;  // bytes of the line before its first silence
        for (size_t i = start; i < end; ++i)
            if (silenceAfter[i] && (i + 1 < end || !terminated)) {
                beforeSilence = i + 1 - start;
                break;
            }
        const bool fillsBuffer = terminated ? line.size() > capacity : line.size() >= capacity;
        if (fillsBuffer && beforeSilence >= capacity)
            outcomes.push_back({ReplyFault::Overrun, {}});
        else if (beforeSilence <= line.size())
            outcomes.push_back({ReplyFault::Incomplete, {}});
        else if (line.find('\0') != std::string::npos)
            outcomes.push_back({ReplyFault::Nul, {}});
        else if (terminator == '\n' && line.size() >= 2 && line[line.size() - 2] == '\r')
            outcomes.push_back({ReplyFault::CrLf, {}});
        else
            outcomes.push_back({ReplyFault::None, line});
        start = end;
    }
    return outcomes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    svxfuzz::Reader in(svxfuzz::Bytes(data, size));
    const char terminator = (in.Byte() & 1) == 0 ? '\r' : '\n';
    const uint8_t sizeByte = in.Byte();
    const size_t capacity = sizeByte == 0 ? kReplyBuffer : 1 + sizeByte % 64;

    std::vector<Piece> pieces;
    while (!in.Empty()) {
        const uint8_t header = in.Byte();
        Piece piece{std::string(), (header & 0x80) != 0};
        for (int i = 0; i < (header & 0x3F) && !in.Empty(); ++i) piece.bytes += static_cast<char>(in.Byte());
        pieces.push_back(std::move(piece));
    }
    if (pieces.empty()) return 0;
    pieces.back().silenceAfter = true;

    ReplyLineAssembler assembler(capacity);
    std::vector<Outcome> told;
    for (const std::string& read : Reads(pieces, terminator, capacity)) {
        SVX_FUZZ_CHECK(read.size() <= capacity);
        ReplyLineAssembler::Result result;
        if (!assembler.Take(read, terminator, &result)) continue;
        if (result.silence) {
            SVX_FUZZ_CHECK(result.fault == ReplyFault::None && result.bytes.empty() && read.empty());
            continue;
        }
        if (result.fault == ReplyFault::None) {
            SVX_FUZZ_CHECK(result.bytes == read);
        } else {
            SVX_FUZZ_CHECK(result.bytes.empty());
        }
        told.push_back({result.fault, result.bytes});
    }
    const std::vector<Outcome> expected = Expected(pieces, terminator, capacity);
    if (told != expected) {
        std::fprintf(stderr, "lines told / expected:\n");
        for (size_t i = 0; i < std::max(told.size(), expected.size()); ++i)
            std::fprintf(stderr, "  %zu: %ls | %ls\n", i, i < told.size() ? ReplyFaultText(told[i].fault) : L"-",
                         i < expected.size() ? ReplyFaultText(expected[i].fault) : L"-");
    }
    SVX_FUZZ_CHECK(told == expected);
    return 0;
}
