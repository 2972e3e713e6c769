#pragma once

#include <browser/sv_view_stack_sidebar_manager.h>
#include <ui/sv_mouse_over_zoomer.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class ApplicationCommands;

//==============================================================================
/** What one tab of the sidebar tab bar shows and does. */
struct SidebarTabInfo
{
    juce::Identifier sidebarId;
    juce::String label;
    /** Below -1 an icon of the icon registry, otherwise a code point of the icon font. */
    int icon = 0;
    int sortOrder = 0;
    juce::CommandID commandID = 0;
};

//==============================================================================
/**
    The bar of tabs beside the browser's page area through which the user opens and closes the
    dockable sidebars: one tab per sidebar registered with the sidebar manager (the sidebar "no"
    has none), each with a fixed label, icon, place and command (makeSidebarTabInfo()), sorted by
    that place; tabs of the same place keep the manager's order.

    Wider than high, the tabs share the width in a row (the last one takes what is left); higher
    than wide, they are stacked from the top, 39 pixels each, until the height runs out. Every
    change of the registered sidebars rebuilds all tabs.

    The manager and the command registry must outlive the bar. Message thread only.
*/
class SvSidebarTabs : public juce::Component, private ViewStackSidebarManager::Listener
{
public:
    /** The height of a tab in the column. */
    static constexpr int columnTabHeight = 39;

    /** The label, icon, place and command of a sidebar's tab; "Unnamed" for an unknown id. */
    static SidebarTabInfo makeSidebarTabInfo (const juce::Identifier& sidebarId);

    /** Registers with the manager, then builds the tabs. Clicks run the commands found in the
        registry (the one the manager registers its sidebar commands with).
    */
    SvSidebarTabs (ViewStackSidebarManager& manager, ApplicationCommands& commands);

    /** Leaves the manager; the tabs go with the bar. */
    ~SvSidebarTabs() override;

    class SidebarTabButton;

    //==============================================================================
    /** Deletes the tabs and makes one per registered sidebar, sorted, laid out. */
    void rebuildTabs();

    /** The widest tab label in the default font, rounded up to whole pixels, so that a tab this
        wide plus SidebarTabButton::labelRoom shows the whole label; 0 without tabs. */
    int getMaxLabelWidth() const;

    /** How many tabs the bar shows. */
    int getNumTabs() const noexcept { return (int)tabs.size(); }

    /** A tab in display order, or null for an index out of range. Rebuilt when the sidebars change. */
    SidebarTabButton* getTab (int index) const;

    /** The sidebar of a tab in display order; an empty name for an index out of range. */
    juce::Identifier getSidebarForTab (int index) const;

    ViewStackSidebarManager& getSidebarManager() const noexcept { return manager; }
    ApplicationCommands& getCommands() const noexcept { return commands; }

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

private:
    void sidebarsChanged() override;
    void sidebarShown (juce::Component* component, const juce::Identifier& name) override;

    ViewStackSidebarManager& manager;
    ApplicationCommands& commands;
    std::vector<std::unique_ptr<SidebarTabButton>> tabs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvSidebarTabs)
};

//==============================================================================
/**
    One tab: the sidebar's icon and, when the tab is wide enough for the bar's widest label, its
    name. It is lit while its sidebar is the manager's current one. A click runs, through the
    command registry, the "no sidebar" command 5108 when its sidebar is open (closing it), and
    the tab's own command otherwise; a drag that rests on the tab for a second clicks it once,
    when its registration asked for that.

    The tooltip is the command's description, or its short name without one.
*/
class SvSidebarTabs::SidebarTabButton : public juce::Button, // a juce::SettableTooltipClient too
                                         private ViewStackSidebarManager::Listener,
                                         public juce::DragAndDropTarget,
                                         public juce::Timer
{
public:
    /** How long a drag rests on the tab before it clicks. */
    static constexpr int dragRestMs = 1000;

    /** Room right of the widest label a tab needs to show its name. */
    static constexpr int labelRoom = 44;

    /** The registry's plain and coloured pictures of the audio filters' tab. */
    static constexpr int sonicIcon = -931;
    static constexpr int sonicColouredIcon = -930;

    /** @param dragHover   the registration's value: non-zero lets a resting drag click the tab */
    SidebarTabButton (SvSidebarTabs& owner, const SidebarTabInfo& info, bool dragHover);
    ~SidebarTabButton() override;

    const SidebarTabInfo& getInfo() const noexcept { return info; }
    bool opensOnDragHover() const noexcept { return dragHover; }
    MouseOverZoomer& getZoomer() noexcept { return zoomer; }

    /** True when the tab is too narrow for the bar's widest label: it shows the icon only. */
    bool isNarrow() const;

    /** The colour of the icon and label: brighter towards white while highlighted. */
    static juce::Colour getForegroundColour (bool lit, bool highlighted);

    /** The icon drawn: the coloured picture for the lit audio filters' tab on a dark page. */
    static int chooseIcon (int icon, bool lit);

    //==============================================================================
    /** Runs command 5108 for the open sidebar, else the tab's command; the registry's command may
        rebuild the bar and so delete this tab before it returns.
    */
    void clicked() override;

    /** @internal */
    void paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown) override;

    /** @internal Every drag is of interest. */
    bool isInterestedInDragSource (const SourceDetails&) override { return true; }
    /** @internal */
    void itemDragEnter (const SourceDetails&) override;
    /** @internal */
    void itemDragExit (const SourceDetails&) override;
    /** @internal A drop does nothing. */
    void itemDropped (const SourceDetails&) override {}

    /** @internal The drag has rested long enough: stops the timer and clicks. */
    void timerCallback() override;

private:
    void sidebarsChanged() override {}
    void sidebarShown (juce::Component* component, const juce::Identifier& name) override;

    SvSidebarTabs& owner;
    const SidebarTabInfo info;
    const bool dragHover;
    MouseOverZoomer zoomer{*this, *this, MouseOverZoomer::zoomOnDragHover};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SidebarTabButton)
};
