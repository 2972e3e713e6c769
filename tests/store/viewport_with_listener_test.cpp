// A scrolling frame that tells its listeners where it now shows, in a fixed order, also when
// one of them leaves during the call.

#include <store/sv_viewport_with_listener.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Writes its id to a log shared by the whole test, so the order of the log is the order of the
// calls. With removeOnCall set it also removes that listener, which may be itself, while the
// viewport is still calling its listeners.
struct RecordingListener : Sv::ViewportWithListener::ViewportAreaListener
{
    RecordingListener (std::vector<int>& callLog, int listenerId) : calls (callLog), id (listenerId) {}

    void visibleAreaChanged (Sv::ViewportWithListener& viewport) override
    {
        calls.push_back (id);

        if (removeOnCall != nullptr)
            viewport.removeAreaListener (removeOnCall);
    }

    std::vector<int>& calls;
    const int id;
    Sv::ViewportWithListener::ViewportAreaListener* removeOnCall = nullptr;
};

struct ViewportFixture : ::testing::Test
{
    ViewportFixture()
    {
        // The content is much taller than the view, so scrollTo really moves the visible area. No
        // listener is added yet, so this setup leaves nothing in the log.
        content.setSize (200, 2000);
        viewport.setViewedComponent (&content, false);
        viewport.setSize (200, 100);
    }

    void scrollTo (int y) { viewport.setViewPosition (0, y); }

    juce::Component content;
    Sv::ViewportWithListener viewport;
    std::vector<int> calls;
};
} // namespace

TEST_F (ViewportFixture, CallsListenersFromTheLastAddedToTheFirst)
{
    RecordingListener a (calls, 1), b (calls, 2), c (calls, 3);
    viewport.addAreaListener (&a);
    viewport.addAreaListener (&b);
    viewport.addAreaListener (&c);
    // Adding b a second time gives no second call and no new place: 2 appears once, still between
    // 3 and 1.
    viewport.addAreaListener (&b);

    scrollTo (50);

    EXPECT_EQ (calls, (std::vector<int> { 3, 2, 1 }));
}

TEST_F (ViewportFixture, StaysCorrectWhenListenersRemoveThemselvesOrOthersDuringTheCall)
{
    RecordingListener a (calls, 1), b (calls, 2), c (calls, 3);
    viewport.addAreaListener (&a);
    viewport.addAreaListener (&b);
    viewport.addAreaListener (&c);

    c.removeOnCall = &c;   // itself
    // b is called before a, so a is removed before its turn and 1 is never logged.
    b.removeOnCall = &a;   // one not yet called
    scrollTo (50);
    EXPECT_EQ (calls, (std::vector<int> { 3, 2 }));

    calls.clear();
    b.removeOnCall = nullptr;
    scrollTo (120);
    EXPECT_EQ (calls, (std::vector<int> { 2 }));
}
