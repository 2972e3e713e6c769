// Requests to analyse items again on a temporary library with real files: the request bits each
// one leaves in the flag word, the tags it takes off, when the flag word is written, and its
// edits entering the undo manager on the message thread, where they are undone.

#include <common/sv_test_support.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_database_ids.h>
#include <database/sv_undo_manager_thread.h>
#include <svsdk/tag_test_helpers.h>
#include <usercontent/sv_reanalysis_requests.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

namespace reanalysistest
{
using Flags = CloudItemFlags;

constexpr juce::uint64 bit (int position)
{
    return Flags::mask (position);
}

// A tempo request names these four by number: 0 asks for wide, 1 for slow, 2 for medium and 3 for
// fast.
constexpr auto wide = bit (Flags::ANALYSE_BPM_WIDE);
constexpr auto slow = bit (Flags::ANALYSE_BPM_SLOW);
constexpr auto medium = bit (Flags::ANALYSE_BPM_MED);
constexpr auto fast = bit (Flags::ANALYSE_BPM_FAST);
constexpr auto noReplace = bit (Flags::ANALYSE_BPM_NOREPLACE);
constexpr auto pitch = bit (Flags::ANALYSE_PITCH);
constexpr auto pitchNoFileName = bit (Flags::ANALYSE_PITCH_NOFILENAME);
constexpr auto instrument = bit (Flags::ANALYSIS_BIT_40);
constexpr auto features = bit (Flags::ANALYSE_FEATURES);
constexpr auto ai = bit (Flags::ANALYSE_AI);
constexpr auto previewAi = bit (Flags::PREVIEW_AI);
constexpr auto failed = bit (Flags::ANALYSIS_READ_ERROR);
constexpr auto userContent = bit (Flags::USER_CONTENT);

const juce::Uuid tempoKindTag = SpecialUuids::analysisTaggerTag1;
const juce::Uuid lastTempoKindTag = SpecialUuids::analysisTaggerTag5;

class ReanalysisRequestsTest : public ::testing::Test
{
protected:
    // The undo thread gets the database, and the catalogue its tags, before the requests object is
    // made, so that it starts from a finished library. A failed assertion here skips the test
    // body, but TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE (database.isReady());
        undoThread->setDatabase (&database);

        // Two branches that the requests work on and one tag outside both: genre has to survive
        // each request, which tells the removal of chosen tags from the removal of all.
        tags.add (ReanalysisRequests::instrumentRootTag, SpecialUuids::tagTreeRoot, "Instruments");
        tags.add (drums, ReanalysisRequests::instrumentRootTag, "Drums");
        tags.add (kick, drums, "Kick"); // a level further down
        tags.add (ReanalysisRequests::keyRootTag, SpecialUuids::tagTreeRoot, "Keys");
        tags.add (cMajor, ReanalysisRequests::keyRootTag, "C major");
        tags.add (genre, SpecialUuids::tagTreeRoot, "Funk");

        const auto rootFolder = samples.get();
        rootUuid = juce::Uuid();
        svtest::insertLibraryRow (database.getDb(), rootUuid, SpecialUuids::rootItem,
                                  rootFolder.getFileName(), true, userContent);
        // The rows hold just a name and a parent, so this path on the root is what ties them to
        // the files in samples.
        ASSERT_TRUE (database.setAttributeValue (CloudItem::forUuid (database, rootUuid).getRowId(),
                                                 DatabaseIds::localUserContentRoot,
                                                 rootFolder.getFullPathName()));

        requests = std::make_unique<ReanalysisRequests> (database, *tags.get(), undoManager, nullptr);
    }

    void TearDown() override
    {
        // The requests object was given the database, the catalogue and the undo manager, so it
        // goes first. The undo thread then lets go of the database while that member still exists.
        requests.reset();
        undoThread->setDatabase (nullptr);
    }

    /** A file item below the root with the given flags, tempo and tags; its file is on disk
        unless onDisk is false.
    */
    CloudItem addFile (juce::uint64 flags, std::initializer_list<juce::Uuid> tagsToGive = {},
                       bool onDisk = true)
    {
        const auto name = "sample" + juce::String (++filesMade) + ".wav";

        if (onDisk)
        {
            EXPECT_TRUE (samples.get().getChildFile (name).replaceWithText ("not really audio"));
        }

        const juce::Uuid uuid;
        // Each row starts with a tempo of 120, the value that later tests look for to tell a tempo
        // that was kept or restored from one that was cleared.
        svtest::insertLibraryRow (database.getDb(), uuid, rootUuid, name, false, userContent | flags, 120.0);
        const auto item = CloudItem::forUuid (database, uuid);

        for (const auto& tag : tagsToGive)
            EXPECT_TRUE (item.assignTag (tag));

        return item;
    }

    CloudItem reload (const CloudItem& item) { return CloudItem::forUuid (database, item.getUuid()); }

    std::set<juce::Uuid> tagsOf (const CloudItem& item)
    {
        const auto uuids = reload (item).getTagUuids();
        return {uuids.begin(), uuids.end()};
    }

    /** The analysis bits and the failed bit of the stored word. */
    juce::uint64 requestBitsOf (const CloudItem& item)
    {
        // The user content bit that addFile gives each row is masked out, so the expected values
        // name the request bits and the failed mark alone.
        return reload (item).getSyncFlag() & (Flags::analysisMask() | failed);
    }

    /** Counts every write of a row's flag word from now on. */
    void countFlagWrites()
    {
        // SQLite fires an UPDATE OF trigger whenever the column is in the statement's SET list,
        // even if its value stays the same, so a needless write is counted too. Inserting a row
        // does not fire it. The table must exist before flagWrites is called.
        ASSERT_TRUE (database.getDb()
                         .execOnMgmntConnection ("CREATE TABLE flag_writes (rowid_written INTEGER);"
                                                 "CREATE TRIGGER count_flag_writes AFTER UPDATE OF syncFlag "
                                                 "ON CLOUDITEMS BEGIN INSERT INTO flag_writes VALUES "
                                                 "(new.rowid); END;")
                         .wasOk());
    }

    int flagWrites()
    {
        auto* count = database.getDb().prepare ("select count(*) from flag_writes");
        StatementResetter resetter (count);
        EXPECT_TRUE (count->step());
        return count->getInt (0);
    }

    // Declaration order matters here: the database is built from folder and notifier, and
    // destruction runs backwards, so the requests go before the objects they were given, and the
    // database before the folder that holds its files.
    svtest::TempFolder folder, samples;
    CloudItemNotifier notifier;
    LocalSampleDatabase database{
        folder / "local.db", folder / "child_info_cache.db", nullptr, true, nullptr, &notifier};
    SvUndoManagerThread::Reference undoThread;
    svtagtest::HandMadeCatalogue tags;
    juce::UndoManager undoManager;
    std::unique_ptr<ReanalysisRequests> requests;

    const juce::Uuid drums, kick, cMajor, genre;
    juce::Uuid rootUuid;
    int filesMade = 0;
};

//==============================================================================
TEST_F (ReanalysisRequestsTest, TheTagListsAreReadFromTheCatalogueBelowTheirRoots)
{
    // Kick sits two levels below the instrument root and must be listed, while the root itself
    // must not. Both iterators have to come from one container, so this relies on
    // getInstrumentTags returning a reference.
    const std::set<juce::Uuid> instrumentTags (requests->getInstrumentTags().begin(),
                                               requests->getInstrumentTags().end());
    EXPECT_EQ (instrumentTags, (std::set<juce::Uuid>{drums, kick}));
    EXPECT_EQ (requests->getKeyTags(), std::vector<juce::Uuid>{cMajor});
    ASSERT_EQ (requests->getTempoClassTags().size(), 5u);
    EXPECT_EQ (requests->getTempoClassTags().front(), tempoKindTag);
    EXPECT_EQ (requests->getTempoClassTags().back(), lastTempoKindTag);
}

// Speed 3 on wide | slow | pitch | failed gives fast | pitch: the other ranges and the failed mark
// go, the key request stays. A number outside 0 to 3 sets no range, but still clears slow, medium,
// fast and the failed mark; the wide bit survives it, so 7 on wide | fast | failed leaves wide.
TEST_F (ReanalysisRequestsTest, TempoRequestsLeaveOnlyTheChosenSpeedAndNeverTouchNoReplace)
{
    struct Case
    {
        const char* what;
        int speed;
        juce::uint64 before, after;
    };

    // A key request stands in for the bits that a tempo request must leave alone.
    const Case cases[] = {
        {"fast replaces wide and slow", 3, wide | slow | pitch | failed, fast | pitch},
        {"medium replaces wide and fast", 2, wide | fast, medium},
        {"slow replaces medium", 1, medium | noReplace, slow | noReplace},
        {"any speed replaces every range", 0, slow | medium | fast | noReplace | failed, wide | noReplace},
        {"any speed on a clean item", 0, 0, wide},
        {"an unknown speed only clears", 7, wide | fast | failed, wide},
        {"a negative speed only clears", -1, slow | noReplace | pitch, noReplace | pitch},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto item = addFile (c.before);
        requests->requestTempoAnalysis (item, c.speed);
        EXPECT_EQ (requestBitsOf (item), c.after);
    }
}

TEST_F (ReanalysisRequestsTest, KeyRequestsRemoveTheKeyTagsAndAskForTheChosenMode)
{
    struct Case
    {
        int mode;
        juce::uint64 after;
    };

    // All three modes take off the key tag and the failed mark. They differ in what they ask for:
    // 0 the normal key analysis, 2 the one that sets the NOFILENAME bit, and 1 nothing, so that
    // mode just removes the key.
    for (auto c : {Case{0, pitch}, Case{1, 0}, Case{2, pitchNoFileName}})
    {
        SCOPED_TRACE (c.mode);
        const auto item = addFile (failed, {cMajor, genre, drums});
        requests->requestKeyAnalysis (item, c.mode);
        EXPECT_EQ (requestBitsOf (item), c.after);
        EXPECT_EQ (tagsOf (item), (std::set<juce::Uuid>{genre, drums}));
    }
}

TEST_F (ReanalysisRequestsTest, InstrumentTagsAreKeptForAPreviewAndRemovedOtherwise)
{
    struct Case
    {
        const char* what;
        bool preview;
        juce::uint64 after;
        std::set<juce::Uuid> tagsAfter;
    };

    // A preview sets two bits and leaves the tags alone. The full analysis sets another bit and
    // takes off drums and kick, the nested tag included, but not genre.
    const Case cases[] = {
        {"preview", true, instrument | previewAi, {drums, kick, genre}},
        {"full analysis", false, ai, {genre}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto item = addFile (failed, {drums, kick, genre});
        requests->requestAIAnalysis (item, c.preview);
        EXPECT_EQ (requestBitsOf (item), c.after);
        EXPECT_EQ (tagsOf (item), c.tagsAfter);
    }

    const auto item = addFile (failed | pitch);
    requests->requestFeatureAnalysis (item);
    EXPECT_EQ (requestBitsOf (item), features | pitch);
}

// The retry acts on the failed mark alone: it clears it and adds noReplace, pitch and features to
// the requests already there, so failed | fast | ai keeps fast and ai. Without the mark the word
// is not even written. Tags stay, and there is nothing to undo.
TEST_F (ReanalysisRequestsTest, OnlyAFailedAnalysisIsAskedForAgain)
{
    struct Case
    {
        const char* what;
        juce::uint64 before, after;
    };

    const Case cases[] = {
        {"failed", failed, noReplace | pitch | features},
        {"failed, with other requests kept", failed | fast | ai, fast | noReplace | pitch | features | ai},
        {"not failed", wide | previewAi, wide | previewAi},
        {"nothing at all", 0, 0},
    };

    countFlagWrites();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto item = addFile (c.before, {cMajor, drums});
        // Read after addFile, so that writes made while setting up the item do not count as the
        // retry's.
        const auto writesBefore = flagWrites();

        ReanalysisRequests::retryFailedAnalysis (item);
        EXPECT_EQ (requestBitsOf (item), c.after);
        EXPECT_EQ (flagWrites() - writesBefore, c.before == c.after ? 0 : 1);
        EXPECT_EQ (tagsOf (item), (std::set<juce::Uuid>{cMajor, drums}));
    }

    // Edits reach the undo manager through messages, so these are delivered first; otherwise
    // canUndo could be false just because an edit was still on its way.
    svtest::deliverPendingMessages();
    EXPECT_FALSE (undoManager.canUndo());
}

TEST_F (ReanalysisRequestsTest, ClearingTheTempoTakesOffTheTempoTagsAndTheTempo)
{
    const auto item = addFile (0, {ReanalysisRequests::loopTag, ReanalysisRequests::otherTempoTag,
                                   tempoKindTag, lastTempoKindTag, genre});

    EXPECT_TRUE (requests->clearTempoAnalysis (item));
    EXPECT_EQ (tagsOf (item), std::set<juce::Uuid>{genre});
    EXPECT_EQ (reload (item).getAttributeDouble ("bpm"), 0.0);

    // The answer is that of the last removal, which now finds nothing to take off.
    EXPECT_FALSE (requests->clearTempoAnalysis (item));

    // Marking a one-shot replaces the other tempo tags: loop and otherTempoTag go, oneShotTag
    // comes, and genre is left alone.
    const auto oneShot = addFile (0, {ReanalysisRequests::loopTag, ReanalysisRequests::otherTempoTag, genre});
    requests->markOneShot (oneShot);
    EXPECT_EQ (tagsOf (oneShot), (std::set<juce::Uuid>{ReanalysisRequests::oneShotTag, genre}));
}

TEST_F (ReanalysisRequestsTest, ATempoRequestForAnItemWithoutAFileOnDiskChangesNothing)
{
    const auto missing = addFile (wide | fast | failed, {ReanalysisRequests::loopTag, tempoKindTag}, false);

    // The second way to have no file: this item does exist on disk, but as a directory, so a mere
    // check that the path exists would let the request through.
    const juce::Uuid folderUuid;
    svtest::insertLibraryRow (database.getDb(), folderUuid, rootUuid, "Loops", true, userContent | failed,
                              120.0);
    ASSERT_TRUE (samples.get().getChildFile ("Loops").createDirectory());
    const auto folderItem = CloudItem::forUuid (database, folderUuid);
    ASSERT_TRUE (folderItem.assignTag (ReanalysisRequests::loopTag));

    for (const auto& item : {missing, folderItem})
    {
        const auto bitsBefore = requestBitsOf (item);
        const auto tagsBefore = tagsOf (item);

        requests->requestTempoAnalysis (item, 2);
        EXPECT_EQ (requestBitsOf (item), bitsBefore);
        EXPECT_EQ (tagsOf (item), tagsBefore);
        EXPECT_EQ (reload (item).getAttributeDouble ("bpm"), 120.0);
    }

    // Pumps for a while instead of delivering once, so that an edit sent late from another thread
    // would still show up before the check.
    svtest::pumpMessagesFor (100);
    EXPECT_FALSE (undoManager.canUndo());
}

TEST_F (ReanalysisRequestsTest, TheFlagWordIsWrittenOnlyWhenARequestChangesIt)
{
    struct Case
    {
        const char* what;
        juce::uint64 before;
        std::function<void (ReanalysisRequests&, const CloudItem&)> request;
        int writes;
    };

    // A write is due when the resulting word differs from the stored one. With features already
    // set nothing changes, but with the failed mark beside it that mark has to go, which costs one
    // write. Going from medium to slow clears one bit and sets another, and must still be a single
    // write.
    const Case cases[] = {
        {"features already asked for", features, [] (auto& r, auto& i) { r.requestFeatureAnalysis (i); }, 0},
        {"features after a failure", features | failed,
         [] (auto& r, auto& i) { r.requestFeatureAnalysis (i); }, 1},
        {"preview already asked for", instrument | previewAi,
         [] (auto& r, auto& i) { r.requestAIAnalysis (i, true); }, 0},
        {"medium tempo already asked for", medium, [] (auto& r, auto& i) { r.requestTempoAnalysis (i, 2); },
         0},
        {"slow tempo instead of medium", medium, [] (auto& r, auto& i) { r.requestTempoAnalysis (i, 1); }, 1},
        {"no key mode", 0, [] (auto& r, auto& i) { r.requestKeyAnalysis (i, 1); }, 0},
    };

    countFlagWrites();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto item = addFile (c.before);
        const auto writesBefore = flagWrites();
        c.request (*requests, item);
        EXPECT_EQ (flagWrites() - writesBefore, c.writes);
    }
}

TEST_F (ReanalysisRequestsTest, EditsMadeOnAWorkerThreadAreUndoneOnTheMessageThreadOneRequestAtATime)
{
    const auto item = addFile (0, {drums, kick, ReanalysisRequests::loopTag, tempoKindTag, genre});

    // As a background operation runs them: on its own thread, inside its transaction.
    std::thread worker (
        [&]
        {
            // Declared before the transaction and so destroyed after it: the transaction ends
            // first, and then the retirer deals with this thread's connection.
            const ConnectionRetirer retirer (database.getDb());
            const ScopedTransaction transaction (database.getDb());
            requests->requestAIAnalysis (item, false);
            requests->requestTempoAnalysis (item, 3);
        });
    // The message thread is blocked here until the worker has ended, so the undo steps can enter
    // the undo manager only through the pumping further down.
    worker.join();

    EXPECT_EQ (tagsOf (item), std::set<juce::Uuid>{genre});
    EXPECT_EQ (requestBitsOf (item), ai | fast);

    // One undo step per request.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return undoManager.getUndoDescriptions().size() == 2; }));

    // The tempo request first: its tags and tempo come back, the instrument tags stay off.
    ASSERT_TRUE (undoManager.undo());
    // The last request is undone first. Drums and kick belong to the earlier step and come back
    // with the second undo.
    EXPECT_EQ (tagsOf (item), (std::set<juce::Uuid>{ReanalysisRequests::loopTag, tempoKindTag, genre}));
    EXPECT_EQ (reload (item).getAttributeDouble ("bpm"), 120.0);

    ASSERT_TRUE (undoManager.undo());
    EXPECT_EQ (tagsOf (item),
               (std::set<juce::Uuid>{drums, kick, ReanalysisRequests::loopTag, tempoKindTag, genre}));
    EXPECT_FALSE (undoManager.canUndo());

    // The request bits are not undoable edits: the analysis stays asked for.
    EXPECT_EQ (requestBitsOf (item), ai | fast);

    // After both undos, redo starts again from the older step, the AI request: the instrument tags
    // go, while the loop and tempo tags stay until a second redo.
    ASSERT_TRUE (undoManager.redo());
    EXPECT_EQ (tagsOf (item), (std::set<juce::Uuid>{ReanalysisRequests::loopTag, tempoKindTag, genre}));
}
} // namespace reanalysistest
