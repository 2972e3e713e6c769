#pragma once

#include <preferences/sv_tag_manager_view.h>

#include <ui/sv_listbox_mouse_enter_handler.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

//==============================================================================
/**
    The tree item of one tag: it makes the items of its shown child tags when it is made (never
    later), in sortOrder, down to its depth limit, and takes tags dropped on it as their new
    parent.

    Its record is the catalogue's as it was when the tree was rebuilt. Message thread only.
*/
class SvTagManagerView::Item : public juce::TreeViewItem
{
public:
    class ItemComponent;

    /** Takes the tag's record and children from the view's rebuild. A depth limit of 0 makes no
        children; the INSTRUMENT category is opened. Only the view's rebuild makes items.
    */
    Item (SvTagManagerView& view, const juce::Uuid& tag, int depthLimit);
    ~Item() override;

    const svsdk::SvTag& getTag() const noexcept { return tag; }
    SvTagManagerView& getView() const noexcept { return view; }

    /** False for the frame tags; else true exactly for the description "Tag". */
    bool acceptsDrops (const juce::var& description) const;

    //==============================================================================
    /** @internal */
    bool mightContainSubItems() override;
    /** The uuid as dashed text: the tree keys its openness state with it. */
    juce::String getUniqueName() const override;
    /** @internal */
    int getItemHeight() const override { return 22; }
    /** @internal */
    bool canBeSelected() const override { return true; }
    /** @internal */
    std::unique_ptr<juce::Component> createItemComponent() override;
    /** @internal */
    void paintItem (juce::Graphics&, int, int) override {}
    /** The look and feel's chevron, in the rows' light text colour at 60 %: the tree lies on a
        dark panel, where the look and feel's dark chevron cannot be seen.
    */
    void paintOpenCloseButton (juce::Graphics& g, const juce::Rectangle<float>& area,
                               juce::Colour backgroundColour, bool isMouseOver) override;
    /** @internal */
    void itemSelectionChanged (bool) override {}
    /** @internal */
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& details) override;

    /** Moves the dragged row's tag below this one (the insert position is ignored), unless this
        is the dragged tag or lies below it, or the tag is read-only. The dragged tag's record is
        read from the catalogue now, so that a rename or recolouring made since the last rebuild
        is kept; a tag the catalogue no longer holds is not moved.
    */
    void itemDropped (const juce::DragAndDropTarget::SourceDetails& details, int insertIndex) override;

private:
    SvTagManagerView& view;
    const svsdk::SvTag tag;
    svsdk::TagManager* const catalogue;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Item)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Item)
};

//==============================================================================
/**
    The row of a tag: its colour dot, its name, its apply-tag key as a key cap, and a menu button
    that shows while the pointer is over the row.

    A press selects the row alone (the right button also opens the context menu); a plain left
    click on the row adds the tag to the followed search; a drag of more than 10 px moves a tag
    that is not read-only (and its release adds nothing to the search).

    The row may outlive its item briefly (it then draws nothing). Message thread only.
*/
class SvTagManagerView::Item::ItemComponent : public juce::Component, private juce::ChangeListener
{
public:
    /** The "..." button: fires on the press and opens the row's context menu. */
    class OpenMenuButton : public juce::Button
    {
    public:
        OpenMenuButton();

        /** @internal */
        void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;
    };

    ItemComponent (Item& item, SvTagManagerView& view, const svsdk::SvTag& tag);
    ~ItemComponent() override;

    const svsdk::SvTag& getTag() const noexcept { return tag; }
    Item* getItem() const noexcept { return item.get(); }
    OpenMenuButton& getMenuButton() noexcept { return menuButton; }
    bool isDragging() const noexcept { return dragging; }

    /** The row's areas, set by resized(). */
    juce::Rectangle<int> getKeyCapArea() const noexcept { return keyCapArea; }
    juce::Rectangle<int> getDotArea() const noexcept { return dotArea; }
    juce::Rectangle<int> getNameArea() const noexcept { return nameArea; }

    /** The context menu as it is when it opens. Its actions hold the tag's uuid (and record)
        and a safe pointer to the view, never the row, which a rebuild may delete meanwhile.

        @param withUuidCopy  adds "Copy uuid to clipboard" (the Alt key was held)
    */
    juce::PopupMenu createContextMenu (bool withUuidCopy) const;

    /** Shows the context menu next to the row; it is dismissed when the row goes. */
    void showTagContextMenu();

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void mouseDown (const juce::MouseEvent& event) override;
    /** @internal */
    void mouseUp (const juce::MouseEvent& event) override;
    /** @internal */
    void mouseDrag (const juce::MouseEvent& event) override;
    /** @internal */
    void mouseEnter (const juce::MouseEvent& event) override;
    /** @internal */
    void mouseExit (const juce::MouseEvent& event) override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    juce::Colour getTextColour() const;

    juce::Font font;
    bool dragging = false;
    OpenMenuButton menuButton;
    SvTagManagerView& view;
    juce::WeakReference<Item> item;
    const svsdk::SvTag tag;
    std::unique_ptr<ListboxMouseEnterHandler> hover;
    juce::Rectangle<int> keyCapArea, dotArea, nameArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ItemComponent)
};
