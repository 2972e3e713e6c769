// Two questions an item answers from its name and its flags: its file extension, and whether its
// content is available to be shown (user content whose root folder the user has hidden is not).

#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>

#include <gtest/gtest.h>

namespace
{
constexpr juce::uint64 shownUserContentFlag = (juce::uint64)1 << CloudItemFlags::USER_CONTENT;

/** An item record without database: enough for the name and the flags. */
CloudItem detachedItem (const juce::String& name, juce::uint64 flags = 0)
{
    CloudItemRow row;
    row.name = name;
    row.uuid = juce::Uuid();
    row.syncFlags = flags;
    return CloudItem::fromRowRecord (nullptr, row);
}

/** A library database with rows written by plain SQL. */
struct ShownLibrary
{
    explicit ShownLibrary (bool isMainLibrary)
        : db (juce::File(), juce::File(), nullptr, isMainLibrary, nullptr, &notifier)
    {
    }

    CloudItem add (const juce::Uuid& parent, const juce::String& name, bool isDirectory, juce::uint64 flags)
    {
        const juce::Uuid uuid;
        svtest::insertLibraryRow (db.getDb(), uuid, parent, name, isDirectory, flags);
        return CloudItem::forUuid (db, uuid);
    }

    CloudItemNotifier notifier;
    LocalSampleDatabase db;
};
} // namespace

//==============================================================================
TEST (CloudItemExtension, TextAfterTheLastDot)
{
    struct Case
    {
        const char* name;
        const char* extension;
    };

    const Case cases[] = {
        {"Kick 01.wav", "wav"}, {"Snare.02.WAV", "WAV"}, // the last dot counts; case is kept
        {"kick", "kick"},                                // no dot: the whole name
        {"trailing.", ""},      {".hidden", "hidden"},   {"a..b", "b"}, {"", ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (detachedItem (c.name).getFileExtension(), c.extension);
    }

    EXPECT_EQ (CloudItem().getFileExtension(), "");
}

//==============================================================================
TEST (CloudItemShown, UserContentFollowsItsRootAndTheShowEverythingFlag)
{
    ShownLibrary library (true);
    auto& db = library.db;

    const auto top = library.add (SpecialUuids::rootItem, "My Samples", true, shownUserContentFlag);
    const auto inner = library.add (top.getUuid(), "Field", true, shownUserContentFlag);
    const auto userFile = library.add (inner.getUuid(), "Rain.wav", false, shownUserContentFlag);
    const auto pack = library.add (SpecialUuids::rootItem, "Pack", true, 0);
    const auto plainFile = library.add (pack.getUuid(), "Kick.wav", false, 0);

    struct Case
    {
        const char* label;
        bool showEverything;
        int topState; // 0 shown, anything else hidden
        bool userContentShown;
    };

    db.setUserContentRootState (pack.getUuid(), 1);

    const Case cases[] = {
        {"root shown", false, 0, true},
        {"root hidden", false, 3, false},
        {"root hidden, everything shown", true, 3, true},
        {"root shown, everything shown", true, 0, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        db.setShowHidden (c.showEverything);
        db.setUserContentRootState (top.getUuid(), c.topState);

        EXPECT_EQ (userFile.isShown(), c.userContentShown);
        EXPECT_EQ (inner.isShown(), c.userContentShown);
        EXPECT_EQ (top.isShown(), c.userContentShown);

        // Items that are not user content are shown whatever the states say, even when their
        // own folder carries a hidden one.
        EXPECT_TRUE (plainFile.isShown());
        EXPECT_TRUE (pack.isShown());

        EXPECT_FALSE (CloudItem().isShown());
    }
}

TEST (CloudItemShown, UserContentOutsideTheMainLibrary)
{
    // A collection knows no user-content roots: only the show-everything flag shows its user
    // content, and an item without database has nobody to ask.
    ShownLibrary collection (false);
    const auto userFile = collection.add (SpecialUuids::rootItem, "Rain.wav", false, shownUserContentFlag);
    const auto plainFile = collection.add (SpecialUuids::rootItem, "Kick.wav", false, 0);

    collection.db.setShowHidden (true);
    EXPECT_TRUE (userFile.isShown());

    collection.db.setShowHidden (false);
    EXPECT_FALSE (userFile.isShown());
    EXPECT_TRUE (plainFile.isShown());

    EXPECT_FALSE (detachedItem ("Rain.wav", shownUserContentFlag).isShown());
    EXPECT_TRUE (detachedItem ("Kick.wav").isShown());
}
