#include "sv_page_widgets.h"

#include <browser/sv_custom_url_handler.h>
#include <ui/sv_colour_scheme.h>

//==============================================================================
SidebarHeading::SidebarHeading (const juce::String& textToShow) : text (textToShow)
{
    setName ("SidebarHeading");
    setSize (0, height);
}

void SidebarHeading::paint (juce::Graphics& g)
{
    g.setColour (SvColours::searchRowTextFg);
    g.setFont (juce::jlimit (0.1f, 10000.0f, (float)getHeight() - 6.0f));
    g.drawText (text, getLocalBounds(), juce::Justification::centredLeft, true);
}

//==============================================================================
SidebarTextListWidget::Entry::Entry (int numberToShow, const AppServices& servicesToUse,
                                     const juce::String& linkToFollow, const juce::String& titleToShow)
    : juce::Button ("SidebarTextListWidget"), number (numberToShow), services (servicesToUse),
      link (linkToFollow), title (titleToShow)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void SidebarTextListWidget::Entry::paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    const auto ink = SvColours::searchRowTextFg;
    g.setColour (isMouseOver || isButtonDown ? ink.contrasting (0.1f) : ink);
    g.setFont (14.0f);
    g.drawText (getLabel(), getLocalBounds(), juce::Justification::centredLeft, true);
}

void SidebarTextListWidget::Entry::clicked()
{
    // The layout comes from the service: its links are followed only through the browser's
    // own address handling, which knows what each kind of address may open.
    if (link.isNotEmpty() && services.messageBus != nullptr)
        launchCustomUrl (*services.messageBus, link, "sv_pages SidebarTextListWidget text_list_widget");
}

//==============================================================================
SidebarTextListWidget::SidebarTextListWidget (const AppServices& services,
                                              const std::vector<SvPageLinkableItem>& items)
{
    setName ("SidebarTextList");

    for (const auto& item : items)
        addAndMakeVisible (entries.add (new Entry (entries.size() + 1, services, item.link, item.title)));

    setSize (0, entryHeight * entries.size());
}

void SidebarTextListWidget::resized()
{
    for (int i = 0; i < entries.size(); ++i)
        entries.getUnchecked (i)->setBounds (0, i * entryHeight, getWidth(), entryHeight);
}
