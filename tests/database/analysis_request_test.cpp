// Requests for a new analysis of items: which bits each request clears and sets, which earlier
// tags the tag service is asked to take off first, which items may be analysed again at all, and
// that an unchanged flag word is not written again.

#include "library_test_rows.h"

#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>

#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_analysis_request.h>
#include <database/sv_analysis_tag_service_interface.h>

#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace analysisrequesttest
{
// The cast comes before the shift, so positions beyond the width of an int work too: position 40
// gives 1099511627776. The position must lie between 0 and 63.
constexpr juce::uint64 flagBit (int position)
{
    return (juce::uint64)1 << position;
}

/** Records which removals the requests ask for, in order. */
class RecordingTagService : public AnalysisTagServiceInterface
{
public:
    // Only the sort of removal is noted, not the item, so a test clears the list before each
    // request it looks at.
    void applyItemTypeTags (const CloudItem&) override { calls.push_back ("item type"); }
    void removeKeyAnalysisTags (const CloudItem&) override { calls.push_back ("key"); }
    void removeClassifierTags (const CloudItem&) override { calls.push_back ("classifier"); }

    std::vector<juce::String> calls;
};

/** A main library with a pack folder on disk, so that its files have a place there. */
class AnalysisRequestTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (db.isReady());
        svtest::insertLibraryRow (db.getDb(), pack, SpecialUuids::rootItem, "Pack", true);
        // SQLite fires this trigger whenever an UPDATE names syncFlag, even if the value stays the
        // same. The table therefore counts writes rather than changes, which is what the test of
        // the unchanged flag word needs.
        ASSERT_TRUE (db.getDb()
                         .execOnMgmntConnection ("CREATE TABLE flagWrites (n INTEGER);"
                                                 "CREATE TRIGGER countFlagWrites AFTER UPDATE OF syncFlag ON "
                                                 "CLOUDITEMS BEGIN INSERT INTO flagWrites VALUES (1); END;")
                         .wasOk());
    }

    /** A file of the pack, written to disk unless told otherwise. */
    CloudItem addFile (juce::uint64 flags, bool onDisk = true)
    {
        const juce::Uuid uuid;
        // The counter keeps names apart within the pack (loop1.wav, loop2.wav), so a file written
        // for one case cannot pass for the missing file of another.
        svtest::insertLibraryRow (db.getDb(), uuid, pack, "loop" + juce::String (++numFiles) + ".wav", false,
                                  flags);
        auto item = CloudItem::forUuid (db, uuid);

        if (onDisk)
        {
            // The path comes from the item, so the file lies exactly where the check for its
            // presence looks. The pack is only a row so far, hence the folder is made first.
            const auto file = item.getFile();
            EXPECT_TRUE (file.getParentDirectory().createDirectory());
            EXPECT_TRUE (file.replaceWithText ("audio"));
        }

        return item;
    }

    // Reads the row itself rather than asking the handle, so a test can compare the two. A missing
    // row gives 0, the same as a row without flags.
    juce::uint64 storedFlags (const CloudItem& item)
    {
        auto* select = db.getDb().prepare ("select syncFlag from CLOUDITEMS where itemuuid=?");
        StatementResetter resetter (select);
        select->bindUuid (1, item.getUuid());
        return select->step() && !select->done ? (juce::uint64)select->getInt64 (0) : 0;
    }

    int countFlagWrites()
    {
        auto* select = db.getDb().prepare ("select count(*) from flagWrites");
        StatementResetter resetter (select);
        // A failed query gives -1, which no real count can equal.
        return select->step() ? select->getInt (0) : -1;
    }

    // The order of these members matters: the folder must exist before the option that holds its
    // path, and the options and the notifier before the database that is opened with them.
    // Destruction runs the other way, so the database goes before the notifier it points to and
    // before the folder is deleted.
    svtest::TempFolder libraryFolder;
    svtest::ScopedAppOption location{SettingsKeys::libraryLocation, libraryFolder.get().getFullPathName()};
    // Store content is refused unless a test says otherwise, whatever the option held before.
    svtest::ScopedAppOption storeContent{SettingsKeys::can_reanalyse_store_content, false};
    CloudItemNotifier notifier;
    LocalSampleDatabase db{juce::File(), juce::File(), nullptr, true, nullptr, &notifier};
    RecordingTagService tagService;
    const juce::Uuid pack;
    int numFiles = 0;
};

//==============================================================================
TEST_F (AnalysisRequestTest, EachRequestTakesOffTheEarlierTagsAndSetsItsOwnBits)
{
    struct Case
    {
        const char* what;
        // Optional because tempo() gives no request for a mode it does not know; the other
        // requests convert to a filled one.
        std::optional<SvAnalysisRequest> request;
        const char* tagRemoval; // "" for none
        juce::uint64 setBits;
    };

    using F = CloudItemFlags;
    const Case cases[] = {
        {"tempo, wide", SvAnalysisRequest::tempo (0), "item type", flagBit (F::ANALYSE_BPM_WIDE)},
        {"tempo, slow", SvAnalysisRequest::tempo (1), "item type", flagBit (F::ANALYSE_BPM_SLOW)},
        {"tempo, medium", SvAnalysisRequest::tempo (2), "item type", flagBit (F::ANALYSE_BPM_MED)},
        {"tempo, fast", SvAnalysisRequest::tempo (3), "item type", flagBit (F::ANALYSE_BPM_FAST)},
        {"key from the file name", SvAnalysisRequest::key (true), "key", flagBit (F::ANALYSE_PITCH)},
        {"key from the audio only", SvAnalysisRequest::key (false), "key",
         flagBit (F::ANALYSE_PITCH_NOFILENAME)},
        {"classifiers", SvAnalysisRequest::classifier (false), "classifier", flagBit (F::ANALYSE_AI)},
        {"classifier preview", SvAnalysisRequest::classifier (true), "",
         flagBit (F::ANALYSIS_BIT_40) | flagBit (F::PREVIEW_AI)},
    };

    // An item with an earlier tempo request in another range and a read error, among bits that no
    // request may touch.
    const auto kept = flagBit (F::USER_CONTENT) | flagBit (F::HIDDEN) | flagBit (F::ANALYSE_HASH);
    // The two added bits behave differently: the read error must go with any of these requests,
    // the slow range only with a tempo request.
    const auto before = kept | flagBit (F::ANALYSE_BPM_SLOW) | flagBit (F::ANALYSIS_READ_ERROR);

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (c.request.has_value());
        tagService.calls.clear();
        const auto item = addFile (before);

        EXPECT_TRUE (c.request->applyTo (item, tagService));

        // A tempo request replaces the earlier range; the others leave it.
        const auto tempo = juce::String (c.what).startsWith ("tempo");
        // For "tempo, fast" the slow bit goes and the fast bit comes; for a key request the slow
        // bit stays beside the new pitch bit. "tempo, slow" ends with the slow bit set, since it
        // is part of setBits. The read error is in none of the expected words.
        const auto expected = kept | c.setBits | (tempo ? 0 : flagBit (F::ANALYSE_BPM_SLOW));
        EXPECT_EQ (storedFlags (item), expected);
        // The handle must show the new word without being fetched again, and it must agree with
        // the row.
        EXPECT_EQ (item.getSyncFlag(), expected);
        EXPECT_EQ (tagService.calls.empty() ? "" : tagService.calls.front(), juce::String (c.tagRemoval));
        // The line above looks at the first call only; this one rules out a second removal.
        EXPECT_LE (tagService.calls.size(), 1u);
    }
}

TEST_F (AnalysisRequestTest, TempoModesOutsideTheFourRangesAreRefused)
{
    // The values -1 and 4 lie just outside the valid range of 0 to 3. A bad mode gives no request
    // at all instead of the nearest range.
    for (auto mode : {-1, 4, 5, 100})
    {
        SCOPED_TRACE (mode);
        EXPECT_FALSE (SvAnalysisRequest::tempo (mode).has_value());
    }
}

TEST_F (AnalysisRequestTest, OnlyItemsThatMayBeAnalysedAgainAreMarked)
{
    struct Case
    {
        const char* what;
        juce::uint64 flags;
        bool onDisk, storeContentAllowed, marked;
    };

    using F = CloudItemFlags;
    // User content and cloud storage qualify by their own flag, but need the file on disk when the
    // check asks for it. An item with neither flag counts as store content and depends on the
    // option.
    const Case cases[] = {
        {"user content on disk", flagBit (F::USER_CONTENT), true, false, true},
        {"cloud storage on disk", flagBit (F::CLOUD_STORAGE), true, false, true},
        {"user content whose file is gone", flagBit (F::USER_CONTENT), false, false, false},
        {"store content", flagBit (F::SYNCED), true, false, false},
        {"store content, allowed by the option", flagBit (F::SYNCED), true, true, true},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Overrides the fixture's setting for this round only.
        const svtest::ScopedAppOption allowed (SettingsKeys::can_reanalyse_store_content,
                                               c.storeContentAllowed);
        tagService.calls.clear();
        const auto item = addFile (c.flags, c.onDisk);

        EXPECT_EQ (item.canReanalyse (true), c.marked);
        // applyTo() must refuse exactly the items that canReanalyse (true) refuses, so both are
        // held to the same expectation.
        EXPECT_EQ (SvAnalysisRequest::key (true).applyTo (item, tagService), c.marked);
        EXPECT_EQ (storedFlags (item), c.flags | (c.marked ? flagBit (F::ANALYSE_PITCH) : 0));
        EXPECT_EQ (tagService.calls.size(), c.marked ? 1u : 0u); // no tag is touched on a refused item
    }

    // Without the file check the file need not exist; an empty item never qualifies by itself.
    EXPECT_TRUE (addFile (flagBit (F::USER_CONTENT), false).canReanalyse (false));
    EXPECT_FALSE (CloudItem().canReanalyse (false));
}

TEST_F (AnalysisRequestTest, AnUnchangedFlagWordIsNotWrittenAgain)
{
    const auto item = addFile (flagBit (CloudItemFlags::USER_CONTENT));
    // The preview request sets two bits, so a rise of one in the count also shows that both are
    // saved in a single write.
    const auto request = SvAnalysisRequest::classifier (true);
    // Taken after the item was added; the test compares differences, and writes made while setting
    // up do not matter.
    const auto writesBefore = countFlagWrites();

    EXPECT_TRUE (request.applyTo (item, tagService));
    EXPECT_EQ (countFlagWrites(), writesBefore + 1);

    // Both bits are set already, so nothing is written, yet the answer is still true: it tells
    // that the item is marked, not that the row changed.
    EXPECT_TRUE (request.applyTo (item, tagService));
    EXPECT_EQ (countFlagWrites(), writesBefore + 1);
}

TEST_F (AnalysisRequestTest, AFlagWordThatCannotBeSavedFailsAndTheHandleKeepsTheStoredWord)
{
    const auto before = flagBit (CloudItemFlags::USER_CONTENT);
    const auto item = addFile (before);
    // Makes each update of the table fail while reads still work. It is created after addFile(),
    // so that the item can be set up first.
    ASSERT_TRUE (db.getDb()
                     .execOnMgmntConnection ("CREATE TRIGGER refuse_updates BEFORE UPDATE ON CLOUDITEMS "
                                             "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                     .wasOk());

    EXPECT_FALSE (SvAnalysisRequest::key (false).applyTo (item, tagService));
    EXPECT_EQ (storedFlags (item), before);
    // The handle must not show a bit that never reached the row, or later code would take the item
    // as marked.
    EXPECT_EQ (item.getSyncFlag(), before);
}
} // namespace analysisrequesttest
