/*
 * Shows one content component for "/" inside a viewport and keeps the sidebar following whichever
 * content is current. A catalogue change swaps in a new content, the bus message about applied
 * updates reloads the present one, and a changed scroll bar option restyles the viewport. Swap,
 * restyle and sidebar visibility changes end in resized(), which places viewport, sidebar and
 * content together. The destructor undoes the registrations before the content goes.
 */
#include "sv_home_page.h"

#include "sv_generic_page.h"

#include <ui/sv_colour_scheme.h>
#include <ui/sv_custom_icons.h>
#include <ui/sv_scrollbar_style.h>

#include <zel/zel_settings_keys.h>

//==============================================================================
SvHomePage::SvHomePage (const AppServices& servicesToUse, juce::ApplicationCommandManager& commandManager,
                        juce::ApplicationCommandTarget* nextCommandTarget)
    : ApplicationCommands (commandManager, getDefaultCategory (CommandOwner::homePage)), services (servicesToUse),
      sidebar (services, *this, *this)
{
    setNextCommandTarget (nextCommandTarget);
    loadReelLogo (*this);

    if (services.messageBus != nullptr)
        updatesApplied =
            std::make_unique<SimpleHandlerNoContent<ProductInformationDatabase::AwaitedProductsArrived>> (
                *services.messageBus,
                [this]
                {
                    // The handler exists before the content is made further down, hence the null
                    // check.
                    if (content != nullptr)
                        content->reload();
                });

    setName ("Home Page");
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);

    content = std::make_unique<SvPageContent> (services, "/", nullptr, &viewport);
    sidebar.follow (*content);
    viewport.setViewedComponent (content.get(), false);

    if (services.products != nullptr)
        services.products->addListener (this);

    // Applied once by hand, because the listener added below hears of later changes, not of the
    // present value.
    applyScrollbarStyle();

    if (services.options != nullptr)
        services.options->addListener (this);
}

SvHomePage::~SvHomePage()
{
    if (services.options != nullptr)
        services.options->removeListener (this);

    if (services.products != nullptr)
        services.products->removeListener (this);

    updatesApplied.reset();
    // The viewport does not own its viewed component, so it lets go before the content is deleted.
    viewport.setViewedComponent (nullptr, false);
    content.reset();
}

void SvHomePage::rebuildContent()
{
    auto fresh = std::make_unique<SvPageContent> (services, "/", nullptr, &viewport);
    sidebar.follow (*fresh);
    viewport.setViewedComponent (fresh.get(), false);
    // The old content dies here, after the sidebar and the viewport have already moved on to the
    // new one.
    content = std::move (fresh);
    resized();
}

void SvHomePage::applyScrollbarStyle()
{
    // A missing key names no style and leaves the scroll bars as they are.
    if (services.options != nullptr)
        SvScrollbarStyle::apply (viewport, services.options->getValue (SettingsKeys::scrollbar_style));

    resized();
}

void SvHomePage::optionsChanged (const juce::Identifier& key)
{
    if (key == SettingsKeys::scrollbar_style)
        applyScrollbarStyle();
}

int SvHomePage::getTabIcon()
{
    return SvCustomIcons::getIconIdForName ("home");
}

void SvHomePage::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::explorePageReelIconFg);
    drawReelLogoBackground (g, getWidth());
}

void SvHomePage::resized()
{
    layOutStorePage (getLocalBounds(), viewport, sidebar.get(), content.get());
}
