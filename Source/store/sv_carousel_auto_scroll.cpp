#include "sv_carousel_auto_scroll.h"

#include <ui/sv_store_viewport.h>

SvCarouselComponentAutoScroll::SvCarouselComponentAutoScroll (const juce::String& carouselTitle,
                                                              std::unique_ptr<CarouselTileFactory> factory)
    : SvCarouselComponent (carouselTitle, std::move (factory)),
      isForeground ([] { return juce::Process::isForegroundProcess(); }),
      isPointerOver ([this] { return isMouseOver (true); })
{
    // Presses on the tiles count too: they stop the automatic move.
    addMouseListener (&pressWatcher, true);
    setSize (getWidth(), getTileFactory().getTileHeight());
}

SvCarouselComponentAutoScroll::~SvCarouselComponentAutoScroll()
{
    stopTimer();
    removeMouseListener (&pressWatcher);
}

void SvCarouselComponentAutoScroll::startAutoMove()
{
    if (numAutoMoves == 0)
        startTimer (autoMovePeriodMs);
}

void SvCarouselComponentAutoScroll::autoMoveTick()
{
    // Once moved, or after a press, the carousel stays where the user left it.
    if (!isTimerRunning())
        return;

    // The user is looking at the banners, or at another program: try again next time.
    if (isPointerOver() || !isForeground())
        return;

    ++numAutoMoves;

    if (numAutoMoves >= 1)
        stopTimer();

    scrollToRandomTile();
}

void SvCarouselComponentAutoScroll::setForegroundCheck (std::function<bool()> check)
{
    jassert (check != nullptr);
    isForeground = std::move (check);
}

void SvCarouselComponentAutoScroll::setPointerCheck (std::function<bool()> check)
{
    jassert (check != nullptr);
    isPointerOver = std::move (check);
}

void SvCarouselComponentAutoScroll::resized()
{
    getStoreViewport().setBounds (getLocalBounds());
}
