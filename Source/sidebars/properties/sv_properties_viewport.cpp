/*
 * Runs two scrolling sidebars, one over a permanent frame for the browser's selection and one over
 * filter rows rebuilt for each search context. Both own their content and only lend it to the
 * viewport, so content is detached or swapped out before it is deleted. Both listen to the options
 * store, when there is one, and lay out again after a scroll bar style change. The first also
 * turns visibility and hierarchy changes into a delayed refresh through its timer.
 */
#include "sv_properties_viewport.h"

#include "sv_properties_header.h"
#include "sv_sidebar_inner.h"

#include <browser/sv_page_search_context.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_scrollbar_style.h>

#include <zel/zel_settings_keys.h>

namespace
{
void applySidebarScrollbarStyle (juce::Viewport& viewport, zel::AppOptions* options)
{
    // AppOptions::getValue reads under the store's lock; a missing key reads as empty, which
    // names no style and leaves the scroll bars as they are.
    if (options != nullptr)
        SvScrollbarStyle::apply (viewport, options->getValue (SettingsKeys::scrollbar_style).toString().getIntValue());
}
} // namespace

//==============================================================================
PropertiesSidebar::PropertiesSidebar (const AppServices& appServicesToUse, const SystemContext& services,
                                      juce::Component& browser)
    : appServices (appServicesToUse), browserComponent (browser)
{
    setScrollBarsShown (true, false);
    applyScrollbarStyle();

    inner = std::make_unique<SidebarInner> (appServices, services, browserComponent, *this);
    // False leaves ownership with the inner pointer; with true the viewport would delete the frame
    // as well.
    setViewedComponent (inner.get(), false);

    browserComponent.addKeyListener (this);

    if (appServices.options != nullptr)
        appServices.options->addListener (this);

    layout.addItem (inner.get());
}

PropertiesSidebar::~PropertiesSidebar()
{
    // Mirrors the constructor: the browser component and the store hold plain pointers to this
    // object, so both must drop them before it goes.
    browserComponent.removeKeyListener (this);

    if (appServices.options != nullptr)
        appServices.options->removeListener (this);

    stopTimer();
    setViewedComponent (nullptr, false);
    // Deleted here because layout is declared after inner and would otherwise be destroyed first,
    // while the frame still exists.
    inner.reset();
}

void PropertiesSidebar::setCoverEditor (std::unique_ptr<ItemCoverEditor> editor)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The header's menu calls through the sidebar's own pointer, which the sidebar outlives.
    auto& header = inner->getHeader();

    if (editor == nullptr)
        header.setCoverEditor (nullptr);
    else
        header.setCoverEditor (
            [target = editor.get()] (const CloudItem& item, bool add, std::function<void()> done)
            {
                if (add)
                    target->addUserCoverImage (item, std::move (done));
                else
                    target->removeUserCoverImage (item, std::move (done));
            });

    // Assigned last: this deletes the previous editor, whose raw pointer the header's old callback
    // held until it was replaced above.
    coverEditor = std::move (editor);
}

void PropertiesSidebar::setManageTags (bool shouldManageTags)
{
    manageTags = shouldManageTags;
    // Runs after the flag is stored, so the layout pass already sees the new value.
    resized();
}

bool PropertiesSidebar::keyPressed (const juce::KeyPress&, juce::Component*)
{
    return false;
}

juce::String PropertiesSidebar::getTooltip()
{
    return "Open the properties sidebar.  Here you can view and edit the tags and bpm of the selected sounds.";
}

void PropertiesSidebar::resized()
{
    juce::Viewport::resized();

    if (inner == nullptr)
        return;

    layout.setWidth (getMaximumVisibleWidth());
    // Called directly because JUCE calls resized only when a size changes, while setManageTags
    // needs a new layout at the same width.
    inner->resized();
}

void PropertiesSidebar::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::sidebarBg);
}

void PropertiesSidebar::visibilityChanged()
{
    if (inner != nullptr)
        inner->updateShowingFlag();

    // Restarting a running timer resets its countdown, so a burst of changes gives one refresh:
    // calls at 0 and 30 ms lead to one at about 80 ms.
    startTimer (50);
}

void PropertiesSidebar::parentHierarchyChanged()
{
    if (inner != nullptr)
        inner->updateShowingFlag();

    startTimer (50);
}

void PropertiesSidebar::optionsChanged (const juce::Identifier& key)
{
    if (key == SettingsKeys::scrollbar_style)
    {
        applyScrollbarStyle();
        resized();
    }
}

void PropertiesSidebar::timerCallback()
{
    // Makes the repeating timer fire once per request.
    stopTimer();

    if (inner != nullptr)
        inner->updateSections();
}

void PropertiesSidebar::applyScrollbarStyle()
{
    applySidebarScrollbarStyle (*this, appServices.options);
}

//==============================================================================
//==============================================================================
AudioAttributesSidebar::AudioAttributesSidebar (const AppServices& appServicesToUse) : appServices (appServicesToUse)
{
    setName ("Search attributes");
    applyScrollbarStyle();

    if (appServices.options != nullptr)
        appServices.options->addListener (this);
}

AudioAttributesSidebar::~AudioAttributesSidebar()
{
    if (appServices.options != nullptr)
        appServices.options->removeListener (this);

    // The inner is destroyed after this body, so the viewport lets go of it while it still exists.
    setViewedComponent (nullptr, false);
}

void AudioAttributesSidebar::setSearchContext (PageSearchContext* context)
{
    if (context == nullptr)
    {
        setViewedComponent (nullptr, false);
        inner.reset();
        return;
    }

    auto newInner = std::make_unique<Inner> (*context, auditionTempo);
    // The viewport switches to the new inner while the old one is alive; the move below then
    // deletes the old one.
    setViewedComponent (newInner.get(), false);
    inner = std::move (newInner);
    resized();
}

juce::String AudioAttributesSidebar::getTooltip()
{
    return "Open the audio attribute sidebar.  Refine your search by looking for bass heavy sounds, short sounds, "
           "or sounds in a particular key for example.";
}

void AudioAttributesSidebar::resized()
{
    juce::Viewport::resized();

    if (inner == nullptr)
        return;

    // Height goes first, keeping the scroll position, because it decides whether the vertical
    // scroll bar shows and so how much width is left. With a view 300 wide and 400 high, rows
    // totalling 900 and a bar 10 thick, the next line reads 290.
    inner->setBounds (inner->getX(), inner->getY(), inner->getWidth(), inner->getRowsHeight());
    inner->setSize (getMaximumVisibleWidth(), inner->getHeight());
}

void AudioAttributesSidebar::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::sidebarBg);
}

void AudioAttributesSidebar::optionsChanged (const juce::Identifier& key)
{
    if (key == SettingsKeys::scrollbar_style)
    {
        applyScrollbarStyle();
        resized();
    }
}

void AudioAttributesSidebar::applyScrollbarStyle()
{
    applySidebarScrollbarStyle (*this, appServices.options);
}
