// The navigation history: its file across runs, the trim of a long list, and files that were cut
// short, overwritten with garbage or crafted to make the reader allocate without end.

#include <common/sv_test_support.h>

#include <database/sv_history.h>

#include <gtest/gtest.h>

#include <random>

namespace historytest
{
// Checks SvHistory against real files in a temporary folder. Items made from a number become
// visits either through add(), which stamps the time itself, or through makeHistoryData(), which
// lays out the bytes directly so that a test can choose the times and cut the data. A new
// SvHistory on the same file then restores them, and the result is compared with what went in. The
// uuids and tags are random, so two items made from the same number differ, and a test must keep
// the entries it wrote in order to compare them.
CloudItemLite makeItem (int number)
{
    CloudItemLite item;
    item.uuid = juce::Uuid();
    item.name = "Visit " + juce::String (number) + juce::String::fromUTF8 (" \xc3\xa9t\xc3\xa9");
    // The hash has a fixed width: 26 becomes "1a" behind 62 zeros.
    item.hash = juce::String::toHexString (number).paddedLeft ('0', 64);
    item.bpm = 90.0 + number;
    item.points = number % 3 == 0 ? -1 : number;
    item.productId = 1000 + number;
    item.directory = number % 5 == 0;

    // The remainder varies the number of tags from none to two: 3 gives none, 4 gives one, 5 gives
    // two.
    for (int t = 0; t < number % 3; ++t)
        item.tags.push_back (juce::Uuid());

    return item;
}

/** Writes a history file as an earlier run would have, with chosen visit times. */
juce::MemoryBlock makeHistoryData (const std::vector<SvHistory::Entry>& entries)
{
    juce::ValueTree root (SvHistory::Ids::savedHistory);

    for (const auto& entry : entries)
    {
        auto tree = entry.item.toValueTree();
        // The time goes on the item's own tree, beside its properties, so each visit is one child
        // of the root.
        tree.setProperty (SvHistory::Ids::historyTime, entry.time, nullptr);
        root.appendChild (tree, nullptr);
    }

    juce::MemoryOutputStream out;
    root.writeToStream (out);
    return out.getMemoryBlock();
}

std::vector<SvHistory::Entry> makeEntries (int count)
{
    std::vector<SvHistory::Entry> entries;

    // Visits lie 61 seconds apart, so a swapped or lost time shows: entry 2 is at 1700000122000.
    // The product is computed as an int and fits up to i = 35204.
    for (int i = 0; i < count; ++i)
        entries.push_back ({makeItem (i), juce::int64 (1700000000000) + i * 61000});

    return entries;
}

class CountingListener : public SvHistory::Listener
{
public:
    void historyChanged() override { ++calls; }
    int calls = 0;
};

class HistoryTest : public ::testing::Test
{
protected:
    // Puts the bytes in the fixture's file and reads them with a new history, so nothing carries
    // over between calls. Listeners must hear of a restore exactly once, even when it yields no
    // visits.
    std::vector<SvHistory::Entry> restoreFrom (const juce::MemoryBlock& data)
    {
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
        // returns void. For a block of zero bytes JUCE deletes the file instead of writing it.
        EXPECT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
        SvHistory history (file);
        CountingListener listener;
        history.addListener (&listener);
        history.restore();
        EXPECT_EQ (listener.calls, 1);
        // The listener was declared after the history and is destroyed first, so it must be taken
        // off before the scope ends.
        history.removeListener (&listener);
        return history.getEntries();
    }

    svtest::TempFolder folder;
    // Must stay below folder, since members are initialised in order of declaration and this one
    // uses it.
    juce::File file = folder / "history51.dat";
};

//==============================================================================
TEST_F (HistoryTest, SavedVisitsComeBackInOrderWithTheirTimesAndNoTemporaryIsLeft)
{
    std::vector<SvHistory::Entry> added;

    {
        SvHistory history (file);
        history.restore(); // no file yet: an empty history

        for (int i = 0; i < 5; ++i)
        {
            // Read before the add, so the comparison also holds when both fall in the same
            // millisecond.
            const auto before = juce::Time::currentTimeMillis();
            history.add (makeItem (i));
            EXPECT_GE (history.getEntries().back().time, before);
        }

        EXPECT_TRUE (history.isSavePending());
        added = history.getEntries();
    } // the destructor saves

    SvHistory restored (file);
    restored.restore();

    ASSERT_EQ (restored.getNumEntries(), 5);

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (restored.getEntry (i).item, added[(size_t)i].item) << i;
        EXPECT_EQ (restored.getEntry (i).time, added[(size_t)i].time) << i;
    }

    EXPECT_FALSE (restored.isSavePending());
    // The first count leaves out hidden files and the second includes them, so a failure of the
    // second alone points to a hidden leftover.
    EXPECT_EQ (folder.get().getNumberOfChildFiles (
                   juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
               1);
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1)
        << "a temporary file was left beside the history";
}

TEST_F (HistoryTest, MoreThanEightHundredVisitsAreTrimmedToTheNewestFourHundredAtTheSave)
{
    SvHistory history (file);
    CountingListener listener;
    history.addListener (&listener);
    // Were the listener held twice, the 801 adds below would count 1602 calls.
    history.addListener (&listener); // held once

    for (int i = 0; i < 801; ++i)
        history.add (makeItem (i));

    EXPECT_EQ (listener.calls, 801);
    // Copied before the save, because the trim removes the older entries. Of items 0 to 800 these
    // are 401 to 800, which also shows that adding alone does not trim.
    const auto newest =
        std::vector<SvHistory::Entry> (history.getEntries().end() - 400, history.getEntries().end());

    history.saveNow();

    // The trimming save tells the listeners once more, on top of the 801 adds.
    EXPECT_EQ (listener.calls, 802);
    EXPECT_FALSE (history.isSavePending());
    ASSERT_EQ (history.getNumEntries(), 400);

    SvHistory restored (file);
    restored.restore();
    ASSERT_EQ (restored.getNumEntries(), 400);

    for (int i = 0; i < 400; ++i)
    {
        EXPECT_EQ (history.getEntry (i).item, newest[(size_t)i].item);
        EXPECT_EQ (restored.getEntry (i).item, newest[(size_t)i].item);
        EXPECT_EQ (restored.getEntry (i).time, newest[(size_t)i].time);
    }

    // Exactly 800 is not trimmed, and a restore never trims.
    SvHistory atLimit (folder / "limit.dat");

    for (int i = 0; i < 800; ++i)
        atLimit.add (makeItem (i));

    atLimit.saveNow();
    EXPECT_EQ (atLimit.getNumEntries(), 800);

    history.removeListener (&listener);
}

TEST_F (HistoryTest, ASaveReplacesTheWholeFileAndAnUnwritablePlaceKeepsTheVisitsInMemory)
{
    // 60000 bytes, far more than one visit takes, so a save that only wrote over the beginning
    // would leave old text behind.
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("old history ", 5000)));

    {
        SvHistory history (file);
        history.add (makeItem (1));
        EXPECT_TRUE (history.save());
    }

    SvHistory restored (file);
    restored.restore();
    EXPECT_EQ (restored.getNumEntries(), 1);

    SvHistory nowhere ((folder / "missing folder").getChildFile ("history51.dat"));
    nowhere.add (makeItem (2));
    EXPECT_FALSE (nowhere.save());
    EXPECT_EQ (nowhere.getNumEntries(), 1);
    EXPECT_FALSE ((folder / "missing folder").exists());
}

//==============================================================================
TEST_F (HistoryTest, AFileCutShortGivesTheVisitsBeforeTheCut)
{
    const auto entries = makeEntries (6);
    const auto whole = makeHistoryData (entries);
    size_t previousCount = 0;

    // The cuts fall at 0, 7, 14 and so on, landing inside names and values as well as between
    // them. The full length is reached only if it is a multiple of 7, hence the separate check
    // after the loop.
    for (size_t cut = 0; cut <= whole.getSize(); cut += 7)
    {
        SCOPED_TRACE ("cut at " + juce::String ((int)cut) + " of " + juce::String ((int)whole.getSize()));
        const auto restored = restoreFrom (juce::MemoryBlock (whole.getData(), cut));

        ASSERT_LE (restored.size(), entries.size());
        EXPECT_GE (restored.size(), previousCount) << "a longer file gave fewer visits";
        previousCount = restored.size();

        for (size_t i = 0; i < restored.size(); ++i)
        {
            EXPECT_EQ (restored[i].item.uuid, entries[i].item.uuid);
            EXPECT_EQ (restored[i].item.name, entries[i].item.name);
            EXPECT_EQ (restored[i].time, entries[i].time);
        }
    }

    EXPECT_EQ (restoreFrom (whole).size(), entries.size());
}

TEST_F (HistoryTest, GarbageAndCraftedCountsGiveNoVisitsAndAllocateNothingLarge)
{
    auto bytes = [] (std::initializer_list<int> values, const char* prefix = "")
    {
        juce::MemoryOutputStream out;
        out.write (prefix, std::strlen (prefix) + (*prefix != 0 ? 1 : 0)); // with its terminator

        for (auto v : values)
            out.writeByte ((char)v);

        return out.getMemoryBlock();
    };

    juce::MemoryBlock noise (4096);
    // A fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 random (26);

    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char)(random() & 0xff);

    // JUCE stores a count as a length byte followed by that many bytes, lowest first, with the top
    // bit of the length byte marking a negative. So 4, ff, ff, ff, 7f is 2147483647 and 0x81, 1 is
    // -1, while a length of 5 is more than an int can hold.
    const struct
    {
        const char* name;
        juce::MemoryBlock data;
    } cases[] = {
        {"empty file", {}},
        {"random bytes", noise},
        {"text", bytes ({}, "this is not a history at all")},
        {"another tree's type",
         []
         {
             // The child is a proper item, so only the root's type can be the reason for refusing
             // it.
             juce::MemoryOutputStream out;
             juce::ValueTree other ("settings");
             other.appendChild (makeItem (1).toValueTree(), nullptr);
             other.writeToStream (out);
             return out.getMemoryBlock();
         }()},
        // "saved_history", no properties, then two billion children announced.
        {"child count of two billion", bytes ({0, 4, 0xff, 0xff, 0xff, 0x7f}, "saved_history")},
        // A property whose value claims two billion bytes.
        {"value of two billion bytes", bytes ({1, 'x', 0, 4, 0xff, 0xff, 0xff, 0x7f, 8}, "saved_history")},
        {"negative property count", bytes ({0x81, 1}, "saved_history")},
        {"five-byte count", bytes ({5, 1, 1, 1, 1, 1}, "saved_history")},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_TRUE (restoreFrom (c.data).empty());
    }

    // Children nested a hundred thousand deep: read without running out of stack.
    juce::MemoryOutputStream deep;
    deep.writeString ("saved_history");
    deep.writeCompressedInt (0);

    for (int i = 0; i < 100000; ++i)
    {
        // Each pass first gives the node before it one child, then opens that child with no
        // properties. The innermost node gets its child count of zero after the loop, so the data
        // is complete and only its depth is unusual.
        deep.writeCompressedInt (1);
        deep.writeString ("CloudItemLite");
        deep.writeCompressedInt (0);
    }

    deep.writeCompressedInt (0);
    EXPECT_TRUE (restoreFrom (deep.getMemoryBlock()).empty());
}

// Compares the history's own reader with JUCE's writer directly, without a file or an SvHistory
// object between them.
TEST (HistoryFileReaderTest, ReadsWhatJuceWritesForEveryKindOfValueAHistoryHolds)
{
    juce::ValueTree root ("saved_history");
    juce::ValueTree child ("CloudItemLite");
    child.setProperty ("text", juce::String::fromUTF8 ("Caf\xc3\xa9 \xe2\x99\xab"), nullptr);
    child.setProperty ("emptyText", juce::String(), nullptr);
    child.setProperty ("int", -123456, nullptr);
    // -1099511627776 does not fit in 32 bits, so a reader that narrowed it would change the value.
    child.setProperty ("int64", -(juce::int64 (1) << 40), nullptr);
    child.setProperty ("double", 127.25, nullptr);
    child.setProperty ("yes", true, nullptr);
    child.setProperty ("no", false, nullptr);
    child.setProperty ("nothing", juce::var(), nullptr);
    child.appendChild (juce::ValueTree ("tag").setProperty ("uuid", "x", nullptr), nullptr);
    root.appendChild (child, nullptr);
    root.appendChild (juce::ValueTree ("CloudItemLite"), nullptr);

    juce::MemoryOutputStream out;
    root.writeToStream (out);

    const auto read = SvHistory::readTreeFromData (out.getData(), out.getDataSize());
    EXPECT_TRUE (read.isEquivalentTo (root)) << read.toXmlString() << root.toXmlString();
    // Equivalence compares values, and a var can equal one of another numeric type, so the types
    // are checked separately.
    EXPECT_TRUE (read.getChild (0)["int64"].isInt64());
    EXPECT_TRUE (read.getChild (0)["double"].isDouble());
}

} // namespace historytest
