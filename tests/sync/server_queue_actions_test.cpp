// The kinds of queued server edits: their stored forms through the disk queue, and what the
// rebuilt actions do to the stand-in web service and the library, faults included.

#include <api/api_test_helpers.h>
#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>

#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/cloud_item_shared_object.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_database_ids.h>
#include <sync/server_disk_queue.h>
#include <sync/server_queue_actions.h>
#include <sync/sv_account_information.h>

#include <zel/zel_data_folders.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>

using namespace svapitest;

namespace
{
// Turns the written form of a uuid into a juce::Uuid. JUCE reads the hexadecimal digits and skips
// the dashes, so the constants below can be written in the usual dashed notation.
juce::Uuid uuidOf (const char* text)
{
    return juce::Uuid (juce::String (text));
}

// These constants live at namespace scope, so lambdas without a capture list, such as those in the
// fault test, can still name them. Within a group the uuids differ in their last digit alone, so a
// mix-up between two of them shows up as a wrong value and not as a malformed one.
const auto itemA = uuidOf ("11111111-2222-4333-8444-555555555501");
const auto itemB = uuidOf ("11111111-2222-4333-8444-555555555502");
const auto tagA = uuidOf ("aaaaaaaa-2222-4333-8444-555555555501");
const auto tagB = uuidOf ("aaaaaaaa-2222-4333-8444-555555555502");
const auto collectionA = uuidOf ("cccccccc-2222-4333-8444-555555555501");

// Items of the stand-in's store catalogue: their demos can be claimed and then downloaded.
const auto storeItem1 = uuidOf ("5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4e01");
const auto storeItem2 = uuidOf ("5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4e02");
const auto storeItem3 = uuidOf ("5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4e03");

// Builds a tag whose fields differ from plain defaults, including a negative grid order, so a
// field lost on the way through storage changes the result. Without a parent argument the tag gets
// the null uuid, which the stored form writes out as zeros with dashes.
svsdk::SvTag makeTag (const juce::Uuid& uuid, const juce::String& name,
                      const juce::Uuid& parent = juce::Uuid::null())
{
    svsdk::SvTag tag;
    tag.uuid = uuid;
    tag.parentId = parent;
    tag.name = name;
    tag.readOnly = true;
    tag.sortOrder = 7;
    tag.gridSortOrder = -3;
    // Full alpha with three different channels. The stored tree keeps all eight digits,
    // "ff102030", while the service record is expected to hold six, "102030", so the two forms can
    // be told apart in the tests.
    tag.colour = juce::Colour (0xff102030);
    return tag;
}

// Fills a collection with telling values for the round-trip checks: XML special characters in the
// description, two tags, and a keyword with a space in it. It also marks the collection as deleted
// and curated, so a test that sends it to the service as a live private collection has to reset
// those fields first.
SvCollectionRow makeCollection (const juce::Uuid& id, const juce::String& name)
{
    SvCollectionRow row;
    row.id = id;
    row.name = name;
    row.description = "Drums & <more>";
    // Larger than 32 bits can hold, on purpose. Cut down to 32 bits it would come back as
    // 705032704, so the comparison in the round-trip test also proves that the full 64-bit number
    // is stored.
    row.versionNumber = 5000000000LL;
    row.deleted = true;
    row.author = "alice";
    row.authorImageUrl = "https://example.com/a.png";
    row.updatedAt = 1700000000123LL;
    row.owned = true;
    row.shared = SvCollectionRow::curatedVisibility;
    row.tags = {tagA, tagB};
    row.keywords = juce::StringArray ({"dusty", "lo fi"});
    row.imageUrl.set ("https://example.com/c.jpg");
    row.userImage = true;
    row.favourited = true;
    row.position = 4;
    return row;
}

/** A library database in memory with items below its root. */
struct Library
{
    // A constructor cannot use the ASSERT macros, because they return from the function. A
    // database that did not open is therefore recorded as a failure, and the test body still runs.
    Library() { EXPECT_TRUE (db.isReady()); }

    // Writes the row straight into the database and hands back the item looked up by its uuid.
    // With the defaults the result is a file directly below the root, and a folder needs both
    // later arguments spelled out.
    CloudItem addItem (const juce::Uuid& uuid, const juce::String& name,
                       const juce::Uuid& parent = SpecialUuids::rootItem, bool isDirectory = false)
    {
        svtest::insertLibraryRow (db.getDb(), uuid, parent, name, isDirectory);
        return CloudItem::forUuid (db, uuid);
    }

    // Looks the item up by uuid on each call instead of keeping a handle, so tests can ask again
    // after an action has changed the state.
    int stateOf (const juce::Uuid& uuid) { return CloudItem::forUuid (db, uuid).getLocalFileState(); }

    // Has to stay above the database. Members are built in the order of declaration and the
    // database is given this object's address, and on destruction the database goes first while
    // the notifier still exists.
    CloudItemNotifier notifier;
    LocalSampleDatabase db{juce::File(), juce::File(), nullptr, true, nullptr, &notifier};
};

/** The queue's rebuilt copy of an action, as a processor gets it. */
std::unique_ptr<ServerQueueAction> throughQueue (ServerDiskQueue& queue, const ServerQueueAction& action)
{
    // Goes through the stored text without inserting a row. The type number travels beside the
    // text because several kinds, such as the attribute edit and the download, do not write it
    // into their tree, so the text alone would not say which class to build.
    return queue.createAction (action.getType(), action.toStoredText(), 17);
}
} // namespace

//==============================================================================
// Stored forms.

class ServerQueueActionsStoredFormTest : public ::testing::Test
{
protected:
    // The order of these members matters. The queue is given the address of the library's
    // database, a file inside the folder and the address of the message bus, so it is declared
    // last and destroyed first.
    svtest::TempFolder folder;
    Library library;
    SimpleMessageManager bus;
    // The last argument is the account record handed to rebuilt actions. It is null here, because
    // these tests look at the stored form; the upload tests build a second queue that has one.
    ServerDiskQueue queue{&library.db, folder / "server_queue.db", &bus, nullptr};
};

// Walks a table with types 1 to 19, where 12 and 17 appear twice, once for each value of their
// flag. Each action is checked for its fixed numbers and texts, then inserted, read back and
// compared with the original through its stored text.
TEST_F (ServerQueueActionsStoredFormTest, EveryKindComesBackFromItsRowAsItWasQueued)
{
    // Both attributes here may travel to the service. Machine-local keys, those starting with an
    // underscore, are dropped from the stored form and have a test of their own.
    ServerQueueActionCreateItem::Fields file;
    file.fileName = "kick.wav";
    file.localFile = "/home/u/kick.wav";
    file.uuid = itemA;
    file.parentUuid = itemB;
    file.sha256 = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
    file.attributes = {{"bpm", "120"}, {"format", "wav"}};
    file.tags = {tagA, tagB};

    struct Case
    {
        // The name goes into the failure trace. The tree type is the name of the root element, and
        // the last flag says whether the tree carries its own type number or relies on the one
        // kept beside it in the row.
        const char* name;
        std::shared_ptr<ServerQueueAction> action;
        int type, priority;
        juce::String treeType, statusText;
        bool writesType;
    };

    // The numbers and element names are written out and not taken from constants, because rows
    // already on disk depend on them: a renumbered kind would be rebuilt as something else. The
    // multiple download lists itemB twice, so whatever is stored for a repeated uuid must also be
    // read back the same way.
    const Case cases[] = {
        {"set tag", std::make_shared<ServerQueueActionSetTagOnItem> (itemA, tagA), 1, 8, "n", "Updating",
         true},
        {"create tag", std::make_shared<ServerQueueActionCreateTag> (makeTag (tagA, "Drums", tagB)), 2, 2,
         "SvTag", "Updating", true},
        {"update tag", std::make_shared<ServerQueueActionUpdateTag> (makeTag (tagA, "Drums & \"Perc\"")), 3,
         2, "SvTag", "Updating", true},
        {"delete tag", std::make_shared<ServerQueueActionDeleteTag> (makeTag (tagB, "Old")), 4, 2, "SvTag",
         "Updating", true},
        {"remove tag", std::make_shared<ServerQueueActionRemoveTag> (itemB, tagB), 5, 8, "n", "Updating",
         true},
        {"create item", std::make_shared<ServerQueueActionCreateItem> (&library.db, file), 6, 8, "n",
         "Uploading to storage", true},
        {"update item", std::make_shared<ServerQueueActionUpdateItem> (itemA, itemB, "snare <2>.wav"), 7, 8,
         "n", "Updating", true},
        {"set attribute", std::make_shared<ServerQueueActionSetAttribute> (itemA, "pinned", "1"), 8, 8, "n",
         "Updating", false},
        {"remove item", std::make_shared<ServerQueueActionRemoveItem> (itemB), 9, 8, "n", "Updating", false},
        {"download", std::make_shared<ServerQueueActionDownloadItem> (itemA, &library.db, &bus), 10, 4, "n",
         "Downloading", false},
        {"download many",
         std::make_shared<ServerQueueActionDownloadMultipleItems> (
             &library.db, std::vector<juce::Uuid>{itemB, itemA, itemB}, &bus),
         11, 4, "n", "Downloading", false},
        {"bulk set",
         std::make_shared<ServerQueueActionBulkSetOrRemoveTag> (std::vector<juce::Uuid>{itemB, itemA}, tagA,
                                                                true),
         12, 8, "n", "Updating", true},
        {"bulk remove",
         std::make_shared<ServerQueueActionBulkSetOrRemoveTag> (std::vector<juce::Uuid>{itemA}, tagB, false),
         12, 8, "n", "Updating", true},
        {"claim", std::make_shared<ServerQueueActionClaimContent> (itemA), 13, 4, "claim_content",
         "Claiming content", false},
        {"new collection",
         std::make_shared<ServerQueueActionCreateCollection> (makeCollection (collectionA, "Kit")), 14, 2,
         "SvCollectionRow", "Updating", true},
        {"edit collection",
         std::make_shared<ServerQueueActionUpdateCollection> (makeCollection (collectionA, "Kit 2"),
                                                              "/tmp/cover.png"),
         15, 2, "SvCollectionRow", "Updating", true},
        {"drop collection", std::make_shared<ServerQueueActionDeleteCollection> (collectionA), 16, 2, "data",
         "Updating", true},
        {"fill collection",
         std::make_shared<ServerQueueActionAddRemoveCollectionItems> (
             collectionA, std::vector<juce::Uuid>{itemA, itemB}, true),
         17, 2, "ServerQueueActionAddRemoveCollectionItems", "Updating", true},
        {"empty collection",
         std::make_shared<ServerQueueActionAddRemoveCollectionItems> (collectionA,
                                                                      std::vector<juce::Uuid>{itemB}, false),
         17, 2, "ServerQueueActionAddRemoveCollectionItems", "Updating", true},
        {"follow", std::make_shared<ServerQueueActionFollowCollection> (collectionA), 18, 2, "data",
         "Updating", true},
        {"unfollow", std::make_shared<ServerQueueActionUnfollowCollection> (collectionA), 19, 2, "data",
         "Updating", true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.action->getType(), c.type);
        EXPECT_EQ (c.action->getPriority(), c.priority);
        EXPECT_EQ (c.action->getStatusText(), c.statusText);

        const auto tree = c.action->serialise();
        EXPECT_EQ (tree.getType().toString(), c.treeType);
        // A tree that starts or stops writing its type is a change of the stored form even when it
        // still reads back, so both directions are checked and not just the presence of the
        // number.
        EXPECT_EQ (tree.hasProperty ("type"), c.writesType);

        if (c.writesType)
        {
            // The property is a juce::var, so it is converted to int before the comparison.
            EXPECT_EQ ((int)tree["type"], c.type);
        }

        // Through a real row: the rebuilt action is of the same kind and writes the same text, so
        // no field was lost on the way.
        ASSERT_TRUE (queue.insert (*c.action));
        // Reads by priority, not by row id. This finds the right row because each pass removes its
        // own row before the next case inserts one.
        auto rebuilt = queue.readFirst (c.priority);
        // Has to be the fatal form, since the lines below dereference the pointer.
        ASSERT_NE (rebuilt, nullptr);
        EXPECT_EQ (rebuilt->getType(), c.type);
        // Applied to the dereferenced pointers, typeid gives the dynamic class. This catches a
        // factory that builds the wrong class for a type number even if that class reports the
        // expected number.
        EXPECT_EQ (typeid (*rebuilt), typeid (*c.action));
        EXPECT_EQ (rebuilt->toStoredText(), c.action->toStoredText());
        // Without this the next case with the same priority would read this row instead of its
        // own. For example, the remove-tag case would get the set-tag action back, as both have
        // priority 8.
        queue.remove (rebuilt->rowId);
    }
}

// Compares the exact text, which the round trip cannot do: a writer and a reader changed together
// would still agree with each other but no longer with rows written earlier. The place of the type
// property differs by kind, first for a tag on an item and last for a followed collection or a tag
// record.
TEST_F (ServerQueueActionsStoredFormTest, TreesKeepTheirPropertyOrderAndUuidForms)
{
    const struct
    {
        const char* name;
        std::shared_ptr<ServerQueueAction> action;
        // Uuids are expected with dashes in these trees, in contrast to the bare digits in the tag
        // list of a collection record. A missing parent is written as the null uuid and not left
        // out.
        juce::String xml;
    } cases[] = {
        {"set tag", std::make_shared<ServerQueueActionSetTagOnItem> (itemA, tagA),
         "<n type=\"1\" itemUuid=\"11111111-2222-4333-8444-555555555501\" "
         "tagUuid=\"aaaaaaaa-2222-4333-8444-555555555501\"/>"},
        {"set attribute", std::make_shared<ServerQueueActionSetAttribute> (itemA, "bpm", "90"),
         "<n key=\"bpm\" value=\"90\" itemUuid=\"11111111-2222-4333-8444-555555555501\"/>"},
        {"claim", std::make_shared<ServerQueueActionClaimContent> (itemB),
         "<claim_content item_uuid=\"11111111-2222-4333-8444-555555555502\"/>"},
        {"follow", std::make_shared<ServerQueueActionFollowCollection> (collectionA),
         "<data uuid=\"cccccccc-2222-4333-8444-555555555501\" type=\"18\"/>"},
        {"update item", std::make_shared<ServerQueueActionUpdateItem> (itemA, itemB, "a.wav"),
         "<n type=\"7\" fileName=\"a.wav\" uuid=\"11111111-2222-4333-8444-555555555501\" "
         "parentUuid=\"11111111-2222-4333-8444-555555555502\"/>"},
        {"tag", std::make_shared<ServerQueueActionCreateTag> (makeTag (tagA, "Drums")),
         "<SvTag uuid=\"aaaaaaaa-2222-4333-8444-555555555501\" "
         "parentId=\"00000000-0000-0000-0000-000000000000\" name=\"Drums\" "
         "readOnly=\"1\" colour=\"ff102030\" sortOrder=\"7\" gridSortOrder=\"-3\" type=\"2\"/>"},
        {"download many",
         std::make_shared<ServerQueueActionDownloadMultipleItems> (nullptr, std::vector<juce::Uuid>{itemB},
                                                                   nullptr),
         "<n><uuids><uuid_item uuid=\"11111111-2222-4333-8444-555555555502\"/></uuids></n>"},
        {"bulk",
         std::make_shared<ServerQueueActionBulkSetOrRemoveTag> (std::vector<juce::Uuid>{itemB}, tagA, false),
         "<n type=\"12\" tagUuid=\"aaaaaaaa-2222-4333-8444-555555555501\" setTagFlag=\"0\"><item "
         "uuid=\"11111111-2222-4333-8444-555555555502\"/></n>"},
    };

    // One line and no XML header, so the expected texts can be plain string literals without
    // layout in them.
    const auto singleLine = juce::XmlElement::TextFormat().singleLine().withoutHeader();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The multiple download was built with a null library and a null bus, so this also shows
        // that writing the tree needs nothing but the uuids.
        EXPECT_EQ (c.action->serialise().createXml()->toString (singleLine), c.xml);
    }
}

// Takes a filled collection through write, text and read, and compares it field by field. It then
// checks two edges of the reader: visibility numbers outside the known range, and lists with
// nothing in them.
TEST_F (ServerQueueActionsStoredFormTest, CollectionRecordsKeepEveryStoredFieldAndMapUnknownVisibilities)
{
    auto row = makeCollection (collectionA, "Kit");
    const auto tree = ServerQueueCollectionTree::write (row);

    // Tags as bare hexadecimal digits joined with ";".
    EXPECT_EQ (tree["tags"].toString(), tagA.toString() + ";" + tagB.toString());
    // Keywords share the ";" separator with the tags. The space inside "lo fi" must not split it,
    // which is why one keyword has a space.
    EXPECT_EQ (tree["keywords"].toString(), "dusty;lo fi");

    // The detour through text matters. Reading the tree directly would hand back the typed values
    // it was given, while after parsing each property is a string that the reader has to convert,
    // including the 64-bit numbers.
    const auto back = ServerQueueCollectionTree::read (
        ServerQueueAction::treeFromStoredText (ServerQueueAction::treeToStoredText (tree)));
    EXPECT_EQ (back.id, row.id);
    EXPECT_EQ (back.name, row.name);
    EXPECT_EQ (back.description, row.description);
    EXPECT_EQ (back.versionNumber, row.versionNumber);
    EXPECT_EQ (back.deleted, row.deleted);
    EXPECT_EQ (back.author, row.author);
    EXPECT_EQ (back.authorImageUrl, row.authorImageUrl);
    EXPECT_EQ (back.updatedAt, row.updatedAt);
    EXPECT_EQ (back.owned, row.owned);
    EXPECT_EQ (back.shared, row.shared);
    EXPECT_EQ (back.tags, row.tags);
    EXPECT_EQ (back.keywords, row.keywords);
    EXPECT_EQ (back.imageUrl.get(), row.imageUrl.get());
    EXPECT_EQ (back.userImage, row.userImage);
    EXPECT_EQ (back.favourited, row.favourited);
    EXPECT_EQ (back.position, row.position);
    // The helper that fills the row does not set these two, so they are expected to come back as
    // false.
    EXPECT_FALSE (back.forceRefresh);
    EXPECT_FALSE (back.userFavouritesList);

    const struct
    {
        // Pairs of the stored number and the number read. 0, 1 and 2 stand for themselves and
        // anything else tried here becomes 1, so 5 and -1 both read as 1.
        int stored, read;
    } visibilities[] = {{0, 0}, {1, 1}, {2, 2}, {5, 1}, {-1, 1}};

    for (auto v : visibilities)
    {
        // A ValueTree is a handle to shared data, so an ordinary copy would edit the original tree
        // as well. The deep copy leaves the original with its own visibility for the next pass.
        auto edited = tree.createCopy();
        edited.setProperty ("shared", v.stored, nullptr);
        EXPECT_EQ (ServerQueueCollectionTree::read (edited).shared, v.read) << v.stored;
    }

    // An empty list is written as empty text. Splitting that text must give no entries at all, and
    // not a single null uuid or a single empty keyword.
    SvCollectionRow empty;
    empty.id = collectionA;
    const auto emptyTree = ServerQueueCollectionTree::write (empty);
    EXPECT_EQ (emptyTree["tags"].toString(), "");
    EXPECT_TRUE (ServerQueueCollectionTree::read (emptyTree).tags.empty());
    EXPECT_TRUE (ServerQueueCollectionTree::read (emptyTree).keywords.isEmpty());
}

// Feeds hand-written texts to the readers, to pin down what they accept beyond what the writers
// produce: child elements with other names, uuids without dashes and properties that are not
// there.
TEST_F (ServerQueueActionsStoredFormTest, ReadersTakeWhatIsThereAndFillTheRestWithNeutralValues)
{
    // A bulk edit collects the uuid of every child, whatever the child is called.
    auto bulk = queue.createAction (12,
                                    "<n tagUuid=\"" + ServerQueueAction::uuidToText (tagA) +
                                        "\" setTagFlag=\"1\">"
                                        "<item uuid=\"" +
                                        ServerQueueAction::uuidToText (itemA) +
                                        "\"/>"
                                        "<other uuid=\"" +
                                        itemB.toString() + "\"/><x/></n>",
                                    1);
    // Building through the queue gives a base pointer. The cast both checks that the class fits
    // the type number and opens access to the fields.
    auto* typedBulk = dynamic_cast<ServerQueueActionBulkSetOrRemoveTag*> (bulk.get());
    ASSERT_NE (typedBulk, nullptr);
    // Three children give three entries in document order. The second is called "other" and has
    // its uuid without dashes, yet it reads as itemB; the third has no uuid and is kept as a null
    // one instead of being skipped.
    EXPECT_EQ (typedBulk->itemUuids, (std::vector<juce::Uuid>{itemA, itemB, juce::Uuid::null()}));
    EXPECT_TRUE (typedBulk->setTagFlag);

    // Missing properties: null uuids, empty texts, false.
    auto bare = queue.createAction (17, "<ServerQueueActionAddRemoveCollectionItems/>", 2);
    // An element with no properties still builds an action, and reading it must not fail. A
    // missing flag counts as false, so such a row reads as a removal with an empty list.
    auto* typedBare = dynamic_cast<ServerQueueActionAddRemoveCollectionItems*> (bare.get());
    ASSERT_NE (typedBare, nullptr);
    EXPECT_TRUE (typedBare->collectionUuid.isNull());
    EXPECT_TRUE (typedBare->itemUuids.empty());
    EXPECT_FALSE (typedBare->adding);

    auto attribute = queue.createAction (8, "<n/>", 3);
    auto* typedAttribute = dynamic_cast<ServerQueueActionSetAttribute*> (attribute.get());
    ASSERT_NE (typedAttribute, nullptr);
    EXPECT_TRUE (typedAttribute->itemUuid.isNull());
    EXPECT_TRUE (typedAttribute->key.isEmpty() && typedAttribute->value.isEmpty());

    // Attributes of this machine never travel in the stored form.
    ServerQueueActionCreateItem::Fields fields;
    // Two attributes go in and one child comes out: the key with the leading underscore is held
    // back when the tree is written. A null library is enough, because only the given fields are
    // serialised.
    fields.uuid = itemA;
    fields.attributes = {{"_donorFile", "/secret/path.wav"}, {"pinned", "1"}};
    const auto tree = ServerQueueActionCreateItem (nullptr, fields).serialise();
    EXPECT_EQ (tree.getChildWithName ("attr").getNumChildren(), 1);
    EXPECT_EQ (tree.getChildWithName ("attr").getChild (0)["key"].toString(), "pinned");
}

// Here the actions are built from library items instead of from fields, so the test covers which
// parts of an item end up in a row. The fingerprint becomes the sha256 property, the "_donorFile"
// path becomes localFile, and "_scanned" is left out entirely.
TEST_F (ServerQueueActionsStoredFormTest, CloudStorageEditsAreBuiltFromTheItemAsTheLibraryHoldsIt)
{
    const auto folderItem = library.addItem (itemA, "Uploads", SpecialUuids::rootItem, true);
    const auto file = library.addItem (itemB, "kick.wav", itemA);
    // Gives 64 hexadecimal digits, the length of a SHA-256 value in text.
    const auto hash = juce::String::repeatedString ("ab", 32);

    // The folder gets the same attributes as the file, the local path included. Its empty
    // localFile in the expected text therefore comes from being a folder and not from a missing
    // attribute.
    for (const auto& item : {folderItem, file})
    {
        item.setAttribute ("format", "wav");
        item.setAttribute ("fingerprint", hash);
        item.setAttribute ("_donorFile", "/home/u/Samples/kick.wav");
        item.setAttribute ("_scanned", "1");
        item.setAttribute ("pinned", "1");
        // tagB is assigned before tagA and also stands first in the expected text, so a list
        // sorted by uuid would fail the comparison.
        ASSERT_TRUE (item.assignTag (tagB));
        ASSERT_TRUE (item.assignTag (tagA));
    }

    const auto uuidA = ServerQueueAction::uuidToText (itemA);
    const auto uuidB = ServerQueueAction::uuidToText (itemB);
    const auto tags = "<tags><uuid value=\"" + ServerQueueAction::uuidToText (tagB) + "\"/><uuid value=\"" +
                      ServerQueueAction::uuidToText (tagA) + "\"/></tags>";

    // Every item has the analysis values; these are those of an item not analysed yet.
    const juce::String audio =
        "<attrib key=\"audio_analysisVersion\" value=\"-1.797693134862316e308\"/>"
        "<attrib key=\"audio_averageRMS\" value=\"0.0\"/><attrib key=\"audio_bassProportion\" value=\"0.0\"/>"
        "<attrib key=\"audio_endTime\" value=\"0.0\"/><attrib key=\"audio_fileDuration\" value=\"0.0\"/>"
        "<attrib key=\"audio_lengthExcludingSilence\" value=\"0.0\"/>"
        "<attrib key=\"audio_maximumRMS\" value=\"0.0\"/><attrib key=\"audio_numChannels\" value=\"0.0\"/>"
        "<attrib key=\"audio_oneShotAttackTime\" value=\"0.0\"/>"
        "<attrib key=\"audio_oneShotDecayTime\" value=\"0.0\"/><attrib key=\"audio_peakLevel\" "
        "value=\"0.0\"/>"
        "<attrib key=\"audio_rhythmicDensity\" value=\"0.0\"/><attrib key=\"audio_rolloffHF\" value=\"0.0\"/>"
        "<attrib key=\"audio_rolloffLF\" value=\"0.0\"/><attrib key=\"audio_sampleRate\" value=\"0.0\"/>"
        "<attrib key=\"audio_spectralCentroid\" value=\"0.0\"/><attrib key=\"audio_startTime\" "
        "value=\"0.0\"/>"
        "<attrib key=\"audio_stereoWidth\" value=\"0.0\"/><attrib key=\"audio_swing\" value=\"0.0\"/>"
        "<attrib key=\"audio_thumpStrength\" value=\"0.0\"/>"
        "<attrib key=\"audio_transientStrength\" value=\"0.0\"/>"
        "<attrib key=\"audio_trebleProportion\" value=\"0.0\"/>";

    // Editing and building are separate steps, run one after the other inside the loop. An action
    // built while the table is set up would hold the item as it was before the edit.
    struct Case
    {
        const char* name;
        std::function<void()> edit;
        std::function<std::unique_ptr<ServerQueueAction>()> make;
        juce::String xml;
    };

    // Edits stay in the library from one case to the next, so the order of the rows counts. The
    // tempo of 120 from the first case has to be overwritten in the second, and the rename comes
    // after the cases that expect "kick.wav". Attributes are expected sorted by key, with "bpm"
    // after the audio values and before "format".
    const Case cases[] = {
        {"file with a tempo", [&] { file.setAttribute ("bpm", "120"); },
         [&] { return std::make_unique<ServerQueueActionCreateItem> (file); },
         "<n type=\"6\" directory=\"0\" fileName=\"kick.wav\" localFile=\"/home/u/Samples/kick.wav\" "
         "uuid=\"" +
             uuidB + "\" parentUuid=\"" + uuidA + "\" sha256=\"" + hash + "\"><attr>" + audio +
             "<attrib key=\"bpm\" value=\"120\"/><attrib key=\"format\" value=\"wav\"/>"
             "<attrib key=\"pinned\" value=\"1\"/></attr>" +
             tags + "</n>"},
        {"file without tempo, its data named relative to nothing",
         [&]
         {
             // A tempo of 0 means there is none, so the expected text has no "bpm" entry at all
             // and does not send a zero.
             file.setAttribute ("bpm", "0");
             // A relative path does not say which file is meant, so localFile is expected to be
             // empty.
             file.setAttribute ("_donorFile", "Samples/kick.wav");
         },
         [&] { return std::make_unique<ServerQueueActionCreateItem> (file); },
         "<n type=\"6\" directory=\"0\" fileName=\"kick.wav\" localFile=\"\" uuid=\"" + uuidB +
             "\" parentUuid=\"" + uuidA + "\" sha256=\"" + hash + "\"><attr>" + audio +
             "<attrib key=\"format\" value=\"wav\"/><attrib key=\"pinned\" value=\"1\"/></attr>" + tags +
             "</n>"},
        {"folder", [] {}, [&] { return std::make_unique<ServerQueueActionCreateItem> (folderItem); },
         "<n type=\"6\" directory=\"1\" fileName=\"Uploads\" localFile=\"\" uuid=\"" + uuidA +
             "\" parentUuid=\"" + ServerQueueAction::uuidToText (SpecialUuids::rootItem) + "\" sha256=\"" +
             hash + "\"><attr>" + audio +
             "<attrib key=\"format\" value=\"wav\"/><attrib key=\"pinned\" value=\"1\"/></attr>" + tags +
             "</n>"},
        {"renamed file", [&] { ASSERT_TRUE (file.setName ("snare & kick.wav")); },
         [&] { return std::make_unique<ServerQueueActionUpdateItem> (file); },
         "<n type=\"7\" fileName=\"snare &amp; kick.wav\" uuid=\"" + uuidB + "\" parentUuid=\"" + uuidA +
             "\"/>"},
        {"removed file", [] {}, [&] { return std::make_unique<ServerQueueActionRemoveItem> (file); },
         "<n uuid=\"" + uuidB + "\"/>"},
    };

    const auto singleLine = juce::XmlElement::TextFormat().singleLine().withoutHeader();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.edit();
        const auto action = c.make();

        // What server_queue.db holds for it, read back as the processor reads it.
        ASSERT_TRUE (queue.insert (*action));
        // Uses the action's own priority to find the row, as the creations, the rename and the
        // removal need not share one.
        const auto stored = queue.readFirst (action->getPriority());
        ASSERT_NE (stored, nullptr);
        // Serialises the action read from the row and not the one that was inserted, so the
        // library's values have passed through the database file before they are compared.
        EXPECT_EQ (stored->serialise().createXml()->toString (singleLine), c.xml);
        queue.remove (stored->rowId);
    }
}

//==============================================================================
// Performing against the stand-in service.

class ServerQueueActionsServiceTest : public SignedInTest
{
protected:
    // The base set-up runs first, then the error log is opened in a folder of its own, apart from
    // the one that holds the queue file.
    void SetUp() override
    {
        SignedInTest::SetUp();
        errorLogFile = errorFolder / "errors.log";
        errorLog = std::make_unique<SimpleFileLogger> (errorLogFile);
    }

    /** Performs the queue's rebuilt copy of the action, as a processor does. */
    int perform (const ServerQueueAction& action)
    {
        // Performing the rebuilt copy and not the original means that anything the stored form
        // loses would also show up in what reaches the service. The -1 marks an action that could
        // not be rebuilt; a function that returns a value cannot use the ASSERT macros, so the
        // null check is repeated in the return.
        auto rebuilt = throughQueue (queue, action);
        EXPECT_NE (rebuilt, nullptr);
        return rebuilt != nullptr ? rebuilt->perform (api(), errorLog.get()) : -1;
    }

    /** Performs it twice, as after a crash between sending and deleting the row: the second time
        must leave the service as the first did.
    */
    int performTwice (const ServerQueueAction& action)
    {
        // Returns the outcome of the first run. The outcome of the second is deliberately not
        // compared, because a repeated edit may be answered differently, for instance when its
        // target has gone already; what has to match is the state of the service before and after
        // the repeat.
        const auto first = perform (action);
        const auto afterFirst = serviceRecords (server());
        perform (action);
        EXPECT_EQ (serviceRecords (server()), afterFirst)
            << "a repeated " << action.getType() << " changed the service again";
        return first;
    }

    // Asks the service for its state on each call, so a result kept by a test is a snapshot and a
    // later check needs a new call.
    juce::ValueTree stateList (const char* name) { return storedState (server()).getChildWithName (name); }

    // A log file that does not exist reads as empty text in JUCE, so "nothing was logged" can be
    // checked without looking for the file first.
    juce::String errorLogText() { return errorLogFile.loadFileAsString(); }

    /** The tags the service holds for an item (kept apart from the items themselves). */
    juce::StringArray tagsOnService (const juce::Uuid& item)
    {
        // If the service has no record for the item, the search gives an invalid tree, the loop
        // does not run and the result is an empty list. Tests can therefore use the same check for
        // an item whose tags were removed and for one that had none.
        juce::StringArray tags;

        for (const auto& tag :
             stateList ("item_tags").getChildWithProperty ("uuid", ServerQueueAction::uuidToText (item)))
            tags.add (tag["uuid"].toString());

        return tags;
    }

    // As in the stored-form fixture, the queue comes after the folder, the library and the bus it
    // refers to, so it is destroyed before them.
    svtest::TempFolder folder, errorFolder;
    Library library;
    SimpleMessageManager bus;
    ServerDiskQueue queue{&library.db, folder / "server_queue.db", &bus, nullptr};
    juce::File errorLogFile;
    std::unique_ptr<SimpleFileLogger> errorLog;
};

// Follows one tag through creation, change and deletion, running each step twice. The steps build
// on one another: the update needs the tag from the creation, and the deletion removes the updated
// one.
TEST_F (ServerQueueActionsServiceTest, TagCatalogueEditsReachTheServiceAndMayBeRepeated)
{
    EXPECT_EQ (performTwice (ServerQueueActionCreateTag (makeTag (tagA, "Drums"))), ServerOutcome::success);
    EXPECT_EQ (stateList ("tags")
                   .getChildWithProperty ("uuid", ServerQueueAction::uuidToText (tagA))["name"]
                   .toString(),
               "Drums");

    EXPECT_EQ (performTwice (ServerQueueActionUpdateTag (makeTag (tagA, "Beats", tagB))),
               ServerOutcome::success);
    const auto updated =
        stateList ("tags").getChildWithProperty ("uuid", ServerQueueAction::uuidToText (tagA));
    EXPECT_EQ (updated["name"].toString(), "Beats");
    // The service gets the colour as six digits without the alpha part that the stored tree keeps:
    // "ff102030" in the row, "102030" here.
    EXPECT_EQ (updated["colour"].toString(), "102030");
    // The parent is tagB, which this test does not create on the service. The reference is stored
    // as given.
    EXPECT_EQ (updated["parent_tag_uuid"].toString(), ServerQueueAction::uuidToText (tagB));

    const auto deleted = performTwice (ServerQueueActionDeleteTag (makeTag (tagA, "Beats")));
    EXPECT_EQ (deleted, ServerOutcome::success);
    EXPECT_FALSE (
        stateList ("tags").getChildWithProperty ("uuid", ServerQueueAction::uuidToText (tagA)).isValid());
}

// Tags, attributes and renames refer to things the service must know already, so a folder, a file
// in it and a tag are created first.
TEST_F (ServerQueueActionsServiceTest, ItemEditsReachTheServiceAndMayBeRepeated)
{
    ASSERT_EQ (api().createCloudItem (ServerQueueAction::uuidToText (itemA), {}, "Folder"),
               ServerOutcome::success);
    ASSERT_EQ (api().createCloudItem (ServerQueueAction::uuidToText (itemB),
                                      ServerQueueAction::uuidToText (itemA), "b.wav"),
               ServerOutcome::success);
    ASSERT_EQ (perform (ServerQueueActionCreateTag (makeTag (tagA, "Drums"))), ServerOutcome::success);

    // Fetches the record anew for each check; the result is an invalid tree once the item is gone,
    // which the removal at the end relies on.
    const auto itemOnService = [this] (const juce::Uuid& uuid)
    { return stateList ("cloud_items").getChildWithProperty ("uuid", ServerQueueAction::uuidToText (uuid)); };

    const juce::StringArray justA (ServerQueueAction::uuidToText (tagA));

    EXPECT_EQ (performTwice (ServerQueueActionSetTagOnItem (itemB, tagA)), ServerOutcome::success);
    EXPECT_EQ (tagsOnService (itemB), justA);
    EXPECT_EQ (performTwice (ServerQueueActionRemoveTag (itemB, tagA)), ServerOutcome::success);
    EXPECT_TRUE (tagsOnService (itemB).isEmpty());
    // The tag is set on both items and then taken off one of them. That itemA keeps it afterwards
    // shows that the bulk removal touches just the items listed in the action.
    EXPECT_EQ (performTwice (ServerQueueActionBulkSetOrRemoveTag ({itemA, itemB}, tagA, true)),
               ServerOutcome::success);
    EXPECT_EQ (tagsOnService (itemA), justA);
    EXPECT_EQ (tagsOnService (itemB), justA);
    EXPECT_EQ (performTwice (ServerQueueActionBulkSetOrRemoveTag ({itemB}, tagA, false)),
               ServerOutcome::success);
    EXPECT_EQ (tagsOnService (itemA), justA);
    EXPECT_TRUE (tagsOnService (itemB).isEmpty());

    EXPECT_EQ (performTwice (ServerQueueActionSetAttribute (itemB, "bpm", "128")), ServerOutcome::success);
    // The key of an attribute edit becomes a property of the item's record on the service, so it
    // is read back under the same name.
    EXPECT_EQ (itemOnService (itemB)["bpm"].toString(), "128");

    EXPECT_EQ (performTwice (ServerQueueActionUpdateItem (itemB, itemA, "renamed.wav")),
               ServerOutcome::success);
    EXPECT_EQ (itemOnService (itemB)["name"].toString(), "renamed.wav");

    // Not run through the helper that repeats an action, since the repeat of a removal is refused
    // and its outcome is checked separately below.
    EXPECT_EQ (perform (ServerQueueActionRemoveItem (itemB)), ServerOutcome::success);
    EXPECT_FALSE (itemOnService (itemB).isValid());

    // Gone already: refused, which ends the row, and the user can read why.
    EXPECT_EQ (perform (ServerQueueActionRemoveItem (itemB)), ServerOutcome::rejected);
    // The two spaces after "remove" are where a name would stand. The stored removal carries just
    // the uuid, and this test does not put the item into the library, so no name is at hand for
    // the message.
    EXPECT_TRUE (
        errorLogText().contains ("Could not remove  on the server. You may need to resync to the server."));
}

// One collection goes through its whole life in order: created, renamed, filled, emptied,
// followed, unfollowed and deleted. Each step relies on the state the previous one left on the
// service.
TEST_F (ServerQueueActionsServiceTest, CollectionEditsReachTheServiceAndMayBeRepeated)
{
    ASSERT_EQ (api().createCloudItem (ServerQueueAction::uuidToText (itemA), {}, "a.wav"),
               ServerOutcome::success);

    auto row = makeCollection (collectionA, "Kit");
    // The helper returns a collection that is marked as deleted, curated and tagged. Here it has
    // to start as a live, private one, and its tags are removed because they are not created on
    // the service in this test.
    row.deleted = false;
    row.shared = SvCollectionRow::privateVisibility;
    row.tags.clear();

    EXPECT_EQ (perform (ServerQueueActionCreateCollection (row)), ServerOutcome::success);
    row.name = "Kit 2";
    // The second argument takes the path of a cover picture, as in the stored-form test. It is
    // empty here, so this update is about the record alone.
    EXPECT_EQ (performTwice (ServerQueueActionUpdateCollection (row, {})), ServerOutcome::success);
    // Taking the first child works because this test creates a single collection.
    EXPECT_EQ (stateList ("collections").getChild (0)["name"].toString(), "Kit 2");

    // The service also lists what was taken out ("removed_item"): only an "item" is held.
    const auto holdsItem = [this]
    {
        const auto held = stateList ("collections")
                              .getChild (0)
                              .getChildWithProperty ("uuid", ServerQueueAction::uuidToText (itemA));
        return held.hasType ("item");
    };

    EXPECT_EQ (performTwice (ServerQueueActionAddRemoveCollectionItems (collectionA, {itemA}, true)),
               ServerOutcome::success);
    EXPECT_TRUE (holdsItem());
    EXPECT_EQ (performTwice (ServerQueueActionAddRemoveCollectionItems (collectionA, {itemA}, false)),
               ServerOutcome::success);
    EXPECT_FALSE (holdsItem());
    EXPECT_EQ (performTwice (ServerQueueActionFollowCollection (collectionA)), ServerOutcome::success);
    EXPECT_EQ (performTwice (ServerQueueActionUnfollowCollection (collectionA)), ServerOutcome::success);
    // Creation and deletion are each performed once here, unlike the steps between them, which are
    // repeated to show that a second run changes nothing.
    EXPECT_EQ (perform (ServerQueueActionDeleteCollection (collectionA)), ServerOutcome::success);
}

// Sets a fault on one path, performs an action that uses it and compares the outcome. An outcome
// decides what happens to the row: a refusal ends it, while a failure or a lost connection leaves
// it to be tried again.
TEST_F (ServerQueueActionsServiceTest, FaultsOfTheServiceBecomeTheOutcomeUnchanged)
{
    ASSERT_EQ (api().createCloudItem (ServerQueueAction::uuidToText (itemA), {}, "a.wav"),
               ServerOutcome::success);

    const auto tagPath = "/api/tags/" + ServerQueueAction::uuidToText (tagA) + ".xml";

    struct Case
    {
        const char* name;
        // Names the path and the kind of fault. A case that leaves it out runs against the service
        // as it is.
        juce::String fault;
        std::function<std::unique_ptr<ServerQueueAction>()> make;
        int outcome;
    };

    // The factories build a new action for each case. They need no captures, because the uuids
    // they use are constants at namespace scope.
    const auto setField = [] { return std::make_unique<ServerQueueActionSetAttribute> (itemA, "bpm", "99"); };
    const auto createTag = []
    { return std::make_unique<ServerQueueActionCreateTag> (makeTag (tagA, "Drums")); };
    const auto deleteTag = []
    { return std::make_unique<ServerQueueActionDeleteTag> (makeTag (tagA, "Drums")); };
    const auto claim = [] { return std::make_unique<ServerQueueActionClaimContent> (storeItem1); };

    // Among the status codes, 400, 404 and 422 become "rejected" and 500, 503 and 555 become
    // "failed", while a dropped connection is "noConnection". The last claim runs on the path
    // whose connection was dropped one case earlier and succeeds, so a fault here must be used up
    // by the request it hits.
    const Case cases[] = {
        {"field, server error", statusFault ("/api/cloud_items.xml", 500), setField, ServerOutcome::failed},
        {"field, refused", statusFault ("/api/cloud_items.xml", 422), setField, ServerOutcome::rejected},
        {"field, API disabled", statusFault ("/api/cloud_items.xml", 555), setField, ServerOutcome::failed},
        {"field, dropped", dropFault ("/api/cloud_items.xml"), setField, ServerOutcome::noConnection},
        {"tag, server error", statusFault ("/api/tags.xml", 503), createTag, ServerOutcome::failed},
        {"tag, refused", statusFault ("/api/tags.xml", 400), createTag, ServerOutcome::rejected},
        {"delete, not found", statusFault (tagPath, 404), deleteTag, ServerOutcome::rejected},
        {"claim, dropped",
         dropFault ("/api/cloud_items/" + ServerQueueAction::uuidToText (storeItem1) + "/add_demo.xml"),
         claim, ServerOutcome::noConnection},
        {"claim, fine", {}, claim, ServerOutcome::success},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        if (c.fault.isNotEmpty())
            server().setFault (c.fault);

        EXPECT_EQ (perform (*c.make()), c.outcome);
    }

    // The claim without a fault came last, so the claimed item must now be among the user's cloud
    // items. The earlier dropped claim must not have stood in its way.
    EXPECT_EQ (stateList ("cloud_items")
                   .getChildWithProperty ("uuid", ServerQueueAction::uuidToText (storeItem1))
                   .isValid(),
               true);
}

// The same rename is tried with a refusal and with a server error. The name in the message comes
// from the action's own fields, because neither item is in the library or on the service in this
// test.
TEST_F (ServerQueueActionsServiceTest, ARefusedRenameIsWrittenToTheErrorLog)
{
    server().setFault (statusFault ("/api/cloud_items.xml", 422));
    EXPECT_EQ (perform (ServerQueueActionUpdateItem (itemA, itemB, "lost.wav")), ServerOutcome::rejected);
    EXPECT_TRUE (errorLogText().contains (
        "Could not create modify lost.wav on the server. You may need to resync to the server."));

    // Any other outcome is retried, and the user is not told yet.
    server().setFault (statusFault ("/api/cloud_items.xml", 500));
    EXPECT_EQ (perform (ServerQueueActionUpdateItem (itemA, itemB, "later.wav")), ServerOutcome::failed);
    EXPECT_FALSE (errorLogText().contains ("later.wav"));
}

//==============================================================================
// Cloud-storage uploads.

class ServerQueueActionsUploadTest : public ServerQueueActionsServiceTest
{
protected:
    // The analytics manager is created before the base set-up, so it is there for everything that
    // follows, and the tests count the warnings in the event records it writes. The tag is then
    // created on the service, because the file's creation will refer to it.
    void SetUp() override
    {
        analytics = std::make_unique<SvAnalyticsManager> (analyticsFolder.get(), "Sonivault");
        ServerQueueActionsServiceTest::SetUp();
        ASSERT_EQ (perform (ServerQueueActionCreateTag (makeTag (tagA, "Mine"))), ServerOutcome::success);

        source = files / "kick.wav";
        // The random uuid gives the file different content on each run, and so a new hash. The
        // service therefore cannot have this data yet, which the tests that count uploads depend
        // on.
        ASSERT_TRUE (source.replaceWithText ("RIFF and some sample data " + juce::Uuid().toString()));
        sha = sha256Of (source);
        // Guards the external tool as well as the file: if the tool cannot be started the hash is
        // empty, and the set-up stops here instead of letting every upload test fail for an
        // unclear reason.
        ASSERT_EQ (sha.length(), 64);

        // Mirrors the uuids in the file fields: the action looks for itemB and its parent itemA in
        // this library, and without these rows it would end as "source item removed".
        library.addItem (itemA, "Uploads", SpecialUuids::rootItem, true);
        library.addItem (itemB, "kick.wav", itemA);
    }

    static juce::String sha256Of (const juce::File& file) { return hashOf ("sha256sum", file); }

    // Runs a command-line tool and keeps its output up to the first space, because the tool prints
    // the hash followed by the file name. Taking the value from outside the program keeps the
    // expected hash independent of the code under test. The result is empty if the tool does not
    // start.
    static juce::String hashOf (const juce::String& tool, const juce::File& file)
    {
        juce::ChildProcess process;

        if (!process.start (juce::StringArray{tool, file.getFullPathName()}))
            return {};

        return process.readAllProcessOutput().upToFirstOccurrenceOf (" ", false, false).trim();
    }

    // The fields of a valid upload, matching the file on disk and the rows from the set-up. Tests
    // change one or two of them to produce the case they need.
    ServerQueueActionCreateItem::Fields fileFields() const
    {
        ServerQueueActionCreateItem::Fields fields;
        fields.fileName = "kick.wav";
        fields.localFile = source.getFullPathName();
        fields.uuid = itemB;
        fields.parentUuid = itemA;
        fields.sha256 = sha;
        fields.attributes = {{"bpm", "128"}, {"format", "wav"}};
        fields.tags = {tagA};
        return fields;
    }

    // The order matters: the queue holds a pointer to the account record, so it goes first, then
    // the record itself, then any messages still waiting are delivered. The cache file is deleted
    // so that no account data is left behind for a later test, and the base comes last because it
    // owns what the others used.
    void TearDown() override
    {
        withAccount.reset();
        account.reset();
        svtest::deliverPendingMessages();
        accountCacheFile().deleteFile();
        ServerQueueActionsServiceTest::TearDown();
    }

    /** How many usage-event records written so far carry this message. */
    int eventsWith (const juce::String& message)
    {
        // Reads all the records written so far, so the number grows during a test. Callers compare
        // it with a count taken earlier instead of expecting a fixed total.
        int count = 0;

        for (const auto& event : usageEvents (analyticsFolder))
            count += event.contains (message) ? 1 : 0;

        return count;
    }

    static juce::File accountCacheFile()
    {
        return zel::getEnvironmentDataFolder ("account_information.xml", {}, true);
    }

    /** Makes an account record on the stand-in, as the program has one, and a disk queue that
        hands it to the actions it rebuilds. Refreshes are counted as account downloads; no timer
        starts one by itself during a test.
    */
    void startAccount()
    {
        // May be called several times in one test, so the previous queue and record are taken down
        // first, in the same order as in the teardown.
        withAccount.reset();
        account.reset();
        svtest::deliverPendingMessages();

        // Polling and refresh intervals of an hour or half an hour are far longer than a test, so
        // a counted download must come from the action being tested. The wait step is short to
        // keep the tests quick.
        SvAccountInformation::Timing timing;
        timing.slowPollMs = 3600000;
        timing.fastPollMs = 1800000;
        timing.refreshIntervalMs = 3600000;
        timing.apiWaitStepMs = 5;

        const auto before = accountDownloads();
        account = std::make_unique<SvAccountInformation> (api(), bus, timing);
        // Waits for both conditions. "Not downloading" alone would also be true before the
        // record's own first download has begun, and that download would then be counted against
        // the action.
        ASSERT_TRUE (svtest::pumpMessagesUntil (
            [this, before] { return accountDownloads() > before && !account->isDownloading(); }));
        // The file name holds a random uuid, so each call opens an empty queue, with no rows left
        // from an earlier one in the same folder.
        withAccount = std::make_unique<ServerDiskQueue> (
            &library.db, folder / ("with_account_" + juce::Uuid().toString() + ".db"), &bus, account.get());
    }

    // Each account download asks for this path once, so the number of requests serves as the
    // number of refreshes. It starts again from zero when the server is told to forget its
    // requests.
    int accountDownloads() { return server().countRequests ("/api/me.xml"); }

    /** Performs the action as the processor does, with the account record attached. */
    int performWithAccount (const ServerQueueAction& action)
    {
        // The same as the plain helper except for the queue: this one attaches the account record
        // to the action it rebuilds, which is what lets the action ask for a refresh.
        auto rebuilt = throughQueue (*withAccount, action);
        EXPECT_NE (rebuilt, nullptr);
        return rebuilt != nullptr ? rebuilt->perform (api(), errorLog.get()) : -1;
    }

    /** True when a refresh of the account record followed (the first one downloads at once). */
    bool accountRefreshedSince (int downloadsBefore)
    {
        // Pending messages are delivered first, so a refresh that has been posted but not begun
        // gets started. Checking for "not downloading" straight away could pass too early and
        // report that no refresh followed.
        svtest::deliverPendingMessages();
        EXPECT_TRUE (svtest::pumpMessagesUntil ([this] { return !account->isDownloading(); }));
        return accountDownloads() > downloadsBefore;
    }

    // Counts the records by hand, because a search by property stops at the first match and would
    // hide an item that was created twice.
    int itemsOnService (const juce::Uuid& uuid)
    {
        int count = 0;

        for (const auto& item : stateList ("cloud_items"))
            count += item["uuid"].toString() == ServerQueueAction::uuidToText (uuid) ? 1 : 0;

        return count;
    }

    // The account is declared before the queue that points to it, and the analytics manager after
    // the folder it writes to, so each is destroyed before the thing it depends on.
    svtest::TempFolder files, analyticsFolder;
    std::unique_ptr<SvAnalyticsManager> analytics;
    juce::File source;
    juce::String sha;
    std::unique_ptr<SvAccountInformation> account;
    std::unique_ptr<ServerDiskQueue> withAccount;
};

// Follows an upload through its steps: the data goes up under its hash, the item is created with
// that hash, attributes and tags are added, and the local flag is cleared. The same action is then
// performed again to show that nothing is sent or stored twice.
TEST_F (ServerQueueActionsUploadTest, AFileIsUploadedOnceCreatedWithItsDetailsAndNoLongerWaitsForItsHash)
{
    // The library argument is null because the action that performs is the rebuilt copy, and that
    // one gets its library from the queue.
    const ServerQueueActionCreateItem action (nullptr, fileFields());
    // Set beforehand so that clearing it can be seen; a fresh row would pass the check at the end
    // without the action having done anything.
    CloudItem::forUuid (library.db, itemB).setFlagBit (CloudItemFlags::UPLOAD_WHEN_HASHED, true);

    EXPECT_EQ (perform (action), ServerOutcome::success);
    EXPECT_EQ (server().countRequests ("/api/cloud_data.xml"), 1);

    CloudItemData onService;
    ASSERT_EQ (api().getCloudItem (ServerQueueAction::uuidToText (itemB), &onService),
               ServerOutcome::success);
    EXPECT_EQ (onService.name, "kick.wav");
    EXPECT_EQ (onService.parentUuid, itemA);

    // Created with the hash the data was uploaded under, and the service finds the data by it.
    EXPECT_EQ (
        stateList ("cloud_items")
            .getChildWithProperty ("uuid", ServerQueueAction::uuidToText (itemB))["cloud_data_fingerprint"]
            .toString(),
        sha);
    juce::String address;
    EXPECT_EQ (api().getDownloadUrl (ServerQueueAction::uuidToText (itemB), address), ServerOutcome::success);
    EXPECT_TRUE (address.contains ("/files/" + sha)) << address;
    EXPECT_EQ (stateList ("cloud_items")
                   .getChildWithProperty ("uuid", ServerQueueAction::uuidToText (itemB))["bpm"]
                   .toString(),
               "128");
    EXPECT_EQ (tagsOnService (itemB), juce::StringArray (ServerQueueAction::uuidToText (tagA)));
    EXPECT_FALSE (CloudItem::forUuid (library.db, itemB).testFlagBit (CloudItemFlags::UPLOAD_WHEN_HASHED));

    // Again, as after a crash before the row was deleted: the data is not sent twice, and the
    // service ends as it was.
    const auto before = serviceRecords (server());
    // The count of uploads stays at 1 because the action asks first whether the service has data
    // for this hash, and this time the answer is yes.
    EXPECT_EQ (perform (action), ServerOutcome::success);
    EXPECT_EQ (server().countRequests ("/api/cloud_data.xml"), 1);
    EXPECT_EQ (serviceRecords (server()), before);
}

// Each case breaks the upload at a different step and checks four things: the outcome, whether the
// local row survives, which messages appear, and that no item was created on the service. The
// local row is dropped for a missing parent and for a refused upload or creation, and kept when
// the upload may be tried again.
TEST_F (ServerQueueActionsUploadTest, UploadsThatCannotSucceedDropTheLocalItemAndSayWhy)
{
    const auto unknownParent = uuidOf ("99999999-2222-4333-8444-555555555599");

    struct Case
    {
        const char* name;
        std::function<void (ServerQueueActionCreateItem::Fields&)> edit;
        juce::String fault;
        int outcome;
        // About the row of itemB in every case. In the first case the action names another item
        // that is not in the library, so itemB is untouched and its row is expected to remain.
        bool rowKept;
        // The three channels: the API log, the error log shown to the user, and the usage events.
        // An empty error line is checked strictly, the log must then be empty, whereas an empty
        // API log line or warning just means that nothing is checked there.
        juce::String apiLogLine, errorLine, warning;
    };

    // The messages for a refused upload or creation name the full path of the local file, not the
    // item's name.
    const auto path = source.getFullPathName();

    // The case with the missing parent changes the file name to "sent as.wav" while the library
    // still says "kick.wav". The log line shows the first, so the name comes from the queued
    // fields. A refused existence check is rejected too, yet it keeps the row, since it says
    // nothing about the item itself.
    const Case cases[] = {
        {"item and parent gone",
         [unknownParent] (auto& f)
         {
             f.uuid = uuidOf ("88888888-2222-4333-8444-555555555588");
             f.parentUuid = unknownParent;
         },
         {},
         ServerOutcome::rejected,
         true,
         "ERR: Source item removed before cloud storage upload. Item: kick.wav",
         {},
         {}},
        {"parent missing",
         [unknownParent] (auto& f)
         {
             f.parentUuid = unknownParent;
             f.fileName = "sent as.wav";
         },
         {},
         ServerOutcome::rejected,
         false,
         "ERR: Missing parent during cloud storage upload. Item: sent as.wav :" +
             ServerQueueAction::uuidToText (itemB) +
             " parent: " + ServerQueueAction::uuidToText (unknownParent),
         {},
         "Missing parent during cloud storage upload, but child was still in DB."},
        {"no parent at all",
         [] (auto& f) { f.parentUuid = juce::Uuid::null(); },
         {},
         ServerOutcome::rejected,
         false,
         "ERR: Missing parent during cloud storage upload. Item: kick.wav :" +
             ServerQueueAction::uuidToText (itemB) + " parent: 00000000-0000-0000-0000-000000000000",
         {},
         "Missing parent during cloud storage upload, but child was still in DB."},
        {"existence check refused",
         [] (auto&) {},
         statusFault ("/api/cloud_data/" + sha + "/exists.xml", 403),
         ServerOutcome::rejected,
         true,
         {},
         {},
         "Server rejected test to see if sha data present"},
        {"upload refused",
         [] (auto&) {},
         statusFault ("/api/cloud_data.xml", 422),
         ServerOutcome::rejected,
         false,
         {},
         "Could not upload " + path,
         "Server rejected adding item, removing from local db."},
        {"upload fails",
         [] (auto&) {},
         statusFault ("/api/cloud_data.xml", 500),
         ServerOutcome::failed,
         true,
         {},
         {},
         {}},
        {"creation refused",
         [] (auto&) {},
         statusFault ("/api/cloud_items.xml", 422),
         ServerOutcome::rejected,
         false,
         {},
         "Could not create " + path + ", it has been removed.",
         "Server could not add cloud item, removing from local db."},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // Earlier cases may have removed the row, and each case needs it at the start. The parent
        // folder stays in the library throughout.
        if (!CloudItem::forUuid (library.db, itemB).isValid())
            library.addItem (itemB, "kick.wav", itemA);

        auto fields = fileFields();
        c.edit (fields);

        if (c.fault.isNotEmpty())
            server().setFault (c.fault);

        // Cleared for each case so that a line written by an earlier one cannot satisfy this one,
        // and so that an empty log can be expected.
        errorLogFile.deleteFile();
        const NewLogLines log (api());
        // Two cases expect the same warning, so a plain search would find the first one's record
        // during the second. The count before the action makes the check mean exactly one more.
        const auto warningsBefore = c.warning.isEmpty() ? 0 : eventsWith (c.warning);

        EXPECT_EQ (perform (ServerQueueActionCreateItem (nullptr, fields)), c.outcome);
        EXPECT_EQ (CloudItem::forUuid (library.db, itemB).isValid(), c.rowKept);

        if (c.apiLogLine.isNotEmpty())
        {
            EXPECT_TRUE (log.contains (c.apiLogLine)) << log.get().joinIntoString ("\n");
        }

        if (c.errorLine.isNotEmpty())
        {
            EXPECT_TRUE (errorLogText().contains (c.errorLine)) << errorLogText();
        }
        else
        {
            EXPECT_EQ (errorLogText(), "");
        }

        if (c.warning.isNotEmpty())
        {
            EXPECT_EQ (eventsWith (c.warning), warningsBefore + 1);
        }

        // Nothing of a failed upload reached the service.
        EXPECT_FALSE (stateList ("cloud_items")
                          .getChildWithProperty ("uuid", ServerQueueAction::uuidToText (itemB))
                          .isValid());
    }
}

// Counts the requests a creation makes for a folder and for a file in three situations, and checks
// the two side effects: whether the flag that waits for the hash is cleared and whether the
// account is refreshed.
TEST_F (ServerQueueActionsUploadTest, CreationsSendOnlyWhatTheirKindNeedsAndFilesRefreshTheAccount)
{
    const auto folderUuid = uuidOf ("11111111-2222-4333-8444-555555555503");
    const auto existsPath = "/api/cloud_data/" + sha + "/exists.xml";

    struct Case
    {
        const char* name;
        std::function<ServerQueueActionCreateItem::Fields()> make;
        bool dataOnServiceAlready;
        int existsRequests, uploads, tagRequests;
        // The first flag tells whether the item is still marked as waiting for its hash after the
        // action. Creating a folder leaves the mark alone; a file that reached the service loses
        // it.
        bool waitsForHash, accountRefreshed;
    };

    // A folder makes no existence check, no upload and no tag request, even though its fields have
    // a tag. The three file cases ask once whether the data exists and upload it only when it does
    // not, so 1 check goes with 1 upload the first time and with 0 afterwards.
    const Case cases[] = {
        {"folder",
         [folderUuid]
         {
             ServerQueueActionCreateItem::Fields f;
             f.directory = true;
             f.fileName = "Drums";
             f.uuid = folderUuid;
             f.parentUuid = itemA;
             f.tags = {tagA};
             return f;
         },
         false, 0, 0, 0, true, false},
        {"file with new data", [this] { return fileFields(); }, false, 1, 1, 1, false, true},
        {"file whose data the service has", [this] { return fileFields(); }, true, 1, 0, 1, false, true},
        {"file without tags",
         [this]
         {
             auto f = fileFields();
             f.tags.clear();
             return f;
         },
         true, 1, 0, 0, false, true},
    };

    library.addItem (folderUuid, "Drums", itemA, true);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto fields = c.make();
        // Set again for each case, because the file cases share one item and each successful one
        // clears the flag.
        CloudItem::forUuid (library.db, fields.uuid).setFlagBit (CloudItemFlags::UPLOAD_WHEN_HASHED, true);

        if (c.dataOnServiceAlready)
        {
            // Done before the requests are forgotten below, so that this upload is not counted as
            // one made by the action.
            ASSERT_EQ (api().uploadCloudData (sha, source.getFullPathName()), ServerOutcome::success);
        }

        // A new record for each case, because the first refresh a record is asked for downloads at
        // once, while later ones may be held back by the one-hour interval.
        startAccount();
        server().forgetRequests();
        // Read after the requests were forgotten. A number taken before would include the record's
        // own first download and hide a later refresh.
        const auto downloads = accountDownloads();

        EXPECT_EQ (performWithAccount (ServerQueueActionCreateItem (nullptr, fields)),
                   ServerOutcome::success);
        // The file cases create the same item again and again, so this also shows that a repeated
        // creation does not add a second record.
        EXPECT_EQ (itemsOnService (fields.uuid), 1);
        EXPECT_EQ (server().countRequests (existsPath.toStdString()), c.existsRequests);
        EXPECT_EQ (server().countRequests ("/api/cloud_data.xml"), c.uploads);
        EXPECT_EQ (server().countRequests (
                       ("/api/cloud_items/" + ServerQueueAction::uuidToText (fields.uuid) + "/add_tag.xml")
                           .toStdString()),
                   c.tagRequests);
        EXPECT_EQ (
            CloudItem::forUuid (library.db, fields.uuid).testFlagBit (CloudItemFlags::UPLOAD_WHEN_HASHED),
            c.waitsForHash);
        EXPECT_EQ (accountRefreshedSince (downloads), c.accountRefreshed);
    }
}

// Covers an action that stops halfway: the data and the item are on the service, but the tag is
// not. The outcome has to be a failure, so the row is kept and the rest can be made up on the next
// try.
TEST_F (ServerQueueActionsUploadTest, AFailedTagRequestRepeatsTheWholeCreationWithoutLosingTheItem)
{
    const auto tagPath = "/api/cloud_items/" + ServerQueueAction::uuidToText (itemB) + "/add_tag.xml";
    const ServerQueueActionCreateItem action (nullptr, fileFields());

    server().setFault (statusFault (tagPath, 500));
    EXPECT_EQ (perform (action), ServerOutcome::failed);
    EXPECT_TRUE (CloudItem::forUuid (library.db, itemB).isValid());
    // The item is there already, since tags are sent after the creation. The second run therefore
    // meets an existing item.
    EXPECT_EQ (itemsOnService (itemB), 1);
    EXPECT_TRUE (tagsOnService (itemB).isEmpty());

    // The processor keeps the row and performs it again: the creation of an item the service has
    // is taken as an update, so it is neither refused (which would remove the local item) nor
    // doubled.
    EXPECT_EQ (perform (action), ServerOutcome::success);
    EXPECT_TRUE (CloudItem::forUuid (library.db, itemB).isValid());
    EXPECT_EQ (itemsOnService (itemB), 1);
    EXPECT_EQ (tagsOnService (itemB), juce::StringArray (ServerQueueAction::uuidToText (tagA)));
    EXPECT_EQ (server().countRequests ("/api/cloud_data.xml"), 1) << "the data is uploaded once";
    // Neither run is final bad news for the user: the first is tried again and the second
    // succeeds, so nothing may be logged.
    EXPECT_EQ (errorLogText(), "");
}

// A refused creation has changed nothing that the account figures depend on, so it asks for no
// refresh. The removal that follows is refused as well, because the item did not reach the
// service, but it does ask.
TEST_F (ServerQueueActionsUploadTest, RefusedCreationsAndRemovalsLeaveTheAccountAlone)
{
    startAccount();
    const auto downloads = accountDownloads();

    server().setFault (statusFault ("/api/cloud_items.xml", 422));
    EXPECT_EQ (performWithAccount (ServerQueueActionCreateItem (nullptr, fileFields())),
               ServerOutcome::rejected);
    EXPECT_FALSE (accountRefreshedSince (downloads));

    // A removal asks for the figures whatever the service answered.
    EXPECT_EQ (performWithAccount (ServerQueueActionRemoveItem (itemB)), ServerOutcome::rejected);
    // Compared with the same starting number as above. This works because the check before it has
    // just shown that no download happened in between.
    EXPECT_TRUE (accountRefreshedSince (downloads));
}

//==============================================================================
// Downloads.

class ServerQueueActionsDownloadTest : public ServerQueueActionsServiceTest
{
protected:
    void SetUp() override
    {
        ServerQueueActionsServiceTest::SetUp();

        // Files have their place on disk inside a folder below the root, as catalogue items do.
        library.addItem (demoPack, "Demo pack", SpecialUuids::rootItem, true);

        // Each item has to exist on both sides: the claim lets the service hand out a download
        // address, and the row gives the item its place in the library. The state is set to
        // queued, as it would be for a waiting download.
        for (auto& item : {storeItem1, storeItem2, storeItem3})
        {
            ASSERT_EQ (api().addDemo (ServerQueueAction::uuidToText (item)), ServerOutcome::success);
            // The text form of a juce::Uuid has 32 digits without dashes, so the part from
            // position 30 is the last two. The first item becomes "demo 01.wav".
            library.addItem (item, "demo " + item.toString().substring (30) + ".wav", demoPack);
            CloudItemSharedObject::setDownloadState (library.db, item, ServerQueueDownloadState::queued);
        }

        // The library was opened before the location was set; the options announce the new one
        // on the message thread.
        ASSERT_TRUE (svtest::pumpMessagesUntil (
            [this] { return destinationOf (storeItem1).isAChildOf (libraryFolder.get()); }));
    }

    juce::File destinationOf (const juce::Uuid& item)
    {
        return ServerQueueDownloadState::destinationOf (library.db, item);
    }

    // The record the download address is read from. Tests put their faults on this path to make
    // the lookup fail before any file is requested.
    juce::String itemPath (const juce::Uuid& item)
    {
        return "/api/cloud_items/" + ServerQueueAction::uuidToText (item) + ".xml";
    }

    // The folder is declared before the option that stores its path, so the option is put back
    // before the folder goes away.
    svtest::TempFolder libraryFolder;
    svtest::ScopedAppOption location{SettingsKeys::libraryLocation, libraryFolder.get().getFullPathName()};
    // A default-constructed juce::Uuid is a random one and not null, so each test gets its own
    // folder id.
    const juce::Uuid demoPack;
    // Declared before the handler that appends to it, so it exists for as long as the handler can
    // be called.
    std::vector<juce::Uuid> downloaded;
    SimpleHandler<ServerQueueItemDownloaded> onDownloaded{bus, [this] (const juce::Uuid& item)
                                                          { downloaded.push_back (item); }};
};

// Checks the results of a successful download: a file with content at the expected place, the
// changed state, progress starting at zero and one announcement.
TEST_F (ServerQueueActionsDownloadTest, OneItemIsDownloadedIntoTheLibraryAndAnnounced)
{
    const auto target = destinationOf (storeItem1);
    ASSERT_TRUE (target.isAChildOf (libraryFolder.get())) << target.getFullPathName();

    std::vector<double> fractions;
    auto action = throughQueue (queue, ServerQueueActionDownloadItem (storeItem1, nullptr, nullptr));
    // Set on the rebuilt action, because that is the one performed; callbacks are not part of the
    // stored form.
    action->progressCallback = [&fractions] (ServerQueueAction*, double fraction)
    {
        fractions.push_back (fraction);
        return false;
    };

    // A false answer does not stop a single download.
    EXPECT_EQ (action->perform (api(), nullptr), ServerOutcome::success);
    EXPECT_TRUE (target.existsAsFile());
    EXPECT_GT (target.getSize(), 0);
    EXPECT_EQ (library.stateOf (storeItem1), ServerQueueDownloadState::downloaded);
    ASSERT_FALSE (fractions.empty());
    EXPECT_EQ (fractions.front(), 0.0);

    // The announcement arrives through the message bus, so it is looked at after the waiting
    // messages have been delivered.
    svtest::deliverPendingMessages();
    EXPECT_EQ (downloaded, std::vector<juce::Uuid>{storeItem1});
}

// Makes the address lookup fail in four ways and checks what is left behind. In each one no file
// is written, no file is requested and nothing is announced.
TEST_F (ServerQueueActionsDownloadTest, OneItemsFailuresLeaveTheStateTheRetryNeeds)
{
    const struct
    {
        const char* name;
        juce::String fault;
        // The expected state separates two situations: 2 when the lookup itself gave no address,
        // and 3 when an address came back that is not a web address.
        int outcome, state;
        bool fetchesFile;
    } cases[] = {
        {"address lookup fails", statusFault (itemPath (storeItem1), 500), ServerOutcome::failed, 2, false},
        {"address lookup dropped", dropFault (itemPath (storeItem1)), ServerOutcome::noConnection, 2, false},
        {"item unknown", statusFault (itemPath (storeItem1), 404), ServerOutcome::rejected, 2, false},
        {"not a web address",
         statusFault (itemPath (storeItem1), 200,
                      "<cloud_item><download>/etc/passwd</download></cloud_item>"),
         ServerOutcome::rejected, 3, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The previous case left a failure state, so the item is put back to queued; otherwise a
        // download that did not touch the state could pass.
        CloudItemSharedObject::setDownloadState (library.db, storeItem1, ServerQueueDownloadState::queued);
        server().forgetRequests();
        server().setFault (c.fault);
        const NewLogLines log (api());

        EXPECT_EQ (perform (ServerQueueActionDownloadItem (storeItem1, nullptr, nullptr)), c.outcome);
        EXPECT_EQ (library.stateOf (storeItem1), c.state);
        // The log line is expected in the case with the unusable address and must be absent in the
        // others, so the comparison checks both directions.
        EXPECT_EQ (log.contains ("ERR: non-url format URL returned /etc/passwd"), c.state == 3);
        EXPECT_FALSE (destinationOf (storeItem1).exists());

        int fileRequests = 0;

        // File addresses contain the hash of the data, which the test does not know, so it
        // searches all request lines for the common part of the path.
        for (const auto& line : server().allRequestLines())
            fileRequests += line.find ("/files/") != std::string::npos ? 1 : 0;

        EXPECT_EQ (fileRequests > 0, c.fetchesFile);
    }

    svtest::deliverPendingMessages();
    EXPECT_TRUE (downloaded.empty());
}

// An action that is cancelled before it performs has to clear the queued state, or the item would
// keep waiting for a download that will not come. The second half cancels an item that is not in
// this library, and the answer is false.
TEST_F (ServerQueueActionsDownloadTest, CancellingAQueuedDownloadClearsItsState)
{
    auto action = throughQueue (queue, ServerQueueActionDownloadItem (storeItem1, nullptr, nullptr));
    EXPECT_TRUE (action->cancel());
    EXPECT_EQ (library.stateOf (storeItem1), ServerQueueDownloadState::none);

    auto unknown = throughQueue (queue, ServerQueueActionDownloadItem (itemA, nullptr, nullptr));
    EXPECT_FALSE (unknown->cancel());
}

// Shows how several results become one outcome. A refusal alone gives "rejected", but a failure
// worth retrying wins even if the refusal came first: with a 404 for the first item and a dropped
// connection for the third the result is "noConnection". The other items are still downloaded in
// each case.
TEST_F (ServerQueueActionsDownloadTest, ManyItemsAreDownloadedAndTheFirstRetryableFailureDecides)
{
    const struct
    {
        const char* name;
        std::vector<juce::String> faults;
        int outcome;
        std::vector<int> states;
    } cases[] = {
        {"all fine", {}, ServerOutcome::success, {1, 1, 1}},
        {"one refused", {statusFault (itemPath (storeItem2), 404)}, ServerOutcome::rejected, {1, 2, 1}},
        {"first fails, rest fine",
         {statusFault (itemPath (storeItem1), 500)},
         ServerOutcome::failed,
         {2, 1, 1}},
        // Drops enough for every try: a request that finds its kept-alive connection closed is
        // sent once more by the transfer library itself, on another connection it keeps, which
        // may have been closed as well, before it opens a new one.
        {"refused before a failure",
         {statusFault (itemPath (storeItem1), 404), dropFault (itemPath (storeItem3), 10)},
         ServerOutcome::noConnection,
         {2, 1, 2}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        for (auto& item : {storeItem1, storeItem2, storeItem3})
        {
            // Both the file and the state are reset, so a download that succeeded in an earlier
            // case cannot make this one look successful.
            destinationOf (item).deleteFile();
            CloudItemSharedObject::setDownloadState (library.db, item, ServerQueueDownloadState::queued);
        }

        for (auto& fault : c.faults)
            server().setFault (fault);

        std::vector<double> fractions;
        auto action = throughQueue (queue, ServerQueueActionDownloadMultipleItems (
                                               nullptr, {storeItem1, storeItem2, storeItem3}, nullptr));
        // Answers true to go on. For a multiple download false would cancel the jobs, unlike for a
        // single one, where the answer is ignored.
        action->progressCallback = [&fractions] (ServerQueueAction*, double f)
        {
            fractions.push_back (f);
            return true;
        };

        EXPECT_EQ (action->perform (api(), nullptr), c.outcome);
        EXPECT_EQ ((std::vector<int>{library.stateOf (storeItem1), library.stateOf (storeItem2),
                                     library.stateOf (storeItem3)}),
                   c.states);

        // Checks the range alone. The order is left open, because several downloads contribute to
        // the same progress.
        for (auto f : fractions)
            EXPECT_TRUE (f >= 0.0 && f <= 1.0) << f;
    }
}

// The callback refuses at the first poll, while the address lookups are held up for 1500 ms. The
// action must end as cancelled without a download being completed.
TEST_F (ServerQueueActionsDownloadTest, AProgressCallbackAnsweringFalseCancelsEveryJob)
{
    // The address lookups take long enough for the first poll to see every job still running.
    for (auto& item : {storeItem1, storeItem2})
        server().setFault (faultJson (itemPath (item), R"("kind":"stall","ms":1500)"));

    auto action = throughQueue (
        queue, ServerQueueActionDownloadMultipleItems (nullptr, {storeItem1, storeItem2}, nullptr));
    int calls = 0;
    action->progressCallback = [&calls] (ServerQueueAction*, double)
    {
        ++calls;
        return false;
    };

    EXPECT_EQ (action->perform (api(), nullptr), ServerOutcome::cancelled);
    // One call is enough: after the first false the callback is not asked again.
    EXPECT_EQ (calls, 1);

    // The files are not there, so the items' states say so.
    EXPECT_EQ (library.stateOf (storeItem1), ServerQueueDownloadState::none);
    EXPECT_EQ (library.stateOf (storeItem2), ServerQueueDownloadState::none);
    EXPECT_FALSE (destinationOf (storeItem1).exists());
}

/** The threads this process runs now (Linux: one entry per thread under /proc/self/task). */
static int countProcessThreads()
{
    // Gives 0 where this folder does not exist, which is why the test that uses it first requires
    // a number above zero.
    return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
}

// Compares thread counts around the creation of many idle actions. It checks for a small
// difference and not for zero, as other parts of the process may start a thread of their own in
// the meantime.
TEST (ServerQueueActionDownloadMultipleItemsThreads, WaitingActionsHoldNoThreadsAndCancelWithoutOne)
{
    // A selection of 100,000 files becomes about 800 actions waiting in the queue.
    const auto before = countProcessThreads();
    ASSERT_GT (before, 0);

    std::vector<std::unique_ptr<ServerQueueActionDownloadMultipleItems>> waiting;

    for (int i = 0; i < 800; ++i)
        waiting.push_back (std::make_unique<ServerQueueActionDownloadMultipleItems> (
            nullptr, std::vector<juce::Uuid>{itemA, itemB}, nullptr));

    // If each action started even one thread when built, the difference would be at least 800, far
    // above the limit of 8.
    EXPECT_LT (countProcessThreads() - before, 8) << "no pool is started before an action performs";

    // Cancelling or dropping an action that never performed has no pool to stop.
    EXPECT_FALSE (waiting.front()->cancel()) << "no library: the states cannot be read back";
    // Destroys all 800 actions without any of them having performed, so the destructor must cope
    // with a pool that was not created.
    waiting.clear();
    EXPECT_LT (countProcessThreads() - before, 8);
}

// Checks the fields taken from an item directly, without a queue or stored text in between. The
// tags are passed in by the caller and are not read from the item.
TEST (ServerQueueActionCreateItemFields, AreReadFromTheItemWithoutLocalBookkeeping)
{
    CloudItemNotifier notifier;
    LocalSampleDatabase library{juce::File(), juce::File(), nullptr, false, nullptr, &notifier};
    const juce::Uuid folderUuid, fileUuid, tag;
    svtest::insertLibraryRow (library.getDb(), folderUuid, SpecialUuids::rootItem, "Storage", true);
    // The last argument is the tempo; it is expected among the attributes as "bpm" further down.
    svtest::insertLibraryRow (library.getDb(), fileUuid, folderUuid, "kick.wav", false, 0, 128.0);
    svtest::insertLibraryRow (library.getDb(), juce::Uuid(), folderUuid, "Silent.wav", false, 0, 0.0);

    const auto file = CloudItem::forUuid (library, fileUuid);
    file.setAttribute ("format", "wav");
    file.setAttribute (DatabaseIds::fingerprint, "0123456789abcdef");
    file.setAttribute (DatabaseIds::donorFile, "/samples/kick.wav");

    const auto fields = ServerQueueActionCreateItem::fieldsFromItem (file, {tag});
    EXPECT_FALSE (fields.directory);
    EXPECT_EQ (fields.fileName, "kick.wav");
    EXPECT_EQ (fields.localFile, "/samples/kick.wav");
    EXPECT_EQ (fields.uuid, fileUuid);
    EXPECT_EQ (fields.parentUuid, folderUuid);
    EXPECT_EQ (fields.sha256, "0123456789abcdef");
    EXPECT_EQ (fields.tags, std::vector<juce::Uuid>{tag});
    EXPECT_EQ (fields.attributes.at ("format"), "wav");
    // Compared as a number, so the check does not depend on whether the tempo is written as "128"
    // or "128.0".
    EXPECT_EQ (fields.attributes.at ("bpm").getDoubleValue(), 128.0);
    EXPECT_EQ (fields.attributes.count ("fingerprint"), 0u) << "sent as sha256";
    EXPECT_EQ (fields.attributes.count ("_donorFile"), 0u) << "this machine's bookkeeping";

    // A folder has no local file, and a tempo of 0 is not sent.
    const auto folder = CloudItem::forUuid (library, folderUuid);
    // The folder is given a local path on purpose, so the empty localFile below must come from its
    // being a folder.
    folder.setAttribute (DatabaseIds::donorFile, "/samples");
    const auto folderFields = ServerQueueActionCreateItem::fieldsFromItem (folder, {});
    EXPECT_TRUE (folderFields.directory);
    EXPECT_TRUE (folderFields.localFile.isEmpty());
    EXPECT_EQ (folderFields.attributes.count ("bpm"), 0u);
}
