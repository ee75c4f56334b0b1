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
// What must hold: the replies delivered are exactly the whole lines of the
// stream, in order, each once: a line whose bytes came without a silence inside,
// of at most a buffer full with its terminator, without a NUL, and (read to LF)
// not ending in CR LF. No fault is told for a whole line.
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
    return reads;
}

// The whole lines of the stream.
std::vector<std::string> WholeLines(const std::vector<Piece>& pieces, char terminator, size_t capacity) {
    std::vector<std::string> lines;
    std::string line;
    bool broken = false;  // a silence fell inside the line
    for (const Piece& p : pieces) {
        for (char c : p.bytes) {
            line += c;
            if (c == terminator) {
                const bool fits = line.size() <= capacity;
                const bool nul = line.find('\0') != std::string::npos;
                const bool crlf = terminator == '\n' && line.size() >= 2 && line[line.size() - 2] == '\r';
                if (!broken && fits && !nul && !crlf) lines.push_back(line);
                line.clear();
                broken = false;
            }
        }
        if (p.silenceAfter && !line.empty()) broken = true;
    }
    return lines;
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
    std::vector<std::string> delivered;
    for (const std::string& read : Reads(pieces, terminator, capacity)) {
        SVX_FUZZ_CHECK(read.size() <= capacity);
        ReplyLineAssembler::Result result;
        if (!assembler.Take(read, terminator, &result)) continue;
        if (!result.bytes.empty()) {
            SVX_FUZZ_CHECK(result.fault == ReplyFault::None);
            SVX_FUZZ_CHECK(!result.silence);
            SVX_FUZZ_CHECK(result.bytes == read);
            delivered.push_back(result.bytes);
        }
    }
    SVX_FUZZ_CHECK(delivered == WholeLines(pieces, terminator, capacity));
    return 0;
}
