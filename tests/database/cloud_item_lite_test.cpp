// The lite item record: its tree form (exact, because documents and the history store it), reading
// damaged or old trees, and the records made from a full item record and from a library item.

#include "library_test_rows.h"

#include <common/sv_test_support.h>

#include <database/cloud_item.h>
#include <database/cloud_item_lite.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_database_ids.h>

#include <gtest/gtest.h>

namespace
{
// Pins down how a lite record is written to and read from a value tree, and how it is filled from
// CloudItemData and from a CloudItem. The tree tests send records through memory, binary and XML
// forms and compare them with the record's own equality, which therefore has a test of its own.
// Reading is tolerant: missing values become empty and unreadable tags are dropped. The last two
// tests cover the sources: fromData() turns an unusable input into a default record, and
// collectInfo() does the same for an item without a row.
const juce::Uuid liteItemUuid = uuidFromText ("0f8e2a4c-1b3d-4e5f-8a9b-0c1d2e3f4a5b");
const juce::Uuid liteTagA = uuidFromText ("11111111-2222-4333-8444-555555555555");
const juce::Uuid liteTagB = uuidFromText ("aaaaaaaa-bbbb-4ccc-9ddd-eeeeeeeeeeee");

// The name holds characters that XML must escape, and the tags are stored in descending order, so
// a writer or reader that sorts them would be noticed.
CloudItemLite fullLiteRecord()
{
    CloudItemLite record;
    record.uuid = liteItemUuid;
    record.name = "Kick <01> & \"Snare\".wav";
    record.hash = "3f7a9c2e41d8b6055e2f1a9c7d4b3e28";
    record.bpm = 127.5;
    record.points = 12;
    record.tags = {liteTagB, liteTagA};
    record.productId = 4711;
    record.directory = false;
    return record;
}
} // namespace

//==============================================================================
TEST (CloudItemLiteTreeTest, TheTreeFormIsExact)
{
    const auto xml = fullLiteRecord().toValueTree().toXmlString (juce::XmlElement::TextFormat().singleLine());

    // The attributes appear in the order toValueTree() sets them, so reordering those calls
    // changes this text even though the values stay equal. The bool is written as 0.
    EXPECT_EQ (xml, "<?xml version=\"1.0\" encoding=\"UTF-8\"?> "
                    "<CloudItemLite uuid=\"0f8e2a4c-1b3d-4e5f-8a9b-0c1d2e3f4a5b\" "
                    "name=\"Kick &lt;01&gt; &amp; &quot;Snare&quot;.wav\" "
                    "hash=\"3f7a9c2e41d8b6055e2f1a9c7d4b3e28\" bpm=\"127.5\" points=\"12\" "
                    "productId=\"4711\" directory=\"0\">"
                    "<tag uuid=\"aaaaaaaa-bbbb-4ccc-9ddd-eeeeeeeeeeee\"/>"
                    "<tag uuid=\"11111111-2222-4333-8444-555555555555\"/>"
                    "</CloudItemLite>");

    // The values keep their types in memory (a document may be saved in binary form).
    const auto tree = fullLiteRecord().toValueTree();
    // XML would hide a changed type, since 12 and "12" look alike there, so the in-memory values
    // are checked directly.
    EXPECT_TRUE (tree[CloudItemLite::Ids::bpm].isDouble());
    EXPECT_TRUE (tree[CloudItemLite::Ids::points].isInt());
    EXPECT_TRUE (tree[CloudItemLite::Ids::directory].isBool());
}

TEST (CloudItemLiteTreeTest, RecordsSurviveTheTreeAndItsBinaryForm)
{
    auto folder = fullLiteRecord();
    folder.directory = true;
    folder.tags.clear();
    // A missing property reads as 0, so -1 has to be written out; a writer that left it out would
    // fail the comparison.
    folder.points = -1;
    folder.productId = -1;

    auto empty = CloudItemLite();
    empty.uuid = liteTagA; // any record with a uuid

    for (const auto& record : {fullLiteRecord(), folder, empty})
    {
        SCOPED_TRACE (record.name);
        const auto tree = record.toValueTree();
        EXPECT_EQ (CloudItemLite::fromValueTree (tree), record);

        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        EXPECT_EQ (
            CloudItemLite::fromValueTree (juce::ValueTree::readFromData (out.getData(), out.getDataSize())),
            record);

        // and through the text form, where every value becomes text
        const auto xml = tree.toXmlString();
        // The reader has to turn "127.5" back into a double and "0" into false.
        EXPECT_EQ (CloudItemLite::fromValueTree (juce::ValueTree::fromXml (xml)), record);
    }
}

TEST (CloudItemLiteTreeTest, EveryFieldTakesPartInEquality)
{
    const auto base = fullLiteRecord();
    // Each entry changes one field of a fresh copy, so a comparison that skips that field fails at
    // its index. The last one swaps two tags and keeps the same set: order counts. A new field
    // needs an entry here.
    std::vector<std::function<void (CloudItemLite&)>> changes{
        [] (CloudItemLite& r) { r.uuid = juce::Uuid(); },
        [] (CloudItemLite& r) { r.name += "x"; },
        [] (CloudItemLite& r) { r.hash = {}; },
        [] (CloudItemLite& r) { r.bpm += 0.01; },
        [] (CloudItemLite& r) { r.points = 0; },
        [] (CloudItemLite& r) { r.productId = -1; },
        [] (CloudItemLite& r) { r.directory = true; },
        [] (CloudItemLite& r) { r.tags.pop_back(); },
        [] (CloudItemLite& r) { std::swap (r.tags[0], r.tags[1]); }};

    for (size_t i = 0; i < changes.size(); ++i)
    {
        auto changed = base;
        changes[i](changed);
        EXPECT_NE (changed, base) << "change " << i;
        EXPECT_FALSE (changed == base) << "change " << i;
    }

    EXPECT_EQ (fullLiteRecord(), base);
}

TEST (CloudItemLiteTreeTest, MissingPropertiesReadAsEmptyValuesNotAsDefaults)
{
    const auto record = CloudItemLite::fromValueTree (juce::ValueTree ("CloudItemLite"));
    EXPECT_TRUE (record.uuid.isNull());
    EXPECT_EQ (record.name, juce::String());
    EXPECT_EQ (record.hash, juce::String());
    EXPECT_EQ (record.bpm, 0.0);
    EXPECT_EQ (record.points, 0) << "an old document without prices must not read as 'not for sale'";
    EXPECT_EQ (record.productId, 0);
    EXPECT_FALSE (record.directory);
    EXPECT_TRUE (record.tags.empty());

    // Tag children are read by their uuid whatever their type.
    juce::ValueTree tree ("CloudItemLite", {{"uuid", liteItemUuid.toDashedString()}});
    tree.appendChild (juce::ValueTree ("label", {{"uuid", liteTagA.toDashedString()}}), nullptr);
    EXPECT_EQ (CloudItemLite::fromValueTree (tree).tags, std::vector<juce::Uuid> ({liteTagA}));
}

TEST (CloudItemLiteTreeTest, UnreadableUuidsAreNotGuessed)
{
    const juce::String good = "0f8e2a4c-1b3d-4e5f-8a9b-0c1d2e3f4a5b";

    struct Case
    {
        // A var rather than a String, so that a void value and the integer 42 can be tried as
        // well.
        juce::var text;
        bool readable;
    };

    // The good text has 36 characters. Dropping or adding one gives 35 or 37 and the braces make
    // 38, while the three replacements keep 36, so those must be refused for their content: dashes
    // replaced, or g used as a digit.
    const Case cases[] = {
        {good, true},
        {good.toUpperCase(), true},
        {"00000000-0000-0000-0000-000000000000", true}, // the null uuid, as written for no item
        {juce::var(), false},
        {"", false},
        {"abc", false}, // juce::Uuid would read this as a uuid of its own
        {good.dropLastCharacters (1), false},
        {good + "0", false},
        {"{" + good + "}", false},
        {good.replaceCharacter ('-', '0'), false},
        {good.replaceCharacter ('f', 'g'), false},
        {good.replaceCharacter ('-', ' '), false},
        {42, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text.toString());
        const auto read = CloudItemLite::readUuid (c.text);
        // Ends the test on a mismatch, because *read below must hold a value. The optional keeps
        // the readable null uuid apart from text that could not be read.
        ASSERT_EQ (read.has_value(), c.readable);

        juce::ValueTree tree ("CloudItemLite", {{"uuid", c.text}});
        tree.appendChild (juce::ValueTree ("tag", {{"uuid", liteTagA.toDashedString()}}), nullptr);
        // The tested value sits between two good tags, so a reader that stops at a damaged one
        // would lose liteTagB.
        tree.appendChild (juce::ValueTree ("tag", {{"uuid", c.text}}), nullptr);
        tree.appendChild (juce::ValueTree ("tag", {{"uuid", liteTagB.toDashedString()}}), nullptr);
        const auto record = CloudItemLite::fromValueTree (tree);

        if (c.readable)
        {
            EXPECT_EQ (record.uuid, *read);
            EXPECT_EQ (record.tags, std::vector<juce::Uuid> ({liteTagA, *read, liteTagB}));
        }
        else
        {
            EXPECT_TRUE (record.uuid.isNull());
            EXPECT_EQ (record.tags, std::vector<juce::Uuid> ({liteTagA, liteTagB}))
                << "the damaged tag is skipped";
        }
    }

    EXPECT_EQ (CloudItemLite::readUuid (good), juce::Uuid (good));
}

//==============================================================================
TEST (CloudItemLiteFromDataTest, OnlyRecordsThatNameAUsableItemAreTaken)
{
    CloudItemData file;
    file.uuid = liteItemUuid;
    file.parentUuid = liteTagA;
    file.name = "Loop.wav";
    file.bpm = "93.25";
    file.tagUuids = {liteTagB};
    // Attribute values arrive as text or as numbers: "15" and 99 both have to end up as numbers in
    // the record.
    file.attributes = {{"fingerprint", "abc123"}, {"points", "15"}, {"product_id", 99}};

    const auto record = CloudItemLite::fromData (file);
    EXPECT_EQ (record.uuid, liteItemUuid);
    EXPECT_EQ (record.name, "Loop.wav");
    EXPECT_EQ (record.hash, "abc123");
    EXPECT_EQ (record.bpm, 93.25);
    EXPECT_EQ (record.points, 15);
    EXPECT_EQ (record.productId, 99);
    EXPECT_EQ (record.tags, file.tagUuids);
    EXPECT_FALSE (record.directory);

    // Absent attributes: no hash, price 0, no product; no tempo text gives 0.
    auto bare = file;
    // An absent product gives -1 here, whereas fromValueTree() reads a missing productId as 0; a
    // missing price is 0 in both.
    bare.attributes.clear();
    bare.bpm = {};
    const auto bareRecord = CloudItemLite::fromData (bare);
    EXPECT_EQ (bareRecord.hash, juce::String());
    EXPECT_EQ (bareRecord.points, 0);
    EXPECT_EQ (bareRecord.productId, -1);
    EXPECT_EQ (bareRecord.bpm, 0.0);

    // A folder needs no parent (a pack or a cloud-storage root); a file does.
    auto rootFolder = bare;
    rootFolder.parentUuid = juce::Uuid::null();
    rootFolder.isDirectory = true;
    EXPECT_EQ (CloudItemLite::fromData (rootFolder).uuid, liteItemUuid);

    // Each copy breaks one condition of the record accepted above: no parent for a file, no name,
    // no uuid. The result must equal a default record, so nothing of the input is carried over.
    auto orphan = file;
    orphan.parentUuid = juce::Uuid::null();
    auto unnamed = file;
    unnamed.name = {};
    auto noUuid = file;
    noUuid.uuid = juce::Uuid::null();

    for (const auto& unusable : {orphan, unnamed, noUuid})
        EXPECT_EQ (CloudItemLite::fromData (unusable), CloudItemLite());
}

//==============================================================================
TEST (CloudItemLiteCollectTest, ALibraryItemGivesItsRecordAndThePriceOnlyWhileForSale)
{
    // Declared before the database, which is given its address, so it is also destroyed after it.
    CloudItemNotifier notifier;
    LocalSampleDatabase database{juce::File(), juce::File(), nullptr, false, nullptr, &notifier};
    ASSERT_TRUE (database.isReady());

    const juce::Uuid pack, loop, forSale;
    svtest::insertLibraryRow (database.getDb(), pack, SpecialUuids::rootItem, "Pack", true);
    svtest::insertLibraryRow (database.getDb(), loop, pack, "Loop.wav", false, 0, 121.5);
    svtest::insertLibraryRow (database.getDb(), forSale, pack, "Shop.wav", false,
                              CloudItemFlags::mask (CloudItemFlags::PURCHASABLE));

    const auto item = [&database] (const juce::Uuid& uuid) { return CloudItem::forUuid (database, uuid); };
    // Set on the pack alone; loop gets no product id of its own and has to find 31 through its
    // parent.
    item (pack).setAttribute (DatabaseIds::productId, "31");

    // Both files get the same price of 25, so the differing results below, -1 and 25, come down to
    // PURCHASABLE, which forSale carries and loop does not.
    for (const auto& uuid : {loop, forSale})
    {
        item (uuid).setAttribute (DatabaseIds::fingerprint, "feedface");
        item (uuid).setAttribute (DatabaseIds::points, "25");
    }

    ASSERT_TRUE (item (loop).assignTag (liteTagB));
    ASSERT_TRUE (item (loop).assignTag (liteTagA));

    const auto record = CloudItem::collectInfo (item (loop));
    EXPECT_EQ (record.uuid, loop);
    EXPECT_EQ (record.name, "Loop.wav");
    EXPECT_EQ (record.hash, "feedface");
    EXPECT_EQ (record.bpm, 121.5);
    EXPECT_EQ (record.points, -1) << "a price that no longer applies is not carried";
    EXPECT_EQ (record.productId, 31) << "from the pack";
    EXPECT_FALSE (record.directory);
    // Compared as sets, so the test does not depend on the order in which the library returns the
    // tags.
    EXPECT_EQ (std::set<juce::Uuid> (record.tags.begin(), record.tags.end()),
               std::set<juce::Uuid> ({liteTagA, liteTagB}));

    EXPECT_EQ (CloudItem::collectInfo (item (forSale)).points, 25);
    EXPECT_TRUE (CloudItem::collectInfo (item (pack)).directory);
    // A default-constructed juce::Uuid is a new random id, not the null one, so no row has it.
    EXPECT_EQ (CloudItem::collectInfo (item (juce::Uuid())), CloudItemLite()) << "no such row";
    EXPECT_EQ (CloudItem::collectInfo (CloudItem()), CloudItemLite());
}
