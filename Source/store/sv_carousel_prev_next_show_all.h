#pragma once

#include "sv_carousel.h"
#include "sv_carousel_buttons.h"

#include <functional>

class SimpleMessageManager;

//==============================================================================
/**
    The carousel of the rows "MainHorizontalSlider" and "Collections": its title at the left of
    the title line and, at the right, "See All", previous and next; the previous and next buttons
    move by six tiles. Its height is the factory's tile height + 30.
*/
class SvCarouselComponentPrevNextShowAll : public SvCarouselComponent
{
public:
    SvCarouselComponentPrevNextShowAll (const juce::String& title,
                                        std::unique_ptr<CarouselTileFactory> factory);
    ~SvCarouselComponentPrevNextShowAll() override;

    /** What "See All" does, on every click; empty does nothing. */
    void setShowAllAction (std::function<void()> action);

    /** Makes "See All" follow the link with followPageLink() (so an unsafe link is refused and
        logged), with the source showAllLinkSource. The bus is not owned and must outlive the
        carousel; null makes the click do nothing.
    */
    void setShowAllLink (SimpleMessageManager* messageBus, const juce::String& link);

    CarouselPrevNextButton& getPreviousButton() noexcept { return previousButton; }
    CarouselPrevNextButton& getNextButton() noexcept { return nextButton; }
    CarouselShowAllButton& getShowAllButton() noexcept { return showAllButton; }

    /** The title line min(h, 20) high: next 20 wide 10 from the right edge, previous 2 left of
        it, "See All" 80 wide 10 left of that, the title from x 0 up to "See All"; the viewport
        10 below the title line, down to the bottom. Nothing gets a negative size.
    */
    void resized() override;

    static constexpr int tilesPerMove = 6;
    static constexpr const char* showAllLinkSource = "sv_pages CarouselShowAllButton see_all";

private:
    CarouselPrevNextButton previousButton{"previous", CarouselPrevNextButton::previousIconId};
    CarouselPrevNextButton nextButton{"next", CarouselPrevNextButton::nextIconId};
    CarouselShowAllButton showAllButton;
    std::function<void()> showAllAction;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvCarouselComponentPrevNextShowAll)
};
