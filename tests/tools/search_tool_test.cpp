// sonivault-search, run as a program over a generated library, and the library generator that
// the search benchmark shares with these tests.

#include <generator/sv_reference_query.h>
#include <generator/sv_sample_library_generator.h>

#include <common/sv_child_program.h>
#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/wait.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace
{
//==============================================================================
struct ToolRun
{
    // Stays -1 when the program cannot be started, a value that none of the expected exit codes
    // equals.
    int exitCode = -1;
    juce::StringArray lines; // stdout, one entry per line
    juce::String errors;     // stderr
};

/** Runs the program with the arguments, its output and errors going to files of the folder. */
ToolRun runTool (const juce::File& folder, const juce::StringArray& args)
{
    // A name not yet taken is picked for each run, so several runs in one folder keep their
    // outputs apart.
    const auto out = folder.getNonexistentChildFile ("stdout", ".txt", false);
    const auto err = folder.getNonexistentChildFile ("stderr", ".txt", false);

    ToolRun run;
    const auto pid = svtest::spawnProgram (SV_SEARCH_PROGRAM, args, out, err);

    if (pid == 0)
    {
        ADD_FAILURE() << "cannot start " << SV_SEARCH_PROGRAM;
        return run;
    }

    // The output goes to files rather than pipes, so waiting for the program's end before reading
    // cannot hang on a full pipe.
    int status = 0;
    ::waitpid (pid, &status, 0);
    // A normal end gives the program's own code. An end by a signal gives 128 plus its number, for
    // example 134 for signal 6, which matches none of the codes 0, 1 and 2 that the tests expect.
    run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);

    // The program writes UTF-8.
    const auto output = juce::String::fromUTF8 (out.loadFileAsString().toRawUTF8());
    run.lines.addLines (output.trimEnd());
    // Empty lines go, lines of spaces stay (the false). A run that printed nothing therefore has
    // no lines at all, which the tests of failing runs rely on.
    run.lines.removeEmptyStrings (false);
    run.errors = err.loadFileAsString();
    return run;
}

/** The item lines of a run (all but the last, "found=..." line), sorted. */
juce::StringArray sortedNames (const ToolRun& run)
{
    // Works on a copy, since the tests go on to read the summary from the same run. Sorting takes
    // the program's own order out of the comparison, while duplicates stay, so a name printed once
    // too often still shows as a difference.
    juce::StringArray names (run.lines);

    if (!names.isEmpty())
        names.remove (names.size() - 1);

    names.sort (false);
    return names;
}

juce::String summaryLine (const ToolRun& run)
{
    // A run that failed has no lines, so the empty case is handled here and the caller's
    // comparison fails with a message instead of reading a line that is not there.
    return run.lines.isEmpty() ? juce::String() : run.lines[run.lines.size() - 1];
}
} // namespace

//==============================================================================
/** One small generated library, shared by every test of the program (generating it is the
    slow part).
*/
class SearchToolTest : public ::testing::Test
{
protected:
    // Runs once, before the first test of the suite. The result goes into a static, and SetUp()
    // checks it before each test, so that a failed generation stops every test with the
    // generator's message.
    static void SetUpTestSuite()
    {
        folder = std::make_unique<svtest::TempFolder>();
        library = std::make_unique<svtools::GeneratedLibrary>();

        svtools::SampleLibrarySettings settings;
        settings.numFiles = 3000;
        settings.numTags = 400;
        settings.seed = 11;
        settings.hiddenShare = 0.05;

        generated = svtools::generateSampleLibrary (databaseFile(), tagsFile(), settings, *library);
    }

    // The folder and the library are statics and do not end with a test object, so they are
    // released here, after the last test.
    static void TearDownTestSuite()
    {
        library.reset();
        folder.reset();
    }

    void SetUp() override { ASSERT_TRUE (generated.wasOk()) << generated.getErrorMessage(); }

    // Both paths go through the static folder pointer, so they may be used only between
    // SetUpTestSuite() and TearDownTestSuite().
    static juce::File databaseFile() { return *folder / "local.db"; }
    static juce::File tagsFile() { return *folder / "tags.cache"; }

    static ToolRun search (const juce::String& text, const juce::StringArray& extraArgs = {})
    {
        return searchIn (databaseFile(), text, extraArgs);
    }

    static ToolRun searchIn (const juce::File& database, const juce::String& text,
                             const juce::StringArray& extraArgs = {})
    {
        // The options come first and the search text last, for example --db local.db --tags
        // tags.cache --random-seed 3 tag:Loop (paths shortened).
        juce::StringArray args{"--db", database.getFullPathName(), "--tags", tagsFile().getFullPathName()};
        args.addArray (extraArgs);
        args.add (text);
        return runTool (folder->get(), args);
    }

    /** The sorted names of a hand-written query over the visible files. */
    static juce::StringArray expectedNames (const juce::String& condition,
                                            const juce::Array<juce::var>& values = {})
    {
        std::vector<svtools::ReferenceRow> rows;
        // The parentheses around the condition are needed because it may hold an OR. AND binds
        // tighter in SQL, so "visible AND a OR b" would also let in hidden files that match b.
        const auto sql = "SELECT itemuuid, name FROM CLOUDITEMS WHERE " +
                         juce::String (svtools::visibleFilesCondition) + " AND (" + condition + ")";
        const auto result = svtools::runReferenceQuery (databaseFile(), sql, values, rows);
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();

        juce::StringArray names;

        for (auto& row : rows)
            names.add (row.name);

        names.sort (false);
        return names;
    }

    /** A condition that the file carries the named tag or one below it; the tag ids go to values. */
    static juce::String hasTag (const juce::String& tagName, juce::Array<juce::var>& values)
    {
        // The whole list of ids travels in a single placeholder: json_each turns an array such as
        // [4,7,9] back into rows for the IN test. The statement text thus stays the same for any
        // number of ids. Each call appends one value, so the calls must be made in the order in
        // which their fragments stand in the final condition.
        const auto ids = library->getSubtreeTagIds (tagName);
        EXPECT_FALSE (ids.empty()) << tagName;
        values.add (svtools::toJsonList (ids));
        return "EXISTS (SELECT 1 FROM AssignedTags WHERE AssignedTags.itemrowId = CLOUDITEMS.rowid "
               "AND AssignedTags.tagId IN (SELECT value FROM json_each (?)))";
    }

    static inline std::unique_ptr<svtest::TempFolder> folder;
    static inline std::unique_ptr<svtools::GeneratedLibrary> library;
    static inline juce::Result generated = juce::Result::ok();
};

//==============================================================================
namespace
{
// The text goes to the program and the condition to the reference query. The values fill the
// condition's ? placeholders from left to right.
struct FormCase
{
    juce::String text;
    juce::String condition;
    juce::Array<juce::var> values;
};
} // namespace

/** Every form of the search language, each with the hand-written query of the same answer. */
static std::vector<FormCase>
everyForm (const std::function<juce::String (const juce::String&, juce::Array<juce::var>&)>& hasTag)
{
    // LIKE folds ASCII case only, so the word cases keep to ASCII words; the non-ASCII case is
    // written in the exact case of the names.
    const juce::String warm (juce::CharPointer_UTF8 ("\xd0\xa2\xd1\x91\xd0\xbf\xd0\xbb\xd1\x8b\xd0\xb9"));

    // The forms without tags can be written as plain rows; those with tags follow in blocks,
    // because hasTag() fills the values while the condition is built. In the case "NOT
    // bpm:70-170", ifnull turns a missing tempo into 0, which lies below 70, so files without a
    // tempo are expected too. A bare bpm < 70 would be NULL for them, and SQL would leave them
    // out.
    std::vector<FormCase> cases{
        {"punchy", "name LIKE '%punchy%'"},
        {"KICK punchy", "name LIKE '%kick%' AND name LIKE '%punchy%'"},
        {"\"kick punchy\"", "name LIKE '%kick punchy%'"},
        {"kick OR snare", "name LIKE '%kick%' OR name LIKE '%snare%'"},
        {"kick AND NOT punchy", "name LIKE '%kick%' AND name NOT LIKE '%punchy%'"},
        {"NOT (kick OR snare OR hat OR clap OR loop)",
         "NOT (name LIKE '%kick%' OR name LIKE '%snare%' OR name LIKE '%hat%' OR name LIKE '%clap%' OR name "
         "LIKE '%loop%')"},
        {warm, "instr (name, ?) > 0", {warm}},
        {"bpm:120-130", "bpm >= 120 AND bpm <= 130"},
        {"NOT bpm:70-170", "ifnull (bpm, 0) < 70 OR bpm > 170"},
        {"extension:AIF", "name LIKE '%.aif'"},
        {"regex:Kick.*[.]wav", "name GLOB 'Kick*.wav'"},
        {"regex:.*[0-9]{2}[.]wav AND NOT kick", "name GLOB '*[0-9][0-9].wav' AND name NOT LIKE '%kick%'"},
        {"folder:kicks", "CLOUDITEMS.parentuuid IN (WITH RECURSIVE scope (uuid) AS (SELECT itemuuid FROM "
                         "CLOUDITEMS WHERE isDirectory = 1 "
                         "AND name LIKE '%kicks%' UNION SELECT CLOUDITEMS.itemuuid FROM CLOUDITEMS JOIN "
                         "scope ON CLOUDITEMS.parentuuid = "
                         "scope.uuid WHERE CLOUDITEMS.isDirectory = 1) SELECT uuid FROM scope)"},
    };

    {
        // The case exists before its condition does, because hasTag() needs its values array to
        // append to.
        FormCase c{"tag:Kick", {}, {}};
        c.condition = hasTag ("Kick", c.values);
        cases.push_back (c);
    }

    {
        FormCase c{"tag:drums AND NOT tag:kick", {}, {}};
        // One condition per statement: the values follow the placeholders' order, and the
        // operands of + are evaluated in no fixed order.
        const auto drums = hasTag ("Drums", c.values);
        const auto kick = hasTag ("Kick", c.values);
        c.condition = drums + " AND NOT " + kick;
        cases.push_back (c);
    }

    {
        FormCase c{"(tag:Loop OR tag:Pad) AND NOT tag:WAV", {}, {}};
        const auto loop = hasTag ("Loop", c.values);
        const auto pad = hasTag ("Pad", c.values);
        const auto wav = hasTag ("WAV", c.values);
        // The placeholders stand in the order loop, pad, wav, the same order in which the three
        // calls above added their values. Reordering one side alone would look up the wrong tags
        // without an error.
        c.condition = "(" + loop + " OR " + pad + ") AND NOT " + wav;
        cases.push_back (c);
    }

    {
        FormCase c{"\"tag:One Shot\" AND punchy", {}, {}};
        c.condition = hasTag ("One Shot", c.values) + " AND name LIKE '%punchy%'";
        cases.push_back (c);
    }

    {
        // Each operator takes all that follows it, so the NOT comes last.
        FormCase c{"tag:Loop AND bpm:100-140 AND (warm OR dry) AND NOT extension:wav", {}, {}};
        // The query names its terms in another order than the text does. That changes nothing
        // under AND, as long as the OR pair keeps its own parentheses.
        c.condition = hasTag ("Loop", c.values) + " AND bpm >= 100 AND bpm <= 140 AND name NOT LIKE '%.wav' "
                                                  "AND (name LIKE '%warm%' OR name LIKE '%dry%')";
        cases.push_back (c);
    }

    return cases;
}

TEST_F (SearchToolTest, EveryFormFindsWhatAHandWrittenQueryFinds)
{
    // Once over the library as it was generated, once over a copy with the name index in step.
    const auto indexed = *folder / "indexed.db";
    // The index is built in a copy, so the shared library stays as generated for the other tests.
    ASSERT_TRUE (databaseFile().copyFileTo (indexed));

    {
        // The block closes this connection before the program opens the same file.
        LocalSampleDatabase copy (indexed, *folder / "indexed_child_info", nullptr, false, nullptr, nullptr);
        ASSERT_TRUE (copy.getNameIndex().bringInStep().wasOk());
    }

    for (const auto& database : {databaseFile(), indexed})
    {
        SCOPED_TRACE (database.getFileName());

        for (auto& c : everyForm ([] (const juce::String&tag, juce::Array<juce::var>&values)
                                  { return hasTag (tag, values); }))
        {
            SCOPED_TRACE (c.text);
            const auto run = searchIn (database, c.text);
            // The expected names come from the generated library in both rounds. The copy holds
            // the same files, so the index may change how the program finds them but not what it
            // finds.
            const auto expected = expectedNames (c.condition, c.values);

            EXPECT_EQ (run.exitCode, 0) << run.errors;
            // Without this check a program that finds nothing would agree with a reference query
            // that finds nothing, and the form would go untested.
            EXPECT_FALSE (expected.isEmpty()) << "the case tests nothing on this library";
            EXPECT_EQ (sortedNames (run), expected);
            // The comparison ends at "searched=", so the number after it is not checked.
            EXPECT_TRUE (
                summaryLine (run).startsWith ("found=" + juce::String (expected.size()) + " searched="))
                << summaryLine (run);
        }
    }

    indexed.deleteFile();
}

TEST_F (SearchToolTest, ANameOrTagThatNothingHasFindsNothingAndSucceeds)
{
    for (auto text : {"zzqqxx", "tag:NoSuchTagAnywhere", "all:no"})
    {
        SCOPED_TRACE (text);
        const auto run = search (text);

        EXPECT_EQ (run.exitCode, 0) << run.errors;
        ASSERT_EQ (run.lines.size(), 1);
        EXPECT_TRUE (run.lines[0].startsWith ("found=0 searched=")) << run.lines[0];
    }
}

TEST_F (SearchToolTest, WithoutATagCatalogueTagTermsFindNothing)
{
    // Calls runTool() directly, because search() adds --tags to each run.
    const auto run = runTool (folder->get(), {"--db", databaseFile().getFullPathName(), "tag:Kick"});

    EXPECT_EQ (run.exitCode, 0) << run.errors;
    // Compares all lines with a list made of the summary alone, which proves that no item was
    // printed before it.
    EXPECT_EQ (run.lines, juce::StringArray (summaryLine (run)));
    EXPECT_TRUE (summaryLine (run).startsWith ("found=0 ")) << summaryLine (run);
}

TEST_F (SearchToolTest, ASeedGivesARepeatableOrderOfTheSameItems)
{
    const auto plain = search ("tag:Loop");
    const auto seeded = search ("tag:Loop", {"--random-seed", "3"});
    const auto again = search ("tag:Loop", {"--random-seed", "3"});
    const auto otherSeed = search ("tag:Loop", {"--random-seed", "-4"});

    for (auto* run : {&plain, &seeded, &again, &otherSeed})
        ASSERT_EQ (run->exitCode, 0) << run->errors;

    // With very few items two seeds could give the same order by chance. More than 50 lines make
    // that practically impossible, so the two checks for different orders mean something.
    ASSERT_GT (plain.lines.size(), 50);
    EXPECT_EQ (seeded.lines, again.lines);
    EXPECT_NE (seeded.lines, otherSeed.lines);
    EXPECT_NE (seeded.lines, plain.lines);

    // A seed may only shuffle: once sorted, the names must be those of the plain search.
    for (auto* run : {&seeded, &otherSeed})
        EXPECT_EQ (sortedNames (*run), sortedNames (plain));
}

TEST_F (SearchToolTest, ShowsHiddenItemsOnlyWhenTheUserShowsThemInTheApplication)
{
    // The same name condition as further down, but without visibleFilesCondition, so hidden files
    // count here.
    std::vector<svtools::ReferenceRow> rows;
    ASSERT_TRUE (svtools::runReferenceQuery (databaseFile(),
                                             "SELECT itemuuid, name FROM CLOUDITEMS WHERE isDirectory = 0 "
                                             "AND name LIKE '%punchy%'",
                                             {}, rows)
                     .wasOk());
    juce::StringArray withHidden;

    for (auto& row : rows)
        withHidden.add (row.name);

    withHidden.sort (false);
    const auto withoutHidden = expectedNames ("name LIKE '%punchy%'");
    // At least one hidden file must match, or both halves of the test would expect the same list
    // and prove nothing. The library's hiddenShare of 0.05 provides such files.
    ASSERT_GT (withHidden.size(), withoutHidden.size());

    {
        // The program reads the application's options file, which this test program shares
        // with it through SONIVAULT_DATA_DIR.
        svtest::ScopedAppOption showHidden (SettingsKeys::show_hidden_items_in_library, true);
        ASSERT_TRUE (zel::getAppOptions()->saveToFile().wasOk());

        EXPECT_EQ (sortedNames (search ("punchy")), withHidden);
    }

    // Leaving the block puts the option back in this process alone. Without a second save the file
    // would still say "show hidden", for the run below and for the tests after it.
    ASSERT_TRUE (zel::getAppOptions()->saveToFile().wasOk());
    EXPECT_EQ (sortedNames (search ("punchy")), withoutHidden);
}

TEST_F (SearchToolTest, LeavesTheLibraryAndTheCatalogueFileAsTheyWere)
{
    const auto tagsBefore = tagsFile().loadFileAsString();
    juce::MemoryBlock before;
    // Compares the file's bytes rather than its rows, so a changed header or schema shows as well.
    databaseFile().loadFileAsData (before);

    ASSERT_EQ (search ("tag:Kick").exitCode, 0);

    juce::MemoryBlock after;
    databaseFile().loadFileAsData (after);
    EXPECT_TRUE (before == after);
    EXPECT_EQ (tagsFile().loadFileAsString(), tagsBefore);
}

TEST_F (SearchToolTest, RefusesBadArgumentsWithUsage)
{
    const auto db = databaseFile().getFullPathName();

    // The cases cover missing, repeated, unknown and surplus arguments, values out of range, and
    // options that belong to the other mode, such as --db with --store or --max without it.
    // 99999999999 consists of digits only, yet exceeds what 32 bits can hold (4294967295), so a
    // check for digits alone would let it through.
    const juce::StringArray cases[] = {
        {},
        {"kick"},
        {"--db", db},
        {"--db"},
        {"--db", db, "kick", "snare"},
        {"--db", db, "--colour", "red", "kick"},
        {"--db", db, "--db", db, "kick"},
        {"--db", db, "--random-seed", "abc", "kick"},
        {"--db", db, "--random-seed", "99999999999", "kick"},
        {"--db", "", "kick"},
        {"--store"},
        {"--store", "--max", "0", "kick"},
        {"--store", "--seed", "x", "kick"},
        {"--store", "--db", db, "kick"},
        {"--db", db, "--max", "5", "kick"},
    };

    for (auto& args : cases)
    {
        SCOPED_TRACE (args.joinIntoString (" "));
        const auto run = runTool (folder->get(), args);

        // Code 2 stands for wrong arguments; a search that is well formed but cannot be carried
        // out ends with 1.
        EXPECT_EQ (run.exitCode, 2);
        // The usage goes to stderr, so whoever reads names from stdout gets none.
        EXPECT_TRUE (run.lines.isEmpty());
        EXPECT_TRUE (run.errors.contains ("usage: sonivault-search")) << run.errors;
    }
}

TEST_F (SearchToolTest, HelpPrintsTheUsageAndSucceeds)
{
    const auto run = runTool (folder->get(), {"--help"});

    EXPECT_EQ (run.exitCode, 0);
    // Here the usage is the answer asked for, so it comes on stdout, unlike after a bad argument.
    EXPECT_TRUE (run.lines.joinIntoString ("\n").contains ("usage: sonivault-search"));
}

TEST_F (SearchToolTest, ATextAfterTheEndOfTheOptionsMayLookLikeAnOption)
{
    // The "--" ends the options. Without it, --tags would be read as the option, with its file
    // name missing.
    const auto run = runTool (folder->get(), {"--db", databaseFile().getFullPathName(), "--", "--tags"});

    EXPECT_EQ (run.exitCode, 0) << run.errors;
    EXPECT_TRUE (summaryLine (run).startsWith ("found=0 ")) << summaryLine (run);
}

TEST_F (SearchToolTest, FailsClearlyWhenItCannotSearch)
{
    const auto textFile = *folder / "notes.txt";
    textFile.replaceWithText ("not a database");

    // An SQLite file that holds something else: the program must neither use nor change it.
    const auto otherDatabase = *folder / "other.db";
    {
        sqlite3* handle = nullptr;
        // Opening alone writes nothing to a new file; creating the table is what makes it a real
        // SQLite file that just lacks the library's tables.
        ASSERT_EQ (sqlite3_open (otherDatabase.getFullPathName().toRawUTF8(), &handle), SQLITE_OK);
        EXPECT_EQ (sqlite3_exec (handle, "CREATE TABLE notes (text TEXT)", nullptr, nullptr, nullptr),
                   SQLITE_OK);
        sqlite3_close (handle);
    }

    juce::MemoryBlock otherDatabaseBefore;
    otherDatabase.loadFileAsData (otherDatabaseBefore);

    // Well-formed XML, so a parser accepts it; what gives it away is the name of its outer
    // element.
    const auto otherXml = *folder / "other.xml";
    otherXml.replaceWithText ("<options><value/></options>");

    // The right outer element, cut off inside the first tag: only a text that names tags reads
    // the catalogue, and for it the whole file must parse.
    const auto cutOffCache = *folder / "cut_off.cache";
    cutOffCache.replaceWithText ("<cache><SvTag uuid=\"");

    // Files the application refuses to read as its catalogue: nested deeper than its reader
    // allows, and an outer element made of an entity, which JUCE's parser would expand (and,
    // declared as a file, read from that file).
    const auto deepCache = *folder / "deep.cache";
    // The 300 opening and 300 closing tags match, so the text is well formed and the depth is the
    // sole ground for refusing it.
    deepCache.replaceWithText ("<cache>" + juce::String::repeatedString ("<a>", 300) +
                               juce::String::repeatedString ("</a>", 300) + "</cache>");
    const auto entityCache = *folder / "entity.cache";
    entityCache.replaceWithText (
        "<!DOCTYPE cache [<!ENTITY notes SYSTEM \"notes.txt\">]><cache note=\"&notes;\"/>");

    struct Case
    {
        juce::StringArray args;
        juce::String message;
    };

    const auto db = databaseFile().getFullPathName();
    const auto tags = tagsFile().getFullPathName();

    // Some files appear twice, with a plain word and with a tag term, because the catalogue is
    // judged in two steps: a wrong outer element is refused for either text, a broken inside when
    // the text names a tag, even under NOT. The texts at the end fail in the search language
    // itself: an open parenthesis, a word and a tag term with no operator between them, an
    // unfinished character class and an AND without a right side.
    const Case cases[] = {
        {{"--db", (*folder / "missing.db").getFullPathName(), "kick"}, "no such file"},
        {{"--db", folder->get().getFullPathName(), "kick"}, "not a file"},
        {{"--db", textFile.getFullPathName(), "kick"}, "not a library database"},
        {{"--db", otherDatabase.getFullPathName(), "kick"}, "not a library database"},
        {{"--db", db, "--tags", (*folder / "missing.cache").getFullPathName(), "kick"}, "no such file"},
        {{"--db", db, "--tags", textFile.getFullPathName(), "kick"}, "not a tag cache file"},
        {{"--db", db, "--tags", otherXml.getFullPathName(), "kick"}, "not a tag cache file"},
        {{"--db", db, "--tags", otherXml.getFullPathName(), "tag:Kick"}, "not a tag cache file"},
        {{"--db", db, "--tags", cutOffCache.getFullPathName(), "tag:Kick"}, "not a tag cache file"},
        {{"--db", db, "--tags", cutOffCache.getFullPathName(), "kick AND NOT exacttag:Kick"},
         "not a tag cache file"},
        {{"--db", db, "--tags", deepCache.getFullPathName(), "tag:Kick"}, "not a tag cache file"},
        {{"--db", db, "--tags", entityCache.getFullPathName(), "kick"}, "not a tag cache file"},
        {{"--db", db, "--tags", entityCache.getFullPathName(), "tag:Kick"}, "not a tag cache file"},
        {{"--db", db, "--tags", tags, "(kick"}, "does not compile"},
        {{"--db", db, "--tags", tags, "kick tag:Kick"}, "does not compile"},
        {{"--db", db, "--tags", tags, "regex:["}, "does not compile"},
        {{"--db", db, "--tags", tags, "kick AND"}, "does not compile"},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto run = runTool (folder->get(), c.args);

        EXPECT_EQ (run.exitCode, 1);
        // A failed search prints no summary either, so "found=0" on stdout can be taken as a real
        // answer.
        EXPECT_TRUE (run.lines.isEmpty()) << run.lines.joinIntoString ("\n");
        EXPECT_TRUE (run.errors.contains (c.message)) << run.errors;
    }

    // SQLite's plain open creates a missing file, so a program that opened the path without care
    // would leave an empty database behind.
    EXPECT_FALSE ((*folder / "missing.db").exists()) << "a missing library must not be created";
    EXPECT_EQ (textFile.loadFileAsString(), "not a database");

    juce::MemoryBlock otherDatabaseAfter;
    otherDatabase.loadFileAsData (otherDatabaseAfter);
    EXPECT_TRUE (otherDatabaseAfter == otherDatabaseBefore);
}

//==============================================================================
namespace
{
/** The first column of the first row of a query, as an integer; -1 on failure. */
juce::int64 queryInteger (const juce::File& databaseFile, const char* sql)
{
    sqlite3* handle = nullptr;
    sqlite3_stmt* statement = nullptr;
    juce::int64 value = -1;

    // The chain stops at the first step that fails and leaves the value at -1, which no count can
    // equal. Opening read-only keeps a wrong path from creating a file.
    if (sqlite3_open_v2 (databaseFile.getFullPathName().toRawUTF8(), &handle, SQLITE_OPEN_READONLY,
                         nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2 (handle, sql, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step (statement) == SQLITE_ROW)
        value = sqlite3_column_int64 (statement, 0);

    // Reached after a failure as well. SQLite accepts a null statement here, and a failed open can
    // still hand out a handle that has to be closed.
    sqlite3_finalize (statement);
    sqlite3_close_v2 (handle);
    return value;
}

// Two calls differ in nothing but the seed, so a difference between two libraries made from them
// comes from the seed.
svtools::SampleLibrarySettings smallSettings (juce::int64 seed)
{
    svtools::SampleLibrarySettings settings;
    settings.numFiles = 1200;
    settings.numTags = 250;
    settings.seed = seed;
    return settings;
}
} // namespace

TEST (SampleLibraryGeneratorTest, TheSameSeedGivesTheSameLibraryAndAnotherSeedAnother)
{
    svtest::TempFolder folder;
    svtools::GeneratedLibrary first, second, third;

    ASSERT_TRUE (
        svtools::generateSampleLibrary (folder / "a.db", folder / "a.cache", smallSettings (5), first)
            .wasOk());
    ASSERT_TRUE (
        svtools::generateSampleLibrary (folder / "b.db", folder / "b.cache", smallSettings (5), second)
            .wasOk());
    ASSERT_TRUE (
        svtools::generateSampleLibrary (folder / "c.db", folder / "c.cache", smallSettings (6), third)
            .wasOk());

    juce::MemoryBlock a, b, c;
    (folder / "a.db").loadFileAsData (a);
    (folder / "b.db").loadFileAsData (b);
    (folder / "c.db").loadFileAsData (c);

    // Equal bytes ask for more than equal rows: a time stamp or a random id anywhere in the file
    // would break this check.
    EXPECT_TRUE (a == b);
    EXPECT_FALSE (a == c);
    EXPECT_EQ ((folder / "a.cache").loadFileAsString(), (folder / "b.cache").loadFileAsString());
    EXPECT_NE ((folder / "a.cache").loadFileAsString(), (folder / "c.cache").loadFileAsString());
}

TEST (SampleLibraryGeneratorTest, HoldsTheFilesTagsAndValuesItPromises)
{
    svtest::TempFolder folder;
    svtools::GeneratedLibrary library;
    const auto db = folder / "local.db";
    auto settings = smallSettings (9);
    settings.hiddenShare = 0.1;

    ASSERT_TRUE (svtools::generateSampleLibrary (db, folder / "tags.cache", settings, library).wasOk());

    EXPECT_EQ (library.numFiles, settings.numFiles);
    EXPECT_EQ ((int)library.tags.size(), settings.numTags);
    EXPECT_EQ (queryInteger (db, "SELECT count(*) FROM CLOUDITEMS WHERE isDirectory = 0"), settings.numFiles);
    // The count in numFolders leaves out one directory row, hence the + 1. The parent check below
    // likewise exempts the row named ROOT.
    EXPECT_EQ (queryInteger (db, "SELECT count(*) FROM CLOUDITEMS WHERE isDirectory = 1"),
               library.numFolders + 1);
    EXPECT_EQ (queryInteger (db, "PRAGMA user_version"), (juce::int64)5);

    // Every row hangs below an existing folder, and the products below the root.
    EXPECT_EQ (queryInteger (
                   db, "SELECT count(*) FROM CLOUDITEMS c WHERE c.name != 'ROOT' AND NOT EXISTS "
                       "(SELECT 1 FROM CLOUDITEMS p WHERE p.itemuuid = c.parentuuid AND p.isDirectory = 1)"),
               0);
    EXPECT_EQ (
        queryInteger (
            db, "SELECT count(*) FROM CLOUDITEMS WHERE parentuuid = X'0000000070010000F17E88123CBDB46B'"),
        (juce::int64)library.productFolders.size());

    // About ten tags per file, every one of them in TagIdMap and the catalogue.
    const auto tagRows =
        queryInteger (db, "SELECT count(*) FROM AssignedTags t JOIN CLOUDITEMS c ON c.rowid = t.itemrowId "
                          "WHERE c.isDirectory = 0");
    // For 1200 files the lower bound is 9600 rows. The upper bound holds because no file may carry
    // more than tagsPerFile tags on average.
    EXPECT_GE (tagRows, settings.numFiles * 8);
    EXPECT_LE (tagRows, settings.numFiles * settings.tagsPerFile);
    EXPECT_EQ (queryInteger (
                   db, "SELECT count(*) FROM AssignedTags WHERE tagId NOT IN (SELECT tagId FROM TagIdMap)"),
               0);
    // The highest id equals the number of tags, 250 with these settings, so the ids do not run
    // past the catalogue.
    EXPECT_EQ (queryInteger (db, "SELECT max(tagId) FROM TagIdMap"), (juce::int64)library.tags.size());

    // Tempos for loops only, some hidden files, names outside ASCII, analysis values.
    EXPECT_GT (queryInteger (db, "SELECT count(*) FROM CLOUDITEMS WHERE bpm > 0"), 0);
    EXPECT_EQ (queryInteger (db, "SELECT count(*) FROM CLOUDITEMS WHERE bpm > 0 AND isDirectory = 1"), 0);
    // A hidden share of 0.1 means about 120 of the 1200 files. The bound of 60 leaves room for how
    // the draw falls.
    EXPECT_GT (queryInteger (db, "SELECT count(*) FROM CLOUDITEMS WHERE syncFlag & 131072"),
               settings.numFiles / 20);
    // SQLite's length counts characters in a text but bytes in a BLOB, so the two differ exactly
    // for names with a character of more than one UTF-8 byte.
    EXPECT_GT (queryInteger (
                   db, "SELECT count(*) FROM CLOUDITEMS WHERE length (name) != length (CAST (name AS BLOB))"),
               0);
    EXPECT_GT (queryInteger (db, "SELECT count(*) FROM audio_attributes"), settings.numFiles / 2);

    // Tag names are unique, so a search by name names one tag; the fixed roots keep their places.
    std::set<juce::String> names;

    for (auto& tag : library.tags)
        EXPECT_TRUE (names.insert (tag.name.toUpperCase()).second) << tag.name;

    const auto* instruments = library.findTag ("instrument");
    ASSERT_NE (instruments, nullptr);
    EXPECT_EQ (instruments->uuid, SpecialUuids::instrumentCategory);
    EXPECT_EQ (instruments->parentId, SpecialUuids::tagTreeSystemLocation);
    EXPECT_GT (library.getSubtreeTagIds ("Drums").size(), library.getSubtreeTagIds ("Kick").size());

    // The cache file lists every tag once, with the catalogue's attributes.
    const auto cache = juce::parseXML (folder / "tags.cache");
    ASSERT_NE (cache, nullptr);
    EXPECT_TRUE (cache->hasTagName ("cache"));
    EXPECT_EQ (cache->getNumChildElements(), (int)library.tags.size());

    const auto* first = cache->getFirstChildElement();
    ASSERT_NE (first, nullptr);
    EXPECT_TRUE (first->hasTagName ("SvTag"));
    EXPECT_EQ (first->getStringAttribute ("uuid"), library.tags.front().uuid.toDashedString());
    EXPECT_EQ (first->getStringAttribute ("parentId"), "b7cca048-701d-701d-701d-bfe819a22f11");
    EXPECT_EQ (first->getStringAttribute ("readOnly"), "1");
    // Both sides are compared as 64 bit numbers: an opaque colour such as ff336699 exceeds the
    // signed 32 bit range and would turn negative there.
    EXPECT_EQ (first->getStringAttribute ("colour").getHexValue64(),
               (juce::int64)library.tags.front().colour.getARGB());
}

TEST (SampleLibraryGeneratorTest, NeverOverwritesAnExistingFile)
{
    svtest::TempFolder folder;
    const auto db = folder / "local.db";
    db.replaceWithText ("precious");

    svtools::GeneratedLibrary library;
    EXPECT_TRUE (svtools::generateSampleLibrary (db, {}, smallSettings (1), library).failed());
    // The text must survive untouched, so the generator has to refuse before it writes anything to
    // the path.
    EXPECT_EQ (db.loadFileAsString(), "precious");
}

//==============================================================================
TEST_F (SearchToolTest, ResultsModeListsTheViewsItemsThenItsResultText)
{
    const auto plain = search ("punchy");
    const auto results = search ("punchy", {"--results"});
    ASSERT_EQ (results.exitCode, 0) << results.errors;
    ASSERT_GT (plain.lines.size(), 2);

    // The same items as the plain search; the last line is the view's count.
    auto names = results.lines;
    names.remove (names.size() - 1);
    names.sort (false);
    EXPECT_EQ (names, sortedNames (plain));
    // The count must agree with the lines really printed: 40 names have to be followed by "40
    // results".
    EXPECT_EQ (summaryLine (results), juce::String (names.size()) + " results");
}

TEST_F (SearchToolTest, ResultsModeSortsByTheColumnAskedFor)
{
    struct Case
    {
        // The column number, with ":desc" after it for descending order.
        const char* sort;
        bool descending;
    };

    for (const auto& c : {Case{"1", false}, Case{"1:desc", true}})
    {
        const auto run = search ("punchy", {"--results", "--sort", c.sort});
        ASSERT_EQ (run.exitCode, 0) << run.errors;

        auto names = run.lines;
        names.remove (names.size() - 1);
        // Three names at least, so that two pairs or more are compared.
        ASSERT_GT (names.size(), 2) << c.sort;

        for (int i = 1; i < names.size(); ++i)
        {
            // Natural order compares runs of digits as numbers, so "Kick 2" comes before "Kick
            // 10", which a plain comparison would reverse. Equal neighbours give 0 and are allowed
            // in both directions.
            const auto order = names[i - 1].compareNatural (names[i], false);
            EXPECT_TRUE (c.descending ? order >= 0 : order <= 0) << c.sort << ": " << names[i - 1] << " / " << names[i];
        }

        EXPECT_EQ (summaryLine (run), juce::String (names.size()) + " results");
    }
}

TEST_F (SearchToolTest, ResultsModePaintsTheFirstRowsIntoAPicture)
{
    const auto picture = folder->get().getNonexistentChildFile ("rows", ".png", false);
    const auto run = search ("punchy", {"--results", "--png", picture.getFullPathName(), "--rows", "5"});
    ASSERT_EQ (run.exitCode, 0) << run.errors;

    const auto image = juce::ImageFileFormat::loadFrom (picture);
    ASSERT_TRUE (image.isValid());
    EXPECT_GT (image.getWidth(), 100);
    // Asks for more than 100 pixels, 20 for each of the five rows; the header comes on top.
    EXPECT_GT (image.getHeight(), 5 * 20) << "the header and five rows";

    // Not one flat colour: the header and the names are drawn.
    std::set<juce::uint32> colours;

    // Steps of 2 both ways look at a quarter of the pixels, which is enough to meet the text and
    // costs less time.
    for (int y = 0; y < image.getHeight(); y += 2)
        for (int x = 0; x < image.getWidth(); x += 2)
            colours.insert (image.getPixelAt (x, y).getARGB());

    EXPECT_GT (colours.size(), 3u);
}

TEST_F (SearchToolTest, ResultsOptionsNeedEachOther)
{
    const auto db = databaseFile().getFullPathName();

    // In order: a sort without --results, an unknown direction, a column that is no number, a
    // picture without a row count, and a row count of 0. Each must end as a usage error with code
    // 2 rather than have the option ignored.
    for (const auto& args : {juce::StringArray{"--db", db, "--sort", "1", "kick"},
                             juce::StringArray{"--db", db, "--results", "--sort", "1:up", "kick"},
                             juce::StringArray{"--db", db, "--results", "--sort", "x", "kick"},
                             juce::StringArray{"--db", db, "--results", "--png", "a.png", "kick"},
                             juce::StringArray{"--db", db, "--results", "--png", "a.png", "--rows", "0", "kick"}})
    {
        const auto run = runTool (folder->get(), args);
        EXPECT_EQ (run.exitCode, 2) << args.joinIntoString (" ");
        EXPECT_TRUE (run.errors.contains ("usage:")) << run.errors;
    }
}
