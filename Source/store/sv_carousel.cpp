/*
 * Shows a row of tiles in a viewport and slides it to a chosen tile. setItems() fills the strip
 * and lays it out, which records the left edges that moveBy() and scrollToRandomTile() later turn
 * into targets. Both end in scrollToPosition(), which sets target and starting speed and starts
 * the timer; each tick then runs animateScroll() until the target is reached. The position is kept
 * as a float and rounded only for the viewport, so the fractions of small steps add up.
 */
#include "sv_carousel.h"

#include <ui/sv_colour_scheme.h>
#include <ui/sv_store_viewport.h>

#include <cmath>

//==============================================================================
TileStripe::TileStripe() = default;

TileStripe::~TileStripe()
{
    clearTiles();
}

void TileStripe::addTile (std::unique_ptr<juce::Component> tile)
{
    if (tile == nullptr)
        return;

    addAndMakeVisible (*tile);
    tiles.push_back (std::move (tile));
}

void TileStripe::clearTiles()
{
    // Children are detached before their owners delete them. The strip keeps its size until the
    // next fitToTiles().
    for (auto& tile : tiles)
        removeChildComponent (tile.get());

    tiles.clear();
    tilePositions.clear();
}

juce::Component* TileStripe::getTile (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, getTileCount()) ? tiles[(size_t)index].get() : nullptr;
}

int TileStripe::getTileX (int index) const noexcept
{
    // Looks at the recorded edges rather than the tiles, so a tile added since the last layout has
    // no edge of its own yet. This check also keeps the upper limit below from becoming -1.
    if (tilePositions.empty())
        return 0;

    return tilePositions[(size_t)juce::jlimit (0, (int)tilePositions.size() - 1, index)];
}

void TileStripe::fitToTiles (int height)
{
    int width = 0;

    for (const auto& tile : tiles)
        width += tile->getWidth();

    // Without this check an empty strip would get a width of minus one gap. Three tiles 300 wide
    // with a gap of 16 give 900 + 32 = 932.
    if (!tiles.empty())
        width += gap * ((int)tiles.size() - 1);

    tilePositions.clear();

    // setSize() lays out only when the size changes; new tiles need their places regardless.
    const auto sizeChanges = getWidth() != width || getHeight() != height;
    // A changed size calls resized(), and so layoutTiles(), before returning; the comparison above
    // has to be made before this call.
    setSize (width, height);

    if (!sizeChanges)
        layoutTiles();
}

void TileStripe::resized()
{
    layoutTiles();
}

void TileStripe::layoutTiles()
{
    tilePositions.clear();
    tilePositions.reserve (tiles.size());
    int x = 0;

    for (const auto& tile : tiles)
    {
        tile->setTopLeftPosition (x, 0);
        tilePositions.push_back (x);
        // Three tiles 300 wide with a gap of 16 get the edges 0, 316 and 632. The gap added after
        // the last tile is not recorded anywhere.
        x += tile->getWidth() + gap;
    }
}

//==============================================================================
class SvCarouselComponent::PimplTimer : public juce::Timer
{
public:
    explicit PimplTimer (SvCarouselComponent& carouselToAnimate) : carousel (carouselToAnimate) {}
    ~PimplTimer() override { stopTimer(); }

    void timerCallback() override { carousel.animateScroll(); }

private:
    // The carousel owns this timer, so the reference stays valid for the timer's lifetime.
    SvCarouselComponent& carousel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PimplTimer)
};

//==============================================================================
SvCarouselComponent::SvCarouselComponent (const juce::String& carouselTitle,
                                          std::unique_ptr<CarouselTileFactory> factory)
    : tileFactory (factory != nullptr ? std::move (factory) : std::make_unique<CarouselTileFactory>()),
      title (carouselTitle), viewport (std::make_unique<SvStoreViewport>()),
      animationTimer (std::make_unique<PimplTimer> (*this)),
      clock ([] { return (juce::int64)juce::Time::getMillisecondCounterHiRes(); }),
      randomIndex ([] (int numChoices) { return juce::Random::getSystemRandom().nextInt (numChoices); })
{
    // No scroll bars, but a sideways wheel still moves the strip (the viewport passes every
    // other wheel movement up to the page).
    viewport->setScrollBarsShown (false, false, false, true);
    // The false leaves ownership with this class: the strip is a member and must not be deleted by
    // the viewport.
    viewport->setViewedComponent (&stripe, false);
    stripe.setGap (tileFactory->getTileGap());
    addAndMakeVisible (*viewport);
}

SvCarouselComponent::~SvCarouselComponent()
{
    // The timer stops first so that no tick meets a half-dismantled carousel. The viewport then
    // drops its pointer to the strip, which is destroyed before the viewport because it is
    // declared after it.
    animationTimer->stopTimer();
    stripe.clearTiles();
    viewport->setViewedComponent (nullptr, false);
}

//==============================================================================
void SvCarouselComponent::setItems (std::vector<SvPageLinkableItem> items)
{
    JUCE_ASSERT_MESSAGE_THREAD
    currentTileIndex = 0;
    stripe.clearTiles();

    // The limit counts items, not tiles: one the factory has no tile for still takes its place.
    const auto numToLookAt = juce::jmin ((int)items.size(), maxTiles);

    // The factory may return null, which addTile() skips. Of 25 items, 20 are looked at; if 3 of
    // those give no tile, 17 remain, so tile indices need not match item indices.
    for (int i = 0; i < numToLookAt; ++i)
        stripe.addTile (tileFactory->createTile (items[(size_t)i]));

    stripe.fitToTiles (tileFactory->getTileHeight());
    items.clear();
    repaint();
}

void SvCarouselComponent::moveBy (int numTiles)
{
    if (stripe.getTileCount() == 0)
    {
        jumpToStart();
        return;
    }

    // The index may name a tile that cannot reach the left edge. Five tiles 300 wide with gaps of
    // 16 make a strip of 1564; in a viewport of 1000 the farthest position is 564, so tile 4, at
    // 1264, scrolls to 564.
    currentTileIndex = juce::jlimit (0, stripe.getTileCount() - 1, currentTileIndex + numTiles);
    currentX = (float)viewport->getViewPositionX();
    scrollToPosition ((float)stripe.getTileX (currentTileIndex));
}

void SvCarouselComponent::scrollToRandomTile()
{
    const auto numTiles = stripe.getTileCount();

    // Two tiles are the least that leave a choice once the last is excluded, so the random source
    // is not asked for an index out of 0.
    if (numTiles < 2)
    {
        jumpToStart();
        return;
    }

    // Never the last tile: a jump there would show the strip's end with nothing after it.
    const auto numChoices = numTiles - 1;
    currentTileIndex = juce::jlimit (0, numChoices - 1, randomIndex (numChoices));
    scrollToPosition ((float)stripe.getTileX (currentTileIndex));
}

float SvCarouselComponent::getMaximumPosition() const
{
    // A strip narrower than the viewport has nowhere to go.
    return (float)juce::jmax (0, stripe.getWidth() - viewport->getWidth());
}

void SvCarouselComponent::scrollToPosition (float x)
{
    maximumX = getMaximumPosition();
    targetX = juce::jlimit (0.0f, maximumX, x);
    startX = currentX;

    // Velocity carries its direction as its sign, so speed is kept only when the sign fits the new
    // target. At the target already, the timer still starts, and its first tick lands and stops
    // it.
    if (targetX == currentX)
        velocity = 0.0f;
    else if (targetX > currentX)
        velocity = velocity >= 0.0f ? juce::jmin (velocity, topSpeed) : 0.0f;
    else
        velocity = velocity < 0.0f ? juce::jmax (velocity, -topSpeed) : 0.0f;

    // The first tick measures from here; with an older time it would count the idle period as
    // movement and leap ahead.
    lastTickTime = clock();
    animationTimer->startTimer (animationPeriodMs);
}

void SvCarouselComponent::animateScroll()
{
    const auto remaining = targetX - currentX;

    // Landing sets the exact target, so rounding leaves no remainder and the timer does not run
    // on.
    if (std::abs (remaining) < 1.0f)
    {
        currentX = targetX;
        viewport->setViewPosition (juce::roundToInt (targetX), 0);
        animationTimer->stopTimer();
        velocity = 0.0f;
        return;
    }

    const auto now = clock();
    // Milliseconds become seconds, and a clock that steps back counts as no time passed. A tick of
    // 33 ms from rest gives 66 px/s and a move of about 2.2 pixels.
    const auto dt = (float)juce::jmax ((juce::int64)0, now - lastTickTime) / 1000.0f;
    lastTickTime = now;

    // The braking limit shrinks with the distance left, so the strip eases into place.
    if (remaining > 0.0f)
    {
        // From top speed, braking begins about 242 pixels out, where 6 x (242 + 8) = 1500. The
        // added 8 keeps the end from crawling: with 1 pixel left the limit is 54 px/s, not 6.
        const auto limit = 6.0f * (remaining + 8.0f);
        velocity = juce::jmin (velocity + acceleration * dt, topSpeed);
        // The limit slows the step but not the stored velocity, which goes on rising to top speed.
        // The outer jmin stops a long tick from overshooting the target.
        currentX = juce::jmin (currentX + juce::jmin (velocity, limit) * dt, targetX);
    }
    else
    {
        // Mirrors the rightward branch: distance, velocity and limit are negative, so jmax picks
        // the slower value.
        const auto limit = 6.0f * (remaining - 8.0f);
        velocity = juce::jmax (velocity - acceleration * dt, -topSpeed);
        currentX = juce::jmax (currentX + juce::jmax (velocity, limit) * dt, targetX);
    }

    viewport->setViewPosition (juce::roundToInt (currentX), 0);
}

void SvCarouselComponent::jumpToStart()
{
    currentTileIndex = 0;
    animationTimer->stopTimer();
    velocity = 0.0f;
    // The target is reset along with the position, so the getters agree that nothing is left to
    // scroll.
    currentX = targetX = startX = 0.0f;
    viewport->setViewPosition (0, 0);
}

//==============================================================================
void SvCarouselComponent::setClock (Clock newClock)
{
    // An empty function is not allowed: scrolling calls the clock without checking. Change it
    // while nothing is animating, because the last tick time comes from the old clock.
    jassert (newClock != nullptr);
    clock = std::move (newClock);
}

void SvCarouselComponent::setRandomIndex (RandomIndex newRandomIndex)
{
    jassert (newRandomIndex != nullptr);
    randomIndex = std::move (newRandomIndex);
}

bool SvCarouselComponent::isAnimating() const
{
    return animationTimer->isTimerRunning();
}

juce::Viewport& SvCarouselComponent::getViewport() noexcept
{
    return *viewport;
}

void SvCarouselComponent::setTitleArea (juce::Rectangle<int> area)
{
    // Repaints only on a real change, and the whole carousel, so the title's old place is cleared
    // too.
    if (area != titleArea)
    {
        titleArea = area;
        repaint();
    }
}

//==============================================================================
void SvCarouselComponent::paint (juce::Graphics& g)
{
    if (titleArea.isEmpty() || title.isEmpty())
        return;

    // Carousels sit on the store pages' dark ground, where the row text colour would not read:
    // the title takes the light colour of the page's own headings.
    g.setColour (SvColours::explorePageHeaderTextFg);
    // The font height follows the title area, limited to a range the font accepts.
    g.setFont (juce::Font (juce::jlimit (0.1f, 10000.0f, (float)titleArea.getHeight())));
    g.drawText (title, titleArea, juce::Justification::topLeft, true);
}

void SvCarouselComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // The title is served first, then the gap, then the viewport. A height of 340 leaves 310 for
    // tiles; 25 gives a title of 20, a gap of 5 and no viewport height.
    const auto titleHeight = juce::jmin (h, 20);
    const auto gap = juce::jmin (h - titleHeight, 10);

    setTitleArea ({10, 0, juce::jmax (0, w - 20), titleHeight});
    viewport->setBounds (0, titleHeight + gap, w, h - titleHeight - gap);
}
