/*
 * Checks how a viewport shares wheel movement with the component around it. Every test calls
 * mouseWheelMove directly with a hand-made event and then reads two things: the viewport's
 * position and the events its parent has recorded. A movement on the viewport itself either
 * scrolls it or goes to the parent, while one on its content goes to the parent whatever its
 * direction. The fixture starts scrolled away from the edges, because a movement towards an edge
 * already reached would change nothing.
 */
#include <ui/sv_store_viewport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
/** A page that records the wheel events that reach it. */
class RecordingPage : public juce::Component
{
public:
    // Holds copies of what the tests compare, because the event reference is good only while the
    // callback runs.
    struct Received
    {
        juce::Point<float> position;
        float deltaX, deltaY;
        juce::Component* eventComponent;
    };

    std::vector<Received> received;

    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override
    {
        received.push_back ({e.position, wheel.deltaX, wheel.deltaY, e.eventComponent});
    }
};

/** A carousel row: a viewport 200 x 100 over content 1000 x 400, at (30, 40) in a page, scrolled
    to the middle so that every direction has room.
*/
struct Carousel
{
    Carousel()
    {
        content.setSize (1000, 400);
        // The false keeps ownership here: content is a member, so the viewport must not delete it.
        viewport.setViewedComponent (&content, false);
        viewport.setBounds (30, 40, 200, 100);
        page.setSize (800, 600);
        page.addAndMakeVisible (viewport);
        // Comes after the sizes are set, because setViewPosition limits the position by them.
        // Content of 1000 x 400 in a viewport of 200 x 100 can travel at least 800 across and 300
        // down, so (400, 150) is about the middle.
        viewport.setViewPosition (400, 150);
    }

    juce::MouseEvent wheelEventOn (juce::Component& component, juce::Point<float> position)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, {}, 0.0f, 0.0f,
                                 0.0f, 0.0f, 0.0f, &component, &component, now, position, now, 0, false);
    }

    static juce::MouseWheelDetails wheel (float dx, float dy)
    {
        juce::MouseWheelDetails details;
        details.deltaX = dx;
        details.deltaY = dy;
        details.isReversed = false;
        details.isSmooth = false;
        details.isInertial = false;
        return details;
    }

    RecordingPage page;
    SvStoreViewport viewport;
    juce::Component content;
};
} // namespace

//==============================================================================
TEST (StoreViewport, WheelMovementsThatAreNotMostlyHorizontalGoToThePage)
{
    // Ties belong here: at (0.2, 0.2) neither direction wins, so the page gets the event. The
    // signs vary because the sizes of the movements are compared, not their signed values.
    const struct
    {
        float dx, dy;
    } cases[] = {{0.0f, 0.3f},  {0.0f, -0.3f}, {0.2f, 0.2f}, {-0.2f, 0.2f},
                 {0.2f, -0.2f}, {0.1f, -0.4f}, {0.0f, 0.0f}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.dx) + ", " + juce::String (c.dy));
        Carousel carousel;
        carousel.viewport.mouseWheelMove (carousel.wheelEventOn (carousel.viewport, {50.0f, 20.0f}),
                                          Carousel::wheel (c.dx, c.dy));

        EXPECT_EQ (carousel.viewport.getViewPosition(), juce::Point<int> (400, 150)) << "the carousel stays";
        // Has to stop the test on failure, since front() on an empty vector is undefined.
        ASSERT_EQ (carousel.page.received.size(), 1u);
        const auto& r = carousel.page.received.front();
        EXPECT_EQ (r.deltaX, c.dx) << "passed on unchanged";
        EXPECT_EQ (r.deltaY, c.dy);
        // (50, 20) in the viewport plus the viewport's origin (30, 40) gives (80, 60).
        EXPECT_EQ (r.position, juce::Point<float> (80.0f, 60.0f)) << "in the page's coordinates";
        EXPECT_EQ (r.eventComponent, &carousel.page);
    }
}

TEST (StoreViewport, MostlyHorizontalMovementsScrollTheCarouselSidewaysOnly)
{
    // At -0.5 against -0.49 a slightly larger horizontal part is already enough. A negative deltaX
    // moves towards the end, so x grows past 400.
    const struct
    {
        float dx, dy;
        bool towardsTheEnd;
    } cases[] = {{-0.5f, 0.0f, true},
                 {-0.5f, 0.3f, true},
                 {-0.5f, -0.49f, true},
                 {0.5f, 0.3f, false},
                 {0.4f, -0.1f, false}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.dx) + ", " + juce::String (c.dy));
        Carousel carousel;
        carousel.viewport.mouseWheelMove (carousel.wheelEventOn (carousel.viewport, {50.0f, 20.0f}),
                                          Carousel::wheel (c.dx, c.dy));

        const auto position = carousel.viewport.getViewPosition();
        EXPECT_EQ (position.y, 150) << "never vertically";
        EXPECT_EQ (position.x > 400, c.towardsTheEnd);
        // When the movement is towards the start, the check above would also pass at exactly 400;
        // this one proves that the carousel moved.
        EXPECT_NE (position.x, 400);
        EXPECT_TRUE (carousel.page.received.empty());
    }
}

TEST (StoreViewport, ContentEventsGoToTheParentInItsCoordinatesOthersAreIgnored)
{
    Carousel carousel;
    // At (450, 160) in the content, which shows from (400, 150) at (30, 40) in the page.
    carousel.viewport.mouseWheelMove (carousel.wheelEventOn (carousel.content, {450.0f, 160.0f}),
                                      Carousel::wheel (-0.6f, 0.1f));

    EXPECT_EQ (carousel.viewport.getViewPosition(), juce::Point<int> (400, 150)) << "even a sideways one";
    ASSERT_EQ (carousel.page.received.size(), 1u);
    const auto& r = carousel.page.received.front();
    // 450 - 400 + 30 = 80 and 160 - 150 + 40 = 50: the scroll offset comes off before the
    // viewport's origin is added.
    EXPECT_EQ (r.position, juce::Point<float> (80.0f, 50.0f));
    EXPECT_EQ (r.deltaX, -0.6f);
    EXPECT_EQ (r.deltaY, 0.1f);

    // A component that is neither the viewport nor its content.
    juce::Component stranger;
    carousel.page.addAndMakeVisible (stranger);
    carousel.viewport.mouseWheelMove (carousel.wheelEventOn (stranger, {1.0f, 1.0f}),
                                      Carousel::wheel (0.0f, 0.5f));
    carousel.viewport.mouseWheelMove (carousel.wheelEventOn (stranger, {1.0f, 1.0f}),
                                      Carousel::wheel (-0.5f, 0.0f));
    // Still the one event from the content, so neither movement on the stranger was passed on.
    EXPECT_EQ (carousel.page.received.size(), 1u);
    EXPECT_EQ (carousel.viewport.getViewPosition(), juce::Point<int> (400, 150));
}

TEST (StoreViewport, WithoutAParentContentEventsAreDropped)
{
    juce::Component content;
    content.setSize (1000, 400);
    SvStoreViewport viewport;
    viewport.setViewedComponent (&content, false);
    viewport.setSize (200, 100);
    viewport.setViewPosition (400, 150);

    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), {450.0f, 160.0f}, {},
                                  0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &content, &content, now, {450.0f, 160.0f},
                                  now, 0, false);

    for (const auto& w : {Carousel::wheel (0.0f, 0.5f), Carousel::wheel (-0.5f, 0.0f)})
        viewport.mouseWheelMove (event, w);

    EXPECT_EQ (viewport.getViewPosition(), juce::Point<int> (400, 150));
}
