/*
 * Shows the tag catalogue as a tree and turns the user's changes into undoable edits. Notices from
 * the catalogue and the tag state cache end in one asynchronous rebuild, which refreshes the list
 * of visible tags, reads the catalogue into a short-lived snapshot, builds new items from it and
 * swaps the root. Creating and renaming open a panel whose save callback performs the edit and
 * then closes the panel; deleting performs its edit directly. The layout methods all derive from
 * whether that panel exists, so each opening or closing is followed by resized().
 */
#include "sv_tag_manager_view.h"

#include "sv_tag_manager_item.h"

#include <ui/sv_colour_scheme.h>

#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_message_manager.h>
#include <foundation/sv_notify.h>
#include <foundation/z_crash_submitter.h>
#include <sync/sv_undoable_tag_edits.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <algorithm>

namespace
{
/** The bus message that tells the tags dock a tag was made (it then shows unused tags). */
using TagCreated = SimpleMessageManager::MessageNoContent<61>;

zel::AppOptions* optionsOf (const SystemContext& services)
{
    return services.appOptions != nullptr ? services.appOptions : zel::getAppOptions();
}

// getDialogBounds() and getTreeTop() both use these values, so that the panel and the tree below
// it agree on where the panel's slot ends. The 190 px limit is for the slot; the panel itself is
// 10 px shorter.
constexpr int bottomMargin = 5;
constexpr int dialogTop = 5;
constexpr int maxDialogHeight = 190;
constexpr int dialogGap = 10;
} // namespace

//==============================================================================
bool SvTagManagerView::isFrameTag (const juce::Uuid& tag)
{
    return tag == SpecialUuids::tagTreeRoot || tag == SpecialUuids::tagTreeSystemLocation;
}

//==============================================================================
SvTagManagerView::TreeDisabledOverlay::TreeDisabledOverlay()
{
    // The overlay takes clicks itself, so they do not fall through to the tree underneath.
    setInterceptsMouseClicks (true, true);
}

void SvTagManagerView::TreeDisabledOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8)102));
}

//==============================================================================
SvTagManagerView::SvTagManagerView (const SystemContext& services)
    : tagStateCache (nullptr), catalogue (services.tagManager), shortcuts (services.tagShortcuts),
      serverQueue (services.serverQueue), database (services.localDatabase),
      tagLookAndFeel (services.tagLookAndFeel), messageBus (services.messageManager),
      options (optionsOf (services))
{
    setName ("Tag Manager");
    tree.setIndentSize (14);
    tree.setColour (juce::TreeView::backgroundColourId, juce::Colours::transparentBlack);
    tree.setColour (juce::TreeView::selectedItemBackgroundColourId, juce::Colours::transparentBlack);
    tree.setRootItemVisible (false);
    addAndMakeVisible (tree);

    // There is no cache here, so visibleTags stays empty and the default showUnusedTags = true is
    // what lets the tags through.
    rebuildTree();

    if (catalogue != nullptr)
        catalogue->addListener (this);
}

SvTagManagerView::SvTagManagerView (const SystemContext& services, svsdk::TagStateCache& cache)
    : tagStateCache (&cache), catalogue (services.tagManager), shortcuts (services.tagShortcuts),
      serverQueue (services.serverQueue), database (services.localDatabase),
      tagLookAndFeel (services.tagLookAndFeel), messageBus (services.messageManager),
      options (optionsOf (services))
{
    // Without any options the flag becomes false, replacing the member's default of true, and only
    // tags in use are shown.
    showUnusedTags = options != nullptr && (bool)options->getValue (SettingsKeys::show_unused_tags);

    setName ("Tag Manager");
    tree.setIndentSize (14);
    tree.setColour (juce::TreeView::backgroundColourId, juce::Colours::transparentBlack);
    tree.setColour (juce::TreeView::selectedItemBackgroundColourId, juce::Colours::transparentBlack);
    tree.setRootItemVisible (false);
    addAndMakeVisible (tree);

    // The list of tags in use is empty until the first rebuild, so this first tree shows tags
    // only while unused tags are shown; the first change of the catalogue or the cache fills it.
    rootItem = makeRootItem();
    tree.setRootItem (rootItem.get());

    if (catalogue != nullptr)
        catalogue->addListener (this);

    tagStateCache->addListener (this);
}

SvTagManagerView::~SvTagManagerView()
{
    cancelPendingUpdate();

    if (catalogue != nullptr)
        catalogue->removeListener (this);

    if (tagStateCache != nullptr)
        tagStateCache->removeListener (this);

    if (followedQuery != nullptr)
        followedQuery->removeListener (this);

    if (rootItem != nullptr)
        rootItem->clearSubItems();

    // The tree view keeps a plain pointer to its root and does not own it, so it must let go
    // before the root is deleted.
    tree.setRootItem (nullptr);
    rootItem.reset();
    overlay.reset();
    editDialog.reset();
    undoManager.clearUndoHistory();
}

//==============================================================================
void SvTagManagerView::setShowUnusedTags (bool shouldShow)
{
    if (showUnusedTags == shouldShow)
        return;

    showUnusedTags = shouldShow;
    rebuildTree();
}

void SvTagManagerView::followQuery (svsdk::SearchQuery* query)
{
    if (query == followedQuery)
        return;

    if (followedQuery != nullptr)
        followedQuery->removeListener (this);

    followedQuery = query;

    if (followedQuery != nullptr)
        followedQuery->addListener (this);

    // The change message is delivered later from the message loop, and several sent before then
    // arrive as one.
    sendChangeMessage();
}

bool SvTagManagerView::isTagShown (const juce::Uuid& tag) const
{
    // The binary search needs visibleTags sorted by Uuid's own ordering; in an unsorted list it
    // could miss tags that are present.
    return showUnusedTags || std::binary_search (visibleTags.begin(), visibleTags.end(), tag);
}

void SvTagManagerView::takeSnapshot()
{
    snapshot = {};

    if (catalogue == nullptr)
        return;

    // One pass over the catalogue gives every tag's children: asking the catalogue for the
    // children of each item would read the whole catalogue once per item.
    for (const auto& uuid : catalogue->getAllTags())
    {
        if (!catalogue->containsTag (uuid)) // removed by the download thread meanwhile
            continue;

        auto record = catalogue->getTag (uuid);
        // The parent id is read before the record is moved from on the next line, so these two
        // steps cannot be swapped. Two tags B and C with parent A give children[A] = {B, C}, in
        // the order the catalogue lists them and not by sortOrder.
        snapshot.children[record.parentId].push_back (uuid);
        snapshot.records.emplace (uuid, std::move (record));
    }
}

std::unique_ptr<SvTagManagerView::Item> SvTagManagerView::makeRootItem()
{
    takeSnapshot();
    // The snapshot is emptied as soon as the root is constructed, so items can read it only during
    // construction; code that runs later in an item's life finds it empty.
    auto root = std::make_unique<Item> (*this, SpecialUuids::tagTreeRoot, 40);
    snapshot = {};
    // The root has no row of its own, so its children show only while it is open.
    root->setOpen (true);
    return root;
}

void SvTagManagerView::rebuildTree()
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto state = tree.getOpennessState (true);

    // This comes before makeRootItem() because isTagShown() answers from this list; built the
    // other way round, the items would reflect the previous rebuild.
    if (tagStateCache != nullptr && catalogue != nullptr)
        visibleTags = catalogue->getTagsWithAncestors (tagStateCache->getAvailableTags());
    else
        visibleTags.clear();

    // The old items are deleted while the tree still owns them, so that their rows go with
    // them (the tree would keep a row that is being dragged, which would outlive its item).
    if (rootItem != nullptr)
        rootItem->clearSubItems();

    auto newRoot = makeRootItem();
    // The tree is pointed at the new root before the assignment below deletes the old one, so it
    // never holds a deleted item.
    tree.setRootItem (newRoot.get());
    rootItem = std::move (newRoot);

    // Restored once for the open branches and the selection, and again after the layout, so
    // that the scroll position applies to the new content's height.
    if (state != nullptr)
        tree.restoreOpennessState (*state, true);

    resized();

    if (state != nullptr)
        tree.restoreOpennessState (*state, true);
}

// Searches depth first, an item before its children, starting with the invisible root, so the top
// root's own id is found too. The cast relies on every sub-item being an Item. A returned pointer
// lasts only until the next rebuild, which replaces all items.
SvTagManagerView::Item* SvTagManagerView::findItem (const juce::Uuid& tag) const
{
    std::function<Item*(Item*)> search = [&] (Item* item) -> Item*
    {
        if (item->getTag().uuid == tag)
            return item;

        for (int i = 0; i < item->getNumSubItems(); ++i)
            if (auto* found = search (static_cast<Item*> (item->getSubItem (i))))
                return found;

        return nullptr;
    };

    return rootItem != nullptr ? search (rootItem.get()) : nullptr;
}

void SvTagManagerView::performEdit (juce::UndoableAction* edit)
{
    // Without a new transaction, consecutive edits would be grouped and undone together. The undo
    // manager owns the edit from perform() on, even when the edit fails, so callers must not keep
    // the pointer.
    undoManager.beginNewTransaction();
    undoManager.perform (edit);
}

//==============================================================================
void SvTagManagerView::createTagUnderSelection()
{
    if (tree.getNumSelectedItems() != 1)
        return;

    auto* selected = dynamic_cast<Item*> (tree.getSelectedItem (0));

    if (selected == nullptr)
        return;

    const auto parent = selected->getTag().uuid;

    if (isFrameTag (parent))
    {
        logAnalyticsEvent ("z_add_tag_view", __LINE__, Criticality::warning,
                           "cannot add tag to root or system location");
        return;
    }

    svsdk::SvTag record;
    // A default-constructed juce::Uuid is a new random id, not a null one, so the tag has its
    // final identity before the panel opens.
    record.uuid = juce::Uuid();
    record.parentId = parent;
    record.readOnly = false;
    record.hidden = false;
    record.sortOrder = 0;
    record.gridSortOrder = 0;
    // The rows may lag behind the catalogue until a pending rebuild runs, so the catalogue's
    // colour is preferred and the item's copy is only the fallback.
    record.colour = catalogue != nullptr ? catalogue->getTag (parent).colour : selected->getTag().colour;

    auto dialog = std::make_unique<TagEditMiniDialog> (*this, record);
    dialog->onSave = [this] (const svsdk::SvTag& saved)
    {
        // Closing deletes the panel and with it this function: only locals are used after it.
        auto& owner = *this;
        // The edit is made before the panel closes, because the saved record is passed by
        // reference and may belong to the panel.
        owner.performEdit (new UndoableCreateTag (saved, owner.serverQueue, owner.catalogue));
        owner.closeEditDialog();

        if (owner.messageBus != nullptr)
            owner.messageBus->post<TagCreated>();
    };

    showEditDialog (std::move (dialog));
}

void SvTagManagerView::showRenameDialog (const juce::Uuid& tag)
{
    if (catalogue == nullptr || !catalogue->containsTag (tag))
        return;

    const auto record = catalogue->getTag (tag);

    if (record.readOnly)
        return;

    auto dialog = std::make_unique<TagEditMiniDialog> (*this, record);
    // The record is captured by value: it is the "before" state of the edit, fixed when the panel
    // opens, and it stays valid even if the catalogue changes while the user types.
    dialog->onSave = [this, record] (const svsdk::SvTag& saved)
    {
        // Closing deletes the panel and with it this function: only locals are used after it.
        auto& owner = *this;
        owner.performEdit (new UndoableUpdateTag (record, saved, owner.serverQueue, owner.catalogue));
        owner.closeEditDialog();
        owner.resized();
        owner.triggerAsyncUpdate();
    };

    showEditDialog (std::move (dialog));
}

// Both refusals come before any change. A missing database skips the first check and a missing
// catalogue the second.
void SvTagManagerView::deleteTag (const svsdk::SvTag& tag)
{
    if (database != nullptr && database->isTagUsed (tag.uuid))
    {
        SvNotify::getInstance()->notify (0, 1, "You cannot delete a tag that is being used",
                                         "Remove the tag from all samples and other items before deleting it",
                                         0);
        return;
    }

    // The catalogue is asked and not the tree, since a hidden child has no row but would still
    // lose its parent.
    if (catalogue != nullptr && !catalogue->getChildTags (tag.uuid).empty())
    {
        SvNotify::getInstance()->notify (0, 1, "You cannot delete a tag with child tags",
                                         "Move or delete the child tag before deleting this tag.", 0);
        return;
    }

    performEdit (new UndoableDeleteTag (tag, serverQueue, catalogue));
    closeEditDialog();
    // The rebuild waits for the message loop, so a caller running inside a tree item returns
    // before that item is deleted.
    triggerAsyncUpdate();
}

void SvTagManagerView::showEditDialog (std::unique_ptr<TagEditMiniDialog> dialog)
{
    editDialog = std::move (dialog);
    overlay = std::make_unique<TreeDisabledOverlay>();
    // The order of adding sets the stacking: the overlay covers the tree, and the panel, added
    // after it, lies above the overlay and stays usable.
    addAndMakeVisible (*overlay);
    addAndMakeVisible (*editDialog);
    resized();
    // Focus comes last because a component can take it only once it is on screen.
    editDialog->getNameEditor().grabKeyboardFocus();
}

void SvTagManagerView::closeEditDialog()
{
    editDialog.reset();
    overlay.reset();
    // With the panel gone getTreeTop() returns 0, so this layout moves the tree back up. Calling
    // it with nothing open is harmless.
    resized();
}

//==============================================================================
void SvTagManagerView::searchQueryChanged()
{
    sendChangeMessage();
}

void SvTagManagerView::handleAsyncUpdate()
{
    rebuildTree();
}

void SvTagManagerView::tagsChanged()
{
    // Several notices before the message loop runs lead to a single rebuild.
    triggerAsyncUpdate();
}

void SvTagManagerView::availableTagsChanged (svsdk::TagStateCache&)
{
    triggerAsyncUpdate();
}

//==============================================================================
juce::Rectangle<int> SvTagManagerView::getDialogBounds() const
{
    // For a view 400 px high, height is 395 and the slot is limited to 190, so the panel starts at
    // y = 10 and is 180 high. A very low view gives 0, not a negative size.
    const auto height = juce::jmax (0, getHeight() - bottomMargin);
    const auto dialogHeight = juce::jlimit (0, maxDialogHeight, height - dialogTop);
    return {5, 10, juce::jmax (0, getWidth() - 10), juce::jmax (0, dialogHeight - 10)};
}

int SvTagManagerView::getTreeTop() const
{
    if (editDialog == nullptr)
        return 0;

    const auto height = juce::jmax (0, getHeight() - bottomMargin);
    // In the same 400 px view this is 5 + 190 + 10 = 205.
    return dialogTop + juce::jlimit (0, maxDialogHeight, height - dialogTop) + dialogGap;
}

juce::Rectangle<int> SvTagManagerView::getTreeBounds() const
{
    const auto height = juce::jmax (0, getHeight() - bottomMargin);
    const auto top = getTreeTop();
    const auto below = juce::jmax (0, height - top);
    // With the panel open at 400 px, below is 395 - 205 = 190, so the tree starts at y = 218 and
    // is 164 high; without it, it starts at 13 and is 369 high.
    return {17, top + 13, juce::jmax (0, getWidth() - 34), juce::jmax (0, below - 26)};
}

void SvTagManagerView::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::sidebarBg);
    g.setColour (SvColours::propertiesSidebarFilenameAndWaveformBg);
    // The rounded background reaches 5 px beyond the tree on each side, so it follows the tree
    // when the panel opens.
    g.fillRoundedRectangle (getTreeBounds().expanded (5).toFloat(), 3.0f);
}

void SvTagManagerView::resized()
{
    if (editDialog != nullptr)
        editDialog->setBounds (getDialogBounds());

    if (overlay != nullptr)
    {
        const auto height = juce::jmax (0, getHeight() - bottomMargin);
        const auto top = getTreeTop();
        // The overlay spans the full width from the tree's top to the bottom margin, so it dims
        // the rounded background as well as the rows.
        overlay->setBounds (0, top, getWidth(), juce::jmax (0, height - top));
    }

    tree.setBounds (getTreeBounds());
}
