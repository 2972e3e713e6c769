/*
 * Checks SvURL from parsing text, through changing its parts, to the bytes of a request body and
 * the text handed to the browser. Most tests build a URL, take one result from it and compare that
 * with a literal, row by row from a table. The body tests go through createHeadersAndPostData,
 * which writes a form body for a URL without uploads and a multipart body for one with an upload.
 * The launch tests depend on state shared by the whole process, the launcher function and the PATH
 * variable, so they set it before launching and put PATH back afterwards.
 */
#include <common/sv_test_support.h>
#include <network/sv_url.h>

#include <zel/zel_app_options.h>

#include <cstdlib>
#include <vector>

// SvURL is a value type, so most tests are tables of input and expected text. Request bodies are
// compared byte for byte: the web service parses them, and a stray blank or a missing CR LF is
// exactly the kind of fault that only shows up against the server.

namespace
{
using Pairs = std::vector<std::pair<juce::String, juce::String>>;

// Joins the two parallel lists of names and values by index. A list of pairs, unlike a map, keeps
// order and repeated names, so "k=1&k=2&k=1" can be checked as three pairs.
Pairs pairsOf (const SvURL& u)
{
    Pairs result;

    // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot be used in a
    // function that returns one. The loop below still runs when the sizes differ.
    EXPECT_EQ (u.getParameterNames().size(), u.getParameterValues().size());

    for (int i = 0; i < u.getParameterNames().size(); ++i)
        result.emplace_back (u.getParameterNames()[i], u.getParameterValues()[i]);

    return result;
}

juce::String bytesAsText (const juce::MemoryBlock& block)
{
    // The size is passed because a block has no terminating zero. Text still ends at a NUL byte,
    // so a body with binary content has to be compared as a block and not through this function.
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()), (int)block.getSize());
}

juce::MemoryBlock textAsBytes (const juce::String& text)
{
    // The count leaves out the terminating zero, so the block holds the bytes of the text and
    // nothing more.
    return {text.toRawUTF8(), text.getNumBytesAsUTF8()};
}

/** The boundary named by a multipart Content-Type line in the headers; fails the test when the
    headers hold none.
*/
juce::String boundaryIn (const juce::String& headers)
{
    const juce::String prefix ("Content-Type: multipart/form-data; boundary=");
    const auto start = headers.indexOf (prefix);

    EXPECT_GE (start, 0) << headers;

    // A failed EXPECT does not leave the function. Without this return, the -1 from indexOf would
    // be added to the prefix length and unrelated header text would be taken for a boundary.
    if (start < 0)
        return {};

    // The two false arguments leave the CR LF out of the result and make the search
    // case-sensitive.
    return headers.substring (start + prefix.length()).upToFirstOccurrenceOf ("\r\n", false, false);
}
} // namespace

//==============================================================================
TEST (SvURLEscaping, AddEscapeCharsKeepsOnlyTheUnreservedSetAndEncodesEveryOtherUtf8Byte)
{
    // Kept are ASCII letters, digits and _ - . * ! ' ( ), so "~" is encoded although many other
    // encoders leave it alone. A blank becomes "%20" and never "+". The euro literal is split
    // before the "5" because a hex escape in C++ takes in every hex digit that follows, and
    // "\xac5" would be read as one escape.
    const struct
    {
        const char* input;
        const char* expected;
    } cases[] = {
        {"a b/c", "a%20b%2Fc"},
        {"(x)", "(x)"},
        {"\xc3\xa9", "%C3%A9"}, // e with acute accent
        {"\xe2\x82\xac"
         "5",
         "%E2%82%AC5"}, // euro sign, three bytes
        {"AZaz09_-.*!'()", "AZaz09_-.*!'()"},
        {"~+&=?#%\"", "%7E%2B%26%3D%3F%23%25%22"},
        {"cloud_item[uuid][]", "cloud_item%5Buuid%5D%5B%5D"},
        {"a\r\nb\t", "a%0D%0Ab%09"},
        {"", ""},
    };

    for (const auto& c : cases)
    {
        // Names the row in any failure message, since every row fails on the same source line.
        SCOPED_TRACE (c.input);
        // The input holds UTF-8 bytes and needs fromUTF8, as the plain juce::String constructor
        // expects ASCII. The expected text is ASCII by the nature of escaping.
        EXPECT_EQ (SvURL::addEscapeChars (juce::String::fromUTF8 (c.input)), juce::String (c.expected));
    }
}

TEST (SvURLEscaping, RemoveEscapeCharsDecodesValidEscapesOnlyAndReadsPlusAsBlank)
{
    // Decoding is a single pass over the text. In "%%41" the first "%" is not followed by two hex
    // digits and stays, then "%41" gives "A". In "%2B+" only the literal "+" becomes a blank, so
    // the "+" that comes out of an escape must not be looked at again. In "a%cdn.test" the "%cd"
    // is a valid escape for byte 0xCD, but the "n" after it cannot continue a UTF-8 character,
    // hence one U+FFFD.
    const struct
    {
        const char* input;
        const char* expected;
    } cases[] = {
        {"a+b%2fc%zz", "a b/c%zz"},
        {"%C3%A9", "\xc3\xa9"},
        {"%c3%a9", "\xc3\xa9"}, // lower-case digits decode too
        {"%41%4a", "AJ"},
        {"100%", "100%"}, // a "%" at the end stays
        {"%4", "%4"},     // one digit is not an escape
        {"%%41", "%A"},
        {"%2B+", "+ "}, // an escaped "+" is not a blank
        {"no+escapes+here", "no escapes here"},
        {"", ""},
        // Escapes of bytes that begin no UTF-8 character (the service answers fuzzer's find, in a
        // preview's address) give U+FFFD for each such byte.
        {"sig=a%cdn.test", "sig=a\xef\xbf\xbdn.test"},
        {"%ff%fe", "\xef\xbf\xbd\xef\xbf\xbd"},
        {"%C3", "\xef\xbf\xbd"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.input);
        EXPECT_EQ (SvURL::removeEscapeChars (c.input), juce::String::fromUTF8 (c.expected));
    }
}

TEST (SvURLEscaping, EscapingThenUnescapingGivesBackTheOriginalText)
{
    // The decoder reads "+" as a blank and "%41" as "A", so the round trip works only because the
    // encoder escapes both "+" and "%": "%41" goes out as "%2541" and comes back as "%41".
    for (auto* text : {"a b+c", "100% sure", "x=1&y=2", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac", "%41", "[]"})
    {
        const auto original = juce::String::fromUTF8 (text);
        SCOPED_TRACE (text);
        EXPECT_EQ (SvURL::removeEscapeChars (SvURL::addEscapeChars (original)), original);
    }
}

//==============================================================================
TEST (SvURLParsing, QueryItemsWithoutNameOrEqualsAreDroppedAndTheRestUnescaped)
{
    // The first "?" ends the address and the first "=" in an item ends its name; later ones belong
    // to the value, as in "a=b=c" and "a=1?b=2". An item needs a name and an "=", so "e=" stays
    // with an empty value while "b" and "=4" go. Splitting comes before unescaping, otherwise the
    // "%26" in the last row would act as a separator instead of giving the value "&".
    const struct
    {
        const char* text;
        const char* url;
        Pairs pairs;
    } cases[] = {
        {"x://h/p?q=a%20b&flag", "x://h/p", {{"q", "a b"}}},
        {"x://h/p?a=1&b&e=&=4&d=5", "x://h/p", {{"a", "1"}, {"e", ""}, {"d", "5"}}},
        {"x://h/p", "x://h/p", {}},
        {"x://h/p?", "x://h/p", {}},
        {"x://h/p?flag", "x://h/p", {}},
        {"x://h/p?&a=1", "x://h/p", {{"a", "1"}}},
        {"x://h/p?a=b=c", "x://h/p", {{"a", "b=c"}}},
        {"x://h/p?a=1?b=2", "x://h/p", {{"a", "1?b=2"}}},
        {"x://h/p?k=1&k=2&k=1", "x://h/p", {{"k", "1"}, {"k", "2"}, {"k", "1"}}},
        {"x://h/p?a+b=c+d&%5Bn%5D=%26", "x://h/p", {{"a b", "c d"}, {"[n]", "&"}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const SvURL u (c.text);
        EXPECT_EQ (u.toString (false), juce::String (c.url));
        EXPECT_EQ (pairsOf (u), c.pairs);
    }
}

TEST (SvURLParsing, ToStringWithParametersRebuildsTheQueryFromTheKeptPairs)
{
    // The query is kept as unescaped pairs and not as text, so writing it out gives the same pairs
    // but not always the same spelling: "flag" is lost and "x+y" comes back as "x%20y".
    const SvURL u ("x://h/p?q=a%20b&flag");
    EXPECT_EQ (u.toString (true), "x://h/p?q=a%20b");
    EXPECT_EQ (SvURL ("x://h/p?").toString (true), "x://h/p"); // no pair, no "?"
    EXPECT_EQ (SvURL ("x://h/p?a=1&b=x+y").toString (true), "x://h/p?a=1&b=x%20y");
}

TEST (SvURLParsing, CreateWithoutParsingKeepsTheWholeTextAsTheAddress)
{
    const auto u = SvURL::createWithoutParsing ("x://h/p?a=%20&b=1");
    EXPECT_EQ (u.toString (true), "x://h/p?a=%20&b=1");
    EXPECT_TRUE (u.getParameterNames().isEmpty());
    // Both URLs print the same text with toString (true), yet they differ: one holds it all in the
    // address, the other holds an address and two pairs. Equality compares the parts, not the
    // printed text.
    EXPECT_NE (u, SvURL ("x://h/p?a=%20&b=1"));
}

TEST (SvURLParsing, EmptyURLHasNothing)
{
    const SvURL u;
    EXPECT_TRUE (u.isEmpty());
    EXPECT_EQ (u.toString (true), juce::String());
    EXPECT_EQ (u, SvURL (juce::String()));

    // Parameters alone do not make an address.
    EXPECT_TRUE (u.withParameter ("a", "1").isEmpty());
}

//==============================================================================
TEST (SvURLParameters, KeepInsertionOrderAndRepeatBracketedNamesPerValue)
{
    const juce::String name ("cloud_item[uuid][]");
    SvURL u ("x://h/api/items.xml");

    // The second uuid sorts before the first, so the expected text below also shows that
    // parameters are neither sorted nor merged by name.
    for (auto* uuid : {"6f1c3d2e-0000-4000-8000-00000000000b", "6f1c3d2e-0000-4000-8000-00000000000a"})
        u.addParameter (name, uuid);

    u.addParameter ("page", "2");

    EXPECT_EQ (u.getParameterString(), "cloud_item%5Buuid%5D%5B%5D=6f1c3d2e-0000-4000-8000-00000000000b"
                                       "&cloud_item%5Buuid%5D%5B%5D=6f1c3d2e-0000-4000-8000-00000000000a"
                                       "&page=2");
}

TEST (SvURLParameters, AnEmptyValueStillWritesTheEqualsSign)
{
    EXPECT_EQ (SvURL ("x://h/p").withParameter ("a", "1").withParameter ("empty", {}).toString (true),
               "x://h/p?a=1&empty=");
    // Even a pair of two empty texts is written. It would not survive being parsed again, because
    // an item without a name is dropped there.
    EXPECT_EQ (SvURL().withParameter ("", "").getParameterString(), "=");
}

TEST (SvURLParameters, WithParameterLeavesTheOriginalUnchanged)
{
    // The derived URL needs parameter lists of its own; if it shared them with the original, "b"
    // would turn up in both.
    const SvURL original ("x://h/p?a=1");
    const auto derived = original.withParameter ("b", "2");

    EXPECT_EQ (pairsOf (original), (Pairs{{"a", "1"}}));
    EXPECT_EQ (pairsOf (derived), (Pairs{{"a", "1"}, {"b", "2"}}));
}

//==============================================================================
TEST (SvURLParts, DomainSchemeAndSubPath)
{
    // The domain comes without its port and the scheme without "://". The sub-path has no leading
    // slash but keeps a trailing one, as in "a/b/", and never includes the query. Without a
    // scheme, the text up to the first slash is the domain.
    const struct
    {
        const char* text;
        const char* domain;
        const char* scheme;
        const char* subPath;
    } cases[] = {
        {"x://h:8080/y", "h", "x", "y"},
        {"x://h", "h", "x", ""},
        {"x://h/", "h", "x", ""},
        {"https://api.example.com/api/v1/items.xml?a=1", "api.example.com", "https", "api/v1/items.xml"},
        {"https://h:443", "h", "https", ""},
        {"svn+ssh://h/a/b/", "h", "svn+ssh", "a/b/"},
        {"h.example/a/b", "h.example", "", "a/b"}, // no scheme
        {"", "", "", ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const SvURL u (c.text);
        EXPECT_EQ (u.getDomain(), juce::String (c.domain));
        EXPECT_EQ (u.getScheme(), juce::String (c.scheme));
        EXPECT_EQ (u.getSubPath(), juce::String (c.subPath));
    }
}

TEST (SvURLParts, NewSubPathReplacesThePathAndKeepsEverythingElse)
{
    const struct
    {
        const char* text;
        const char* path;
        const char* expected;
    } cases[] = {
        {"x://h/old/path", "/api/x.xml", "x://h/api/x.xml"},
        {"x://h", "/api/x.xml", "x://h/api/x.xml"},
        {"x://h/", "api/x.xml", "x://h/api/x.xml"},
        {"x://h:8080/old", "new", "x://h:8080/new"},
        {"x://h/old?a=1", "/new", "x://h/new"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (SvURL (c.text).withNewSubPath (c.path).toString (false), juce::String (c.expected));
    }

    svtest::TempFolder folder;
    const auto file = folder / "f.bin";
    ASSERT_TRUE (file.replaceWithText ("x"));

    // Sets parameters, POST data and an upload at once, so that a part forgotten when the URL is
    // copied shows up in the checks below.
    const auto original =
        SvURL ("x://h/old?a=1").withPOSTData (textAsBytes ("raw")).withFileToUpload ("f", file, "text/plain");
    const auto moved = original.withNewSubPath ("/new");

    EXPECT_EQ (pairsOf (moved), (Pairs{{"a", "1"}}));
    EXPECT_EQ (moved.getPostData(), textAsBytes ("raw"));
    // ASSERT, because the next line reads element 0.
    ASSERT_EQ (moved.getUploads().size(), 1);
    // The elements are pointers, so this holds only when both URLs share the same upload object,
    // not merely an equal one.
    EXPECT_EQ (moved.getUploads()[0], original.getUploads()[0]);
    EXPECT_EQ (original.toString (false), "x://h/old");
}

TEST (SvURLParts, ChildURLJoinsWithExactlyOneSlash)
{
    const struct
    {
        const char* text;
        const char* child;
        const char* expected;
    } cases[] = {
        {"x://h/a", "b", "x://h/a/b"},      {"x://h/a/", "/b", "x://h/a/b"}, {"x://h/a/", "b", "x://h/a/b"},
        {"x://h/a", "/b/c", "x://h/a/b/c"}, {"x://h", "b", "x://h/b"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.text) + " + " + c.child);
        EXPECT_EQ (SvURL (c.text).getChildURL (c.child).toString (false), juce::String (c.expected));
    }

    // The child goes onto the address and not onto the printed text, so the query still follows
    // the whole path instead of ending up in its middle.
    EXPECT_EQ (SvURL ("x://h/a?k=v").getChildURL ("b").toString (true), "x://h/a/b?k=v");
}

TEST (SvURLParts, IsProbablyAWebsiteURL)
{
    // A web scheme in any letter case decides at once. After that, an "@" or a blank rules the
    // text out. What remains is judged by the part before the first slash, from its last dot on:
    // "cd" and "com" pass, "info" is too long and "example." has nothing there. Without a dot the
    // whole word is measured, which is why "abc" passes and "abcd" does not.
    const struct
    {
        const char* text;
        bool expected;
    } cases[] = {
        {"ab.cd/e", true},
        {"FTP:x", true},
        {"http:", true},
        {"HTTPS://a b@c", true}, // the scheme decides before anything else
        {"www.example.com", true},
        {"a@b", false},
        {"a b.cd", false},
        {"abcd", false}, // one word longer than three characters
        {"abc", true},   // ...but a short word passes
        {"example.info/x", false},
        {"example./x", false},
        {"", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (SvURL::isProbablyAWebsiteURL (c.text), c.expected);
    }
}

//==============================================================================
TEST (SvURLLogging, LogFormCarriesNoQueryAndNoCredentials)
{
    // Leaving out the parameter pairs is not enough, since createWithoutParsing keeps the query or
    // fragment inside the address; the address itself is therefore cut at "?" or "#". User and
    // password are removed only in front of the host: "user:pw@h:8443" becomes "h:8443", while the
    // "@" in the path "/a@b/c" stays.
    const struct
    {
        SvURL url;
        const char* expected;
    } cases[] = {
        {SvURL ("https://h/oauth/token?password=hunter2&access_token=abc"), "https://h/oauth/token"},
        {SvURL ("https://h/p").withParameter ("signature", "s3cr3t"), "https://h/p"},
        {SvURL::createWithoutParsing ("https://h/p?X-Amz-Signature=abc#f"), "https://h/p"},
        {SvURL::createWithoutParsing ("https://h/p#token=abc"), "https://h/p"},
        {SvURL ("https://user:pw@h:8443/p?key=1"), "https://h:8443/p"},
        {SvURL ("https://h/a@b/c"), "https://h/a@b/c"},
        {SvURL ("https://h"), "https://h"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.url.toString (true));
        EXPECT_EQ (c.url.toLogString(), juce::String (c.expected));
    }
}

//==============================================================================
TEST (SvURLEquality, ComparesAddressPostDataParametersAndUploadIdentity)
{
    svtest::TempFolder folder;
    const auto file = folder / "a.txt";
    ASSERT_TRUE (file.replaceWithText ("a"));

    const SvURL base ("x://h/p?a=1&b=2");

    EXPECT_EQ (base, SvURL ("x://h/p?a=1&b=2"));
    EXPECT_NE (base, SvURL ("x://h/p?b=2&a=1")); // order matters
    EXPECT_NE (base, SvURL ("x://h/q?a=1&b=2"));
    EXPECT_NE (base, SvURL ("x://h/p?a=1&b=3"));
    EXPECT_NE (base, base.withPOSTData (textAsBytes ("x")));

    const auto withUpload = base.withFileToUpload ("f", file, {});
    const auto copy = withUpload; // shares the upload

    EXPECT_EQ (copy, withUpload);
    // EXPECT_EQ uses operator== and EXPECT_NE uses operator!=, so this line checks that the two
    // operators agree for equal URLs.
    EXPECT_FALSE (copy != withUpload);
    EXPECT_NE (withUpload, base);

    // The same file uploaded again is a new upload object, so the URLs differ.
    EXPECT_NE (withUpload, base.withFileToUpload ("f", file, {}));
}

//==============================================================================
TEST (SvURLUploads, FileNameIsTheFilesOwnNameAndSameNamedUploadsAreReplaced)
{
    svtest::TempFolder folder;
    // Neither file is created. Adding an upload takes the name from the path and does not need the
    // file to exist.
    const auto first = folder / "first.wav";
    const auto second = folder / "second.wav";

    // The list goes from sample, to sample and preview, to preview and sample: the third call
    // removes the first "sample" before it appends the new one.
    const auto u = SvURL ("x://h/up")
                       .withFileToUpload ("sample", first, "audio/wav")
                       .withFileToUpload ("preview", second, {})
                       .withFileToUpload ("sample", second, "audio/x-wav");

    ASSERT_EQ (u.getUploads().size(), 2);

    // The replaced upload goes; its replacement comes last.
    EXPECT_EQ (u.getUploads()[0]->parameterName, "preview");
    EXPECT_EQ (u.getUploads()[0]->fileName, "second.wav");
    EXPECT_EQ (u.getUploads()[1]->parameterName, "sample");
    EXPECT_EQ (u.getUploads()[1]->fileName, "second.wav");
    EXPECT_EQ (u.getUploads()[1]->mimeType, "audio/x-wav");
    EXPECT_EQ (u.getUploads()[1]->file, second);
    // An upload made from a file carries no data block; its content comes from the file when the
    // body is built.
    EXPECT_EQ (u.getUploads()[1]->data, nullptr);

    // Parameter names compare exactly: a different letter case is another field.
    const auto other = u.withFileToUpload ("Sample", first, {});
    EXPECT_EQ (other.getUploads().size(), 3);
    EXPECT_EQ (u.getUploads().size(), 2);
}

//==============================================================================
TEST (SvURLFormBody, ParametersThenPostDataWithTypeAndLengthHeaders)
{
    const auto u = SvURL ("x://h/oauth/token?grant_type=password&username=a%40b.c")
                       .withParameter ("password", "p w&=")
                       .withPOSTData (textAsBytes ("&raw=1"));

    juce::String headers;
    juce::MemoryBlock body;
    body.append ("stale", 5); // the body is replaced, not appended to

    u.createHeadersAndPostData (headers, body);

    const juce::String expectedBody ("grant_type=password&username=a%40b.c&password=p%20w%26%3D&raw=1");
    EXPECT_EQ (bytesAsText (body), expectedBody);
    // The number of characters can serve as the byte count here only because the escaped body is
    // pure ASCII.
    EXPECT_EQ (headers, "Content-Type: application/x-www-form-urlencoded\r\n"
                        "Content-length: " +
                            juce::String (expectedBody.length()) + "\r\n");
}

TEST (SvURLFormBody, AnExistingContentTypeInAnyCaseIsKept)
{
    // Header names are case-insensitive in HTTP. A case-sensitive search would miss this one and
    // add a second, contradictory content type. The length is still added, behind the headers that
    // were passed in.
    juce::String headers ("Authorization: Token abc\r\ncontent-type: application/xml\r\n");
    juce::MemoryBlock body;

    SvURL ("x://h/p").withPOSTData (textAsBytes ("<a/>")).createHeadersAndPostData (headers, body);

    EXPECT_EQ (headers, "Authorization: Token abc\r\ncontent-type: application/xml\r\nContent-length: 4\r\n");
    EXPECT_EQ (bytesAsText (body), "<a/>");
}

TEST (SvURLFormBody, NothingToSendGivesAnEmptyBodyOfLengthZero)
{
    juce::String headers;
    juce::MemoryBlock body;

    SvURL ("x://h/p").createHeadersAndPostData (headers, body);

    EXPECT_EQ (body.getSize(), (size_t)0);
    // Only the end is compared, so this test leaves open which other headers come first. The
    // length line must be there even for an empty body.
    EXPECT_TRUE (headers.endsWith ("Content-length: 0\r\n")) << headers;
}

TEST (SvURLFormBody, LengthCountsBytesNotCharacters)
{
    juce::String headers;
    juce::MemoryBlock body;
    const auto u = SvURL ("x://h/p").withPOSTData (textAsBytes (juce::String::fromUTF8 ("\xc3\xa9\xc3\xa9")));

    u.createHeadersAndPostData (headers, body);

    // Two characters of two bytes each. A length of 2 would make the server stop reading halfway
    // through the body.
    EXPECT_EQ (body.getSize(), (size_t)4);
    EXPECT_TRUE (headers.endsWith ("Content-length: 4\r\n")) << headers;
}

//==============================================================================
TEST (SvURLMultipartBody, OneParameterAndOneFileWithoutMimeType)
{
    svtest::TempFolder folder;
    const auto file = folder / "clip.bin";

    // Binary content with a NUL, a high byte and a CR LF, which must go through untouched.
    const unsigned char content[] = {'A', 0, 0xff, '\r', '\n', 'Z'};
    ASSERT_TRUE (file.replaceWithData (content, sizeof (content)));

    // The upload switches the body to multipart. The raw POST data is then left out, and the title
    // goes out as "a b&c" without escaping, because parts are divided by the boundary and not by
    // "&".
    const auto u = SvURL ("x://h/up")
                       .withParameter ("title", "a b&c")
                       .withPOSTData (textAsBytes ("never sent"))
                       .withFileToUpload ("upload", file, {});

    juce::String headers ("Authorization: Token t\r\n");
    juce::MemoryBlock body;
    u.createHeadersAndPostData (headers, body);

    const auto boundary = boundaryIn (headers);
    ASSERT_TRUE (boundary.isNotEmpty());

    // The headers passed in are kept and the type is added behind them. Unlike for a form body, no
    // length line is written.
    EXPECT_EQ (headers,
               "Authorization: Token t\r\nContent-Type: multipart/form-data; boundary=" + boundary + "\r\n");
    EXPECT_FALSE (headers.containsIgnoreCase ("Content-length"));

    juce::MemoryBlock expected;
    {
        // With false the stream starts at the beginning of the block. The block has spare capacity
        // while the stream is alive and gets its final size when the stream is destroyed, so the
        // inner scope must end before the comparison.
        juce::MemoryOutputStream out (expected, false);
        out << "--" << boundary << "\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\na b&c\r\n--"
            << boundary
            << "\r\nContent-Disposition: form-data; name=\"upload\"; filename=\"clip.bin\"\r\n"
               "Content-Transfer-Encoding: binary\r\n\r\n";
        // Written with an explicit size, because "<<" on a char pointer would stop at the NUL in
        // the second byte.
        out.write (content, sizeof (content));
        out << "\r\n--" << boundary << "--\r\n";
    }

    EXPECT_EQ (body, expected) << bytesAsText (body);
}

TEST (SvURLMultipartBody, PartsInOrderWithMimeTypesDataAndUnreadableFiles)
{
    svtest::TempFolder folder;
    const auto present = folder / "a.txt";
    ASSERT_TRUE (present.replaceWithText ("file a"));

    auto data = std::make_unique<juce::MemoryBlock> (textAsBytes ("from memory"));

    // Covers three sources of content: a file that exists, one that does not, and a memory block
    // given together with a file path. The missing file still gets its part, with headers and
    // empty content, and the block takes precedence over the path. Parameters come before uploads,
    // each group in the order of insertion.
    const auto u = SvURL ("x://h/up?first=1&second=2")
                       .withFileToUpload ("a", present, "text/plain")
                       .withFileToUpload ("missing", folder / "does_not_exist.txt", {})
                       .withUpload (new SvURL::Upload ("m", "m.dat", "application/octet-stream",
                                                       folder / "ignored.txt", std::move (data)));

    juce::String headers;
    juce::MemoryBlock body;
    u.createHeadersAndPostData (headers, body);

    const auto boundary = boundaryIn (headers);
    // In multipart bodies the CR LF before "--" belongs to the delimiter and not to the content,
    // so "file a" arrives without a line break at its end. The very first delimiter has none in
    // front of it.
    const auto separator = "\r\n--" + boundary;

    const auto expected =
        "--" + boundary + "\r\nContent-Disposition: form-data; name=\"first\"\r\n\r\n1" + separator +
        "\r\nContent-Disposition: form-data; name=\"second\"\r\n\r\n2" + separator +
        "\r\nContent-Disposition: form-data; name=\"a\"; filename=\"a.txt\"\r\n"
        "Content-Type: text/plain\r\nContent-Transfer-Encoding: binary\r\n\r\nfile a" +
        separator +
        "\r\nContent-Disposition: form-data; name=\"missing\"; filename=\"does_not_exist.txt\"\r\n"
        "Content-Transfer-Encoding: binary\r\n\r\n" +
        separator +
        "\r\nContent-Disposition: form-data; name=\"m\"; filename=\"m.dat\"\r\n"
        "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: binary\r\n\r\nfrom memory" +
        separator + "--\r\n";

    EXPECT_EQ (bytesAsText (body), expected);
}

TEST (SvURLMultipartBody, BoundaryIsLowerCaseHexWithoutLeadingZerosAndChangesPerBody)
{
    svtest::TempFolder folder;
    // The file does not exist, but having an upload is enough to get a multipart body and so a
    // boundary.
    const auto u = SvURL ("x://h/up").withFileToUpload ("f", folder / "f.txt", {});

    juce::StringArray boundaries;

    for (int i = 0; i < 8; ++i)
    {
        juce::String headers;
        juce::MemoryBlock body;
        u.createHeadersAndPostData (headers, body);

        const auto boundary = boundaryIn (headers);
        SCOPED_TRACE (boundary);

        EXPECT_TRUE (boundary.isNotEmpty());
        EXPECT_LE (boundary.length(), 16);
        EXPECT_TRUE (boundary.containsOnly ("0123456789abcdef"));
        // A lone "0" is allowed as the number zero; any other leading zero would be padding.
        EXPECT_TRUE (boundary == "0" || !boundary.startsWith ("0"));
        // The receiver splits the body by the boundary named in the header, so both must come from
        // the same value.
        EXPECT_TRUE (bytesAsText (body).startsWith ("--" + boundary + "\r\n"));

        boundaries.addIfNotAlreadyThere (boundary);
    }

    // Asks for two different boundaries among the eight, not for eight distinct ones, so a chance
    // repeat does not fail the test.
    EXPECT_GT (boundaries.size(), 1);
}

//==============================================================================
namespace
{
/** Catches what would be opened in the browser, so that nothing really opens. */
class SvURLLaunch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The function captures the fixture and is kept in static state of SvURL, so it must not
        // outlive the fixture. It reads the answer at the time of the call, which lets a test
        // change it after SetUp.
        SvURL::setBrowserLauncherForTests (
            [this] (const juce::String& text)
            {
                opened.add (text);
                return answer;
            });
    }

    // An empty function removes the capture and brings back the real way of opening, which the
    // SvURLSystemLaunch tests rely on.
    void TearDown() override { SvURL::setBrowserLauncherForTests ({}); }

    juce::StringArray opened;
    bool answer = true;
};
} // namespace

TEST_F (SvURLLaunch, MailAddressesGetMailtoAndEverythingElseOpensAsText)
{
    // In the third row the "@" sits in a parameter and is escaped to "%40" in the opened text, so
    // the address is not taken for mail. The second row shows that an existing "mailto:" is not
    // doubled.
    const struct
    {
        SvURL url;
        const char* expected;
    } cases[] = {
        {SvURL ("someone@example.com"), "mailto:someone@example.com"},
        {SvURL ("mailto:someone@example.com"), "mailto:someone@example.com"},
        {SvURL ("https://h/p").withParameter ("e", "a@b"), "https://h/p?e=a%40b"},
        {SvURL ("https://h/p?x=1"), "https://h/p?x=1"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        // The rows share one list. Clearing it lets the comparison below also prove that each row
        // launches exactly once.
        opened.clear();
        EXPECT_TRUE (c.url.launchInDefaultBrowser());
        EXPECT_EQ (opened, juce::StringArray (c.expected));
    }
}

TEST_F (SvURLLaunch, ResultOfTheLauncherIsReported)
{
    answer = false;
    EXPECT_FALSE (SvURL ("https://h/").launchInDefaultBrowser());
}

TEST_F (SvURLLaunch, CampaignParametersFollowTheExistingOnesAndTheURLStaysUnchanged)
{
    const SvURL u ("https://h/shop?item=7");
    // The added parameters go into a copy that is opened through the same launcher, so the fixture
    // catches it. The blank in the campaign name is escaped like that of any other value.
    u.launchInDefaultBrowserWithCampaign ("spring sale");

    EXPECT_EQ (opened,
               juce::StringArray (
                   "https://h/shop?item=7&utm_source=Sonivault&utm_medium=App&utm_campaign=spring%20sale"));
    EXPECT_EQ (u.toString (true), "https://h/shop?item=7");
}

//==============================================================================
TEST (SvURLAppOptions, OptionTextIsTheValueAsTextAndEmptyWhenAbsent)
{
    auto* options = zel::getAppOptions();
    // ASSERT, since the lines below dereference the pointer.
    ASSERT_NE (options, nullptr);

    options->setValue ("sv_url_test_name", "someone");
    options->setValue ("sv_url_test_number", 3);

    EXPECT_EQ (getAppOptionText ("sv_url_test_name"), "someone");
    EXPECT_EQ (getAppOptionText ("sv_url_test_number"), "3");
    EXPECT_EQ (getAppOptionText ("sv_url_test_absent"), juce::String());
}

//==============================================================================
namespace
{
/** Puts a fake xdg-open at the front of PATH for the test's lifetime: it writes its arguments,
    one a line, into a file, so the real opening path can be exercised without a desktop.
*/
class FakeXdgOpen
{
public:
    FakeXdgOpen()
    {
        const auto script = folder / "xdg-open";
        // The script writes to a ".part" file and renames it when done, because waitForArguments
        // takes the mere existence of the record as the sign that it is complete. Quoting "$@"
        // keeps an argument with blanks on one line. The "\n" given as line ending matters: with
        // CR LF the system would look for an interpreter named "/bin/sh" plus a CR.
        EXPECT_TRUE (script.replaceWithText (
            "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + record.getFullPathName() +
                ".part\"\nmv \"" + record.getFullPathName() + ".part\" \"" + record.getFullPathName() +
                "\"\n",
            false, false, "\n"));
        // The search along PATH passes over files that are not executable.
        EXPECT_TRUE (script.setExecutePermission (true));

        const auto* oldPath = std::getenv ("PATH");
        // Copied before setenv runs, because the pointer from getenv may no longer be valid once
        // the variable changes. The old value also stays behind the folder in the new PATH, so
        // that the script still finds mv.
        savedPath = oldPath != nullptr ? oldPath : "";
        ::setenv ("PATH", (folder.get().getFullPathName() + ":" + savedPath).toRawUTF8(), 1);
    }

    // Runs before the members are destroyed, so PATH has stopped naming the folder by the time the
    // folder goes.
    ~FakeXdgOpen() { ::setenv ("PATH", savedPath.toRawUTF8(), 1); }

    /** The arguments the fake was started with; empty when it has not run within the limit. */
    juce::StringArray waitForArguments() const
    {
        // The script runs as a process of its own and may finish after the launch has returned, so
        // the record is polled: 400 rounds of 50 ms, at most about 20 seconds.
        for (int i = 0; i < 400 && !record.existsAsFile(); ++i)
            juce::Thread::sleep (50);

        return svtest::readLines (record);
    }

    // Must stay declared before the two files below, whose initialisers use it; members are
    // initialised in the order of declaration.
    svtest::TempFolder folder;
    const juce::File record = folder / "arguments.txt";
    // Comes into being only if a shell carries out the "touch" that the test puts into the
    // address.
    const juce::File marker = folder / "must_not_exist";

private:
    juce::String savedPath;
};
} // namespace

TEST (SvURLSystemLaunch, TheTextReachesXdgOpenAsOneArgumentThatNoShellInterprets)
{
    // Removes any launcher for tests, so that the launch takes the real path whatever ran before.
    SvURL::setBrowserLauncherForTests ({});
    FakeXdgOpen fake;

    // Quotes, blanks and command substitution in the address must arrive verbatim.
    const auto text = "https://h/p\"$(touch " + fake.marker.getFullPathName() + ")`id` 'x";
    // Built without parsing so that the text is neither split nor escaped and can be compared
    // unchanged.
    const auto u = SvURL::createWithoutParsing (text);

    EXPECT_TRUE (u.launchInDefaultBrowser());
    // One list element means one argument. Splitting at the blanks would give several lines. The
    // wait also has to come before the marker check, which would prove nothing before the script
    // has run.
    EXPECT_EQ (fake.waitForArguments(), juce::StringArray (text));
    EXPECT_FALSE (fake.marker.exists());
}

TEST (SvURLSystemLaunch, WithoutXdgOpenNothingOpensAndTheAnswerIsFalse)
{
    SvURL::setBrowserLauncherForTests ({});
    // With PATH reduced to this folder, the search for xdg-open finds nothing, even on a machine
    // that has it installed.
    svtest::TempFolder emptyFolder;

    const auto* oldPath = std::getenv ("PATH");
    const juce::String savedPath (oldPath != nullptr ? oldPath : "");
    ::setenv ("PATH", emptyFolder.get().getFullPathName().toRawUTF8(), 1);

    // The answer is held until PATH is restored, so the check and all later tests run with the
    // usual PATH.
    const auto opened = SvURL ("https://h/p").launchInDefaultBrowser();

    ::setenv ("PATH", savedPath.toRawUTF8(), 1);
    EXPECT_FALSE (opened);
}
