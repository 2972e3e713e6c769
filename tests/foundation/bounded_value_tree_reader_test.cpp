#include <foundation/sv_bounded_value_tree_reader.h>

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace
{
juce::MemoryBlock boundedReaderBytes (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

juce::Result readWithLimits (const juce::MemoryBlock& bytes, const ValueTreeReadLimits& limits,
                             juce::ValueTree& tree)
{
    size_t used = 0;
    return readBoundedValueTree (bytes.getData(), bytes.getSize(), limits, tree, used);
}

/** A tree with some of everything: properties of several types, children and a grandchild. */
juce::ValueTree makeRichTree()
{
    juce::ValueTree tree ("root");
    tree.setProperty ("int", -123456, nullptr);
    tree.setProperty ("int64", (juce::int64)1 << 40, nullptr);
    tree.setProperty ("double", -2.5, nullptr);
    tree.setProperty ("yes", true, nullptr);
    tree.setProperty ("no", false, nullptr);
    tree.setProperty ("text", juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9 \xe2\x99\xab")), nullptr);
    tree.setProperty ("empty", juce::var(), nullptr);
    tree.setProperty ("binary", juce::MemoryBlock ("\x00\x01\x02", 3), nullptr);
    tree.setProperty ("array", juce::Array<juce::var>{1, "two", juce::Array<juce::var>{3.0}}, nullptr);

    juce::ValueTree child ("child");
    child.setProperty ("x", 1, nullptr);
    child.appendChild (juce::ValueTree ("grandchild"), nullptr);
    tree.appendChild (child, nullptr);
    tree.appendChild (juce::ValueTree ("second"), nullptr);
    return tree;
}

/** A tree of the given shape, each level one "level" child holding the next. */
juce::ValueTree makeShapedTree (int depth, int numProperties, int numChildren)
{
    juce::ValueTree tree ("t");

    for (int i = 0; i < numProperties; ++i)
        tree.setProperty ("p" + juce::String (i), i, nullptr);

    for (int i = 0; i < numChildren; ++i)
        tree.appendChild (juce::ValueTree ("c"), nullptr);

    if (depth > 1)
        tree.appendChild (makeShapedTree (depth - 1, 0, 0), nullptr);

    return tree;
}
} // namespace

//==============================================================================
TEST (BoundedValueTreeReader, ReadsEveryValueTypeThatJuceWrites)
{
    const auto tree = makeRichTree();
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    out.writeByte (0x7f); // whatever follows the tree is not part of it

    juce::ValueTree decoded;
    size_t used = 0;
    ASSERT_TRUE (readBoundedValueTree (out.getData(), out.getDataSize(), {}, decoded, used).wasOk());
    EXPECT_TRUE (decoded.isEquivalentTo (tree)) << decoded.toXmlString();
    EXPECT_EQ (used, out.getDataSize() - 1);
}

TEST (BoundedValueTreeReader, EveryTruncationFailsAndLeavesTheResultAlone)
{
    const auto bytes = boundedReaderBytes (makeRichTree());

    for (size_t length = 0; length < bytes.getSize(); ++length)
    {
        SCOPED_TRACE ("first " + juce::String ((int)length) + " bytes");
        juce::ValueTree tree ("untouched");
        size_t used = 12345;

        EXPECT_TRUE (readBoundedValueTree (bytes.getData(), length, {}, tree, used).failed());
        EXPECT_TRUE (tree.hasType ("untouched"));
        EXPECT_EQ (used, 12345u);
    }
}

TEST (BoundedValueTreeReader, AppliesTheCallersLimitsExactly)
{
    struct Case
    {
        const char* name;
        juce::ValueTree tree;
        ValueTreeReadLimits limits;
        bool accepted;
    };

    auto limits = [] (int depth, int properties, int children, int items) {
        return ValueTreeReadLimits{depth, properties, children, items};
    };

    const Case cases[] = {
        {"depth at the limit", makeShapedTree (4, 0, 0), limits (4, 8, 8, 100), true},
        {"depth past the limit", makeShapedTree (5, 0, 0), limits (4, 8, 8, 100), false},
        {"properties at the limit", makeShapedTree (1, 8, 0), limits (4, 8, 8, 100), true},
        {"properties past the limit", makeShapedTree (1, 9, 0), limits (4, 8, 8, 100), false},
        {"children at the limit", makeShapedTree (1, 0, 8), limits (4, 8, 8, 100), true},
        {"children past the limit", makeShapedTree (1, 0, 9), limits (4, 8, 8, 100), false},
        // one tree, five properties and five children: eleven items
        {"items at the limit", makeShapedTree (1, 5, 5), limits (4, 8, 8, 11), true},
        {"items past the limit", makeShapedTree (1, 5, 5), limits (4, 8, 8, 10), false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::ValueTree decoded;
        const auto result = readWithLimits (boundedReaderBytes (c.tree), c.limits, decoded);

        EXPECT_EQ (result.wasOk(), c.accepted) << result.getErrorMessage();

        if (c.accepted)
        {
            EXPECT_TRUE (decoded.isEquivalentTo (c.tree));
        }
    }
}

TEST (BoundedValueTreeReader, HugeCountsCostOnlyTheBytesPresent)
{
    // With the limits wide open, only the bytes present bound the work: a count of two billion
    // properties or children over a handful of bytes fails at the first missing entry.
    const ValueTreeReadLimits open{std::numeric_limits<int>::max(), std::numeric_limits<int>::max(),
                                   std::numeric_limits<int>::max(), std::numeric_limits<int>::max()};

    const juce::uint8 manyProperties[] = {'t', 0, 0x04, 0xff, 0xff, 0xff, 0x7f, 'p', 0, 0x01, 0x01, 0x02};
    const juce::uint8 manyChildren[] = {'t', 0, 0x00, 0x04, 0xff, 0xff, 0xff, 0x7f, 'c', 0, 0x00, 0x00};
    const juce::uint8 longText[] = {'t',  0,    0x01, 0x01, 'p', 0, 0x04, 0xff,
                                    0xff, 0xff, 0x7f, 0x05, 'a', 0, 0x00};
    const juce::uint8 longArray[] = {'t',  0,    0x01, 0x01, 'a',  0,    0x01, 0x06,
                                     0x07, 0x04, 0xff, 0xff, 0xff, 0x7f, 0x00};

    struct Case
    {
        const char* name;
        const juce::uint8* data;
        size_t size;
    };

    const Case cases[] = {
        {"property count", manyProperties, sizeof (manyProperties)},
        {"child count", manyChildren, sizeof (manyChildren)},
        {"value size", longText, sizeof (longText)},
        {"array size", longArray, sizeof (longArray)},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::ValueTree tree;
        size_t used = 0;
        EXPECT_TRUE (readBoundedValueTree (c.data, c.size, open, tree, used).failed());
    }
}

TEST (BoundedValueTreeReader, TextIsReadOnlyInItsShortestUtf8AndWritesBackAsRead)
{
    // Each text in the three places a tree holds text: its type, a property's name and a text
    // value. An accepted tree written again gives the bytes read; a text that is not strict UTF-8
    // (an overlong form would be written back without its terminator) is refused.
    struct Case
    {
        const char* what;
        std::string text;
        bool valid;
    };

    const Case cases[] = {
        {"two, three and four bytes", "caf\xc3\xa9 \xe2\x99\xab \xf0\x9f\x98\x80", true},
        {"the highest code point", "\xf4\x8f\xbf\xbf", true},
        {"an overlong three-byte form", "xlu\xe0\x8d\x8b\xd7\x8b" "a", false},
        {"an overlong zero", "a\xc0\x80", false},
        {"an overlong four-byte form", "\xf0\x8f\xbf\xbf", false},
        {"a surrogate", "\xed\xa0\x80", false},
        {"beyond the highest code point", "\xf4\x90\x80\x80", false},
        {"a lead byte beyond F4", "\xf5\x80\x80\x80", false},
        {"a sequence cut short", "\xe2\x99", false},
        {"a stray continuation byte", "a\x80", false},
    };

    for (const auto& c : cases)
    {
        // The type, a property named by the text holding true, a text value ("p" = text).
        const auto withTerminator = c.text + '\0';
        const std::string places[] = {
            withTerminator + std::string ("\x00\x00", 2),
            std::string ("t\x00\x01\x01", 4) + withTerminator + std::string ("\x01\x01\x02\x00", 4),
            std::string ("t\x00\x01\x01p\x00\x01", 7) + (char)(withTerminator.size() + 1) + '\x05'
                + withTerminator + '\0',
        };

        for (size_t place = 0; place < 3; ++place)
        {
            SCOPED_TRACE (std::string (c.what) + ", place " + std::to_string (place));
            juce::ValueTree tree;
            size_t used = 0;
            const auto result = readBoundedValueTree (places[place].data(), places[place].size(), {}, tree, used);

            if (!c.valid)
            {
                EXPECT_TRUE (result.failed());
                continue;
            }

            ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
            const auto written = boundedReaderBytes (tree);
            EXPECT_EQ (std::string (static_cast<const char*> (written.getData()), written.getSize()), places[place]);
        }
    }
}

TEST (BoundedValueTreeReader, APropertyNamedTwiceIsRefused)
{
    // Two empty binary values under one name, as a peer sent them: setting the second would
    // compare it with the first, which juce::var does by handing memcmp null pointers.
    const juce::uint8 emptyBinaries[] = {'t', 0, 0x01, 0x02, 'b', 0, 0x01, 0x01, 0x08, 'b', 0, 0x01, 0x01, 0x08, 0x00};
    const juce::uint8 twoInts[] = {'t', 0, 0x01, 0x02, 'i', 0, 0x01, 0x05, 0x01, 1, 0, 0, 0,
                                   'i', 0, 0x01, 0x05, 0x01, 2, 0, 0, 0, 0x00};
    const juce::uint8 twoNames[] = {'t', 0, 0x01, 0x02, 'i', 0, 0x01, 0x05, 0x01, 1, 0, 0, 0,
                                    'j', 0, 0x01, 0x05, 0x01, 2, 0, 0, 0, 0x00};

    juce::ValueTree tree;
    size_t used = 0;
    EXPECT_TRUE (readBoundedValueTree (emptyBinaries, sizeof (emptyBinaries), {}, tree, used).failed());
    EXPECT_TRUE (readBoundedValueTree (twoInts, sizeof (twoInts), {}, tree, used).failed());

    ASSERT_TRUE (readBoundedValueTree (twoNames, sizeof (twoNames), {}, tree, used).wasOk());
    EXPECT_EQ ((int)tree["i"], 1);
    EXPECT_EQ ((int)tree["j"], 2);
}

TEST (BoundedValueTreeReader, EmptyTypeIsAnInvalidTreeOnlyAtTheTop)
{
    const juce::uint8 invalidTop[] = {0x00, 0x00, 0x00};
    const juce::uint8 invalidChild[] = {'t', 0, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00};

    juce::ValueTree tree ("something");
    size_t used = 0;
    ASSERT_TRUE (readBoundedValueTree (invalidTop, sizeof (invalidTop), {}, tree, used).wasOk());
    EXPECT_FALSE (tree.isValid());
    EXPECT_EQ (used, 1u);

    EXPECT_TRUE (readBoundedValueTree (invalidChild, sizeof (invalidChild), {}, tree, used).failed());
}

TEST (BoundedValueTreeReader, KeepingThePartGivesTheTreesThatCameWholeBeforeTheCut)
{
    // A list of three entries, the last with a child of its own.
    const auto makeEntry = [] (int index)
    {
        juce::ValueTree entry ("entry");
        entry.setProperty ("index", index, nullptr);
        return entry;
    };

    juce::ValueTree list ("list");
    list.setProperty ("name", "visits", nullptr);
    list.appendChild (makeEntry (0), nullptr);
    list.appendChild (makeEntry (1), nullptr);
    list.appendChild (makeEntry (2), nullptr);
    list.getChild (2).appendChild (juce::ValueTree ("tag"), nullptr);
    const auto bytes = boundedReaderBytes (list);

    // Where the last entry starts and where its type and properties end: a list of the first two
    // entries has the same length up to there, and an entry's own bytes end with its child count.
    auto firstTwo = list.createCopy();
    firstTwo.removeChild (2, nullptr);
    const auto lastEntryStart = boundedReaderBytes (firstTwo).getSize();
    const auto lastEntryHeaderEnd = lastEntryStart + boundedReaderBytes (makeEntry (2)).getSize() - 1;

    const struct
    {
        size_t length;
        int numEntries;
        bool lastIsBare;
    } cases[] = {
        {lastEntryStart + 2, 2, false},     // inside the last entry's type name
        {lastEntryHeaderEnd - 1, 2, false}, // inside its last property
        {lastEntryHeaderEnd + 1, 3, true},  // inside its child count
        {lastEntryHeaderEnd + 3, 3, true},  // inside its child
        {bytes.getSize() - 1, 3, false},    // inside its child's child count: the child stays
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("first " + juce::String ((int)c.length) + " bytes");
        juce::ValueTree tree;

        EXPECT_TRUE (readBoundedValueTreeKeepingPart (bytes.getData(), c.length, {}, tree).failed());
        ASSERT_TRUE (tree.hasType ("list"));
        EXPECT_EQ (tree["name"], juce::var ("visits"));
        ASSERT_EQ (tree.getNumChildren(), c.numEntries);
        EXPECT_TRUE (tree.getChild (0).isEquivalentTo (list.getChild (0)));
        EXPECT_TRUE (tree.getChild (1).isEquivalentTo (list.getChild (1)));

        if (c.lastIsBare)
        {
            EXPECT_TRUE (tree.getChild (2).isEquivalentTo (makeEntry (2)));
        }
        else if (c.numEntries == 3)
        {
            EXPECT_TRUE (tree.getChild (2).isEquivalentTo (list.getChild (2)));
        }
    }

    // Before the list's own properties are whole there is nothing to keep.
    juce::ValueTree none ("untouched");
    EXPECT_TRUE (readBoundedValueTreeKeepingPart (bytes.getData(), 6, {}, none).failed());
    EXPECT_FALSE (none.isValid());

    juce::ValueTree whole;
    EXPECT_TRUE (readBoundedValueTreeKeepingPart (bytes.getData(), bytes.getSize(), {}, whole).wasOk());
    EXPECT_TRUE (whole.isEquivalentTo (list));
}
