#include "sv_generic_page.h"

#include <browser/sv_workspace_data.h>
#include <foundation/sv_garbage_collector.h>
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
StorePageSidebar::StorePageSidebar (const AppServices& servicesToUse, juce::Component& pageToUse,
                                    juce::ComponentListener& listenerToUse)
    : services (servicesToUse), page (pageToUse), listener (listenerToUse),
      sidebar (std::make_unique<SvPageDynamicSidebar> (services))
{
    // Made while the page is being built: it places its parts once they are all there.
    page.addAndMakeVisible (*sidebar);
    sidebar->addComponentListener (&listener);
}

StorePageSidebar::~StorePageSidebar()
{
    release();
}

void StorePageSidebar::follow (SvPageContent& pageContent)
{
    content = &pageContent;
    pageContent.setLinkedSidebar (showsNamedLayout() ? nullptr : sidebar.get());
    pageContent.onSidebarLayout = [this] (const juce::String& name) { showLayout (name); };
}

bool StorePageSidebar::showsNamedLayout() const noexcept
{
    return dynamic_cast<SvPageApiDynamicSidebar*> (sidebar.get()) != nullptr;
}

void StorePageSidebar::showLayout (const juce::String& sidebarLayout)
{
    if (auto* fetching = dynamic_cast<SvPageApiDynamicSidebar*> (sidebar.get()))
    {
        // A page that loads again has its named sidebar load again too.
        if (fetching->getSidebarName() == sidebarLayout)
        {
            fetching->reloadContent();
            return;
        }
    }
    else if (sidebarLayout.isEmpty())
    {
        return;
    }

    release();

    if (sidebarLayout.isEmpty())
        sidebar = std::make_unique<SvPageDynamicSidebar> (services);
    else
        sidebar = std::make_unique<SvPageApiDynamicSidebar> (services, sidebarLayout);

    // The sidebar that fetches its own layout must not be given the page's, whose sidebar
    // column only names it.
    if (content != nullptr)
        content->setLinkedSidebar (showsNamedLayout() ? nullptr : sidebar.get());

    page.addAndMakeVisible (*sidebar);
    sidebar->addComponentListener (&listener);
    page.resized();
}

void StorePageSidebar::release()
{
    if (sidebar == nullptr)
        return;

    sidebar->removeComponentListener (&listener);
    page.removeChildComponent (sidebar.get());

    // Its job may be waiting on a transfer: the collector deletes it once the job has stopped.
    if (showsNamedLayout())
        GarbageCollector::deleteWhenSafe (static_cast<SvPageApiDynamicSidebar*> (sidebar.release()));
    else
        sidebar.reset();
}

//==============================================================================
SvGenericPage::SvGenericPage (const AppServices& servicesToUse, const juce::String& path)
    : pagePath (path), services (servicesToUse), sidebar (services, *this, *this)
{
    setName ("Page loading...");

    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);

    content = std::make_unique<SvPageContent> (services, pagePath, this, &viewport);
    sidebar.follow (*content);
    viewport.setViewedComponent (content.get(), false);
}

SvGenericPage::~SvGenericPage()
{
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
    layOutStorePage (getLocalBounds(), viewport, sidebar.get(), content.get());
}
