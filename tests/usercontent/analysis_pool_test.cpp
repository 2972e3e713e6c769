// The analysis pool over a temporary library and archive: what a job makes of an item (hash,
// archive restore, tagger chain), how items are queued and fed, and the crash guard of the
// tracker files, including a child process killed in the middle of an analysis.

#include "analysis_pool_test_access.h"
#include "uc_test_library.h"
#include "worker_fixture.h"

#include <common/sv_child_program.h>
#include <common/sv_scoped_app_option.h>
#include <common/sv_special_files.h>
#include <database/sv_archive_database.h>
#include <usercontent/sv_uc_analysis_pool.h>
#include <usercontent/sv_uc_utils.h>
#include <zel/zel_settings_keys.h>

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>

#include <signal.h>
#include <sys/wait.h>

namespace pooltest
{
using Access = UcAnalysisPoolTestAccess;

// These constants are used in two ways: tests store them on items as sync flags and compare them
// with the flags the taggers and results report. Sums such as `userContent | analyseHash` are bit
// masks, so the checks compare exact sets: an extra bit fails a test just as a lost one does.
constexpr juce::uint64 userContent = UcAnalysisPool::userContentFlag;
constexpr juce::uint64 analyseHash = UcAnalysisPool::analyseHashFlag;
constexpr juce::uint64 analyseFeatures = CloudItemFlags::mask (CloudItemFlags::ANALYSE_FEATURES);
constexpr juce::uint64 bpmNoReplace = CloudItemFlags::mask (CloudItemFlags::ANALYSE_BPM_NOREPLACE);
constexpr juce::uint64 analysisFailed = UcAnalysisPool::analysisFailedFlag;
constexpr juce::uint64 cloudStorage = UcAnalysisPool::cloudStorageFlag;
constexpr juce::uint64 waitingStorage = UcAnalysisPool::waitingStorageFlag;

// The ids are fixed so that a result shows where its tags came from: `taggerTag` is inserted by
// the scripted tagger, while `archivedTag` comes from an archive record or was assigned to the
// item beforehand.
const juce::Uuid taggerTag ("7a0c6f4e-2b51-4c1e-9d3a-5e8f00b1c2d3");
const juce::Uuid archivedTag ("1f2e3d4c-5b6a-4978-8695-a4b3c2d1e0f9");

/** Waits (bounded, so a broken test fails instead of hanging) until the condition holds. */
bool waitUntil (const std::function<bool()>& condition, int limitMs = 20000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)limitMs;

    // The condition is tested before the clock, so one that already holds succeeds whatever the
    // limit. It runs on the calling thread while pool threads work, so what it reads must be
    // atomic or guarded by a lock.
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::Thread::sleep (2);
    }

    return true;
}

//==============================================================================
/** What every tagger of a test does, shared by the chains of all analysers. */
struct TaggerScript
{
    // This and `throwError` are plain fields read from pool threads, so they must be set before an
    // analysis can start; the failing tagger test sets both before it makes the pool.
    juce::String error;                      // returned by tag()
    bool throwError = false;                 // thrown as std::runtime_error instead
    // Atomic because a test may clear it while a tagger is already held, as the queue order test
    // does.
    std::atomic<bool> blockUntilOpen{false}; // hold the pool thread at the gate (or until asked to stop)
    // The event is made with manual reset: one signal frees the taggers held at that moment and
    // lets later ones pass, until `reset()` closes the gate again. An automatic event would free a
    // single tagger per signal.
    juce::WaitableEvent gate{true};
    // Number of taggers held at the gate right now. Tests wait for this count to know that a job
    // has really reached its chain, instead of guessing with a delay.
    std::atomic<int> waiting{0};

    std::mutex lock;
    // Filled in the order the taggers run, and together with `flagsSeen` under one lock, so the
    // same index in both lists belongs to the same call.
    std::vector<juce::String> namesSeen; // guarded by lock
    std::vector<juce::uint64> flagsSeen; // guarded by lock

    // Returns a copy, so a test can go through the names while pool threads go on appending.
    std::vector<juce::String> getNames()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return namesSeen;
    }

    std::vector<juce::uint64> getFlags()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return flagsSeen;
    }
};

class ScriptedTagger : public DeepTagger
{
public:
    explicit ScriptedTagger (TaggerScript& scriptToFollow) : script (scriptToFollow) {}

    // Accepting whatever comes means that an empty `namesSeen` proves the pool never started the
    // chain, and not that the tagger turned the item down.
    bool accepts (const CloudItem&, const juce::String&, juce::uint64) override { return true; }

    // The order inside matters: the call is recorded first, then data is written, then the gate
    // may hold it, and the error comes last. A test that sees `waiting` rise can therefore rely on
    // the recorded call and on the data being there.
    juce::String tag (const CloudItem& item, const juce::String&, juce::uint64 flags,
                      ArchivedItemData& data) override
    {
        {
            const std::lock_guard<std::mutex> guard (script.lock);
            script.namesSeen.push_back (item.getName());
            script.flagsSeen.push_back (flags);
        }

        // Written before the error is returned or thrown, which is what lets the failing tagger
        // test look for partial data in the result.
        data.tags.insert (taggerTag);
        data.attributes["audio_peakLevel"] = 0.5;

        if (script.blockUntilOpen)
        {
            ++script.waiting;
            auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob();

            // The wait is cut into 5 ms pieces so that a stop request is noticed soon even if the
            // gate stays closed. Without this check `cleanOut()` would have a running job that
            // does not react to its stop flag.
            while (!script.gate.wait (5))
                if (job != nullptr && job->shouldExit())
                    break;

            --script.waiting;
        }

        // Thrown after `waiting` has been lowered again, so the counter stays balanced on the
        // failing path too.
        if (script.throwError)
            throw std::runtime_error (script.error.toStdString());

        return script.error;
    }

private:
    TaggerScript& script;
};

/** Stands for the pool job of an analysis run on the test's own thread. */
class StandInJob : public juce::ThreadPoolJob
{
public:
    StandInJob() : juce::ThreadPoolJob ("stand-in") {}
    // Not called by these tests: the job is never added to a pool, and serves to carry the stop
    // flag that an analysis polls.
    JobStatus runJob() override { return jobHasFinished; }
};

// A second, independent way to the expected hash, using JUCE's own SHA-256 in one go over the
// memory block, in the hex form the pool's hash is compared with.
juce::String sha256Of (const juce::MemoryBlock& content)
{
    return juce::SHA256 (content.getData(), content.getSize()).toHexString();
}

/** The first zero-terminated string of a file. */
juce::String readFirstString (const juce::File& file)
{
    // Reading stops at the first zero byte. A file that cannot be opened, an empty one and one
    // that starts with a zero all give an empty string, so callers cannot tell these apart.
    juce::FileInputStream in (file);
    return in.openedOk() ? in.readString() : juce::String();
}

//==============================================================================
class AnalysisPoolTest : public ::testing::Test
{
protected:
    AnalysisPoolTest()
    {
        // The folder is made on disk before the library is given it as a root.
        rootFolder.createDirectory();
        root = library.addRoot (rootFolder);
    }

    ~AnalysisPoolTest() override
    {
        // The gate opens first so that a tagger still held there can leave. The pool then goes
        // while the script its taggers refer to is still alive.
        script.gate.signal();
        pool.reset();
    }

    /** A pool sized for the processors, its analysers (with the scripted chain) made unless
        told otherwise, once its naming jobs have gone.
    */
    void makePool (int cpus = 2, bool withAnalysers = true)
    {
        // The new pool is constructed before the assignment destroys a previous one, but the
        // previous one is gone by the time the trackers are checked below. A test may therefore
        // call this more than once, as the failing tagger test does.
        pool = std::make_unique<UcAnalysisPool> (library.database, archive, log, metrics, nullptr,
                                                 previewTags, cpus, temp.get());
        // Must come before `createTaggers()`, which builds the chains from these makers. The maker
        // hands every analyser a tagger over the same script, so records from different threads
        // end up in one place.
        pool->setTaggerMakers ({[this] (UcAnalyser&) { return std::make_unique<ScriptedTagger> (script); }});

        if (withAnalysers)
        {
            // This call deals with trackers left by an earlier run and leaves fresh ones for the
            // new analysers; the last test of the file relies on it alone. The chains are added
            // afterwards.
            pool->checkDecodeTrackers();
            pool->createTaggers();
        }

        // Later checks count jobs, for instance expecting exactly one or none, so leftovers from
        // start-up would spoil them. A failed ASSERT here leaves only this helper; the test body
        // goes on.
        ASSERT_TRUE (waitUntil ([this] { return Access::getNumJobs (*pool) == 0; }));
    }

    /** A user-content file item with a real file of that content in the root folder. */
    juce::Uuid addFile (const juce::String& name, const juce::MemoryBlock& content,
                        juce::uint64 flags = userContent | analyseHash)
    {
        // EXPECT and not ASSERT, because ASSERT returns without a value and so does not compile in
        // a function that returns a uuid.
        EXPECT_TRUE (rootFolder.getChildFile (name).replaceWithData (content.getData(), content.getSize()));
        return library.addFile (root, name, flags);
    }

    juce::Uuid addFile (const juce::String& name, juce::uint64 flags = userContent | analyseHash)
    {
        // The content is derived from the name, so items with different names have different
        // hashes and do not find each other's archive records.
        return addFile (name, textBlock ("content of " + name), flags);
    }

    static juce::MemoryBlock textBlock (const juce::String& text)
    {
        return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    // Stores the text as it is, without checking that it looks like a hash, which lets tests plant
    // short or placeholder values.
    void setFingerprint (const juce::Uuid& uuid, const juce::String& hash)
    {
        ASSERT_TRUE (library.database.setAttributeValue (library.item (uuid).getRowId(),
                                                         DatabaseIds::fingerprint, juce::var (hash)));
    }

    void archiveContent (const juce::String& hash, const juce::var& analysisVersion)
    {
        // The record carries two traces a test can find again in a result, the tag and a bpm of
        // 97, plus the version that decides between restoring and analysing anew. The version is a
        // `var` so that numbers and text can both be tried.
        std::vector<ArchivedItemData> records{ArchivedItemData (
            hash, 1, {archivedTag}, {{"audio_analysisVersion", analysisVersion}, {"bpm", 97.0}})};
        ASSERT_TRUE (archive.archiveItems (records));
    }

    // Runs the analysis on the calling thread, past the queue, so the script's records are
    // complete when it returns. The item is looked up afresh, so flags and attributes set just
    // before are seen.
    UcAnalysisResult analyse (const juce::Uuid& uuid)
    {
        StandInJob job;
        return Access::analyse (*pool, library.item (uuid), job);
    }

    bool waitForResults (size_t count)
    {
        // Two waits, because a result can appear while its job is still in the pool. Tests that
        // check `isBusy()` or the job count afterwards need the second one. More results than
        // asked also satisfy the first, so tests check the exact number themselves.
        return waitUntil ([this, count] { return Access::getResults (*pool).size() >= count; }) &&
               waitUntil ([this] { return Access::getNumJobs (*pool) == 0; });
    }

    bool waitForBlockedTaggers (int count)
    {
        return waitUntil ([this, count] { return script.waiting.load() == count; });
    }

    // The order of the members is part of the design: the root folder and the archive are built
    // from `temp`, so it comes first, and the pool comes last so that it is destroyed before what
    // it works on.
    svtest::TempFolder temp;
    const juce::File rootFolder = temp / "Samples";
    uctest::TestLibrary library;
    juce::Uuid root;
    ArchiveDatabase archive{temp / "archive.db"};
    workertest::WorkerLogRecorder log;
    UcMetrics metrics{[] { return juce::Time::currentTimeMillis(); }};
    UcPreviewTags previewTags;
    TaggerScript script;
    std::unique_ptr<UcAnalysisPool> pool;
};

//==============================================================================
TEST_F (AnalysisPoolTest, FingerprintIsTheSha256OfTheWholeFile)
{
    makePool();

    // "abc" is the standard's own example; the larger file crosses the 1 MiB read buffer.
    juce::MemoryBlock large (1536 * 1024 + 7);

    // 31 * i alone would repeat every 256 bytes; the shifted term adds one per 4096 bytes, so
    // neighbouring blocks differ. With 1572871 bytes in total, a 1 MiB buffer is filled once and
    // then partly, with 524295 bytes, which checks that the tail is hashed at its true length.
    for (size_t i = 0; i < large.getSize(); ++i)
        large[i] = (char)(i * 31 + (i >> 12));

    const struct
    {
        juce::String name;
        juce::MemoryBlock content;
        juce::String expected;
    } cases[] = {
        {"abc.wav", textBlock ("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"large.wav", large, sha256Of (large)},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = analyse (addFile (c.name, c.content));
        EXPECT_EQ (result.status, UcAnalysisStatus::completed);
        EXPECT_EQ (result.data.hash, c.expected);
        EXPECT_EQ (result.data.kind, 2);
        EXPECT_EQ (
            log.linesContaining ("analyseAndHash: " + rootFolder.getChildFile (c.name).getFullPathName())
                .size(),
            1);
    }
}

TEST_F (AnalysisPoolTest, ItemsWithoutAFileNeverReachTheTaggers)
{
    makePool();
    const auto folder = library.addFolder (root, "Drums");
    // The folder does exist on disk, so its "not found" means that a directory does not count as a
    // file. The second item covers the other way there: a library row whose file has gone.
    rootFolder.getChildFile ("Drums").createDirectory();
    const auto deleted = addFile ("gone.wav");
    rootFolder.getChildFile ("gone.wav").deleteFile();

    for (const auto& uuid : {folder, deleted})
    {
        const auto result = analyse (uuid);
        EXPECT_EQ (result.status, UcAnalysisStatus::fileNotFound);
        EXPECT_EQ (result.item.getUuid(), uuid);
        EXPECT_EQ (result.flags, 0u);
    }

    EXPECT_TRUE (script.getNames().empty());
}

TEST_F (AnalysisPoolTest, APipeSocketOrDeviceInAnItemsPlaceFailsAsUnreadableWithoutWaiting)
{
    using namespace std::chrono_literals;
    makePool();
    const svtest::SpecialFileTree tree (rootFolder);
    ASSERT_TRUE (tree.isMade());

    for (const auto& special : tree.getSpecials())
    {
        // The links to nothing are no file at all, as a deleted file is.
        if (!(tree / special.name).exists())
            continue;

        SCOPED_TRACE (special.name.toStdString());
        const auto uuid = library.addFile (root, special.name, userContent | analyseHash);
        UcAnalysisResult result;
        // Opening a named pipe for reading normally blocks until something opens it for writing.
        // The time limit turns such a wait into a failure of this test instead of a hang of the
        // whole program.
        ASSERT_TRUE (svtest::endsWithin (
            60s, [&] { result = analyse (uuid); }, [&] { tree.releaseBlockedReaders(); }))
            << "the analysis waited on the file";

        EXPECT_EQ (result.status, UcAnalysisStatus::fileReadError);
        EXPECT_EQ (log.linesContaining ("Not analysing " + (tree / special.name).getFullPathName() + ": " +
                                        special.reason)
                       .size(),
                   1);
    }

    EXPECT_TRUE (script.getNames().empty());
}

TEST_F (AnalysisPoolTest, AnItemThatNoLongerExistsGivesAnInvalidResult)
{
    makePool();
    const auto uuid = addFile ("kick.wav");
    const auto item = library.item (uuid);
    item.deleteFromDatabase(); // clears the shared record's uuid, as a removal on another thread would

    StandInJob job;
    const auto result = Access::analyse (*pool, item, job);
    // The audio file is still on disk at this point; it is the removed library record that gives
    // `invalid` here, in contrast to `fileNotFound` for a row without a file.
    EXPECT_EQ (result.status, UcAnalysisStatus::invalid);
    EXPECT_TRUE (result.item.isNull());
    EXPECT_TRUE (result.data.isEmpty());
    EXPECT_EQ (result.flags, 0u);
}

TEST_F (AnalysisPoolTest, ArchivedAnalysisIsRestoredOnlyWhenRecentEnough)
{
    makePool();

    // The cases pin the limit to the single-precision 0.21 compared in double precision. That
    // value is about 0.20999999344, so 0.20999999 lies some 3.4e-9 below it and is refused.
    // Compared as floats the two would be equal, since floats near 0.21 are about 1.5e-8 apart,
    // and `just_below.wav` would be restored.
    const struct
    {
        const char* name;
        juce::var version;
        bool restored;
    } cases[] = {
        {"current.wav", 0.21, true},
        {"float_current.wav", "0.2099999934434891", true}, // the single-precision 0.21 itself
        {"newer.wav", 0.3, true},
        {"older.wav", 0.2, false},
        {"just_below.wav", "0.20999999", false},
        {"notes.txt", 0.1, true}, // nothing the taggers could measure: restored whatever its age
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto content = textBlock (juce::String ("sound of ") + c.name);
        const auto uuid = addFile (c.name, content, userContent | analyseFeatures);
        // The item does not ask for a hash, yet the result must hold the real one: this
        // placeholder text counts as having no fingerprint, so the file is read and the archive
        // can be searched.
        setFingerprint (uuid, "NULL HASH");
        archiveContent (sha256Of (content), c.version);

        // The script's lists grow over all cases of the loop, so a run of the taggers shows as
        // growth and not as a list that is no longer empty.
        const auto namesBefore = script.getNames().size();
        const auto result = analyse (uuid);
        const auto ranTaggers = script.getNames().size() > namesBefore;

        // Expected on both paths: a record that is too old is still the starting point to which
        // the taggers add their own data.
        EXPECT_EQ (result.data.tags.count (archivedTag), 1u);
        EXPECT_EQ (result.data.hash, sha256Of (content));

        if (c.restored)
        {
            EXPECT_EQ (result.status, UcAnalysisStatus::restoredFromArchive);
            EXPECT_EQ (result.flags, analyseHash);
            EXPECT_FALSE (ranTaggers);
        }
        else
        {
            EXPECT_EQ (result.status, UcAnalysisStatus::completed);
            ASSERT_TRUE (ranTaggers);
            // For a record that is too old the taggers get the item's flags, plus the hash flag
            // for the new fingerprint, plus the flag that keeps the bpm. The result reports the
            // same set without `userContent`, and the archived 97 survives.
            EXPECT_EQ (script.getFlags().back(), userContent | analyseFeatures | analyseHash | bpmNoReplace);
            EXPECT_EQ (result.flags, analyseFeatures | analyseHash | bpmNoReplace);
            EXPECT_EQ (result.data.tags.count (taggerTag), 1u);
            EXPECT_EQ ((double)result.data.attributes.at ("bpm"), 97.0);
        }
    }
}

TEST_F (AnalysisPoolTest, UnknownContentAsksForTheFullAnalysis)
{
    makePool();
    const auto uuid = addFile ("new.wav", userContent | analyseHash);

    const auto result = analyse (uuid);
    ASSERT_EQ (script.getFlags().size(), 1u);
    // With no archive record the pool widens the request by `archiveMissMask`, although the item
    // itself asked for a hash alone. The result reports the widened set too, without
    // `userContent`.
    EXPECT_EQ (script.getFlags()[0], userContent | analyseHash | UcAnalysisPool::archiveMissMask);
    EXPECT_EQ (result.status, UcAnalysisStatus::completed);
    EXPECT_EQ (result.flags, analyseHash | UcAnalysisPool::archiveMissMask);
    EXPECT_EQ (result.data.tags, std::set<juce::Uuid>{taggerTag});
}

TEST_F (AnalysisPoolTest, AKnownFingerprintIsKeptUnlessAHashIsAsked)
{
    makePool();
    const auto kept = addFile ("kept.wav", userContent | analyseFeatures);
    // 64 characters, the length of a SHA-256 in hex, but not the hash of this file. Had the pool
    // hashed the content, the value in the result would differ.
    const auto stored = juce::String::repeatedString ("ab", 32);
    setFingerprint (kept, stored);
    // Here the tag sits on the item itself and no archive record exists, so finding it in the
    // result shows that the item's present tags are carried into the analysis.
    library.item (kept).assignTag (archivedTag);

    const auto result = analyse (kept);
    EXPECT_EQ (result.status, UcAnalysisStatus::completed);
    EXPECT_EQ (result.data.hash, stored); // the file was not read for a hash
    EXPECT_EQ (result.data.tags, (std::set<juce::Uuid>{archivedTag, taggerTag}));
    EXPECT_EQ (script.getFlags().back(), userContent | analyseFeatures);
    EXPECT_TRUE (log.linesContaining ("Replacing old hash").isEmpty());
}

TEST_F (AnalysisPoolTest, OnlyARealOldHashIsReportedAsReplaced)
{
    makePool();

    // Eight characters against seven: the length decides whether the old value is worth a log
    // line. The new hash replaces it in both cases.
    const struct
    {
        const char* oldHash;
        bool logged;
    } cases[] = {{"abcdefgh", true}, {"abcdefg", false}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.oldHash);
        const auto content = textBlock (juce::String ("rehash ") + c.oldHash);
        const auto uuid = addFile (juce::String (c.oldHash) + ".wav", content, userContent | analyseHash);
        setFingerprint (uuid, c.oldHash);

        const auto result = analyse (uuid);
        EXPECT_EQ (result.data.hash, sha256Of (content));

        const auto line =
            "Replacing old hash: " + juce::String (c.oldHash) + " with new hash: " + sha256Of (content);
        EXPECT_EQ (log.linesContaining (line).size(), c.logged ? 1 : 0);
    }
}

TEST_F (AnalysisPoolTest, AFailingTaggerGivesAReadErrorWithThePartialData)
{
    // One case returns the error text and the other throws it. Both must end alike: same status,
    // same log line, flags at zero, and the hash and tags gathered so far still in the data.
    const struct
    {
        bool throws;
        const char* error;
    } cases[] = {{false, "no beats found"}, {true, "bad audio data"}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.error);
        script.throwError = c.throws;
        script.error = c.error;
        makePool();
        const auto content = textBlock (juce::String ("fails with ") + c.error);
        const auto uuid = addFile (juce::String (c.throws ? "throws" : "returns") + ".wav", content);

        const auto result = analyse (uuid);
        EXPECT_EQ (result.status, UcAnalysisStatus::fileReadError);
        EXPECT_EQ (result.flags, 0u);
        EXPECT_EQ (result.data.hash, sha256Of (content));
        EXPECT_EQ (result.data.tags.count (taggerTag), 1u);
        EXPECT_EQ (log.linesContaining (juce::String ("Analysis of ") + (c.throws ? "throws" : "returns") +
                                        ".wav failed, " + c.error)
                       .size(),
                   1);
    }
}

TEST_F (AnalysisPoolTest, AStopDuringHashingGivesCancelled)
{
    makePool();
    const auto uuid = addFile ("long.wav");

    StandInJob job;
    // The flag is set before the analysis begins, so the outcome does not depend on timing. The
    // item asks for a hash, and the stop takes effect before the chain is reached.
    job.signalJobShouldExit();
    const auto result = Access::analyse (*pool, library.item (uuid), job);
    EXPECT_EQ (result.status, UcAnalysisStatus::cancelled);
    EXPECT_TRUE (script.getNames().empty());
}

TEST_F (AnalysisPoolTest, StoppingRunningJobsCancelsTheirChain)
{
    script.blockUntilOpen = true;
    makePool (2);
    const auto uuid = addFile ("stuck.wav");

    ASSERT_TRUE (pool->queueItem (uuid));
    ASSERT_TRUE (waitForBlockedTaggers (1));
    EXPECT_TRUE (pool->isBusy());

    pool->cleanOut(); // returns: the job honours its stop flag

    // A running job that is cancelled still delivers a result, unlike waiting jobs dropped by
    // reduced speed, which leave none.
    const auto results = Access::getResults (*pool);
    ASSERT_EQ (results.size(), 1u);
    EXPECT_EQ (results[0].status, UcAnalysisStatus::cancelled);
    EXPECT_EQ (log.linesContaining ("Analysis of stuck.wav cancelled.").size(), 1);
    EXPECT_FALSE (pool->isBusy());
}

//==============================================================================
TEST_F (AnalysisPoolTest, AnItemIsQueuedOnceUntilItsResultIsProcessed)
{
    // With one thread and a closed gate the first job cannot finish, so the refusals below are not
    // a matter of timing.
    script.blockUntilOpen = true;
    makePool (1);
    const auto uuid = addFile ("kick.wav");

    EXPECT_TRUE (pool->queueItem (uuid));
    EXPECT_FALSE (pool->queueItem (uuid));
    pool->queueItemFirst (uuid);
    EXPECT_FALSE (pool->queueItems ({uuid}));
    EXPECT_EQ (Access::getJobNames (*pool), juce::StringArray ("Analyse:kick.wav"));
    EXPECT_TRUE (pool->isQueuedOrFinished (uuid));

    script.gate.signal();
    ASSERT_TRUE (waitForResults (1));
    EXPECT_TRUE (pool->isQueuedOrFinished (uuid)); // the result still waits for processing
    EXPECT_FALSE (pool->queueItem (uuid));
    EXPECT_EQ (Access::getNumJobs (*pool), 0);
}

TEST_F (AnalysisPoolTest, AnUnknownUuidIsRefusedWithAWarning)
{
    makePool();
    // A default-made `juce::Uuid` is random and not null, so it is a well-formed id with no row in
    // the library. Each of the two calls below adds one warning.
    const juce::Uuid unknown;

    EXPECT_FALSE (pool->queueItem (unknown));
    pool->queueItemFirst (unknown);

    EXPECT_EQ (log.linesContaining ("UcAnalysisPool::analyseAndHash passed an invalid CloudItem, uuid = " +
                                    unknown.toDashedString())
                   .size(),
               2);
    EXPECT_EQ (Access::getNumJobs (*pool), 0);
}

TEST_F (AnalysisPoolTest, StoreContentIsAnalysedOnlyWhenAllowedOrWaitingForStorage)
{
    makePool (2, false); // no analysers: queued jobs end without touching the item

    // Each item asks for both kinds of analysis, so the checks below can tell whether a refusal
    // clears the requests. The rows need no files on disk, as the decision is made when the item
    // is queued.
    const auto requests = analyseHash | analyseFeatures;
    // Neither storage flag is enough alone; both together are, and so is the option or user
    // content. For example `cloud.wav` is refused and ends with `cloudStorage | analysisFailed`,
    // its requests gone, while `upload.wav` is queued with its flags unchanged.
    const struct
    {
        const char* name;
        juce::uint64 flags;
        bool optionOn;
        bool queued;
    } cases[] = {
        {"store.wav", 0, false, false},
        {"cloud.wav", cloudStorage, false, false},
        {"waiting.wav", waitingStorage, false, false},
        {"upload.wav", cloudStorage | waitingStorage, false, true},
        {"allowed.wav", 0, true, true},
        {"mine.wav", userContent, false, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const svtest::ScopedAppOption option (SettingsKeys::can_reanalyse_store_content, c.optionOn);
        const auto uuid = library.addFile (root, c.name, c.flags | requests);

        EXPECT_EQ (pool->queueItem (uuid), c.queued);

        const auto warning =
            "Invalid item found with hash flag set that is not user content nor cloud storage "
            "waiting storage.  " +
            juce::String (c.name);
        const auto flags = library.item (uuid).getSyncFlag();

        if (c.queued)
        {
            EXPECT_EQ (flags, c.flags | requests);
            EXPECT_TRUE (log.linesContaining (warning).isEmpty());
        }
        else
        {
            EXPECT_EQ (flags, c.flags | analysisFailed);
            EXPECT_EQ (log.linesContaining (warning).size(), 1);
        }
    }
}

TEST_F (AnalysisPoolTest, RequestedItemsJumpTheQueueNewestFirst)
{
    script.blockUntilOpen = true;
    makePool (1);

    std::map<juce::String, juce::Uuid> items;

    for (auto name : {"busy.wav", "a.wav", "b.wav", "c.wav", "d.wav", "e.wav"})
        items[name] = addFile (name);

    ASSERT_TRUE (pool->queueItem (items["busy.wav"]));
    // The only thread must be occupied before the rest is queued. Otherwise an item put first
    // could overtake `busy.wav` itself and the expected order would not hold.
    ASSERT_TRUE (waitForBlockedTaggers (1));

    EXPECT_TRUE (pool->queueItems ({items["a.wav"], items["b.wav"]}));
    pool->queueItemFirst (items["c.wav"]);
    // The queue grows as a, b; then c, a, b; then d and e go to the front one after the other,
    // giving e, d, c, a, b. A list put first is thus run in reverse.
    pool->queueItemsFirst ({items["d.wav"], items["e.wav"]});

    script.blockUntilOpen = false;
    script.gate.signal();
    ASSERT_TRUE (waitForResults (6));

    const std::vector<juce::String> expected{"busy.wav", "e.wav", "d.wav", "c.wav", "a.wav", "b.wav"};
    EXPECT_EQ (script.getNames(), expected);
}

TEST_F (AnalysisPoolTest, TheFeedStopsAtTwoJobsPerThreadOrAQuarterOfTheProcessors)
{
    // At full speed the limit is two jobs per thread, 2 * 8 = 16. At reduced speed it is a quarter
    // of the processors in whole numbers but at least one: 8 gives 2, 16 gives 4, and 2 and 3
    // would give 0 and so become 1.
    const struct
    {
        int cpus;
        bool fullSpeed;
        int threshold;
    } cases[] = {{8, true, 16}, {8, false, 2}, {2, false, 1}, {3, false, 1}, {16, false, 4}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.cpus) + (c.fullSpeed ? " full" : " reduced"));
        // The previous round left the gate open, and it stays open until reset; without this the
        // jobs would finish and the counts below would drift.
        script.gate.reset();
        script.blockUntilOpen = true;
        makePool (c.cpus);
        EXPECT_EQ (pool->getNumThreads(), c.cpus);
        EXPECT_EQ (pool->getNumLogicalCpus(), c.cpus);
        EXPECT_EQ (Access::getNumIdleAnalysers (*pool), c.cpus);
        pool->setFullSpeed (c.fullSpeed);
        EXPECT_EQ (pool->isFullSpeed(), c.fullSpeed);

        // The question is asked before each item is added, so `queued` is the number of jobs in
        // the pool. Running jobs count as well as waiting ones; the closed gate keeps them from
        // ending meanwhile.
        for (int queued = 0; queued <= c.threshold; ++queued)
        {
            EXPECT_EQ (pool->wantsMoreWork(), queued < c.threshold) << queued << " queued";
            // The name includes the processor count and the speed because all rounds share one
            // library and folder, and 8 processors occur twice.
            pool->queueItem (addFile ("feed" + juce::String (c.cpus) + "_" + juce::String ((int)c.fullSpeed) +
                                      "_" + juce::String (queued) + ".wav"));
        }

        script.gate.signal();
        pool.reset();
    }
}

TEST_F (AnalysisPoolTest, ReducedSpeedDropsWaitingJobsButLetsRunningOnesFinish)
{
    script.blockUntilOpen = true;
    makePool (1);
    const auto running = addFile ("running.wav");
    const auto waiting1 = addFile ("waiting1.wav");
    const auto waiting2 = addFile ("waiting2.wav");

    ASSERT_TRUE (pool->queueItem (running));
    ASSERT_TRUE (waitForBlockedTaggers (1));
    ASSERT_TRUE (pool->queueItems ({waiting1, waiting2}));

    pool->setFullSpeed (false);
    EXPECT_EQ (Access::getNumJobs (*pool), 1);
    // Dropped items are forgotten by the pool and not treated as done, so the feed can offer them
    // again later.
    EXPECT_FALSE (pool->isQueuedOrFinished (waiting1));
    EXPECT_FALSE (pool->isQueuedOrFinished (waiting2));

    script.gate.signal();
    ASSERT_TRUE (waitForResults (1));
    const auto results = Access::getResults (*pool);
    ASSERT_EQ (results.size(), 1u);
    EXPECT_EQ (results[0].item.getUuid(), running);
    EXPECT_EQ (results[0].status, UcAnalysisStatus::completed);
}

TEST_F (AnalysisPoolTest, AFinishedJobAsksForWorkAndEndsTheBusySpell)
{
    script.blockUntilOpen = true;
    makePool (2);
    std::atomic<int> wakes{0};
    // The callback refers to a local of this test, while the pool lives on until the fixture is
    // destroyed. No job may be left when the body ends; waiting for the results below ensures
    // that.
    pool->setWorkWanted ([&wakes] { ++wakes; });

    ASSERT_TRUE (pool->queueItem (addFile ("one.wav")));
    ASSERT_TRUE (waitForBlockedTaggers (1));
    EXPECT_TRUE (pool->isBusy());
    EXPECT_EQ (wakes.load(), 0);

    script.gate.signal();
    ASSERT_TRUE (waitForResults (1));
    EXPECT_EQ (wakes.load(), 1);
    EXPECT_FALSE (pool->isBusy());
    EXPECT_GT (pool->getRate(), 0.0);

    pool->resetRate();
    EXPECT_EQ (pool->getRate(), 0.0);
}

TEST_F (AnalysisPoolTest, JobsBeforeTheAnalysersExistLeaveNoResult)
{
    makePool (2, false);
    const auto uuid = addFile ("early.wav");

    ASSERT_TRUE (pool->queueItem (uuid));
    // No result will ever appear here, so the end of the job is seen by the item no longer being
    // known to the pool. Its flags stay as they were, which leaves the request open.
    ASSERT_TRUE (waitUntil ([&] { return !pool->isQueuedOrFinished (uuid); }));
    EXPECT_TRUE (Access::getResults (*pool).empty());
    EXPECT_EQ (library.item (uuid).getSyncFlag(), userContent | analyseHash);
}

TEST_F (AnalysisPoolTest, ATaggerThatCannotBeBuiltIsLeftOut)
{
    svtest::RecordingNotify notices; // errors are shown to the user: keep them inside this test
    uctest::UsageLogCapture usageLog;
    pool = std::make_unique<UcAnalysisPool> (library.database, archive, log, metrics, nullptr, previewTags, 2,
                                             temp.get());
    // The return type is spelled out because a lambda that only throws would be deduced as
    // returning `void` and would not fit the maker's type.
    pool->setTaggerMakers ({[] (UcAnalyser&) -> std::unique_ptr<DeepTagger>
                            { throw std::runtime_error ("no model file"); },
                            [this] (UcAnalyser&) { return std::make_unique<ScriptedTagger> (script); }});
    pool->checkDecodeTrackers();
    pool->createTaggers();

    const auto result = analyse (addFile ("kick.wav"));
    EXPECT_EQ (result.status, UcAnalysisStatus::completed);
    EXPECT_EQ (script.getNames().size(), 1u);
    // Two messages, one for each of the two analysers, since each builds its own chain. The
    // analysis itself runs in one of them, so the remaining tagger is recorded once.
    EXPECT_EQ (usageLog.finishAndFind ("Error initialising analyser: no model file").size(), 2);
    // Delivered while `notices` is still in scope, so messages posted by the errors do not reach a
    // later test.
    svtest::deliverPendingMessages();
}

//==============================================================================
class TrackerTest : public AnalysisPoolTest
{
protected:
    juce::File trackerFolder() const { return temp / "analysis_decode_trackers"; }

    void writeTracker (const juce::String& name, const juce::MemoryBlock& content)
    {
        trackerFolder().createDirectory();
        ASSERT_TRUE (
            trackerFolder().getChildFile (name).replaceWithData (content.getData(), content.getSize()));
    }

    // Three zero-terminated strings: the item's id, a single space and a path, in the layout that
    // `TheTrackerNamesTheItemOnlyWhileItsChainRuns` reads back from a live tracker. The path here
    // matches no real file, as the id is what finds the item.
    static juce::MemoryBlock trackerOf (const juce::Uuid& uuid)
    {
        juce::MemoryOutputStream out;
        out.writeString (uuid.toString());
        out.writeString (" ");
        out.writeString ("/ROOT/Samples/x.wav");
        return out.getMemoryBlock();
    }
};

TEST_F (TrackerTest, AnItemNamedByATrackerIsMarkedFailedAndEveryTrackerDeleted)
{
    const auto requests = analyseHash | analyseFeatures;
    const auto crashed = addFile ("crashed.wav", userContent | requests);
    const auto untouched = addFile ("untouched.wav", userContent | requests);

    // The files must be in place before `makePool()`, which reads them. They cover a named item, a
    // wiped tracker, an id without a library row and an empty file; the name of a file does not
    // matter, as `left_over.txt` must go as well.
    writeTracker ("analyser0tracker.txt", trackerOf (crashed));
    writeTracker ("analyser1tracker.txt", juce::MemoryBlock (16, true)); // an analysis that ended
    writeTracker ("left_over.txt", trackerOf (juce::Uuid()));            // an item since removed
    writeTracker ("empty.txt", {});

    makePool (2);

    EXPECT_EQ (library.item (crashed).getSyncFlag(), userContent | analysisFailed);
    EXPECT_EQ (library.item (untouched).getSyncFlag(), userContent | requests);

    // Only the fresh, empty trackers of the new analysers remain.
    juce::StringArray names;

    for (const auto& file : trackerFolder().findChildFiles (juce::File::findFiles, false))
    {
        names.add (file.getFileName());
        EXPECT_EQ (file.getSize(), 0) << file.getFileName();
    }

    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({"analyser0tracker.txt", "analyser1tracker.txt"}));
}

TEST_F (TrackerTest, APlainFileInTheWayMovesTheTrackersBesideIt)
{
    ASSERT_TRUE (trackerFolder().replaceWithText ("not a folder"));
    makePool (1);

    EXPECT_TRUE (trackerFolder().existsAsFile());
    // A pattern is used because the test does not fix what is appended to the name. Searching for
    // directories alone keeps the plain file, which must survive, out of the matches.
    const auto moved =
        temp.get().findChildFiles (juce::File::findDirectories, false, "analysis_decode_trackers*");
    ASSERT_EQ (moved.size(), 1);
    EXPECT_TRUE (moved[0].getChildFile ("analyser0tracker.txt").existsAsFile());
}

TEST_F (TrackerTest, TheTrackerNamesTheItemOnlyWhileItsChainRuns)
{
    script.blockUntilOpen = true;
    makePool (1);
    const auto uuid = addFile ("kick.wav");
    const auto tracker = trackerFolder().getChildFile ("analyser0tracker.txt");

    ASSERT_TRUE (pool->queueItem (uuid));
    ASSERT_TRUE (waitForBlockedTaggers (1));

    // The tagger is held at the gate, so the file is read in the middle of an analysis, in the
    // state a crash at this moment would leave behind.
    juce::MemoryBlock content;
    ASSERT_TRUE (tracker.loadFileAsData (content));
    juce::MemoryInputStream in (content, false);
    EXPECT_EQ (in.readString(), uuid.toString());
    EXPECT_EQ (in.readString(), " ");
    EXPECT_EQ (in.readString(), library.item (uuid).getFolderPath());

    script.gate.signal();
    ASSERT_TRUE (waitForResults (1));
    content.reset(); // loading appends
    ASSERT_TRUE (tracker.loadFileAsData (content));
    // Only the first 16 bytes are checked as zeros. That is enough to end the first string at
    // once, so no id is read from the tracker, whatever may follow in the file.
    ASSERT_GE (content.getSize(), 16u);
    EXPECT_EQ (juce::String::toHexString (content.getData(), 16),
               juce::String::repeatedString ("00 ", 15) + "00");
    EXPECT_TRUE (readFirstString (tracker).isEmpty());
}

//==============================================================================
// The crash guard end to end: a child run of this program analyses an item whose tagger never
// returns, the parent kills it there, and the next pool over the same library marks the item.

const char* const childFolderVariable = "SV_POOL_CRASH_CHILD_FOLDER";
// The parent sets both variables for the child. In an ordinary run they are absent, and the child
// test below skips itself.
const char* const childItemVariable = "SV_POOL_CRASH_CHILD_ITEM";

TEST (AnalysisPoolCrashChild, AnalyseUntilKilled)
{
    const auto folderText = juce::SystemStats::getEnvironmentVariable (childFolderVariable, {});

    if (folderText.isEmpty())
        GTEST_SKIP() << "runs only as the child of TrackerTest.AKilledAnalysisIsMarkedFailedAtTheNextStart";

    const juce::File folder (folderText);
    const juce::Uuid item (juce::SystemStats::getEnvironmentVariable (childItemVariable, {}));

    CloudItemNotifier notifier;
    LocalSampleDatabase database (folder.getChildFile ("library.db"),
                                  folder.getChildFile ("child_info_cache.db"), nullptr, true, nullptr,
                                  &notifier);
    ArchiveDatabase archive (folder.getChildFile ("archive.db"));
    workertest::WorkerLogRecorder log;
    UcMetrics metrics;
    UcPreviewTags previewTags;
    TaggerScript script;
    script.blockUntilOpen = true; // the gate never opens: the parent kills this process

    // One processor gives one analyser, numbered 0, so the tracker the parent watches is
    // `analyser0tracker.txt`. The pool is declared last, after everything it is given.
    UcAnalysisPool pool (database, archive, log, metrics, nullptr, previewTags, 1, folder);
    pool.setTaggerMakers ({[&script] (UcAnalyser&) { return std::make_unique<ScriptedTagger> (script); }});
    pool.checkDecodeTrackers();
    pool.createTaggers();
    ASSERT_TRUE (pool.queueItem (item));

    // Keeps the process alive for the parent to kill. The sleep starts after the parent's own 60
    // second wait has begun, so the child does not end first; if the parent is gone, it still ends
    // by itself.
    juce::Thread::sleep (60000);
    FAIL() << "the parent did not end this process";
}

TEST_F (TrackerTest, AKilledAnalysisIsMarkedFailedAtTheNextStart)
{
    CloudItemNotifier notifier;
    // The library lives in files under `temp` so that the child process can open the same rows by
    // path. The root, its folder attribute and the item must be stored before the child starts,
    // since it looks the item up at once.
    LocalSampleDatabase onDisk (temp / "library.db", temp / "child_info_cache.db", nullptr, true, nullptr,
                                &notifier);
    const auto rootUuid = juce::Uuid();
    svtest::insertLibraryRow (onDisk.getDb(), rootUuid, SpecialUuids::rootItem, "Samples", true, userContent);
    ASSERT_TRUE (onDisk.setAttributeValue (CloudItem::forUuid (onDisk, rootUuid).getRowId(),
                                           DatabaseIds::localUserContentRoot, rootFolder.getFullPathName()));
    const auto uuid = juce::Uuid();
    ASSERT_TRUE (rootFolder.getChildFile ("fatal.wav").replaceWithText ("a file that kills the decoder"));
    svtest::insertLibraryRow (onDisk.getDb(), uuid, rootUuid, "fatal.wav", false,
                              userContent | analyseHash | analyseFeatures);

    // Starts this very executable with a filter that picks the child test alone, and passes the
    // folder and the item through the environment.
    const auto pid = svtest::spawnProgram (
        juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
        {"--gtest_filter=AnalysisPoolCrashChild.AnalyseUntilKilled"}, temp / "child.out", temp / "child.err",
        {{childFolderVariable, temp.get().getFullPathName().toStdString()},
         {childItemVariable, uuid.toString().toStdString()}});
    // Must stop the test here: `kill` with a pid of 0 would send SIGKILL to the whole process
    // group, this program included.
    ASSERT_NE (pid, 0);

    const auto tracker = trackerFolder().getChildFile ("analyser0tracker.txt");
    // The tracker is written before the chain runs, so seeing the id is enough to kill the child
    // at a point where its analysis is under way. SIGKILL cannot be caught, so the child gets no
    // chance to wipe the file.
    const bool named = waitUntil ([&] { return readFirstString (tracker) == uuid.toString(); }, 60000);
    ::kill (pid, SIGKILL);
    // Waiting for the child reaps it and makes certain that it has ended before the next pool
    // opens the same database and trackers.
    int status = 0;
    ::waitpid (pid, &status, 0);

    // A killed test program leaves its private folder behind (see the test main).
    juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile ("sonivault-tests")
        .getChildFile ("process-" + juce::String ((int)pid))
        .deleteRecursively();
    // Checked only now, so that a child that never wrote its tracker is still killed, reaped and
    // cleaned up after. Its output is shown as the reason.
    ASSERT_TRUE (named) << svtest::readLines (temp / "child.out").joinIntoString ("\n");

    // Stands for the next start of the program: same library, same folder, new pool. Checking the
    // trackers is enough to mark the item, so no taggers are created.
    UcAnalysisPool next (onDisk, archive, log, metrics, nullptr, previewTags, 1, temp.get());
    next.checkDecodeTrackers();

    EXPECT_EQ (CloudItem::forUuid (onDisk, uuid).getSyncFlag(), userContent | analysisFailed);
    EXPECT_EQ (tracker.getSize(), 0); // the old tracker went; this is the new analyser's own
}
} // namespace pooltest
