#pragma once

#include <browser/sv_browser_actions.h>
#include <browser/sv_system_context.h>
#include <database/cloud_item.h>
#include <database/sv_performed_edit_hand_over.h>
#include <foundation/sv_thread_pool.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class AppStatusBarComponent;
class CloudItemSelectionProvider;
class EditCollectionDialog;
class LocalSampleDatabase;

//==============================================================================
/**
    The one place through which the user interface changes collections: adding items to a
    collection (a chosen one, the last one added to, a new one), removing them, favourites,
    creating, deleting, following and sharing collections, switching them between private and
    public, the edit dialog and the automatic covers. Every change is one of the collections'
    undoable edits; a sentence on the last change shows in the status strip for five seconds.

    The sample browser owns the one in use. Its background work runs on the application's thread
    pool and on the browser's operations over items; results come back to the message thread and
    are applied only while this object still exists. Message thread, apart from
    isInUserFavourites().
*/
class SvCollectionsUtils : public CollectionsUtils, private juce::Timer
{
public:
    /** Answers the browser's current selection source, or null when it has none. */
    using SelectionSource = std::function<CloudItemSelectionProvider*()>;

    /** @param services         the browser's services; copied, with this object as its
                                collections helper (the edit dialog saves through it)
        @param selectionSource  where addSelectionToCollection() finds the selected items
    */
    SvCollectionsUtils (const SystemContext& services, SelectionSource selectionSource);

    /** Closes an edit dialog it opened that is still open. Jobs still running finish on their
        own; their completions are skipped.
    */
    ~SvCollectionsUtils() override;

    //==============================================================================
    // CollectionsUtils
    /** Resolves the entries (library first, then the web service) on a pool thread and adds
        them there; the completion enters the additions in the undo history and reports them.
        Not started while the pool is shutting down.
    */
    void addCloudItemLiteToCollection (const SvCollectionRow& collection,
                                       const std::vector<CloudItemLite>& items) override;
    void addSelectionToCollection (const SvCollectionRow& collection, bool add) override;
    void addToLastCollection (const std::vector<CloudItemLite>& items) override;
    void addToNewCollection (const std::vector<CloudItemLite>& items) override;
    void addOrRemoveItems (const std::vector<CloudItem>& items, const SvCollectionRow& collection,
                           bool add) override;
    void setFavourite (const CloudItem& item, bool add) override;
    juce::Uuid createNewCollection() override;
    void confirmAndDeleteCollection (const juce::Uuid& collection) override;
    void setFollowing (const juce::Uuid& collection, bool follow) override;
    void toggleShared (const juce::Uuid& collection) override;
    void copySharingLink (const juce::Uuid& collection) override;
    void showEditDialog (const juce::Uuid& collection, int mode) override;
    void saveCollectionEdits (const juce::Uuid& collection, const juce::String& name,
                              const juce::String& description, const juce::Array<juce::Uuid>& tags,
                              const juce::String& imageName, bool userImage) override;
    void generateCoverImage (const juce::Uuid& collection) override;
    bool isInUserFavourites (const juce::Uuid& itemUuid) const override;

    //==============================================================================
    /** Puts a generated cover into the collection's row (nothing when the row is gone or
        already names that image).
    */
    void applyGeneratedCover (const juce::Uuid& collection, const juce::String& imageName);

    /**
        Whether count more items fit into the collection whose item database is given (null
        counts as empty). Removals (check false) always fit. A refusal logs the limit once per
        operation: the first refusal after the flag was cleared sets it.
    */
    static bool canAddItems (LocalSampleDatabase* collectionDatabase, int count, bool check,
                             std::atomic<bool>& limitWarningLogged);

    /**
        Tells about a change of the collection's items: a new automatic cover (unless it is the
        favourites list or has the user's own image), bus message 49, the collection remembered
        as the one last added to (also after removals), and the sentence in the status strip.
    */
    void notifyItemsChanged (int count, const juce::String& firstName, const SvCollectionRow& collection,
                             bool added);

    /** The sentence notifyItemsChanged() shows, e.g. "Kick and 2 other items were removed from Drums". */
    static juce::String describeChange (int count, const juce::String& firstName,
                                        const juce::String& collectionName, bool added);

    /** The status strip's entry; null when the services have no status strip. */
    AppStatusBarComponent* getStatusMessage() const noexcept { return statusMessage.get(); }

    /** The edit dialog this object opened, while it is open. */
    juce::Component* getEditDialog() const noexcept;

    /** Hides the status strip's sentence; the timer keeps running, and the next report restarts
        its wait.
    */
    void timerCallback() override;

    using juce::Timer::getTimerInterval;
    using juce::Timer::isTimerRunning;

    //==============================================================================
    /** The most items a collection holds. */
    static constexpr int maxItemsPerCollection = 10000;

    /** A background addition is cut into undoable steps of this many items plus one. */
    static constexpr int maxPendingItems = 50;

    /** How long the sentence on the last change stays in the status strip. */
    static constexpr int statusMessageMs = 5000;

    /** The option that remembers the collection last added to, as 32 lower-case hex digits. */
    static const juce::Identifier lastCollectionOption;

    class AutoGenerateCoverImageJob;
    class GetSharingUrlJob;
    class AddItemEntriesJob;
    class FollowCollectionJob;

private:
    //==============================================================================
    /** The items a background addition has collected for its next undoable step, and whether
        it has logged the limit; shared by its worker and its callbacks, never by two additions.
    */
    struct PendingBatch
    {
        juce::CriticalSection lock;
        std::vector<CloudItem> items; // guarded by lock
        std::atomic<bool> limitWarningLogged{false};
    };

    void showStatusText (const juce::String& text);
    void addEntriesOrSelection (const SvCollectionRow& row, const std::vector<CloudItemLite>& entries);
    bool canStartJobs() const;

    // The undo manager's side, on the message thread; without one the edits are only performed.
    void beginUndoStep (const juce::String& name);
    void perform (std::unique_ptr<juce::UndoableAction> action);
    void performAsNewStep (std::unique_ptr<juce::UndoableAction> action, const juce::String& name);

    static void flushBatch (PendingBatch& batch, const SvCollectionRow& row, bool add,
                            const SystemContext& services);

    SystemContext services;
    const SelectionSource selectionSource;
    std::unique_ptr<PerformedEditHandOver> editHandOver;
    std::unique_ptr<AppStatusBarComponent> statusMessage;
    juce::Component::SafePointer<juce::Component> editDialog;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SvCollectionsUtils)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvCollectionsUtils)
};
