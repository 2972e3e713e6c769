// The database search run end to end on its thread over a small library: which items each search
// text finds, the hidden-item modes, folders, audio attribute ranges, the random order, the
// batched delivery and cancellation.

#include "z_search_test_library.h"

#include "common/sv_test_support.h"

#include <database/cloud_item_shared_object.h>
#include <database/library_test_rows.h>
#include <search/database_search.h>

#include <svsdk/sv_search_query.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <sqlite3.h>

#include <atomic>
#include <set>

using namespace searchtest;

namespace
{

/** Sets an application option for the scope and puts the old value back. */
class ScopedOption
{
public:
    // The old value is read in the initialiser list, before the body overwrites it. Moving the
    // read below setValue would save the new value and the destructor would restore nothing.
    ScopedOption (const juce::Identifier& keyToSet, const juce::var& value)
        : key (keyToSet), previous (zel::getAppOptions()->getValue (keyToSet))
    {
        zel::getAppOptions()->setValue (key, value);
    }

    ~ScopedOption() { zel::getAppOptions()->setValue (key, previous); }

private:
    juce::Identifier key;
    juce::var previous;
};

/** What a search delivered, as its owner saw it. */
struct Outcome
{
    std::vector<CloudItem> items;
    int newResultsCalls = 0, finishedCalls = 0;
    // Starts at -1 so that a count that was never read can't pass for a search that found nothing,
    // which is 0.
    int resultCount = -1;

    // Gives one string that doesn't depend on delivery order. Duplicates stay in, so an item
    // delivered twice shows up as a difference, and no items give the empty string.
    juce::String sortedNames() const
    {
        juce::StringArray list;

        for (const auto& item : items)
            list.add (item.getName());

        // The sort is case-sensitive, so "Kick 01.wav" comes before "kick". Expected lists have to
        // be sorted the same way before they are joined.
        list.sort (false);
        return list.joinIntoString ("|");
    }

    // Keeps the order of arrival, for the tests in which the order itself is the result.
    juce::StringArray namesInOrder() const
    {
        juce::StringArray list;

        for (const auto& item : items)
            list.add (item.getName());

        return list;
    }
};

// The tests fill this by position, as in {true, HiddenItemsMode::excludeHidden, false, 3}, so the
// order of the fields is part of its use. New fields belong at the end.
struct SearchSettings
{
    bool randomOrder = false;
    int hiddenItemsMode = HiddenItemsMode::excludeHidden;
    bool includeDirectories = false;
    int seed = 0;
    // The number of rows from which the table may be read in two halves. A value of 1 splits the
    // 400-row file library, the largest int64 keeps it in one scan.
    juce::int64 rowsForTwoHalves = 200000;
};

/** Runs a search to its end, taking each batch as it is announced. */
Outcome runSearch (LocalSampleDatabase& db, std::unique_ptr<ZSearchString> expression,
                   SearchSettings settings = {}, juce::int64* searched = nullptr)
{
    // Declared before the search because the callbacks write into it by reference: locals are
    // destroyed in reverse order, so it outlives the search and its thread.
    Outcome outcome;
    BackgroundSearchDatabase search (db, std::move (expression), settings.randomOrder,
                                     settings.hiddenItemsMode, settings.includeDirectories);
    search.setSeed (settings.seed);
    search.setRowsForTwoHalves (settings.rowsForTwoHalves);

    // Both callbacks are set before start(), so no announcement can come while they are still
    // empty. They run from the message loop that is pumped below, which is why the counters need
    // no lock.
    search.onNewResults = [&]
    {
        ++outcome.newResultsCalls;

        for (auto& item : search.takeNewResults())
            outcome.items.push_back (item);
    };

    search.onFinished = [&] { ++outcome.finishedCalls; };
    search.start();

    // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that returns
    // a value. If the wait runs out, the function goes on and returns what has arrived so far.
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return outcome.finishedCalls > 0; }));
    // Runs whatever is still queued after the first finish, so that a second finish or a late
    // batch would be counted too.
    svtest::deliverPendingMessages();
    outcome.resultCount = search.getResultCount();
    // The search keeps its own totals. Both must agree with what was handed over, which shows for
    // every test using this helper that no accepted item was left behind.
    EXPECT_EQ (outcome.resultCount, (int)outcome.items.size());
    EXPECT_EQ (search.found.load(), (int)outcome.items.size());

    // Read only after the finish, when the row counter has stopped moving.
    if (searched != nullptr)
        *searched = search.searched.load();

    return outcome;
}

// Sets the text but doesn't compile it. A text that can't be compiled therefore only shows its
// effect inside the search, which must still finish. The tag manager may be null, as in the file
// and large library tests, whose texts name no tags.
std::unique_ptr<ZSearchString> makeExpression (const juce::String& text, svsdk::TagManager* tags)
{
    auto expression = std::make_unique<ZSearchString> (tags, nullptr);
    expression->setText (text);
    return expression;
}

/** The fixture library with a few more items: a hidden file, and two files with audio values. */
struct SearchLibrary : public Library
{
    SearchLibrary()
    {
        // It matches "kick" and lies in a selected folder of several tests, so it would appear in
        // their results if the hidden mode were ignored.
        hiddenKick =
            add ("Hidden Kick.wav", folder ("Drums Pack"), 0.0, CloudItemFlags::hiddenMask, {Tags::kick});

        // Starts from the array of absent values and fills every slot with 0.0, so that the two
        // files have all attributes present and differ from each other only in the peak level.
        auto values = FastAttributes::absentValues();
        values.fill (0.0);
        values[peakLevel] = 0.25;
        // Only this file (0.25) and the next (0.75) are given values here. The other files named
        // "kick" have none set, and the attribute test expects no range to find them.
        file ("Kick 01.wav").setFastAttributes (values);
        values[peakLevel] = 0.75;
        file ("kick clap.aif").setFastAttributes (values);
    }

    CloudItem folder (const juce::String& name)
    {
        auto* select =
            db.getDb().prepare ("select itemuuid from CLOUDITEMS where name = ? and isDirectory = 1");
        // Resets the statement when the function returns, after the uuid has been read from the
        // current row.
        StatementResetter resetter (select);
        select->bindText (1, name);

        // A step can succeed by reaching the end of the rows, so done has to be checked as well
        // before a column is read.
        if (select->step() && !select->done)
            return CloudItem::forUuid (db, select->getUuid (0));

        // Records a failure without stopping the test. The caller gets an empty item, so further
        // failures after this one usually have the same cause.
        ADD_FAILURE() << "no folder " << name;
        return {};
    }

    // Inserts the row directly and doesn't touch the list of files. The parent need not exist yet,
    // which lets the loop test insert a folder before the one it names as its parent.
    void addFolderRow (const juce::Uuid& uuid, const juce::Uuid& parent, const juce::String& name)
    {
        svtest::insertLibraryRow (db.getDb(), uuid, parent, name, true);
    }

    // Used both as the index into the attribute values and as the attribute number given to the
    // query filter, so the two must keep the same numbering.
    static constexpr int peakLevel = 9; // a proportion, 0 to 1
    CloudItem hiddenKick;
    Catalogue catalogue;
};

//==============================================================================
class BackgroundSearchTest : public ::testing::TestWithParam<bool>
{
protected:
    /** What the expression itself accepts, item by item, is what the search must find. */
    void expectSearchFindsWhatTheExpressionAccepts (const juce::String& searchText)
    {
        SCOPED_TRACE (searchText);

        // A second expression with the same text, because the search takes ownership of its own.
        // Evaluating this one on each item involves no SQL narrowing, which makes it the yardstick
        // for the search.
        ZSearchString reference (library.catalogue.get(), nullptr);
        reference.setText (searchText);
        // Fatal because the root is used below and needs a compiled expression. It leaves only
        // this helper; the calling test goes on with its next text.
        ASSERT_TRUE (reference.compile (nullptr, &library.db));

        juce::StringArray expected;

        // Mirrors the default settings of runSearch: hidden items are left out, and directories
        // don't occur in the list of files. An item missing from that list would be missing from
        // the expected names too.
        for (auto& item : library.files)
            if (!item.isHidden() && reference.getRoot()->matches (item))
                expected.add (item.getName());

        expected.sort (false);

        const auto outcome = runSearch (library.db, makeExpression (searchText, library.catalogue.get()));
        EXPECT_EQ (outcome.sortedNames(), expected.joinIntoString ("|"));
    }

    // Each search runs with the tag prefilter on and off (GetParam()): the answers must agree.
    ScopedOption prefilter{SettingsKeys::prefilter_search, GetParam()};
    // Declared after the option, so the library is built with the option already set and is gone
    // before the old value comes back.
    SearchLibrary library;
};

} // namespace

//==============================================================================
TEST_P (BackgroundSearchTest, SearchTextsFindTheExpectedItems)
{
    struct Case
    {
        const char* text;
        juce::String expected;
    };

    // The expected lists fix some rules of the syntax. A leading NOT covers the whole "tag:Kick
    // AND tag:Drums", so Rain.wav, which has neither tag, is found. A tempo range may be given
    // backwards. A regex must match the whole name: "regex:kick" finds "kick" but not "kick
    // hat.wav". An unknown prefix, as in "foo:bar", is plain text. "tag:" reaches Kick Snare
    // Loop.wav, which "exacttag:" does not.
    const Case cases[] = {
        {"kick", names ({"Kick 01.wav", "kick clap.aif", "Kick Snare Loop.wav", "kick hat.wav",
                         "Big Kick.wav", "kick", "K\xc3\xa4se Kick.flac"})},
        {"(kick)", names ({"Kick 01.wav", "kick clap.aif", "Kick Snare Loop.wav", "kick hat.wav",
                           "Big Kick.wav", "kick", "K\xc3\xa4se Kick.flac"})},
        {"\"kick clap\"", names ({"kick clap.aif"})},
        {"kick\\ clap", names ({"kick clap.aif"})},
        {"kick snare", names ({"Kick Snare Loop.wav"})},
        {"foo:bar", names ({"foo:bar.wav"})},
        {"tag:Kick", names ({"Kick 01.wav", "kick clap.aif", "Kick Snare Loop.wav"})},
        {"tag:Drums",
         names ({"Kick 01.wav", "Snare 02.WAV", "kick clap.aif", "Kick Snare Loop.wav", "Big Kick.wav"})},
        {"tag:Kick AND tag:Snare", names ({"kick clap.aif"})},
        {"tag:Bass AND tag:House", names ({"Bass 128 Am.wav"})},
        {"tag:Kick AND NOT tag:Snare", names ({"Kick 01.wav", "Kick Snare Loop.wav"})},
        {"tag:Kick OR tag:Mine",
         names ({"Kick 01.wav", "kick clap.aif", "Kick Snare Loop.wav", "Sub Bass.mp3"})},
        {"NOT tag:Kick AND tag:Drums",
         names ({"kick hat.wav", "Bass 128 Am.wav", "Sub Bass.mp3", "Rain.wav", "foo:bar.wav", "kick",
                 "K\xc3\xa4se Kick.flac", "Snare 02.WAV", "Big Kick.wav"})},
        {"exacttag:Kick", names ({"Kick 01.wav", "kick clap.aif"})},
        {"tag:Mine AND tag:Bass", names ({"Sub Bass.mp3"})},
        {"tag:Nothing", {}},
        {"bpm:130-120", names ({"Kick Snare Loop.wav", "kick hat.wav", "Bass 128 Am.wav"})},
        {"extension:wav AND tag:Kick", names ({"Kick 01.wav", "Kick Snare Loop.wav"})},
        {"regex:kick", names ({"kick"})},
        {"kick tag:Drums", {}}, // does not compile: finds nothing, and still finishes
        {"(kick", {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto outcome =
            runSearch (library.db, makeExpression (juce::String::fromUTF8 (c.text), library.catalogue.get()));

        EXPECT_EQ (outcome.sortedNames(), c.expected);
        EXPECT_EQ (outcome.finishedCalls, 1);
        // Holds for the texts that find nothing as well: the owner gets at least one announcement,
        // even if there is nothing to take.
        EXPECT_GE (outcome.newResultsCalls, 1);
    }
}

TEST_P (BackgroundSearchTest, NamePrefilterNeverLosesWhatTheExpressionAccepts)
{
    // Names that an ASCII-only, unescaped LIKE on the search text would miss.
    library.add (juce::String::fromUTF8 ("\xc3\x9c"
                                         "BER Kick.wav"),
                 library.folder ("My Samples"), 0.0, 0, {});
    // The literal is split because a hex escape takes in every hex digit that follows. Unsplit,
    // the b and e of "ber" would become part of the escape.
    library.add (juce::String::fromUTF8 ("\xc3\xbc"
                                         "ber snare.wav"),
                 library.folder ("My Samples"), 0.0, 0, {});
    library.add (juce::String::fromUTF8 ("stra\xc3\x9f"
                                         "e 100% wet.wav"),
                 library.folder ("My Samples"), 0.0, 0, {});
    // The counterpart to the name with "100%". With the percent sign left unescaped, LIKE would
    // match this name too, although it doesn't contain the text.
    library.add ("100x wet.wav", library.folder ("My Samples"), 0.0, 0, {});
    // Paired with "axb.wav" below: an unescaped underscore in LIKE stands for any one character,
    // so "a_b" would match both.
    library.add ("a_b.wav", library.folder ("My Samples"), 0.0, 0, {});
    library.add (juce::String::fromUTF8 ("\xc5\xbf"
                                         "nare long s.wav"),
                 library.folder ("My Samples"), 0.0, 0, {});
    library.add ("axb.wav", library.folder ("My Samples"), 0.0, 0, {});

    // The same word appears in upper and lower case and with letters outside ASCII, because LIKE
    // by default ignores case for ASCII letters only. A row it drops can't be brought back by the
    // expression, so the prefilter may let through too much but never too little.
    const char* texts[] = {"\xc3\xbc"
                           "ber",
                           "\xc3\x9c"
                           "BER",
                           "BER",
                           "(ber)",
                           "\"ber\"",
                           "b\\er",
                           "100%",
                           "a_b",
                           "STRA\xc3\x9f"
                           "E",
                           "kick",
                           "KICK",
                           "\xc3\xa4",
                           "\xc3\x84"
                           "SE",
                           "SNARE"};

    for (auto* text : texts)
        expectSearchFindsWhatTheExpressionAccepts (juce::String::fromUTF8 (text));
}

TEST_P (BackgroundSearchTest, CandidateConditionNeverLosesWhatTheExpressionAccepts)
{
    // The statement narrows the rows with SQL derived from the whole expression; these rows sit
    // at the edges of that SQL: letters that only Unicode folds to ASCII ones (the Kelvin sign
    // and the long s), LIKE's own characters, names with several dots or none, a name without a
    // tempo, and flag words with the sign bit.
    const auto mine = library.folder ("My Samples");
    library.add (juce::String::fromUTF8 ("\xe2\x84\xaa"
                                         "ICK kelvin.wav"),
                 mine, 0.0, 0, {});
    library.add (juce::String::fromUTF8 ("\xc5\xbf"
                                         "nare long s.wav"),
                 mine, 0.0, 0, {});
    // Holds both LIKE wildcards in one name, and its tempo of 125 lies inside the ranges searched
    // below.
    library.add ("100% wet_mix.wav", mine, 125.0, 0, {});
    // With several dots, it matters where the extension is taken to begin, hence both
    // "extension:gz" and "extension:tar.gz" below.
    library.add ("archive.tar.gz", mine, 0.0, 0, {});
    library.add ("wav", mine, 0.0, 0, {});
    // Ends in its only dot, which leaves nothing after it: the edge case for the search with an
    // empty extension.
    library.add ("snare.", mine, 0.0, 0, {});
    // The tempo lies just under 120, at the lower edge of "bpm:120-130", where a rounded
    // comparison would differ from an exact one. Bit 63 makes the flags negative when SQLite reads
    // them as a signed 64-bit integer.
    library.add ("Kick Signed.wav", mine, 119.99999999999999, (juce::uint64)1 << 63, {});

    library.add ("demowav", mine, 0.0, 0, {}); // ends in the extension's letters, holds no dot
    library.add (juce::String::fromUTF8 ("\xc5\xbf"
                                         "na\xe2\x84\xaa"
                                         "e both.aif"),
                 mine, 125.0, 0, {});

    // A default-constructed Uuid is a new random one, so this is a real key and not a null one.
    const juce::Uuid noTempo;
    // Inserted directly so that the tempo can be passed as nullopt; the other rows here go through
    // add(), which takes a number. In SQL a comparison with NULL gives NULL, and so does its
    // negation, so a plain NOT over a tempo range would drop this row whatever the expression
    // says.
    svtest::insertLibraryRow (library.db.getDb(), noTempo, mine.getUuid(), "Snare No Tempo.wav", false, 0,
                              std::nullopt);
    // The direct insert bypasses the list from which the expected names are computed, so the item
    // is entered by hand.
    library.files.push_back (CloudItem::forUuid (library.db, noTempo));

    // Tempos stored as a text and as a blob, which a tempo range leaves to the expression.
    for (const auto& [name, value] : {std::pair<const char*, juce::var> ("Kick Text Tempo.wav", "fast"),
                                      std::pair<const char*, juce::var> ("Kick Blob Tempo.wav",
                                                                         juce::MemoryBlock ("\x01\x02", 2))})
    {
        // Added with a tempo of 0.0 first; the update below then replaces it with a value of the
        // other type. Neither "fast" nor a blob can be turned into a number, so SQLite stores them
        // as they are even in a numeric column.
        auto item = library.add (name, mine, 0.0, 0, {});
        auto* update = library.db.getDb().prepare ("update CLOUDITEMS set bpm = ? where rowid = ?");
        StatementResetter resetter (update);

        // Returns null for a var that holds no binary data, which sends the text value to the
        // other branch.
        if (auto* block = value.getBinaryData())
            update->bindBlob (1, block->getData(), block->getSize());
        else
            update->bindText (1, value.toString());

        update->bindInt64 (2, item.getRowId());
        EXPECT_TRUE (update->step());
        // The update went past the item's object, so it is refreshed before the expression is
        // evaluated on it for the expected names.
        item.getObject()->refresh();
    }

    // Many texts are negated because that is where narrowing goes wrong most easily. SQL that lets
    // through a few rows too many does no harm by itself, but its NOT leaves out just those rows.
    // If the SQL for "100%" also matched "100x", then "NOT 100%" would lose "100x", which the
    // expression accepts.
    const char* texts[] = {
        "kick snare",
        "kick NOT",
        "NOT kick",
        "NOT (kick OR snare)",
        "kick OR snare",
        "snare AND NOT kick",
        "\"kick clap\"",
        "NOT \"kick clap\"",
        "kelvin OR snare",
        "KICK AND NOT wav",
        "kick AND NOT punchy",
        "(NOT wav) AND kick",
        "snake",
        "NOT snake",
        "extension:aif",
        "NOT extension:aif",
        "extension:wav",
        "extension:WAV",
        "NOT extension:wav",
        "extension:gz",
        "extension:tar.gz",
        "NOT extension:tar.gz",
        "extension:wav AND kick",
        "extension:\"\"",
        "extension:%",
        "100%",
        "wet_mix",
        "NOT 100%",
        "a%b OR wet\\_mix",
        "bpm:120-130",
        "NOT bpm:120-130",
        "bpm:0-100",
        "bpm:128",
        "bpm:130-120 AND kick",
        "bpm:0",
        "NOT bpm:0",
        "NOT bpm:0-100",
        "bpm:125 AND NOT extension:wav",
        "flags:256",
        "NOT flags:256",
        "flags:-1",
        "flags:0",
        "all:no",
        "NOT all:no",
        "all:yes AND kick",
        "kick OR tag:Mine",
        "NOT (kick AND tag:Kick)",
        "tag:Kick AND NOT snare",
        "regex:kick OR snare",
        "folder:bass AND NOT kick",
        "NOT folder:drums",
        "downloaded:yes OR bpm:90",
        "((((kick))))",
        "NOT NOT NOT kick",
    };

    for (auto* text : texts)
        expectSearchFindsWhatTheExpressionAccepts (juce::String::fromUTF8 (text));
}

TEST_P (BackgroundSearchTest, NameTempoAndExtensionSearchesDeliverInTheLibrarysRowOrder)
{
    // These forms read the whole table in row order, whatever SQL narrows it: the order in which
    // the items arrive is part of what a search shows, so narrowing differently must not move it.
    const auto mine = library.folder ("My Samples");

    // Added in an order that is neither alphabetical nor grouped by extension or case, so that
    // results arriving in the order of some index would differ from the row order.
    for (auto* name : {"Kick Zeta 120.wav", "snare kick.aif", "Kick Alpha.aif", "demowav", "kick 2.AIF"})
        library.add (name, mine, 120.0, 0, {});

    for (auto* text : {"kick", "kick AND NOT clap", "(NOT clap) AND kick", "extension:aif", "NOT extension:wav",
                       "bpm:100-125", "NOT bpm:100-125", "kick AND bpm:110-130 AND NOT extension:wav"})
    {
        SCOPED_TRACE (text);

        ZSearchString reference (library.catalogue.get(), nullptr);
        reference.setText (text);
        ASSERT_TRUE (reference.compile (nullptr, &library.db));

        juce::StringArray expected;

        // The names are not sorted here, unlike in the fixture's helper: the list of files is in
        // the order of insertion, which is the order of the rows.
        for (auto& item : library.files)
            if (!item.isHidden() && reference.getRoot()->matches (item))
                expected.add (item.getName());

        const auto outcome = runSearch (library.db, makeExpression (text, library.catalogue.get()));
        EXPECT_EQ (outcome.namesInOrder().joinIntoString ("|"), expected.joinIntoString ("|"));
    }
}

TEST_P (BackgroundSearchTest, AVeryLongTextStillSearches)
{
    // Far more terms than SQL may nest: the narrowing is dropped, not the search.
    juce::StringArray words;

    // Joined with spaces this gives "kick OR kick OR ... snare", 301 terms in one chain.
    for (int i = 0; i < 300; ++i)
        words.add ("kick OR");

    expectSearchFindsWhatTheExpressionAccepts (words.joinIntoString (" ") + " snare");
    // The negated form as well: where the narrowing is dropped, the condition must let all rows
    // through, under a NOT too, and not turn into one that matches nothing.
    expectSearchFindsWhatTheExpressionAccepts ("NOT (" + words.joinIntoString (" ") + " snare)");
}

TEST_P (BackgroundSearchTest, HiddenItemModesAndDirectories)
{
    const auto kickNames = names ({"Kick 01.wav", "kick clap.aif", "Kick Snare Loop.wav", "kick hat.wav",
                                   "Big Kick.wav", "kick", "K\xc3\xa4se Kick.flac"});

    EXPECT_EQ (runSearch (library.db, makeExpression ("kick", library.catalogue.get()),
                          {false, HiddenItemsMode::excludeHidden, false})
                   .sortedNames(),
               kickNames);

    // The same seven names plus the hidden one, so this mode adds to the default result instead of
    // replacing it.
    EXPECT_EQ (runSearch (library.db, makeExpression ("kick", library.catalogue.get()),
                          {false, HiddenItemsMode::includeHidden, false})
                   .sortedNames(),
               names ({"Kick 01.wav", "kick clap.aif", "Kick Snare Loop.wav", "kick hat.wav", "Big Kick.wav",
                       "kick", "K\xc3\xa4se Kick.flac", "Hidden Kick.wav"}));

    EXPECT_EQ (runSearch (library.db, makeExpression ("kick", library.catalogue.get()),
                          {false, HiddenItemsMode::onlyHidden, false})
                   .sortedNames(),
               "Hidden Kick.wav");

    // No file in the library has "pack" in its name, so only the two folders can match. The files
    // inside them are not found through the name of their folder.
    EXPECT_EQ (runSearch (library.db, makeExpression ("pack", library.catalogue.get()),
                          {false, HiddenItemsMode::excludeHidden, true})
                   .sortedNames(),
               names ({"Bass Pack", "Drums Pack"}));

    // The same text with the default settings: without directories nothing is left.
    EXPECT_EQ (runSearch (library.db, makeExpression ("pack", library.catalogue.get())).sortedNames(), "");
}

//==============================================================================
TEST_P (BackgroundSearchTest, FoldersLimitTheSearchWhicheverWayTheyAreChecked)
{
    // Builds the search from a query, since makeExpression sets only a text and no folders. The
    // folders go in as one string of dashed uuids separated by spaces.
    auto searchIn = [&] (const juce::String& text, std::vector<CloudItem> selected, int extraFolders)
    {
        juce::StringArray uuids;

        for (auto& folder : selected)
            uuids.add (folder.getUuid().toDashedString());

        // Folders that hold nothing, so that the count picks the way folders are checked.
        for (int i = 0; i < extraFolders; ++i)
            uuids.add (juce::Uuid().toDashedString());

        svsdk::SearchQuery query (nullptr, library.catalogue.get());
        query.setProperty (svsdk::Ids::string, text);
        query.setProperty (svsdk::Ids::folders, uuids.joinIntoString (" "));

        auto expression = ZSearchString::fromSearchQuery (query, library.catalogue.get(), nullptr);
        // Folders that don't exist in the library must still be counted. Otherwise the extra ones
        // would be dropped and all three rounds would check folders in the same way.
        EXPECT_EQ (expression->getFolders().size(), (int)selected.size() + extraFolders);
        return runSearch (library.db, std::move (expression)).sortedNames();
    };

    const auto drums = library.folder ("Drums Pack");
    const auto mine = library.folder ("My Samples");

    for (int extra : {0, 450, 1000}) // in the statement, in two VALUES lists, row by row
    {
        SCOPED_TRACE (extra);
        EXPECT_EQ (searchIn ("kick", {drums}, extra),
                   names ({"Kick 01.wav", "kick clap.aif", "Kick Snare Loop.wav"}));
        EXPECT_EQ (searchIn ("kick", {mine}, extra),
                   names ({"Big Kick.wav", "kick", "K\xc3\xa4se Kick.flac"}));
        EXPECT_EQ (searchIn ("rain", {mine}, extra), "Rain.wav"); // in a folder below the selected one
        // Two folders give the union of their results. That is one name short of the seven a plain
        // "kick" finds, because kick hat.wav lies in neither.
        EXPECT_EQ (searchIn ("kick", {drums, mine}, extra),
                   names ({"Kick 01.wav", "kick clap.aif", "Kick Snare Loop.wav", "Big Kick.wav", "kick",
                           "K\xc3\xa4se Kick.flac"}));
        // There are files with "bass" in their names, but none below this folder, so an empty
        // result shows that the folder does limit the search.
        EXPECT_EQ (searchIn ("bass", {drums}, extra), "");
    }
}

TEST_P (BackgroundSearchTest, FolderLoopRejectsItsRowsAndTheSearchGoesOn)
{
    // Two folders, each the other's parent.
    const juce::Uuid a, b;
    // The first row names a parent that doesn't exist until the second is inserted. Walking up
    // from either folder then never reaches the root.
    library.addFolderRow (a, b, "Loop A");
    library.addFolderRow (b, a, "Loop B");
    library.add ("kick in loop.wav", CloudItem::forUuid (library.db, a), 0.0, 0, {});
    library.add ("kick in loop 2.wav", CloudItem::forUuid (library.db, b), 0.0, 0, {});

    juce::StringArray uuids{library.folder ("Drums Pack").getUuid().toDashedString()};

    // With 1001 folders the search checks them row by row, as in the last round of the test above.
    // Only that way are the parents of each row followed, and the loop with them.
    for (int i = 0; i < 1000; ++i)
        uuids.add (juce::Uuid().toDashedString());

    svsdk::SearchQuery query (nullptr, library.catalogue.get());
    query.setProperty (svsdk::Ids::string, "kick");
    query.setProperty (svsdk::Ids::folders, uuids.joinIntoString (" "));

    // The looped row is rejected; the rows tested after it still find their folder. The user is
    // told once, not once per row.
    svtest::RecordingNotify shown;
    // Random order with a fixed seed mixes the two looped files with the others. In row order they
    // would come last, and nothing would show that the search goes on after them.
    const auto outcome =
        runSearch (library.db, ZSearchString::fromSearchQuery (query, library.catalogue.get(), nullptr),
                   {true, HiddenItemsMode::excludeHidden, false, 3});
    EXPECT_EQ (outcome.sortedNames(), names ({"Kick 01.wav", "kick clap.aif", "Kick Snare Loop.wav"}));

    // The reports may still be queued as messages, so they are delivered before they are counted.
    svtest::deliverPendingMessages();
    int loopReports = 0;

    for (auto& message : shown.shown)
        loopReports += message.message.contains ("Recursion depth exceeded") ? 1 : 0;

    // Two files lie in the loop, one in each folder, so a report for each rejected row would give
    // 2.
    EXPECT_EQ (loopReports, 1);
}

TEST_P (BackgroundSearchTest, AudioAttributeRangesNarrowTheItems)
{
    // The text matches seven visible files, so whatever is missing from the result was removed by
    // the range.
    auto searchWith = [&] (float start, float end)
    {
        svsdk::SearchQuery query (nullptr, library.catalogue.get());
        query.setProperty (svsdk::Ids::string, "kick");
        query.setAttributeFilter (SearchLibrary::peakLevel, start, end);

        auto expression = ZSearchString::fromSearchQuery (query, library.catalogue.get(), nullptr);
        // Makes sure the filter has reached the expression; without it the range would have no
        // effect on the search.
        EXPECT_FALSE (expression->getAudioAttributeFilters().isEmpty());
        return runSearch (library.db, std::move (expression)).sortedNames();
    };

    // The stored peak levels are 0.25 and 0.75. From 0.5 up only 0.75 is left, up to 0.5 only
    // 0.25; 0.2 to 0.8 holds both, and 0.3 to 0.7 falls between them.
    EXPECT_EQ (searchWith (0.5f, AudioAttributeRange::noMaximum), "kick clap.aif");
    EXPECT_EQ (searchWith (AudioAttributeRange::noMinimum, 0.5f), "Kick 01.wav");
    EXPECT_EQ (searchWith (0.2f, 0.8f), names ({"Kick 01.wav", "kick clap.aif"}));
    EXPECT_EQ (searchWith (0.3f, 0.7f), "");
}

TEST_P (BackgroundSearchTest, RandomOrderIsFixedBySeed)
{
    // Uses "all:yes" with hidden items and folders included, so that every item takes part in the
    // ordering and two orders are unlikely to agree by chance.
    auto orderFor = [&] (int seed)
    {
        return runSearch (library.db, makeExpression ("all:yes", library.catalogue.get()),
                          {true, HiddenItemsMode::includeHidden, true, seed})
            .namesInOrder();
    };

    const auto first = orderFor (0);  // seed 1
    const auto second = orderFor (1); // seed 2

    EXPECT_GT (first.size(), (int)library.files.size()); // the folders too
    EXPECT_EQ (orderFor (0), first);
    EXPECT_EQ (orderFor (-1), second); // abs (-1) + 1 is 2 as well
    EXPECT_NE (first, second);

    // The seed may change only the order: sorted, both runs must hold the same names.
    auto sortedFirst = first, sortedSecond = second;
    sortedFirst.sort (false);
    sortedSecond.sort (false);
    EXPECT_EQ (sortedFirst, sortedSecond);
}

// Bool() yields false and then true, so each TEST_P above runs twice, with /0 at the end of its
// name for the prefilter off and /1 for on.
INSTANTIATE_TEST_SUITE_P (PrefilterOnAndOff, BackgroundSearchTest, ::testing::Bool());

//==============================================================================
//==============================================================================
namespace
{
// Statements that read a part of the table, on every connection opened while a trace is installed.
std::atomic<int> rowRangeStatements{0};

// For SQLITE_TRACE_STMT the last argument is the text of the statement, with its parameters not
// filled in.
int countRowRangeStatement (unsigned, void*, void*, void* text)
{
    const auto* sql = static_cast<const char*> (text);

    // Tied to the wording of the statement that the search builds. If its table name, spacing or
    // case changes, nothing is counted and the tests that expect 2 fail.
    if (sql != nullptr && juce::String (sql).contains ("CLOUDITEMS.rowid BETWEEN"))
        ++rowRangeStatements;

    return 0;
}

// SQLite calls this for each connection it opens while the function is registered, which is how
// the test reaches connections that the search opens itself. Any result other than SQLITE_OK would
// make the opening fail.
int traceRowRanges (sqlite3* handle, char**, const sqlite3_api_routines*)
{
    sqlite3_trace_v2 (handle, SQLITE_TRACE_STMT, &countRowRangeStatement, nullptr);
    return SQLITE_OK;
}

/** A library file (only a file gives each thread a connection of its own) with a few hundred
    files: names with words, extensions and the letters that fold to ASCII, tempos of every stored
    type, hidden files and folders between them.
*/
struct FileLibrary
{
    FileLibrary()
    {
        EXPECT_TRUE (db.isReady());
        auto& sql = db.getDb();
        const auto pack = juce::Uuid();
        svtest::insertLibraryRow (sql, pack, SpecialUuids::rootItem, "Pack", true);

        const char* words[] = {"Kick", "Snare", "kick clap", "Pad", "\xe2\x84\xaaick", "\xc5\xbfnare", "Hat"};
        const char* extensions[] = {".wav", ".aif", ".AIF", "", ".mp3"};

        // The steps 7, 5, 13, 17 and 3 have no common factor, so words, extensions, hidden files,
        // folders and missing tempos meet in many combinations. Row 8, for example, is "Snare 8"
        // without an extension, visible, a file, with a tempo of 98.
        for (int i = 0; i < 400; ++i)
        {
            // The running number makes each name unique, so that comparing names in order also
            // compares the items.
            const auto name = juce::String::fromUTF8 (words[i % 7]) + " " + juce::String (i) + extensions[i % 5];
            const auto flags = i % 13 == 0 ? CloudItemFlags::hiddenMask : (juce::uint64)0;
            // Every third row has no tempo. The others range from 90 to 149, so "bpm:100-120"
            // takes in some and leaves others out.
            const auto bpm = i % 3 == 0 ? std::optional<double>() : std::optional<double> (90.0 + i % 60);
            svtest::insertLibraryRow (sql, juce::Uuid(), pack, name, i % 17 == 0, flags, bpm);
        }

        auto* update = sql.prepare ("update CLOUDITEMS set bpm = 'fast' where rowid % 29 = 0");
        StatementResetter resetter (update);
        EXPECT_TRUE (update->step());
    }

    // The folder and the notifier are declared before the database and so are destroyed after it:
    // the database is closed before its folder goes away.
    svtest::TempFolder folder;
    CloudItemNotifier notifier;
    LocalSampleDatabase db{folder / "local.db", folder / "child_info", nullptr, false, nullptr, &notifier};
};
} // namespace

TEST (BackgroundSearchOnFile, TwoHalvesDeliverWhatOneScanDelivers)
{
    FileLibrary library;
    // Registered only after the library has been opened, so connections made later are the ones
    // traced. The cast is needed because SQLite declares the parameter as a function without
    // arguments but calls it with the three that traceRowRanges takes.
    sqlite3_auto_extension (reinterpret_cast<void (*)()> (&traceRowRanges));

    struct Case
    {
        const char* text;
        int hiddenItemsMode;
        bool includeDirectories;
        bool readsInHalves;
    };

    const Case cases[] = {
        {"kick", HiddenItemsMode::excludeHidden, false, true},
        {"kick AND NOT clap", HiddenItemsMode::excludeHidden, false, true},
        {"extension:aif", HiddenItemsMode::includeHidden, false, true},
        {"NOT extension:wav", HiddenItemsMode::onlyHidden, false, true},
        {"bpm:100-120", HiddenItemsMode::excludeHidden, true, true},
        {"NOT bpm:100-120 AND snare", HiddenItemsMode::excludeHidden, false, true},
        {"all:yes", HiddenItemsMode::includeHidden, true, true},
        {"regex:Kick.*", HiddenItemsMode::excludeHidden, false, false}, // one scan: the pattern is not shared
        {"folder:pack", HiddenItemsMode::excludeHidden, false, false},  // read through the folder index
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);

        SearchSettings settings;
        settings.hiddenItemsMode = c.hiddenItemsMode;
        settings.includeDirectories = c.includeDirectories;
        juce::int64 searchedInOne = 0, searchedInHalves = 0;

        // No table reaches this number of rows, so the search reads in one scan and gives the
        // result to compare with.
        settings.rowsForTwoHalves = std::numeric_limits<juce::int64>::max();
        // The counter is shared by all runs, so it is cleared before each of them.
        rowRangeStatements = 0;
        const auto inOne = runSearch (library.db, makeExpression (c.text, nullptr), settings, &searchedInOne);
        EXPECT_EQ (rowRangeStatements.load(), 0);

        settings.rowsForTwoHalves = 1;
        rowRangeStatements = 0;
        const auto inHalves =
            runSearch (library.db, makeExpression (c.text, nullptr), settings, &searchedInHalves);
        // One statement for each half, or none where the text is expected to be read in one go
        // even though the threshold is reached.
        EXPECT_EQ (rowRangeStatements.load(), c.readsInHalves ? 2 : 0);

        // Keeps the comparison below from passing merely because both runs found nothing.
        EXPECT_FALSE (inOne.items.empty());
        // Compares the order as well: the results of the second half must come after all those of
        // the first, whichever thread is done sooner.
        EXPECT_EQ (inHalves.namesInOrder().joinIntoString ("|"), inOne.namesInOrder().joinIntoString ("|"));
        EXPECT_EQ (searchedInHalves, searchedInOne);
    }

    // The registration holds for the whole process, so leaving it would trace the connections of
    // later tests. The loop above uses only EXPECT, because an ASSERT would return before this
    // line.
    sqlite3_cancel_auto_extension (reinterpret_cast<void (*)()> (&traceRowRanges));
}

TEST (BackgroundSearchOnFile, StoppingWhileBothHalvesAreReadEndsBoth)
{
    FileLibrary library;

    // Repeated with pauses of 0 to 3 ms, so that the stop falls at different moments: before the
    // reading starts, during it or after its end.
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        auto search = std::make_unique<BackgroundSearchDatabase> (library.db, makeExpression ("kick", nullptr), false,
                                                                  HiddenItemsMode::excludeHidden, false);
        search->setRowsForTwoHalves (1);
        bool called = false;
        search->onNewResults = [&called] { called = true; };
        search->onFinished = [&called] { called = true; };
        search->start();
        juce::Thread::sleep (attempt % 4);
        // No messages have been delivered since start(), so neither callback can have run yet.
        // Whatever the worker has queued by now must be dropped with the search.
        search.reset(); // waits for the worker and its helper

        svtest::deliverPendingMessages();
        EXPECT_FALSE (called);
    }
}

TEST (BackgroundSearch, SeedIsAbsolutePlusOne)
{
    SearchLibrary library;
    // Never started: the seed can be set and read without an expression or a thread.
    BackgroundSearchDatabase search (library.db, nullptr, false, HiddenItemsMode::excludeHidden, false);

    EXPECT_EQ (search.getSeed(), 1);
    search.setSeed (-5);
    EXPECT_EQ (search.getSeed(), 6);
    search.setSeed (0);
    EXPECT_EQ (search.getSeed(), 1);
    // The absolute value of the smallest int doesn't fit into an int. The result is held at the
    // largest int instead of overflowing.
    search.setSeed (std::numeric_limits<int>::min());
    EXPECT_EQ (search.getSeed(), std::numeric_limits<int>::max());
}

TEST (BackgroundSearch, NullExpressionFindsNothingAndFinishes)
{
    SearchLibrary library;
    const auto outcome = runSearch (library.db, nullptr);

    EXPECT_TRUE (outcome.items.empty());
    // Exactly one announcement although there are no items, so an owner that waits for the first
    // one is not left hanging.
    EXPECT_EQ (outcome.newResultsCalls, 1);
    EXPECT_EQ (outcome.finishedCalls, 1);
}

//==============================================================================
namespace
{

/** A library of many matching files, for the batched delivery and for cancellation. */
struct LargeLibrary
{
    explicit LargeLibrary (int numFiles)
    {
        EXPECT_TRUE (db.isReady());

        // Puts all the inserts into one transaction. Otherwise SQLite would run each as a
        // transaction of its own, which is slow for 200000 rows.
        const ScopedTransaction transaction (db.getDb());

        for (int i = 0; i < numFiles; ++i)
            svtest::insertLibraryRow (db.getDb(), juce::Uuid(), SpecialUuids::rootItem,
                                      "Kick " + juce::String (i) + ".wav", false);
    }

    CloudItemNotifier notifier;
    LocalSampleDatabase db{juce::File(), juce::File(), nullptr, false, nullptr, &notifier};
};

// Duplicates fall together in a set, so its size equals the number of items only if each was
// delivered once.
std::set<juce::Uuid> uuidsOf (const std::vector<CloudItem>& items)
{
    std::set<juce::Uuid> uuids;

    for (auto& item : items)
        uuids.insert (item.getUuid());

    return uuids;
}

} // namespace

TEST (BackgroundSearch, UntakenBatchesArriveLaterWithNothingLostOrTwice)
{
    constexpr int numFiles = 5000;
    LargeLibrary library (numFiles);

    BackgroundSearchDatabase search (library.db, makeExpression ("kick", nullptr), false,
                                     HiddenItemsMode::excludeHidden, false);
    std::vector<CloudItem> taken;
    int announcements = 0, finishedCalls = 0;

    // The owner leaves the first two batches lying, then takes everything at once.
    search.onNewResults = [&]
    {
        // The first two announcements are only counted. From the third on everything that has
        // piled up is taken, including the batches left before.
        if (++announcements > 2)
            for (auto& item : search.takeNewResults())
                taken.push_back (item);
    };

    search.onFinished = [&]
    {
        ++finishedCalls;

        // Picks up the rest. It also covers a run with fewer than three announcements, in which
        // nothing has been taken until now.
        for (auto& item : search.takeNewResults())
            taken.push_back (item);
    };

    search.start();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return finishedCalls > 0; }));

    // The two checks belong together: the full count alone could hide one item lost and another
    // delivered twice, which the number of different uuids would show.
    EXPECT_EQ ((int)taken.size(), numFiles);
    EXPECT_EQ ((int)uuidsOf (taken).size(), numFiles);
    EXPECT_EQ (search.getResultCount(), numFiles);
    EXPECT_EQ (search.searched.load(), numFiles);
    EXPECT_EQ (finishedCalls, 1);
}

TEST (BackgroundSearch, BatchesAreDeliveredAsTheyAreFound)
{
    constexpr int numFiles = 5000;
    LargeLibrary library (numFiles);

    // Far more rows than go into the first handover, so at least one more has to follow for the
    // rest.
    const auto outcome = runSearch (library.db, makeExpression ("kick", nullptr));

    // The first handover comes after 32 rows, whatever the message thread does.
    EXPECT_GE (outcome.newResultsCalls, 2);
    EXPECT_EQ ((int)uuidsOf (outcome.items).size(), numFiles);
}

TEST (BackgroundSearch, DestroyingARunningSearchStopsItAndCallsNothingMore)
{
    // Large enough that the search is expected to be still at work when it is destroyed.
    LargeLibrary library (200000);

    for (bool randomOrder : {false, true}) // random order: the first row comes after a long sort
    {
        SCOPED_TRACE (randomOrder ? "random order" : "database order");

        auto search = std::make_unique<BackgroundSearchDatabase> (
            library.db, makeExpression ("kick", nullptr), randomOrder, HiddenItemsMode::excludeHidden, false);
        int callsAfterDestruction = 0;
        bool destroyed = false;

        // Calls before the destruction are allowed, since the pump below may deliver some. Only
        // those that come after it are counted.
        search->onNewResults = [&] { callsAfterDestruction += destroyed ? 1 : 0; };
        search->onFinished = [&] { callsAfterDestruction += destroyed ? 1 : 0; };
        search->start();

        // Compares with >= because the worker may have moved on before the status is looked at.
        // This relies on the status values rising in the order of the stages.
        ASSERT_TRUE (svtest::pumpMessagesUntil (
            [&] { return search->status.load() >= BackgroundSearchDatabase::querying; }));

        search.reset();
        destroyed = true;

        // Gives calls that might still be queued the time to run, so that a count of 0 means
        // something.
        svtest::pumpMessagesFor (100);
        EXPECT_EQ (callsAfterDestruction, 0);
    }
}

TEST (BackgroundSearch, StoppingKeepsWhatWasFoundAndSkipsTheFinish)
{
    constexpr int numFiles = 200000;
    LargeLibrary library (numFiles);

    for (bool randomOrder : {false, true})
    {
        SCOPED_TRACE (randomOrder ? "random order" : "database order");

        // No handler for new results is set, so nothing is taken while the search runs and all
        // that was accepted is still there at the end.
        BackgroundSearchDatabase search (library.db, makeExpression ("kick", nullptr), randomOrder,
                                         HiddenItemsMode::excludeHidden, false);
        int finishedCalls = 0;
        search.onFinished = [&] { ++finishedCalls; };
        search.start();

        ASSERT_TRUE (svtest::pumpMessagesUntil (
            [&] { return search.status.load() >= BackgroundSearchDatabase::readingRows; }));
        // Stops the thread but keeps the search object, unlike the tests that destroy it, so its
        // counters and results can still be read.
        search.signalThreadShouldExit();
        ASSERT_TRUE (search.waitForThreadToExit (20000));

        svtest::pumpMessagesFor (50);
        EXPECT_EQ (finishedCalls, 0);
        // Shows that the stop came in the middle of the reading. Had every row been read, the test
        // would say nothing about stopping.
        EXPECT_LT (search.searched.load(), numFiles);

        // Whatever was accepted before the stop can still be taken, each item once.
        const auto delivered = search.takeNewResults();
        // Items counted as found but not yet announced when the stop came must be handed over as
        // well.
        EXPECT_EQ ((int)delivered.size(), search.found.load());
        EXPECT_EQ ((int)uuidsOf (delivered).size(), (int)delivered.size());
    }
}

TEST (BackgroundSearch, DestroyingWithTheFinishQueuedDropsIt)
{
    SearchLibrary library;
    auto search = std::make_unique<BackgroundSearchDatabase> (library.db, makeExpression ("kick", nullptr),
                                                              false, HiddenItemsMode::excludeHidden, false);
    int calls = 0;
    search->onNewResults = [&] { ++calls; };
    search->onFinished = [&] { ++calls; };
    search->start();

    // The worker ends and queues its calls; the message loop has not run them yet.
    ASSERT_TRUE (search->waitForThreadToExit (20000));
    EXPECT_TRUE (search->isFinished());
    // The seven visible names with "kick" in them; the hidden file is not counted.
    EXPECT_EQ (search->getResultCount(), 7);

    search.reset();
    svtest::pumpMessagesFor (50);
    EXPECT_EQ (calls, 0);
}

TEST (BackgroundSearch, CallbackMayDestroyTheSearch)
{
    SearchLibrary library;
    auto search = std::make_unique<BackgroundSearchDatabase> (library.db, makeExpression ("kick", nullptr),
                                                              false, HiddenItemsMode::excludeHidden, false);
    int finishedCalls = 0;
    std::vector<CloudItem> taken;

    // The owner takes the results and drops the search from the announcement itself.
    search->onNewResults = [&]
    {
        // Taken before the search is dropped, since the results go with it.
        for (auto& item : search->takeNewResults())
            taken.push_back (item);

        // Destroys the search and with it the function that is running here, so nothing may follow
        // the reset. The check for the end keeps an earlier batch from cutting the search short.
        if (search->isFinished())
            search.reset();
    };

    search->onFinished = [&] { ++finishedCalls; };
    search->start();

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return search == nullptr; }));
    svtest::pumpMessagesFor (50);
    EXPECT_EQ (taken.size(), 7u);
    // The finish would have come after the last announcement, but by then its search is gone, so
    // it must not be called.
    EXPECT_EQ (finishedCalls, 0);
}
