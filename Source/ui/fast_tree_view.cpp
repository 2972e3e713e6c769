/*
 * Implements a tree control that stays quick with very many items. Items form a tree of owned
 * sub-items, and each caches its position, height, row number and the number of selected items in
 * its sub-tree, so lookups by pixel, row or selection index skip whole branches. A change to the
 * tree marks the view dirty, and recalculateIfNeeded() lays everything out once, either from an
 * asynchronous update or as soon as a method needs positions. The content component inside the
 * viewport paints the rows, keeps components for the visible ones and turns mouse events into
 * selection, opening and drags. Code that reads cached positions must therefore recalculate first.
 */
#include "fast_tree_view.h"

#include "sv_scrollbar_style.h"

#include <zel/zel_settings_keys.h>

#include <algorithm>
#include <atomic>
#include <unordered_map>
#include <vector>

namespace
{
// Source of item identifiers. The content component matches row components to items by this number
// rather than by address, because a new item may be allocated where a deleted one used to be.
std::atomic<int> fastTreeNextItemUid{0};

// The slash separates the levels of an identifier path, so it can't appear inside a name:
// "Kits/Live" becomes "Kits\Live". Building a path and searching for one both go through this
// function, so the two sides compare equal.
juce::String fastTreeEscapeName (const juce::String& name)
{
    return name.replaceCharacter ('/', '\\');
}

// An item refuses to be dragged by returning a void var, which is the default, or an empty string.
// Any other description starts a drag.
bool fastTreeIsDraggable (const juce::var& description)
{
    return !description.isVoid() && !(description.isString() && description.toString().isEmpty());
}

/** Whether no showing window of the application covers the screen position. */
bool fastTreeIsOutsideAllWindows (juce::Point<int> screenPosition)
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i);
            window != nullptr && window->isShowing() && window->getScreenBounds().contains (screenPosition))
            return false;

    return true;
}

// Lets juce::String serve as the key of a std::unordered_map; restoreOpennessState() needs this
// for its table of names.
struct FastTreeStringHash
{
    size_t operator() (const juce::String& s) const noexcept { return (size_t)s.hash(); }
};
} // namespace

//==============================================================================
FastTreeViewItem::FastTreeViewItem() : uid (fastTreeNextItemUid++), openness (0)
{
    // Placeholder geometry until resetPositions() or layOut() asks the item itself. The virtual
    // getters can't be used here, as a call during construction would not reach a derived class's
    // override.
    itemHeight = totalHeight = 20;
    itemWidth = -1;
}

// Clearing the master reference first makes weak references to this item read as null before its
// sub-items are destroyed, so nothing can reach a half-destroyed item through them.
FastTreeViewItem::~FastTreeViewItem()
{
    masterReference.clear();
}

juce::String FastTreeViewItem::getUniqueName() const
{
    return {};
}
void FastTreeViewItem::itemOpennessChanged (bool) {}
// Called right after setOpen (true) when a path is searched or a saved state restored. An item
// that fills its sub-items lazily must have them in place when this returns, since the caller
// walks them at once.
void FastTreeViewItem::ensureSubItemsLoaded() {}
// A negative width means the item stretches from its indent to the right edge of the view; see
// getItemPosition() and paintRecursively().
int FastTreeViewItem::getItemWidth() const
{
    return -1;
}
int FastTreeViewItem::getItemHeight() const
{
    return 20;
}
bool FastTreeViewItem::canBeSelected() const
{
    return true;
}
std::unique_ptr<juce::Component> FastTreeViewItem::createItemComponent()
{
    return nullptr;
}
void FastTreeViewItem::paintItem (juce::Graphics&, int, int) {}

void FastTreeViewItem::paintOpenCloseButton (juce::Graphics& g, const juce::Rectangle<float>& area,
                                             juce::Colour backgroundColour, bool isMouseOver)
{
    auto& lookAndFeel =
        ownerView != nullptr ? ownerView->getLookAndFeel() : juce::LookAndFeel::getDefaultLookAndFeel();
    lookAndFeel.drawTreeviewPlusMinusBox (g, area, backgroundColour, isOpen(), isMouseOver);
}

// The event's position is relative to the top left corner of the item, not to the view.
void FastTreeViewItem::itemClicked (const juce::MouseEvent&) {}

void FastTreeViewItem::itemDoubleClicked (const juce::MouseEvent&)
{
    if (mightContainSubItems())
        setOpen (!isOpen());
}

void FastTreeViewItem::itemSelectionChanged (bool) {}
void FastTreeViewItem::ownerViewChanged (FastTreeView*) {}
juce::String FastTreeViewItem::getTooltip()
{
    return {};
}
juce::var FastTreeViewItem::getDragSourceDescription()
{
    return {};
}
bool FastTreeViewItem::isInterestedInFileDrag (const juce::StringArray&)
{
    return false;
}
void FastTreeViewItem::filesDropped (const juce::StringArray&, int) {}
bool FastTreeViewItem::isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&)
{
    return false;
}
void FastTreeViewItem::itemDropped (const juce::DragAndDropTarget::SourceDetails&, int) {}

//==============================================================================
void FastTreeViewItem::addSubItem (FastTreeViewItem* newItem, int insertPosition)
{
    if (newItem == nullptr)
        return;

    newItem->parentItem = this;
    newItem->setOwnerView (ownerView);
    newItem->resetPositions();

    if (ownerView != nullptr)
    {
        {
            // The layout in recalculateIfNeeded() holds the same lock while it walks the items, so
            // lists of an attached tree change only under it. The lock is released before the view
            // is told.
            const juce::ScopedLock sl (ownerView->nodeAlterationLock);
            subItems.insert (insertPosition, newItem);
        }

        ownerView->markDirtyAndRepaint();
    }
    else
    {
        subItems.insert (insertPosition, newItem);
    }

    // The new item may arrive with selected items of its own, and the cached counts of this item
    // and all its ancestors have to include them.
    addToSelectedCounts (newItem->selectedInSubTree);

    // An item that is already open on arrival gets the notification it would have had on being
    // opened, which gives a lazily filled item its chance to load.
    if (newItem->isOpen())
        newItem->itemOpennessChanged (true);
}

// Keeps the invariant that selectedInSubTree equals the number of selected items in the sub-tree,
// the item itself included. Every change of selection or of the list of sub-items has to pass its
// difference through here, since deselecting, counting and searching skip branches whose count is
// 0.
void FastTreeViewItem::addToSelectedCounts (int delta) noexcept
{
    if (delta != 0)
        for (auto* item = this; item != nullptr; item = item->parentItem)
            item->selectedInSubTree += delta;
}

// Deletes the sub-item; an index out of range is ignored, because juce::OwnedArray answers nullptr
// for it.
void FastTreeViewItem::removeSubItem (int index)
{
    auto* child = subItems[index];

    if (child == nullptr)
        return;

    // Detached before it is deleted, so the child's destructor can't climb into this tree, and its
    // selected items leave the ancestors' counts while its own count can still be read.
    child->parentItem = nullptr;
    addToSelectedCounts (-child->selectedInSubTree);

    if (ownerView != nullptr)
    {
        {
            const juce::ScopedLock sl (ownerView->nodeAlterationLock);
            subItems.remove (index, true);
        }

        ownerView->markDirtyAndRepaint();
    }
    else
    {
        subItems.remove (index, true);
    }
}

void FastTreeViewItem::clearSubItems()
{
    if (subItems.isEmpty())
        return;

    // Works from the back so that no removal has to shift the remaining pointers. Each child's
    // count is subtracted separately, so the ancestors' counts agree with the list after each
    // step.
    auto removeAll = [this]
    {
        for (int i = subItems.size(); --i >= 0;)
        {
            auto* child = subItems.getUnchecked (i);
            child->parentItem = nullptr;
            addToSelectedCounts (-child->selectedInSubTree);
            subItems.remove (i, true);
        }
    };

    if (ownerView != nullptr)
    {
        {
            const juce::ScopedLock sl (ownerView->nodeAlterationLock);
            removeAll();
        }

        ownerView->markDirtyAndRepaint();
    }
    else
    {
        removeAll();
    }
}

FastTreeViewItem* FastTreeViewItem::getSubItem (int index) const noexcept
{
    return subItems[index];
}
int FastTreeViewItem::getNumSubItems() const noexcept
{
    return subItems.size();
}

FastTreeViewItem* FastTreeViewItem::getTopLevelItem() noexcept
{
    auto* item = this;

    while (item->parentItem != nullptr)
        item = item->parentItem;

    return item;
}

// Passes the view, or nullptr on detaching, down the whole sub-tree. ownerViewChanged() is called
// for the descendants after their own sub-trees are updated, but not for the item this was called
// on.
void FastTreeViewItem::setOwnerView (FastTreeView* newOwner)
{
    ownerView = newOwner;

    for (int i = subItems.size(); --i >= 0;)
    {
        auto* item = subItems.getUnchecked (i);
        item->setOwnerView (newOwner);
        item->ownerViewChanged (newOwner);
    }
}

// Adds many items in one pass instead of one insertion each, and takes ownership of them. Both the
// new items and the present sub-items must already be sorted by the given order, or the result
// won't be sorted. Null entries are dropped first.
void FastTreeViewItem::mergeSubItems (std::vector<FastTreeViewItem*> sortedNewItems, const ItemOrder& order)
{
    sortedNewItems.erase (std::remove (sortedNewItems.begin(), sortedNewItems.end(), nullptr),
                          sortedNewItems.end());

    if (sortedNewItems.empty())
        return;

    int addedSelections = 0;

    for (auto* newItem : sortedNewItems)
    {
        newItem->parentItem = this;
        newItem->setOwnerView (ownerView);
        newItem->resetPositions();
        addedSelections += newItem->selectedInSubTree;
    }

    // A plain linear merge: it never reads outside either list, whatever the order answers.
    std::vector<FastTreeViewItem*> merged;
    merged.reserve ((size_t)subItems.size() + sortedNewItems.size());
    int existing = 0;
    size_t added = 0;

    while (existing < subItems.size() && added < sortedNewItems.size())
    {
        // Only a strictly smaller new item goes first, so on a tie the existing one stays in
        // front. Merging a, b2, c into b1, d gives a, b1, b2, c, d.
        if (order (sortedNewItems[added], subItems.getUnchecked (existing)) < 0)
            merged.push_back (sortedNewItems[added++]);
        else
            merged.push_back (subItems.getUnchecked (existing++));
    }

    while (existing < subItems.size())
        merged.push_back (subItems.getUnchecked (existing++));

    while (added < sortedNewItems.size())
        merged.push_back (sortedNewItems[added++]);

    auto replaceList = [&]
    {
        // Empties the list without deleting the items: the merged list holds the same pointers and
        // they go straight back in.
        subItems.clearQuick (false);
        subItems.ensureStorageAllocated ((int)merged.size());

        for (auto* item : merged)
            subItems.add (item);
    };

    if (ownerView != nullptr)
    {
        {
            const juce::ScopedLock sl (ownerView->nodeAlterationLock);
            replaceList();
        }

        ownerView->markDirtyAndRepaint();
    }
    else
    {
        replaceList();
    }

    addToSelectedCounts (addedSelections);

    for (auto* newItem : sortedNewItems)
        if (newItem->parentItem == this && newItem->isOpen())
            newItem->itemOpennessChanged (true);
}

// Asks the predicate about each sub-item once, before anything changes, then deletes the chosen
// ones and returns their number. Rebuilding the list once keeps the cost linear, where separate
// removals would shift the rest of the list each time.
int FastTreeViewItem::removeSubItemsIf (const std::function<bool (FastTreeViewItem&)>& shouldRemove)
{
    std::vector<FastTreeViewItem*> kept, removed;
    kept.reserve ((size_t)subItems.size());

    for (auto* item : subItems)
        (shouldRemove (*item) ? removed : kept).push_back (item);

    if (removed.empty())
        return 0;

    auto replaceList = [&]
    {
        subItems.clearQuick (false);

        for (auto* item : kept)
            subItems.add (item);
    };

    if (ownerView != nullptr)
    {
        const juce::ScopedLock sl (ownerView->nodeAlterationLock);
        replaceList();
    }
    else
    {
        replaceList();
    }

    // The list no longer contains these items, so destructors run while the tree is already in its
    // final shape and the lock is free. As in removeSubItem(), the count is taken off before the
    // item is deleted.
    for (auto i = removed.size(); i-- > 0;)
    {
        auto* child = removed[i];
        child->parentItem = nullptr;
        addToSelectedCounts (-child->selectedInSubTree);
        delete child;
    }

    if (ownerView != nullptr)
        ownerView->markDirtyAndRepaint();

    return (int)removed.size();
}

// The order must be consistent (negative when the first item goes before the second), as std::sort
// has undefined behaviour otherwise. Items that compare equal may end up in either order.
void FastTreeViewItem::sortSubItems (const ItemOrder& order)
{
    if (subItems.size() < 2)
        return;

    auto reorder = [&]
    {
        std::sort (subItems.begin(), subItems.end(),
                   [&] (FastTreeViewItem* a, FastTreeViewItem* b) { return order (a, b) < 0; });
    };

    if (ownerView != nullptr)
    {
        {
            const juce::ScopedLock sl (ownerView->nodeAlterationLock);
            reorder();
        }

        ownerView->markDirtyAndRepaint();
    }
    else
    {
        reorder();
    }
}

// The callback works on a copy of the list, so the tree is untouched until the result has been
// checked.
void FastTreeViewItem::reorderSubItems (const std::function<void (std::vector<FastTreeViewItem*>&)>& reorder)
{
    if (subItems.size() < 2 || reorder == nullptr)
        return;

    const std::vector<FastTreeViewItem*> current (subItems.begin(), subItems.end());
    auto list = current;
    reorder (list);

    // Anything but a permutation would lose items or own one twice.
    auto sortedList = list, sortedCurrent = current;
    // Sorting both lists by address makes them comparable whatever the new order is: they are
    // equal exactly when the callback returned the same pointers, each as often as before. A
    // missing, foreign or repeated item fails the check and the old order stays.
    std::sort (sortedList.begin(), sortedList.end());
    std::sort (sortedCurrent.begin(), sortedCurrent.end());

    if (sortedList != sortedCurrent)
    {
        jassertfalse;
        return;
    }

    if (ownerView != nullptr)
    {
        {
            const juce::ScopedLock sl (ownerView->nodeAlterationLock);
            std::copy (list.begin(), list.end(), subItems.begin());
        }

        ownerView->markDirtyAndRepaint();
    }
    else
    {
        std::copy (list.begin(), list.end(), subItems.begin());
    }
}

// Finds the item on the next row without using the layout: the first sub-item if this one is open,
// otherwise the next sibling, otherwise whatever follows the parent. The climb passes false so
// that the parent does not lead back into its own sub-items. Returns nullptr after the last row.
FastTreeViewItem* FastTreeViewItem::getNextVisibleItem (bool recurse) const noexcept
{
    if (recurse && isOpen() && !subItems.isEmpty())
        return subItems.getFirst();

    if (parentItem == nullptr)
        return nullptr;

    const auto index = parentItem->subItems.indexOf (this);

    if (index >= 0 && index + 1 < parentItem->subItems.size())
        return parentItem->subItems.getUnchecked (index + 1);

    return parentItem->getNextVisibleItem (false);
}

// Measures from the top of this item in the coordinates of the last layout, so an offset equal to
// its height finds the row below it if that row belongs to this sub-tree, and nullptr otherwise.
FastTreeViewItem* FastTreeViewItem::findItemAtOffset (int offsetFromTop) noexcept
{
    return findItemAtY (y + offsetFromTop);
}

void FastTreeViewItem::collectSelectedItems (juce::Array<FastTreeViewItem*>& items)
{
    addSelectedRecursively (items);
}

// Gives a newly attached item the geometry of a single closed row at the top. The real position
// and the room for its sub-items come with the next layout.
void FastTreeViewItem::resetPositions()
{
    y = 0;
    itemHeight = getItemHeight();
    totalHeight = itemHeight;
    itemWidth = getItemWidth();
    totalWidth = juce::jmax (itemWidth, 0) + getIndentX();
    rowNumber = 0;
    totalRows = 1;
}

//==============================================================================
bool FastTreeViewItem::isOpen() const noexcept
{
    // 2 is explicitly open, 1 explicitly closed, and 0 follows the view's default. An item that
    // follows the default counts as closed while it has no view.
    return openness == 2 || (openness == 0 && ownerView != nullptr && ownerView->defaultOpenness);
}

// Notifies only when the effective state changes. Going from 0 to 2 in a view that opens items by
// default stores the new value, but the item was open before and after, so nothing is laid out
// again and itemOpennessChanged() isn't called.
void FastTreeViewItem::setOpenness (int newOpenness)
{
    const auto wasOpen = isOpen();
    openness = (unsigned int)juce::jlimit (0, 2, newOpenness);
    const auto nowOpen = isOpen();

    if (wasOpen != nowOpen)
    {
        treeHasChanged();
        itemOpennessChanged (nowOpen);
    }
}

// Leaves the stored value alone when the item already looks as requested, so an item that follows
// the view's default goes on following it.
void FastTreeViewItem::setOpen (bool shouldBeOpen)
{
    if (isOpen() != shouldBeOpen)
        setOpenness (shouldBeOpen ? 2 : 1);
}

// Every descendant has to be open, leaves included. A leaf with openness 0 counts as open only in
// a view whose default is open, which is the case getOpennessState() asks about.
bool FastTreeViewItem::isFullyOpen() const noexcept
{
    if (!isOpen())
        return false;

    for (auto* item : subItems)
        if (!item->isFullyOpen())
            return false;

    return true;
}

void FastTreeViewItem::restoreToDefaultOpenness()
{
    setOpenness (0);

    for (auto* item : subItems)
        item->restoreToDefaultOpenness();
}

//==============================================================================
void FastTreeViewItem::setSelected (bool shouldBeSelected, bool deselectOtherItemsFirst)
{
    // Checked before the others are deselected, so trying to select an unselectable item leaves
    // the present selection as it is.
    if (shouldBeSelected && !canBeSelected())
        return;

    if (deselectOtherItemsFirst)
        getTopLevelItem()->deselectAllRecursively (this);

    if (shouldBeSelected != selected)
    {
        // The flag, the counts and the view's last selected item are updated before
        // itemSelectionChanged() runs, so the callback can query the selection and finds it up to
        // date. Selecting an item that is selected already skips all this, though the other items
        // have been deselected by then.
        selected = shouldBeSelected;
        addToSelectedCounts (selected ? 1 : -1);

        if (selected && ownerView != nullptr)
            ownerView->lastSelectedItem = this;

        repaintRow();
        itemSelectionChanged (shouldBeSelected);
    }
}

void FastTreeViewItem::deselectAllRecursively (FastTreeViewItem* itemToIgnore)
{
    // Sub-trees without a selected item are skipped, so that selecting one row of a large tree
    // does not visit every item.
    if (selectedInSubTree == 0)
        return;

    // With a single selected item that the view still remembers, the whole deselection is one call
    // instead of a walk down the tree.
    if (auto* only = getOnlySelectedItemHint())
    {
        if (only != itemToIgnore)
            only->setSelected (false, false);

        return;
    }

    if (this != itemToIgnore)
        setSelected (false, false);

    for (auto* item : subItems)
        if (item->selectedInSubTree > 0)
            item->deselectAllRecursively (itemToIgnore);
}

bool FastTreeViewItem::isInSubTreeOf (const FastTreeViewItem* ancestor) const noexcept
{
    for (auto* item = this; item != nullptr; item = item->parentItem)
        if (item == ancestor)
            return true;

    return false;
}

// nullptr means that the shortcut doesn't apply, not that nothing is selected, so callers go on to
// a normal search. The remembered item must still be selected and lie in this sub-tree, because it
// may have been deselected or moved since.
FastTreeViewItem* FastTreeViewItem::getOnlySelectedItemHint() const noexcept
{
    // With one selected item in the sub-tree, the view's most recently selected item is usually
    // that one: checking it costs the depth of the tree, a search costs its size.
    if (selectedInSubTree != 1 || ownerView == nullptr)
        return nullptr;

    auto* hint = ownerView->lastSelectedItem.get();
    return hint != nullptr && hint->selected && hint->isInSubTreeOf (this) ? hint : nullptr;
}

void FastTreeViewItem::repaintRow() const
{
    if (ownerView == nullptr)
        return;

    // The cached y is usable only while the layout is current. When a recalculation is pending the
    // row may be about to move, so the whole view is repainted.
    if (auto* content = ownerView->getContentComponent();
        content != nullptr && !ownerView->needsRecalculating)
        content->repaint (0, y, content->getWidth(), itemHeight);
    else
        ownerView->repaint();
}

//==============================================================================
int FastTreeViewItem::getIndentX() const noexcept
{
    int levels = 0;

    for (auto* p = parentItem; p != nullptr; p = p->parentItem)
        ++levels;

    if (ownerView != nullptr)
    {
        if (ownerView->rootItemVisible)
            ++levels;

        if (!ownerView->openCloseButtonsVisible)
            --levels;
    }

    return levels * FastTreeView::indentSize;
}

// The column of the open/close button, in indent steps. A hidden root gets -1, which
// paintRecursively() uses to leave out its button.
int FastTreeViewItem::getDepth() const noexcept
{
    int depth = 0;

    for (auto* p = parentItem; p != nullptr; p = p->parentItem)
        ++depth;

    if (ownerView != nullptr && !ownerView->rootItemVisible)
        --depth;

    return depth;
}

// Tests the ancestors and not the item's own openness. True means that the cached row and position
// will be valid once the view has recalculated; below a closed item they keep old values.
bool FastTreeViewItem::isShownInTree() const noexcept
{
    if (ownerView == nullptr)
        return false;

    for (auto* p = parentItem; p != nullptr; p = p->parentItem)
        if (!p->isOpen())
            return false;

    return const_cast<FastTreeViewItem*> (this)->getTopLevelItem() == ownerView->rootItem;
}

// Assigns positions depth first, with both counters running through the whole tree. A 20 pixel
// item at y 40 on row 2, open with two closed 20 pixel sub-items, puts them at 60 and 80 on rows 3
// and 4, leaves the counters at 100 and 5, and gets a total height of 60 and 3 rows. Sub-items of
// a closed item are not visited.
void FastTreeViewItem::layOut (int& yPosition, int& nextRow)
{
    y = yPosition;
    rowNumber = nextRow;
    itemHeight = getItemHeight();
    itemWidth = getItemWidth();
    totalWidth = juce::jmax (itemWidth, 0) + getIndentX();

    yPosition += itemHeight;
    ++nextRow;

    if (isOpen())
    {
        for (auto* item : subItems)
        {
            item->layOut (yPosition, nextRow);
            totalWidth = juce::jmax (totalWidth, item->totalWidth);
        }
    }

    totalHeight = yPosition - y;
    totalRows = nextRow - rowNumber;
}


namespace
{
/** The index of the last sub-item whose key is at most the value (the sub-items are sorted by
    it); -1 when there is none.
*/
template <typename KeyOf>
int findLastSubItemAtOrBefore (const juce::OwnedArray<FastTreeViewItem>& subs, int value, KeyOf keyOf)
{
    // upper_bound finds the first key beyond the value, and the one before it is the answer. With
    // keys 20, 40, 60 and the value 45 it points at index 2, so the result is 1; for 10 it points
    // at index 0 and the result is -1.
    const auto after = std::upper_bound (subs.begin(), subs.end(), value,
                                         [&] (int v, const FastTreeViewItem* sub) { return v < keyOf (*sub); });
    return (int)(after - subs.begin()) - 1;
}
} // namespace

// Descends one level per round, with a binary search among the sub-items, so a long folder costs
// little. Uses the positions of the last layout, so the caller has to recalculate first.
FastTreeViewItem* FastTreeViewItem::findItemAtY (int targetY) noexcept
{
    auto* item = this;

    for (;;)
    {
        // The total height covers the open sub-tree, so a target outside it can't be in any
        // descendant.
        if (targetY < item->y || targetY >= item->y + item->totalHeight)
            return nullptr;

        if (targetY < item->y + item->itemHeight)
            return item;

        if (!item->isOpen() || item->subItems.isEmpty())
            return nullptr;

        // Sub-items are laid out in order, so the last one starting at or above the target is
        // the only one that can hold it.
        const auto found = findLastSubItemAtOrBefore (item->subItems, targetY,
                                                      [] (const FastTreeViewItem& sub) { return sub.y; });

        if (found < 0)
            return nullptr;

        item = item->subItems.getUnchecked (found);
    }
}

// The same descent as findItemAtY(), by row number. A closed item has a total of one row, so any
// other row fails the range test before the outdated row numbers of its sub-items are looked at. A
// hidden root sits on row -1, which makes its first sub-item row 0.
FastTreeViewItem* FastTreeViewItem::findItemOnRow (int targetRow) noexcept
{
    auto* item = this;

    for (;;)
    {
        if (targetRow < item->rowNumber || targetRow >= item->rowNumber + item->totalRows)
            return nullptr;

        if (targetRow == item->rowNumber)
            return item;

        const auto found = findLastSubItemAtOrBefore (item->subItems, targetRow,
                                                      [] (const FastTreeViewItem& sub) { return sub.rowNumber; });

        if (found < 0)
            return nullptr;

        item = item->subItems.getUnchecked (found);
    }
}

//==============================================================================
juce::Rectangle<int> FastTreeViewItem::getItemPosition (bool relativeToViewTopLeft) const
{
    const auto indentX = getIndentX();
    auto width = itemWidth;

    if (ownerView != nullptr && width < 0)
        width = ownerView->viewport->getViewWidth() - indentX;

    juce::Rectangle<int> r (indentX, y, juce::jmax (0, width), totalHeight);

    if (relativeToViewTopLeft && ownerView != nullptr)
        r -= ownerView->viewport->getViewPosition();

    return r;
}

// For an item inside a closed folder this is the row of the topmost closed ancestor, the row that
// stands in for it. An item outside the view's tree gives 0, which is also the number of the first
// row.
int FastTreeViewItem::getRowNumberInTree() const
{
    if (ownerView == nullptr ||
        const_cast<FastTreeViewItem*> (this)->getTopLevelItem() != ownerView->rootItem)
        return 0;

    ownerView->recalculateIfNeeded();
    return const_cast<FastTreeViewItem*> (this)->getDeepestOpenParentItem()->rowNumber;
}

// The cached total is valid for shown items. Others, such as items in a closed folder or without a
// view, are counted through the tree as if this item were shown.
int FastTreeViewItem::getNumRowsShown() const
{
    if (isShownInTree())
    {
        ownerView->recalculateIfNeeded();
        return totalRows;
    }

    int rows = 1;

    if (isOpen())
        for (auto* item : subItems)
            rows += item->getNumRowsShown();

    return rows;
}

// Index 0 is the item itself and higher ones go down its open sub-tree. The recalculation must
// come before rowNumber is read, or the sum would start from an outdated row.
FastTreeViewItem* FastTreeViewItem::getVisibleItem (int n) const
{
    if (n < 0)
        return nullptr;

    auto* self = const_cast<FastTreeViewItem*> (this);

    if (isShownInTree())
    {
        ownerView->recalculateIfNeeded();
        return self->findItemOnRow (rowNumber + n);
    }

    return self->findVisibleItemByCounting (n);
}

// The counter is shared by reference through the recursion, so each item visited takes one off it,
// and it reaches 0 at the wanted item whatever the nesting.
FastTreeViewItem* FastTreeViewItem::findVisibleItemByCounting (int& n)
{
    if (n == 0)
        return this;

    --n;

    if (isOpen())
        for (auto* item : subItems)
            if (auto* found = item->findVisibleItemByCounting (n))
                return found;

    return nullptr;
}

FastTreeViewItem* FastTreeViewItem::getSelectedItemWithIndex (int n)
{
    // The count bounds the index, so the search below is entered only when there is an item to
    // find. It also means the shortcut is right: it needs a count of 1, which leaves 0 as the sole
    // valid index.
    if (n < 0 || n >= selectedInSubTree)
        return nullptr;

    if (auto* only = getOnlySelectedItemHint())
        return only;

    return findSelectedRecursively (n);
}

// Selected items are numbered from the top down, a parent before its sub-items. Whole sub-trees
// are skipped by their counts: with n at 4 and sub-items counting 0, 3 and 2, n drops to 1 and the
// search enters the third for its second selected item.
FastTreeViewItem* FastTreeViewItem::findSelectedRecursively (int& n)
{
    if (selected)
    {
        if (n == 0)
            return this;

        --n;
    }

    for (auto* item : subItems)
    {
        if (n >= item->selectedInSubTree)
        {
            n -= item->selectedInSubTree;
            continue;
        }

        return item->findSelectedRecursively (n);
    }

    return nullptr;
}

// A negative depth means no limit and is answered from the cached count. Depth 0 looks at this
// item alone, 1 adds its direct sub-items, and so on.
int FastTreeViewItem::countSelectedItems (int depth) const
{
    if (depth < 0 || selectedInSubTree == 0)
        return selectedInSubTree;

    int total = selected ? 1 : 0;

    if (depth != 0)
        for (auto* item : subItems)
            total += item->countSelectedItems (depth - 1);

    return total;
}

void FastTreeViewItem::addSelectedRecursively (juce::Array<FastTreeViewItem*>& items)
{
    if (selected)
        items.add (this);

    for (auto* item : subItems)
        if (item->selectedInSubTree > 0)
            item->addSelectedRecursively (items);
}

int FastTreeViewItem::getIndexInParent() const noexcept
{
    return parentItem == nullptr ? 0 : parentItem->subItems.indexOf (this);
}

bool FastTreeViewItem::isLastOfSiblings() const noexcept
{
    return parentItem == nullptr || parentItem->subItems.getLast() == this;
}

//==============================================================================
juce::String FastTreeViewItem::getItemIdentifierString() const
{
    juce::String path;

    if (parentItem != nullptr)
        path = parentItem->getItemIdentifierString();

    return path + "/" + fastTreeEscapeName (getUniqueName());
}

// Each level strips its own name: Library matches the start of "/Library/Drums" and asks its
// sub-items for "/Drums". Items on the way are opened so that lazy ones load. They stay open when
// the search succeeds and return to their earlier openness when it fails.
FastTreeViewItem* FastTreeViewItem::findItemByPath (const juce::String& identifierPath)
{
    const auto ownPath = "/" + fastTreeEscapeName (getUniqueName());

    if (ownPath == identifierPath)
        return this;

    // The added slash makes sure a whole name matched, so that an item called "Drum" does not take
    // a path that starts with "/Drums".
    if (identifierPath.startsWith (ownPath + "/"))
    {
        const auto remainingPath = identifierPath.substring (ownPath.length());
        const auto previousOpenness = (int)openness;
        setOpen (true); // may load the sub-items
        ensureSubItemsLoaded();

        for (int i = subItems.size(); --i >= 0;)
            if (auto* found = subItems.getUnchecked (i)->findItemByPath (remainingPath))
                return found;

        // Back to the remembered openness, so that an item following the view's default keeps
        // following it.
        setOpenness (previousOpenness);
    }

    return nullptr;
}

// Saves as little as possible: sub-items in the state the view's default gives them are left out
// when canReturnNone is set, and restoreOpennessState() puts items without an element back to the
// default. An item without a unique name can't be found again, so neither it nor anything below it
// is saved.
std::unique_ptr<juce::XmlElement> FastTreeViewItem::getOpennessState (bool canReturnNone) const
{
    const auto name = getUniqueName();

    if (name.isEmpty())
        return nullptr;

    std::unique_ptr<juce::XmlElement> e;

    if (isOpen())
    {
        if (canReturnNone && ownerView != nullptr && ownerView->defaultOpenness && isFullyOpen())
            return nullptr;

        e = std::make_unique<juce::XmlElement> ("OPEN");

        for (int i = subItems.size(); --i >= 0;)
            e->prependChildElement (subItems.getUnchecked (i)->getOpennessState (true).release());
    }
    else
    {
        if (canReturnNone && ownerView != nullptr && !ownerView->defaultOpenness)
            return nullptr;

        e = std::make_unique<juce::XmlElement> ("CLOSED");
    }

    e->setAttribute ("id", name);
    return e;
}

void FastTreeViewItem::restoreOpennessState (const juce::XmlElement& state)
{
    if (state.hasTagName ("CLOSED"))
    {
        // Nothing was saved below a closed item, so the openness of its sub-items is left as it
        // is.
        setOpen (false);
        return;
    }

    if (!state.hasTagName ("OPEN"))
        return;

    setOpen (true);
    ensureSubItemsLoaded();

    // Matched by name through a table: a folder of tens of thousands of sub-items must not be
    // searched once per saved element. Equal names are matched in sub-item order.
    std::unordered_map<juce::String, std::vector<int>, FastTreeStringHash> unmatched;
    std::vector<bool> matched ((size_t)subItems.size(), false);

    // Filled from the last sub-item to the first so that the back of each list is the lowest
    // index. Two sub-items called "Kicks" at 1 and 4 give the list 4, 1, and the first saved
    // "Kicks" takes 1.
    for (int i = subItems.size(); --i >= 0;)
        unmatched[subItems.getUnchecked (i)->getUniqueName()].push_back (i);

    for (auto* child : state.getChildIterator())
    {
        // Any element takes its sub-item out of the reset below, even one whose name restores
        // nothing, as the framework's trees do.
        const auto found = unmatched.find (child->getStringAttribute ("id"));

        if (found == unmatched.end() || found->second.empty())
            continue;

        const auto index = found->second.back();
        found->second.pop_back();
        matched[(size_t)index] = true;
        subItems.getUnchecked (index)->restoreOpennessState (*child);
    }

    // The saved state left these out, which means they had the default openness when it was taken.
    for (int i = 0; i < subItems.size(); ++i)
        if (!matched[(size_t)i])
            subItems.getUnchecked (i)->restoreToDefaultOpenness();
}

// Remembers the item's openness for the lifetime of this object, so that its sub-items can be
// rebuilt in between. The item itself must outlive it. Passing false makes sure a named item gets
// an element even when it is in the default state.
FastTreeViewItem::OpennessRestorer::OpennessRestorer (FastTreeViewItem& itemToRestore)
    : item (itemToRestore), oldOpenness (itemToRestore.getOpennessState (false))
{
}

FastTreeViewItem::OpennessRestorer::~OpennessRestorer()
{
    if (oldOpenness != nullptr)
        item.restoreOpennessState (*oldOpenness);
}

// Climbs to the top and keeps the last closed ancestor it meets, which is the topmost one and so
// the row the user can see. With no closed ancestor the result is the item itself.
FastTreeViewItem* FastTreeViewItem::getDeepestOpenParentItem() noexcept
{
    auto* result = this;

    for (auto* p = parentItem; p != nullptr; p = p->parentItem)
        if (!p->isOpen())
            result = p;

    return result;
}

// Lays out this sub-tree alone. Items after it and the totals of its ancestors are not adjusted,
// so a change of its height or row count needs a full layout of the view.
void FastTreeViewItem::updatePositions (int newY)
{
    // Row numbers of the sub-tree follow from the item's own, which a change below it leaves.
    auto nextRow = rowNumber;
    layOut (newY, nextRow);
}

void FastTreeViewItem::treeHasChanged() const
{
    if (ownerView != nullptr)
        ownerView->markDirtyAndRepaint();
}

//==============================================================================
void FastTreeViewItem::paintRecursively (juce::Graphics& g, int viewWidth)
{
    const auto clip = g.getClipBounds();

    if (clip.getBottom() <= y || clip.getY() >= y + totalHeight)
        return;

    const auto indent = FastTreeView::indentSize;
    const auto indentX = getIndentX();
    const auto paintWidth = itemWidth < 0 ? viewWidth - indentX : itemWidth;

    {
        juce::Graphics::ScopedSaveState saved (g);
        // paintItem() draws with the item's top left corner as the origin. The saved state is
        // restored before the button and the sub-items are drawn, as these use content
        // coordinates.
        g.setOrigin (indentX, y);

        // The clip normally ends at the item's own edges. An item that draws in a margin gets one
        // more indent step on the left, or the rest of the view on the right.
        const auto left = drawsInLeftMargin ? -indent : 0;
        const auto right = (drawsInRightMargin || itemWidth < 0) ? viewWidth - indentX : itemWidth;

        if (g.reduceClipRegion (left, 0, right - left, itemHeight))
        {
            if (selected)
                g.fillAll (ownerView->findColour (FastTreeView::selectedItemBackgroundColourId, true));

            paintItem (g, paintWidth, itemHeight);
        }
    }

    const auto depth = getDepth();

    if (depth >= 0 && ownerView->openCloseButtonsVisible && mightContainSubItems())
    {
        juce::Graphics::ScopedSaveState saved (g);
        const juce::Rectangle<float> area ((float)(depth * indent), (float)y, (float)indent,
                                           (float)itemHeight);

        if (g.reduceClipRegion (area.getSmallestIntegerContainer()))
            paintOpenCloseButton (g, area, juce::Colours::white,
                                  ownerView->getContentComponent()->getButtonUnderMouse() == this);
    }

    if (!isOpen() || subItems.isEmpty())
        return;

    // Skip straight to the first sub-item that reaches into the clip.
    int lo = 0, hi = subItems.size() - 1, first = subItems.size();

    // Binary search for the first sub-item whose bottom lies below the clip's top; the bottoms
    // rise with the index. With 20 pixel sub-items at 20, 40, 60 and 80 and a clip from 50, index
    // 1 qualifies (60 > 50) and index 0 does not, so painting starts at 1.
    while (lo <= hi)
    {
        const auto mid = (lo + hi) / 2;
        const auto* item = subItems.getUnchecked (mid);

        if (item->y + item->totalHeight > clip.getY())
        {
            first = mid;
            hi = mid - 1;
        }
        else
        {
            lo = mid + 1;
        }
    }

    for (int i = first; i < subItems.size(); ++i)
    {
        auto* item = subItems.getUnchecked (i);

        // Later sub-items lie further down, so the first one below the clip ends the loop.
        if (item->y >= clip.getBottom())
            break;

        item->paintRecursively (g, viewWidth);
    }
}

//==============================================================================
FastTreeView::FastTreeView (zel::AppOptions* optionsStoreToUse, const juce::String& name)
    : juce::Component (name), optionsStore (optionsStoreToUse)
{
    // The viewport has to exist before applyScrollbarStyle(), which works on it. The content
    // component belongs to the viewport, as the second argument of setViewedComponent() says.
    viewport = std::make_unique<FastTreeViewport> (*this);
    addAndMakeVisible (*viewport);
    viewport->setViewedComponent (new ContentComponent (*this), true);

    setWantsKeyboardFocus (true);
    applyScrollbarStyle();

    if (auto* options = getOptions())
        options->addListener (this);
}

// The root item is detached and not deleted, as it belongs to the caller unless deleteRootItem()
// was used. Clearing the pointer before the viewport goes means that nothing called during the
// teardown finds items to lay out or paint.
FastTreeView::~FastTreeView()
{
    if (rootItem != nullptr)
        rootItem->setOwnerView (nullptr);

    rootItem = nullptr;

    if (auto* options = getOptions())
        options->removeListener (this);

    hideDragHighlight();
    viewport.reset();
    continueExternalDrag = nullptr;
    finishExternalDrag = nullptr;
}

zel::AppOptions* FastTreeView::getOptions() const
{
    return optionsStore != nullptr ? optionsStore : zel::getAppOptions();
}

void FastTreeView::optionsChanged (const juce::Identifier& key)
{
    if (key == SettingsKeys::scrollbar_style)
        applyScrollbarStyle();
}

void FastTreeView::applyScrollbarStyle()
{
    auto* options = getOptions();

    if (options == nullptr)
        return;

    // Read as the results list reads it: the trailing number of the value ("style2" or 2).
    const auto text = options->getValue (SettingsKeys::scrollbar_style).toString().trim();
    // Keeps the trailing digits: "style2" without them has 5 characters, and the rest from index 5
    // is "2". A plain 2 gives "2" as well. A value that doesn't end in a digit leaves the
    // scrollbars as they are.
    const auto digits = text.substring (text.trimCharactersAtEnd ("0123456789").length());

    if (digits.isNotEmpty() && SvScrollbarStyle::apply (*viewport, digits.getIntValue()))
        markDirtyAndRepaint();
}

//==============================================================================
FastTreeView::FastTreeViewport* FastTreeView::getViewport() const noexcept
{
    return viewport.get();
}

FastTreeView::ContentComponent* FastTreeView::getContentComponent() const noexcept
{
    return viewport != nullptr ? dynamic_cast<ContentComponent*> (viewport->getViewedComponent()) : nullptr;
}

// Attaches a root without taking ownership of it, and lets go of the old one without deleting it.
// An item that is still the root of another view is taken out of that view first, so it never has
// two owners.
void FastTreeView::setRootItem (FastTreeViewItem* newRootItem)
{
    if (rootItem == newRootItem)
        return;

    if (newRootItem != nullptr && newRootItem->ownerView != nullptr)
        newRootItem->ownerView->setRootItem (nullptr);

    hideDragHighlight();

    if (rootItem != nullptr)
        rootItem->setOwnerView (nullptr);

    rootItem = newRootItem;

    if (newRootItem != nullptr)
        newRootItem->setOwnerView (this);

    needsRecalculating = true;
    recalculateIfNeeded();

    // A root that is open by default, or has to be open because it is hidden, is closed and opened
    // again.
    if (rootItem != nullptr && (defaultOpenness || !rootItemVisible))
        closeAndReopenRoot();
}

// The root may already count as open through the default, in which case opening it would change
// nothing. Closing it first makes sure that itemOpennessChanged (true) is called, which lets a
// lazily filled root load its sub-items. Afterwards the root is explicitly open.
void FastTreeView::closeAndReopenRoot()
{
    rootItem->setOpen (false);
    rootItem->setOpen (true);
}

void FastTreeView::deleteRootItem()
{
    // Holds the root so that it is deleted at the end of the function, after setRootItem() has
    // detached it from the view.
    std::unique_ptr<FastTreeViewItem> oldRoot (rootItem);
    setRootItem (nullptr);
}

void FastTreeView::setRootItemVisible (bool shouldBeVisible)
{
    rootItemVisible = shouldBeVisible;

    // A hidden root must be open, since the user has no row on which to open it and its sub-items
    // would be out of reach.
    if (rootItem != nullptr && (defaultOpenness || !rootItemVisible))
        closeAndReopenRoot();

    markDirtyAndRepaint();
}

// Items with openness 0 switch over with the view, without an itemOpennessChanged() call;
// explicitly opened or closed ones keep their state.
void FastTreeView::setDefaultOpenness (bool isOpenByDefault)
{
    if (defaultOpenness != isOpenByDefault)
    {
        defaultOpenness = isOpenByDefault;
        markDirtyAndRepaint();
    }
}

void FastTreeView::setMultiSelectEnabled (bool canMultiSelect)
{
    multiSelectEnabled = canMultiSelect;
}

void FastTreeView::setOpenCloseButtonsVisible (bool shouldBeVisible)
{
    if (openCloseButtonsVisible != shouldBeVisible)
    {
        openCloseButtonsVisible = shouldBeVisible;
        markDirtyAndRepaint();
    }
}

//==============================================================================
int FastTreeView::getNumRowsInTree() const
{
    if (rootItem == nullptr)
        return 0;

    const_cast<FastTreeView*> (this)->recalculateIfNeeded();
    // A hidden root still occupies a row in the layout, row -1, which is not counted here: a
    // hidden root with three closed sub-items has a total of 4 and gives 3.
    return rootItem->totalRows - (rootItemVisible ? 0 : 1);
}

FastTreeViewItem* FastTreeView::getItemOnRow (int row) const
{
    // getNumRowsInTree() also brings the layout up to date, so the search below works on current
    // row numbers. It gives 0 without a root, which makes this test cover that case too.
    if (row < 0 || row >= getNumRowsInTree())
        return nullptr;

    return rootItem->findItemOnRow (row);
}

FastTreeViewItem* FastTreeView::getItemAt (int yInView) const
{
    auto* content = getContentComponent();

    if (content == nullptr)
        return nullptr;

    // Going through the content component's coordinates takes the scroll position into account.
    return content->findItemAt (content->getLocalPoint (this, juce::Point<int> (0, yInView)).y);
}

FastTreeViewItem* FastTreeView::getSelectedItem (int index) const
{
    return rootItem != nullptr ? rootItem->getSelectedItemWithIndex (index) : nullptr;
}

int FastTreeView::getNumSelectedItems (int maximumDepthToSearchTo) const
{
    return rootItem != nullptr ? rootItem->countSelectedItems (maximumDepthToSearchTo) : 0;
}

void FastTreeView::getSelectedItems (juce::Array<FastTreeViewItem*>& items) const
{
    if (rootItem != nullptr)
        rootItem->addSelectedRecursively (items);
}

void FastTreeView::clearSelectedItems()
{
    if (rootItem != nullptr)
        rootItem->deselectAllRecursively (nullptr);
}

FastTreeViewItem* FastTreeView::findItemFromIdentifierString (const juce::String& identifierString) const
{
    return rootItem != nullptr ? rootItem->findItemByPath (identifierString) : nullptr;
}

//==============================================================================
void FastTreeView::moveSelectedRow (int delta)
{
    const auto numRows = getNumRowsInTree();

    if (numRows <= 0)
        return;

    auto row = 0;

    if (auto* first = getSelectedItem (0))
        row = first->getRowNumberInTree();

    row = juce::jlimit (0, numRows - 1, row + delta);

    for (;;)
    {
        if (auto* item = getItemOnRow (row); item != nullptr && item->canBeSelected())
        {
            item->setSelected (true, true);
            revealItem (item);
            return;
        }

        const auto next = juce::jlimit (0, numRows - 1, row + (delta < 0 ? -1 : 1));

        if (next == row)
            return;

        row = next;
    }
}

void FastTreeView::moveByPages (int numPages)
{
    auto* current = getSelectedItem (0);

    if (current == nullptr)
        return;

    recalculateIfNeeded();

    // A page is the view's height less one row: measured with the selected row's own height, so
    // that an open folder with a tall sub-tree still pages by a screen.
    const auto targetY = current->y + numPages * (getHeight() - current->itemHeight);
    auto currentRow = current->getRowNumberInTree();

    for (;;)
    {
        moveSelectedRow (numPages);
        current = getSelectedItem (0);

        if (current == nullptr)
            return;

        const auto itemY = current->y;

        if ((numPages < 0 && itemY <= targetY) || (numPages > 0 && itemY >= targetY))
            return;

        const auto newRow = current->getRowNumberInTree();

        // The selection didn't move, so the end of the tree is reached; without this test the loop
        // would never end there.
        if (newRow == currentRow)
            return;

        currentRow = newRow;
    }
}

void FastTreeView::moveIntoSelectedItem()
{
    if (auto* first = getSelectedItem (0))
    {
        if (!first->isOpen() && first->mightContainSubItems())
            first->setOpen (true);
        else
            moveSelectedRow (1);
    }
}

// The first press closes an open item and the next one goes to its parent. A hidden root is never
// selected this way, as the selection would vanish from sight.
void FastTreeView::moveOutOfSelectedItem()
{
    auto* first = getSelectedItem (0);

    if (first == nullptr)
        return;

    if (first->isOpen())
    {
        first->setOpen (false);
        return;
    }

    auto* parent = first->getParentItem();

    if (parent == nullptr || (!rootItemVisible && parent == rootItem))
        return;

    parent->setSelected (true, true);
    revealItem (parent);
}

// Returns false when there is nothing to toggle, so keyPressed() leaves the Return key to other
// components.
bool FastTreeView::toggleOpenSelectedItem()
{
    if (auto* first = getSelectedItem (0); first != nullptr && first->mightContainSubItems())
    {
        first->setOpen (!first->isOpen());
        return true;
    }

    return false;
}

void FastTreeView::revealItem (FastTreeViewItem* item)
{
    if (item == nullptr || item->ownerView != this)
        return;

    // Scrolls as little as possible to show the item's row. The layout has to be current for its
    // position to mean anything, and an item in a closed folder is replaced by the closed ancestor
    // that is visible.
    recalculateIfNeeded();
    item = item->getDeepestOpenParentItem();

    const auto top = item->y;
    const auto bottom = top + item->itemHeight;
    const auto viewTop = viewport->getViewPositionY();
    const auto viewHeight = viewport->getViewHeight();

    if (top < viewTop)
        viewport->setViewPosition (viewport->getViewPositionX(), top);
    else if (bottom > viewTop + viewHeight)
        viewport->setViewPosition (viewport->getViewPositionX(), bottom - viewHeight);
}

//==============================================================================
std::unique_ptr<juce::XmlElement> FastTreeView::getOpennessState() const
{
    if (rootItem == nullptr)
        return nullptr;

    auto state = rootItem->getOpennessState (false);

    if (state == nullptr)
        return nullptr;

    // The scroll position and the selected items' paths are stored with the root's own element,
    // next to the elements of its sub-items.
    state->setAttribute ("scrollPos", viewport->getViewPositionY());

    juce::Array<FastTreeViewItem*> selectedItems;
    getSelectedItems (selectedItems);

    for (auto* item : selectedItems)
        state->createNewChildElement ("SELECTED")->setAttribute ("id", item->getItemIdentifierString());

    return state;
}

void FastTreeView::restoreOpennessState (const juce::XmlElement& state)
{
    if (rootItem == nullptr)
        return;

    // The order matters. Openness decides the height of the content, and the viewport limits its
    // position to that height, so the layout must come before the scroll position. The selection
    // comes last, because its items may exist only once their folders have been opened.
    rootItem->restoreOpennessState (state);
    needsRecalculating = true;
    recalculateIfNeeded();

    if (state.hasAttribute ("scrollPos"))
        viewport->setViewPosition (viewport->getViewPositionX(), state.getIntAttribute ("scrollPos"));

    clearSelectedItems();

    for (auto* e : state.getChildWithTagNameIterator ("SELECTED"))
        if (auto* item = rootItem->findItemByPath (e->getStringAttribute ("id"));
            item != nullptr && item->canBeSelected())
            item->setSelected (true, false);
}

//==============================================================================
void FastTreeView::markDirtyAndRepaint()
{
    needsRecalculating = true;
    repaint();

    if (auto* content = getContentComponent())
        content->triggerAsyncUpdate();
}

void FastTreeView::recalculateIfNeeded()
{
    if (!needsRecalculating)
        return;

    // Cleared before the work starts, because updateComponents() below calls methods that come
    // back here, and they must find the layout done instead of starting it again.
    needsRecalculating = false;
    const juce::ScopedLock sl (nodeAlterationLock);

    auto* content = getContentComponent();

    if (content == nullptr)
        return;

    if (rootItem != nullptr)
    {
        // A hidden root is laid out above the visible range: with a height of 20 it starts at -20
        // on row -1, so its first sub-item lands at 0 on row 0.
        auto top = rootItemVisible ? 0 : -rootItem->getItemHeight();
        auto row = rootItemVisible ? 0 : -1;
        rootItem->layOut (top, row);
    }

    content->updateComponents();
    viewport->repaint();

    if (rootItem != nullptr)
        content->setSize (juce::jmax (viewport->getMaximumVisibleWidth(), rootItem->totalWidth),
                          rootItem->totalHeight - (rootItemVisible ? 0 : rootItem->itemHeight) + 20);
    else
        content->setSize (0, 0);
}

//==============================================================================
void FastTreeView::paint (juce::Graphics& g)
{
    g.fillAll (findColour (backgroundColourId));
}

void FastTreeView::resized()
{
    viewport->setBounds (getLocalBounds());
    // Items with a negative width follow the view's width, so a new size needs a new layout and
    // not just a repaint.
    markDirtyAndRepaint();
}

void FastTreeView::enablementChanged()
{
    repaint();
}

void FastTreeView::colourChanged()
{
    setOpaque (findColour (backgroundColourId).isOpaque());
    repaint();
}

bool FastTreeView::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    // Keys with a modifier are passed on, so that shortcuts such as Ctrl+Up still reach the rest
    // of the application.
    if (rootItem == nullptr || mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() ||
        mods.isCommandDown())
        return false;

    if (key == juce::KeyPress::upKey)
        moveSelectedRow (-1);
    else if (key == juce::KeyPress::downKey)
        moveSelectedRow (1);
    else if (key == juce::KeyPress::homeKey)
        moveSelectedRow (-0x3fffffff);
    else if (key == juce::KeyPress::endKey)
        moveSelectedRow (0x3fffffff);
    else if (key == juce::KeyPress::pageUpKey)
        moveByPages (-1);
    else if (key == juce::KeyPress::pageDownKey)
        moveByPages (1);
    else if (key == juce::KeyPress::returnKey)
        return toggleOpenSelectedItem();
    else if (key == juce::KeyPress::leftKey)
        moveOutOfSelectedItem();
    else if (key == juce::KeyPress::rightKey)
        moveIntoSelectedItem();
    else
        return false;

    return true;
}

//==============================================================================
FastTreeView::InsertPoint FastTreeView::getInsertPoint (juce::Point<int> pointInView,
                                                        const juce::StringArray& files,
                                                        const SourceDetails& details) const
{
    InsertPoint insert;
    insert.pos = pointInView;
    auto* item = getItemAt (pointInView.y);

    if (item == nullptr)
    {
        if (rootItem != nullptr)
        {
            insert.item = rootItem;
            insert.insertIndex = rootItem->getNumSubItems();
            insert.pos = rootItem->getItemPosition (true).getBottomLeft().translated (indentSize, 0);
        }

        return insert;
    }

    auto itemPos = item->getItemPosition (true);
    insert.insertIndex = item->getIndexInParent();
    const auto pointerY = pointInView.y;
    insert.pos.y = itemPos.getY();

    if (item->getNumSubItems() == 0 || !item->isOpen())
    {
        const auto interested =
            files.isEmpty() ? item->isInterestedInDragSource (details) : item->isInterestedInFileDrag (files);

        // The middle half of an item without visible sub-items means dropping into it, and the
        // outer quarters mean before or after it. For a row from 100 to 120 the middle is 106 to
        // 114.
        if (interested && pointerY > itemPos.getY() + itemPos.getHeight() / 4 &&
            pointerY < itemPos.getBottom() - itemPos.getHeight() / 4)
        {
            insert.item = item;
            insert.insertIndex = 0;
            insert.pos = {itemPos.getX() + indentSize, itemPos.getBottom()};
            return insert;
        }
    }

    if (pointerY > itemPos.getCentreY())
    {
        insert.pos.y += item->getItemHeight();

        // Below the last sibling the gap belongs to several levels at once, and the pointer's x
        // chooses one: the further left it is, the more levels the target climbs. Here
        // insert.pos.x is still the pointer's own position. The climb ends at the root's direct
        // sub-items.
        while (item->isLastOfSiblings() && item->getParentItem() != nullptr &&
               item->getParentItem()->getParentItem() != nullptr)
        {
            if (insert.pos.x > itemPos.getX())
                break;

            item = item->getParentItem();
            itemPos = item->getItemPosition (true);
            insert.insertIndex = item->getIndexInParent();
        }

        // Up to here the index is that of the item itself; one more puts the drop after it.
        ++insert.insertIndex;
    }

    insert.pos.x = itemPos.getX();
    insert.item = item->getParentItem();
    return insert;
}

void FastTreeView::showDragHighlight (const InsertPoint& insertPos)
{
    // Repeats drag events every 100 ms while the mouse is held still, so the view goes on
    // scrolling when the pointer rests near an edge.
    beginDragAutoRepeat (100);

    if (dragInsertPointHighlight == nullptr)
    {
        dragInsertPointHighlight = std::make_unique<InsertPointHighlight>();
        dragTargetGroupHighlight = std::make_unique<TargetGroupHighlight>();
        addAndMakeVisible (*dragTargetGroupHighlight);
    }

    dragInsertPointHighlight->setTargetPosition (insertPos, viewport->getViewWidth());
    dragTargetGroupHighlight->setTargetPosition (insertPos.item);
}

void FastTreeView::hideDragHighlight() noexcept
{
    dragInsertPointHighlight.reset();
    dragTargetGroupHighlight.reset();
}

void FastTreeView::handleDrag (const juce::StringArray& files, const SourceDetails& details)
{
    // Scrolling comes first, so the insert point is worked out for the rows that are under the
    // pointer afterwards.
    const auto scrolled = viewport->autoScroll (details.localPosition.x, details.localPosition.y, 20, 10);
    const auto insertPos = getInsertPoint (details.localPosition, files, details);

    if (insertPos.item == nullptr)
    {
        hideDragHighlight();
        return;
    }

    // Items are asked for their interest again only when the target changes or the view has
    // scrolled, not on each mouse move. The insert point highlight doubles as the memory of the
    // last target, so when it is hidden the question is asked again.
    if (scrolled || dragInsertPointHighlight == nullptr ||
        insertPos.item != dragInsertPointHighlight->lastItem ||
        insertPos.insertIndex != dragInsertPointHighlight->lastIndex)
    {
        const auto interested = files.isEmpty() ? insertPos.item->isInterestedInDragSource (details)
                                                : insertPos.item->isInterestedInFileDrag (files);

        if (interested)
            showDragHighlight (insertPos);
        else
            hideDragHighlight();
    }
}

void FastTreeView::handleDrop (const juce::StringArray& files, const SourceDetails& details)
{
    // The highlights go before the drop is handled, as the handler may change the tree or run for
    // some time. The insert point is worked out afresh from the drop position.
    hideDragHighlight();
    auto insertPos = getInsertPoint (details.localPosition, files, details);

    if (insertPos.item == nullptr)
        insertPos.item = rootItem;

    if (insertPos.item == nullptr)
        return;

    if (!files.isEmpty())
    {
        if (insertPos.item->isInterestedInFileDrag (files))
            insertPos.item->filesDropped (files, insertPos.insertIndex);
    }
    else if (insertPos.item->isInterestedInDragSource (details))
    {
        insertPos.item->itemDropped (details, insertPos.insertIndex);
    }
}

// The view accepts any drag and leaves the decision to the item under the pointer, which
// handleDrag() and handleDrop() ask.
bool FastTreeView::isInterestedInDragSource (const SourceDetails&)
{
    return true;
}
void FastTreeView::itemDragEnter (const SourceDetails& details)
{
    handleDrag ({}, details);
}
void FastTreeView::itemDragMove (const SourceDetails& details)
{
    handleDrag ({}, details);
}
void FastTreeView::itemDragExit (const SourceDetails&)
{
    hideDragHighlight();
}
void FastTreeView::itemDropped (const SourceDetails& details)
{
    handleDrop ({}, details);
}

bool FastTreeView::isInterestedInFileDrag (const juce::StringArray&)
{
    return true;
}

void FastTreeView::fileDragEnter (const juce::StringArray& files, int x, int y)
{
    fileDragMove (files, x, y);
}

void FastTreeView::fileDragMove (const juce::StringArray& files, int x, int y)
{
    // File drags share the path of component drags. They have no description or source item, so
    // the details carry a void var, and the non-empty file list tells the two kinds apart.
    handleDrag (files, SourceDetails (juce::var(), this, {x, y}));
}

void FastTreeView::fileDragExit (const juce::StringArray&)
{
    hideDragHighlight();
}

void FastTreeView::filesDropped (const juce::StringArray& files, int x, int y)
{
    handleDrop (files, SourceDetails (juce::var(), this, {x, y}));
}

//==============================================================================
FastTreeView::FastTreeViewport::FastTreeViewport (FastTreeView& owner) : view (owner) {}

// Scrolling up or down leaves the layout as it is, so just the row components are exchanged for
// those of the rows now visible. Sideways movement asks for a full recalculation.
void FastTreeView::FastTreeViewport::visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea)
{
    if (onVisibleAreaChanged)
        onVisibleAreaChanged (this);

    const auto movedSideways = newVisibleArea.getX() != lastX;
    lastX = newVisibleArea.getX();

    if (movedSideways)
        view.markDirtyAndRepaint();
    else if (auto* content = view.getContentComponent())
        content->updateComponents();

    repaint();
}

bool FastTreeView::FastTreeViewport::keyPressed (const juce::KeyPress& key)
{
    // The tree comes first, because juce::Viewport would use the arrow and page keys for
    // scrolling. It gets the keys the tree declines.
    return view.keyPressed (key) || juce::Viewport::keyPressed (key);
}

//==============================================================================
FastTreeView::ContentComponent::ContentComponent (FastTreeView& ownerView)
    : juce::Component ("FastTreeView::ContentComponent"), owner (ownerView)
{
    // The clock and the window test are kept as functions so that they can be replaced;
    // mouseDrag() reads them through these members.
    clock = [] { return juce::Time::getMillisecondCounter(); };
    isOutsideApplication = fastTreeIsOutsideAllWindows;
}

FastTreeView::ContentComponent::~ContentComponent()
{
    // A pending update would call into the owner, so it is cancelled before the row components go.
    cancelPendingUpdate();
    items.clear();
}

void FastTreeView::ContentComponent::handleAsyncUpdate()
{
    owner.recalculateIfNeeded();
}

FastTreeViewItem* FastTreeView::ContentComponent::findItemAt (int yInContent) const
{
    owner.recalculateIfNeeded();

    if (owner.rootItem == nullptr)
        return nullptr;

    auto* item = owner.rootItem->findItemAtY (yInContent);
    // The row of a hidden root lies above the content at negative positions, and it must not be
    // clicked or dropped on.
    return (item == owner.rootItem && !owner.rootItemVisible) ? nullptr : item;
}

void FastTreeView::ContentComponent::paint (juce::Graphics& g)
{
    owner.recalculateIfNeeded();

    if (owner.rootItem != nullptr)
        owner.rootItem->paintRecursively (g, getWidth());
}

// Brings the row components in line with the visible rows in three steps: unmark all, walk the
// visible rows to mark or create, then place the marked ones and delete the rest. Only visible
// rows have components, so a large tree needs no more of them than a small one, apart from one
// held by a running drag.
void FastTreeView::ContentComponent::updateComponents()
{
    const auto visible = owner.viewport->getViewArea();

    for (auto& entry : items)
        entry.shouldKeep = false;

    if (auto* top = findItemAt (visible.getY()))
    {
        const auto numRows = owner.getNumRowsInTree();

        for (auto row = top->getRowNumberInTree(); row < numRows; ++row)
        {
            auto* item = owner.getItemOnRow (row);

            if (item == nullptr || item->y >= visible.getBottom())
                break;

            auto existing = std::find_if (items.begin(), items.end(),
                                          [item] (const RowComponent& e) { return e.uid == item->uid; });

            if (existing != items.end())
            {
                existing->shouldKeep = true;
            }
            else if (auto component = item->createItemComponent())
            {
                addAndMakeVisible (*component);
                items.push_back ({std::move (component), item, item->uid, true});
            }
        }
    }

    // Runs backwards because erasing an entry moves the later ones down.
    for (auto i = (int)items.size(); --i >= 0;)
    {
        auto& entry = items[(size_t)i];

        if (entry.shouldKeep && entry.item != nullptr)
        {
            auto* item = entry.item.get();
            auto position = item->getItemPosition (false).withHeight (item->itemHeight);

            if (position.intersects (visible))
            {
                entry.component->setBounds (position);
                continue;
            }
        }

        // A row component that a drag started from must live until the drag ends.
        if (containsMouseDragSource (*entry.component))
        {
            // Shrunk to nothing it is out of sight but still alive. Once the drag has ended, the
            // next update deletes it.
            entry.component->setSize (0, 0);
            continue;
        }

        items.erase (items.begin() + i);
    }
}

bool FastTreeView::ContentComponent::containsMouseDragSource (juce::Component& component) const
{
    for (auto& source : juce::Desktop::getInstance().getMouseSources())
    {
        if (!source.isDragging())
            continue;

        if (auto* under = source.getComponentUnderMouse();
            under == &component || component.isParentOf (under))
            return true;
    }

    return false;
}

// The button occupies the indent step directly left of the item's content: with content starting
// at x, it reaches from x - indentSize up to but not including x.
bool FastTreeView::ContentComponent::isInButtonArea (const juce::MouseEvent& e, FastTreeViewItem* item) const
{
    if (item == nullptr || !owner.openCloseButtonsVisible)
        return false;

    const auto x = item->getIndentX();
    return e.x < x && e.x >= x - indentSize && item->mightContainSubItems();
}

// Repaints the row the mouse has left and the one it has entered, and nothing when the item stays
// the same. The old item may have been deleted meanwhile, in which case the reference is null and
// there is no row to repaint.
void FastTreeView::ContentComponent::updateButtonUnderMouse (const juce::MouseEvent& e)
{
    FastTreeViewItem* newItem = nullptr;

    if (owner.openCloseButtonsVisible)
        if (auto* item = findItemAt (e.y); isInButtonArea (e, item))
            newItem = item;

    if (buttonUnderMouse.get() == newItem)
        return;

    if (auto* old = buttonUnderMouse.get())
        repaint (0, old->y, getWidth(), old->itemHeight);

    buttonUnderMouse = newItem;

    if (newItem != nullptr)
        repaint (0, newItem->y, getWidth(), newItem->itemHeight);
}

void FastTreeView::ContentComponent::mouseMove (const juce::MouseEvent& e)
{
    updateButtonUnderMouse (e);
}
void FastTreeView::ContentComponent::mouseExit (const juce::MouseEvent& e)
{
    updateButtonUnderMouse (e);
}

void FastTreeView::ContentComponent::selectBasedOnModifiers (FastTreeViewItem* item,
                                                             const juce::ModifierKeys& modifiers)
{
    if (modifiers.isShiftDown())
    {
        if (auto* firstSelected = owner.getSelectedItem (0))
        {
            auto* lastSelected = owner.getSelectedItem (owner.getNumSelectedItems() - 1);
            auto rangeStart = firstSelected->getRowNumberInTree();
            auto rangeEnd = lastSelected != nullptr ? lastSelected->getRowNumberInTree() : rangeStart;

            if (rangeStart > rangeEnd)
                std::swap (rangeStart, rangeEnd);

            auto clickedRow = item->getRowNumberInTree();
            // The range runs from the clicked row to one end of the selection. With rows 3 to 5
            // selected, a click on 8 selects 5 to 8, a click on 1 selects 1 to 3, and a click on 4
            // selects 3 to 4. Rows are added and none is deselected.
            auto otherEnd = clickedRow < rangeEnd ? rangeStart : rangeEnd;

            if (clickedRow > otherEnd)
                std::swap (clickedRow, otherEnd);

            for (auto row = clickedRow; row <= otherEnd; ++row)
                if (auto* rowItem = owner.getItemOnRow (row); rowItem != nullptr && rowItem->canBeSelected())
                    rowItem->setSelected (true, false);

            return;
        }
    }

    // Ctrl toggles the clicked item and keeps the others; a plain click selects it and deselects
    // the rest. Shift with nothing selected ends up here too, as there is no range to extend.
    const auto ctrl = modifiers.isCtrlDown();
    item->setSelected (!ctrl || !item->isSelected(), !ctrl);
}

void FastTreeView::ContentComponent::mouseDown (const juce::MouseEvent& e)
{
    updateButtonUnderMouse (e);
    // State of the previous gesture is dropped first, even when the click hits no item, so that a
    // later mouseDrag() can't act on it.
    isDragging = false;
    needSelectionOnMouseUp = false;
    draggedOutside = false;
    outsideSince = 0;

    auto* item = findItemAt (e.y);

    if (item == nullptr || !owner.isEnabled())
        return;

    const auto x = item->getIndentX();

    if (e.x >= x || !owner.openCloseButtonsVisible)
    {
        if (!owner.multiSelectEnabled)
            item->setSelected (true, true);
        else if (item->isSelected())
            needSelectionOnMouseUp = !e.mods.isPopupMenu();
        else
            selectBasedOnModifiers (item, e.mods);

        if (e.x >= x)
            item->itemClicked (
                e.withNewPosition (e.position - item->getItemPosition (false).getPosition().toFloat()));
    }
    else if (e.x >= x - indentSize)
    {
        item->setOpen (!item->isOpen());
    }
}

void FastTreeView::ContentComponent::mouseUp (const juce::MouseEvent& e)
{
    updateButtonUnderMouse (e);

    if (needSelectionOnMouseUp && !e.mouseWasDraggedSinceMouseDown() && owner.isEnabled())
        if (auto* item = findItemAt (e.y))
            selectBasedOnModifiers (item, e.mods);

    // A drag that was handed over to the outside is finished there. One that was not, but ends
    // while another application is in front, is offered to the continuing handler instead.
    if (draggedOutside)
        callExternalDrag (owner.finishExternalDrag, e);
    else if (isDragging && !juce::Process::isForegroundProcess())
        callExternalDrag (owner.continueExternalDrag, e);

    needSelectionOnMouseUp = false;
    isDragging = false;
    draggedOutside = false;
    outsideSince = 0;
}

void FastTreeView::ContentComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    // The third click of a triple click arrives here as well and would undo what the second one
    // toggled.
    if (e.getNumberOfClicks() == 3 || !owner.isEnabled())
        return;

    if (auto* item = findItemAt (e.y))
        if (e.x >= item->getIndentX() || !owner.openCloseButtonsVisible)
            item->itemDoubleClicked (
                e.withNewPosition (e.position - item->getItemPosition (false).getPosition().toFloat()));
}

void FastTreeView::ContentComponent::callExternalDrag (
    const std::function<void (const juce::MouseEvent&)>& handler, const juce::MouseEvent& e)
{
    if (handler)
        handler (e);
}

// Runs in two stages. The first call that is 5 pixels or more from the mouse-down point starts a
// drag inside the application, if the item allows it. Later calls watch whether the pointer leaves
// the application and then hand the drag to the external handler.
void FastTreeView::ContentComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (!isDragging)
    {
        if (e.getDistanceFromDragStart() < 5 || e.mods.isPopupMenu())
            return;

        // Set before the item is examined, so a gesture that began on an item that can't be
        // dragged isn't examined again until the next press.
        isDragging = true;

        // The item pressed counts, not the one under the pointer now, which may already be a
        // neighbour after 5 pixels.
        const auto downPosition = e.getMouseDownPosition();
        auto* item = findItemAt (downPosition.y);

        if (item == nullptr || downPosition.x < item->getIndentX())
            return;

        const auto description = item->getDragSourceDescription();

        if (!fastTreeIsDraggable (description))
            return;

        if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
        {
            const auto row = item->getItemPosition (false).withHeight (item->itemHeight);
            auto image = createComponentSnapshot (row, true);
            image.multiplyAllAlphas (0.6f);
            // The distance from the pointer to the row's corner keeps the drag image where the row
            // was instead of jumping to the pointer.
            const auto offset = row.getPosition() - e.getPosition();
            container->startDragging (description, &owner, juce::ScaledImage (image), true, &offset,
                                      &e.source);
        }

        return;
    }

    if (!draggedOutside)
    {
        const auto now = clock != nullptr ? clock() : juce::Time::getMillisecondCounter();

        if (isOutsideApplication != nullptr && isOutsideApplication (e.getScreenPosition()))
        {
            if (outsideSince == 0)
                outsideSince = juce::jmax ((juce::uint32)1, now);
        }
        else
        {
            outsideSince = 0;
        }

        // Ctrl or Alt hands the drag over at once; otherwise the pointer has to stay outside for
        // longer than the delay, and coming back inside restarts the wait. Once set, the flag
        // holds until the button is released.
        if (e.mods.isCtrlDown() || e.mods.isAltDown() ||
            (outsideSince != 0 && now - outsideSince > outsideDelayMs))
            draggedOutside = true;
    }

    if (draggedOutside)
    {
        // The drag belongs to the other application now: ours drops its drag image.
        if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
            container != nullptr && container->isDragAndDropActive())
            container->setCurrentDragImage (juce::ScaledImage());

        callExternalDrag (owner.continueExternalDrag, e);
    }
}

// An item's tooltip is used even when it is empty; the view's own appears only where there is no
// item.
juce::String FastTreeView::ContentComponent::getTooltip()
{
    const auto position = getMouseXYRelative();

    if (auto* item = findItemAt (position.y))
        return item->getTooltip();

    return owner.getTooltip();
}

//==============================================================================
FastTreeView::InsertPointHighlight::InsertPointHighlight()
{
    // The height of 12 is the real setting here: setTargetPosition() and paint() derive their
    // measures from it, while the width is replaced with each target.
    setSize (100, 12);
    setAlwaysOnTop (true);
    // Mouse events pass through, so the highlight does not get in the way of finding the drop
    // target beneath it.
    setInterceptsMouseClicks (false, false);
}

void FastTreeView::InsertPointHighlight::setTargetPosition (const InsertPoint& insertPos, int width) noexcept
{
    lastItem = insertPos.item;
    lastIndex = insertPos.insertIndex;
    // Centres the ring on the insert point and lets the line run to the view's right edge. For a
    // point at (40, 100) in a view 300 wide the offset is 6, so the bounds are x 34, y 94, width
    // 266 and height 12.
    const auto offset = getHeight() / 2;
    setBounds (insertPos.pos.x - offset, insertPos.pos.y - offset, width - (insertPos.pos.x - offset),
               getHeight());
}

void FastTreeView::InsertPointHighlight::paint (juce::Graphics& g)
{
    const auto h = (float)getHeight();
    g.setColour (findColour (dragAndDropIndicatorColourId, true));
    g.drawEllipse (2.0f, 2.0f, h - 4.0f, h - 4.0f, 2.0f);
    g.fillRect (h - 1.0f, h / 2.0f - 1.0f, (float)getWidth() - h, 2.0f);
}

FastTreeView::TargetGroupHighlight::TargetGroupHighlight()
{
    setAlwaysOnTop (true);
    setInterceptsMouseClicks (false, false);
}

void FastTreeView::TargetGroupHighlight::setTargetPosition (FastTreeViewItem* item) noexcept
{
    if (item == nullptr)
        return;

    // Frames the row of the receiving item without its open sub-tree, in the view's coordinates,
    // because the highlight is a child of the view and not of the scrolled content.
    setBounds (item->getItemPosition (true).withHeight (item->getItemHeight()));
}

void FastTreeView::TargetGroupHighlight::paint (juce::Graphics& g)
{
    g.setColour (findColour (dragAndDropIndicatorColourId, true));
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (1.0f), 3.0f, 2.0f);
}
