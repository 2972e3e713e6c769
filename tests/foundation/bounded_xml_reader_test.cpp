/*
 * Feeds documents on both sides of the depth, attribute and size limits to the bounded XML
 * functions and checks which of them are read. An accepted document must give the same elements as
 * juce::parseXML gives; a refused one must fail in the check alone, in the element reader and in
 * the value tree reader. Small builders generate texts of an exact depth or attribute count, so
 * that a limit and the first value past it can be tested side by side. The later tests cover files
 * and the conversion to value trees, where a tree written as XML has to read back unchanged.
 */
#include <foundation/sv_bounded_xml_reader.h>

#include <gtest/gtest.h>

namespace
{
/** depth elements, each inside the one before, each start tag carrying attributes. */
juce::String nested (int depth, const juce::String& attributes = {})
{
    // The outermost element counts as a level: nested (2) gives <a><a></a></a>, so nested (4) lies
    // exactly at a maximum depth of 4.
    juce::MemoryOutputStream text;

    for (int i = 0; i < depth; ++i)
        text << "<a" << attributes << ">";

    for (int i = 0; i < depth; ++i)
        text << "</a>";

    return text.toString();
}

/** One element with count attributes. */
juce::String withAttributes (int count)
{
    juce::MemoryOutputStream text;
    text << "<a";

    // Each name carries its index, so no attribute repeats: a count of 2 gives <a p0="0" p1="1"/>,
    // and only the number of attributes can break a limit.
    for (int i = 0; i < count; ++i)
        text << " p" << i << "=\"" << i << "\"";

    text << "/>";
    return text.toString();
}

// Limits low enough for short literals to reach. Raising or lowering one moves the boundary cases
// that use it, which are written for exactly 4 levels, 3 attributes and 200 bytes.
XmlReadLimits smallLimits()
{
    XmlReadLimits limits;
    limits.maxDepth = 4;
    limits.maxAttributesPerElement = 3;
    limits.maxBytes = 200;
    return limits;
}

juce::File writeTempFile (const juce::String& text)
{
    // The file stays on disk until the caller deletes it. The failed write is an EXPECT because a
    // function that returns a value cannot use ASSERT.
    auto file = juce::File::createTempFile (".xml");
    EXPECT_TRUE (file.replaceWithText (text, false, false, nullptr));
    return file;
}
} // namespace

//==============================================================================
TEST (BoundedXmlReaderTest, DocumentsWithinTheLimitsParseAsJuceParsesThem)
{
    struct Case
    {
        const char* what;
        juce::String text;
    };

    // Several texts sit right at a limit. The session file is four levels deep (editorSession,
    // editorTrack, sequence, region), and the largest text is 3 characters of start tag, 193 of
    // content and 4 of end tag, 200 in all. Lengthening any of these can turn an accepted case
    // into a refused one.
    const Case cases[] = {
        {"a session file", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<editorSession tempo=\"120\">\r\n"
                           "  <editorTrack sourceUuid=\"x\"><sequence><region start=\"0\"/></sequence></editorTrack>\r\n"
                           "  <editorTrack/>\r\n</editorSession>\r\n"},
        {"markup characters inside attribute values",
         "<a x=\"/>\" y='</a>' z=\"<b>\"><b q=\"&lt;&gt;&amp;&quot;&apos;\" w='\"' v=\"'\"/></a>"},
        {"comments, instructions and CDATA holding markup",
         "<!-- <a> --><?pi <b>?><a><!-- </a> --><![CDATA[</a><a><a>]]><?x </a>?> <b/>text &#233;&#x263A;</a>"},
        {"a declaration without entities", "<!DOCTYPE a [ <!ELEMENT a ANY> ]>\n<a><b/></a>"},
        {"nesting at the limit", nested (4)},
        {"attributes at the limit", withAttributes (3)},
        {"a text of the largest size", "<a>" + juce::String::repeatedString ("x", 193) + "</a>"},
        {"garbage after the document element", "<a b=\"1\"/>\n\x01\x02 </c> <<<"},
        {"names of letters, digits and punctuation", "<ns:a-b.c_d e1:f-2.g=\"\"><_x/></ns:a-b.c_d>"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::String error;
        const auto bounded = readBoundedXml (c.text, smallLimits(), &error);
        // This has to be an ASSERT, since the element is dereferenced below; the parser's message
        // is printed when it fails.
        ASSERT_NE (bounded, nullptr) << error;
        EXPECT_TRUE (error.isEmpty());

        const auto plain = juce::parseXML (c.text);
        ASSERT_NE (plain, nullptr);
        // Passing false makes the order of attributes count as well, so the bounded reader may not
        // rearrange them.
        EXPECT_TRUE (bounded->isEquivalentTo (plain.get(), false));
    }
}

TEST (BoundedXmlReaderTest, DocumentsBeyondTheLimitsOrBrokenAreRefused)
{
    struct Case
    {
        const char* what;
        juce::String text;
        // Empty braces, or no entry at all, stand for the default limits, which allow 256 levels
        // and 4096 attributes.
        XmlReadLimits limits;
    };

    // In the case of hidden nesting, every start tag holds "/>" and "</a>" inside quotes. A count
    // that ignored quoting would take them for closed elements and miss the 300 real levels. The
    // lengths given to createStringFromData are the byte counts of the literals: 5 + 3 + 2 + 4 =
    // 14 for the instruction with the overlong zero, and 12 for the name.
    const Case cases[] = {
        // The damaged session file that overflowed the parser's stack.
        {"200,000 levels deep", nested (200000), {}},
        {"one level past the default limit", nested (257), {}},
        {"one level past a small limit", nested (5), smallLimits()},
        {"nesting hidden by markup in attribute values", nested (300, " x=\"/>\" y='</a>'"), {}},
        {"50,000 attributes", withAttributes (50000), {}},
        {"one attribute past the limit", withAttributes (4), smallLimits()},
        {"one byte past the size limit", "<a>" + juce::String::repeatedString ("x", 194) + "</a>", smallLimits()},
        {"an empty text", "", {}},
        {"random bytes", "\x13\x87k\x02<\x7f\x01", {}},
        {"only a declaration", "<?xml version=\"1.0\"?>", {}},
        {"cut inside the start tag", "<a b=\"1\"", {}},
        {"cut inside a quote", "<a b=\"1/>", {}},
        {"cut before the end tags", "<a><b></b>", {}},
        {"cut inside the last end tag", "<a><b/></a", {}},
        {"an unterminated comment", "<a><!-- </a>", {}},
        {"an unterminated CDATA section", "<a><![CDATA[ </a>", {}},
        {"an unquoted attribute value", "<a b=1/>", {}},
        {"an attribute without a value", "<a b/>", {}},
        {"a gap before the tag name", "< a/>", {}},
        {"a name starting with a digit", "<1a/>", {}},
        // The parser goes back to the instruction for the text after it, again and again.
        {"an instruction followed by text", "<r status=\"ok\"><item/><?pi data?>=/response></r>"},
        {"an instruction between text", "<a>x <?pi?> y</a>"},
        // An overlong sequence that reads as character 0, where the parser stops looking.
        {"a character 0 inside an instruction", juce::String::createStringFromData ("<?pi \xe0\x80\x80?><a/>", 14), {}},
        {"an overlong form inside a name", juce::String::createStringFromData ("<a b\xc0\xb4=\"1\"/>", 12), {}},
        {"a declared entity", "<!DOCTYPE a [<!ENTITY e \"<b><b/></b>\">]><a>&e;</a>", {}},
        {"an entity declared by itself", "<!DOCTYPE a [<!ENTITY e \"&e;\">]><a x=\"&e;\"/>", {}},
        {"an external entity", "<!DOCTYPE a [<!ENTITY e SYSTEM \"/etc/passwd\">]><a>&e;</a>", {}},
        {"a reference to no character", "<a>&#0;</a>", {}},
        {"a reference past the last character", "<a>&#x110000;</a>", {}},
        {"a reference without digits", "<a>&#;</a>", {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Texts such as nested (257) are well-formed, so the check itself must refuse them; a
        // parse error would not come to its aid.
        EXPECT_TRUE (checkXmlWithinLimits (c.text, c.limits).failed());

        juce::String error;
        EXPECT_EQ (readBoundedXml (c.text, c.limits, &error), nullptr);
        EXPECT_TRUE (error.startsWith ("The XML cannot be read: ")) << error;
        // The value tree reader is called without an error string here and reports the refusal
        // only by returning an invalid tree.
        EXPECT_FALSE (readBoundedXmlValueTree (c.text, c.limits).isValid());
    }
}

TEST (BoundedXmlReaderTest, ErrorsNameTheLimitThatWasBroken)
{
    // Pins the default limits from both sides: 257 levels and 4097 attributes fail, 256 and 4096
    // pass. The numbers are part of the messages, so a changed default also changes these texts.
    EXPECT_EQ (checkXmlWithinLimits (nested (257)).getErrorMessage(),
               "The XML cannot be read: elements are nested more than 256 deep");
    EXPECT_EQ (checkXmlWithinLimits (withAttributes (4097)).getErrorMessage(),
               "The XML cannot be read: an element has more than 4096 attributes");
    EXPECT_TRUE (checkXmlWithinLimits (nested (256)).wasOk());
    EXPECT_TRUE (checkXmlWithinLimits (withAttributes (4096)).wasOk());
}

TEST (BoundedXmlReaderTest, FilesAreReadAsTextAndRefusedWhenTooLarge)
{
    const auto limits = smallLimits();

    const auto good = writeTempFile ("<?xml version=\"1.0\"?>\n<scheme text=\"ff000000\"><b>note</b></scheme>\n");
    const auto tree = readBoundedXmlValueTree (good, limits);
    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (tree.getType().toString(), "scheme");
    EXPECT_EQ (tree["text"].toString(), "ff000000");
    // Value trees hold no text: the child stays, its text does not.
    ASSERT_EQ (tree.getNumChildren(), 1);
    EXPECT_EQ (tree.getChild (0).getNumChildren(), 0);

    // The file has 3 + 300 + 4 = 307 bytes against a limit of 200. Its message differs from the
    // one for a text that is too long, which begins with "The XML cannot be read".
    const auto large = writeTempFile ("<a>" + juce::String::repeatedString (" ", 300) + "</a>");
    juce::String error;
    EXPECT_EQ (readBoundedXml (large, limits, &error), nullptr);
    EXPECT_TRUE (error.startsWith ("The file is too large")) << error;

    // An external entity would have the parser read the file beside the document.
    const auto beside = writeTempFile ("<secret/>");
    // Both files lie in the same temporary folder, so the bare file name would lead from this
    // document to the other one.
    const auto pulling = writeTempFile ("<!DOCTYPE a [<!ENTITY e SYSTEM \"" + beside.getFileName() + "\">]><a>&e;</a>");
    EXPECT_EQ (readBoundedXml (pulling), nullptr);

    const auto missing = good.getSiblingFile ("no such file.xml");
    EXPECT_FALSE (readBoundedXmlValueTree (missing).isValid());

    // The missing file is left out because getSiblingFile only forms a path and creates nothing.
    for (auto file : { good, large, beside, pulling })
        file.deleteFile();
}

TEST (BoundedXmlReaderTest, ValueTreesKeepPropertiesAndChildrenInOrder)
{
    juce::ValueTree original ("root");
    original.setProperty ("name", "Kick & <Snare>", nullptr);
    original.setProperty ("data", juce::MemoryBlock ("\x01\x02\x03", 3), nullptr);
    original.appendChild (juce::ValueTree ("first"), nullptr);
    original.appendChild (juce::ValueTree ("second", { { "x", 2 } }), nullptr);

    const auto read = readBoundedXmlValueTree (original.toXmlString());
    ASSERT_TRUE (read.isValid());
    // Comparing the two XML texts covers the order of properties and children and the escaping of
    // & and < in one step.
    EXPECT_EQ (read.toXmlString(), original.toXmlString());
    EXPECT_EQ (read["name"].toString(), "Kick & <Snare>");
    ASSERT_NE (read["data"].getBinaryData(), nullptr);
    EXPECT_EQ (read["data"].getBinaryData()->getSize(), 3u);

    // A binary attribute needs a name after its prefix: a property without one could not be
    // written out again.
    const auto nameless = readBoundedXmlValueTree ("<a base64:=\"AAEC\" x=\"1\"/>");
    ASSERT_EQ (nameless.getNumProperties(), 1);
    EXPECT_EQ (nameless.getPropertyName (0).toString(), "x");

    // A binary value sized beyond its text (negative, or gigabytes for two characters) is left
    // out instead of being allocated.
    const auto missized = readBoundedXmlValueTree ("<a base64:m=\"-2.3\" base64:n=\"999999999.AA\" "
                                                   "base64:o=\"3.AAEC\" x=\"1\"/>");
    // The number before the dot is the size in bytes and each character after it carries six bits.
    // The four characters of "3.AAEC" hold 24 bits, just the three bytes announced, while two
    // characters cannot fill 999999999 bytes.
    EXPECT_FALSE (missized.hasProperty ("m"));
    EXPECT_FALSE (missized.hasProperty ("n"));
    ASSERT_NE (missized["o"].getBinaryData(), nullptr);
    EXPECT_EQ (missized["o"].getBinaryData()->getSize(), 3u);
    EXPECT_EQ (missized["x"].toString(), "1");
}

TEST (BoundedXmlReaderTest, OfAttributesGivingOnePropertyTheFirstIsKeptSoThatTheTreeSavesAsItReads)
{
    // JUCE's conversion would keep each of them as a property of the same name: the tree reads
    // the first, but its XML keeps the last.
    struct Case
    {
        const char* xml;
        const char* properties; // the names in order
        const char* first;      // "a" as text, or its size in bytes when binary
    };

    // The prefix does not count as part of the name: in the third case all three attributes give
    // "a", and the binary one in front wins with its 3 bytes.
    const Case cases[] {
        { "<e a=\"1\" b=\"2\" a=\"3\"/>", "a b", "1" },
        { "<e a=\"1\" base64:a=\"3.AAEC\"/>", "a", "1" },
        { "<e base64:a=\"3.AAEC\" a=\"1\" base64:a=\"1.AA\"/>", "a", "3 bytes" },
        { "<e base64:=\"3.AAEC\" base64:=\"3.AAEC\" a=\"1\"/>", "a", "1" },
        { "<e base64:a=\"999999999.AA\" a=\"2\"/>", "a", "2" }, // the binary value is left out first
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.xml);
        const auto tree = readBoundedXmlValueTree (c.xml);
        ASSERT_TRUE (tree.isValid());

        juce::StringArray names;

        for (int i = 0; i < tree.getNumProperties(); ++i)
            names.add (tree.getPropertyName (i).toString());

        // The joined names show a duplicate as well as a wrong order: keeping both in the first
        // case would give "a b a".
        EXPECT_EQ (names.joinIntoString (" "), c.properties);

        const auto& a = tree["a"];
        EXPECT_EQ (a.isBinaryData() ? juce::String (a.getBinaryData()->getSize()) + " bytes" : a.toString(), c.first);
        // Had two properties of one name survived, the XML would hold the last value and the tree
        // the first, and this second reading would differ.
        EXPECT_TRUE (readBoundedXmlValueTree (tree.toXmlString()).isEquivalentTo (tree));
    }
}
