#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <vector>

class GenericApi;
class SimpleFileLogger;

//==============================================================================
/**
    The type numbers of the queued server edits. A number is stored in the `type` column of every
    queue row and decides which kind a row is rebuilt as, so a number, once used, keeps its
    meaning for as long as rows of it may exist on users' machines.
*/
namespace ServerQueueActionType
{
enum : int
{
    setTagOnItem = 1,
    createTag = 2,
    updateTag = 3,
    deleteTag = 4,
    removeTag = 5,
    createItem = 6,
    updateItem = 7,
    setAttribute = 8,
    removeItem = 9,
    downloadItem = 10,
    downloadMultipleItems = 11,
    bulkSetOrRemoveTag = 12,
    claimContent = 13,
    createCollection = 14,
    updateCollection = 15,
    deleteCollection = 16,
    addRemoveCollectionItems = 17,
    followCollection = 18,
    unfollowCollection = 19
};
} // namespace ServerQueueActionType

/** The priorities of queued server edits; each has its own processor thread, and within one the
    oldest edit goes first.
*/
namespace ServerQueuePriority
{
enum : int
{
    catalogue = 2, ///< the tag catalogue and collections
    downloads = 4, ///< downloads of items' files and content claims
    items = 8      ///< item tags, item attributes and cloud-storage items
};

/** The three priorities, highest first. */
inline constexpr int all[] = {catalogue, downloads, items};

/** True for 2, 4 and 8. */
constexpr bool isValid (int priority) noexcept
{
    return priority == catalogue || priority == downloads || priority == items;
}
} // namespace ServerQueuePriority

//==============================================================================
/**
    One local change that the web service must learn about, or one background download, as an
    entry of the persistent server queue.

    A creator builds a kind, hands it to the server queue and never touches it again. The queue
    writes serialise()'s tree into server_queue.db and destroys the object; later the processor
    of its priority rebuilds a fresh object from the stored row (ServerDiskQueue::createAction),
    performs it and destroys it. An action is therefore never performed in the form its creator
    built: everything perform() needs must be in the tree or be supplied by the rebuilding code.

    Stored tree conventions: uuids as dashed lower-case text (uuidToText()), read back with
    uuidFromText(); booleans and integers as juce::var values (an XML attribute "1" or "0" for a
    boolean). A property that is missing when reading gives an empty text, 0 or false, and the
    action is performed with those values: the server's answer decides.

    No operation throws.
*/
class ServerQueueAction
{
public:
    ServerQueueAction() = default;
    virtual ~ServerQueueAction();

    //==============================================================================
    /** A new tree holding everything needed to rebuild this action. Never fails. */
    virtual juce::ValueTree serialise() const = 0;

    /** Undoes the local traces of a queued action whose row is about to be dropped (the queued
        download state of an item, for instance). True when there was nothing to undo or it was
        undone; false when the action could not find what it should have undone.
    */
    virtual bool cancel() { return true; }

    /**
        Sends the change to the web service and answers the outcome code of the request
        (ServerOutcome::Code: 0 success, 1 failed, 2 rejected, 3 no connection, 4 cancelled).
        Runs on the processor thread of the action's priority.

        @param api       the cloud API client
        @param errorLog  the processor's server error log, for kinds whose failures the user
                         should be able to read later; may be null
    */
    virtual int perform (GenericApi& api, SimpleFileLogger* errorLog) = 0;

    /** The type number (ServerQueueActionType), 1 to 19. */
    virtual int getType() const = 0;

    /** The priority (ServerQueuePriority): 2, 4 or 8. */
    virtual int getPriority() const = 0;

    /** What the status bar shows while the action runs. */
    virtual juce::String getStatusText() const { return "Updating"; }

    //==============================================================================
    /** What the processor does with a row after perform() answered an outcome. */
    enum class RowFate
    {
        remove,     ///< done (success), or refused for good (rejected): sending it again cannot help
        retryLater, ///< the service failed or could not be reached: wait, then perform it again
        keep        ///< the work was stopped on purpose: the row stays for a later pass
    };

    /** The fate of a row by its action's outcome: 0 and 2 remove it, 4 keeps it, and 1, 3 or
        any unknown value leave it to be retried, so that no edit is lost to an unexpected code.
    */
    static RowFate getRowFate (int outcome) noexcept;

    /** Calls progressCallback with the fraction (0 to 1) when one is set. Answers the callback's
        answer, or true without a callback: false asks a running download to stop.
    */
    bool reportProgress (double fraction);

    //==============================================================================
    /** The text stored in the queue's `change` column: serialise()'s tree as an XML document
        with JUCE's default text format (declaration, lines wrapped at 60 characters, CR LF).
        A tree that cannot give XML (an invalid tree) gives an empty text.
    */
    juce::String toStoredText() const;

    /** The same for any tree. */
    static juce::String treeToStoredText (const juce::ValueTree& tree);

    /** The tree of a stored text; an invalid tree when the text holds no XML element. */
    static juce::ValueTree treeFromStoredText (const juce::String& storedText);

    //==============================================================================
    /** A uuid as stored in a tree: the dashed lower-case form, 8-4-4-4-12 hexadecimal digits. */
    static juce::String uuidToText (const juce::Uuid& uuid);

    /** A stored uuid: dashes are ignored; a missing or unreadable text gives the null uuid. */
    static juce::Uuid uuidFromText (const juce::var& storedValue);

    /** The item uuids of a list: one child per uuid (of the given type) holding the property
        "uuid", appended to the parent in vector order.
    */
    static void appendUuidChildren (juce::ValueTree& parent, const juce::Identifier& childType,
                                    const std::vector<juce::Uuid>& uuids);

    /** The "uuid" of every child of the tree, in child order, whatever the children's types. */
    static std::vector<juce::Uuid> readUuidChildren (const juce::ValueTree& parent);

    //==============================================================================
    /** The id of the action's queue row once rebuilt from it; -1 for an action built by a
        creator.
    */
    juce::int64 rowId = -1;

    /** Set by the processor before perform(): told the action and a progress fraction 0..1;
        answering false asks a running download to stop. Runs on the performing thread.
    */
    std::function<bool (ServerQueueAction*, double)> progressCallback;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ServerQueueAction)
};
