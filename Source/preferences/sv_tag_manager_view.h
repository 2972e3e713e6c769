#pragma once

#include <preferences/sv_tag_edit_mini_dialog.h>

#include <browser/sv_system_context.h>

#include <svsdk/sv_search_query.h>
#include <svsdk/sv_tag_manager.h>
#include <svsdk/sv_tag_state_holder.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <unordered_map>
#include <vector>

//==============================================================================
/**
    The "Tag Manager": the catalogue's tags as a tree, in which the user adds a tag to the
    followed search or excludes it, and creates, renames, recolours, moves and deletes user tags.

    Which tags it shows: with unused tags shown, every tag that is not hidden; otherwise the tags
    of its tag state cache (the tags in use) and their ancestors. Hidden tags never show, nor do
    their children. Siblings follow their sortOrder. The top level holds the children of both
    frame tags of the catalogue (the top root, below which the user's own tags' parent lies, and
    the system location, below which the categories lie); neither frame tag is a row.

    The tree is rebuilt as a whole (rebuildTree()), keeping the open branches, the selection and
    the scroll position: at once when the show-unused flag changes, asynchronously after a change
    of the catalogue or of the cache.

    Every change is an undoable tag edit performed through the view's own undo manager, so it
    reaches the catalogue at once and the web service through the sync queue. Creating and
    renaming go through the edit panel (TagEditMiniDialog), shown above the tree while a dimming
    overlay keeps the tree from being clicked.

    Message thread only, except that the catalogue's notice may arrive on any thread: it only
    triggers the asynchronous rebuild.
*/
class SvTagManagerView : public juce::Component,
                         public juce::DragAndDropContainer,
                         public svsdk::SearchQuery::Listener,
                         public juce::ChangeBroadcaster,
                         public juce::AsyncUpdater,
                         public TagEditMiniDialog::Owner,
                         private svsdk::TagManager::Listener,
                         private svsdk::TagStateCache::Listener
{
public:
    class Item;

    /** Dims the tree while the edit panel is open and swallows the clicks meant for it. */
    class TreeDisabledOverlay : public juce::Component
    {
    public:
        TreeDisabledOverlay();

        /** @internal */
        void paint (juce::Graphics& g) override;
    };

    //==============================================================================
    /** Every tag of the services' catalogue that is not hidden (there is no cache to narrow it).
        Every service may be null: without a catalogue the tree is empty, without a queue edits
        stay local, without a database no tag counts as used.
    */
    explicit SvTagManagerView (const SystemContext& services);

    /** The tags of the cache and their ancestors, or every tag while "show_unused_tags" (read
        from the services' options, the process-wide store when they name none) is on. The cache
        must outlive the view.
    */
    SvTagManagerView (const SystemContext& services, svsdk::TagStateCache& tagStateCache);

    /** Stops listening, then deletes the tree's items, the overlay, the panel and the edits. */
    ~SvTagManagerView() override;

    //==============================================================================
    /** Shows every tag (true) or only those in use (false); a new value rebuilds the tree at
        once, the current value does nothing.
    */
    void setShowUnusedTags (bool shouldShow);

    bool isShowingUnusedTags() const noexcept { return showUnusedTags; }

    /** Makes the rows edit another search query (null: none), leaving the previous one, and
        tells the change listeners (the rows repaint). Following the query already followed does
        nothing. The query must outlive the view or be replaced before it goes.
    */
    void followQuery (svsdk::SearchQuery* query);

    svsdk::SearchQuery* getFollowedQuery() const noexcept { return followedQuery; }

    /** Reads the catalogue and the cache again and replaces every item, keeping the open
        branches, the selection and the scroll position.
    */
    void rebuildTree();

    //==============================================================================
    /** Opens the edit panel for a new tag below the one selected tag, with an empty name and
        the parent's colour; SAVE creates it, closes the panel and posts message 61. Nothing
        happens unless exactly one tag is selected; below the frame tags it only logs a warning.
    */
    void createTagUnderSelection();

    /** Opens the edit panel for the tag as the catalogue holds it now; SAVE changes it from that
        record to the saved one. A read-only (or unknown) tag is refused.
    */
    void showRenameDialog (const juce::Uuid& tag);

    /** Deletes the tag, unless an item carries it or the catalogue knows a child of it (shown
        or not): then the user is told why and nothing changes.
    */
    void deleteTag (const svsdk::SvTag& tag);

    /** Deletes the edit panel and the overlay when present, then lays the view out. */
    void closeEditDialog() override;

    /** The catalogue; null when the view has none. */
    svsdk::TagManager* getTagCatalogue() override { return catalogue; }

    //==============================================================================
    /** The tags of the cache with all their ancestors at the last rebuild, in byte order; empty
        before the first rebuild and for a view without a cache.
    */
    const std::vector<juce::Uuid>& getVisibleTags() const noexcept { return visibleTags; }

    /** True for the two frame tags (the top root and the system location), which take no new
        tags and no drops.
    */
    static bool isFrameTag (const juce::Uuid& tag);

    /** True when a tag passes the show-unused choice (the flag, else the visible list). */
    bool isTagShown (const juce::Uuid& tag) const;

    juce::TreeView& getTree() noexcept { return tree; }

    /** The item of a tag in the current tree, or null. */
    Item* findItem (const juce::Uuid& tag) const;

    /** Holds every edit the view performed, for the view's lifetime. */
    juce::UndoManager& getUndoManager() noexcept { return undoManager; }

    /** The open edit panel and its overlay, or null. */
    TagEditMiniDialog* getEditDialog() const noexcept { return editDialog.get(); }
    TreeDisabledOverlay* getOverlay() const noexcept { return overlay.get(); }

    /** The services the rows read. Each may be null. */
    TagShortcutMap* getTagShortcuts() const noexcept { return shortcuts; }
    SvTagLookAndFeel* getTagLookAndFeel() const noexcept { return tagLookAndFeel; }
    ServerQueue* getServerQueue() const noexcept { return serverQueue; }
    zel::AppOptions* getOptions() const noexcept { return options; }

    /** Performs a tag edit (which it takes) as a transaction of its own. */
    void performEdit (juce::UndoableAction* edit);

    /** Where the tree lies, below the panel while one is open. */
    juce::Rectangle<int> getTreeBounds() const;

    //==============================================================================
    /** Tells the change listeners (the rows repaint). */
    void searchQueryChanged() override;

    /** @internal */
    void handleAsyncUpdate() override;
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

private:
    /** The catalogue read once per rebuild, so that building the items asks it nothing more. */
    struct Snapshot
    {
        std::unordered_map<juce::Uuid, svsdk::SvTag> records;
        std::unordered_map<juce::Uuid, std::vector<juce::Uuid>> children;
    };

    void tagsChanged() override;
    void availableTagsChanged (svsdk::TagStateCache& cache) override;

    void takeSnapshot();
    std::unique_ptr<Item> makeRootItem();
    void showEditDialog (std::unique_ptr<TagEditMiniDialog> dialog);
    juce::Rectangle<int> getDialogBounds() const;
    int getTreeTop() const;

    svsdk::TagStateCache* const tagStateCache;
    std::vector<juce::Uuid> visibleTags;
    svsdk::TagManager* const catalogue;
    std::unique_ptr<TagEditMiniDialog> editDialog;
    TagShortcutMap* const shortcuts;
    ServerQueue* const serverQueue;
    juce::UndoManager undoManager;
    std::unique_ptr<TreeDisabledOverlay> overlay;
    juce::TreeView tree;
    LocalSampleDatabase* const database;
    SvTagLookAndFeel* const tagLookAndFeel;
    svsdk::SearchQuery* followedQuery = nullptr;
    bool showUnusedTags = true;
    SimpleMessageManager* const messageBus;
    zel::AppOptions* const options;

    Snapshot snapshot; // filled only while a rebuild makes the items
    std::unique_ptr<Item> rootItem;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvTagManagerView)
};
