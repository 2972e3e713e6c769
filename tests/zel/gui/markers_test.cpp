/*
 * Drives a marker bar with hand-built mouse events and an in-memory marker model, then checks what
 * the bar shows, moves and adds. The model announces changes through sendMarkersChanged(), and the
 * tests then find the bar's components again through componentOf(). Events go straight into the
 * mouse handlers, so neither a window nor a real pointer takes part. A drag comes back as a call
 * to the marker's setPosition(), which notifies the listeners once more, while added positions and
 * double-clicked markers land in the model's vectors.
 */
#include <common/sv_test_support.h>

#include <zel/gui/zel_markers.h>

#include <memory>
#include <vector>

namespace markers_test
{

using zel::DataViewController;
using zel::DataViewMarkerBar;

// Declared ahead because each class needs the other: the marker keeps a reference to its model,
// and the model creates markers. The marker's constructor and setPosition() are therefore defined
// below the model.
class TestMarkerModel;

/** A marker at a stored position; moving it tells the model's listeners. */
class TestMarker : public zel::DataViewMarker
{
public:
    TestMarker (TestMarkerModel& m, double p, juce::String text, bool canDrag = true);

    juce::String getLabel() override { return label; }
    void setPosition (double p) override;
    double getPosition() override { return position; }

    // Writing this field directly tells nobody; setPosition() is the way to move a marker that is
    // on show.
    double position;
    juce::String label;

private:
    // The model holds its markers by unique_ptr, so a marker that it owns does not outlive this
    // reference.
    TestMarkerModel& owner;
};

/** Owns its markers and records what the bar asks of it. */
class TestMarkerModel : public zel::DataViewMarkerModel
{
public:
    // The returned reference survives later additions, because the vector moves only the pointers
    // and not the markers. It ends when the marker is erased or the vector cleared.
    TestMarker& add (double position, const juce::String& label = "m", bool draggable = true)
    {
        markers.push_back (std::make_unique<TestMarker> (*this, position, label, draggable));
        sendMarkersChanged();
        return *markers.back();
    }

    void markerChanged (zel::DataViewMarker&) override {}
    void markerDoubleClicked (zel::DataViewMarker& m) override { doubleClicked.push_back (&m); }
    void addMarker (double position) override { added.push_back (position); }

    // The range is half open: with [50, 550) in view, a marker at 50 counts and one at 550 does
    // not.
    std::set<zel::DataViewMarker*> getMarkersInRange (DataViewController& c) override
    {
        std::set<zel::DataViewMarker*> result;

        for (auto& m : markers)
            if (m->position >= c.getVisibleStart() && m->position < c.getVisibleEnd())
                result.insert (m.get());

        return result;
    }

    std::vector<std::unique_ptr<TestMarker>> markers;
    std::vector<double> added;
    std::vector<zel::DataViewMarker*> doubleClicked;
};

TestMarker::TestMarker (TestMarkerModel& m, double p, juce::String text, bool canDrag)
    : zel::DataViewMarker (&m, canDrag, true), position (p), label (std::move (text)), owner (m)
{
}

void TestMarker::setPosition (double p)
{
    // Stored before the notice goes out, so that a listener asking for the position during the
    // call gets the new one.
    position = p;
    owner.sendMarkersChanged();
}

// A fixed time serves as both press and event time, so the events do not depend on the clock.
const juce::Time markerPressTime (1'700'000'000'000LL);

// Both points are relative to `c`. The distance dragged is the difference between them, so every
// drag event of one gesture must repeat the same press point.
juce::MouseEvent
markerEvent (juce::Component& c, juce::Point<float> position, juce::Point<float> downPosition,
             juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
             int clicks = 1)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, markerPressTime, downPosition,
                             markerPressTime, clicks, false);
}

/** A 1000-pixel bar showing [0, 1000] of data [0, 1000]: one unit per pixel. */
struct MarkerBarFixture : public ::testing::Test
{
    explicit MarkerBarFixture (int flags = 0) : bar (controller, model, flags)
    {
        // The data range grows first, so that the visible range set next lies within it.
        controller.setRangeEnd (1000.0);
        controller.setVisibleRange (0.0, 1000.0);
        bar.setSize (1000, 20);
    }

    // Looks the component up anew on each call, because the shown set follows the view and the
    // model. A marker that is not shown throws, which fails the test instead of handing back a
    // null pointer.
    zel::DataViewMarkerComponent& componentOf (zel::DataViewMarker& marker)
    {
        for (auto* c : bar.getMarkerComponents())
            if (c->getMarker() == &marker)
                return *c;

        throw std::runtime_error ("marker not shown");
    }

    DataViewController controller;
    TestMarkerModel model;
    // Declared last because it is built from the controller and the model; members are destroyed
    // in reverse order, so it also goes before them.
    DataViewMarkerBar bar;
};

//==============================================================================
TEST_F (MarkerBarFixture, ShowsMarkersInViewAtTheirPositions)
{
    auto& a = model.add (100.0, "intro");
    auto& b = model.add (700.0, "drop");
    model.add (1500.0, "outside");

    ASSERT_EQ (bar.getMarkerComponents().size(), 2);
    EXPECT_EQ (componentOf (a).getX(), 100);
    EXPECT_EQ (componentOf (b).getX(), 700);
    EXPECT_EQ (componentOf (a).getHeight(), 20);
    EXPECT_EQ (componentOf (a).getWidth(), componentOf (a).getPreferredSize (20).first);

    controller.setVisibleRange (50.0, 550.0); // two pixels per unit
    ASSERT_EQ (bar.getMarkerComponents().size(), 1);
    // The marker stays at pixel 100 although the scale doubled: (100 - 50) * 2 = 100. The one at
    // 700 is now out of view.
    EXPECT_EQ (componentOf (a).getX(), 100);

    // No sendMarkersChanged() follows, so the component has to disappear through the marker's
    // destruction alone. The reference `a` is dead from here on.
    model.markers.erase (model.markers.begin());
    EXPECT_EQ (bar.getMarkerComponents().size(), 0) << "a destroyed marker takes its component along";
}

TEST_F (MarkerBarFixture, MoreThan200MarkersAreNotShown)
{
    // The order matters: the loop must finish with 201, because the snapshot below needs the bar
    // in its overfull state.
    for (const auto count : {200, 201})
    {
        SCOPED_TRACE (count);
        model.markers.clear();

        // Filled without add(), so the bar hears of the whole batch in one notice. At 4 units
        // apart the last of 201 markers sits at 800, so they are all in view and only their number
        // decides.
        for (int i = 0; i < count; ++i)
            model.markers.push_back (std::make_unique<TestMarker> (model, i * 4.0, "m"));

        model.sendMarkersChanged();
        EXPECT_EQ (bar.hasTooManyMarkers(), count > 200);
        EXPECT_EQ (bar.getMarkerComponents().size(), count > 200 ? 0 : count);
    }

    auto image = bar.createComponentSnapshot (bar.getLocalBounds(), true, 1.0f);
    bool anyGrey = false;
    for (int x = 0; x < image.getWidth() && !anyGrey; ++x)
        for (int y = 0; y < image.getHeight() && !anyGrey; ++y)
            anyGrey = image.getPixelAt (x, y).getAlpha() > 0;
    EXPECT_TRUE (anyGrey) << "the bar asks to zoom in";
}

TEST_F (MarkerBarFixture, OverlappingLabelsAreCutByTheGapToTheirNeighbour)
{
    struct Case
    {
        double gap;
        int expectedLeftWidth;
    };

    // At one unit per pixel the gaps are pixels too. The left label is cut to 10 pixels at gaps of
    // 12 and 11, and to a single pixel at 10 and below; -1 stands for the full preferred width.
    const Case cases[]{{12.0, 10}, {11.0, 10}, {10.0, 1}, {8.0, 1}, {300.0, -1}};

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.gap);
        model.markers.clear();
        auto& left = model.add (100.0, "a long label for the first marker");
        auto& right = model.add (100.0 + tc.gap, "a long label for the second marker");

        const auto preferred = componentOf (left).getPreferredSize (20).first;
        EXPECT_EQ (componentOf (left).getWidth(),
                   tc.expectedLeftWidth < 0 ? preferred : tc.expectedLeftWidth);
        EXPECT_EQ (componentOf (right).getWidth(), componentOf (right).getPreferredSize (20).first)
            << "the rightmost keeps its label";
    }
}

TEST_F (MarkerBarFixture, DraggingMovesTheMarkerOnlyPastFourPixels)
{
    auto& marker = model.add (100.0);
    auto* component = &componentOf (marker);
    const juce::Point<float> down (5.0f, 10.0f);
    component->mouseDown (markerEvent (*component, down, down));

    // Offsets count from the press, not from the previous move. Four pixels move nothing and five
    // move the marker the full five, to 105. Once the threshold is passed it no longer applies, so
    // returning to an offset of 1 gives 101.
    const std::vector<std::pair<float, double>> moves{
        {3.0f, 100.0}, {-4.0f, 100.0}, {5.0f, 105.0}, {1.0f, 101.0}, {-20.0f, 80.0}};

    for (const auto& [dx, expected] : moves)
    {
        SCOPED_TRACE (dx);
        component->mouseDrag (markerEvent (*component, down.translated (dx, 0.0f), down));
        EXPECT_DOUBLE_EQ (marker.position, expected);
    }

    auto& fixed = model.add (500.0, "fixed", false);
    // Both start as true, so a false can only come from the call.
    bool self = true, children = true;
    componentOf (fixed).getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children) << "clicks pass to the bar";
}

TEST_F (MarkerBarFixture, DraggedMarkersSnap)
{
    struct Grid : public zel::DataViewSnapLocationProvider
    {
        std::optional<double> getSnapLocation (double p, int) override
        {
            return std::round (p / 10.0) * 10.0;
        }
    } grid;

    controller.addSnapLocationProvider (&grid);
    // The modifier state is shared by the whole process. It is cleared so that a key held during
    // the run cannot affect snapping, and put back for later tests.
    const auto saved = juce::ModifierKeys::currentModifiers;
    juce::ModifierKeys::currentModifiers = {};

    auto& marker = model.add (100.0);
    auto& component = componentOf (marker);
    const juce::Point<float> down (5.0f, 10.0f);
    component.mouseDown (markerEvent (component, down, down));
    component.mouseDrag (markerEvent (component, down.translated (17.0f, 0.0f), down));
    // 100 + 17 = 117, which the grid rounds to 120. Taking the four-pixel threshold off the
    // distance would give 113 and snap to 110.
    EXPECT_DOUBLE_EQ (marker.position, 120.0);

    juce::ModifierKeys::currentModifiers = saved;
}

TEST_F (MarkerBarFixture, DoubleClickReachesTheModel)
{
    auto& marker = model.add (100.0);
    auto& component = componentOf (marker);
    component.mouseDoubleClick (
        markerEvent (component, {3.0f, 3.0f}, {3.0f, 3.0f}, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_EQ (model.doubleClicked, std::vector<zel::DataViewMarker*>{&marker});
}

TEST (DataViewMarkerBar, GesturesAddMarkersAsTheFlagsAllow)
{
    using Bar = DataViewMarkerBar;
    const auto left = juce::ModifierKeys::leftButtonModifier;
    const auto alt = juce::ModifierKeys::altModifier;

    struct Case
    {
        const char* name;
        int flags;
        int mods;
        int clicks;
        bool adds;
    };

    // Each gesture appears with its own flag and without it; where it lacks its flag, another one
    // is set, so a bar that ignored which flag is set would fail.
    const Case cases[]{
        {"single click with its flag", Bar::singleClickAddsMarker, left, 1, true},
        {"single click without it", Bar::doubleClickAddsMarker | Bar::altClickAddsMarker, left, 1, false},
        {"double click with its flag", Bar::doubleClickAddsMarker, left, 2, true},
        {"double click without it", Bar::singleClickAddsMarker, left, 2, false},
        {"Alt+click with its flag", Bar::altClickAddsMarker, left | alt, 1, true},
        {"Alt+click without it", Bar::doubleClickAddsMarker, left | alt, 1, false},
        {"right click never adds", Bar::singleClickAddsMarker, juce::ModifierKeys::rightButtonModifier, 1,
         false},
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.name);
        // Everything is rebuilt for each case, since the flags go in through the bar's constructor
        // and `added` must start empty.
        DataViewController controller;
        controller.setRangeEnd (1000.0);
        controller.setVisibleRange (0.0, 500.0);
        TestMarkerModel model;
        Bar bar (controller, model, tc.flags);
        bar.setSize (1000, 20);

        // The view has half a unit per pixel, so pixel 250 is 125, whereas the unrounded 250.4
        // would give 125.2.
        const juce::Point<float> at (250.4f, 10.0f); // pixel 250: position 125
        // No release follows: the press alone has to add the marker.
        bar.mouseDown (markerEvent (bar, at, at, juce::ModifierKeys (tc.mods), tc.clicks));
        EXPECT_EQ (model.added, tc.adds ? std::vector<double>{125.0} : std::vector<double>{});
    }
}

TEST_F (MarkerBarFixture, Screenshot)
{
    bar.setSize (600, 20);
    controller.setVisibleRange (0.0, 600.0);
    model.add (40.0, "Intro");
    model.add (200.0, "Verse");
    // Only 12 pixels after its neighbour, as the last pair is only 6 apart, so the picture shows
    // cut labels beside whole ones.
    model.add (212.0, "Chorus");
    model.add (400.0, "Break");
    model.add (406.0, "Drop");

    auto image = bar.createComponentSnapshot (bar.getLocalBounds(), true, 1.0f);
    // The snapshot can have transparent pixels, so it is laid over an opaque grey to make the
    // labels readable in the file.
    juce::Image shot (juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
    {
        juce::Graphics g (shot);
        g.fillAll (juce::Colour (0xff303030));
        g.drawImageAt (image, 0, 0);
    }

    const auto folder = svtest::getTestOutputFolder();
    folder.createDirectory();
    const auto file = folder.getChildFile ("marker_bar.png");
    // A FileOutputStream continues at the end of an existing file, so an earlier picture has to go
    // first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (shot, out));
}

} // namespace markers_test
