// The store's own edits of collection rows and the messages each one posts.

#include "collections_test_store.h"

#include <gtest/gtest.h>

namespace
{
// A fixed uuid for the tests that write one row several times. A default-constructed juce::Uuid is
// a new random one each time, which the tests use where a row must be unknown or merely distinct.
const juce::Uuid edited{"5c0e0a52-84a4-4f8e-9d43-0a4b1c2d3e4f"};

/** The collection messages of the store's bus, in the order they arrived, as "<number> <name or
    uuid>".
*/
class PostedMessages
{
public:
    // Each handler writes into the same list, so the order between different kinds of message is
    // kept too. The lambdas hold this, so the object must stay where it was built.
    explicit PostedMessages (SimpleMessageManager& bus)
        : created (bus, [this] (const juce::Uuid& id) { add (50, id.toDashedString()); }),
          deleted (bus, [this] (const juce::Uuid& id) { add (51, id.toDashedString()); }),
          changed (bus, [this] (const SvCollectionRow& row) { add (54, row.name); })
    {
    }

    /** Every message posted so far, delivered now and joined by " / "; the list is emptied. */
    juce::String take()
    {
        // Posted messages wait until they are delivered. Without this call the list could still be
        // empty after a successful edit, and the checks for silence would prove nothing.
        svtest::deliverPendingMessages();
        return std::exchange (received, {}).joinIntoString (" / ");
    }

private:
    void add (int number, const juce::String& text) { received.add (juce::String (number) + " " + text); }

    // Declared before the handlers, so it exists before the first of them can be called and is
    // destroyed after the last.
    juce::StringArray received;
    SimpleHandler<SvCollections::CollectionCreated> created;
    SimpleHandler<SvCollections::CollectionDeleted> deleted;
    SimpleHandler<SvCollections::CollectionRowChanged> changed;
};

SvCollectionRow makeFullRow (const juce::Uuid& id)
{
    SvCollectionRow row;
    row.id = id;
    // 2 to the power of 40 does not fit in 32 bits, so a version number narrowed on its way
    // through the table would show. The cast comes first because shifting a plain int that far is
    // undefined.
    row.versionNumber = (juce::int64)1 << 40;
    row.forceRefresh = true;
    row.name = "Drums";
    row.description = "Kicks; snares";
    row.author = "ana";
    row.authorImageUrl = "https://example.com/ana.png";
    row.userImage = true;
    row.owned = true;
    row.shared = SvCollectionRow::curatedVisibility;
    row.favourited = true;
    // Two tags, as with the keywords below, so that the comparison also covers their order and
    // number.
    row.tags = {juce::Uuid ("0123456789abcdef0123456789abcdef"),
                juce::Uuid ("fedcba9876543210fedcba9876543210")};
    row.keywords = juce::StringArray ("dry", "punchy");
    row.position = 7;
    // 64 characters, "ab" 32 times.
    row.imageUrl.set (juce::String::repeatedString ("ab", 32));
    return row;
}

/** The fields that the table keeps, as one text for comparing whole rows. */
juce::String describeStored (const SvCollectionRow& row)
{
    juce::StringArray tags;

    for (const auto& tag : row.tags)
        tags.add (tag.toDashedString());

    // Each flag has its own place and letter, so two swapped flags give a different text. The full
    // row with deleted set reads "fdiov" in its first five places.
    return row.id.toDashedString() + "|" + juce::String (row.versionNumber) + "|" +
           (row.forceRefresh ? "f" : "-") + (row.deleted ? "d" : "-") + (row.userImage ? "i" : "-") +
           (row.owned ? "o" : "-") + (row.favourited ? "v" : "-") + (row.userFavouritesList ? "u" : "-") +
           "|" + row.name + "|" + row.description + "|" + row.author + "|" + row.authorImageUrl + "|" +
           juce::String (row.shared) + "|" + tags.joinIntoString (",") + "|" +
           row.keywords.joinIntoString (",") + "|" + juce::String (row.position) + "|" + row.imageUrl.get();
}
} // namespace

//==============================================================================
TEST (CollectionsEdits, ANewCollectionIsNumberedAfterTheOwnedOnes)
{
    svtest::CollectionsTestStore store;
    PostedMessages messages (store.getBus());

    // Three owned collections, one followed and one owned but deleted: only the three count.
    store.putRow (juce::Uuid(), "One", 0);
    store.putRow (juce::Uuid(), "Two", 1);
    store.putRow (juce::Uuid(), "Three", 2);
    store.putRow (juce::Uuid(), "Followed", 3, false);
    store.putRow (juce::Uuid(), "Gone", 4, true, true);
    EXPECT_EQ (store.get().countOwnedCollections(), 3);

    // Already a random uuid, not a null one.
    const juce::Uuid created;
    ASSERT_TRUE (store.get().createCollection (created));
    EXPECT_EQ (messages.take(), "50 " + created.toDashedString());

    const auto row = store.get().getCollectionRow (created);
    ASSERT_TRUE (row.has_value());
    // Three counted collections plus one. Counting the followed row as well would give #5, and the
    // deleted one too #6.
    EXPECT_EQ (row->name, "New Collection #4");
    EXPECT_TRUE (row->owned);
    EXPECT_FALSE (row->deleted);
    EXPECT_EQ (row->versionNumber, 0);
    EXPECT_EQ (row->position, 0);
    EXPECT_TRUE (row->author.isEmpty() && row->imageUrl.get().isEmpty() && row->tags.empty());
    EXPECT_EQ (store.get().getOwnedCollections().size(), 4u);

    // A refused creation posts nothing, unlike a deletion that changes nothing, which the next
    // test covers.
    EXPECT_FALSE (store.get().createCollection (created)) << "the uuid is taken";
    EXPECT_TRUE (messages.take().isEmpty());
}

TEST (CollectionsEdits, DeletingMarksTheRowOnceAndAnnouncesEveryAttempt)
{
    svtest::CollectionsTestStore store;
    PostedMessages messages (store.getBus());
    store.putRow (edited, "Drums", 0);
    const auto announced = "51 " + edited.toDashedString();

    EXPECT_TRUE (store.get().deleteCollection (edited));
    EXPECT_EQ (messages.take(), announced);

    const auto row = store.get().getCollectionRow (edited);
    ASSERT_TRUE (row.has_value()) << "the row stays until the service deletes it";
    EXPECT_TRUE (row->deleted);
    EXPECT_EQ (row->versionNumber, 2) << "one above the stored version";
    // The list leaves out rows marked deleted, while the lookup by uuid above still finds them.
    EXPECT_TRUE (store.get().getAllCollectionRows().empty());

    // The second time nothing changes, which is still announced (another computer of the user
    // may have deleted it first).
    EXPECT_FALSE (store.get().deleteCollection (edited));
    EXPECT_EQ (messages.take(), announced);
    // Still 2: a repeated deletion must not raise the version again.
    EXPECT_EQ (store.get().getCollectionRow (edited)->versionNumber, 2);

    const juce::Uuid unknown;
    EXPECT_FALSE (store.get().deleteCollection (unknown));
    EXPECT_EQ (messages.take(), "51 " + unknown.toDashedString());
}

TEST (CollectionsEdits, AnUpdateRewritesEveryStoredFieldAndAnnouncesTheRow)
{
    svtest::CollectionsTestStore store;
    PostedMessages messages (store.getBus());
    store.putRow (edited, "Old name", 3);

    const auto row = makeFullRow (edited);
    EXPECT_TRUE (store.get().updateCollectionRow (row));
    EXPECT_EQ (messages.take(), "54 Drums");
    // The version is stored as given, not raised by one as a deletion does.
    EXPECT_EQ (describeStored (*store.get().getCollectionRow (edited)), describeStored (row));

    // Clearing works the same way: nothing of the old values is kept.
    SvCollectionRow cleared;
    cleared.id = edited;
    // Lower than the 2 to the power of 40 stored just before: an update does not insist on a
    // rising version.
    cleared.versionNumber = 4;
    cleared.name = "Drums";
    cleared.position = 0;
    EXPECT_TRUE (store.get().updateCollectionRow (cleared));
    EXPECT_EQ (messages.take(), "54 Drums");
    EXPECT_EQ (describeStored (*store.get().getCollectionRow (edited)), describeStored (cleared));

    // A row the table does not hold: announced, but reported as failed (an error event, shown).
    const svtest::RecordingNotify notify;
    EXPECT_FALSE (store.get().updateCollectionRow (makeFullRow (juce::Uuid())));
    EXPECT_EQ (messages.take(), "54 Drums");
    // The failed update must not have inserted its row, so only the edited one is listed.
    EXPECT_EQ (store.get().getAllCollectionRows().size(), 1u);
}

TEST (CollectionsEdits, StoringARowInsertsOrReplacesItSilently)
{
    svtest::CollectionsTestStore store;
    PostedMessages messages (store.getBus());

    auto row = makeFullRow (edited);
    // A row marked deleted must be stored as such, and the second call must be able to bring it
    // back.
    row.deleted = true;
    EXPECT_TRUE (store.get().storeRow (row));
    EXPECT_EQ (describeStored (*store.get().getCollectionRow (edited)), describeStored (row));

    row.deleted = false;
    row.name = "Renamed";
    row.tags.clear();
    row.keywords.clear();
    EXPECT_TRUE (store.get().storeRow (row));
    EXPECT_EQ (describeStored (*store.get().getCollectionRow (edited)), describeStored (row));
    // One row, so the second call replaced the first row instead of adding another, and it is
    // listed again now that its mark is gone.
    EXPECT_EQ (store.get().getAllCollectionRows().size(), 1u);

    // Nothing was taken earlier, so this covers both the insertion and the replacement.
    EXPECT_TRUE (messages.take().isEmpty());
}
