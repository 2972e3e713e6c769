/*
 * Keeps four parallel lists, one entry a tab, for the buttons, names, widths and contents, and
 * turns clicks into a current tab plus an open or closed content area. Clicks, notifying
 * selections and choices from the overflow menu meet in buttonClicked(), which hands tab buttons
 * to tabButtonClicked(). resized() shares out the row and rebuilds the overflow list, from which
 * the menu takes its item ids. The notification hooks are called once the state is settled, and
 * where more work follows a hook, a safe pointer checks that the component outlived it.
 */
#include "sv_tabbed_component.h"

#include "sv_colour_scheme.h"

#include <cmath>

namespace
{
const juce::Identifier activeTabProperty ("button_for_active_tab");
} // namespace

//==============================================================================
SvTabbedComponent::SvTabbedComponent()
{
    moreButton.setName ("more");
    moreButton.setWantsKeyboardFocus (false);
    moreButton.addListener (this);
    addChildComponent (moreButton);
}

SvTabbedComponent::~SvTabbedComponent()
{
    moreButton.removeListener (this);

    for (auto* button : tabButtons)
        button->removeListener (this);
}

//==============================================================================
void SvTabbedComponent::addTab (const juce::String& name, juce::Component* content)
{
    appendTab (name, std::make_unique<juce::ToggleButton>(), getTabWidth (name, tabHeight), content);
}

void SvTabbedComponent::addTab (const juce::String& name, std::unique_ptr<juce::Button> tabButton, int width,
                                juce::Component* content)
{
    if (tabButton == nullptr)
        return;

    appendTab (name, std::move (tabButton), width, content);
}

// Both addTab() overloads end here. The four lists must grow together, because one index is used
// for all of them. The button gets a size but no position: that comes with the next resized(),
// which this method does not trigger.
void SvTabbedComponent::appendTab (const juce::String& name, std::unique_ptr<juce::Button> button, int width,
                                   juce::Component* content)
{
    button->setName (name);
    button->setButtonText (name);
    button->setClickingTogglesState (true);
    button->setWantsKeyboardFocus (false);
    button->addListener (this);
    // Set from the start, so that the look and feel finds the property before the first click.
    button->getProperties().set (activeTabProperty, false);

    if (tabButtonLookAndFeel != nullptr)
        button->setLookAndFeel (tabButtonLookAndFeel);

    button->setSize (width, tabHeight);

    tabNames.add (name);
    tabWidths.add (width);
    tabContents.add (content);
    auto* added = tabButtons.add (std::move (button));

    addAndMakeVisible (added);

    // addChildComponent() leaves the content's visibility as the caller set it.
    if (content != nullptr)
        addChildComponent (content);
}

void SvTabbedComponent::clearTabs()
{
    // A content may have been deleted or moved to another parent since it was added; only those
    // still in this component are removed.
    for (auto& content : tabContents)
        if (content != nullptr && content->getParentComponent() == this)
            removeChildComponent (content);

    overflowTabs.clear();
    tabContents.clear();
    tabNames.clear();
    tabWidths.clear();
    // The array owns the buttons, so this deletes them, and as JUCE components they leave their
    // parent when destroyed.
    tabButtons.clear();
    currentTab = -1;
    tabOpen = false;
}

//==============================================================================
void SvTabbedComponent::selectTab (const juce::String& name, bool notify)
{
    const int index = tabNames.indexOf (name);

    if (index < 0)
        return;

    tabButtons[index]->getProperties().set (activeTabProperty, true);
    setCurrentTab (index, notify);
}

void SvTabbedComponent::setCurrentTab (int index, bool notify)
{
    if (!juce::isPositiveAndBelow (index, tabButtons.size()))
        return;

    auto* button = tabButtons[index];

    if (notify)
    {
        // Switching on only notifies when the state changes, and a tab button's toggle state
        // says nothing about the tab (each click flips it): start from off so the click always
        // comes through.
        button->setToggleState (false, juce::dontSendNotification);
        // The click is delivered before this call returns: tabButtonClicked() has by then set
        // currentTab and called the hooks, so nothing may follow but the return.
        button->setToggleState (true, juce::sendNotification);
        return;
    }

    button->setToggleState (true, juce::dontSendNotification);
    // Set before closeTabs(), so that an override of tabOpenChanged() already sees the new current
    // tab.
    currentTab = index;

    juce::Component::SafePointer<SvTabbedComponent> safeThis (this);
    closeTabs();

    if (safeThis != nullptr)
        currentTabChanged (index);
}

// currentTab is left alone, which is what lets reopenCurrentTab() find the tab again.
void SvTabbedComponent::closeTabs()
{
    unmarkAllTabButtons();
    hideAllContents();
    tabOpen = false;
    tabOpenChanged (false);
}

// Unlike a click, this does not call currentTabChanged(), as the current tab stays the same.
void SvTabbedComponent::reopenCurrentTab()
{
    hideAllContents();
    unmarkAllTabButtons();

    if (!juce::isPositiveAndBelow (currentTab, tabButtons.size()))
        return;

    if (auto* content = getTabContent (currentTab))
        content->setVisible (true);

    tabButtons[currentTab]->getProperties().set (activeTabProperty, true);
    tabOpen = true;
    tabOpenChanged (true);
}

void SvTabbedComponent::setExpanded (bool expand)
{
    if (expand == expanded)
        return;

    expanded = expand;
    // With a tabHeight of 30 and an expandedHeight of 400 the height switches between 30 and 400.
    // The flag is set first because a change of size runs resized() from within this call.
    setBounds (getX(), getY(), componentWidth, expanded ? expandedHeight : tabHeight);
}

int SvTabbedComponent::indexOfTab (const juce::Button* button) const
{
    return tabButtons.indexOf (button);
}

//==============================================================================
juce::Component* SvTabbedComponent::getTabContent (int index) const
{
    if (!juce::isPositiveAndBelow (index, tabContents.size()))
        return nullptr;

    return tabContents.getReference (index).getComponent();
}

// Deleted buttons are left out, so a position in this result can differ from the one behind a menu
// id.
juce::Array<juce::Button*> SvTabbedComponent::getOverflowTabs() const
{
    juce::Array<juce::Button*> result;

    for (const auto& tab : overflowTabs)
        if (tab != nullptr)
            result.add (tab.getComponent());

    return result;
}

int SvTabbedComponent::getTabWidth (const juce::String& name, int rowHeight)
{
    juce::Font font;
    font.setTypefaceStyle ("Bold");
    const auto textWidth = (int)std::ceil (font.getStringWidthFloat (name.toUpperCase()));
    // A name 61.2 wide in a row 30 high gives 62 + 10 + 40 = 112.
    return textWidth + rowHeight / 3 + 40;
}

juce::PopupMenu SvTabbedComponent::getOverflowMenu() const
{
    juce::PopupMenu menu;

    // Ids follow the positions in the overflow list even past a missing button, so that
    // overflowItemChosen() finds the same tab again.
    for (int i = 0; i < overflowTabs.size(); ++i)
        if (auto* tab = overflowTabs.getReference (i).getComponent())
            menu.addItem (i + 1, tab->getName().toUpperCase());

    return menu;
}

void SvTabbedComponent::overflowItemChosen (int itemId)
{
    // 0 is the dismissed menu.
    if (itemId < 1 || itemId > overflowTabs.size())
        return;

    // With three overflow entries of which the second button is gone, the menu offers ids 1 and 3,
    // and id 3 leads to position 2, the third entry.
    auto* tab = overflowTabs.getReference (itemId - 1).getComponent();

    // The tabs may have been rebuilt while the menu was open.
    if (tab == nullptr || indexOfTab (tab) < 0)
        return;

    juce::Component::SafePointer<SvTabbedComponent> safeThis (this);

    if (expanded)
    {
        selectTab (tab->getName(), true);
    }
    else
    {
        // The click comes back to buttonClicked(); see setCurrentTab() for why it starts from off.
        tab->setToggleState (false, juce::dontSendNotification);
        tab->setToggleState (true, juce::sendNotification);
    }

    // In both cases the chosen tab is current now and must take its place at the front of the row.
    if (safeThis != nullptr)
        resized();
}

void SvTabbedComponent::showOverflowMenu()
{
    // The menu answers later, when this component may no longer exist, so the callback holds a
    // safe pointer instead of a bare this.
    juce::Component::SafePointer<SvTabbedComponent> safeThis (this);

    getOverflowMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (moreButton),
                                     [safeThis] (int result)
                                     {
                                         if (safeThis != nullptr)
                                             safeThis->overflowItemChosen (result);
                                     });
}

//==============================================================================
void SvTabbedComponent::buttonClicked (juce::Button* button)
{
    if (button == nullptr)
        return;

    if (button == &moreButton)
    {
        moreButton.setToggleState (false, juce::dontSendNotification);
        showOverflowMenu();
        return;
    }

    if (indexOfTab (button) < 0)
    {
        otherButtonClicked (button);
        return;
    }

    tabButtonClicked (*button);
}

// Everything is hidden and unmarked first, so closing needs only the flag and the hook, while
// opening shows one content and marks one button. The tab is looked up by text, and the first
// match wins, so tab names have to be distinct.
void SvTabbedComponent::tabButtonClicked (juce::Button& button)
{
    hideAllContents();
    unmarkAllTabButtons();

    const int index = tabNames.indexOf (button.getButtonText());
    juce::Component::SafePointer<SvTabbedComponent> safeThis (this);

    if (index < 0)
    {
        // No tab answers to this text, so there is nothing to open or make current; the content
        // area has been emptied above, and the owner hears that it is closed.
        if (tabOpen)
        {
            tabOpen = false;
            tabOpenChanged (false);
        }

        return;
    }

    // With tab 1 open, a click on tab 2 opens 2; a second click closes it but keeps it current; a
    // third finds tabOpen false and opens it again.
    if (tabOpen && index == currentTab)
    {
        tabOpen = false;
        tabOpenChanged (false);
    }
    else
    {
        if (auto* content = getTabContent (index))
            content->setVisible (true);

        tabButtons[index]->getProperties().set (activeTabProperty, true);
        currentTab = index;
        tabOpen = true;
        tabOpenChanged (true);
    }

    if (safeThis != nullptr)
        currentTabChanged (index);
}

void SvTabbedComponent::otherButtonClicked (juce::Button*) {}

void SvTabbedComponent::tabOpenChanged (bool) {}

void SvTabbedComponent::currentTabChanged (int) {}

//==============================================================================
void SvTabbedComponent::hideAllContents()
{
    for (auto& content : tabContents)
        if (content != nullptr)
            content->setVisible (false);
}

void SvTabbedComponent::unmarkAllTabButtons()
{
    for (auto* button : tabButtons)
        button->getProperties().set (activeTabProperty, false);
}

//==============================================================================
void SvTabbedComponent::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::mainToolbarBg);
}

// The fit is judged by componentWidth, but the buttons are placed within the actual bounds, so the
// two should be kept equal. Starting from the full row, the tabs are placed in order, and a second
// pass is made only when the current tab did not get a place.
void SvTabbedComponent::resized()
{
    int sumCurrent = 0;
    int sumIdeal = 0;

    for (int i = 0; i < tabButtons.size(); ++i)
    {
        sumCurrent += tabButtons[i]->getWidth();
        sumIdeal += getTabWidth (tabNames[i], tabHeight);
    }

    // Buttons 360 wide in total with names needing 280 give mode 1 at a componentWidth of 300,
    // mode 2 at 250 and mode 0 from 360 up.
    if (componentWidth >= sumCurrent)
        fitMode = 0;
    else
        fitMode = componentWidth < sumIdeal ? 2 : 1;

    auto area = getLocalBounds();
    // What is left in area goes to the contents; at the height of the row alone that is nothing.
    auto row = area.removeFromTop (juce::jmin (tabHeight, area.getHeight()));

    for (auto& content : tabContents)
        if (content != nullptr)
            content->setBounds (area);

    overflowTabs.clear();

    if (fitMode == 0)
    {
        moreButton.setVisible (false);

        for (int i = 0; i < tabButtons.size(); ++i)
        {
            auto* button = tabButtons[i];
            button->setBounds (row.removeFromLeft (juce::jmin (tabWidths[i], row.getWidth())));
            button->setVisible (true);
        }

        return;
    }

    // Taken off the right end before the tabs are placed, so that they cannot use its room.
    moreButton.setBounds (row.removeFromRight (juce::jmin (row.getWidth(), moreButtonWidth)));
    moreButton.setVisible (true);

    fillRow (row, -1);

    // With no current tab the index is -1, for which OwnedArray returns null; the overflow list
    // holds no nulls, so the second pass is skipped.
    if (getOverflowTabs().contains (tabButtons[currentTab]))
    {
        // fillRow() appends, so the first pass's entries must go. It takes the row by value, so
        // the second pass has the full width again. With 250 of room, four tabs of 100 and tab 3
        // current, the first pass places 0 and 1; the second places 3 and 0 and leaves 1 and 2 to
        // the menu.
        overflowTabs.clear();
        fillRow (row, currentTab);
    }
}

void SvTabbedComponent::fillRow (juce::Rectangle<int> room, int firstTab)
{
    if (firstTab >= 0)
    {
        auto* first = tabButtons[firstTab];
        // withWidth() restores the full width where the room was too narrow, so the current tab
        // runs past the end instead of being squeezed.
        first->setBounds (room.removeFromLeft (tabWidths[firstTab]).withWidth (tabWidths[firstTab]));
        first->setVisible (true);
    }

    for (int i = 0; i < tabButtons.size(); ++i)
    {
        if (i == firstTab)
            continue;

        auto* button = tabButtons[i];

        // The comparison is strict: a tab of 100 with exactly 100 left overflows. The loop goes on
        // after a tab that does not fit, so a narrower one further along can still take the space.
        if (tabWidths[i] < room.getWidth())
        {
            button->setBounds (room.removeFromLeft (tabWidths[i]));
            button->setVisible (true);
        }
        else
        {
            button->setVisible (false);
            overflowTabs.add (button);
        }
    }
}
