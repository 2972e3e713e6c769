#pragma once

// A page stack with the navigation toolbar over it, inside a drag-and-drop container as the
// browser's window is, and pages whose tab name, icon, close and drag rules the test chooses.
// A duplicated page comes back through the stack's results-page restorer as a new page.

#include "view_stack_harness.h"

#include <browser/sv_navigation_toolbar.h>
#include <browser/sv_workspace_data.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace navtoolbartest
{
/** A page that is its own component; it saves itself as a results page naming its title. */
class TabPage : public juce::Component, public ViewStackLayer
{
public:
    explicit TabPage (const juce::String& titleToShow, bool closable = true, int icon = 0, bool fixed = false)
        : juce::Component (titleToShow), title (titleToShow), canClose (closable), tabIcon (icon),
          tabFixed (fixed)
    {
    }

    juce::String getTitle() override { return title; }
    juce::Component* getComponent() override { return this; }
    bool canBeClosed() override { return canClose; }
    int getTabIcon() override { return tabIcon; }
    bool isTabFixed() override { return tabFixed; }
    bool allowsAuditionPlayer() override { return false; }

    void addToWorkspace (WorkspaceData& workspace) override
    {
        juce::ValueTree state (WorkspaceData::searchPageType);
        state.setProperty ("title", title, nullptr);
        workspace.addPageState (state);
    }

    const juce::String title;
    const bool canClose;
    const int tabIcon;
    const bool tabFixed;
};

/** The container the browser's window is for drags. */
class DragContainer : public juce::Component, public juce::DragAndDropContainer
{
};

class NavigationToolbarFixture : protected svtest::ViewStackHarness
{
protected:
    NavigationToolbarFixture()
    {
        stack.setWorkspacePageRestorers (
            [this] (const juce::ValueTree& state)
            { stack.addLayer (new TabPage (state["title"].toString() + " (copy)"), true); },
            {});
    }

    ~NavigationToolbarFixture()
    {
        toolbar.reset();
        stack.removeAllLayers();
        svtest::deliverPendingMessages();
    }

    TabPage* addPage (const juce::String& title, bool closable = true, int icon = 0, bool fixed = false)
    {
        auto* page = new TabPage (title, closable, icon, fixed);
        return stack.addLayer (page, false) ? page : nullptr;
    }

    /** Makes the toolbar over the pages there are, in the container, at the size given. */
    SvNavigationToolbar& makeToolbar (int width = 900, int height = 32)
    {
        toolbar = std::make_unique<SvNavigationToolbar> (services, stack);
        container.addAndMakeVisible (*toolbar);
        container.setSize (width, height);
        toolbar->setBounds (0, 0, width, height);

        // The stack's pending message 7 would rebuild the tabs under the test later.
        settle();
        return *toolbar;
    }

    ViewStackTabBar& bar() { return toolbar->getTabBar(); }

    ViewStackTabBar::ViewStackTabButton& tab (int index)
    {
        auto* button = bar().getTab (index);
        jassert (button != nullptr);
        return *button;
    }

    /** Lets the stack's message 7 reach the bar. */
    void settle() { svtest::deliverPendingMessages(); }

    juce::String titles() const
    {
        juce::StringArray all;

        for (int i = 0; i < stack.getNumLayers(); ++i)
            all.add (stack.getLayer (i)->getTitle());

        return all.joinIntoString (",");
    }

    juce::String currentTitle() const
    {
        auto* current = stack.getCurrentLayer();
        return current != nullptr ? current->getTitle() : juce::String();
    }

    /** What the bar hears while a tab is dragged over it at x. */
    static juce::DragAndDropTarget::SourceDetails dragOf (juce::Component* source, int x)
    {
        return {ViewStackTabBar::tabDragDescription, source, {x, 10}};
    }

    DragContainer container;
    std::unique_ptr<SvNavigationToolbar> toolbar;
};
} // namespace navtoolbartest
