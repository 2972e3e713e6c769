#pragma once

#include <browser/sv_system_context.h>
#include <database/cloud_item.h>
#include <database/sv_user_content_interface.h>
#include <ui/fast_tree_view.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class CloudItemSelectionProvider;
class ResultsCellRenderer;
class SvTreeItem;
class UserContentQueue;

//==============================================================================
/**
    What the items of the library tree need from the tree that shows them: its services, view,
    column header and cell renderer, its layout settings, its filter, and the places where an
    item hands events back (menu, selection, the results pane's refresh).

    The library tree implements it; tests implement it with a plain view. Everything here is
    called on the message thread, but for getProductTitle().
*/
class SvTreeItemHost
{
public:
    virtual ~SvTreeItemHost();

    /** The services record: the library database, options, tag catalogue, background
        operations and user content.
    */
    virtual const SystemContext& getServices() const = 0;

    /** The view the items are shown in. */
    virtual FastTreeView& getTreeView() = 0;

    /** The column header shared by the rows; its first sorted column orders the sub-items. */
    virtual juce::TableHeaderComponent& getTableHeader() = 0;

    /** Paints and supplies the cells of the rows and names the columns' tag groups and
        attributes.
    */
    virtual ResultsCellRenderer& getCellRenderer() = 0;

    //==============================================================================
    /** True while a results pane beside the tree shows the files: the tree shows folders only. */
    virtual bool isDoublePaneView() const { return false; }

    /** The row height of the double-pane layout. */
    virtual int getDoublePaneRowHeight() const { return 20; }

    /** True while packs below the root with fewer than six files are left out. */
    virtual bool isHidingSmallPacks() const { return false; }

    /** The width of the header's visible columns: the row width of the plain layout. */
    virtual int getTotalColumnWidth();

    /** Keeps, in order, only the child uuids the tree's filter lets through; the default (no
        filter) keeps all.
    */
    virtual void filterChildUuids (std::vector<juce::Uuid>& childUuids) const;

    /** True while filterChildUuids() may leave children out. */
    virtual bool isFilteringChildren() const { return false; }

    /** A folder whose figure in the count cache reaches this many files opens in two steps: its
        children are read and ordered on a pool thread, the first screen of them is shown first
        and the rest follow in slices. 2,000 by default.
    */
    virtual int getBackgroundLoadThreshold() const { return defaultBackgroundLoadThreshold; }

    static constexpr int defaultBackgroundLoadThreshold = 2000;

    //==============================================================================
    /** A right click on an item's row. */
    virtual void showItemMenu (SvTreeItem& item, const juce::MouseEvent& e);

    /** An item's selection changed. */
    virtual void treeItemSelectionChanged (SvTreeItem& item, bool isNowSelected);

    /** Starts (or restarts) the results pane's refresh timer with this interval. */
    virtual void startResultsRefreshTimer (int intervalMs);

    /** How often the results pane has retried its refresh; lengthens the refresh interval. */
    virtual int getResultsPaneRetryCount() const { return 0; }

    /** A key pressed on a row component; true when the tree used it. */
    virtual bool handleTypeaheadKey (const juce::KeyPress& key);

    /** Things were dropped onto an item: the target folder and what was dropped. The default
        does nothing.
    */
    virtual void handleDrop (const CloudItem& target, std::vector<CloudItemDropEntry> entries);

    //==============================================================================
    /** The title of a catalogue product, for items that show their product's name; empty when
        unknown. Also called on a pool thread while a large folder's children are ordered there,
        so an implementation must be safe to call from any thread.
    */
    virtual juce::String getProductTitle (int productId) const;

    /** The account's storage use ("1.50 Gb (15%)"), shown after the cloud storage folder in the
        double-pane layout; empty when unknown.
    */
    virtual juce::String getStorageUsageText() const { return {}; }

    /** The queue that the user-content worker analyses files from; null without user content. */
    virtual UserContentQueue* getUserContentQueue() const;

    /** Opens a loop-editor session file in the audition player's editor; set by the browser
        while its player has an editor session. Unset, session files are not opened.
    */
    std::function<void (const juce::File&)> openSessionFile;

    /** The sample browser's current selection provider, the source of library items dragged
        onto the tree; set by the browser. Unset or answering null, a drag brings what the
        dragging tree view has selected.
    */
    std::function<CloudItemSelectionProvider*()> browserSelection;

    /** The product-title lookup above as a function, for CloudItem::getTitle(). */
    std::function<juce::String (int)> getProductTitleFunction() const;
};
