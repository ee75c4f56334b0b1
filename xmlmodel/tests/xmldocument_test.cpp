// CXMLDocument: the text builder's limit and escaping, the DOM reader and the
// file reader.
#include "xmlmodel/XMLDocument.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/Files.h"
#include "platform/Text.h"
#include "xmlmodel/CustomException.h"
#include "xmlmodel/tests/TraceCapture.h"

namespace {

// Brings the text to exactly `length` characters (at least 7) with one element.
void FillTo(CXMLDocument& doc, int length) {
    // Clearing first makes the result independent of earlier content, including what an overflow
    // left behind.
    doc.Clear();
    // "<p>" and "</p>" take seven characters, so a length of 10494 needs 10487 times "x".
    doc.AddElement(L"p", std::wstring(static_cast<size_t>(length - 7), L'x'));
    ASSERT_EQ(doc.GetLength(), length);
}

// The kinds of piece whose written size is checked against the limit. The last two differ from Add
// in that the value's own length is not the length it takes up in the text.
enum class Piece { Start, End, Add, AddEscaped, AddDropped };

// Appends a piece of `size` characters once written.
void AppendPiece(CXMLDocument& doc, Piece piece, int size) {
    switch (piece) {
    // The angle brackets take two characters: size 5 gives "<sss>". An end tag has a slash as
    // well, so size 6 gives "</eee>".
    case Piece::Start: doc.StartElement(std::wstring(static_cast<size_t>(size - 2), L's')); break;
    case Piece::End: doc.EndElement(std::wstring(static_cast<size_t>(size - 3), L'e')); break;
    case Piece::Add: doc.AddElement(L"a", std::wstring(static_cast<size_t>(size - 7), L'v')); break;
    // "&" is written as "&amp;": five characters each.
    case Piece::AddEscaped: doc.AddElement(L"a", std::wstring(static_cast<size_t>((size - 7) / 5), L'&')); break;
    // Dropped characters take no room.
    case Piece::AddDropped:
        // For size 10 the value has 53 characters, three "v" and fifty that are dropped. Counting
        // the raw value would raise an overflow where the written text still fits.
        doc.AddElement(L"a", std::wstring(static_cast<size_t>(size - 7), L'v') + std::wstring(50, L'\x01'));
        break;
    }
}

TEST(XMLDocumentLimit, TextHoldsAtMost10499Characters) {
    struct Case {
        Piece piece;
        int size;
        int before;
        bool fits;
    };
    // Each pair of rows sits on both sides of the limit: 10494 + 5 = 10499 fits, 10495 + 5 = 10500
    // does not. The sizes for AddEscaped must be seven plus a multiple of five, as in 17 for two
    // ampersands, or the division in AppendPiece gives a shorter piece than stated. The last row
    // starts from a text that is already full.
    const Case cases[] = {
        {Piece::Start, 5, 10494, true},     {Piece::Start, 5, 10495, false},
        {Piece::End, 6, 10493, true},       {Piece::End, 6, 10494, false},
        {Piece::Add, 20, 10479, true},      {Piece::Add, 20, 10480, false},
        {Piece::AddEscaped, 17, 10482, true}, {Piece::AddEscaped, 17, 10483, false},
        {Piece::AddDropped, 10, 10489, true}, {Piece::AddDropped, 10, 10490, false},
        {Piece::Start, 3, 10496, true},     {Piece::Start, 3, 10499, false},
    };
    // One document serves all cases, so each case after an overflow also shows that the object can
    // be used again.
    CXMLDocument doc;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "piece " << static_cast<int>(c.piece) << " before " << c.before);
        FillTo(doc, c.before);
        std::wstring before;
        doc.GetText(before);
        if (c.fits) {
            EXPECT_NO_THROW(AppendPiece(doc, c.piece, c.size));
            EXPECT_EQ(doc.GetLength(), c.before + c.size);
            EXPECT_LE(doc.GetLength(), CXMLDocument::kMaxTextLength);
        } else {
            // An overflow is reported by an exception with code 0 and an empty function name. An
            // exception of another type is not caught here and fails the test.
            try {
                AppendPiece(doc, c.piece, c.size);
                ADD_FAILURE() << "no overflow raised";
            } catch (const CCustomException& e) {
                EXPECT_EQ(e.GetCode(), 0);
                EXPECT_EQ(e.GetFunctionName(), L"");
            }
            // Nothing of the piece was appended.
            std::wstring after;
            // An element is appended whole or not at all. With 20 characters after 10480, the
            // opening tag "<a>" would still fit by itself, but it must not be left in the text.
            doc.GetText(after);
            EXPECT_EQ(after, before);
        }
    }
    // Clear starts afresh after an overflow.
    doc.Clear();
    doc.StartElement(L"r");
    std::wstring text;
    doc.GetText(text);
    EXPECT_EQ(text, L"<r>");
}

TEST(XMLDocumentBuild, PiecesConcatenateWithoutWhiteSpace) {
    CXMLDocument doc;
    doc.StartElement(L"Pneumatics");
    doc.AddElement(L"Column", L"25.0");
    // An empty value gives a start and an end tag, not the short form "<Alarm/>".
    doc.AddElement(L"Alarm", L"");
    doc.EndElement(L"Pneumatics");
    std::wstring text;
    ASSERT_TRUE(doc.GetText(text));
    EXPECT_EQ(text, L"<Pneumatics><Column>25.0</Column><Alarm></Alarm></Pneumatics>");
    std::wstring again;
    doc.GetText(again);  // GetText does not change the buffer
    EXPECT_EQ(again, text);
}

// Values: "&", "<", ">" become entity references, characters that XML 1.0 does
// not allow are dropped, everything else is copied; every built text parses
// again and reads back the value.
TEST(XMLDocumentBuild, EscapingAndForbiddenCharactersAlwaysParseAgain) {
    // value goes into AddElement, written is what must stand between the tags, and readBack is
    // what the DOM reader returns after parsing.
    struct Case {
        std::wstring value;
        std::wstring written;
        std::wstring readBack;
    };
    // Input is taken as plain text, so "&amp;" is escaped once more and reads back as the same
    // five characters. The value with the zero character needs its explicit length of 8, since the
    // string would otherwise end after "nul". Halves of a surrogate pair are dropped when they
    // stand alone, while a complete character beyond U+FFFF is kept.
    const Case cases[] = {
        {L"150", L"150", L"150"},
        {L"A&B<C", L"A&amp;B&lt;C", L"A&B<C"},
        {L"a>b", L"a&gt;b", L"a>b"},
        {L"&amp;", L"&amp;amp;", L"&amp;"},
        {L"]]>", L"]]&gt;", L"]]>"},
        {L"\"quoted\" 'x'", L"\"quoted\" 'x'", L"\"quoted\" 'x'"},
        {L"x\x01y\x08z\x0B\x0C\x1F!", L"xyz!", L"xyz!"},
        {std::wstring(L"nul\0byte", 8), L"nulbyte", L"nulbyte"},
        {L"a\tb\nc", L"a\tb\nc", L"a\tb\nc"},
        {L"\uFFFEx\uFFFF", L"x", L"x"},
        {std::wstring(1, static_cast<wchar_t>(0xD800)) + L"lone" + std::wstring(1, static_cast<wchar_t>(0xDFFF)), L"lone",
         L"lone"},
        {L"\x7F\x80\x9F\u00e9\u20ac\uFFFD\U0001F600", L"\x7F\x80\x9F\u00e9\u20ac\uFFFD\U0001F600",
         L"\x7F\x80\x9F\u00e9\u20ac\uFFFD\U0001F600"},
        {L"\x01\x02", L"", L""},
    };
    for (const Case& c : cases) {
        CXMLDocument doc;
        doc.StartElement(L"r");
        doc.AddElement(L"v", c.value);
        doc.EndElement(L"r");
        std::wstring text;
        doc.GetText(text);
        EXPECT_EQ(text, L"<r><v>" + c.written + L"</v></r>") << plat::ToUtf8(c.written);
        ASSERT_TRUE(doc.Load(text)) << plat::ToUtf8(text);
        plat::xml::Node r;
        doc.GetNode(L"/r", r);
        // GetElementValue leaves its output alone when the child is missing. The marker thus tells
        // a missing element from an empty one, which matters for the last case, whose value is
        // dropped entirely.
        std::wstring read = L"unread";
        doc.GetElementValue(r, L"v", read);
        EXPECT_EQ(read, c.readBack) << plat::ToUtf8(c.written);
    }
}

TEST(XMLDocumentRead, LoadSelectAndReadChildren) {
    CXMLDocument doc;
    plat::xml::Node node;
    EXPECT_TRUE(doc.GetNode(L"/a", node));  // no DOM yet: output as it was
    EXPECT_TRUE(node.IsNull());
    EXPECT_FALSE(doc.Load(L""));
    ASSERT_TRUE(doc.Load(L"<a><b>first</b></a>"));
    EXPECT_TRUE(doc.SetProperty(L"SelectionLanguage", L"XPath"));
    ASSERT_TRUE(doc.Load(L"<a><b>second</b><c> spaced </c></a>"));

    doc.GetNode(L"/a", node);
    ASSERT_FALSE(node.IsNull());
    std::wstring value = L"kept";
    // The return value is true even without such a child, so a caller has to preset the output to
    // notice that nothing was found.
    EXPECT_TRUE(doc.GetElementValue(node, L"missing", value));
    EXPECT_EQ(value, L"kept");
    doc.GetElementValue(node, L"b", value);
    // Getting "second" shows that a later Load replaces the earlier document.
    EXPECT_EQ(value, L"second");
    doc.GetElementValue(node, L"missing", value);
    EXPECT_EQ(value, L"second");  // left as the earlier call set it
    doc.GetElementValue(node, L"c", value);
    // White space around an element's text is trimmed.
    EXPECT_EQ(value, L"spaced");
    // A null node is treated like a missing child: the output stays as it was.
    doc.GetElementValue(plat::xml::Node(), L"b", value);
    EXPECT_EQ(value, L"spaced");

    plat::xml::Node missing;
    EXPECT_TRUE(doc.GetNode(L"/a/nothing", missing));  // no match is no failure
    EXPECT_TRUE(missing.IsNull());
    doc.GetNode(L"/first", missing);
    EXPECT_TRUE(missing.IsNull());  // the second load replaced the first
}

TEST(XMLDocumentRead, NodeLists) {
    CXMLDocument doc;
    ASSERT_TRUE(doc.Load(L"<r><e><i>0</i><i>1</i></e></r>"));
    plat::xml::Node e;
    doc.GetNode(L"/r/e", e);
    plat::xml::NodeList list;
    int count = -1;
    // A null context node is refused although the path is absolute, and so is a malformed path
    // below. In both cases count keeps its earlier value.
    EXPECT_FALSE(doc.GetComplexNode(L"/r/e/i", plat::xml::Node(), list, count));
    EXPECT_EQ(count, -1);
    EXPECT_FALSE(doc.GetComplexNode(L"/r/[", e, list, count));
    EXPECT_EQ(count, -1);
    ASSERT_TRUE(doc.GetComplexNode(L"/r/e/i", e, list, count));
    ASSERT_EQ(count, 2);
    plat::xml::Node item;
    // Indexes start at 0, so 1 is the second and last of the two items; 2 and -1 are out of range.
    ASSERT_TRUE(doc.GetComplexModeElementByIndex(1, list, item));
    EXPECT_EQ(item.Text(), L"1");
    EXPECT_FALSE(doc.GetComplexModeElementByIndex(2, list, item));
    EXPECT_FALSE(doc.GetComplexModeElementByIndex(-1, list, item));
    EXPECT_FALSE(doc.GetComplexModeElementByIndex(0, plat::xml::NodeList(), item));
}

// GoogleTest creates a new fixture for every test, so the captured messages and the directory
// belong to one test alone.
class XMLDocumentFile : public testing::Test {
protected:
    // Binary mode keeps the bytes exactly as given. The file name is fixed, so each call replaces
    // the content of the one before, and a case must be read before the next is written.
    std::wstring Write(const std::string& bytes) {
        const std::string path = m_dir.File("file.xml");
        FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return plat::FromUtf8(path);
    }
    svxxmltest::TraceCapture m_trace;
    svxtest::TempDir m_dir;
};

TEST_F(XMLDocumentFile, ReadsUtf8FirstThenWindows1252) {
    struct Case {
        std::string bytes;
        bool result;
        std::wstring text;
    };
    // The text is decoded but not parsed, which is why "ab" succeeds. One byte that is not valid
    // UTF-8 makes the whole content Windows-1252: \xE9 before a space is no UTF-8 sequence, so
    // \x80 becomes the euro sign. A leading byte order mark is removed in either case, and the
    // text ends at the first zero byte.
    const Case cases[] = {
        {"", false, L""},
        {"<", false, L""},
        {"ab", true, L"ab"},  // two bytes are enough
        {"<a>x</a>", true, L"<a>x</a>"},
        {"\xEF\xBB\xBF<a>\xC3\xA9\xE2\x82\xAC</a>", true, L"<a>\u00e9\u20ac</a>"},
        {"<a>\xC3\xA9\xF0\x9F\x98\x80</a>", true, L"<a>\u00e9\U0001F600</a>"},
        {"<a>\xE9 \x80\x9F</a>", true, L"<a>\u00e9 \u20ac\u0178</a>"},
        {"\xEF\xBB\xBF<a>\xE9</a>", true, L"<a>\u00e9</a>"},
        {std::string("<a/>\0junk", 9), true, L"<a/>"},
    };
    for (const Case& c : cases) {
        CXMLDocument doc;
        // The old content must disappear even when loading fails, so the two short inputs expect
        // an empty string.
        std::wstring out = L"previous";
        EXPECT_EQ(doc.LoadFile(out, Write(c.bytes)), c.result) << c.bytes;
        EXPECT_EQ(out, c.text) << c.bytes;
    }
    EXPECT_TRUE(m_trace.Contains("CXMLDocument::LoadFile: MethodFile open successfully"));
    EXPECT_TRUE(m_trace.Contains("CXMLDocument::LoadFile: File successfully load"));
}

TEST_F(XMLDocumentFile, MissingFileGivesEmptyTextAndATraceLine) {
    CXMLDocument doc;
    std::wstring out = L"previous";
    EXPECT_FALSE(doc.LoadFile(out, m_dir.WFile("missing.xml")));
    EXPECT_EQ(out, L"");
    // Comparing the full list also rules out a success message after the failed open.
    EXPECT_EQ(m_trace.Messages(), std::vector<std::string>{"CXMLDocument::LoadFile: MethodFile open failed"});
}

TEST_F(XMLDocumentFile, SaveWritesTheLoadedDocument) {
    CXMLDocument doc;
    EXPECT_TRUE(doc.SaveDOMDoc(m_dir.WFile("none.xml")));  // no DOM: nothing written, nothing reported
    EXPECT_FALSE(plat::FileExists(m_dir.WFile("none.xml")));
    ASSERT_TRUE(doc.Load(L"<r><v>Gr\u00fc\u00df</v></r>"));
    doc.SaveDOMDoc(m_dir.WFile("saved.xml"));
    std::wstring text;
    ASSERT_TRUE(doc.LoadFile(text, m_dir.WFile("saved.xml")));
    // Trailing white space in the saved file is ignored; the rest must match exactly, so an XML
    // declaration in front would fail the check.
    EXPECT_EQ(plat::TrimRight(text), L"<r><v>Gr\u00fc\u00df</v></r>");
}

}  // namespace
