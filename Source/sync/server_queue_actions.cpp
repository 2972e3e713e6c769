/*
 * Turns queued edits of cloud items, tags and collections into ValueTrees and into requests on a
 * GenericApi. An action's serialise() writes its arguments as properties and child trees; where a
 * fromTree() stands beside it, that reads the same names back, so the two have to change together.
 * perform() sends the request and returns the ServerOutcome as an int, which tells the caller
 * whether the edit went through. Creating an item is the one action here that needs several
 * requests in a fixed order and that also changes the local database. The collection actions share
 * one tree layout, and the download helpers look items up by uuid for the code that fetches files.
 */
#include "server_queue_actions.h"

#include "sv_account_information.h"
#include "sv_sync_ids.h"

#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/directory_information_cache.h>
#include <database/local_sample_database.h>
#include <database/sv_database_ids.h>
#include <foundation/sv_log_event.h>

namespace
{
/** Where the warnings of the cloud-storage kinds come from: the edits that queue them. */
constexpr const char* cloudStorageSource = "sv_undoable_db_actions";

// Gives uuids one spelling in the trees and in the requests; readUuid() turns the stored form
// back.
juce::String text (const juce::Uuid& uuid)
{
    return ServerQueueAction::uuidToText (uuid);
}

juce::Uuid readUuid (const juce::ValueTree& tree, const juce::Identifier& name)
{
    return ServerQueueAction::uuidFromText (tree.getProperty (name));
}

// Callers pass on the log they were given, which may be null; the line is then dropped.
void writeError (SimpleFileLogger* errorLog, const juce::String& line)
{
    if (errorLog != nullptr)
        errorLog->write (line);
}

// The line number is a parameter so that the event carries the caller's __LINE__ and not the one
// of this helper.
void postCloudStorageWarning (const juce::String& message, const juce::Uuid& item, int line)
{
    LogEvent ({}, Criticality::warning, message, cloudStorageSource, line).withUuid (item).post();
}
} // namespace

//==============================================================================
juce::ValueTree ServerQueueCollectionTree::write (const SvCollectionRow& row)
{
    // Tags and keywords each become one string joined with ";", so two tags are stored as
    // "<uuid>;<uuid>". read() splits at the same character.
    juce::StringArray tags;

    for (auto& tag : row.tags)
        tags.add (tag.toString()); // 32 lower-case digits, no dashes

    juce::ValueTree tree ("SvCollectionRow");
    tree.setProperty ("id", text (row.id), nullptr);
    tree.setProperty ("name", row.name, nullptr);
    tree.setProperty ("description", row.description, nullptr);
    tree.setProperty ("versionNumber", row.versionNumber, nullptr);
    tree.setProperty ("deleted", row.deleted, nullptr);
    tree.setProperty ("author", row.author, nullptr);
    tree.setProperty ("authorImageUrl", row.authorImageUrl, nullptr);
    // Several properties are named differently from their fields: updatedAt is "itemsUpdatedAt",
    // owned is "userOwned", imageUrl is "image" and position is "order". read() looks for exactly
    // these names, and a name changed on one side only would come back as 0, false or empty.
    tree.setProperty ("itemsUpdatedAt", row.updatedAt, nullptr);
    tree.setProperty ("userOwned", row.owned, nullptr);
    tree.setProperty ("shared", row.shared, nullptr);
    tree.setProperty ("tags", tags.joinIntoString (";"), nullptr);
    tree.setProperty ("keywords", row.keywords.joinIntoString (";"), nullptr);
    tree.setProperty ("image", row.imageUrl.get(), nullptr);
    tree.setProperty ("userImage", row.userImage, nullptr);
    tree.setProperty ("favourited", row.favourited, nullptr);
    tree.setProperty ("order", row.position, nullptr);
    return tree;
}

// Rebuilds a row without failing on gaps: a property the tree lacks is a void var, which casts to
// 0 or false and reads as an empty string. The casts also take values held as text, so "42"
// becomes 42 and "1" becomes true.
SvCollectionRow ServerQueueCollectionTree::read (const juce::ValueTree& tree)
{
    // Splits at every ";" with no special meaning for quotes, then drops the empty parts:
    // "kick;;snare" gives "kick" and "snare", and an empty string gives an empty list. The false
    // keeps parts that consist of spaces only.
    const auto split = [] (const juce::var& value)
    {
        juce::StringArray parts;
        parts.addTokens (value.toString(), ";", {});
        parts.removeEmptyStrings (false);
        return parts;
    };

    SvCollectionRow row;
    row.id = readUuid (tree, "id");
    row.name = tree["name"].toString();
    row.description = tree["description"].toString();
    row.versionNumber = (juce::int64)tree["versionNumber"];
    row.deleted = (bool)tree["deleted"];
    row.author = tree["author"].toString();
    row.authorImageUrl = tree["authorImageUrl"].toString();
    row.updatedAt = (juce::int64)tree["itemsUpdatedAt"];
    row.owned = (bool)tree["userOwned"];

    // Only the private and curated values are taken over as they are; any other number reads as
    // publicVisibility, so a row never holds a visibility outside these three.
    const auto shared = (int)tree["shared"];
    row.shared =
        (shared == SvCollectionRow::privateVisibility || shared == SvCollectionRow::curatedVisibility)
            ? shared
            : (int)SvCollectionRow::publicVisibility;

    // The tags were written with Uuid::toString() while the row's id went through uuidToText();
    // both are read back with uuidFromText().
    for (auto& tag : split (tree["tags"]))
        row.tags.push_back (ServerQueueAction::uuidFromText (tag));

    row.keywords = split (tree["keywords"]);
    row.imageUrl.set (tree["image"].toString());
    row.userImage = (bool)tree["userImage"];
    row.favourited = (bool)tree["favourited"];
    row.position = (int)tree["order"];
    return row;
}

//==============================================================================
bool ServerQueueDownloadState::updateFromFile (LocalSampleDatabase& database, const juce::Uuid& uuid)
{
    const auto item = CloudItem::forUuid (database, uuid);

    if (!item.isValid())
        return false;

    item.updateLocalFileFlag();
    return true;
}

// Asks the item for its path without checking that the item exists, so a caller that has to tell a
// missing item apart must look it up itself, as updateFromFile() does.
juce::File ServerQueueDownloadState::destinationOf (LocalSampleDatabase& database, const juce::Uuid& uuid)
{
    return CloudItem::forUuid (database, uuid).getFile();
}

//==============================================================================
juce::ValueTree ServerQueueItemTagAction::serialise() const
{
    // Setting and removing a tag store the same two uuids, so the type property is what tells the
    // two trees apart.
    juce::ValueTree tree ("n");
    tree.setProperty (SyncIds::type, getType(), nullptr);
    tree.setProperty (SyncIds::itemUuid, text (itemUuid), nullptr);
    tree.setProperty (SyncIds::tagUuid, text (tagUuid), nullptr);
    return tree;
}

std::unique_ptr<ServerQueueAction> ServerQueueActionSetTagOnItem::fromTree (const juce::ValueTree& tree)
{
    return std::make_unique<ServerQueueActionSetTagOnItem> (readUuid (tree, SyncIds::itemUuid),
                                                            readUuid (tree, SyncIds::tagUuid));
}

int ServerQueueActionSetTagOnItem::perform (GenericApi& api, SimpleFileLogger*)
{
    // The request takes a list of tags; a single edit sends a list of one.
    return api.addTagsToItem (text (itemUuid), juce::StringArray (text (tagUuid)));
}

std::unique_ptr<ServerQueueAction> ServerQueueActionRemoveTag::fromTree (const juce::ValueTree& tree)
{
    return std::make_unique<ServerQueueActionRemoveTag> (readUuid (tree, SyncIds::itemUuid),
                                                         readUuid (tree, SyncIds::tagUuid));
}

int ServerQueueActionRemoveTag::perform (GenericApi& api, SimpleFileLogger*)
{
    return api.removeTagsFromItem (text (itemUuid), juce::StringArray (text (tagUuid)));
}

//==============================================================================
juce::ValueTree ServerQueueTagCatalogueAction::serialise() const
{
    // The whole tag is stored for creating, updating and deleting alike, although a deletion sends
    // only the uuid. The type is added to the tree that tagToTree() made and separates the three.
    auto tree = svsdk::tagToTree (tag);
    tree.setProperty (SyncIds::type, getType(), nullptr);
    return tree;
}

int ServerQueueActionCreateTag::perform (GenericApi& api, SimpleFileLogger*)
{
    return api.createTag (text (tag.uuid), tag.name, text (tag.parentId), tag.colour.getARGB());
}

int ServerQueueActionUpdateTag::perform (GenericApi& api, SimpleFileLogger*)
{
    return api.updateTag (tag);
}

int ServerQueueActionDeleteTag::perform (GenericApi& api, SimpleFileLogger*)
{
    return api.deleteTag (text (tag.uuid));
}

//==============================================================================
ServerQueueActionCreateItem::ServerQueueActionCreateItem (LocalSampleDatabase* databaseToUse,
                                                          const Fields& itemFields,
                                                          SvAccountInformation* accountInformation)
    : fields (itemFields), database (databaseToUse), account (accountInformation)
{
}

// Takes a snapshot of the item as it is now: later changes to the item do not reach the fields. No
// account is passed here, so that argument keeps its default.
ServerQueueActionCreateItem::ServerQueueActionCreateItem (const CloudItem& item)
    : ServerQueueActionCreateItem (item.getDatabase(), fieldsFromItem (item, item.getTagUuids()))
{
}

// Copies what the creation needs out of the item. The tags come as a parameter of their own, so a
// caller can queue the item with other tags than the ones it holds at the moment.
ServerQueueActionCreateItem::Fields
ServerQueueActionCreateItem::fieldsFromItem (const CloudItem& item, const std::vector<juce::Uuid>& tags)
{
    Fields f;
    f.directory = item.isDirectory();
    f.fileName = item.getName();
    f.uuid = item.getUuid();
    f.parentUuid = item.getParentUuid();
    f.sha256 = item.getAttribute (DatabaseIds::fingerprint);
    f.tags = tags;

    // Only a path of its own is uploaded: a relative one would name a file wherever the program
    // happens to run.
    if (const auto donor = item.getAttribute (DatabaseIds::donorFile);
        !f.directory && juce::File::isAbsolutePath (donor))
        f.localFile = donor;

    // Names beginning with "_" stay behind, so "_x" is left out while "key" is copied. serialise()
    // and perform() apply the same test again, because fields can also come straight from a caller
    // or from a stored tree.
    for (const auto& [name, value] : item.getAttributes())
        if (!name.startsWithChar ('_'))
            f.attributes[name] = value.toString();

    // A tempo of 0 means none is known; the service would show it as a tempo.
    if (item.getAttributeDouble (DatabaseIds::bpm) != 0.0)
        f.attributes[DatabaseIds::bpm.toString()] = item.getAttribute (DatabaseIds::bpm);

    // The hash travels as the creation's own field.
    f.attributes.erase (DatabaseIds::fingerprint.toString());
    return f;
}

std::unique_ptr<ServerQueueAction>
ServerQueueActionCreateItem::fromTree (const juce::ValueTree& tree, LocalSampleDatabase* database,
                                       SvAccountInformation* accountInformation)
{
    Fields f;
    f.directory = (bool)tree["directory"];
    f.fileName = tree["fileName"].toString();
    f.localFile = tree["localFile"].toString();
    f.uuid = readUuid (tree, SyncIds::uuid);
    f.parentUuid = readUuid (tree, "parentUuid");
    f.sha256 = tree["sha256"].toString();

    // A tree without an "attr" child gives an invalid ValueTree, which has no children to walk, so
    // the attributes stay empty. The same holds for "tags" below.
    for (const auto& attribute : tree.getChildWithName ("attr"))
        f.attributes[attribute["key"].toString()] = attribute["value"].toString();

    for (const auto& tag : tree.getChildWithName ("tags"))
        f.tags.push_back (ServerQueueAction::uuidFromText (tag["value"]));

    return std::make_unique<ServerQueueActionCreateItem> (database, f, accountInformation);
}

juce::ValueTree ServerQueueActionCreateItem::serialise() const
{
    juce::ValueTree tree ("n");
    tree.setProperty (SyncIds::type, getType(), nullptr);
    tree.setProperty ("directory", fields.directory, nullptr);
    tree.setProperty ("fileName", fields.fileName, nullptr);
    tree.setProperty ("localFile", fields.localFile, nullptr);
    tree.setProperty (SyncIds::uuid, text (fields.uuid), nullptr);
    tree.setProperty ("parentUuid", text (fields.parentUuid), nullptr);
    tree.setProperty ("sha256", fields.sha256, nullptr);

    // The attributes are key and value pairs in child trees of their own, not properties of the
    // main tree, so an attribute called "fileName" cannot overwrite the action's own "fileName".
    juce::ValueTree attributes ("attr");

    for (const auto& [key, value] : fields.attributes)
    {
        // Names beginning with "_" belong to this machine.
        if (key.startsWithChar ('_'))
            continue;

        juce::ValueTree attribute ("attrib");
        attribute.setProperty ("key", key, nullptr);
        attribute.setProperty ("value", value, nullptr);
        attributes.appendChild (attribute, nullptr);
    }

    // The list is added even when it is empty; fromTree() then reads no attributes from it.
    tree.appendChild (attributes, nullptr);

    juce::ValueTree tags ("tags");

    for (auto& tag : fields.tags)
    {
        juce::ValueTree child ("uuid");
        child.setProperty ("value", text (tag), nullptr);
        tags.appendChild (child, nullptr);
    }

    tree.appendChild (tags, nullptr);
    return tree;
}

// Removes the item from the local database and answers whether it was still there. The callback
// runs only after a deletion and before the transaction ends. The database must not be null here,
// which perform() has checked before its first call.
bool ServerQueueActionCreateItem::deleteLocalItem (const std::function<void()>& whileInTransaction) const
{
    // Opened before the lookup, so that finding the item and deleting it belong to one
    // transaction.
    const ScopedTransaction transaction (database->getDb());
    const auto item = CloudItem::forUuid (database, fields.uuid);

    if (!item.isValid())
        return false;

    item.deleteFromDatabase();

    // Callers that have nothing to add pass no function; calling an empty std::function would
    // throw.
    if (whileInTransaction)
        whileInTransaction();

    return true;
}

// Runs in a fixed order: check the parent, make sure the data is on the service, create the item,
// send its tags, then tidy up locally. A refused upload or creation also deletes the local item.
// Other failures of these requests leave it alone, so a later run can start over. That works
// because each step can be repeated: if only the tags failed, the next run finds the data present,
// skips the upload, sends the creation again and then the tags.
int ServerQueueActionCreateItem::perform (GenericApi& api, SimpleFileLogger* errorLog)
{
    if (database == nullptr)
        return ServerOutcome::noConnection; // nothing to read the item from: keep the row

    // Without its parent on the service the item could never be placed; it is dropped here
    // rather than left as a local item that never reaches the cloud.
    if (!CloudItem::forUuid (database, fields.parentUuid).isValid())
    {
        const auto parentText = text (fields.parentUuid);
        // The answer separates two cases. If the item was still there, the callback has logged the
        // missing parent; if it was already gone, nothing was deleted and the line below says so.
        // Both end as rejected.
        const auto deleted = deleteLocalItem (
            [&]
            {
                LogEvent ({}, Criticality::warning,
                          "Missing parent during cloud storage upload, but child was still in DB.",
                          cloudStorageSource, __LINE__)
                    .withUuid (fields.uuid)
                    .withAdditionalData ("parent: " + parentText)
                    .post();
                api.log (0, "Missing parent during cloud storage upload. Item: " + fields.fileName + " :" +
                                text (fields.uuid) + " parent: " + parentText);
            });

        if (!deleted)
            api.log (0, "Source item removed before cloud storage upload. Item: " + fields.fileName);

        return ServerOutcome::rejected;
    }

    // A directory has no data of its own, so it goes straight to the creation.
    if (!fields.directory)
    {
        // Asks by hash first, so that data the service already holds is not sent again; the local
        // file is then not needed at all.
        const auto exists = api.cloudDataExists (fields.sha256);

        // A refused check is only logged: unlike a refused upload or creation, it does not delete
        // the local item.
        if (exists.outcome == ServerOutcome::rejected)
            LogEvent ({}, Criticality::warning, "Server rejected test to see if sha data present",
                      cloudStorageSource, __LINE__)
                .withAdditionalData (fields.sha256)
                .withFilename (fields.localFile)
                .post();

        if (exists.outcome != ServerOutcome::success)
            return exists.outcome;

        if (!exists.exists)
        {
            const auto uploaded = api.uploadCloudData (fields.sha256, fields.localFile);

            if (uploaded == ServerOutcome::rejected)
            {
                LogEvent ({}, Criticality::warning, "Server rejected adding item, removing from local db.",
                          cloudStorageSource, __LINE__)
                    .withFilename (fields.localFile)
                    .post();
                writeError (errorLog, "Could not upload " + fields.localFile);
                // The outcome is returned right after this, so no creation is attempted for data
                // the service refused.
                deleteLocalItem();
            }

            if (uploaded != ServerOutcome::success)
                return uploaded;
        }
    }

    // The names become juce::Identifiers, which must not be empty, hence the test for an empty key
    // beside the one for "_".
    GenericApi::ItemAttributes attributes;

    for (const auto& [key, value] : fields.attributes)
        if (key.isNotEmpty() && !key.startsWithChar ('_'))
            attributes[juce::Identifier (key)] = value;

    // The service keeps the data under the hash it was checked or uploaded with.
    const auto created =
        api.createCloudItemFull (text (fields.uuid), text (fields.parentUuid), fields.fileName, fields.sha256,
                                 {}, fields.directory, attributes);

    if (created == ServerOutcome::rejected)
    {
        LogEvent ({}, Criticality::warning, "Server could not add cloud item, removing from local db.",
                  cloudStorageSource, __LINE__)
            .withUuid (fields.uuid)
            .withAdditionalData (fields.fileName)
            .post();
        // The message names the local file, which is empty for a directory; the event above
        // carries the file name as well.
        writeError (errorLog, "Could not create " + fields.localFile + ", it has been removed.");
        deleteLocalItem();
        return created;
    }

    // Directories end here even on success: no tags are sent for them, the upload flag is not
    // touched and no refresh is asked for.
    if (created != ServerOutcome::success || fields.directory)
        return created;

    // Stays at success when there are no tags; otherwise the tag request alone decides what the
    // action returns, as the creation has already succeeded.
    int outcome = ServerOutcome::success;

    if (!fields.tags.empty())
    {
        juce::StringArray tags;

        for (auto& tag : fields.tags)
            tags.add (text (tag));

        // A failed tag request repeats the whole action later; the service takes the repeated
        // creation of an item it has as an update, so the item is not lost on the way.
        outcome = api.addTagsToItem (text (fields.uuid), tags);
    }

    // Created: the item no longer waits for its hash to be sent, also when only its tags failed.
    {
        const ScopedTransaction transaction (database->getDb());

        // The item is looked up afresh because it may have been deleted while the requests ran.
        // The flag is tested first so that an item without it is not written to.
        if (const auto item = CloudItem::forUuid (database, fields.uuid);
            item.isValid() && item.testFlagBit (CloudItemFlags::UPLOAD_WHEN_HASHED))
            item.setFlagBit (CloudItemFlags::UPLOAD_WHEN_HASHED, false);
    }

    // The storage figures of the account changed.
    if (account != nullptr)
        account->requestRefresh();

    // Returned only after the local steps, so a failed tag request still clears the flag and
    // refreshes the account.
    return outcome;
}

//==============================================================================
ServerQueueActionUpdateItem::ServerQueueActionUpdateItem (const CloudItem& item)
    : ServerQueueActionUpdateItem (item.getUuid(), item.getParentUuid(), item.getName())
{
}

std::unique_ptr<ServerQueueAction> ServerQueueActionUpdateItem::fromTree (const juce::ValueTree& tree)
{
    return std::make_unique<ServerQueueActionUpdateItem> (
        readUuid (tree, SyncIds::uuid), readUuid (tree, "parentUuid"), tree["fileName"].toString());
}

juce::ValueTree ServerQueueActionUpdateItem::serialise() const
{
    juce::ValueTree tree ("n");
    tree.setProperty (SyncIds::type, getType(), nullptr);
    tree.setProperty ("fileName", fileName, nullptr);
    tree.setProperty (SyncIds::uuid, text (uuid), nullptr);
    tree.setProperty ("parentUuid", text (parentUuid), nullptr);
    return tree;
}

// Sends the name and parent together, so both must hold the values the item should end up with,
// even when only one of them changed. A refusal is logged and the local item stays as it is, in
// contrast to a refused creation.
int ServerQueueActionUpdateItem::perform (GenericApi& api, SimpleFileLogger* errorLog)
{
    // The service's creation request also changes the name and parent of an item it has.
    const auto outcome = api.createCloudItem (text (uuid), text (parentUuid), fileName);

    if (outcome == ServerOutcome::rejected)
    {
        LogEvent ({}, Criticality::warning, "Server could not update cloud item.", cloudStorageSource,
                  __LINE__)
            .withUuid (uuid)
            .withAdditionalData (fileName)
            .post();
        writeError (errorLog, "Could not create modify " + fileName +
                                  " on the server. You may need to resync to the server.");
    }

    return outcome;
}

//==============================================================================
std::unique_ptr<ServerQueueAction> ServerQueueActionSetAttribute::fromTree (const juce::ValueTree& tree)
{
    return std::make_unique<ServerQueueActionSetAttribute> (readUuid (tree, SyncIds::itemUuid),
                                                            tree["key"].toString(), tree["value"].toString());
}

juce::ValueTree ServerQueueActionSetAttribute::serialise() const
{
    juce::ValueTree tree ("n");
    tree.setProperty ("key", key, nullptr);
    tree.setProperty ("value", value, nullptr);
    tree.setProperty (SyncIds::itemUuid, text (itemUuid), nullptr);
    return tree;
}

int ServerQueueActionSetAttribute::perform (GenericApi& api, SimpleFileLogger*)
{
    // Key and value go out as they are stored; the "_" test of the item creation is not applied
    // here.
    return api.setCloudItemField (text (itemUuid), key, value);
}

//==============================================================================
ServerQueueActionRemoveItem::ServerQueueActionRemoveItem (const CloudItem& item)
    : ServerQueueActionRemoveItem (item.getUuid(), item.getDatabase())
{
}

juce::ValueTree ServerQueueActionRemoveItem::serialise() const
{
    juce::ValueTree tree ("n");
    tree.setProperty (SyncIds::uuid, text (uuid), nullptr);
    return tree;
}

int ServerQueueActionRemoveItem::perform (GenericApi& api, SimpleFileLogger* errorLog)
{
    const auto outcome = api.deleteCloudItem (text (uuid));

    if (outcome == ServerOutcome::rejected)
    {
        // The name serves only the log line. It stays empty without a database or when the item is
        // no longer in it, which is likely once the local removal has been done.
        juce::String name;

        if (localDatabase != nullptr)
            if (const auto item = CloudItem::forUuid (localDatabase, uuid); item.isValid())
                name = item.getName();

        // Called directly from perform(), so __LINE__ points to this place in the log.
        postCloudStorageWarning ("Server could not remove cloud item. ", uuid, __LINE__);
        writeError (errorLog,
                    "Could not remove " + name + " on the server. You may need to resync to the server.");
    }

    // The storage figures of the account changed (or may have): let them follow.
    if (account != nullptr)
        account->requestRefresh();

    return outcome;
}

//==============================================================================
std::unique_ptr<ServerQueueAction> ServerQueueActionBulkSetOrRemoveTag::fromTree (const juce::ValueTree& tree)
{
    // The uuids are read from the tree's direct children, because serialise() appends them there
    // and not in a list of their own.
    return std::make_unique<ServerQueueActionBulkSetOrRemoveTag> (
        readUuidChildren (tree), readUuid (tree, SyncIds::tagUuid), (bool)tree["setTagFlag"]);
}

juce::ValueTree ServerQueueActionBulkSetOrRemoveTag::serialise() const
{
    juce::ValueTree tree ("n");
    tree.setProperty (SyncIds::type, getType(), nullptr);
    tree.setProperty (SyncIds::tagUuid, text (tagUuid), nullptr);
    // This flag is the direction of the edit: true sets the tag on all the items, false removes
    // it. A tree without it reads as false, that is, as a removal.
    tree.setProperty ("setTagFlag", setTagFlag, nullptr);
    appendUuidChildren (tree, "item", itemUuids);
    return tree;
}

int ServerQueueActionBulkSetOrRemoveTag::perform (GenericApi& api, SimpleFileLogger*)
{
    juce::StringArray items;

    for (auto& item : itemUuids)
        items.add (text (item));

    // One request covers the whole list, so there is one outcome for all items and not one for
    // each.
    return api.massTagItems (items, text (tagUuid), setTagFlag);
}

//==============================================================================
juce::ValueTree ServerQueueActionClaimContent::serialise() const
{
    juce::ValueTree tree ("claim_content");
    tree.setProperty ("item_uuid", text (uuid), nullptr);
    return tree;
}

int ServerQueueActionClaimContent::perform (GenericApi& api, SimpleFileLogger*)
{
    return api.addDemo (text (uuid));
}

//==============================================================================
juce::ValueTree ServerQueueActionCreateCollection::serialise() const
{
    // The row's own tree is the base and the type is added to it. write() uses no "type" property,
    // so nothing of the row is overwritten.
    auto tree = ServerQueueCollectionTree::write (row);
    tree.setProperty (SyncIds::type, getType(), nullptr);
    return tree;
}

int ServerQueueActionCreateCollection::perform (GenericApi& api, SimpleFileLogger*)
{
    return api.createCollection (row);
}

juce::ValueTree ServerQueueActionUpdateCollection::serialise() const
{
    auto tree = ServerQueueCollectionTree::write (row);
    tree.setProperty (SyncIds::type, getType(), nullptr);
    // The image file is an argument of the request and not part of the row, so
    // ServerQueueCollectionTree::read() does not return it; whoever rebuilds the action has to
    // read this property separately.
    tree.setProperty ("imageFile", imageFile, nullptr);
    return tree;
}

int ServerQueueActionUpdateCollection::perform (GenericApi& api, SimpleFileLogger*)
{
    return api.updateCollection (row, imageFile);
}

// Deleting, following and unfollowing need only the collection's uuid and share this layout; the
// type tells them apart.
juce::ValueTree ServerQueueCollectionUuidAction::serialise() const
{
    juce::ValueTree tree ("data");
    tree.setProperty (SyncIds::uuid, text (uuid), nullptr);
    tree.setProperty (SyncIds::type, getType(), nullptr);
    return tree;
}

int ServerQueueActionDeleteCollection::perform (GenericApi& api, SimpleFileLogger*)
{
    return api.deleteCollection (uuid);
}

int ServerQueueActionFollowCollection::perform (GenericApi& api, SimpleFileLogger*)
{
    return api.favouriteCollection (uuid);
}

int ServerQueueActionUnfollowCollection::perform (GenericApi& api, SimpleFileLogger*)
{
    return api.unfavouriteCollection (uuid);
}

// The items sit in a child named "uuids", unlike those of the bulk tag action, so that child is
// fetched first. A missing "adding" reads as false and makes the action a removal.
std::unique_ptr<ServerQueueAction>
ServerQueueActionAddRemoveCollectionItems::fromTree (const juce::ValueTree& tree)
{
    return std::make_unique<ServerQueueActionAddRemoveCollectionItems> (
        readUuid (tree, "collectionUuid"), readUuidChildren (tree.getChildWithName ("uuids")),
        (bool)tree["adding"]);
}

juce::ValueTree ServerQueueActionAddRemoveCollectionItems::serialise() const
{
    juce::ValueTree tree ("ServerQueueActionAddRemoveCollectionItems");
    tree.setProperty (SyncIds::type, getType(), nullptr);
    tree.setProperty ("adding", adding, nullptr);
    tree.setProperty ("collectionUuid", text (collectionUuid), nullptr);

    juce::ValueTree items ("uuids");
    // The uuids go into the nested list under the same names that the multiple download uses for
    // its own list.
    appendUuidChildren (items, "uuid_item", itemUuids);
    tree.appendChild (items, nullptr);
    return tree;
}

int ServerQueueActionAddRemoveCollectionItems::perform (GenericApi& api, SimpleFileLogger*)
{
    // The flag picks between two opposite requests with the same arguments, so one stored layout
    // serves both directions.
    return adding ? api.addItemsToCollection (collectionUuid, itemUuids)
                  : api.removeItemsFromCollection (collectionUuid, itemUuids);
}
