#pragma once

#include "sv_carousel_tile_factory.h"
#include "sv_page_linkable_item.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class SvStoreViewport;

//==============================================================================
/**
    The row of tiles inside a carousel's viewport: owns the tiles, in item order, and lays them
    out left to right at y 0, each at its own size, with a fixed gap between neighbours.
    Message thread only.
*/
class TileStripe : public juce::Component
{
public:
    TileStripe();
    ~TileStripe() override;

    //==============================================================================
    /** Takes the tile, makes it visible and appends it. It is placed by the next layout
        (fitToTiles() or a resize). A null tile is ignored.
    */
    void addTile (std::unique_ptr<juce::Component> tile);

    /** Deletes every tile and forgets their positions. */
    void clearTiles();

    int getTileCount() const noexcept { return (int)tiles.size(); }

    /** The tile at the index, or null outside 0 … getTileCount() - 1. */
    juce::Component* getTile (int index) const noexcept;

    /** The left edge of tile i as last laid out: an index beyond the list takes the last edge,
        a negative one the first, and 0 when nothing is laid out yet.
    */
    int getTileX (int index) const noexcept;

    /** Pixels between neighbouring tiles; 5 until the carousel sets its factory's gap. Takes
        effect at the next layout.
    */
    void setGap (int pixels) noexcept { gap = pixels; }
    int getGap() const noexcept { return gap; }

    /** Sizes the strip to the tiles, (sum of the widths + gap × (count − 1)) × height, 0 wide
        without tiles, and lays them out, even when the size stays as it was (new tiles of the
        same widths still need their places).
    */
    void fitToTiles (int height);

    /** @internal */
    void resized() override;

private:
    std::vector<std::unique_ptr<juce::Component>> tiles;
    std::vector<int> tilePositions; // left edges, in tile order, of the last layout
    int gap = 5;

    void layoutTiles();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TileStripe)
};

//==============================================================================
/**
    A horizontal strip of tiles on a store page, one per linkable item, made by a tile factory,
    with a title above. The strip sits in a viewport and moves sideways with an eased animation:
    it accelerates at 2000 px/s² up to 1500 px/s and brakes as it nears its target, on a 33 ms
    timer that runs only until the target is reached.

    The derived carousels add the previous/next and "See All" buttons
    (SvCarouselComponentPrevNextShowAll) or one automatic move (SvCarouselComponentAutoScroll).
    Message thread only.
*/
class SvCarouselComponent : public juce::Component
{
public:
    /** Milliseconds of a clock that only moves forward; only differences between ticks count. */
    using Clock = std::function<juce::int64()>;

    /** A uniform random integer in 0 … numChoices − 1 (numChoices is at least 1). */
    using RandomIndex = std::function<int (int numChoices)>;

    //==============================================================================
    /** @param title    painted in the title area
        @param factory  makes the tiles and gives their gap and height; null takes the base
                        CarouselTileFactory
    */
    SvCarouselComponent (const juce::String& title, std::unique_ptr<CarouselTileFactory> factory);

    /** Stops the animation and deletes the tiles before the viewport and the factory. */
    ~SvCarouselComponent() override;

    //==============================================================================
    /** Replaces the tiles: the tile index goes back to 0 and one tile per item is asked of the
        factory, in order. Only the first 20 items are looked at, whether or not the factory
        makes a tile for them, so an item without a tile still uses up one of the 20.

        The view position is not reset (the viewport keeps it within the new strip) and nothing
        scrolls. The vector is consumed.
    */
    void setItems (std::vector<SvPageLinkableItem> items);

    /** Moves the tile index by n, clamped to the tiles, and scrolls to that tile's left edge,
        starting from where the view is now (a wheel may have moved it). Without tiles the view
        goes back to x 0 at once.
    */
    void moveBy (int numTiles);

    /** Starts the animation towards the strip position, limited to 0 … getMaximumPosition().
        A request in the direction of the present movement keeps its speed; a reversal starts
        from rest.
    */
    void scrollToPosition (float x);

    /** With two tiles or more, scrolls to a random tile other than the last one (the random
        source picks the index); with one tile or none the view goes back to x 0 at once.
    */
    void scrollToRandomTile();

    /** One animation step, as the 33 ms timer runs it: speeds up, brakes near the target and
        moves the view; within a pixel of the target it lands there and stops the timer. Called
        by the timer; tests step the animation through it with their own clock.
    */
    void animateScroll();

    //==============================================================================
    /** Replaces the clock of the animation; by default juce::Time's high-resolution millisecond
        counter. For tests.
    */
    void setClock (Clock newClock);

    /** Replaces the random source of scrollToRandomTile(); by default the process-wide
        juce::Random. An answer outside 0 … numChoices − 1 is clamped into it. For tests.
    */
    void setRandomIndex (RandomIndex newRandomIndex);

    //==============================================================================
    int getCurrentTileIndex() const noexcept { return currentTileIndex; }
    float getTargetPosition() const noexcept { return targetX; }
    float getCurrentPosition() const noexcept { return currentX; }
    /** Pixels per second, negative while moving left. */
    float getVelocity() const noexcept { return velocity; }
    /** The farthest view position: strip width − viewport width, never below 0. */
    float getMaximumPosition() const;
    /** True while the animation timer runs. */
    bool isAnimating() const;

    const juce::String& getTitle() const noexcept { return title; }
    juce::Rectangle<int> getTitleArea() const noexcept { return titleArea; }
    juce::Viewport& getViewport() noexcept;
    TileStripe& getStripe() noexcept { return stripe; }
    CarouselTileFactory& getTileFactory() noexcept { return *tileFactory; }

    //==============================================================================
    static constexpr int maxTiles = 20;
    static constexpr float acceleration = 2000.0f; // px/s²
    static constexpr float topSpeed = 1500.0f;     // px/s
    static constexpr int animationPeriodMs = 33;

    //==============================================================================
    /** Draws the title in the title area, "explorePageHeaderTextFg" (light, for the store's
        dark ground), as high as the area, cut with an ellipsis; no background.
    */
    void paint (juce::Graphics& g) override;

    /** The base layout: the title line min(h, 20) high from x 10 to 10 before the right edge,
        then a gap of up to 10, then the viewport down to the bottom; nothing gets a negative
        size, however small the carousel.
    */
    void resized() override;

protected:
    /** Where the title is painted; the derived classes place it in their own layouts. */
    void setTitleArea (juce::Rectangle<int> area);

    /** The carousel's viewport; derived layouts place it. */
    SvStoreViewport& getStoreViewport() noexcept { return *viewport; }

private:
    //==============================================================================
    class PimplTimer;

    std::unique_ptr<CarouselTileFactory> tileFactory;
    juce::String title;
    juce::Rectangle<int> titleArea;
    std::unique_ptr<SvStoreViewport> viewport;
    TileStripe stripe;
    std::unique_ptr<PimplTimer> animationTimer;

    int currentTileIndex = 0;
    float targetX = 0.0f, maximumX = 0.0f, currentX = 0.0f, startX = 0.0f;
    float velocity = 0.0f;
    juce::int64 lastTickTime = 0;

    Clock clock;
    RandomIndex randomIndex;

    /** Stops any animation and puts the view back onto the strip's origin at once. */
    void jumpToStart();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvCarouselComponent)
};
