#pragma once

#include <zel/zel_app_options.h>

#include <zel/zel_app_options.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class FastTreeView;

//==============================================================================
/**
    One item of a FastTreeView. The view paints the item's row itself (paintItem()); an item
    gets a component of its own only when it asks for one (createItemComponent()), and only while
    its row is visible.

    Each item caches its layout: the top of its row, its own height and width, and the height,
    width and number of rows of its shown sub-tree. The view recomputes these before any paint,
    hit test or row lookup, so lookups descend by these totals instead of walking every row.

    Message thread only. Items delete their sub-items.
*/
class FastTreeViewItem
{
public:
    FastTreeViewItem();

    /** Deletes the sub-items. */
    virtual ~FastTreeViewItem();

    //==============================================================================
    /** Whether the item can have sub-items: such items get an open/close button. */
    virtual bool mightContainSubItems() = 0;

    /** The name that identifies the item among its siblings in openness states and paths. */
    virtual juce::String getUniqueName() const;

    /** Called when the item opens or closes. */
    virtual void itemOpennessChanged (bool isNowOpen);

    /** Completes, before returning, a load of the sub-items that an opening started and that is
        still arriving in parts, so that a caller who opens the item and reads its sub-items at
        once sees them all. Path look-ups and openness restores call it after opening; the
        default has nothing to complete.
    */
    virtual void ensureSubItemsLoaded();

    /** The width of the item's row; negative makes it as wide as the view. */
    virtual int getItemWidth() const;

    /** The height of the item's row. */
    virtual int getItemHeight() const;

    virtual bool canBeSelected() const;

    /** A component placed over the row while the row is visible; none by default. */
    virtual std::unique_ptr<juce::Component> createItemComponent();

    /** Paints the row, origin at the row's top-left (past the indent). */
    virtual void paintItem (juce::Graphics& g, int width, int height);

    /** Paints the open/close button in the indent area; the look and feel's plus/minus box. */
    virtual void paintOpenCloseButton (juce::Graphics& g, const juce::Rectangle<float>& area,
                                       juce::Colour backgroundColour, bool isMouseOver);

    /** A click on the row; the event is relative to the row's top-left. */
    virtual void itemClicked (const juce::MouseEvent& e);

    /** A double click on the row: opens or closes an item that might contain sub-items. */
    virtual void itemDoubleClicked (const juce::MouseEvent& e);

    virtual void itemSelectionChanged (bool isNowSelected);

    /** Called when the item joins or leaves a view (null). */
    virtual void ownerViewChanged (FastTreeView* newOwner);

    virtual juce::String getTooltip();

    /** What an internal drag of the item carries; void or empty text means it cannot be dragged. */
    virtual juce::var getDragSourceDescription();

    virtual bool isInterestedInFileDrag (const juce::StringArray& files);
    virtual void filesDropped (const juce::StringArray& files, int insertIndex);
    virtual bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& details);
    virtual void itemDropped (const juce::DragAndDropTarget::SourceDetails& details, int insertIndex);

    //==============================================================================
    /** Adds (and takes ownership of) an item; insertPosition -1 appends it. */
    void addSubItem (FastTreeViewItem* newItem, int insertPosition = -1);

    /** Removes and deletes the sub-item at the index; an index out of range does nothing. */
    void removeSubItem (int index);

    /** Deletes every sub-item, the last first. */
    void clearSubItems();

    /** A three-way order of items: negative when the first goes before the second. */
    using ItemOrder = std::function<int (FastTreeViewItem*, FastTreeViewItem*)>;

    /**
        Adds (and takes ownership of) items in one pass: both the new items and the sub-items must
        already be in the given order. Each new item goes after the sub-items that compare equal
        to it. One change under the view's node lock and one recalculation, however many items
        come, so a large child list costs a linear merge rather than one shifting insertion per
        item. New items that are open are told so afterwards.
    */
    void mergeSubItems (std::vector<FastTreeViewItem*> sortedNewItems, const ItemOrder& order);

    /** Removes and deletes, in one pass under the node lock, the sub-items the test picks (the
        test must not change the sub-items); answers how many went.
    */
    int removeSubItemsIf (const std::function<bool (FastTreeViewItem&)>& shouldRemove);

    /** Reorders the sub-items by the order (equal items may change places), under the node lock. */
    void sortSubItems (const ItemOrder& order);

    /** Reorders the sub-items by a sort of the caller's, which is given the sub-items as a list
        and must only permute it (a list that is not the same items in another order changes
        nothing). The sort runs outside the node lock; only the new order is written under it.
    */
    void reorderSubItems (const std::function<void (std::vector<FastTreeViewItem*>&)>& reorder);

    /** The sub-item at the index, or null when out of range. */
    FastTreeViewItem* getSubItem (int index) const noexcept;
    int getNumSubItems() const noexcept;

    FastTreeViewItem* getParentItem() const noexcept { return parentItem; }

    /** The top-most ancestor (the item itself when it has no parent). */
    FastTreeViewItem* getTopLevelItem() noexcept;

    FastTreeView* getOwnerView() const noexcept { return ownerView; }

    /** The top-most ancestor; the item itself when it has no parent. */
    FastTreeViewItem* getRoot() noexcept { return getTopLevelItem(); }

    /** With recurse set and the item open with sub-items, its first sub-item; otherwise the next
        sibling; after the last sibling, the parent's next visible item without recursion; null
        at the top.
    */
    FastTreeViewItem* getNextVisibleItem (bool recurse) const noexcept;

    /** The item whose own row holds the offset y from this item's top (as last laid out); null
        for a y outside the item's total height or in a closed part. Descends by binary search.
    */
    FastTreeViewItem* findItemAtOffset (int offsetFromTop) noexcept;

    /** Appends the item when selected, then the selected items of every sub-item, in order
        (open or not).
    */
    void collectSelectedItems (juce::Array<FastTreeViewItem*>& items);

    //==============================================================================
    void setOpen (bool shouldBeOpen);

    /** Open when the openness is 2, or when it is 0 and the view opens items by default. */
    bool isOpen() const noexcept;

    /** 0 follows the view's default, 1 closed, 2 open. */
    void setOpenness (int newOpenness);
    int getOpenness() const noexcept { return openness; }

    /** Whether the item and every item below it are open. */
    bool isFullyOpen() const noexcept;

    //==============================================================================
    void setSelected (bool shouldBeSelected, bool deselectOtherItemsFirst);
    bool isSelected() const noexcept { return selected; }

    /** Deselects this item and its whole sub-tree except the given item. */
    void deselectAllRecursively (FastTreeViewItem* itemToIgnore);

    /** Draws the row one indent further left than its indent (over the open/close button). */
    void setDrawsInLeftMargin (bool canDraw) noexcept { drawsInLeftMargin = canDraw; }

    /** Draws the row to the right edge of the view whatever its width. */
    void setDrawsInRightMargin (bool canDraw) noexcept { drawsInRightMargin = canDraw; }

    //==============================================================================
    /** The row's rectangle in content coordinates, or relative to the view's visible top-left. */
    juce::Rectangle<int> getItemPosition (bool relativeToViewTopLeft) const;

    /** The row number of the item, or of its top-most closed ancestor when it is hidden. */
    int getRowNumberInTree() const;

    /** The rows the item and its open sub-tree take. */
    int getNumRowsShown() const;

    /** The n-th shown row of the item's sub-tree (0 is the item itself); null past the end. */
    FastTreeViewItem* getVisibleItem (int n) const;

    /** The n-th selected item of the sub-tree, depth first. */
    FastTreeViewItem* getSelectedItemWithIndex (int n);

    /** The selected items of the sub-tree down to a depth (-1: all). */
    int countSelectedItems (int depth = -1) const;

    int getIndexInParent() const noexcept;
    bool isLastOfSiblings() const noexcept;

    /** "/" plus the unique name ("/" replaced by "\") for each item from the root down. */
    juce::String getItemIdentifierString() const;

    /** The item of the sub-tree with this identifier path, opening the items on the way. */
    FastTreeViewItem* findItemByPath (const juce::String& identifierPath);

    /** "OPEN" or "CLOSED" with the sub-items' states; may return none when canReturnNone is set
        and the item follows the view's default.
    */
    std::unique_ptr<juce::XmlElement> getOpennessState (bool canReturnNone) const;

    /** Opens and closes the item and its sub-items as the state records. Sub-items are matched
        to the child elements by unique name, in order (equal names take the elements in turn);
        those no element names go back to the view's default openness.
    */
    void restoreOpennessState (const juce::XmlElement& state);

    /** Saves an item's openness when made and puts it back when it goes. */
    class OpennessRestorer
    {
    public:
        explicit OpennessRestorer (FastTreeViewItem& itemToRestore);
        ~OpennessRestorer();

    private:
        FastTreeViewItem& item;
        std::unique_ptr<juce::XmlElement> oldOpenness;
        JUCE_DECLARE_NON_COPYABLE (OpennessRestorer)
    };

    /** The item itself, or its top-most ancestor that is closed (which hides it). */
    FastTreeViewItem* getDeepestOpenParentItem() noexcept;

    /** Lays out the item at newY and its shown sub-items below it: y, heights and widths. */
    void updatePositions (int newY);

    /** Tells the view that the shape of the tree changed. */
    void treeHasChanged() const;

    /** The number taken from a global counter when the item was made. */
    int getUid() const noexcept { return uid; }

private:
    friend class FastTreeView;

    int getIndentX() const noexcept;
    int getDepth() const noexcept;
    bool isShownInTree() const noexcept;
    void setOwnerView (FastTreeView* newOwner);
    void resetPositions();
    void layOut (int& yPosition, int& rowNumber);
    FastTreeViewItem* findItemAtY (int targetY) noexcept;
    FastTreeViewItem* findItemOnRow (int targetRow) noexcept;
    FastTreeViewItem* findVisibleItemByCounting (int& n);
    FastTreeViewItem* findSelectedRecursively (int& n);
    void addSelectedRecursively (juce::Array<FastTreeViewItem*>& items);
    void paintRecursively (juce::Graphics& g, int viewWidth);
    void restoreToDefaultOpenness();
    void repaintRow() const;
    void addToSelectedCounts (int delta) noexcept;
    bool isInSubTreeOf (const FastTreeViewItem* ancestor) const noexcept;
    FastTreeViewItem* getOnlySelectedItemHint() const noexcept;

    FastTreeView* ownerView = nullptr;
    FastTreeViewItem* parentItem = nullptr;
    juce::OwnedArray<FastTreeViewItem> subItems;
    int y = 0, itemHeight = 0, totalHeight = 0, itemWidth = 0, totalWidth = 0;
    int rowNumber = 0, totalRows = 1;
    int selectedInSubTree = 0; // this item and every item below it that is selected
    const int uid;
    bool selected = false, drawsInLeftMargin = false, drawsInRightMargin = false;
    unsigned int openness : 2;

    JUCE_DECLARE_WEAK_REFERENCEABLE (FastTreeViewItem)
    JUCE_DECLARE_NON_COPYABLE (FastTreeViewItem)
};

//==============================================================================
/** An empty marker type for the viewport of a FastTreeView. */
struct FastTreeViewportBase
{
    virtual ~FastTreeViewportBase() = default;
};

//==============================================================================
/**
    The application's tree widget for large trees. It keeps the whole item tree but paints only
    the rows that meet the visible area, directly from the items, inside one content component:
    opening an item, scrolling or selecting creates no components. Indent 14 pixels per level.

    Selection with Shift and Ctrl, keyboard navigation, drag and drop onto items with insert
    points, and openness state as XML (with the scroll position and the selected paths) follow
    the toolkit's tree view. An item drag turns into an external drag (continueExternalDrag,
    finishExternalDrag) when Ctrl or Alt is held or the pointer has left the application's
    windows for more than 350 ms. The scroll bars follow the option "scrollbar_style".

    Colours: the toolkit tree view's identifiers (background, lines, drag-and-drop indicator,
    selected item background). Message thread only; the node lock makes a change of sub-items
    atomic with respect to a recalculation.
*/
class FastTreeView : public juce::Component,
                     public juce::SettableTooltipClient,
                     public juce::DragAndDropTarget,
                     public juce::FileDragAndDropTarget,
                     private zel::AppOptions::Listener
{
public:
    enum ColourIds
    {
        backgroundColourId = 0x1000500,
        linesColourId = 0x1000501,
        dragAndDropIndicatorColourId = 0x1000502,
        selectedItemBackgroundColourId = 0x1000503
    };

    /** Builds the viewport and content, applies "scrollbar_style" and listens to the options
        store (the application's own when none is given).
    */
    explicit FastTreeView (zel::AppOptions* optionsStore, const juce::String& name = {});
    ~FastTreeView() override;

    /** Called while an item drag continues outside the application. */
    std::function<void (const juce::MouseEvent&)> continueExternalDrag;

    /** Called when the mouse is released after an external drag. */
    std::function<void (const juce::MouseEvent&)> finishExternalDrag;

    //==============================================================================
    /** Sets the root (not owned; null for none), detaching it from any other view first. */
    void setRootItem (FastTreeViewItem* newRootItem);
    FastTreeViewItem* getRootItem() const noexcept { return rootItem; }

    /** Sets no root, then deletes the old one. */
    void deleteRootItem();

    void setRootItemVisible (bool shouldBeVisible);
    bool isRootItemVisible() const noexcept { return rootItemVisible; }

    void setDefaultOpenness (bool isOpenByDefault);
    bool areItemsOpenByDefault() const noexcept { return defaultOpenness; }

    void setMultiSelectEnabled (bool canMultiSelect);
    bool isMultiSelectEnabled() const noexcept { return multiSelectEnabled; }

    void setOpenCloseButtonsVisible (bool shouldBeVisible);
    bool areOpenCloseButtonsVisible() const noexcept { return openCloseButtonsVisible; }

    /** Always 14. */
    int getIndentSize() const noexcept { return indentSize; }
    static constexpr int indentSize = 14;

    class FastTreeViewport;
    FastTreeViewport* getViewport() const noexcept;

    //==============================================================================
    int getNumRowsInTree() const;
    FastTreeViewItem* getItemOnRow (int row) const;

    /** The item whose row is at the y position in view coordinates, or null. */
    FastTreeViewItem* getItemAt (int yInView) const;

    //==============================================================================
    FastTreeViewItem* getSelectedItem (int index) const;
    int getNumSelectedItems (int maximumDepthToSearchTo = -1) const;

    /** Appends every selected item, depth first. */
    void getSelectedItems (juce::Array<FastTreeViewItem*>& items) const;
    void clearSelectedItems();

    FastTreeViewItem* findItemFromIdentifierString (const juce::String& identifierString) const;

    /** Held while sub-item lists change and while the view lays them out, paints or hit-tests. */
    juce::CriticalSection& getNodeAlterationLock() noexcept { return nodeAlterationLock; }

    //==============================================================================
    void moveSelectedRow (int delta);
    void moveByPages (int numPages);
    void moveIntoSelectedItem();
    void moveOutOfSelectedItem();

    /** Opens or closes the first selected item when it might contain sub-items. */
    bool toggleOpenSelectedItem();

    /** Scrolls so that the item's shown row (its own, or its top-most closed ancestor's) is
        inside the view.
    */
    void revealItem (FastTreeViewItem* item);

    //==============================================================================
    std::unique_ptr<juce::XmlElement> getOpennessState() const;
    void restoreOpennessState (const juce::XmlElement& state);

    //==============================================================================
    /** Marks the positions stale, repaints and schedules a recalculation. */
    void markDirtyAndRepaint();
    void recalculateIfNeeded();

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void enablementChanged() override;
    void colourChanged() override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    //==============================================================================
    /** Where a drop at a point (view coordinates) would go. */
    struct InsertPoint
    {
        FastTreeViewItem* item = nullptr;
        int insertIndex = 0;
        juce::Point<int> pos;
    };

    InsertPoint getInsertPoint (juce::Point<int> pointInView, const juce::StringArray& files,
                                const SourceDetails& details) const;

    class ContentComponent;
    class InsertPointHighlight;
    class TargetGroupHighlight;

    /** The component holding the painted rows (and any row components). */
    ContentComponent* getContentComponent() const noexcept;

    /** The insert-point marker of the current drag, or null. */
    InsertPointHighlight* getInsertPointHighlight() const noexcept { return dragInsertPointHighlight.get(); }

    /** The outline around the item a drag would go into, or null. */
    TargetGroupHighlight* getTargetGroupHighlight() const noexcept { return dragTargetGroupHighlight.get(); }

private:
    friend class FastTreeViewItem;

    void optionsChanged (const juce::Identifier& key) override;
    void applyScrollbarStyle();
    zel::AppOptions* getOptions() const;
    void handleDrag (const juce::StringArray& files, const SourceDetails& details);
    void handleDrop (const juce::StringArray& files, const SourceDetails& details);
    void showDragHighlight (const InsertPoint& insertPos);
    void hideDragHighlight() noexcept;
    void closeAndReopenRoot();

    std::unique_ptr<FastTreeViewport> viewport;
    juce::CriticalSection nodeAlterationLock;
    juce::WeakReference<FastTreeViewItem> lastSelectedItem; // finds a single selection without a search
    FastTreeViewItem* rootItem = nullptr;
    std::unique_ptr<InsertPointHighlight> dragInsertPointHighlight;
    std::unique_ptr<TargetGroupHighlight> dragTargetGroupHighlight;
    bool defaultOpenness = false, needsRecalculating = true, rootItemVisible = true;
    bool multiSelectEnabled = false, openCloseButtonsVisible = true;
    zel::AppOptions* optionsStore = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FastTreeView)
};

//==============================================================================
/** The viewport of a FastTreeView; it offers every key to the view first. */
class FastTreeView::FastTreeViewport : public FastTreeViewportBase, public juce::Viewport
{
public:
    explicit FastTreeViewport (FastTreeView& owner);

    void visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea) override;
    bool keyPressed (const juce::KeyPress& key) override;

    /** Called with the viewport whenever its visible area changes. */
    std::function<void (FastTreeViewportBase*)> onVisibleAreaChanged;

private:
    FastTreeView& view;
    int lastX = -1;
};

//==============================================================================
/** The component the rows are painted in (content coordinates). */
class FastTreeView::ContentComponent : public juce::Component,
                                       public juce::TooltipClient,
                                       private juce::AsyncUpdater
{
public:
    explicit ContentComponent (FastTreeView& owner);
    ~ContentComponent() override;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    juce::String getTooltip() override;

    /** Brings the row components in line with the visible rows. */
    void updateComponents();

    /** The number of row components that exist. */
    int getNumRowComponents() const noexcept { return (int)items.size(); }

    /** The item whose open/close button is under the mouse, or null. */
    FastTreeViewItem* getButtonUnderMouse() const noexcept { return buttonUnderMouse.get(); }

    /** The milliseconds clock the 350 ms outside the application are measured with. */
    std::function<juce::uint32()> clock;

    /** Whether no window of the application is at a screen position. */
    std::function<bool (juce::Point<int>)> isOutsideApplication;

    static constexpr int outsideDelayMs = 350;

private:
    struct RowComponent
    {
        std::unique_ptr<juce::Component> component;
        juce::WeakReference<FastTreeViewItem> item;
        int uid = 0;
        bool shouldKeep = true;
    };

    void handleAsyncUpdate() override;
    FastTreeViewItem* findItemAt (int yInContent) const;
    bool isInButtonArea (const juce::MouseEvent& e, FastTreeViewItem* item) const;
    void updateButtonUnderMouse (const juce::MouseEvent& e);
    void selectBasedOnModifiers (FastTreeViewItem* item, const juce::ModifierKeys& modifiers);
    bool containsMouseDragSource (juce::Component& component) const;
    void callExternalDrag (const std::function<void (const juce::MouseEvent&)>& handler,
                           const juce::MouseEvent& e);

    FastTreeView& owner;
    std::vector<RowComponent> items;
    juce::WeakReference<FastTreeViewItem> buttonUnderMouse;
    bool isDragging = false, needSelectionOnMouseUp = false, draggedOutside = false;
    juce::uint32 outsideSince = 0;

    friend class FastTreeView;
    JUCE_DECLARE_NON_COPYABLE (ContentComponent)
};

//==============================================================================
/** The marker of the last drag insert point: 100 by 12 pixels, on top, ignores the mouse. */
class FastTreeView::InsertPointHighlight : public juce::Component
{
public:
    InsertPointHighlight();

    void setTargetPosition (const InsertPoint& insertPos, int width) noexcept;
    void paint (juce::Graphics& g) override;

    FastTreeViewItem* lastItem = nullptr;
    int lastIndex = 0;
};

/** The outline around the item a drag would go into. */
class FastTreeView::TargetGroupHighlight : public juce::Component
{
public:
    TargetGroupHighlight();

    void setTargetPosition (FastTreeViewItem* item) noexcept;
    void paint (juce::Graphics& g) override;
};
