// Result processing of the analysis pool over a library in memory whose user-content root is a
// real temporary folder: results are placed in the pool as if jobs had finished them (or made by
// real jobs where the pool's own bookkeeping matters), then written by processResults().

#include "analysis_pool_test_access.h"
#include "uc_test_library.h"
#include "worker_fixture.h"

#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>
#include <database/sv_archive_database.h>
#include <database/sv_audio_attribute_table.h>
#include <database/sv_server_queue_interface.h>
#include <usercontent/sv_deep_tagger.h>
#include <usercontent/sv_uc_analysis_pool.h>
#include <usercontent/sv_uc_utils.h>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

namespace analysisresultstest
{
using Access = UcAnalysisPoolTestAccess;

// The CloudItemFlags constants are passed here as bit positions, so they have to go through this
// before they can be combined with | into a flag word.
constexpr juce::uint64 bit (int position)
{
    return CloudItemFlags::mask (position);
}

constexpr juce::uint64 userContent = bit (CloudItemFlags::USER_CONTENT);
constexpr juce::uint64 synced = bit (CloudItemFlags::SYNCED);
constexpr juce::uint64 cloudStorage = bit (CloudItemFlags::CLOUD_STORAGE);
constexpr juce::uint64 waitingStorage = bit (CloudItemFlags::UPLOAD_WHEN_HASHED);
constexpr juce::uint64 deferredHash = bit (CloudItemFlags::DEFERRED_HASH);
constexpr juce::uint64 analyseHash = bit (CloudItemFlags::ANALYSE_HASH);
constexpr juce::uint64 analysePitch = bit (CloudItemFlags::ANALYSE_PITCH);
constexpr juce::uint64 analyseAi = bit (CloudItemFlags::ANALYSE_AI);
constexpr juce::uint64 analyseBpmSlow = bit (CloudItemFlags::ANALYSE_BPM_SLOW);
constexpr juce::uint64 previewAi = bit (CloudItemFlags::PREVIEW_AI);
constexpr juce::uint64 analysisFailed = bit (CloudItemFlags::ANALYSIS_READ_ERROR);

// A stand-alone fingerprint of 64 hex digits, the same length that the re-run test expects of one
// computed by a real job.
const juce::String hashA ("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

/** Every item creation the library hands to the web service. */
class RecordingServerQueue : public ServerQueueInterface
{
public:
    // Keeps the uuid alone, in call order and without dropping repeats, so a second hand-over of
    // the same item would show up as a second entry.
    void queueItemCreation (const CloudItem& item, const std::vector<juce::Uuid>&) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        created.push_back (item.getUuid());
    }

    // Removals leave no trace, so an empty getCreated() says nothing about them.
    void queueItemRemoval (LocalSampleDatabase*, const juce::Uuid&) override {}

    // Returns a copy made under the lock, so the caller can compare it while further creations may
    // still arrive.
    std::vector<juce::Uuid> getCreated() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return created;
    }

private:
    mutable std::mutex lock;
    std::vector<juce::Uuid> created;
};

/** Adds a request bit to the item it analyses through a handle of its own, the first time only:
    a request that the user makes while the analysis runs.
*/
class RequestingTagger : public DeepTagger
{
public:
    // The database is kept by reference and must outlive the tagger. In the fixture it does,
    // because the pool is destroyed before the library.
    RequestingTagger (LocalSampleDatabase& databaseToUse, juce::uint64 requestToAdd)
        : database (databaseToUse), request (requestToAdd)
    {
    }

    // Accepts whatever it is offered, so that tag() is reached whatever the item and its flags
    // are.
    bool accepts (const CloudItem&, const juce::String&, juce::uint64) override { return true; }

    // Leaves the archived data untouched: the one effect of this tagger is the flag it adds to the
    // library.
    juce::String tag (const CloudItem& item, const juce::String&, juce::uint64, ArchivedItemData&) override
    {
        // exchange() tests and sets in one step. The re-run finds it true and adds nothing;
        // without that, each run would raise a new request and the item would be queued again and
        // again.
        if (!done.exchange (true))
        {
            // Reads the current flags and ORs the request in, so the bits already set stay. The
            // job that is running was started without this bit, which is what makes it a late
            // request.
            const auto other = CloudItem::forUuid (database, item.getUuid());
            other.setSyncFlag (other.getSyncFlag() | request);
        }

        return {};
    }

private:
    LocalSampleDatabase& database;
    const juce::uint64 request;
    std::atomic<bool> done{false};
};

//==============================================================================
class AnalysisResultsTest : public ::testing::Test
{
protected:
    // The pool already exists when this body runs, as it is built by its member initialiser. The
    // folder is made first because the tests write files into it and check that its root counts as
    // online.
    AnalysisResultsTest()
    {
        rootFolder.createDirectory();
        root = library.addRoot (rootFolder);
    }

    // The pool holds references to the library, archive, log, metrics and preview tags, and a
    // pointer to the server queue, so it has to go first. The explicit reset keeps that true even
    // if a member is later declared below it.
    ~AnalysisResultsTest() override { pool.reset(); }

    /** A user-content file below the root, with its file on disk unless told otherwise. */
    juce::Uuid addUserFile (const juce::String& name, juce::uint64 flags, bool onDisk = true)
    {
        if (onDisk)
        {
            // The name is part of the content, so sizes follow the name: "a.wav" gives the 9 bytes
            // "RIFFa.wav". EXPECT is needed here, since ASSERT cannot be used in a function that
            // returns a value.
            EXPECT_TRUE (rootFolder.getChildFile (name).replaceWithText ("RIFF" + name));
        }

        // The user-content bit is added for the caller, so the expected flag words in the tests
        // have to include it.
        return library.addFile (root, name, userContent | flags);
    }

    CloudItem item (const juce::Uuid& uuid) { return library.item (uuid); }

    // Gives the whole flag word, so that comparing it with == also catches a bit that was left
    // behind or set by mistake.
    juce::uint64 flagsOf (const juce::Uuid& uuid) { return item (uuid).getSyncFlag(); }

    /** Places a result as a job would leave it, with the item as the job loaded it. */
    void addResult (const CloudItem& analysed, UcAnalysisStatus status, const ArchivedItemData& data,
                    juce::uint64 flags)
    {
        // Status, data and flags are set independently, so a test can pair a cancelled status with
        // a full record to prove that the record is ignored. The flags stand for the requests that
        // the run covered, not for those on the item.
        UcAnalysisResult result;
        result.item = analysed;
        result.data = data;
        result.status = status;
        result.flags = flags;
        Access::addResult (*pool, std::move (result));
    }

    // With the defaults this is a record with a fingerprint and nothing else, enough for tests
    // that look at flags and counts.
    static ArchivedItemData analysisData (const juce::String& hash, std::set<juce::Uuid> tags = {},
                                          std::map<juce::String, juce::var> attributes = {})
    {
        return ArchivedItemData (hash, UcAnalysisPool::analysisDataKind, std::move (tags),
                                 std::move (attributes));
    }

    /** Lets the pool's threads analyse: creates the analysers (with the taggers given). */
    void startAnalysers (std::vector<UcAnalysisPool::DeepTaggerMaker> makers = {})
    {
        // The makers are handed over before createTaggers() is called. Tests that queue real jobs
        // call this first; tests that place results by hand do without it.
        pool->setTaggerMakers (std::move (makers));
        pool->checkDecodeTrackers();
        pool->createTaggers();
    }

    /** Waits (bounded) until the pool holds this many results, and no job is left. */
    bool waitForResults (size_t numResults)
    {
        // Both conditions are needed: a job adds its result while it is still running, so the
        // count alone could be reached with a job left in the thread pool. Returns false when the
        // time runs out, so callers wrap it in ASSERT_TRUE.
        return svtest::pumpMessagesUntil (
            [this, numResults]
            { return Access::getResults (*pool).size() >= numResults && Access::getNumJobs (*pool) == 0; });
    }

    // Keeps the order of the log, so joining the lines checks their order and number at once. The
    // match is case-sensitive.
    juce::StringArray logLinesStartingWith (const juce::String& start) const
    {
        juce::StringArray found;

        for (const auto& line : log.getLines())
            if (line.startsWith (start))
                found.add (line);

        return found;
    }

    // Declaration order matters from here on: the folder, the archive and the pool are initialised
    // from temp, and the pool also takes the members between them.
    svtest::TempFolder temp;
    const juce::File rootFolder = temp / "Samples";
    uctest::TestLibrary library;
    juce::Uuid root;
    ArchiveDatabase archive{temp / "archive.db"};
    workertest::WorkerLogRecorder log;
    UcMetrics metrics;
    UcPreviewTags previewTags;
    RecordingServerQueue serverQueue;
    // Declared last because its initialiser uses the members above, which must be constructed by
    // then.
    std::unique_ptr<UcAnalysisPool> pool = std::make_unique<UcAnalysisPool> (
        library.database, archive, log, metrics, &serverQueue, previewTags, 1, temp.get());
};

//==============================================================================
TEST_F (AnalysisResultsTest, ResultsWithoutAnItemAreCountedAsInvalid)
{
    const auto gone = addUserFile ("gone.wav", analyseHash);
    // The handle is taken while the row exists and the row is deleted afterwards, as when the user
    // removes an item during its analysis.
    const auto goneItem = item (gone);
    library.item (gone).deleteFromDatabase();

    addResult ({}, UcAnalysisStatus::invalid, ArchivedItemData::getEmptyRecord(), 0);
    // The status is completed, so nothing but the missing row can make this result invalid.
    // Written blindly, it could bring the deleted item back.
    addResult (goneItem, UcAnalysisStatus::completed, analysisData (hashA), analyseHash);

    const auto stats = pool->processResults();

    EXPECT_EQ (stats.finished, 2);
    EXPECT_EQ (stats.invalidItems, 2);
    EXPECT_EQ (stats.applied, 0);
    // The match is on the whole line, which ends after "for " because an empty item has no name to
    // print.
    EXPECT_TRUE (log.getLines().contains ("Analysis invalid for ")) << log.getLines().joinIntoString ("\n");
    EXPECT_FALSE (library.database.containsItem (gone)) << "a row removed meanwhile is not written again";
}

TEST_F (AnalysisResultsTest, CancelledAndInvalidOutcomesLeaveTheItemAsItWas)
{
    const auto file = addUserFile ("a.wav", analyseHash | analysePitch);

    // Both results carry a fingerprint, so the empty hash checked below shows that the data was
    // ignored, not that there was none.
    addResult (item (file), UcAnalysisStatus::cancelled, analysisData (hashA), 0);
    addResult (item (file), UcAnalysisStatus::invalid, analysisData (hashA), 0);
    const auto stats = pool->processResults();

    EXPECT_EQ (flagsOf (file), userContent | analyseHash | analysePitch);
    EXPECT_TRUE (item (file).getHash().isEmpty());
    // invalidItems stays 0 too, although one status is invalid: the item still exists, unlike
    // those in the test before.
    EXPECT_EQ (stats.applied + stats.failed + stats.deferred + stats.invalidItems, 0);
    EXPECT_EQ (logLinesStartingWith ("Analysis ").joinIntoString ("|"),
               "Analysis cancelled for a.wav|Analysis invalid for a.wav");
}

//==============================================================================
TEST_F (AnalysisResultsTest, MissingFileOfACloudStorageItemRemovesIt)
{
    const auto storage = library.addFolder (SpecialUuids::rootItem, "Cloud", cloudStorage | synced);
    const auto file = library.addFile (storage, "up.wav", cloudStorage | waitingStorage | analyseHash);
    // The donor path is never created, so the file this item stands for is really missing on disk.
    item (file).setAttribute (DatabaseIds::donorFile, (temp / "nowhere.wav").getFullPathName());

    // The capture has to be in place before processResults(), which is where the event is logged.
    uctest::UsageLogCapture usageLog;
    addResult (item (file), UcAnalysisStatus::fileNotFound, ArchivedItemData::getEmptyRecord(), 0);
    const auto stats = pool->processResults();

    // A cloud-storage item is deleted where a user-content item would be deferred, hence the two
    // zero counts below.
    EXPECT_FALSE (library.database.containsItem (file));
    EXPECT_EQ (stats.deferred, 0);
    EXPECT_EQ (metrics.itemsDeferred.load(), 0);
    EXPECT_TRUE (serverQueue.getCreated().empty());

    const auto events = usageLog.finishAndFind ("Removed item prior to upload.");
    // ASSERT stops the test here if the count is wrong, as events[0] is read next.
    ASSERT_EQ (events.size(), 1);
    EXPECT_TRUE (events[0].contains ("criticality=ERROR"));
}

TEST_F (AnalysisResultsTest, MissingUserFileIsDeferredAndAMissingRootIsMarked)
{
    // The second root has a temporary folder of its own, so it can vanish completely while the
    // fixture's root stays on disk.
    svtest::TempFolder otherDrive;
    const auto unplugged = otherDrive / "Unplugged";
    unplugged.createDirectory();
    const auto otherRoot = library.addRoot (unplugged);
    const auto lost = library.addFile (otherRoot, "lost.wav", userContent | analyseHash | analyseAi);
    // Deleted after the root and its file were added, like a drive unplugged later on.
    unplugged.deleteRecursively();

    const auto missing = addUserFile ("missing.wav", analyseHash | analysePitch | analysisFailed, false);

    addResult (item (missing), UcAnalysisStatus::fileNotFound, ArchivedItemData::getEmptyRecord(), 0);
    addResult (item (lost), UcAnalysisStatus::fileNotFound, ArchivedItemData::getEmptyRecord(), 0);
    const auto stats = pool->processResults();

    // The hash and pitch requests are replaced by the deferred bit, while the earlier failure mark
    // stays: deferring says nothing about whether the file can be read.
    EXPECT_EQ (flagsOf (missing), userContent | deferredHash | analysisFailed);
    EXPECT_EQ (flagsOf (lost), userContent | deferredHash);
    EXPECT_EQ (stats.deferred, 2);
    EXPECT_EQ (metrics.itemsDeferred.load(), 2);
    EXPECT_TRUE (library.database.isUserContentRootOnline (root)) << "its folder is still there";
    EXPECT_FALSE (library.database.isUserContentRootOnline (otherRoot)) << "its folder is gone";
    // The item is hidden because its root is now marked offline, not because its own row changed
    // in some other way.
    EXPECT_FALSE (item (lost).isShown());
}

TEST_F (AnalysisResultsTest, ABrokenParentChainRemovesTheTopmostOrphan)
{
    // A default juce::Uuid is a new random one, so this parent has no row in the library.
    const juce::Uuid vanished;
    const auto orphanFolder = library.addFolder (vanished, "Orphans");
    // The chain is deep.wav, Orphans, then nothing: Orphans is the topmost item that still exists,
    // so it is removed and deep.wav keeps its row. direct.wav hangs on the missing parent itself,
    // so it is its own topmost orphan.
    const auto deepFile = library.addFile (orphanFolder, "deep.wav", userContent | analyseHash);
    const auto directFile = library.addFile (vanished, "direct.wav", userContent | analyseHash);

    addResult (item (deepFile), UcAnalysisStatus::fileNotFound, ArchivedItemData::getEmptyRecord(), 0);
    addResult (item (directFile), UcAnalysisStatus::fileNotFound, ArchivedItemData::getEmptyRecord(), 0);
    const auto stats = pool->processResults();

    EXPECT_FALSE (library.database.containsItem (orphanFolder));
    EXPECT_TRUE (library.database.containsItem (deepFile)) << "found cut off next time, on its own";
    EXPECT_EQ (flagsOf (deepFile), userContent | analyseHash) << "not deferred";
    EXPECT_FALSE (library.database.containsItem (directFile));
    // One count for each result, even though the first removed a folder and not the analysed item.
    EXPECT_EQ (stats.invalidItems, 2);
    EXPECT_EQ (stats.deferred, 0);
}

TEST_F (AnalysisResultsTest, AnItemWithoutAUserContentFolderAboveIsStillDeferred)
{
    // The parent is the root item, so the chain is complete and nothing is orphaned, yet no
    // user-content folder lies on the way up.
    const auto loose = library.addFile (SpecialUuids::rootItem, "loose.wav", userContent | analyseHash);

    addResult (item (loose), UcAnalysisStatus::fileNotFound, ArchivedItemData::getEmptyRecord(), 0);
    const auto stats = pool->processResults();

    EXPECT_EQ (flagsOf (loose), userContent | deferredHash);
    EXPECT_EQ (stats.deferred, 1);
    EXPECT_EQ (
        log.linesContaining ("Item with no suitable ancestor flagged to be analysed, marking it as deferred "
                             "for now.")
            .size(),
        1);
    // With no root to blame, the item itself must not end up marked as an offline root.
    EXPECT_TRUE (library.database.isUserContentRootOnline (loose));
}

//==============================================================================
TEST_F (AnalysisResultsTest, AReadErrorKeepsThePartialAnalysisAndMarksTheFailure)
{
    const auto file = addUserFile ("half.wav", analyseHash | analysePitch | analyseAi);
    const auto tag = juce::Uuid();
    // One value is a number read back through the fast attributes, the other a string read by
    // name, so both ways of storing are covered. -3.5 is exact in binary and can be compared with
    // ==.
    const auto partial = analysisData (hashA, {tag}, {{"audio_peakLevel", -3.5}, {"key_confidence", "0.5"}});

    const auto broken = addUserFile ("broken.wav", analyseHash);

    // The covered flags are 0, yet the three requests are expected to be gone: after a read error
    // they are cleared whatever the run covered, so a bad file is not analysed over and over.
    addResult (item (file), UcAnalysisStatus::fileReadError, partial, 0);
    addResult (item (broken), UcAnalysisStatus::fileReadError, ArchivedItemData::getEmptyRecord(), 0);
    const auto stats = pool->processResults();

    const auto half = item (file);
    EXPECT_EQ (half.getTagUuids(), std::vector<juce::Uuid>{tag});
    EXPECT_EQ (half.getFastAttributes()[(size_t)findAudioAttributeId ("audio_peakLevel")], -3.5);
    EXPECT_EQ (half.getAttribute ("key_confidence"), "0.5");
    EXPECT_EQ (half.getHash(), hashA);
    // The fingerprint is stored together with the time and size of the file it was made from, even
    // when the analysis stopped half way.
    EXPECT_EQ (half.getAttribute (DatabaseIds::lastModifiedDate).getLargeIntValue(),
               rootFolder.getChildFile ("half.wav").getLastModificationTime().toMilliseconds());
    EXPECT_EQ (half.getFileSize(), rootFolder.getChildFile ("half.wav").getSize());
    EXPECT_EQ (half.getSyncFlag(), userContent | analysisFailed);

    EXPECT_EQ (flagsOf (broken), userContent | analysisFailed);
    EXPECT_TRUE (item (broken).getHash().isEmpty()) << "no fingerprint was known";
    EXPECT_EQ (stats.failed, 2);
    EXPECT_EQ (stats.applied, 0);
}

//==============================================================================
struct FinishedCase
{
    // Becomes the last part of the test's name, so it may hold letters, digits and underscores but
    // no spaces.
    const char* name;
    UcAnalysisStatus status;
    juce::uint64 coveredFlags;
    // A pointer to a member, so each case can name the counter it expects to rise; it is applied
    // to the fixture's metrics as metrics.*c.counter.
    std::atomic<juce::int64> UcMetrics::*counter;
};

class FinishedResultTest : public AnalysisResultsTest, public ::testing::WithParamInterface<FinishedCase>
{
};

TEST_P (FinishedResultTest, WritesTheAnalysisAndClearsTheRequests)
{
    const auto& c = GetParam();
    // The item starts with a failure mark from an earlier run, which a successful result has to
    // clear along with the requests.
    const auto file = addUserFile ("done.wav", analyseHash | analysePitch | analysisFailed);
    const auto kept = juce::Uuid();
    const auto found = juce::Uuid();
    // The tag and comment exist before the analysis and must survive it: the result is merged into
    // the item and does not replace it.
    item (file).assignTag (kept);
    item (file).setAttribute ("comment", "mine");

    // A mix of values to be written and values to be held back: an unknown audio measure, a root
    // path and the oc_added entries. The "fingerprint" entry must not win over the record's own
    // hash, hashA.
    std::map<juce::String, juce::var> attributes{
        {"audio_analysisVersion", 0.21},   {"audio_spectralCentroid", 1234.5},
        {"audio_noSuchMeasure", 7.0},      {"instrument_confidence", "0.75"},
        {"localUserContentRoot", "/else"}, {"fingerprint", "not this one"},
        {"oc_added_machine_name", "m"},    {"oc_added_timestamp", "1"},
        {"oc_added_machine_id", "id"}};
    addResult (item (file), c.status, analysisData (hashA, {found}, attributes), c.coveredFlags);

    bool notified = false;
    struct Notices : public CloudItemListener
    {
        explicit Notices (bool& target) : told (target) {}
        void cloudItemChanged (int) override { told = true; }
        bool& told;
    } notices (notified);
    notices.setItemUuid (file);
    // Registered after the tag and comment were set, and taken out again before the listener goes
    // out of scope, since the library outlives it.
    library.notifier.addItemListener (notices);

    // The notice is held back while another thread's transaction on the library is open (the
    // folder figures' worker after the tag above, the name index's upkeep): it is waited for.
    const auto stats = pool->processResults();
    EXPECT_TRUE (svtest::pumpMessagesUntil (
        [&]
        {
            library.notifier.handlePendingChanges();
            return notified;
        }));
    library.notifier.removeItemListener (notices);

    const auto done = item (file);
    EXPECT_EQ (done.getSyncFlag(), userContent) << "requests and the failure mark are cleared";
    EXPECT_EQ (stats.applied, 1);
    EXPECT_EQ ((metrics.*c.counter).load(), 1);

    const auto tags = done.getTagUuids();
    // Compared as sets, because the order of the tags is not part of what is checked.
    EXPECT_EQ (std::set<juce::Uuid> (tags.begin(), tags.end()), (std::set<juce::Uuid>{kept, found}));

    const auto values = done.getFastAttributes();
    // 0.21 has no exact binary form, so it is compared as a float with tolerance; 1234.5 is exact
    // and can be compared directly.
    EXPECT_FLOAT_EQ ((float)values[(size_t)findAudioAttributeId ("audio_analysisVersion")], 0.21f);
    EXPECT_EQ (values[(size_t)findAudioAttributeId ("audio_spectralCentroid")], 1234.5);
    EXPECT_EQ (done.getAttribute ("instrument_confidence"), "0.75");
    EXPECT_EQ (done.getAttribute ("comment"), "mine");

    for (auto* neverWritten : {"localUserContentRoot", "oc_added_machine_name", "oc_added_timestamp",
                               "oc_added_machine_id", "audio_noSuchMeasure"})
        EXPECT_FALSE (done.hasStoredAttribute (neverWritten)) << neverWritten;

    const auto onDisk = rootFolder.getChildFile ("done.wav");
    EXPECT_EQ (done.getHash(), hashA);
    EXPECT_EQ (done.getAttribute (DatabaseIds::lastModifiedDate).getLargeIntValue(),
               onDisk.getLastModificationTime().toMilliseconds());
    EXPECT_EQ (done.getAttribute (DatabaseIds::fileSize), juce::String (onDisk.getSize()));
}

// Both cases cover the same requests and expect the same writes; they differ in the status and in
// the counter that goes up.
INSTANTIATE_TEST_SUITE_P (
    Outcomes, FinishedResultTest,
    ::testing::Values (FinishedCase{"restored", UcAnalysisStatus::restoredFromArchive,
                                    analyseHash | analysePitch, &UcMetrics::filesTaggedFromArchive},
                       FinishedCase{"analysed", UcAnalysisStatus::completed, analyseHash | analysePitch,
                                    &UcMetrics::filesAnalysed}),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

//==============================================================================
TEST_F (AnalysisResultsTest, APreviewOnlyClassificationFillsThePreviewMapAndNotTheLibrary)
{
    // The two items differ in one bit: the first has nothing but the preview request, the second
    // asks for a real classification as well.
    const auto previewed = addUserFile ("preview.wav", previewAi);
    const auto classified = addUserFile ("classified.wav", analyseAi | previewAi);
    const auto existing = juce::Uuid();
    item (previewed).assignTag (existing);
    item (classified).assignTag (existing);
    const std::set<juce::Uuid> suggested{juce::Uuid(), juce::Uuid()};

    {
        const juce::ScopedLock sl (previewTags.lock);
        // An earlier preview with another tag, so the test can tell replacing from adding.
        previewTags.tagsByItem[previewed] = {juce::Uuid()};
    }

    addResult (item (previewed), UcAnalysisStatus::completed, analysisData (hashA, suggested), previewAi);
    addResult (item (classified), UcAnalysisStatus::completed, analysisData (hashA, suggested),
               analyseAi | previewAi);
    const auto stats = pool->processResults();

    EXPECT_EQ (item (previewed).getTagUuids(), std::vector<juce::Uuid>{existing});
    EXPECT_EQ (flagsOf (previewed), userContent);
    // The existing tag plus the two suggested ones make 3.
    EXPECT_EQ (item (classified).getTagUuids().size(), 3u) << "a real classification is written";
    EXPECT_EQ (stats.applied, 2);

    const juce::ScopedLock sl (previewTags.lock);
    // Checked with count() first, because operator[] on a missing key would insert an empty entry.
    ASSERT_EQ (previewTags.tagsByItem.count (previewed), 1u);
    EXPECT_EQ (previewTags.tagsByItem[previewed],
               std::vector<juce::Uuid> (suggested.begin(), suggested.end()))
        << "the earlier preview is replaced, in set order";
    EXPECT_EQ (previewTags.tagsByItem.count (classified), 0u);
}

TEST_F (AnalysisResultsTest, AWaitingCloudStorageItemGoesToTheServerOnceFingerprinted)
{
    const auto storage = library.addFolder (SpecialUuids::rootItem, "Cloud", cloudStorage | synced);
    const auto donor = temp / "donor.wav";
    ASSERT_TRUE (donor.replaceWithText ("RIFF donor"));
    const auto file = library.addFile (storage, "up.wav", cloudStorage | waitingStorage | analyseHash);
    item (file).setAttribute (DatabaseIds::donorFile, donor.getFullPathName());

    addResult (item (file), UcAnalysisStatus::completed, analysisData (hashA), analyseHash);
    pool->processResults();

    EXPECT_EQ (serverQueue.getCreated(), std::vector<juce::Uuid>{file});
    // The waiting and hash bits are gone and the synced bit is new, so the item no longer counts
    // as waiting.
    EXPECT_EQ (flagsOf (file), cloudStorage | synced);
    EXPECT_EQ (item (file).getFileSize(), donor.getSize()) << "the size of the file it stands for";

    // The same result once more: the item is not waiting any longer, so it must not be created on
    // the server twice.
    addResult (item (file), UcAnalysisStatus::completed, analysisData (hashA), analyseHash);
    pool->processResults();
    EXPECT_EQ (serverQueue.getCreated().size(), 1u);
}

//==============================================================================
TEST_F (AnalysisResultsTest, ARequestMadeDuringTheAnalysisRunsItAgain)
{
    const auto file = addUserFile ("busy.wav", analyseHash);
    auto& database = library.database;
    // The maker captures the database by reference, and each tagger it makes adds the slow BPM
    // request during its first run.
    startAnalysers ({[&database] (UcAnalyser&)
                     { return std::make_unique<RequestingTagger> (database, analyseBpmSlow); }});

    ASSERT_TRUE (pool->queueItem (file));
    ASSERT_TRUE (waitForResults (1));
    const auto first = pool->processResults();

    EXPECT_EQ (log.linesContaining ("Re-running analysis for busy.wav").size(), 1);
    EXPECT_EQ (first.applied, 0) << "the first run is taken back";
    EXPECT_EQ (item (file).getHash().length(), 64) << "the fingerprint is kept from the first run";
    // The first run covered the hash request, so that bit is cleared; the BPM bit arrived too late
    // for it and is what the second run has to answer.
    EXPECT_EQ (flagsOf (file), userContent | analyseBpmSlow) << "what the first run covered is done";

    ASSERT_TRUE (waitForResults (1)) << "queued again";
    const auto second = pool->processResults();

    // The re-run may end on its thread before the first call has handed over its counts, so
    // only the two together say that one analysis, not two, finished.
    EXPECT_EQ (first.finished + second.finished, 1) << "the first run is not counted";
    EXPECT_EQ (second.applied, 1);
    EXPECT_EQ (flagsOf (file), userContent);
}

TEST_F (AnalysisResultsTest, CountersAreReportedOnceAndTheRateIsKept)
{
    const auto a = addUserFile ("a.wav", analyseHash);
    const auto b = addUserFile ("b.wav", analyseHash);
    const auto c = addUserFile ("c.wav", analyseHash);
    startAnalysers();

    ASSERT_TRUE (pool->queueItems ({a, b, c}));
    ASSERT_TRUE (waitForResults (3));

    // Created after the jobs are done and just before processResults(), so the commits it sees are
    // those of writing the results.
    workertest::LibraryWriteRecorder writes (library.database.getDb().getManagementConnection()->getHandle());
    const auto first = pool->processResults();

    EXPECT_EQ (first.finished, 3);
    EXPECT_EQ (first.applied, 3);
    EXPECT_GT (first.rate, 0.0);
    // One entry per commit: three items written separately would give three.
    EXPECT_EQ (writes.getUpdatesPerCommit().size(), 1u) << "one transaction for the whole batch";

    for (const auto& uuid : {a, b, c})
        EXPECT_EQ (flagsOf (uuid), userContent);

    // With no new results the counters have to come back as 0, which shows that the first call
    // handed them over and reset them.
    const auto second = pool->processResults();
    EXPECT_EQ (second.finished + second.applied + second.deferred + second.invalidItems + second.failed +
                   second.reserved,
               0);
    // The rate is not reset with the counters, so it is the very same value and == is exact
    // enough.
    EXPECT_EQ (second.rate, first.rate);
}
} // namespace analysisresultstest
