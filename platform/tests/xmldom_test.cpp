// The XML DOM stand-in: loading, selection, node text and saving.
#include "platform/XmlDom.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/Files.h"
#include "platform/Text.h"
#include "testsupport/TestSupport.h"

namespace {

using plat::xml::Document;
using plat::xml::Node;
using plat::xml::NodeList;

TEST(XmlDomLoad, AcceptsWellFormedAndRefusesTheRest) {
    struct Case {
        const wchar_t* text;
        bool loads;
    };
    // The refused texts cover an unclosed tag, crossed tags, text without a root, two roots and an
    // undeclared entity. White space around the root is accepted.
    const Case cases[] = {
        {L"<a/>", true},
        {L"<a><b>1</b></a>", true},
        {L"  <a/>  ", true},
        {L"", false},
        {L"<a>", false},
        {L"<a><b></a></b>", false},
        {L"text only", false},
        {L"<a/><b/>", false},
        {L"<a>&undefined;</a>", false},
        {L"<a>\u0001</a>", false},  // a character XML does not allow
    };
    for (const Case& c : cases) {
        Document doc;
        EXPECT_EQ(doc.LoadXml(c.text), c.loads) << plat::ToUtf8(c.text);
        // The return value and the document's state must agree, since callers may test either one.
        EXPECT_EQ(doc.IsLoaded(), c.loads);
    }
}

TEST(XmlDomLoad, DeclaredEncodingPlaysNoPart) {
    // The text is already decoded into wide characters, so an encoding name has nothing left to
    // say. A parser that believed these would garble the text or refuse the unknown name.
    const wchar_t* declarations[] = {
        L"<?xml version=\"1.0\" encoding=\"UTF-16\"?>",
        L"<?xml version=\"1.0\" encoding='windows-1252'?>",
        L"<?xml version=\"1.0\" encoding=\"no-such-encoding\" standalone=\"yes\"?>",
        L"<?xml version=\"1.0\"?>",
    };
    for (const wchar_t* declaration : declarations) {
        Document doc;
        ASSERT_TRUE(doc.LoadXml(std::wstring(declaration) + L"<a>Gr\u00fc\u00df \u20ac \U0001F600</a>"))
            << plat::ToUtf8(declaration);
        EXPECT_EQ(doc.SelectSingleNode(L"/a").Text(), L"Gr\u00fc\u00df \u20ac \U0001F600");
    }
}

TEST(XmlDomLoad, FailedLoadEmptiesTheDocumentAndNewLoadReplacesIt) {
    Document doc;
    ASSERT_TRUE(doc.LoadXml(L"<first><x>1</x></first>"));
    ASSERT_TRUE(doc.LoadXml(L"<second/>"));
    EXPECT_TRUE(doc.SelectSingleNode(L"/first").IsNull());
    EXPECT_FALSE(doc.SelectSingleNode(L"/second").IsNull());
    // The failed load must not leave <second/> in place: selections give null afterwards, and so
    // does the document node.
    EXPECT_FALSE(doc.LoadXml(L"<broken>"));
    EXPECT_TRUE(doc.SelectSingleNode(L"/second").IsNull());
    EXPECT_TRUE(doc.DocumentNode().IsNull());
}

TEST(XmlDomLoad, AFailedLoadTellsTheLineOfItsFirstError) {
    const struct {
        const wchar_t* text;
        int line;
    } cases[] = {
        {L"<a>\n<b>\n</a>\n", 3},  // the mismatched end tag, not the end of the text
        {L"not XML", 1},
        {L"<a>\n\n<b x=1/></a>", 3},
        {L"<a/>", 0},
        {L"", 0},
    };
    plat::xml::Document doc;
    for (const auto& c : cases) {
        doc.LoadXml(c.text);
        EXPECT_EQ(doc.ErrorLine(), c.line) << plat::ToUtf8(c.text);
    }
}

TEST(XmlDomLoad, NodesOutliveTheContentTheyCameFrom) {
    Document doc;
    ASSERT_TRUE(doc.LoadXml(L"<a><b>old</b></a>"));
    // This node has to keep its own tree alive. The next load replaces the document's content, yet
    // the node must still read "old" and not follow to the new <b>.
    const Node b = doc.SelectSingleNode(L"/a/b");
    ASSERT_TRUE(doc.LoadXml(L"<a><b>new</b></a>"));
    EXPECT_EQ(b.Text(), L"old");
    EXPECT_EQ(doc.SelectSingleNode(L"/a/b").Text(), L"new");
}

// Nothing is read from outside the text: no external entity, no DTD, and no
// entity is substituted into the text.
TEST(XmlDomLoad, NoExternalEntitiesNoDtdNoSubstitution) {
    svxtest::TempDir dir;
    const std::string secret = dir.File("secret.txt");
    {
        // The file really exists and is closed, hence flushed, before any load. Otherwise a parser
        // that did open it might find nothing and the test would pass for the wrong reason.
        FILE* f = fopen(secret.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs("SECRET", f);
        fclose(f);
    }
    const std::wstring uri = plat::Widen("file://" + secret);
    // The address is used in two ways: here as an external entity referred to in the text, and
    // below as the document type's external subset.
    const std::wstring external = L"<!DOCTYPE a [<!ENTITY e SYSTEM \"" + uri + L"\">]><a>x&e;y</a>";
    const std::wstring dtd = L"<!DOCTYPE a SYSTEM \"" + uri + L"\"><a>x</a>";
    // Nested entities, where expanding &bigger; would give "xBIGBIGBIGy". The expected text is
    // "xy": the reference adds nothing, though the document still loads.
    const std::wstring internal =
        L"<!DOCTYPE a [<!ENTITY big \"BIG\"><!ENTITY bigger \"&big;&big;&big;\">]><a>x&bigger;y</a>";

    Document doc;
    ASSERT_TRUE(doc.LoadXml(external));
    EXPECT_EQ(doc.SelectSingleNode(L"/a").Text(), L"xy");
    ASSERT_TRUE(doc.LoadXml(dtd));
    EXPECT_EQ(doc.SelectSingleNode(L"/a").Text(), L"x");
    ASSERT_TRUE(doc.LoadXml(internal));
    EXPECT_EQ(doc.SelectSingleNode(L"/a").Text(), L"xy");
    EXPECT_EQ(doc.SerializeUtf8().find("SECRET"), std::string::npos);
}

TEST(XmlDomText, DescendantTextTrimmedOfXmlWhiteSpaceOnly) {
    struct Case {
        const wchar_t* xml;
        const wchar_t* text;
    };
    // Trimming touches the two ends of the joined text and not the spaces between its parts: "1 ",
    // "2 ", "3" and " 4" give "1 2 3 4". Comments and processing instructions add nothing, while
    // CDATA is taken literally.
    const Case cases[] = {
        {L"<a>150</a>", L"150"},
        {L"<a> \t\r\n 150 \n</a>", L"150"},
        {L"<a>1 <b>2 <c>3</c></b> 4</a>", L"1 2 3 4"},
        {L"<a><![CDATA[<raw> & ]]>x</a>", L"<raw> & x"},
        {L"<a>A&amp;B&lt;C&gt;&#65;&#x42;</a>", L"A&B<C>AB"},
        {L"<a><!-- note --><?pi data?>v</a>", L"v"},
        {L"<a></a>", L""},
        {L"<a>\u00a0x\u00a0</a>", L"\u00a0x\u00a0"},  // no-break space is not XML white space
        {L"<a>\u000bx</a>", nullptr},                   // VT is not even allowed
    };
    for (const Case& c : cases) {
        Document doc;
        // A null text marks a document that must be refused, so there is no node to read.
        if (!c.text) {
            EXPECT_FALSE(doc.LoadXml(c.xml));
            continue;
        }
        ASSERT_TRUE(doc.LoadXml(c.xml)) << plat::ToUtf8(c.xml);
        EXPECT_EQ(doc.SelectSingleNode(L"/a").Text(), c.text) << plat::ToUtf8(c.xml);
    }
}

TEST(XmlDomSelect, SingleNodesAndListsFromDocumentAndNode) {
    Document doc;
    ASSERT_TRUE(doc.LoadXml(L"<r><s><i>1</i><i>2</i><i>3</i></s><t><i>4</i></t></r>"));
    const Node s = doc.SelectSingleNode(L"/r/s");
    ASSERT_FALSE(s.IsNull());
    EXPECT_EQ(s.Name(), L"s");
    EXPECT_EQ(s.SelectSingleNode(L"i").Text(), L"1");      // relative: a child
    EXPECT_TRUE(s.SelectSingleNode(L"missing").IsNull());  // no match, no failure

    const NodeList relative = s.SelectNodes(L"i");
    ASSERT_FALSE(relative.IsNull());
    ASSERT_EQ(relative.Length(), 3u);
    // Items count from 0, so 2 is the last of three and 3 gives a null node instead of failing.
    EXPECT_EQ(relative.Item(2).Text(), L"3");
    EXPECT_TRUE(relative.Item(3).IsNull());

    // An absolute path selects from the root, whatever the context node.
    const Node t = doc.SelectSingleNode(L"/r/t");
    EXPECT_EQ(t.SelectNodes(L"/r/s/i").Length(), 3u);
    // Three <i> under <s> and one under <t> make 4. Searching from the context node <t> alone
    // would give 1.
    EXPECT_EQ(t.SelectNodes(L"//i").Length(), 4u);

    // A valid path without matches gives an empty list, not a null one. Callers can tell it from
    // an invalid expression, which gives null.
    const NodeList none = s.SelectNodes(L"nothing");
    EXPECT_FALSE(none.IsNull());
    EXPECT_EQ(none.Length(), 0u);
}

TEST(XmlDomSelect, InvalidExpressionsAndNullNodesGiveNull) {
    Document doc;
    // The namespace declaration gives the namespace axis below something to find, so its null
    // result does not come from an absence of nodes.
    ASSERT_TRUE(doc.LoadXml(L"<r xmlns:p=\"urn:x\"><i>1</i></r>"));
    // Some of these do not parse, such as the open predicate and "///". count() parses but yields
    // a number, and the namespace axis yields nodes that are not elements or text; both must give
    // null as well.
    for (const wchar_t* xpath : {L"", L"/r/[", L"count(/r/i)", L"/r/namespace::*", L"///"}) {
        EXPECT_TRUE(doc.SelectSingleNode(xpath).IsNull()) << plat::ToUtf8(xpath);
    }
    EXPECT_TRUE(doc.SelectNodes(L"/r/[").IsNull());
    EXPECT_TRUE(doc.SelectNodes(L"count(/r/i)").IsNull());
    EXPECT_EQ(doc.SelectNodes(L"/r/namespace::*").Length(), 0u);  // never handed out

    // A default-made node has no document behind it, so even an absolute path gives null, and
    // reading its text or name gives an empty string.
    const Node null;
    EXPECT_TRUE(null.SelectSingleNode(L"/r").IsNull());
    EXPECT_TRUE(null.SelectNodes(L"/r").IsNull());
    EXPECT_EQ(null.Text(), L"");
    EXPECT_EQ(null.Name(), L"");

    Document empty;
    EXPECT_TRUE(empty.SelectSingleNode(L"/r").IsNull());
    EXPECT_TRUE(empty.SelectNodes(L"/r").IsNull());
}

// Plain child paths are walked without the XPath engine; the axis form of the
// same path goes through the engine. Both must select the same nodes.
TEST(XmlDomSelect, PlainPathsAgreeWithTheXPathEngine) {
    // Unprefixed names in XPath 1.0 mean no namespace, so in the second text nothing matches, and
    // in the third /r/s/i finds "2" but not the "1" under p:s. In the last text /r/s/i must give
    // "3" alone, and /r/r/s/i gives "4".
    const wchar_t* texts[] = {
        L"<r><s><i>1</i><i>2</i></s><s><i>3</i></s><i>4</i></r>",
        L"<r xmlns=\"urn:x\"><s><i>1</i></s></r>",
        L"<r xmlns:p=\"urn:x\"><p:s><i>1</i></p:s><s><i>2</i></s></r>",
        L"<r><s.x-1><i_a>1</i_a></s.x-1></r>",
        // Names that begin alike are told apart.
        L"<r><ss><i>1</i></ss><s><ii>2</ii><i>3</i></s><r><s><i>4</i></s></r></r>",
    };
    struct Path {
        const wchar_t* plain;
        const wchar_t* axes;
    };
    // Each pair is one path in two spellings. Keep them equal when adding one, as the loop
    // compares the results with each other and not with fixed values.
    const Path paths[] = {
        {L"/r", L"/child::r"},
        {L"/r/s", L"/child::r/child::s"},
        {L"/r/s/i", L"/child::r/child::s/child::i"},
        {L"/r/i", L"/child::r/child::i"},
        {L"/s", L"/child::s"},
        {L"/r/s.x-1/i_a", L"/child::r/child::s.x-1/child::i_a"},
        {L"/r/ss/i", L"/child::r/child::ss/child::i"},
        {L"/r/s/ii", L"/child::r/child::s/child::ii"},
        {L"/r/r/s/i", L"/child::r/child::r/child::s/child::i"},
    };
    for (const wchar_t* text : texts) {
        Document doc;
        ASSERT_TRUE(doc.LoadXml(text)) << plat::ToUtf8(text);
        for (const Path& p : paths) {
            SCOPED_TRACE(plat::ToUtf8(std::wstring(text) + L" " + p.plain));
            const NodeList plain = doc.SelectNodes(p.plain);
            const NodeList axes = doc.SelectNodes(p.axes);
            ASSERT_FALSE(plain.IsNull());
            ASSERT_FALSE(axes.IsNull());
            ASSERT_EQ(plain.Length(), axes.Length());
            // Items are compared by position, so the two ways must also agree on the order of the
            // nodes.
            for (size_t i = 0; i < plain.Length(); ++i) EXPECT_EQ(plain.Item(i).Text(), axes.Item(i).Text());
            EXPECT_EQ(doc.SelectSingleNode(p.plain).Text(), doc.SelectSingleNode(p.axes).Text());
            // Needed beside the text check, because a null node also reads as empty text: a
            // missing node and an empty element would look alike.
            EXPECT_EQ(doc.SelectSingleNode(p.plain).IsNull(), doc.SelectSingleNode(p.axes).IsNull());
        }
        // Relative plain paths from a node.
        const Node r = doc.SelectSingleNode(L"/child::r");
        // In the text with the default namespace no <r> is found, so this node is null and both
        // spellings must then give lists of length 0.
        EXPECT_EQ(r.SelectNodes(L"s/i").Length(), r.SelectNodes(L"child::s/child::i").Length());
        EXPECT_EQ(r.SelectSingleNode(L"i").Text(), r.SelectSingleNode(L"child::i").Text());
    }
    // A character outside ASCII is never taken for an ASCII name, whatever its
    // sign as a wchar_t.
    Document upper;
    ASSERT_TRUE(upper.LoadXml(L"<r><A>1</A></r>"));
    // All three values end in the byte 0x41, which is "A". Cutting them to a byte would match <A>,
    // and the first two are negative where wchar_t is a signed 32-bit type, so a bare "less than
    // 128" test would let them through.
    for (const uint32_t value : {0xFFFFFF41u, 0x80000041u, 0x141u}) {
        const std::wstring path = L"/r/" + std::wstring(1, static_cast<wchar_t>(value));
        EXPECT_TRUE(upper.SelectSingleNode(path).IsNull()) << std::hex << value;
        EXPECT_EQ(upper.SelectNodes(path).Length(), 0u) << std::hex << value;
    }
    // Shows that <A> can be found by its real name, so the nulls above come from the odd
    // characters and not from the document.
    EXPECT_EQ(upper.SelectSingleNode(L"/r/A").Text(), L"1");

    Document doc;
    ASSERT_TRUE(doc.LoadXml(L"<r><s/></r>"));
    // A trailing slash makes the path invalid. It must not be read as /r, nor as a request for the
    // child <s/>, which is there to be found by mistake.
    EXPECT_TRUE(doc.SelectSingleNode(L"/r/").IsNull());
    EXPECT_TRUE(doc.SelectSingleNode(L"r//").IsNull());
    EXPECT_FALSE(doc.SelectSingleNode(L"//s").IsNull());
}

TEST(XmlDomProperty, OnlyXPathSelection) {
    Document doc;
    // The property is set with nothing loaded. Asking for the language in use succeeds, while
    // another language or an unsupported property is refused and not silently ignored.
    EXPECT_TRUE(doc.SetProperty(L"SelectionLanguage", L"XPath"));
    EXPECT_FALSE(doc.SetProperty(L"SelectionLanguage", L"XSLPattern"));
    EXPECT_FALSE(doc.SetProperty(L"ProhibitDTD", L"false"));
}

TEST(XmlDomSave, Utf8WithoutDeclarationAndReloadsUnchanged) {
    svxtest::TempDir dir;
    // The source declares UTF-16 although the saved bytes are UTF-8, so carrying the declaration
    // over would make the file contradict itself.
    const std::wstring text =
        L"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r><a>Gr\u00fc\u00dfe &amp; &lt;\u20ac&gt;</a><e></e></r>";
    Document doc;
    ASSERT_TRUE(doc.LoadXml(text));
    const std::wstring path = dir.WFile("saved.xml");
    ASSERT_TRUE(doc.Save(path));
    const std::string bytes = svxtest::ReadFile(dir.File("saved.xml"));
    // rfind with position 0 tests that the bytes start with "<r>", without searching further on.
    EXPECT_EQ(bytes.rfind("<r>", 0), 0u) << bytes;  // no declaration, no byte-order mark
    // The literal is split before "e" because e is a hex digit: "\x9Fe" would be read as one
    // escape that does not fit a char.
    EXPECT_NE(bytes.find("Gr\xC3\xBC\xC3\x9F" "e &amp; &lt;\xE2\x82\xAC&gt;"), std::string::npos) << bytes;
    // An empty element keeps its start and end tags and is not shortened to <e/>.
    EXPECT_NE(bytes.find("<e></e>"), std::string::npos) << bytes;

    bool valid = false;
    Document again;
    // valid starts out false, so it can become true only if FromUtf8 reports that the saved bytes
    // were proper UTF-8.
    ASSERT_TRUE(again.LoadXml(plat::FromUtf8(bytes, &valid)));
    EXPECT_TRUE(valid);
    EXPECT_EQ(again.SelectSingleNode(L"/r/a").Text(), L"Gr\u00fc\u00dfe & <\u20ac>");
}

TEST(XmlDomSave, NothingLoadedOrUnwritablePathFails) {
    svxtest::TempDir dir;
    Document doc;
    // Saving without a document must fail before it touches the disk, so no empty file may be left
    // behind.
    EXPECT_FALSE(doc.Save(dir.WFile("never.xml")));
    EXPECT_FALSE(plat::FileExists(dir.WFile("never.xml")));
    ASSERT_TRUE(doc.LoadXml(L"<r/>"));
    // The parent folders do not exist and Save must not create them. A document is loaded by now,
    // so the failure comes from the path.
    EXPECT_FALSE(doc.Save(dir.WFile("no/such/folder/x.xml")));
    EXPECT_FALSE(doc.Save(L""));
}

}  // namespace
