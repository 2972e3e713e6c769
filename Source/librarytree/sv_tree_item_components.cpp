/*
 * Draws one tree entry either as a table row whose columns follow the shared header, or as a
 * single line with label, pin and notes. Both row kinds keep their own copy of the entry, refresh
 * it when the item notifier reports a change, and then recompute what they cached from it before
 * repainting. They hold the tree row only weakly, so code that needs the row checks it first and
 * returns early once it has gone. In the table row, header callbacks and entry changes lead to the
 * same rebuild, which passes each visible column's component through the tree's cell renderer and
 * then places it. Mouse events pass on to the parent component, while a click reported by a cell
 * selects the row directly.
 */
#include "sv_tree_item_components.h"

#include "sv_tree_item.h"

#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <results/results_cell_renderer.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_custom_icons.h>
#include <ui/sv_fonts.h>

namespace
{
// The constants in CloudItemFlags are bit positions, so they are shifted into masks here; the cast
// comes first so that the shift is done in 64 bits. Bit 17 gives 131072, the same value as
// SvTreeItem::hiddenFlag.
constexpr juce::uint64 rowHiddenMask = (juce::uint64)1 << CloudItemFlags::HIDDEN;
constexpr juce::uint64 rowCloudStorageMask = (juce::uint64)1 << CloudItemFlags::CLOUD_STORAGE;

/** The cloud storage folder sits directly below the library root. */
bool isCloudStorageFolderBelowRoot (const CloudItem& item)
{
    // The flag alone does not decide it: a flagged entry deeper in the tree fails the parent test
    // and gets neither the special icon nor the storage text.
    return (item.getSyncFlag() & rowCloudStorageMask) != 0 && item.getParentUuid() == SpecialUuids::rootItem;
}
} // namespace

//==============================================================================
SvTreeItemComponentBase::SvTreeItemComponentBase (SvTreeItem* rowToShow, SvTreeItemHost& treeToUse,
                                                  const CloudItem& itemToShow)
    : row (rowToShow), tree (treeToUse), item (itemToShow)
{
    // An entry without a database or notifier still gets a working row, but this constructor then
    // registers it for no change messages. The uuid is set before the listener is added, so
    // registration already finds it in place.
    if (auto* database = item.getDatabase())
        if (auto* databaseNotifier = database->getNotifier())
        {
            setItemUuid (item.getUuid());
            databaseNotifier->addItemListener (*this);
        }

    setWantsKeyboardFocus (false);
    updateDimmed();
}

SvTreeItemComponentBase::~SvTreeItemComponentBase() = default;

SvTreeItem* SvTreeItemComponentBase::getRow() const noexcept
{
    return row.get();
}

juce::Colour SvTreeItemComponentBase::getSelectedColour()
{
    return SvColours::bg.contrasting (0.1f);
}

void SvTreeItemComponentBase::updateDimmed()
{
    dimmed = !item.isShown() || (item.getSyncFlag() & rowHiddenMask) != 0;
}

bool SvTreeItemComponentBase::isRowSelected() const
{
    auto* r = row.get();
    return r != nullptr && r->isSelected();
}

// JUCE calls this after the child components have painted, so the half-transparent fill also
// covers the cells. The same fill in paint() would leave them at full strength.
void SvTreeItemComponentBase::paintOverChildren (juce::Graphics& g)
{
    if (dimmed)
        g.fillAll (SvColours::searchRowBg.withAlpha (0.5f));
}

// The view's row area does selection, dragging and menus; the row handles no mouse input itself.
#define SV_FORWARD_TREE_ROW_MOUSE(callback)                                                                    \
    void SvTreeItemComponentBase::callback (const juce::MouseEvent& e)                                       \
    {                                                                                                         \
        if (auto* parent = getParentComponent())                                                             \
            parent->callback (e.getEventRelativeTo (parent));                                                \
    }

// The event is converted to the parent's coordinates before it is passed on: a press at y = 5 in a
// row placed at y = 40 arrives as y = 45. Without the conversion the parent would look for the row
// in the wrong place.
SV_FORWARD_TREE_ROW_MOUSE (mouseMove)
SV_FORWARD_TREE_ROW_MOUSE (mouseEnter)
SV_FORWARD_TREE_ROW_MOUSE (mouseExit)
SV_FORWARD_TREE_ROW_MOUSE (mouseDown)
SV_FORWARD_TREE_ROW_MOUSE (mouseDrag)
SV_FORWARD_TREE_ROW_MOUSE (mouseUp)
SV_FORWARD_TREE_ROW_MOUSE (mouseDoubleClick)

#undef SV_FORWARD_TREE_ROW_MOUSE

void SvTreeItemComponentBase::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (auto* parent = getParentComponent())
        parent->mouseWheelMove (e.getEventRelativeTo (parent), wheel);
}

void SvTreeItemComponentBase::mouseMagnify (const juce::MouseEvent& e, float scaleFactor)
{
    if (auto* parent = getParentComponent())
        parent->mouseMagnify (e.getEventRelativeTo (parent), scaleFactor);
}

bool SvTreeItemComponentBase::keyPressed (const juce::KeyPress& key)
{
    // The row takes no focus itself, so keys get here from a focused child that did not use them.
    // The result tells JUCE whether the key was consumed; on false it goes on to the parent.
    return tree.handleTypeaheadKey (key);
}

//==============================================================================
SvTreeItemComponent::SvTreeItemComponent (SvTreeItem* rowToShow, SvTreeItemHost& treeToUse,
                                          const CloudItem& itemToShow)
    : SvTreeItemComponentBase (rowToShow, treeToUse, itemToShow), header (treeToUse.getTableHeader())
{
    header.addListener (this);
    rebuildCells();
}

SvTreeItemComponent::~SvTreeItemComponent()
{
    cells.clear();
    // The header is not owned and keeps a plain pointer to its listeners, so it must outlive this
    // component and must forget it here.
    header.removeListener (this);
}

int SvTreeItemComponent::getRowIndent() const
{
    auto* r = row.get();

    if (r == nullptr)
        return 0;

    int levels = 0;

    if (auto* view = r->getOwnerView())
    {
        // Counts the steps by which the view shifts this row to the right. A direct child of a
        // hidden root, with open/close buttons visible, has one parent and is indented one step; a
        // visible root makes that two, and hiding the buttons takes one off.
        levels += view->isRootItemVisible() ? 1 : 0;
        levels -= view->areOpenCloseButtonsVisible() ? 0 : 1;
    }

    for (auto* p = r->getParentItem(); p != nullptr; p = p->getParentItem())
        ++levels;

    return levels * FastTreeView::indentSize;
}

juce::Rectangle<int> SvTreeItemComponent::getColumnArea (int columnId) const
{
    if (row == nullptr)
        return {};

    const auto visibleIndex = header.getIndexOfColumnId (columnId, true);

    if (visibleIndex < 0)
        return {};

    // Column positions are measured from the header's left edge, but the row component begins
    // further right by its indent, so the sum starts below zero.
    int x = -getRowIndent();

    for (int i = 0; i < visibleIndex; ++i)
        x += header.getColumnWidth (header.getColumnIdOfIndex (i, true));

    auto width = header.getColumnWidth (columnId);

    // With an indent of 40, a first column 100 wide starts at -40 and is cut to 60 at x = 0, and
    // the next one starts at 60, still in line with the header. A column 30 wide would end left of
    // the row and gets width 0 rather than a negative one.
    if (x < 0)
    {
        width = juce::jmax (0, width + x);
        x = 0;
    }

    return {x, 0, width, header.getHeight()};
}

juce::Component* SvTreeItemComponent::getCell (int columnId) const
{
    auto found = cells.find (columnId);
    return found != cells.end() ? found->second.get() : nullptr;
}

void SvTreeItemComponent::rebuildCells()
{
    updateDimmed();

    auto& renderer = tree.getCellRenderer();
    // The renderer may keep the callback longer than this component lives. The weak reference then
    // yields null, the cast gives null too, and the click is ignored.
    juce::WeakReference<Component> self (this);
    std::map<int, std::unique_ptr<juce::Component>> rebuilt;
    const auto numVisible = header.getNumColumns (true);

    for (int i = 0; i < numVisible; ++i)
    {
        const auto columnId = header.getColumnIdOfIndex (i, true);
        std::unique_ptr<juce::Component> existing;

        if (auto found = cells.find (columnId); found != cells.end())
        {
            // Ownership leaves the old map before the renderer is called, so a cell that the
            // renderer deletes cannot be deleted a second time when the map is replaced.
            existing = std::move (found->second);
            cells.erase (found);
        }

        // The renderer takes the existing cell: it hands it back or deletes it.
        std::unique_ptr<juce::Component> cell (renderer.refreshComponentForCell (
            item, columnId, existing.release(), true, this, [self]
            {
                if (auto* component = dynamic_cast<SvTreeItemComponent*> (self.get()))
                    component->selectRowFromCell();
            }));

        // A column without a component stays listed, empty: it is neither painted nor given a
        // component until a later rebuild obtains one.
        if (cell != nullptr)
        {
            cell->setVisible (true);
            addChildComponent (*cell);
        }

        rebuilt[columnId] = std::move (cell);
    }

    // What is left belongs to columns that are no longer visible.
    cells = std::move (rebuilt);
    layOutCells();
}

void SvTreeItemComponent::layOutCells()
{
    for (auto& [columnId, cell] : cells)
        if (cell != nullptr)
            cell->setBounds (getColumnArea (columnId));
}

void SvTreeItemComponent::selectRowFromCell()
{
    auto* r = row.get();

    if (r == nullptr || !r->canBeSelected())
        return;

    auto* view = r->getOwnerView();

    if (view == nullptr)
        return;

    // The selection is copied into a local array first, so deselecting rows does not disturb the
    // loop. With A, B and C selected, a click in a cell of B deselects A and C and leaves B
    // selected.
    juce::Array<FastTreeViewItem*> selectedItems;
    view->getSelectedItems (selectedItems);

    for (auto* other : selectedItems)
        if (other != r)
            other->setSelected (false, false);

    if (!r->isSelected())
        r->setSelected (true, false);

    view->repaint();
    // Sent even when the row was already selected, so each click in a cell is reported.
    r->itemSelectionChanged (true);
}

void SvTreeItemComponent::paint (juce::Graphics& g)
{
    auto* r = row.get();

    if (r == nullptr)
        return;

    // Limiting the strip to the row's width keeps the width of the selection fill below from going
    // negative in a row narrower than 2 pixels.
    const auto edge = juce::jmin (getWidth(), 2);
    g.setColour (SvColours::bg);
    g.fillRect (0, 0, edge, getHeight());

    if (r->isSelected())
    {
        g.setColour (getSelectedColour());
        g.fillRect (edge, 0, getWidth() - edge, getHeight());
    }

    if (!item.isNull() && item.isDirectory())
    {
        // At the plain row height of 20 the icon is 14.5 high with 2.75 free above and below; rows
        // lower than 5.5 give height 0 instead of a negative one.
        const juce::Rectangle<float> iconArea (2.75f, 2.75f, 26.5f, juce::jmax ((float)getHeight() - 5.5f, 0.0f));

        if (item.isUserContent())
        {
            const auto shown = item.isShown();
            const auto colour = shown ? SvColours::accent.withRotatedHue (0.02f)
                                      : SvColours::accent.withMultipliedSaturation (0.4f);

            if (auto* icons = SvCustomIcons::getInstance())
                icons->drawIcon (g, SvCustomIcons::getIconIdForName (shown ? "own-local" : "own-local-error"),
                                 iconArea, &colour);
        }
        else
        {
            g.setColour (SvColours::searchRowTextFg);
            drawIconFontGlyph (g, isCloudStorageFolderBelowRoot (item) ? 0xf0c2 : 0xf07b, iconArea);
        }
    }

    auto& renderer = tree.getCellRenderer();
    const auto numVisible = header.getNumColumns (true);

    for (int i = 0; i < numVisible; ++i)
    {
        const auto columnId = header.getColumnIdOfIndex (i, true);

        if (cells.count (columnId) == 0)
            renderer.paintCell (g, getColumnArea (columnId), item, columnId, true);
    }
}

void SvTreeItemComponent::tableColumnsChanged (juce::TableHeaderComponent*)
{
    rebuildCells();
    repaint();
}

void SvTreeItemComponent::tableColumnsResized (juce::TableHeaderComponent*)
{
    // A width change leaves the set of columns as it was, so the existing cells only need new
    // bounds.
    layOutCells();
}

void SvTreeItemComponent::cloudItemChanged (int changeMask)
{
    // Only changes with bit 0 set concern this row: a mask of 2 (children changed) is ignored, a
    // mask of 3 is handled.
    if ((changeMask & 1) == 0)
        return;

    item.refresh();

    // If the entry is no longer valid after the refresh, the row keeps its last cells.
    if (item.isValid())
    {
        rebuildCells();
        repaint();
    }
}

//==============================================================================
SvTreeItemComponentMinimal::SvTreeItemComponentMinimal (SvTreeItem* rowToShow, SvTreeItemHost& treeToUse,
                                                        const CloudItem& itemToShow)
    : SvTreeItemComponentBase (rowToShow, treeToUse, itemToShow)
{
    update();
}

SvTreeItemComponentMinimal::~SvTreeItemComponentMinimal() = default;

void SvTreeItemComponentMinimal::update()
{
    // For the root, pinned stays false and the dimming keeps the value set by the base
    // constructor.
    if (item.isRoot())
        return;

    updateDimmed();
    pinned = item.getAttributeInt ("pinned") != 0;
}

juce::String SvTreeItemComponentMinimal::getLabel() const
{
    auto label = item.getTitle (tree.getProductTitleFunction());

    if (isCloudStorageFolderBelowRoot (item))
        label << " used " << tree.getStorageUsageText();

    return label;
}

juce::String SvTreeItemComponentMinimal::getNoteText() const
{
    juce::String note;

    if (item.isRecentlyAdded())
        note << "NEW";

    if (item.matchesFlagSet())
        note << "(awaiting analysis)";

    return note;
}

juce::Font SvTreeItemComponentMinimal::getLabelFont (int rowHeight, const juce::Font& current)
{
    // The limits are exclusive: a row of 50 gets the 16 point font and a row of 30 keeps the
    // current one.
    if (rowHeight > 50)
        return juce::Font ("Montserrat", "Semibold", 18.0f);

    if (rowHeight > 30)
        return current.withHeight (16.0f);

    return current;
}

void SvTreeItemComponentMinimal::paint (juce::Graphics& g)
{
    auto* r = row.get();

    if (r == nullptr)
        return;

    g.fillAll (SvColours::searchRowBg);

    if (r->isSelected())
        g.fillAll (getSelectedColour());

    // Space is taken from the right, pin first, then note, and the label gets the rest. A row 200
    // wide leaves 192 after the margins, 172 after the pin strip, and 138 after a note whose text
    // is 30 wide.
    auto area = getLocalBounds().reduced (4);

    if (pinned)
    {
        auto strip = area.removeFromRight (juce::jmin (area.getWidth(), 20));
        auto pinArea = juce::Rectangle<float> (15.0f, 15.0f).withCentre (strip.toFloat().getCentre());
        const auto colour = SvColours::searchRowTextFg.withAlpha (0.5f);

        if (auto* icons = SvCustomIcons::getInstance())
            icons->drawIcon (g, SvCustomIcons::getIconIdForName ("pin"), pinArea, &colour);
    }

    const auto note = getNoteText();

    if (note.isNotEmpty())
    {
        // In rows up to 30 high the label uses the context's current font, so the note's smaller
        // font must be undone before the label is drawn.
        const auto previousFont = g.getCurrentFont();
        g.setFont (12.0f);
        g.setColour (SvColours::searchRowTextFg.withAlpha (0.5f));
        // Measured after the note's font is set; rounding up and adding 4 keeps the text from
        // being shortened with an ellipsis while there is room.
        const auto width = juce::jmin (area.getWidth(),
                                       (int)std::ceil (g.getCurrentFont().getStringWidthFloat (note)) + 4);
        g.drawText (note, area.removeFromRight (width), juce::Justification::centred, true);
        g.setFont (previousFont);
    }

    g.setFont (getLabelFont (getHeight(), g.getCurrentFont()));
    g.setColour (SvColours::searchRowTextFg);
    g.drawText (getLabel(), area, juce::Justification::centredLeft, true);
}

void SvTreeItemComponentMinimal::cloudItemChanged (int)
{
    // Unlike the table row, this one reacts to every kind of change. The refresh has to come
    // first, because update() reads the pin and dimming from the item.
    item.refresh();
    update();
    resized();
    repaint();
}
