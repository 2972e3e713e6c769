#pragma once

#include "sv_tree_item_host.h"

#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

class SvTreeItem;

//==============================================================================
/**
    What both row components of the library tree share: the row (held weakly, so a component
    outliving its row paints nothing), the entry, the faded look of entries that are hidden or
    whose user-content root is not shown, and the hand-over of every mouse event to the view's
    row area, which does selection, dragging and menus. Keys go to the tree's typeahead.

    Listens to the entry's changes through the database's item notifier. Message thread.
*/
class SvTreeItemComponentBase : public juce::Component, public CloudItemListener
{
public:
    SvTreeItemComponentBase (SvTreeItem* row, SvTreeItemHost& tree, const CloudItem& item);
    ~SvTreeItemComponentBase() override;

    SvTreeItem* getRow() const noexcept;
    const CloudItem& getItem() const noexcept { return item; }
    bool isDimmed() const noexcept { return dimmed; }

    /** "bg" made 10% darker (or lighter, on a dark "bg"). */
    static juce::Colour getSelectedColour();

    //==============================================================================
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void mouseMagnify (const juce::MouseEvent& e, float scaleFactor) override;

    bool keyPressed (const juce::KeyPress& key) override;

    /** Fades the row and its cells when dimmed. */
    void paintOverChildren (juce::Graphics& g) override;

protected:
    /** Hidden entries (flag bit 17) and user content whose root is not shown are drawn faded. */
    void updateDimmed();
    bool isRowSelected() const;

    juce::WeakReference<SvTreeItem> row;
    SvTreeItemHost& tree;
    CloudItem item;
    bool dimmed = false;

    JUCE_DECLARE_NON_COPYABLE (SvTreeItemComponentBase)
};

//==============================================================================
/**
    The row of the plain layout: a table row whose columns follow the tree's header. It draws the
    folder icon, lets the results cell renderer paint the columns that need no component, and
    holds the cell components the renderer supplies (reused when the columns are rebuilt).
*/
class SvTreeItemComponent : public SvTreeItemComponentBase, public juce::TableHeaderComponent::Listener
{
public:
    SvTreeItemComponent (SvTreeItem* row, SvTreeItemHost& tree, const CloudItem& item);
    ~SvTreeItemComponent() override;

    void paint (juce::Graphics& g) override;

    /** Asks the renderer for the cell of every visible column, reusing the existing cells, drops
        the cells of hidden columns and lays the cells out.
    */
    void rebuildCells();

    /** The area of a column's cell, clipped at the row's left edge. Empty for a hidden column or
        once the row has gone.
    */
    juce::Rectangle<int> getColumnArea (int columnId) const;

    /** The cell component of a column, or null. */
    juce::Component* getCell (int columnId) const;

    void tableColumnsChanged (juce::TableHeaderComponent*) override;
    void tableColumnsResized (juce::TableHeaderComponent*) override;
    void tableSortOrderChanged (juce::TableHeaderComponent*) override {}

    void cloudItemChanged (int changeMask) override;

private:
    int getRowIndent() const;
    void layOutCells();
    void selectRowFromCell();

    juce::TableHeaderComponent& header;
    std::map<int, std::unique_ptr<juce::Component>> cells;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvTreeItemComponent)
};

//==============================================================================
/**
    The row of the double-pane layout: one line with the title, the pin mark and the notes "NEW"
    (added within the last week) and "(awaiting analysis)".
*/
class SvTreeItemComponentMinimal : public SvTreeItemComponentBase
{
public:
    SvTreeItemComponentMinimal (SvTreeItem* row, SvTreeItemHost& tree, const CloudItem& item);
    ~SvTreeItemComponentMinimal() override;

    void paint (juce::Graphics& g) override;
    void cloudItemChanged (int flags) override;

    /** The label: the title, and for the cloud storage folder below the root its storage use. */
    juce::String getLabel() const;

    /** "NEW", then "(awaiting analysis)", run together; empty when neither applies. */
    juce::String getNoteText() const;

    /** The label's font for a row height: "Montserrat" SemiBold 18 above 50, 16 above 30,
        otherwise the given font.
    */
    static juce::Font getLabelFont (int rowHeight, const juce::Font& current);

    bool isPinned() const noexcept { return pinned; }

private:
    void update();

    bool pinned = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvTreeItemComponentMinimal)
};
