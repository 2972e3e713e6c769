/*
 * Wires a title line of buttons to the carousel: the arrows pass six tiles, backwards or forwards,
 * to the base class's moveBy(), and "See All" runs one replaceable action, which setShowAllLink()
 * fills with a link to follow. resized() lays out the title line first and gives the viewport what
 * remains.
 */
#include "sv_carousel_prev_next_show_all.h"

#include "sv_page_links.h"

#include <ui/sv_store_viewport.h>

SvCarouselComponentPrevNextShowAll::SvCarouselComponentPrevNextShowAll (
    const juce::String& carouselTitle, std::unique_ptr<CarouselTileFactory> factory)
    : SvCarouselComponent (carouselTitle, std::move (factory))
{
    previousButton.onClick = [this] { moveBy (-tilesPerMove); };
    nextButton.onClick = [this] { moveBy (tilesPerMove); };
    showAllButton.onClick = [this]
    {
        // Calling an empty std::function throws, and the action is empty until one is set.
        if (showAllAction)
            showAllAction();
    };

    for (auto* button : std::initializer_list<juce::Component*>{&showAllButton, &previousButton, &nextButton})
        addAndMakeVisible (button);

    // The 30 is the 20 high title line plus the gap of 10 that resized() takes off: tiles 200 high
    // give 230, leaving the viewport 200.
    setSize (getWidth(), getTileFactory().getTileHeight() + 30);
}

SvCarouselComponentPrevNextShowAll::~SvCarouselComponentPrevNextShowAll()
{
    showAllAction = nullptr;
}

void SvCarouselComponentPrevNextShowAll::setShowAllAction (std::function<void()> action)
{
    showAllAction = std::move (action);
}

void SvCarouselComponentPrevNextShowAll::setShowAllLink (SimpleMessageManager* messageBus,
                                                         const juce::String& link)
{
    // Replaces any earlier action; the lambda keeps its own copy of the link but only the bus
    // pointer.
    setShowAllAction ([messageBus, link] { followPageLink (messageBus, link, showAllLinkSource); });
}

void SvCarouselComponentPrevNextShowAll::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto line = juce::jmin (h, 20);

    // From the right edge leftwards: a margin of 10, next, 2, previous, 10, "See All".
    const auto nextX = w - 10 - 20;
    const auto previousX = nextX - 2 - 20;
    // At width 400 the three x values are 370, 348 and 258. Below width 142 this one is negative,
    // hence the jmax for the title.
    const auto showAllX = previousX - 10 - 80;

    nextButton.setBounds (nextX, 0, 20, line);
    previousButton.setBounds (previousX, 0, 20, line);
    showAllButton.setBounds (showAllX, 0, 80, line);
    setTitleArea ({0, 0, juce::jmax (0, showAllX), line});

    const auto gap = juce::jmin (h - line, 10);
    getStoreViewport().setBounds (0, line + gap, w, h - line - gap);
}
