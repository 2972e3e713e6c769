#pragma once

#include "sv_page_content.h"
#include "sv_page_dynamic_sidebar.h"
#include "sv_viewport_with_listener.h"

#include <browser/sv_app_services.h>
#include <browser/sv_view_stack_layer.h>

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
    SvPageDynamicSidebar& getSidebar() noexcept { return *sidebar; }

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
    std::unique_ptr<SvPageDynamicSidebar> sidebar;
    std::unique_ptr<SvPageContent> content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvGenericPage)
};
