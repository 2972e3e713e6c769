// The item reference that players and result cells pass around, made from library items.

#include <audition/sv_item_reference.h>

#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_database_ids.h>

#include <gtest/gtest.h>

TEST (ItemReference, AReferenceCarriesTheItemAsItStandsWithItsFlags)
{
    // The library gets the notifier's address, so the notifier is declared first and destroyed
    // last.
    CloudItemNotifier notifier;
    LocalSampleDatabase library{juce::File(), juce::File(), nullptr, false, nullptr, &notifier};
    // A default-made juce::Uuid is random, so these are three different ids, none of them null.
    const juce::Uuid pack, loop, own;
    const auto userContent = CloudItemFlags::mask (CloudItemFlags::USER_CONTENT);
    svtest::insertLibraryRow (library.getDb(), pack, SpecialUuids::rootItem, "Pack", true);
    svtest::insertLibraryRow (library.getDb(), loop, pack, "Loop.wav", false, 0, 96.0);
    svtest::insertLibraryRow (library.getDb(), own, SpecialUuids::rootItem, "Own.wav", false, userContent);
    // Set on the pack alone and as text; the reference made for the loop below answers it as the
    // number 12.
    CloudItem::forUuid (library, pack).setAttribute (DatabaseIds::productId, "12");

    const auto fromPack = ItemReference::forItem (CloudItem::forUuid (library, loop));
    EXPECT_EQ (fromPack.uuid, loop);
    EXPECT_EQ (fromPack.name, "Loop.wav");
    EXPECT_EQ (fromPack.bpm, 96.0);
    EXPECT_EQ (fromPack.productId, 12) << "the product comes from the pack the item lies in";
    EXPECT_FALSE (fromPack.isUserContent());

    const auto ownItem = ItemReference::forItem (CloudItem::forUuid (library, own));
    EXPECT_EQ (ownItem.flags, userContent);
    EXPECT_TRUE (ownItem.isUserContent());

    // This id is new and random, not null, and no row has it. The reference for such an unknown
    // item has a null uuid and -1 points.
    const auto none = ItemReference::forItem (CloudItem::forUuid (library, juce::Uuid()));
    EXPECT_TRUE (none.uuid.isNull());
    EXPECT_EQ (none.points, -1);

    // A refreshed record is another value of the same item.
    auto renamed = fromPack;
    // Only the name changes; the copied uuid keeps it the same item.
    renamed.name = "Loop (edit).wav";
    EXPECT_NE (renamed, fromPack);
    EXPECT_TRUE (renamed.isSameItem (fromPack));
    EXPECT_FALSE (ownItem.isSameItem (fromPack));
}
