// The carousels' tiles, motion and layout, driven by a clock of the test's own: the animation is
// stepped tick by tick, so nothing here waits for real time.

#include "carousel_test_tiles.h"

#include <browser/sv_custom_url_handler.h>
#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>
#include <foundation/sv_message_manager.h>
#include <store/sv_carousel_auto_scroll.h>
#include <store/sv_carousel_prev_next_show_all.h>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using carouseltest::makeItems;
using carouseltest::ManualClock;
using carouseltest::PlainTileFactory;

namespace
{
/** The example row: tiles 300 wide with a gap of 16 in a carousel 1000 wide. */
constexpr int tileWidth = 300, tileGap = 16, tileHeight = 200, carouselWidth = 1000;

// Returns the concrete type, not the base, so that a test can keep a reference to the factory's
// counters before giving the factory away.
std::unique_ptr<PlainTileFactory> makeFactory (int width = tileWidth)
{
    // With the default width, one tile and its gap take 316 px, so the edge of tile i is at i ×
    // 316; the expected positions below build on that.
    return std::make_unique<PlainTileFactory> (width, tileHeight, tileGap);
}

/** One 33 ms timer tick, run by hand. */
void tick (SvCarouselComponent& carousel, ManualClock& clock, int ms = SvCarouselComponent::animationPeriodMs)
{
    // The clock goes first: a step is worked out from the time that has passed on it, so animating
    // before moving it on would lag a tick behind the numbers the tests expect.
    clock.now += ms;
    carousel.animateScroll();
}

/** Ticks until the animation stops; returns the number of ticks, or -1 when it runs on. */
int runToRest (SvCarouselComponent& carousel, ManualClock& clock)
{
    // The bound stands for 33 s of clock time and turns an animation that never ends into a
    // failure instead of a hang. One tick is run before the first check, so even a row already at
    // rest gives 1, never 0.
    for (int ticks = 1; ticks <= 1000; ++ticks)
    {
        tick (carousel, clock);

        if (!carousel.isAnimating())
            return ticks;
    }

    return -1;
}

// The viewport holds whole pixels, while getCurrentPosition() keeps the fraction: after three
// ticks from rest the position is 13.068 and this gives 13.
int viewX (SvCarouselComponent& carousel)
{
    return carousel.getViewport().getViewPositionX();
}

/** The buttons carousel of the example, 10 tiles unless told otherwise. */
struct ButtonsCarousel
{
    // The width is that of one tile, not of the carousel, which stays at 1000; tests change it to
    // get a row that can or cannot scroll.
    explicit ButtonsCarousel (int numTiles = 10, int width = tileWidth)
        : carousel ("New Packs", makeFactory (width))
    {
        carousel.setClock (clock.make());
        // The height is the one the carousel chose when it was built: 200 for the tiles plus 30
        // for the title line and the space under it.
        carousel.setSize (carouselWidth, carousel.getHeight());
        carousel.setItems (makeItems (numTiles));
    }

    // triggerClick() only posts the click, so without the delivery the caller would look at the
    // row before the button's handler had run.
    void press (juce::Button& button)
    {
        button.triggerClick();
        svtest::deliverPendingMessages();
    }

    // Declared before the carousel, so it is destroyed after it: the carousel keeps the function
    // made from this clock.
    ManualClock clock;
    SvCarouselComponentPrevNextShowAll carousel;
};

// The struct gives its fields no defaults, so all five are set here; a field left out would hold
// an arbitrary value.
juce::MouseWheelDetails wheel (float dx, float dy)
{
    juce::MouseWheelDetails details;
    details.deltaX = dx;
    details.deltaY = dy;
    details.isReversed = false;
    details.isSmooth = false;
    details.isInertial = false;
    return details;
}

// The event names the component as both receiver and originator, with the position in its
// coordinates, no button held, and press time equal to event time. It is meant for calling a
// handler directly, without a window.
juce::MouseEvent mouseEventOn (juce::Component& component, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, {}, 0.0f, 0.0f,
                             0.0f, 0.0f, 0.0f, &component, &component, now, position, now, 1, false);
}
} // namespace

//==============================================================================
TEST (CarouselItems, AtMostTwentyItemsAreLookedAtEvenWhenSomeGiveNoTile)
{
    const struct
    {
        // The limit counts the items looked at, not the tiles made. Of 30 items, 3 and 19 give no
        // tile, so 20 − 2 = 18 remain and no later item fills in; 20, 21 and 29 lie past the limit
        // and change nothing.
        int items;
        std::initializer_list<int> withoutTile;
        int expectedTiles;
    } cases[] = {
        {25, {}, 20}, {30, {3, 19}, 18}, {30, {20, 21, 29}, 20}, {20, {0}, 19},
        {5, {}, 5},   {1, {}, 1},        {3, {0, 1, 2}, 0},      {0, {}, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.items) + " items, " + juce::String ((int)c.withoutTile.size()) +
                      " without a tile");
        auto factory = makeFactory();
        // Taken before the move below empties the pointer; the object itself lives on inside the
        // carousel, so its count can still be read.
        auto& factoryRef = *factory;
        SvCarouselComponent carousel ("Row", std::move (factory));
        carousel.setSize (carouselWidth, 230);
        carousel.setItems (makeItems (c.items, c.withoutTile));

        auto& stripe = carousel.getStripe();
        EXPECT_EQ (factoryRef.asked, juce::jmin (c.items, 20));
        ASSERT_EQ (stripe.getTileCount(), c.expectedTiles);
        // n tiles have n − 1 gaps: 18 tiles give 18 × 316 − 16 = 5672. No tiles must be a case of
        // its own, as the formula would give −16.
        EXPECT_EQ (stripe.getWidth(), c.expectedTiles == 0 ? 0 : c.expectedTiles * 316 - 16);
        EXPECT_EQ (stripe.getHeight(), tileHeight);

        // In item order, side by side with the factory's gap, each edge recorded.
        int previousNumber = -1;

        for (int i = 0; i < stripe.getTileCount(); ++i)
        {
            auto* tile = dynamic_cast<carouseltest::PlainTile*> (stripe.getTile (i));
            ASSERT_NE (tile, nullptr);
            EXPECT_TRUE (tile->isVisible());
            EXPECT_EQ (tile->getBounds(), juce::Rectangle<int> (i * 316, 0, 300, 200));
            EXPECT_EQ (stripe.getTileX (i), i * 316);
            // Items without a tile leave holes in the numbering, so the numbers are only required
            // to rise, not to follow one another. Starting from −1 lets a first number of 0 pass.
            const auto number = tile->title.fromFirstOccurrenceOf ("Pack ", false, false).getIntValue();
            EXPECT_GT (number, previousNumber);
            previousNumber = number;
        }
    }
}

// The tile index and the view are separate state: setItems() resets the first and leaves the
// second, and the two agree again only after a later movement.
TEST (CarouselItems, NewItemsStartAtTheFirstTileWithoutScrollingAndAreLaidOutEvenAtTheSameWidth)
{
    ButtonsCarousel row;
    row.press (row.carousel.getNextButton());
    ASSERT_GT (runToRest (row.carousel, row.clock), 0);
    ASSERT_EQ (viewX (row.carousel), 1896);
    ASSERT_EQ (row.carousel.getCurrentTileIndex(), 6);

    // Ten new tiles of the same widths: the strip keeps its size, the tiles still get places.
    row.carousel.setItems (makeItems (10));
    // The same stripe object serves the carousel through each setItems() call here, so the
    // reference stays good while the tiles in it are replaced.
    auto& stripe = row.carousel.getStripe();
    EXPECT_EQ (row.carousel.getCurrentTileIndex(), 0);
    EXPECT_FALSE (row.carousel.isAnimating()) << "new items do not scroll";
    EXPECT_EQ (viewX (row.carousel), 1896) << "nor move the view";
    // 9 × 316. Had the layout hung on a change of the strip's size, the new tiles would still sit
    // at 0, because the strip is 3144 px wide before and after.
    EXPECT_EQ (stripe.getTile (9)->getX(), 2844);
    EXPECT_EQ (stripe.getTileX (9), 2844);

    // A shorter strip: the viewport keeps the view within it.
    row.carousel.setItems (makeItems (4));
    // Four tiles take 1248 px, so the furthest view is 248 and the old 1896 has to be pulled back.
    EXPECT_EQ (stripe.getWidth(), 4 * 316 - 16);
    EXPECT_EQ (viewX (row.carousel), 4 * 316 - 16 - carouselWidth);

    // Edges beyond the list take the last one, before it the first.
    EXPECT_EQ (stripe.getTileX (7), 948);
    EXPECT_EQ (stripe.getTileX (-1), 0);
    // Asking for an edge must also work on an empty list, where there is no last tile to fall back
    // on.
    stripe.clearTiles();
    EXPECT_EQ (stripe.getTileX (2), 0) << "nothing laid out";
}

//==============================================================================
TEST (CarouselMotion, PreviousAndNextMoveSixTilesWithinTheRow)
{
    ButtonsCarousel row;
    // 10 × 316 − 16; less the viewport's 1000, that leaves the maximum position of 2144 checked
    // next.
    ASSERT_EQ (row.carousel.getStripe().getWidth(), 3144);
    EXPECT_EQ (row.carousel.getMaximumPosition(), 2144.0f);

    const struct
    {
        bool next;
        // Index and target are limited separately: the index to 0..9, the target to 0..2144. A
        // press counts from the index, not from the tile at the left edge of the view, so
        // "previous" from 9 goes to 3 and 3 × 316 = 948, although the view stood at 2144, short of
        // tile 7.
        int index, target;
    } presses[] = {
        {true, 6, 1896}, // the edge of tile 6
        {true, 9, 2144}, // clamped at the last tile, whose edge 2844 is beyond the row's end
        {true, 9, 2144}, {false, 3, 948}, {false, 0, 0}, {false, 0, 0}, {true, 6, 1896},
    };

    for (const auto& p : presses)
    {
        SCOPED_TRACE (juce::String (p.next ? "next" : "previous") + " to tile " + juce::String (p.index));
        row.press (p.next ? (juce::Button&)row.carousel.getNextButton() : row.carousel.getPreviousButton());

        EXPECT_EQ (row.carousel.getCurrentTileIndex(), p.index);
        EXPECT_EQ (row.carousel.getTargetPosition(), (float)p.target);
        // This holds even for the presses that change nothing, such as "next" at the end of the
        // row: a request starts the animation and the next tick finds the target reached.
        EXPECT_TRUE (row.carousel.isAnimating());
        EXPECT_GT (runToRest (row.carousel, row.clock), 0);
        EXPECT_EQ (viewX (row.carousel), p.target);
        EXPECT_EQ (row.carousel.getViewport().getViewPositionY(), 0);
        // A speed left over here would carry into the next press in the same direction, which
        // keeps the speed it finds.
        EXPECT_EQ (row.carousel.getVelocity(), 0.0f);
    }
}

TEST (CarouselMotion, AcceleratesToTopSpeedThenBrakesIntoTheTarget)
{
    ButtonsCarousel row;
    row.press (row.carousel.getNextButton());

    // From rest, 2000 px/s² over 33 ms ticks: 66 px/s more each tick, 2.178 px more each step.
    const struct
    {
        // The view is the rounded position. The steps 2.178, 4.356, 6.534, 8.712 and 10.89 add up
        // to 2.178, 6.534, 13.068, 21.78 and 32.67.
        int view;
        float velocity;
    } firstTicks[] = {{2, 66.0f}, {7, 132.0f}, {13, 198.0f}, {22, 264.0f}, {33, 330.0f}};

    for (const auto& expected : firstTicks)
    {
        tick (row.carousel, row.clock);
        EXPECT_EQ (viewX (row.carousel), expected.view);
        EXPECT_NEAR (row.carousel.getVelocity(), expected.velocity, 0.01f);
    }

    std::vector<float> steps;
    float topVelocity = 0.0f;

    // The loop takes over after the five ticks above, so steps[0] is the sixth tick; the size
    // limit ends it should the row never come to rest.
    while (row.carousel.isAnimating() && steps.size() < 1000)
    {
        const auto before = row.carousel.getCurrentPosition();
        tick (row.carousel, row.clock);
        steps.push_back (row.carousel.getCurrentPosition() - before);
        topVelocity = juce::jmax (topVelocity, row.carousel.getVelocity());
        EXPECT_LE (row.carousel.getCurrentPosition(), 1896.0f) << "never past the target";
    }

    // An exact comparison, as the speed is cut to the limit: 22 ticks reach 1452 px/s, and the
    // 23rd would give 1518 without it.
    EXPECT_EQ (topVelocity, 1500.0f);
    EXPECT_EQ (steps.size(), 56u) << "5 ticks above, 55 moving steps and the landing";
    EXPECT_EQ (viewX (row.carousel), 1896);
    EXPECT_FALSE (row.carousel.isAnimating());

    // At top speed a step is 1500 × 0.033 = 49.5 px; within 242 px of the target the limit
    // 6 × (distance + 8) takes over and every step is shorter than the one before.
    EXPECT_NEAR (steps[20], 49.5f, 0.01f);
    // The search starts at steps[20], the 26th tick, where top speed has been reached; from the
    // beginning it would find the short steps of the acceleration. The threshold of 49 leaves room
    // for rounding under 49.5.
    const auto firstBraking =
        std::find_if (steps.begin() + 20, steps.end(), [] (float s) { return s < 49.0f; });
    ASSERT_NE (firstBraking, steps.end());
    EXPECT_GE (std::distance (firstBraking, steps.end()), 10);

    // The last step is left out: it is the landing, which takes whatever distance remains instead
    // of following the braking limit.
    for (auto s = firstBraking + 1; s != steps.end() - 1; ++s)
        EXPECT_LT (*s, *(s - 1));
}

// What counts is the direction of the new target against the current velocity, and the request
// itself settles it: the velocity is checked before any further tick.
TEST (CarouselMotion, ARequestTheSameWayKeepsTheSpeedAReversalStartsFromRest)
{
    ButtonsCarousel row;
    row.carousel.scrollToPosition (2144.0f);

    // Ends after 23 ticks at about 600 px, because the speed is held at exactly 1500 once it gets
    // there.
    while (row.carousel.getVelocity() < 1500.0f)
        tick (row.carousel, row.clock);

    const auto position = row.carousel.getCurrentPosition();
    // Keeps the target 400 px further on well below the row's maximum of 2144, so it is not
    // shortened. At 400 px the braking limit, 6 × 408 = 2448 px/s, does not yet bite either.
    ASSERT_LT (position, 1000.0f);

    // Further right: still 1500 px/s, a full 49.5 px step.
    row.carousel.scrollToPosition (position + 400.0f);
    EXPECT_EQ (row.carousel.getVelocity(), 1500.0f);
    tick (row.carousel, row.clock);
    EXPECT_NEAR (row.carousel.getCurrentPosition() - position, 49.5f, 0.01f);

    // 50 px ahead at full speed: the braking limit 6 × (50 + 8) = 348 px/s gives 11.484 px.
    const auto nearby = row.carousel.getCurrentPosition();
    // The speed drops from 1500 to 348 px/s in one tick: braking follows the distance alone and is
    // not bound by the 2000 px/s² of the acceleration.
    row.carousel.scrollToPosition (nearby + 50.0f);
    tick (row.carousel, row.clock);
    EXPECT_NEAR (row.carousel.getCurrentPosition() - nearby, 11.484f, 0.01f);

    // Back to the start: from rest, 2.178 px to the left.
    const auto turn = row.carousel.getCurrentPosition();
    row.carousel.scrollToPosition (0.0f);
    EXPECT_EQ (row.carousel.getVelocity(), 0.0f);
    tick (row.carousel, row.clock);
    EXPECT_NEAR (row.carousel.getCurrentPosition() - turn, -2.178f, 0.01f);
    // Velocity carries a sign, negative to the left, so a check of speed in both directions has to
    // take its size.
    EXPECT_NEAR (row.carousel.getVelocity(), -66.0f, 0.01f);

    // ... and a reversal of a leftward movement starts from rest too.
    tick (row.carousel, row.clock);
    row.carousel.scrollToPosition (2144.0f);
    EXPECT_EQ (row.carousel.getVelocity(), 0.0f);
}

TEST (CarouselMotion, ATargetWithinAPixelIsReachedAtTheNextTickAndTheTimerStops)
{
    const struct
    {
        // Both ends are positions, not tile edges. From 948 to 947.3 is 0.7 px, less than a pixel,
        // so one tick lands on the target and the view rounds to 947.
        float from, to;
        int expectedView;
    } cases[] = {{0.0f, 0.0f, 0}, {0.0f, 0.4f, 0}, {948.0f, 948.0f, 948}, {948.0f, 947.3f, 947}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " to " + juce::String (c.to));
        ButtonsCarousel row;
        row.carousel.scrollToPosition (c.from);
        runToRest (row.carousel, row.clock);

        row.carousel.scrollToPosition (c.to);
        // Even a target equal to the position starts the timer; it is the tick that notices the
        // arrival and stops it.
        EXPECT_TRUE (row.carousel.isAnimating());
        EXPECT_EQ (runToRest (row.carousel, row.clock), 1);
        EXPECT_EQ (viewX (row.carousel), c.expectedView);
        EXPECT_FALSE (row.carousel.isAnimating());
    }
}

TEST (CarouselMotion, AStripNarrowerThanItsViewportNeverMoves)
{
    ButtonsCarousel row (3); // 932 px in 1000
    // 932 − 1000 would be −68; the maximum is kept at 0 so that limiting a target to 0..maximum
    // still makes sense.
    EXPECT_EQ (row.carousel.getMaximumPosition(), 0.0f);
    // Picks the furthest tile on offer, tile 1 at 316, so that the random jump really asks for a
    // movement and the limit has to hold it back.
    row.carousel.setRandomIndex ([] (int numChoices) { return numChoices - 1; });

    // Four ways to ask for a movement, run one after the other on the same row; each has to end
    // with the target limited to 0.
    const std::function<void()> requests[] = {
        [&] { row.press (row.carousel.getNextButton()); },
        [&] { row.press (row.carousel.getPreviousButton()); },
        [&] { row.carousel.scrollToRandomTile(); },
        [&] { row.carousel.scrollToPosition (500.0f); },
    };

    for (const auto& request : requests)
    {
        request();
        EXPECT_EQ (row.carousel.getTargetPosition(), 0.0f);
        EXPECT_EQ (runToRest (row.carousel, row.clock), 1);
        EXPECT_EQ (viewX (row.carousel), 0);
    }
}

// With no tiles there is no edge to aim at, so position, index and view are reset directly instead
// of through an animation.
TEST (CarouselMotion, WithoutTilesPreviousAndNextPutTheViewBackAtOnce)
{
    ButtonsCarousel row;
    row.press (row.carousel.getNextButton());
    tick (row.carousel, row.clock);
    ASSERT_TRUE (row.carousel.isAnimating());

    // The row is emptied while a scroll to tile 6 is under way, one tick and about 2 px in.
    row.carousel.setItems ({});

    for (auto* button :
         {(juce::Button*)&row.carousel.getNextButton(), (juce::Button*)&row.carousel.getPreviousButton()})
    {
        row.press (*button);
        EXPECT_FALSE (row.carousel.isAnimating()) << "no animation, not even the one under way";
        EXPECT_EQ (row.carousel.getCurrentTileIndex(), 0);
        EXPECT_EQ (viewX (row.carousel), 0);
        // The fractional position has to go back along with the view; otherwise the next animation
        // could set off from the old place.
        EXPECT_EQ (row.carousel.getCurrentPosition(), 0.0f);
    }
}

// The one test of the motion here without setClock(): it shows that the carousel starts, feeds and
// stops its own timer, which the hand-run ticks elsewhere bypass.
TEST (CarouselMotion, OnItsOwnTimerAndClockTheRowReachesItsTargetAndStops)
{
    SvCarouselComponentPrevNextShowAll carousel ("New Packs", makeFactory());
    carousel.setSize (carouselWidth, carousel.getHeight());
    carousel.setItems (makeItems (10));

    carousel.moveBy (SvCarouselComponentPrevNextShowAll::tilesPerMove);
    // Timer callbacks arrive through the message loop, so the row moves only while messages are
    // pumped.
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return !carousel.isAnimating(); }));
    EXPECT_EQ (viewX (carousel), 1896);
}

//==============================================================================
TEST (CarouselRandomJump, NeverLandsOnTheLastTile)
{
    // The four tiles that may be chosen have their edges below 2064, so each has a target of its
    // own and a wrong index cannot hide behind the limit.
    ButtonsCarousel row (5, 600); // edges 0, 616, 1232, 1848, 2464; the view goes up to 2064
    // The fixed seed makes every run draw the same sequence, so the set of tiles reached below
    // does not vary from run to run.
    juce::Random seeded (82);
    std::vector<int> asked;
    row.carousel.setRandomIndex (
        [&] (int numChoices)
        {
            asked.push_back (numChoices);
            return seeded.nextInt (numChoices);
        });

    std::set<int> landed;

    for (int i = 0; i < 200; ++i)
    {
        // No ticks are run between the jumps: index and target are set by the request itself, so
        // 200 of them cost no animation.
        row.carousel.scrollToRandomTile();
        const auto index = row.carousel.getCurrentTileIndex();
        landed.insert (index);
        EXPECT_EQ (row.carousel.getTargetPosition(), (float)juce::jmin (2064, index * 616));
    }

    // Equality checks two things: the last tile, 4, is never chosen, and each of the others is.
    EXPECT_EQ (landed, (std::set<int>{0, 1, 2, 3}));
    EXPECT_EQ (asked, std::vector<int> (200, 4)) << "a choice among all tiles but the last";

    // A source that answers outside its range still never reaches the last tile.
    const struct
    {
        // The answer is limited to 0..3, the range that was offered, not to the tile list: 4 is a
        // real tile but still becomes 3.
        int answer, expectedIndex;
    } answers[] = {{3, 3}, {4, 3}, {99, 3}, {-1, 0}};

    for (const auto& a : answers)
    {
        row.carousel.setRandomIndex ([&] (int) { return a.answer; });
        row.carousel.scrollToRandomTile();
        EXPECT_EQ (row.carousel.getCurrentTileIndex(), a.expectedIndex) << a.answer;
    }
}

TEST (CarouselRandomJump, WithOneTileOrNoneTheViewGoesBackAtOnceAndWithTwoTheFirstIsChosen)
{
    for (const int tiles : {0, 1, 2})
    {
        SCOPED_TRACE (juce::String (tiles) + " tiles");
        // Two tiles of 900 give a maximum position of 816. At the usual width they would take 616
        // px and fit, and there would be no movement to tell apart from the immediate reset. One
        // tile of 900 fits and cannot scroll.
        ButtonsCarousel row (tiles, 900); // two tiles: 1816 px, so the row can move
        int asked = 0;
        row.carousel.setRandomIndex (
            [&] (int numChoices)
            {
                ++asked;
                return numChoices - 1;
            });
        // Puts the two-tile row in motion towards 500; with one tile or none this target is
        // limited to 0.
        row.carousel.scrollToPosition (500.0f);
        tick (row.carousel, row.clock);

        row.carousel.scrollToRandomTile();
        EXPECT_EQ (row.carousel.getCurrentTileIndex(), 0);
        // Leaving out the last tile leaves no choice for one tile or none, so the source must not
        // be asked for an index out of nothing; with two it is asked once, with a single choice.
        EXPECT_EQ (asked, tiles == 2 ? 1 : 0);
        EXPECT_EQ (row.carousel.isAnimating(), tiles == 2) << "two tiles animate back to the first";
        runToRest (row.carousel, row.clock);
        EXPECT_EQ (viewX (row.carousel), 0);
    }
}

//==============================================================================
namespace
{
// The checks given to the carousel read the members below at each call, so a test changes the
// situation between ticks just by setting a flag.
struct BannerRow
{
    /** @param stubPointer  false keeps the carousel's own check of the real pointer */
    explicit BannerRow (int numTiles = 8, bool stubPointer = true)
    {
        carousel.setClock (clock.make());
        carousel.setRandomIndex (
            [this] (int numChoices)
            {
                // Counts the draws, which shows whether a tick went as far as choosing a tile,
                // apart from the carousel's own count of moves.
                ++draws;
                return numChoices - 1;
            });
        carousel.setForegroundCheck ([this] { return inFront; });
        if (stubPointer)
            carousel.setPointerCheck ([this] { return pointerOver; });

        carousel.setSize (carouselWidth, carousel.getHeight());
        carousel.setItems (makeItems (numTiles));
    }

    ManualClock clock;
    SvCarouselComponentAutoScroll carousel{"Top", makeFactory()};
    // The starting values allow a move, so a test that wants a tick held back has to set one of
    // them.
    bool inFront = true, pointerOver = false;
    int draws = 0;
};
} // namespace

// A tick that is refused leaves the turn open for the next one; the first tick that passes both
// checks uses it up, and later ticks do nothing even in the same conditions.
TEST (CarouselAutoMove, MovesOnceAtTheFirstTickInFrontWithoutThePointerOnIt)
{
    BannerRow row;
    row.carousel.autoMoveTick();
    EXPECT_EQ (row.draws, 0) << "nothing before the timer starts";

    row.carousel.startAutoMove();
    ASSERT_TRUE (row.carousel.isAutoMoveWaiting());

    const struct
    {
        // The fourth row is the first with the pointer away and the program in front, and the only
        // one that moves. The rows before it fail on one check or on both.
        bool pointerOver, inFront, moves;
    } ticks[] = {
        {true, true, false},                                              // the user points at the banners
        {false, false, false},                                            // another program is in front
        {true, false, false},  {false, true, true}, {false, true, false}, // once only
        {false, true, false},
    };

    int moves = 0;

    for (const auto& t : ticks)
    {
        SCOPED_TRACE (testing::Message() << "pointer " << t.pointerOver << ", in front " << t.inFront);
        row.pointerOver = t.pointerOver;
        row.inFront = t.inFront;
        row.carousel.autoMoveTick();
        moves += t.moves ? 1 : 0;

        EXPECT_EQ (row.draws, moves);
        EXPECT_EQ (row.carousel.getNumAutoMoves(), moves);
        // Waiting ends with the move itself, not when the animation it started comes to rest,
        // which happens further down.
        EXPECT_EQ (row.carousel.isAutoMoveWaiting(), moves == 0);
    }

    // The move is the animated random jump: to tile 6 of 8, never the last (its edge 1896 lies
    // beyond the row's end, so the view stops there, at 8 × 316 − 16 − 1000).
    EXPECT_EQ (row.carousel.getCurrentTileIndex(), 6);
    EXPECT_TRUE (row.carousel.isAnimating());
    runToRest (row.carousel, row.clock);
    EXPECT_EQ (viewX (row.carousel), 1512);
}

// The tick counts as the automatic move although a single tile gives the random jump nothing to
// choose: the view is put back to 0 at once, without an animation.
TEST (CarouselAutoMove, ASingleBannerNeverMoves)
{
    BannerRow row (1);
    row.carousel.startAutoMove();
    row.carousel.autoMoveTick();

    EXPECT_EQ (row.carousel.getNumAutoMoves(), 1) << "the turn is used up";
    EXPECT_FALSE (row.carousel.isAutoMoveWaiting());
    EXPECT_FALSE (row.carousel.isAnimating());
    EXPECT_EQ (viewX (row.carousel), 0);
}

//==============================================================================
namespace
{
class RecordingPage : public juce::Component
{
public:
    // Does not call the base class, which would pass the wheel on to the parent, so the event ends
    // here and is recorded once.
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& w) override
    {
        received.push_back ({e.eventComponent, w.deltaX, w.deltaY});
    }

    struct Received
    {
        juce::Component* component;
        float dx, dy;
    };

    std::vector<Received> received;
};
} // namespace

TEST (CarouselWheel, ASidewaysWheelMovesTheRowAndTheRestScrollsThePage)
{
    RecordingPage page;
    ButtonsCarousel row;
    page.setSize (1200, 800);
    page.addAndMakeVisible (row.carousel);
    // The offset keeps the row's coordinates different from the page's.
    row.carousel.setTopLeftPosition (29, 100);
    auto& tile = *row.carousel.getStripe().getTile (1);

    // Mostly vertical, on a tile: the page gets it and the row stays.
    tile.mouseWheelMove (mouseEventOn (tile, {10.0f, 10.0f}), wheel (0.1f, -0.5f));
    // Asserted, not merely expected, because the lines after it read the first entry.
    ASSERT_EQ (page.received.size(), 1u);
    // The event is converted for each parent it is passed to, so the page sees itself as the
    // receiver, not the tile.
    EXPECT_EQ (page.received[0].component, &page);
    EXPECT_EQ (page.received[0].dy, -0.5f);
    EXPECT_EQ (viewX (row.carousel), 0);

    // Mostly sideways: the row moves, never vertically, and the page hears nothing.
    tile.mouseWheelMove (mouseEventOn (tile, {10.0f, 10.0f}), wheel (-0.5f, 0.2f));
    EXPECT_EQ (page.received.size(), 1u);
    const auto wheeled = viewX (row.carousel);
    // How far one wheel step goes is the viewport's affair, so only the direction is checked: a
    // negative deltaX moves the view right.
    EXPECT_GT (wheeled, 0);
    EXPECT_EQ (row.carousel.getViewport().getViewPositionY(), 0);

    // The next press starts from where the wheel left the row.
    row.press (row.carousel.getNextButton());
    // The wheel moves the viewport without the animation, so the press has to read the view again;
    // starting from the animation's own last position, 0, would make the row jump back.
    EXPECT_EQ (row.carousel.getCurrentPosition(), (float)wheeled);
    EXPECT_EQ (row.carousel.getTargetPosition(), 1896.0f);
    tick (row.carousel, row.clock);
    // The first step from rest is 2.178 px and the start is a whole number, so the rounded view is
    // 2 further on.
    EXPECT_EQ (viewX (row.carousel), wheeled + 2);
}

//==============================================================================
namespace
{
/** A page on the virtual display with the banner row on it, driven through its window's peer
    as the pointer would drive it.
*/
class BannerPageOnScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        page.setBounds (100, 100, 1100, 400);
        page.addAndMakeVisible (row.carousel);
        row.carousel.setTopLeftPosition (29, 40);
        page.addToDesktop (0);
        page.setVisible (true);
        // A window shows only once its messages have been handled; pointer events sent earlier
        // could miss it.
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return page.isShowing(); }));
        row.carousel.startAutoMove();
    }

    void TearDown() override
    {
        // TearDown() also runs when an assertion in SetUp() has failed, perhaps before the page
        // had a window.
        if (page.isOnDesktop())
            page.removeFromDesktop();
    }

    // Without buttons this is a move, or a release if one was down; with leftButtonModifier it is
    // a press. A click therefore takes two calls, the second without buttons.
    void send (juce::Point<int> inPage, juce::ModifierKeys buttons = {})
    {
        auto* peer = page.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto onScreen = page.localPointToGlobal (inPage).toFloat();
        // Moves the source's own position as well, so that code asking where the pointer is gets
        // the same answer as the event.
        juce::Desktop::getInstance().getMainMouseSource().setScreenPosition (onScreen);
        peer->handleMouseEvent (
            juce::MouseInputSource::InputSourceType::mouse, peer->globalToLocal (onScreen), buttons,
            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, ++eventTime);
    }

    // Only the wheel is sent; the tests place the pointer on the tile with send() first.
    void wheelAt (juce::Point<int> inPage, float dx, float dy)
    {
        auto* peer = page.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto onScreen = page.localPointToGlobal (inPage).toFloat();
        peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse,
                                peer->globalToLocal (onScreen), ++eventTime, wheel (dx, dy));
    }

    /** A point on the second tile, in the page. */
    juce::Point<int> onATile() const { return row.carousel.getPosition() + juce::Point<int> (316 + 50, 100); }

    RecordingPage page;
    // false leaves the carousel's own pointer check in place, so inFront still steers these tests
    // but pointerOver has no effect.
    BannerRow row{8, false};
    // Raised by 1 ms for each event, so that no two carry the same time and their order is plain.
    juce::int64 eventTime = juce::Time::currentTimeMillis();
};
} // namespace

TEST_F (BannerPageOnScreen, ThePointerOnATileHoldsTheMoveBackUntilItLeaves)
{
    send (onATile());
    // Makes sure the pointer really counts as over the row, tiles included; otherwise the ticks
    // below would test nothing.
    ASSERT_TRUE (row.carousel.isMouseOver (true));
    row.carousel.autoMoveTick();
    row.carousel.autoMoveTick();
    EXPECT_EQ (row.carousel.getNumAutoMoves(), 0);
    EXPECT_TRUE (row.carousel.isAutoMoveWaiting());

    send ({10, 10}); // onto the page beside the row
    row.carousel.autoMoveTick();
    EXPECT_EQ (row.carousel.getNumAutoMoves(), 1);
    EXPECT_FALSE (row.carousel.isAutoMoveWaiting());
}

TEST_F (BannerPageOnScreen, APressOnATileTurnsTheMoveOffForGood)
{
    // Move, press, release: the pointer has to be on the tile before the button goes down.
    send (onATile());
    send (onATile(), juce::ModifierKeys::leftButtonModifier);
    send (onATile());
    EXPECT_FALSE (row.carousel.isAutoMoveWaiting());

    // With the pointer off the row and the foreground check passing, the earlier press is the only
    // thing left that can hold the move back.
    send ({10, 10});
    row.carousel.autoMoveTick();
    EXPECT_EQ (row.carousel.getNumAutoMoves(), 0);
    EXPECT_EQ (row.draws, 0);
}

TEST_F (BannerPageOnScreen, TheWheelOnATileReachesThePageOnceOrMovesTheRow)
{
    send (onATile());
    wheelAt (onATile(), 0.0f, -0.4f);
    ASSERT_EQ (page.received.size(), 1u) << "once, not again through the carousel's press watch";
    EXPECT_EQ (page.received[0].dy, -0.4f);

    // The sideways part is the larger, so the row takes the wheel and the page's count stays at
    // one.
    wheelAt (onATile(), -0.5f, 0.1f);
    EXPECT_EQ (page.received.size(), 1u);
    EXPECT_GT (viewX (row.carousel), 0);
}

//==============================================================================
TEST (CarouselLayout, TitleLineAndViewportNeverGetNegativeSizes)
{
    using R = juce::Rectangle<int>;
    const struct
    {
        // The title is inset by 10 on both sides and at most 20 high: 15 − 20 would give a width
        // of −5, so it stops at 0. The viewport starts at 30 or at the carousel's bottom,
        // whichever is higher up, so at height 25 it starts at 25 with no height.
        int w, h;
        R title, viewport;
    } cases[] = {
        {1000, 230, {10, 0, 980, 20}, {0, 30, 1000, 200}},
        {1000, 30, {10, 0, 980, 20}, {0, 30, 1000, 0}},
        {1000, 25, {10, 0, 980, 20}, {0, 25, 1000, 0}},
        {1000, 12, {10, 0, 980, 12}, {0, 12, 1000, 0}},
        {15, 0, {10, 0, 0, 0}, {0, 0, 15, 0}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        SvCarouselComponent carousel ("Row", nullptr);
        carousel.setSize (c.w, c.h);
        EXPECT_EQ (carousel.getTitleArea(), c.title);
        EXPECT_EQ (carousel.getViewport().getBounds(), c.viewport);
    }
}

TEST (CarouselLayout, ButtonsSitOnTheTitleLineFromTheRight)
{
    using R = juce::Rectangle<int>;
    const struct
    {
        // Measured from the right edge: "next" starts at w − 30, "previous" at w − 52 and "See
        // All" at w − 142, and the title takes what is left. At 142 that is nothing. At 100 "See
        // All" starts at −42, keeping its width and running off the left edge, while the title's
        // width stops at 0.
        int w, h;
        R title, showAll, previous, next, viewport;
    } cases[] = {
        {1000,
         230,
         {0, 0, 858, 20},
         {858, 0, 80, 20},
         {948, 0, 20, 20},
         {970, 0, 20, 20},
         {0, 30, 1000, 200}},
        {1000, 25, {0, 0, 858, 20}, {858, 0, 80, 20}, {948, 0, 20, 20}, {970, 0, 20, 20}, {0, 25, 1000, 0}},
        {142, 14, {0, 0, 0, 14}, {0, 0, 80, 14}, {90, 0, 20, 14}, {112, 0, 20, 14}, {0, 14, 142, 0}},
        {100, 0, {0, 0, 0, 0}, {-42, 0, 80, 0}, {48, 0, 20, 0}, {70, 0, 20, 0}, {0, 0, 100, 0}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        SvCarouselComponentPrevNextShowAll carousel ("Row", nullptr);
        carousel.setSize (c.w, c.h);
        EXPECT_EQ (carousel.getTitleArea(), c.title);
        EXPECT_EQ (carousel.getShowAllButton().getBounds(), c.showAll);
        EXPECT_EQ (carousel.getPreviousButton().getBounds(), c.previous);
        EXPECT_EQ (carousel.getNextButton().getBounds(), c.next);
        EXPECT_EQ (carousel.getViewport().getBounds(), c.viewport);
    }
}

TEST (CarouselLayout, EachKindTakesItsHeightFromTheFactoryAndItsGap)
{
    const struct
    {
        bool withButtons;
        // A function, because a unique_ptr in a const table could not be moved out; each case
        // makes its factory when it needs it.
        std::function<std::unique_ptr<CarouselTileFactory>()> factory;
        // The row with buttons adds 30 for its title line, 305 + 30 = 335, and the self-moving one
        // adds nothing. Without a factory both fall back to tiles 200 high and a gap of 5.
        int height, gap;
    } cases[] = {
        {true, [] { return std::make_unique<PlainTileFactory> (238, 305, 16); }, 335, 16},
        {false, [] { return std::make_unique<PlainTileFactory> (494, 310, 16); }, 310, 16},
        {true, [] { return nullptr; }, 230, 5},
        {false, [] { return nullptr; }, 200, 5},
    };

    for (const auto& c : cases)
    {
        std::unique_ptr<SvCarouselComponent> carousel;

        if (c.withButtons)
            carousel = std::make_unique<SvCarouselComponentPrevNextShowAll> ("Row", c.factory());
        else
            carousel = std::make_unique<SvCarouselComponentAutoScroll> ("Top", c.factory());

        SCOPED_TRACE (c.withButtons ? "buttons" : "self-moving");
        EXPECT_EQ (carousel->getHeight(), c.height);
        EXPECT_EQ (carousel->getStripe().getGap(), c.gap);

        carousel->setSize (800, c.height);

        if (c.withButtons)
        {
            EXPECT_EQ (carousel->getViewport().getBounds(), juce::Rectangle<int> (0, 30, 800, c.height - 30));
        }
        else
        {
            EXPECT_EQ (carousel->getViewport().getBounds(), juce::Rectangle<int> (0, 0, 800, c.height));
            EXPECT_TRUE (carousel->getTitleArea().isEmpty()) << "no title shows";
        }
    }
}

//==============================================================================
TEST (CarouselShowAll, SeeAllRunsItsActionOrFollowsItsLinkWhenSafe)
{
    ButtonsCarousel row;
    EXPECT_EQ (row.carousel.getShowAllButton().getName(), "Button");
    row.press (row.carousel.getShowAllButton()); // no action yet: nothing happens

    int runs = 0;
    row.carousel.setShowAllAction ([&] { ++runs; });
    row.press (row.carousel.getShowAllButton());
    row.press (row.carousel.getShowAllButton());
    EXPECT_EQ (runs, 2) << "on every click";

    SimpleMessageManager bus;
    std::vector<SvURL> followed;
    // Declared after the bus and the list it fills, so it is destroyed before either.
    SimpleHandler<InternalLinkMessage> handler (bus, [&] (const SvURL& url) { followed.push_back (url); });

    const struct
    {
        // The scheme decides: links with the program's own scheme are passed to the bus, while a
        // script or a local file is dropped without a message.
        const char* link;
        bool follows;
    } links[] = {
        {"sonivault://products", true},
        {"sonivault://collections", true},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"", false},
    };

    for (const auto& l : links)
    {
        SCOPED_TRACE (l.link);
        followed.clear();
        row.carousel.setShowAllLink (&bus, l.link);
        row.press (row.carousel.getShowAllButton());
        // The click has been delivered by press(); this second round handles a message that the
        // click itself posted, so that a link sent by mistake would be counted too.
        svtest::deliverPendingMessages();

        ASSERT_EQ (followed.size(), l.follows ? 1u : 0u);

        if (l.follows)
        {
            EXPECT_EQ (followed[0], SvURL (l.link));
        }
    }

    EXPECT_EQ (runs, 2) << "the link replaced the action";
}
