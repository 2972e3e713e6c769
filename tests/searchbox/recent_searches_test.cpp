// Recent and saved searches: what is kept, in which order, and how the lists reach their files.

#include <common/sv_test_support.h>
#include <searchbox/sv_recent_searches.h>
#include <svsdk/search_query_test_support.h>

#include <gtest/gtest.h>

#include <functional>

namespace
{
using svsdk::SearchQuery;
namespace Ids = svsdk::Ids;
using svtest::TempFolder;

/** A query whose free text tells it apart. */
juce::ValueTree searchTree (const juce::String& text)
{
    SearchQuery query (nullptr, nullptr);
    query.setProperty (Ids::string, text);
    return query.toValueTree();
}

// Keeps the order of the children, so comparing the result checks the order of a list as well as
// its content.
juce::StringArray textsOf (const juce::ValueTree& list)
{
    juce::StringArray texts;

    for (const auto& child : list)
        texts.add (child[Ids::string].toString());

    return texts;
}

/** Writes a list of queries with the given texts as the file of a recorder or store. */
void writeList (const juce::File& file, const juce::String& rootName, int count)
{
    juce::ValueTree list (rootName);

    for (int i = 0; i < count; ++i)
        list.appendChild (searchTree ("s" + juce::String (i)), nullptr);

    // A failed ASSERT returns from this helper only, not from the test that called it, and it
    // compiles here only because the helper returns void.
    ASSERT_TRUE (writeSearchListFile (list, file));
}
} // namespace

//==============================================================================
TEST (RecentSearches, RecordingKeepsFortyNewestLastAndMovesEquivalentSearches)
{
    // The file starts with s0 (oldest) up to s<storedBefore - 1> (newest); the expected first and
    // last texts are therefore the oldest and newest entries after recording.
    struct Case
    {
        const char* what;
        int storedBefore;
        juce::String recorded;
        int expectedSize;
        juce::String expectedFirst, expectedLast;
    };

    // At the limit, "new" makes 41 entries and s0 is dropped, leaving s1 first. Recording s0 again
    // instead moves it from the front to the end, so the size stays 40 and s1 is first again. With
    // 45 stored, recording s3 is only a move: the count does not grow, nothing is trimmed and s0
    // stays first.
    const std::vector<Case> cases{
        {"a first search", 0, "s0", 1, "s0", "s0"},
        {"a new search below the limit", 3, "new", 4, "s0", "new"},
        {"a new search at the limit drops the oldest", 40, "new", 40, "s1", "new"},
        {"an equivalent older search moves to the end", 40, "s0", 40, "s1", "s0"},
        {"the newest search recorded again stays newest", 5, "s4", 5, "s0", "s4"},
        {"a longer list read from a file stays long until it grows", 45, "s3", 45, "s0", "s3"},
    };

    for (const auto& c : cases)
    {
        TempFolder folder;
        const auto file = folder / "recent_searches.xml";

        // For a count of 0 no file is made at all, so the first case also covers a recorder that
        // starts without one.
        if (c.storedBefore > 0)
            writeList (file, "recent_searches", c.storedBefore);

        SearchQuery query (nullptr, nullptr);
        query.setProperty (Ids::string, c.recorded);

        // Declared after the folder and the query, so it is destroyed before both: its destructor
        // still writes a pending list into the folder.
        RecentSearchRecorder recorder (nullptr, file);
        recorder.setQueryProvider (&query);
        recorder.recordCurrentSearch();

        const auto& list = recorder.getRecentSearches();
        EXPECT_EQ (list.getNumChildren(), c.expectedSize) << c.what;
        EXPECT_EQ (list.getChild (0)[Ids::string].toString(), c.expectedFirst) << c.what;
        EXPECT_EQ (list.getChild (list.getNumChildren() - 1)[Ids::string].toString(), c.expectedLast)
            << c.what;
        const auto texts = textsOf (list);
        // The inner search starts just after the first hit. If it finds no second one, the value
        // is compared with itself and passes; a duplicate gives -2, which indexOf never returns,
        // and fails. A text that is missing altogether would pass here, but the check of the last
        // entry above catches it.
        EXPECT_EQ (texts.indexOf (c.recorded),
                   texts.indexOf (c.recorded, false, texts.indexOf (c.recorded) + 1) == -1
                       ? texts.indexOf (c.recorded)
                       : -2)
            << c.what << ": recorded once only";
        recorder.setQueryProvider (nullptr);
    }
}

TEST (RecentSearches, EquivalenceCoversTagsAndAttributeRanges)
{
    TempFolder folder;
    SearchQuery query (nullptr, nullptr);
    query.setProperty (Ids::string, "kick");

    RecentSearchRecorder recorder (nullptr, folder / "recent_searches.xml");
    recorder.setQueryProvider (&query);
    recorder.recordCurrentSearch();

    // The text stays "kick" while one criterion is added before each recording, so the three
    // entries are text, text with range, and text with range and tag.
    query.setAttributeFilter (20, 0.25f, 0.5f);
    recorder.recordCurrentSearch();
    query.setTagState (juce::Uuid ("1b000000-0000-4000-8000-00000000ba55"), 1);
    recorder.recordCurrentSearch();
    EXPECT_EQ (recorder.getRecentSearches().getNumChildren(), 3)
        << "a range or a tag makes a different search";

    // Clearing the tag brings back the second search, text with range. Recording it must move that
    // entry to the end, index 2, rather than add a fourth; this also needs a cleared tag to leave
    // no trace in the query's tree.
    query.setTagState (juce::Uuid ("1b000000-0000-4000-8000-00000000ba55"), 0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    recorder.recordCurrentSearch();
    EXPECT_EQ (recorder.getRecentSearches().getNumChildren(), 3);
    EXPECT_TRUE (recorder.getRecentSearches().getChild (2).isEquivalentTo (query.toValueTree()));

    recorder.setQueryProvider (nullptr);
}

TEST (RecentSearches, NothingIsRecordedWithoutAQueryOrWithoutCriteria)
{
    TempFolder folder;
    RecentSearchRecorder recorder (nullptr, folder / "recent_searches.xml");
    // No query provider is set yet, so both calls must return without recording anything. The
    // count is checked further down, after the one-character query has been tried too.
    recorder.recordCurrentSearch();
    recorder.selectionChanged (nullptr);

    SearchQuery query (nullptr, nullptr);
    query.setProperty (Ids::string, "k"); // one character is no criterion
    recorder.setQueryProvider (&query);
    recorder.selectionChanged (nullptr);
    EXPECT_EQ (recorder.getRecentSearches().getNumChildren(), 0);
    EXPECT_FALSE (recorder.isWritePending());

    // The same recorder now accepts the search, which shows that the earlier calls were refused
    // for their content and left it in working order.
    query.setProperty (Ids::string, "kick");
    recorder.selectionChanged (nullptr);
    EXPECT_EQ (recorder.getRecentSearches().getNumChildren(), 1);
    recorder.setQueryProvider (nullptr);
}

TEST (RecentSearches, RecordingsWaitForOneWriteAndAPendingOneIsWrittenAtDestruction)
{
    TempFolder folder;
    const auto file = folder / "recent_searches.xml";
    SearchQuery query (nullptr, nullptr);

    {
        // The inner scope ends the recorder's life before the file is checked, as the destructor
        // does the write. The query is declared outside it and is still alive at that point, so
        // the provider need not be reset first.
        RecentSearchRecorder recorder (nullptr, file);
        recorder.setQueryProvider (&query);

        for (const auto* text : {"kick", "snare", "hat"})
        {
            query.setProperty (Ids::string, text);
            recorder.recordCurrentSearch();
        }

        EXPECT_TRUE (recorder.isWritePending());
        EXPECT_FALSE (file.exists()) << "the write waits for the recordings to settle";
    }

    // Stops the test here if the file is missing, since a recorder reads a missing file as an
    // empty list and the comparison below would hide the real cause.
    ASSERT_TRUE (file.existsAsFile()) << "quitting right after a selection keeps it";
    RecentSearchRecorder reread (nullptr, file);
    EXPECT_EQ (textsOf (reread.getRecentSearches()), juce::StringArray ({"kick", "snare", "hat"}));
    EXPECT_EQ (reread.getRecentSearches().getType().toString(), "recent_searches");
}

TEST (RecentSearches, FileFormat)
{
    TempFolder folder;
    const auto file = folder / "recent_searches.xml";
    SearchQuery query (nullptr, nullptr);
    query.setProperty (Ids::string, "kick");

    RecentSearchRecorder recorder (nullptr, file);
    recorder.setQueryProvider (&query);
    recorder.recordCurrentSearch();
    // Writes at once instead of waiting for the delayed write, and clears the pending state, so
    // the destructor has nothing left to save.
    ASSERT_TRUE (recorder.writeNow());
    EXPECT_FALSE (recorder.isWritePending());

    // Loaded as raw bytes because reading the file as a string could drop a byte-order mark, and
    // the check for one below would then prove nothing.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = bytes.toString();

    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    EXPECT_TRUE (text.contains ("<recent_searches>\r\n")) << text;
    EXPECT_TRUE (text.contains ("<SearchQuery ")) << text;
    // With each \r\n pair removed, a remaining \n must have been written alone: "a\r\nb\n" becomes
    // "ab\n" and would fail.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "only \\r\\n line ends";
    EXPECT_NE ((juce::uint8)bytes[0], 0xef) << "no byte-order mark";
    EXPECT_EQ (folder.get().findChildFiles (juce::File::findFiles, false).size(), 1)
        << "no temporary file is left behind";
    recorder.setQueryProvider (nullptr);
}

TEST (RecentSearches, UnreadableFilesStartEmptyAndAnyRootIsAccepted)
{
    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> write;
        int expected;
    };

    // Content that cannot be parsed counts as an empty list, not as an error. The last two cases
    // show that the root's name is not checked on reading, so either class can load a list written
    // under another name.
    const std::vector<Case> cases{
        {"no file", [] (const juce::File&) {}, 0},
        {"not XML", [] (const juce::File& f) { f.replaceWithText ("recent: kick"); }, 0},
        {"an empty file", [] (const juce::File& f) { f.replaceWithText (""); }, 0},
        {"another root name", [] (const juce::File& f) { writeList (f, "searches", 2); }, 2},
        {"a root type neither list uses", [] (const juce::File& f) { writeList (f, "favourites", 3); }, 3},
    };

    for (const auto& c : cases)
    {
        TempFolder folder;
        const auto file = folder / "recent_searches.xml";
        c.write (file);

        // Both classes read the same file in turn. The temporary recorder has recorded nothing, so
        // its destruction leaves the file as it was for the store.
        EXPECT_EQ (RecentSearchRecorder (nullptr, file).getRecentSearches().getNumChildren(), c.expected)
            << c.what;
        EXPECT_EQ (SavedSearchStore (file).getTree().getNumChildren(), c.expected) << c.what;
    }
}

//==============================================================================
TEST (SavedSearches, AddingAndRemovingRewriteTheFile)
{
    TempFolder folder;
    const auto file = folder / "saved_searches.xml";

    SavedSearchStore store (file);
    EXPECT_EQ (store.getTree().getType().toString(), "searches");

    for (const auto* text : {"kick", "snare", "hat"})
    {
        SearchQuery query (nullptr, nullptr);
        query.setProperty (Ids::string, text);
        EXPECT_TRUE (store.addSearch (query));
    }

    // Read through a new store while the first one is still alive: unlike the recorder, the store
    // has written each addition by the time the call returns.
    EXPECT_EQ (textsOf (SavedSearchStore (file).getTree()), juce::StringArray ({"kick", "snare", "hat"}));

    // Leaves snare at 0 and hat at 1, so index 2, valid a moment ago, is now one past the end. The
    // refused calls must leave the list and the file unchanged.
    EXPECT_TRUE (store.removeSearch (0));
    EXPECT_FALSE (store.removeSearch (2)) << "out of range";
    EXPECT_FALSE (store.removeSearch (-1));

    const SavedSearchStore reread (file);
    EXPECT_EQ (textsOf (reread.getTree()), juce::StringArray ({"snare", "hat"}));
    EXPECT_EQ (reread.getTree().getType().toString(), "searches");
}

TEST (SavedSearches, AFailedWriteIsReportedAndTheChangeStaysInMemory)
{
    TempFolder folder;

    // The file's folder is a plain file, so neither the temporary file nor the target can be made.
    const auto blocker = folder / "blocker";
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));
    const auto file = blocker.getChildFile ("saved_searches.xml");

    SavedSearchStore store (file);
    SearchQuery query (nullptr, nullptr);
    query.setProperty (Ids::string, "kick");

    // The result tells whether the file was written, not whether the list changed. The removal
    // below returns false as well although it empties the list, so a caller cannot read false as
    // "nothing happened".
    EXPECT_FALSE (store.addSearch (query)) << "the caller learns that the search was not saved";
    EXPECT_EQ (store.getTree().getNumChildren(), 1) << "the list in memory keeps the change";
    EXPECT_FALSE (store.removeSearch (0));
    EXPECT_EQ (store.getTree().getNumChildren(), 0);
    EXPECT_EQ (blocker.loadFileAsString(), "not a folder");
}

//==============================================================================
TEST (RecentSearches, FrequentGenresFromRecentSearchesAndTheLibrary)
{
    namespace Tags = querytest::Tags;

    // The library maps a tag to its count, and the limit is the largest number of genres wanted.
    struct Case
    {
        const char* what;
        std::vector<std::vector<juce::Uuid>> searches; // included tags, one list per search
        std::map<juce::Uuid, int> library;
        int limit;
        std::vector<juce::Uuid> expected;
    };

    // In the first case the searches give one genre, house with 2, which is below the limit of 3,
    // so the library joins in: techno with 5 goes ahead of house, and kick with 9 is left out
    // because it is no genre. In the second the searches alone fill the limit of 1, with house at
    // 2 against techno at 1; had the library's 50 been added, techno would have won.
    const std::vector<Case> cases{
        {"too few genres: the library's counts join in and may come first",
         {{Tags::house}, {Tags::house, Tags::kick}},
         {{Tags::techno, 5}, {Tags::kick, 9}},
         3,
         {Tags::techno, Tags::house}},
        {"enough genres: the library is not consulted",
         {{Tags::house}, {Tags::house}, {Tags::techno}},
         {{Tags::techno, 50}},
         1,
         {Tags::house}},
        {"the genre root itself counts",
         {{SpecialUuids::genreCategory}},
         {},
         3,
         {SpecialUuids::genreCategory}},
        {"no genre anywhere", {{Tags::kick}}, {{Tags::bass, 4}}, 3, {}},
    };

    querytest::Catalogue catalogue;

    for (const auto& c : cases)
    {
        TempFolder folder;
        juce::ValueTree list ("recent_searches");

        for (const auto& tags : c.searches)
        {
            SearchQuery query (nullptr, nullptr);

            for (const auto& tag : tags)
                query.setTagState (tag, 1);

            list.appendChild (query.toValueTree(), nullptr);
        }

        const auto file = folder / "recent_searches.xml";
        ASSERT_TRUE (writeSearchListFile (list, file));

        const RecentSearchRecorder recorder (nullptr, file);
        // The library counts are handed over as a function, so they are fetched only if the
        // recorder asks for them.
        EXPECT_EQ (recorder.getFrequentGenres (c.limit, catalogue.get(), [&] { return c.library; }),
                   c.expected)
            << c.what;
    }
}
