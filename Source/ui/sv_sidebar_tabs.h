#pragma once

#include "sv_view_stack_sidebar_manager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class ApplicationCommands;

//==============================================================================
/**
    The column of sidebar tabs beside the browser's dock: one tab per registered sidebar (the
    sidebar "no" has none), in the manager's order, each 39 px high, the tab of the shown sidebar
    highlighted.

    A tab's label is the sidebar's name; in the narrow column (narrower than the widest label
    needs) a tab shows only the name's first letter, in capitals. Clicking a tab performs the
    sidebar's own command, as the menu does, so the choice is remembered in "selected_sidebar".

    The manager and the command registry must outlive the column. Message thread only.
*/
class SvSidebarTabs : public juce::Component, private ViewStackSidebarManager::Listener
{
public:
    /** The height of one tab, and the width of the narrow column. */
    static constexpr int tabHeight = 39;

    /** Registers with the manager and builds a tab for each sidebar it holds now. */
    SvSidebarTabs (ViewStackSidebarManager& manager, ApplicationCommands& commands);

    /** Leaves the manager. */
    ~SvSidebarTabs() override;

    //==============================================================================
    /** How many tabs the column shows. */
    int getNumTabs() const noexcept { return (int)tabs.size(); }

    /** The sidebar of a tab, top to bottom; an empty name for an index out of range. */
    juce::Identifier getSidebarForTab (int index) const;

    /** The tab's button, or null for an index out of range. Rebuilt when the sidebars change. */
    juce::Button* getTab (int index) const;

    /** The sidebar whose tab is highlighted; empty before the manager showed one. */
    const juce::Identifier& getHighlightedSidebar() const noexcept { return highlighted; }

    /** The widest tab label in the tabs' font, in whole pixels (rounded up); 0 without tabs. */
    int getWidestLabelWidth() const;

    /** The font the labels are drawn and measured in. */
    static juce::Font getLabelFont();

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

private:
    class Tab;

    void sidebarsChanged() override;
    void sidebarShown (juce::Component* component, const juce::Identifier& name) override;
    void rebuildTabs();
    void showSidebarOfTab (const juce::Identifier& name);

    ViewStackSidebarManager& manager;
    ApplicationCommands& commands;
    std::vector<std::unique_ptr<Tab>> tabs;
    juce::Identifier highlighted;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvSidebarTabs)
};
