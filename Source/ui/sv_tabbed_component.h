#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

//==============================================================================
/**
    A single row of tabs with a content area below it: opening a tab shows its content, clicking
    the open tab again closes it. Tabs that do not fit in the row are hidden and offered in a
    popup menu behind a "more" button at the right end of the row; the current tab is always kept
    in the row.

    The component owns its tab buttons but neither their look and feel nor the contents. It keeps
    only safe references to the contents, so a content deleted by its owner is simply skipped.

    Subclasses add the tabs, set the sizes and react to the three notifications, which arrive in
    the order tabOpenChanged() then currentTabChanged(). Every tab button carries the component
    property "button_for_active_tab", true only on the button of the open tab, which the tab look
    and feel reads.

    Message thread only.
*/
class SvTabbedComponent : public juce::Component, public juce::Button::Listener
{
public:
    SvTabbedComponent();
    ~SvTabbedComponent() override;

    //==============================================================================
    /** Adds a tab with a toggle button made here, sized to getTabWidth (name, tabHeight) by
        tabHeight. The content may be null; when given it becomes a child of this component, and
        its visibility is left to the tab logic, so hide it first if it must not show before a tab
        is opened.
    */
    void addTab (const juce::String& name, juce::Component* content);

    /** Adds a tab whose button the caller made. The component takes the button over, names it and
        gives it the text of the tab, makes it toggle on click and listen here, and lays it out
        with the given width instead of the one worked out from the name. A null button is
        ignored.
    */
    void addTab (const juce::String& name, std::unique_ptr<juce::Button> tabButton, int width,
                 juce::Component* content);

    /** Deletes every tab button and forgets the contents (they are removed from this component
        but not deleted), leaving no current tab and the content area closed. No notification is
        sent; the owner is rebuilding its tabs.
    */
    void clearTabs();

    //==============================================================================
    /** Marks the named tab's button and makes that tab current as setCurrentTab() does. An
        unknown name does nothing.
    */
    void selectTab (const juce::String& name, bool notify);

    /** Makes a tab current. With notify the tab's click logic runs, as if the user had clicked
        its button (so calling it for the open tab closes it). Without notify the tab becomes
        current with the content area closed: closeTabs() runs, then currentTabChanged (index).
        An index outside [0, getNumTabs()) does nothing.
    */
    void setCurrentTab (int index, bool notify);

    /** Hides every content, unmarks every tab button and calls tabOpenChanged (false). */
    void closeTabs();

    /** Shows the current tab's content again after closeTabs(): every other content is hidden;
        when there is a current tab its button is marked and tabOpenChanged (true) is called.
    */
    void reopenCurrentTab();

    /** Switches between the height expandedHeight (content shown) and tabHeight (the row alone).
        The component keeps its position and takes the width componentWidth. Nothing happens when
        the state is already the one asked for.
    */
    void setExpanded (bool expand);

    /** The index of a tab button, or -1 when the button is not one of this component's tabs. */
    int indexOfTab (const juce::Button* button) const;

    //==============================================================================
    /** Sizes used by the layout. They take effect at the next resized() or setExpanded(); a tab
        button already added keeps the height it was given. The defaults are 30, 30, 0 and 0.
    */
    void setTabHeight (int newHeight) { tabHeight = newHeight; }
    void setMoreButtonWidth (int newWidth) { moreButtonWidth = newWidth; }
    void setComponentWidth (int newWidth) { componentWidth = newWidth; }
    void setExpandedHeight (int newHeight) { expandedHeight = newHeight; }

    /** The look and feel set on every tab button added afterwards; not owned, so it must outlive
        the buttons. Null leaves the buttons with the default look and feel.
    */
    void setTabButtonLookAndFeel (juce::LookAndFeel* newLookAndFeel)
    {
        tabButtonLookAndFeel = newLookAndFeel;
    }

    int getTabHeight() const noexcept { return tabHeight; }
    int getMoreButtonWidth() const noexcept { return moreButtonWidth; }
    int getComponentWidth() const noexcept { return componentWidth; }
    int getExpandedHeight() const noexcept { return expandedHeight; }

    //==============================================================================
    int getNumTabs() const noexcept { return tabButtons.size(); }

    /** The tab button at an index, or null outside [0, getNumTabs()). */
    juce::Button* getTabButton (int index) const noexcept { return tabButtons[index]; }

    /** The content of a tab, or null when it had none, has been deleted or the index is out of
        range.
    */
    juce::Component* getTabContent (int index) const;

    const juce::StringArray& getTabNames() const noexcept { return tabNames; }

    /** The current tab's index, -1 for none. */
    int getCurrentTab() const noexcept { return currentTab; }

    /** True while the current tab's content is shown. */
    bool isTabOpen() const noexcept { return tabOpen; }

    bool isExpanded() const noexcept { return expanded; }

    /** The button at the right end of the row that opens the overflow menu; shown only when some
        tabs do not fit.
    */
    juce::Button& getMoreButton() noexcept { return moreButton; }

    /** The tab buttons that did not fit at the last layout, in row order. */
    juce::Array<juce::Button*> getOverflowTabs() const;

    /** How the last layout fitted the tabs: 0 when componentWidth held the buttons' present
        widths, 2 when it was narrower than the widths worked out from the names, 1 in between.
        Modes 1 and 2 lay out alike.
    */
    int getFitMode() const noexcept { return fitMode; }

    /** The width of a tab named name in a row of the given height: the upper-cased name's width
        in the default font made bold, rounded up, plus rowHeight / 3 (integer part), plus 40.
    */
    static int getTabWidth (const juce::String& name, int rowHeight);

    /** The menu that the more button opens: the overflow tabs in row order, upper-cased, with
        item ids counted from 1.
    */
    juce::PopupMenu getOverflowMenu() const;

    /** Acts on the overflow menu's result: item n makes overflow tab n - 1 current and open, as a
        click on it would, and lays the row out again so that the tab shows first. 0 (menu
        dismissed) and ids that no longer name an overflow tab do nothing.
    */
    void overflowItemChosen (int itemId);

    //==============================================================================
    /** The tab logic: the more button opens the overflow menu, a tab button opens or closes its
        tab, and any other button listening here goes to otherButtonClicked().

        A tab is found by its button text. A button whose text is no longer one of the tab names
        closes the content area (every content hidden, tabOpenChanged (false) when a tab was
        open) and leaves the current tab as it was, since there is no tab to make current.
    */
    void buttonClicked (juce::Button* button) override;

    /** Fills the component with the colour mainToolbarBg. */
    void paint (juce::Graphics& g) override;

    /** Lays out the tab row across the top (at most tabHeight high) and gives every content the
        area below it, shown or not.
    */
    void resized() override;

protected:
    //==============================================================================
    /** A button that listens here but is not a tab button was clicked. */
    virtual void otherButtonClicked (juce::Button* button);

    /** The content area was opened or closed. */
    virtual void tabOpenChanged (bool isOpen);

    /** A tab became current; also called after a click that closed the tab. */
    virtual void currentTabChanged (int index);

private:
    //==============================================================================
    juce::LookAndFeel* tabButtonLookAndFeel = nullptr;
    juce::OwnedArray<juce::Button> tabButtons;
    juce::Array<juce::Component::SafePointer<juce::Component>> tabContents;
    juce::Array<int> tabWidths; // the width each tab is laid out with, in tab order
    juce::Array<juce::Component::SafePointer<juce::Button>> overflowTabs;
    juce::TextButton moreButton;
    int tabHeight = 30;
    int moreButtonWidth = 30;
    juce::StringArray tabNames;
    int componentWidth = 0;
    int expandedHeight = 0;
    bool expanded = false;
    int currentTab = -1;
    bool tabOpen = false;
    int fitMode = 0;

    void appendTab (const juce::String& name, std::unique_ptr<juce::Button> button, int width,
                    juce::Component* content);
    void tabButtonClicked (juce::Button& button);
    void hideAllContents();
    void unmarkAllTabButtons();
    void showOverflowMenu();
    void fillRow (juce::Rectangle<int> room, int firstTab);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvTabbedComponent)
};
