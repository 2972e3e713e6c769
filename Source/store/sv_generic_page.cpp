#include "sv_generic_page.h"

#include <browser/sv_workspace_data.h>
#include <ui/sv_colour_scheme.h>

//==============================================================================
void layOutStorePage (juce::Rectangle<int> area, Sv::ViewportWithListener& viewport,
                      SvPageDynamicSidebar& sidebar, SvPageContent* content)
{
    if (sidebar.isVisible())
        sidebar.setBounds (area.removeFromRight (juce::jmin (storePageSidebarWidth, area.getWidth())));

    viewport.setBounds (area);

    if (content != nullptr)
        content->setSize (viewport.getMaximumVisibleWidth(), content->getHeight());
}

//==============================================================================
SvGenericPage::SvGenericPage (const AppServices& servicesToUse, const juce::String& path)
    : pagePath (path), services (servicesToUse), sidebar (std::make_unique<SvPageDynamicSidebar> (services))
{
    setName ("Page loading...");

    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);
    addAndMakeVisible (*sidebar);
    sidebar->addComponentListener (this);

    content = std::make_unique<SvPageContent> (services, pagePath, this, &viewport);
    content->setLinkedSidebar (sidebar.get());
    viewport.setViewedComponent (content.get(), false);
}

SvGenericPage::~SvGenericPage()
{
    sidebar->removeComponentListener (this);
    viewport.setViewedComponent (nullptr, false);
    content.reset();
}

void SvGenericPage::addToWorkspace (WorkspaceData& workspace)
{
    workspace.addUrl ("sonivault://page/" + pagePath);
}

void SvGenericPage::paint (juce::Graphics& g)
{
    // The same ground as Explore: the widgets a layout places (headers, carousels, tiles) draw
    // light text for the store's dark background, which on the light page colour could not be
    // read.
    g.fillAll (SvColours::explorePageReelIconFg);
}

void SvGenericPage::resized()
{
    layOutStorePage (getLocalBounds(), viewport, *sidebar, content.get());
}
