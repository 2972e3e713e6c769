// Which user-content roots are online: the per-root states, the every-root-shown flag that follows
// them, what the item notifier hears, and what items below a root show.

#include <common/sv_item_change_recorder.h>
#include <common/sv_test_support.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
constexpr juce::uint64 rootUserContentFlag = (juce::uint64)1 << CloudItemFlags::USER_CONTENT;

using RootChanges = std::vector<std::pair<juce::Uuid, int>>;

/** The delivered notices of the watched item and, under the null uuid, the notifier listener's. */
RootChanges toldOf (const juce::Uuid& item, int flags)
{
    return {{item, flags}, {juce::Uuid::null(), flags}};
}

/** A main library with two user-content roots, a file below the first, and a listener. */
class RootAvailability : public ::testing::Test
{
protected:
    CloudItem add (const juce::Uuid& parent, const juce::String& name, bool isDirectory)
    {
        const juce::Uuid uuid;
        svtest::insertLibraryRow (db.getDb(), uuid, parent, name, isDirectory, rootUserContentFlag);
        recorder.watch (uuid);
        return CloudItem::forUuid (db, uuid);
    }

    /** The changes reported since the last call. A change made while the library's own
        start-up work holds a transaction on the shared connection is held back until that
        transaction ends, so wait for the notifier to have nothing pending.
    */
    std::vector<std::pair<juce::Uuid, int>> takeChanges()
    {
        for (int attempt = 0; attempt < 5000; ++attempt)
        {
            notifier.handlePendingChanges();

            if (notifier.getNumPendingChanges() == 0)
                break;

            juce::Thread::sleep (1);
        }

        auto changes = recorder.notices;

        if (recorder.globalCalls > 0)
            changes.push_back ({juce::Uuid::null(), recorder.globalFlags});

        recorder.clear();
        return changes;
    }

    CloudItemNotifier notifier;
    LocalSampleDatabase db{juce::File(), juce::File(), nullptr, true, nullptr, &notifier};
    svtest::ItemChangeRecorder recorder{notifier};

    const CloudItem first = add (SpecialUuids::rootItem, "Drums", true);
    const CloudItem second = add (SpecialUuids::rootItem, "Field", true);
    const CloudItem firstFile = add (first.getUuid(), "Kick.wav", false);
};
} // namespace

//==============================================================================
TEST_F (RootAvailability, MissingAndBackAgainAnswersThePreviousFlagAndTellsTheNotifierOfEachChange)
{
    const auto root = first.getUuid();

    struct Step
    {
        const char* label;
        bool available;
        bool answer; // the every-root-shown flag before the call
        bool allShownAfter;
        bool notified;
    };

    const Step steps[] = {
        {"missing while all are shown", false, true, false, true},
        {"missing again", false, false, false, false},
        {"back", true, false, true, true},
        {"back again", true, true, true, false},
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.label);
        EXPECT_EQ (db.setUserContentRootAvailable (root, step.available), step.answer);
        EXPECT_EQ (db.isShowingHidden(), step.allShownAfter);
        EXPECT_EQ (db.isUserContentRootOnline (root), step.available);
        EXPECT_EQ (firstFile.isShown(), step.available);
        EXPECT_TRUE (second.isShown());
        EXPECT_EQ (takeChanges(), (step.notified ? toldOf (root, 1) : RootChanges{}));
    }
}

TEST_F (RootAvailability, OneRootBackDoesNotShowAnotherStillMissingOrPending)
{
    db.setUserContentRootAvailable (first.getUuid(), false);
    db.setUserContentRootAvailable (second.getUuid(), false);

    EXPECT_FALSE (db.setUserContentRootAvailable (first.getUuid(), true));
    EXPECT_FALSE (db.isShowingHidden());
    EXPECT_TRUE (firstFile.isShown());
    EXPECT_FALSE (second.isShown());

    // A root not yet checked holds the flag down just the same.
    db.setUserContentRootAvailable (second.getUuid(), true);
    ASSERT_TRUE (db.isShowingHidden());
    db.markUserContentRootPending (second.getUuid());
    EXPECT_FALSE (db.isShowingHidden());

    EXPECT_FALSE (db.setUserContentRootAvailable (first.getUuid(), true));
    EXPECT_FALSE (db.isShowingHidden());
    EXPECT_FALSE (second.isShown());

    EXPECT_FALSE (db.setUserContentRootAvailable (second.getUuid(), true));
    EXPECT_TRUE (db.isShowingHidden());
}

TEST_F (RootAvailability, StartUpMarksEachRootPendingThenOfflineUntilItsWatcherIsAttached)
{
    const auto root = first.getUuid();
    takeChanges();

    // What the start-up does for every recorded root before it looks at the folders.
    db.markUserContentRootPending (root);
    EXPECT_EQ (db.getUserContentRootState (root), 2);
    EXPECT_FALSE (db.isUserContentRootOnline (root));
    EXPECT_FALSE (firstFile.isShown());
    EXPECT_EQ (takeChanges(), RootChanges{});

    EXPECT_FALSE (db.setUserContentRootAvailable (root, false));
    EXPECT_EQ (db.getUserContentRootState (root), 1);
    EXPECT_EQ (takeChanges(), (toldOf (root, 1)));

    // The watcher attached: online again, and with no other root recorded everything shows.
    EXPECT_FALSE (db.setUserContentRootAvailable (root, true));
    EXPECT_TRUE (db.isUserContentRootOnline (root));
    EXPECT_TRUE (db.isShowingHidden());
    EXPECT_TRUE (firstFile.isShown());
}

TEST_F (RootAvailability, OnlineAsksForARealUuidAndCountsAnUnseenRootAsOnline)
{
    EXPECT_TRUE (db.isUserContentRootOnline (second.getUuid()));
    EXPECT_FALSE (db.isUserContentRootOnline (juce::Uuid::null()));

    // A different answer from isShown(): the every-root-shown flag does not count.
    db.setUserContentRootAvailable (second.getUuid(), false);
    db.setShowHidden (true);
    EXPECT_TRUE (second.isShown());
    EXPECT_FALSE (db.isUserContentRootOnline (second.getUuid()));
}
