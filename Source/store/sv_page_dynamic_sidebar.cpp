#include "sv_page_dynamic_sidebar.h"

#include <ui/sv_colour_scheme.h>
#include <ui/sv_scrollbar_style.h>

#include <zel/zel_settings_keys.h>

//==============================================================================
ScrollingSidebar::ScrollingSidebar (int horizontal, int vertical)
    : horizontalInset (horizontal), verticalInset (vertical)
{
}

ScrollingSidebar::~ScrollingSidebar()
{
    clearWidgets();
}

void ScrollingSidebar::addWidget (std::unique_ptr<juce::Component> widget)
{
    if (widget == nullptr)
        return;

    widget->setSize (juce::jmax (0, getWidth() - 2 * horizontalInset), widget->getHeight());
    addAndMakeVisible (*widget);
    widget->addComponentListener (this);
    widgets.add (widget.release());
    layoutWidgets();
}

void ScrollingSidebar::clearWidgets()
{
    for (auto* widget : widgets)
        widget->removeComponentListener (this);

    widgets.clear();
    layoutWidgets();
}

void ScrollingSidebar::layoutWidgets()
{
    // Placing a widget reports its resize back here; one pass places them all.
    if (layingOut)
        return;

    const juce::ScopedValueSetter<bool> guard (layingOut, true);
    const auto width = juce::jmax (0, getWidth() - 2 * horizontalInset);
    auto y = verticalInset;

    for (auto* widget : widgets)
    {
        widget->setBounds (horizontalInset, y, width, widget->getHeight());
        y += widget->getHeight();
    }

    setSize (getWidth(), y + verticalInset);
}

void ScrollingSidebar::resized()
{
    layoutWidgets();
}

void ScrollingSidebar::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (wasResized)
        layoutWidgets();
}

//==============================================================================
SvPageDynamicSidebar::SvPageDynamicSidebar (const AppServices& servicesToUse)
    : services (servicesToUse), scrollingSidebar (std::make_unique<ScrollingSidebar> (10, 10))
{
    setScrollBarsShown (true, false);
    setViewedComponent (scrollingSidebar.get(), false);
    applyScrollbarStyle();

    if (services.options != nullptr)
    {
        services.options->addListener (this);
        followingOptions = true;
    }
}

SvPageDynamicSidebar::~SvPageDynamicSidebar()
{
    stopFollowingOptions();
    stopTimer();
    setViewedComponent (nullptr, false);
    scrollingSidebar.reset();
}

void SvPageDynamicSidebar::stopFollowingOptions()
{
    if (followingOptions)
        services.options->removeListener (this);

    followingOptions = false;
}

void SvPageDynamicSidebar::setContent (std::shared_ptr<const SvPageDescription> description)
{
    if (description == nullptr)
        return;

    content = description;
    const auto* column = description->getColumn ("sidebar");

    if (column == nullptr)
    {
        setVisible (false);
        return;
    }

    // Hidden by an earlier description that had nothing for a sidebar: a usable one brings the
    // panel back rather than filling it out of sight.
    setVisible (true);
    scrollingSidebar->clearWidgets();

    for (int i = 0; i < (int)column->getRows().size(); ++i)
    {
        scrollingSidebar->addWidget (column->createWidget (i, this));
        scrollingSidebar->addWidget (std::make_unique<Spacing>());
    }

    startTimer (100);
    repaint();
}

void SvPageDynamicSidebar::clearContent()
{
    scrollingSidebar->clearWidgets();
    repaint();
}

void SvPageDynamicSidebar::applyScrollbarStyle()
{
    // A missing key reads as empty, which names no style and leaves the scroll bars as they are.
    if (services.options != nullptr)
        SvScrollbarStyle::apply (*this,
                                 services.options->getValue (SettingsKeys::scrollbar_style).toString().getIntValue());

    juce::Viewport::resized();
}

void SvPageDynamicSidebar::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::sidebarBg);

    if (scrollingSidebar->getNumWidgets() > 0)
        return;

    g.setColour (SvColours::sidebarBg.contrasting (0.1f));
    g.setFont (13.0f);
    g.drawText ("Loading...", getLocalBounds(), juce::Justification::centred, true);
}

void SvPageDynamicSidebar::resized()
{
    juce::Viewport::resized();
    startTimer (100);
}

void SvPageDynamicSidebar::timerCallback()
{
    stopTimer();
    scrollingSidebar->setSize (getMaximumVisibleWidth(), scrollingSidebar->getHeight());
}

void SvPageDynamicSidebar::optionsChanged (const juce::Identifier& key)
{
    if (key == SettingsKeys::scrollbar_style)
        applyScrollbarStyle();
}
