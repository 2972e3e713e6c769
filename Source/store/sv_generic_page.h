#pragma once

#include "sv_page_content.h"
#include "sv_page_dynamic_sidebar.h"
#include "sv_viewport_with_listener.h"

#include <browser/sv_view_stack_layer.h>
#include <foundation/sv_app_services.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

//==============================================================================
/**
    Places a store page's parts: its scrolling content, and at its right the page's sidebar
    (sidebarWidth wide) while the sidebar is shown; a hidden sidebar leaves the whole width to the
    content. The content takes the viewport's visible width, so that it never scrolls sideways.
*/
void layOutStorePage (juce::Rectangle<int> area, Sv::ViewportWithListener& viewport,
                      SvPageDynamicSidebar& sidebar, SvPageContent* content);

/** The width of a store page's sidebar. */
constexpr int storePageSidebarWidth = 300;

//==============================================================================
/**
    A store page's sidebar: the one that shows the page layout's own sidebar column, or, while
    the layout names a sidebar layout of the service, one that fetches and shows that layout.
    It belongs to the page, which it is a child of; the page's resized() places it. Message
    thread only.
*/
class StorePageSidebar
{
public:
    /** Makes the sidebar for the layout's own column, a visible child of the page, whose
        listener is told of the sidebar's moves and changes of visibility.
    */
    StorePageSidebar (const AppServices& services, juce::Component& page, juce::ComponentListener& listener);

    /** Deletes the sidebar, one that fetches its layout through the garbage collector. */
    ~StorePageSidebar();

    SvPageDynamicSidebar& get() const noexcept { return *sidebar; }

    /** Links the page's content: its descriptions reach the sidebar of its own column, and the
        sidebar layout each names replaces that sidebar while it is named.
    */
    void follow (SvPageContent& content);

    /** Shows the named sidebar layout, or the layout's own column for an empty name; the same
        name again loads that layout again.
    */
    void showLayout (const juce::String& sidebarLayout);

private:
    void release();
    bool showsNamedLayout() const noexcept;

    const AppServices services;
    juce::Component& page;
    juce::ComponentListener& listener;
    std::unique_ptr<SvPageDynamicSidebar> sidebar;
    juce::Component::SafePointer<SvPageContent> content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StorePageSidebar)
};

//==============================================================================
/**
    A store page that an internal address names ("sonivault://page/label/7"): the page the
    service lays out for the page path, with its sidebar column at its right.

    Titled "Page loading..." until the layout arrives, then by the layout's title. Written into
    the workspace as its address. Message thread only.
*/
class SvGenericPage : public juce::Component, public ViewStackLayer, private juce::ComponentListener
{
public:
    SvGenericPage (const AppServices& services, const juce::String& pagePath);
    ~SvGenericPage() override;

    /** The page path the page was opened for. */
    const juce::String pagePath;

    SvPageContent& getContent() noexcept { return *content; }
    Sv::ViewportWithListener& getViewport() noexcept { return viewport; }
    SvPageDynamicSidebar& getSidebar() noexcept { return sidebar.get(); }

    //==============================================================================
    juce::String getTitle() override { return getName(); }
    juce::Component* getComponent() override { return this; }
    bool canBeClosed() override { return true; }

    /** Saved as its address, "sonivault://page/" and the page path. */
    void addToWorkspace (WorkspaceData& workspace) override;
    bool allowsAuditionPlayer() override { return true; }

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

private:
    void componentVisibilityChanged (juce::Component&) override { resized(); }

    const AppServices services;
    Sv::ViewportWithListener viewport;
    StorePageSidebar sidebar;
    std::unique_ptr<SvPageContent> content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvGenericPage)
};
