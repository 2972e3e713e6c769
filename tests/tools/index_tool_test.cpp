// sonivault-index, run as a program over folders of small files: the first index, a rerun on
// the unchanged tree, a rerun after a file was deleted and another renamed, and the refusals.

#include <common/sv_child_program.h>
#include <common/sv_special_files.h>
#include <common/sv_test_support.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_database_ids.h>
#include <svsdk/sv_tag_manager.h>

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_cryptography/juce_cryptography.h>
#include <sqlite3.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <unistd.h>

namespace indextooltest
{
//==============================================================================
struct IndexRun
{
    int exitCode = -1;
    juce::String output;        // stdout
    juce::StringArray problems; // stderr, one entry per line
    bool endedInTime = false;
};

/** Runs the program with the arguments, its output and errors going to files of the folder. */
IndexRun runIndexTool (const juce::File& folder, const juce::StringArray& args)
{
    const auto out = folder.getNonexistentChildFile ("stdout", ".txt", false);
    const auto err = folder.getNonexistentChildFile ("stderr", ".txt", false);

    IndexRun run;
    // The tagger chain's classifier comes from the shipped assets.
    const auto pid = svtest::spawnProgram (
        SV_INDEX_PROGRAM, args, out, err,
        {{"SONIVAULT_ASSETS_DIR", svtest::getRepositoryAssetsFolder().getFullPathName().toStdString()}});

    if (pid == 0)
    {
        ADD_FAILURE() << "cannot start " << SV_INDEX_PROGRAM;
        return run;
    }

    // A run that waits for ever (on a named pipe, say) is killed, so the test fails instead of
    // hanging; the limit is far above what the slowest machine needs.
    int status = 0;
    run.endedInTime = svtest::endsWithin (
        std::chrono::minutes (4), [&] { ::waitpid (pid, &status, 0); }, [pid] { ::kill (pid, SIGKILL); });
    EXPECT_TRUE (run.endedInTime) << "sonivault-index did not end";
    run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    run.output = juce::String::fromUTF8 (out.loadFileAsString().toRawUTF8()).trim();
    run.problems.addLines (juce::String::fromUTF8 (err.loadFileAsString().toRawUTF8()).trimEnd());
    run.problems.removeEmptyStrings();
    return run;
}

/** The first column of the first row of a query, as an integer; -1 on failure. */
juce::int64 queryLibrary (const juce::File& databaseFile, const juce::String& sql)
{
    sqlite3* handle = nullptr;
    sqlite3_stmt* statement = nullptr;
    juce::int64 value = -1;

    if (sqlite3_open_v2 (databaseFile.getFullPathName().toRawUTF8(), &handle, SQLITE_OPEN_READONLY,
                         nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2 (handle, sql.toRawUTF8(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step (statement) == SQLITE_ROW)
        value = sqlite3_column_int64 (statement, 0);

    sqlite3_finalize (statement);
    sqlite3_close_v2 (handle);
    return value;
}

/** A file of a few samples in a format of JUCE's; the value makes its content its own. */
void writeTinyAudio (const juce::File& file, juce::AudioFormat&& format, float value = 0.5f)
{
    juce::AudioBuffer<float> buffer (1, 64);
    buffer.clear();
    buffer.setSample (0, 1, value);
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), 44100.0, 1, 16, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

/** A WAV file of a few samples: what the scanner sees is the name, not the sound. */
void writeSmallWav (const juce::File& file)
{
    static const unsigned char wav[] = {'R', 'I', 'F',  'F',  44, 0, 0, 0, 'W', 'A', 'V', 'E',  'f',
                                        'm', 't', ' ',  16,   0,  0, 0, 1, 0,   1,   0,   0x44, 0xac,
                                        0,   0,   0x88, 0x58, 1,  0, 2, 0, 16,  0,   'd', 'a',  't',
                                        'a', 8,   0,    0,    0,  1, 0, 2, 0,   3,   0,   4,    0};
    file.getParentDirectory().createDirectory();
    file.replaceWithData (wav, sizeof (wav));
}

//==============================================================================
/** A library file and a sample tree in a temporary folder. */
class IndexToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Two names that differ in letter case only are two files; an ignored pattern (.asd), a
        // hidden file and a symbolic link are passed over.
        for (auto* name : {"Kicks/kick 1.wav", "Kicks/Kick 1.wav", "Loops/loop.wav"})
            writeSmallWav (samples().getChildFile (name));

        writeTinyAudio (samples().getChildFile ("Loops/Deep/pad.aif"), juce::AiffAudioFormat());

        // Enough files for several transactions of the scanner, and for a run that would report
        // before the worker is done to be caught at it.
        for (int i = 0; i < bulkFiles; ++i)
            writeSmallWav (samples().getChildFile ("Bulk/Set " + juce::String (i % 4) + "/hit " +
                                                   juce::String (i) + ".wav"));

        samples().getChildFile ("Kicks/kick 1.asd").replaceWithText ("peaks");
        samples().getChildFile ("Kicks/.hidden.wav").replaceWithText ("hidden");
        ASSERT_EQ (::symlink ("../Kicks/kick 1.wav",
                              samples().getChildFile ("Loops/link.wav").getFullPathName().toRawUTF8()),
                   0);
    }

    static constexpr int bulkFiles = 400;

    juce::File samples() const { return folder / "Samples"; }
    juce::File library() const { return (folder / "library").getChildFile ("local.db"); }

    IndexRun index (const juce::StringArray& folders, const juce::StringArray& options = {})
    {
        juce::StringArray args{"--db", library().getFullPathName()};
        args.addArray (options);
        args.addArray (folders);
        return runIndexTool (folder.get(), args);
    }

    juce::int64 count (const juce::String& condition) const
    {
        return queryLibrary (library(), "SELECT count(*) FROM CLOUDITEMS WHERE " + condition);
    }

    juce::int64 countNamed (const juce::String& name) const { return count ("name = '" + name + "'"); }

    /** Stores a content hash on the library's item of that name, as the analysis would. */
    void giveFingerprint (const juce::String& name, const juce::String& hash) const
    {
        CloudItemNotifier notifier;
        LocalSampleDatabase database (library(), folder / "child_info", nullptr, false, nullptr, &notifier);
        ASSERT_TRUE (database.isReady());

        auto* statement = database.getDb().prepare ("SELECT itemuuid FROM CLOUDITEMS WHERE name = ?");
        StatementResetter resetter (statement);
        statement->bindText (1, name);
        ASSERT_TRUE (statement->step() && !statement->done);

        const auto item = CloudItem::forUuid (database, statement->getUuid (0));
        ASSERT_TRUE (item.setAttribute (DatabaseIds::fingerprint, hash));
    }

    /** The fingerprint the library holds for the item of that name; empty when none. */
    juce::String fingerprintOf (const juce::String& name) const
    {
        CloudItemNotifier notifier;
        LocalSampleDatabase database (library(), folder / "child_info", nullptr, false, nullptr, &notifier);
        return CloudItem::forUuid (database, findNamed (database, name)).getHash();
    }

    /** Gives the library's item of that name a tag, as the user would. */
    void tagItem (const juce::String& name, const juce::Uuid& tag) const
    {
        CloudItemNotifier notifier;
        LocalSampleDatabase database (library(), folder / "child_info", nullptr, false, nullptr, &notifier);
        ASSERT_TRUE (CloudItem::forUuid (database, findNamed (database, name)).assignTag (tag));
    }

    static juce::Uuid findNamed (LocalSampleDatabase& database, const juce::String& name)
    {
        auto* statement = database.getDb().prepare ("SELECT itemuuid FROM CLOUDITEMS WHERE name = ?");
        StatementResetter resetter (statement);
        statement->bindText (1, name);
        return statement->step() && !statement->done ? statement->getUuid (0) : juce::Uuid::null();
    }

    static constexpr juce::int64 analysisFlags = 0xFFF00000002;

    svtest::TempFolder folder;
};

//==============================================================================
TEST_F (IndexToolTest, IndexesATreeThenSkipsItUnchangedThenFollowsADeleteAndARename)
{
    ASSERT_TRUE (library().getParentDirectory().createDirectory());
    ASSERT_FALSE (library().exists());

    // A missing library becomes a new one; every file is recorded as user content awaiting
    // its analysis, and the file-type tagger has tagged the WAV files.
    const auto first = index ({samples().getFullPathName()});

    ASSERT_EQ (first.exitCode, 0) << first.problems.joinIntoString ("\n");
    EXPECT_EQ (first.output, "indexed=" + juce::String (4 + bulkFiles) + " folders=9 skipped=3");
    EXPECT_TRUE (first.problems.isEmpty()) << first.problems.joinIntoString ("\n");

    EXPECT_EQ (queryLibrary (library(), "PRAGMA user_version"), (juce::int64)currentLocalLibraryVersion);
    EXPECT_EQ (count ("isDirectory = 0 AND syncFlag & 256 AND syncFlag & 4294967296"), 4 + bulkFiles);
    EXPECT_EQ (count ("isDirectory = 1 AND syncFlag & 256"), 9);
    EXPECT_EQ (countNamed ("kick 1.wav"), 1);
    EXPECT_EQ (countNamed ("Kick 1.wav"), 1);
    EXPECT_EQ (count ("name IN ('kick 1.asd', '.hidden.wav', 'link.wav')"), 0);
    EXPECT_EQ (queryLibrary (library(),
                             "SELECT count(*) FROM AssignedTags t JOIN TagIdMap m ON m.tagId = t.tagId "
                             "JOIN CLOUDITEMS c ON c.rowid = t.itemrowId WHERE c.name LIKE '%.wav' AND "
                             "lower(hex(m.taguuid)) = '02a70241d07a40adb4bdb6b963097e67'"),
               3 + bulkFiles);

    // Unchanged: the listing hash skips the whole tree, and nothing is added.
    const auto rowsBefore = count ("1");
    const auto rerun = index ({samples().getFullPathName()});

    ASSERT_EQ (rerun.exitCode, 0) << rerun.problems.joinIntoString ("\n");
    EXPECT_EQ (rerun.output, "indexed=0 folders=0 skipped=0");
    EXPECT_EQ (count ("1"), rowsBefore);

    // The file about to be deleted has been analysed meanwhile: what it carries must reach the
    // archive, keyed by its content hash, so that it comes back with the file.
    giveFingerprint ("Kick 1.wav", "0123abcd");

    // One file deleted and one renamed: both old items are archived and removed, the new name
    // is added; the file whose name differs only in case stays.
    ASSERT_TRUE (samples().getChildFile ("Kicks/Kick 1.wav").deleteFile());
    ASSERT_TRUE (
        samples().getChildFile ("Loops/loop.wav").moveFileTo (samples().getChildFile ("Loops/loop 2.wav")));

    const auto afterChange = index ({samples().getFullPathName()});

    ASSERT_EQ (afterChange.exitCode, 0) << afterChange.problems.joinIntoString ("\n");
    EXPECT_EQ (afterChange.output, "indexed=1 folders=0 skipped=3");
    EXPECT_EQ (countNamed ("Kick 1.wav"), 0);
    EXPECT_EQ (countNamed ("loop.wav"), 0);
    EXPECT_EQ (countNamed ("loop 2.wav"), 1);
    EXPECT_EQ (countNamed ("kick 1.wav"), 1);
    EXPECT_EQ (count ("isDirectory = 0"), 3 + bulkFiles);
    EXPECT_EQ (count ("1"), rowsBefore - 1);

    const auto archive = library().getSiblingFile ("archive.db");
    EXPECT_EQ (queryLibrary (archive, "SELECT count(*) FROM FILES WHERE hash = '0123abcd'"), 1);
    EXPECT_EQ (queryLibrary (archive, "SELECT count(*) FROM ARCHIVEDTAGS WHERE itemHash = '0123abcd' AND "
                                      "lower(hex(taguuid)) = '02a70241d07a40adb4bdb6b963097e67'"),
               1);
}

TEST_F (IndexToolTest, OnlyRealFilesOfATreeWithPipesSocketsAndLinksAreIndexedAndAnalysed)
{
    ASSERT_TRUE (library().getParentDirectory().createDirectory());
    const svtest::SpecialFileTree tree (folder / "Specials");
    ASSERT_TRUE (tree.isMade());
    const auto fileItems = "isDirectory = 0";

    // The pipe and the socket are passed over as special files, the five links as links.
    const auto first = index ({tree.getFolder().getFullPathName()}, {"--analyse"});
    ASSERT_TRUE (first.endedInTime);
    ASSERT_EQ (first.exitCode, 0) << first.problems.joinIntoString ("\n");
    EXPECT_EQ (first.output, "indexed=2 folders=1 skipped=7");
    EXPECT_TRUE (first.problems.isEmpty()) << first.problems.joinIntoString ("\n");
    EXPECT_EQ (count (fileItems), 2);
    EXPECT_EQ (countNamed ("kick.wav"), 1);
    EXPECT_EQ (countNamed ("snare.wav"), 1);
    EXPECT_EQ (fingerprintOf ("snare.wav").length(), 64);

    // A recorded file replaced by a pipe of its name leaves the library; nothing waits on it.
    // (Only names make the tree's listing hash, so a new file beside it brings the rescan.)
    ASSERT_TRUE ((tree / "snare.wav").deleteFile());
    ASSERT_EQ (::mkfifo ((tree / "snare.wav").getFullPathName().toRawUTF8(), 0644), 0);
    writeSmallWav (tree / "hat.wav");

    const auto second = index ({tree.getFolder().getFullPathName()}, {"--analyse"});
    ASSERT_TRUE (second.endedInTime);
    ASSERT_EQ (second.exitCode, 0) << second.problems.joinIntoString ("\n");
    EXPECT_EQ (second.output, "indexed=1 folders=0 skipped=8");
    EXPECT_EQ (countNamed ("snare.wav"), 0);
    EXPECT_EQ (count (fileItems), 2);
    EXPECT_EQ (fingerprintOf ("hat.wav").length(), 64);
}

TEST_F (IndexToolTest, RefusedFoldersGetOneLineEachAndTheRunGoesOn)
{
    ASSERT_TRUE (library().getParentDirectory().createDirectory());
    ASSERT_EQ (index ({samples().getFullPathName()}).exitCode, 0);

    const auto missing = folder / "Nowhere";
    const auto aFile = samples().getChildFile ("Loops/loop.wav");
    const auto inside = samples().getChildFile ("Kicks");
    const auto other = folder / "Other";
    writeSmallWav (other.getChildFile ("snare.wav"));

    // The good folder is indexed (and analysed) all the same.
    const auto run = index ({missing.getFullPathName(), aFile.getFullPathName(), inside.getFullPathName(),
                             other.getFullPathName()},
                            {"--analyse"});

    ASSERT_EQ (run.exitCode, 0) << run.problems.joinIntoString ("\n");
    EXPECT_EQ (run.output, "indexed=1 folders=1 skipped=0");

    const juce::String expected[] = {"Folder does not exist: " + missing.getFullPathName(),
                                     "Only directories can be added directly", "Cannot add folder twice"};

    EXPECT_EQ (run.problems.size(), (int)std::size (expected)) << run.problems.joinIntoString ("\n");

    for (auto& text : expected)
    {
        const auto found = std::any_of (run.problems.begin(), run.problems.end(),
                                        [&text] (const juce::String& line) { return line.contains (text); });
        EXPECT_TRUE (found) << text << " in\n" << run.problems.joinIntoString ("\n");
    }

    EXPECT_EQ (countNamed ("snare.wav"), 1);
}

TEST_F (IndexToolTest, AnalysisFingerprintsFilesAndARenamedFileGetsItsArchivedTagsBack)
{
    ASSERT_TRUE (library().getParentDirectory().createDirectory());

    // Content of its own, so that its fingerprint names it alone.
    const auto unique = samples().getChildFile ("Loops/unique.wav");
    writeTinyAudio (unique, juce::WavAudioFormat(), 0.123f);
    const auto uniqueHash = juce::SHA256 (unique).toHexString();
    const juce::Uuid usersTag ("5e5e5e5e-0000-4000-8000-000000000030");
    const auto awaitingAnalysis = "isDirectory = 0 AND syncFlag & " + juce::String (analysisFlags);

    const auto first = index ({samples().getFullPathName()}, {"--analyse"});
    ASSERT_EQ (first.exitCode, 0) << first.problems.joinIntoString ("\n");
    EXPECT_TRUE (first.problems.isEmpty()) << first.problems.joinIntoString ("\n");
    EXPECT_EQ (count (awaitingAnalysis), 0);
    EXPECT_EQ (fingerprintOf ("unique.wav"), uniqueHash);
    EXPECT_EQ (fingerprintOf ("pad.aif").length(), 64);

    tagItem ("unique.wav", usersTag);

    // The file leaves the tree: its item is archived with its tag, by its fingerprint.
    const auto away = folder / "away.wav";
    ASSERT_TRUE (unique.moveFileTo (away));
    ASSERT_EQ (index ({samples().getFullPathName()}).exitCode, 0);
    ASSERT_EQ (countNamed ("unique.wav"), 0);

    // It comes back under another name: the content is known again and the tag returns.
    ASSERT_TRUE (away.moveFileTo (samples().getChildFile ("Loops/renamed.wav")));

    const auto last = index ({samples().getFullPathName()}, {"--analyse"});

    ASSERT_EQ (last.exitCode, 0) << last.problems.joinIntoString ("\n");
    EXPECT_EQ (last.output, "indexed=1 folders=0 skipped=3");
    EXPECT_TRUE (last.problems.isEmpty()) << last.problems.joinIntoString ("\n");

    EXPECT_EQ (fingerprintOf ("renamed.wav"), uniqueHash);
    EXPECT_EQ (
        queryLibrary (library(), "SELECT count(*) FROM AssignedTags t JOIN TagIdMap m ON m.tagId = t.tagId "
                                 "JOIN CLOUDITEMS c ON c.rowid = t.itemrowId WHERE c.name = 'renamed.wav' "
                                 "AND lower(hex(m.taguuid)) = '" +
                                     usersTag.toString() + "'"),
        1);
    EXPECT_EQ (count (awaitingAnalysis), 0);
}

TEST_F (IndexToolTest, TakesTheTagsFromTheCatalogueCacheBesideTheLibrary)
{
    ASSERT_TRUE (library().getParentDirectory().createDirectory());

    // The user's catalogue names its own "WAV" tag; the system tags must then play no part.
    const juce::Uuid usersWavTag;
    const auto cacheFile = library().getSiblingFile ("tags.cache");
    {
        struct NoService : public svsdk::TagManagerApiInterface
        {
            bool isTagServiceReady() override { return false; }
            int downloadTags (std::unique_ptr<juce::XmlElement>&) override { return 2; }
        } service;

        svsdk::TagManager catalogue (service, cacheFile, nullptr);
        svsdk::SvTag tag;
        tag.uuid = usersWavTag;
        tag.name = "WAV";
        catalogue.addTag (tag, false);
        catalogue.saveCache();
    }
    const auto cacheBefore = cacheFile.loadFileAsString();
    ASSERT_TRUE (cacheBefore.isNotEmpty());

    const auto run = index ({samples().getFullPathName()});
    ASSERT_EQ (run.exitCode, 0) << run.problems.joinIntoString ("\n");

    const auto taggedWith = [this] (const juce::Uuid& tag)
    {
        return queryLibrary (library(),
                             "SELECT count(*) FROM AssignedTags t JOIN TagIdMap m ON m.tagId = t.tagId "
                             "WHERE lower(hex(m.taguuid)) = '" +
                                 tag.toString() + "'");
    };

    EXPECT_EQ (taggedWith (usersWavTag), 3 + bulkFiles);
    EXPECT_EQ (taggedWith (juce::Uuid ("02a70241-d07a-40ad-b4bd-b6b963097e67")), 0);
    EXPECT_EQ (cacheFile.loadFileAsString(), cacheBefore);
}

TEST_F (IndexToolTest, ARootWhoseFolderIsGoneOrEmptyKeepsItsItems)
{
    ASSERT_TRUE (library().getParentDirectory().createDirectory());
    ASSERT_EQ (index ({samples().getFullPathName()}).exitCode, 0);
    const auto rowsBefore = count ("1");
    const auto away = folder / "Away";
    ASSERT_TRUE (samples().moveFileTo (away));

    // Gone, then an empty folder in its place, as an unplugged drive leaves its mount point:
    // neither may have the root's items archived.
    for (auto emptyFolderInPlace : {false, true})
    {
        SCOPED_TRACE (emptyFolderInPlace ? "empty folder" : "no folder");

        if (emptyFolderInPlace)
        {
            ASSERT_TRUE (samples().createDirectory());
        }

        const auto run = index ({samples().getFullPathName()});

        ASSERT_EQ (run.exitCode, 0) << run.problems.joinIntoString ("\n");
        EXPECT_EQ (run.output, "indexed=0 folders=0 skipped=0");
        ASSERT_EQ (run.problems.size(), 1) << run.problems.joinIntoString ("\n");
        EXPECT_TRUE (run.problems[0].contains (samples().getFullPathName())) << run.problems[0];
        EXPECT_EQ (count ("1"), rowsBefore);
    }
}

TEST_F (IndexToolTest, RefusesBadArgumentsWithUsage)
{
    const auto db = library().getFullPathName();
    const auto tree = samples().getFullPathName();

    const juce::StringArray cases[] = {
        {},
        {tree},
        {"--db", db},
        {"--db"},
        {"--db", "", tree},
        {"--db", db, "--db", db, tree},
        {"--db", db, "--colour", "red", tree},
        {"--db", db, ""},
    };

    for (auto& args : cases)
    {
        SCOPED_TRACE (args.joinIntoString (" "));
        const auto run = runIndexTool (folder.get(), args);

        EXPECT_EQ (run.exitCode, 2);
        EXPECT_TRUE (run.output.isEmpty()) << run.output;
        EXPECT_TRUE (run.problems.joinIntoString ("\n").contains ("usage: sonivault-index"));
    }

    EXPECT_FALSE (library().exists());
}

TEST_F (IndexToolTest, RefusesALibraryItCannotOpenAndLeavesItAsItWas)
{
    ASSERT_TRUE (library().getParentDirectory().createDirectory());
    ASSERT_EQ (index ({samples().getFullPathName()}).exitCode, 0);

    // The same library marked as one version older: the application would upgrade it in
    // place, which is not this program's to do.
    const auto older = folder / "older.db";
    ASSERT_TRUE (library().copyFileTo (older));
    {
        sqlite3* handle = nullptr;
        ASSERT_EQ (sqlite3_open (older.getFullPathName().toRawUTF8(), &handle), SQLITE_OK);
        const auto pragma = "PRAGMA user_version = " + juce::String (currentLocalLibraryVersion - 1);
        EXPECT_EQ (sqlite3_exec (handle, pragma.toRawUTF8(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close (handle);
    }

    const auto text = folder / "notes.txt";
    text.replaceWithText ("not a database");

    struct Case
    {
        juce::File database;
        juce::String message;
    };

    const Case cases[] = {
        {older, "has version " + juce::String (currentLocalLibraryVersion - 1)},
        {text, "not a library database"},
        {folder.get(), "not a file"},
        {(folder / "no folder").getChildFile ("local.db"), "no folder for the library"},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.database.getFullPathName());

        juce::MemoryBlock before;
        c.database.loadFileAsData (before);

        const auto run =
            runIndexTool (folder.get(), {"--db", c.database.getFullPathName(), samples().getFullPathName()});

        EXPECT_EQ (run.exitCode, 1);
        EXPECT_TRUE (run.output.isEmpty()) << run.output;
        EXPECT_TRUE (run.problems.joinIntoString ("\n").contains (c.message))
            << run.problems.joinIntoString ("\n");

        juce::MemoryBlock after;
        c.database.loadFileAsData (after);
        EXPECT_TRUE (before == after);
    }

    EXPECT_FALSE ((folder / "no folder").exists());
}

} // namespace indextooltest
