/*
 * Exercises the views that plot data along a shared horizontal axis: track, channels, plot, value
 * axis and overview. They meet in one DataViewController, which holds the visible range, the
 * selection and the ruler, so a test changes that controller or sends mouse events to one view and
 * then looks at the others. Results are read from component bounds, from the undo history, from
 * the number of times the data source was asked for columns, and from pixels painted into an
 * off-screen image. Most views are 100 pixels wide over 100 units, so that pixels and positions
 * are the same numbers.
 */
#include <zel/gui/zel_data_channel.h>
#include <zel/gui/zel_data_overview.h>
#include <zel/gui/zel_data_track_view.h>
#include <zel/gui/zel_ruler.h>

#include <common/sv_test_support.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
//==============================================================================
/** Data with one value per column, counting what the plot asks for. */
class CountingSource : public zel::DataChannelSource
{
public:
    // Appends one column per pixel, each with equal low and high values, at start + i *
    // unitsPerPixel. It does not clear the vector. The recorded count, width and start let tests
    // see whether the plot fetched data or reused its cache, and for which part of the view.
    void fillColumns (std::vector<zel::DataChannelColumn>& columns, int numColumns, double start,
                      double unitsPerPixel) override
    {
        ++numFills;
        lastNumColumns = numColumns;
        lastStart = start;

        for (int i = 0; i < numColumns; ++i)
        {
            const auto value = valueAt ? valueAt (start + i * unitsPerPixel) : 0.5f;
            columns.push_back ({value, value, colour});
        }
    }

    bool drawAsLines (double) override { return lines; }
    int getVersion() override { return version; }
    juce::String getUnitName() override { return "dB"; }
    double getMaximum() override { return maximum; }
    double getMinimum() override { return minimum; }

    // When left empty, each column gets 0.5, the middle of the default range of 0 to 1.
    std::function<float (double)> valueAt;
    juce::uint32 colour = 0xffff0000;
    bool lines = false;
    // The plot compares this number to decide whether its cached columns are still valid, so a
    // test that changes the data raises it.
    int version = 1;
    double minimum = 0.0, maximum = 1.0;
    int numFills = 0, lastNumColumns = 0;
    double lastStart = 0.0;
};

/** A controller over the data [0, dataEnd] showing [0, 100], so that a 100-pixel view maps pixel
    x to position x.
*/
struct Axis
{
    explicit Axis (double dataEnd = 1000.0)
    {
        controller.useFineMinimumLength();
        // The data end is set before the visible range, so that [0, 100] already lies within the
        // data when it is asked for.
        controller.setRangeEnd (dataEnd);
        controller.setVisibleRange (0.0, 100.0);
    }

    zel::DataViewController controller;
};

// The dragged flag is given by the caller instead of being derived from the distance, so a test
// can send a drag event that has not moved. The y position is fixed at 10 and the left button is
// flagged in each event, the release included.
juce::MouseEvent mouseEvent (juce::Component& component, float x, float downX, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {x, 10.0f},
                             juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                             &component, now, {downX, 10.0f}, now, 1, dragged);
}

/** Presses at downX, drags through each x in turn and releases at the last one. */
void dragAcross (juce::Component& component, float downX, std::initializer_list<float> xs)
{
    component.mouseDown (mouseEvent (component, downX, downX, false));
    float last = downX;

    for (auto x : xs)
    {
        component.mouseDrag (mouseEvent (component, x, downX, true));
        last = x;
    }

    component.mouseUp (mouseEvent (component, last, downX, true));
}

void click (juce::Component& component, float x)
{
    component.mouseDown (mouseEvent (component, x, x, false));
    component.mouseUp (mouseEvent (component, x, x, false));
}

/** Holds keyboard modifiers as JUCE's real-time query reports them, until destroyed. */
struct ScopedHeldKeys
{
    // Needed because the events built above carry only the left button; the keys must come from
    // JUCE's global state. The destructor clears that state completely and does not restore
    // earlier flags, so two of these should not be nested.
    explicit ScopedHeldKeys (int flags) { juce::ModifierKeys::currentModifiers = juce::ModifierKeys (flags); }
    ~ScopedHeldKeys() { juce::ModifierKeys::currentModifiers = juce::ModifierKeys(); }
};

struct RecordingControllerListener : zel::DataViewController::Listener
{
    void visibleRangeChanged() override {}
    void followingStopped() override { ++numFollowingStopped; }
    int numFollowingStopped = 0;
};

juce::Image paintToImage (juce::Component& component)
{
    // The image starts out transparent, so a transparent pixel afterwards means that nothing was
    // drawn there. Painting this way needs no window.
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

} // namespace

//==============================================================================
TEST (DataTrackView, StacksChannelsGivingTheLastOneTheRest)
{
    struct Case
    {
        int numChannels, height;
        std::vector<int> heights;
    };

    // Each channel gets the height divided by the count, rounded down, and the last one takes what
    // is left: 100 / 3 gives 33, 33 and 34. With 1 pixel for two channels the first gets 0.
    for (const auto& c :
         std::vector<Case>{{3, 100, {33, 33, 34}}, {1, 50, {50}}, {2, 1, {0, 1}}, {4, 0, {0, 0, 0, 0}}})
    {
        SCOPED_TRACE (testing::Message() << c.numChannels << " channels in " << c.height << " pixels");
        Axis axis;
        zel::DataTrackView track (axis.controller);

        for (int i = 0; i < c.numChannels; ++i)
            track.addChannel (nullptr);

        track.setSize (80, c.height);
        int y = 0;

        for (int i = 0; i < c.numChannels; ++i)
        {
            const auto bounds = track.getChannel (i)->getBounds();
            // The running y also checks that the channels touch without gaps or overlap.
            EXPECT_EQ (bounds, juce::Rectangle<int> (0, y, 80, c.heights[(size_t)i]));
            y += bounds.getHeight();
        }
    }
}

TEST (DataTrackView, DragSelectsAsOneUndoStepAndUndoRestoresTheSelection)
{
    Axis axis;
    juce::UndoManager undo;
    axis.controller.setUndoManager (&undo);
    zel::DataTrackView track (axis.controller);
    track.setSize (100, 40);
    auto& selection = axis.controller.getSelection();

    dragAcross (track, 20.0f, {30.0f, 50.0f, 60.0f});

    ASSERT_TRUE (selection.isActive());
    EXPECT_EQ (selection.getRange(), juce::Range<double> (20.0, 60.0));
    // Three drag events changed the selection, yet only one action may be recorded, so that a
    // single undo goes back to the state before the press.
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), 1);
    EXPECT_EQ (undo.getUndoDescription(), "Change selection");

    // The handles sit on the two edges, 5 pixels wide.
    const auto& handles = track.getSelectionHandles();
    EXPECT_TRUE (handles[0]->isVisible());
    // A handle is centred on its edge: 5 pixels wide around pixel 20 starts at 18, and around 60
    // at 58.
    EXPECT_EQ (handles[0]->getBounds(), juce::Rectangle<int> (18, 0, 5, 40));
    EXPECT_EQ (handles[1]->getBounds(), juce::Rectangle<int> (58, 0, 5, 40));

    ASSERT_TRUE (undo.undo());
    EXPECT_FALSE (selection.isActive());
    EXPECT_FALSE (handles[0]->isVisible());
    EXPECT_FALSE (handles[1]->isVisible());
}

TEST (DataTrackView, DragEndingOnTheSameSelectionLeavesNoUndoStep)
{
    Axis axis;
    juce::UndoManager undo;
    axis.controller.setUndoManager (&undo);
    zel::DataTrackView track (axis.controller);
    track.setSize (100, 40);

    dragAcross (track, 20.0f, {40.0f, 60.0f});
    // Starts a new step so that an action wrongly recorded by the second drag would stand apart.
    // In the same step, one undo would take back both drags and hide it.
    undo.beginNewTransaction();
    const auto stepsBefore = undo.getNumActionsInCurrentTransaction();
    ASSERT_TRUE (undo.canUndo());

    // The same span again, wandering past its end on the way.
    dragAcross (track, 20.0f, {80.0f, 60.0f});

    EXPECT_EQ (axis.controller.getSelection().getRange(), juce::Range<double> (20.0, 60.0));
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), stepsBefore);
    ASSERT_TRUE (undo.undo());
    EXPECT_FALSE (axis.controller.getSelection().isActive()) << "only the first drag was recorded";
}

TEST (DataTrackView, DragWithoutUndoManagerStillSelectsAndStopsFollowing)
{
    Axis axis;
    axis.controller.setFollowedCursorId (1);
    RecordingControllerListener listener;
    axis.controller.addListener (&listener);
    zel::DataTrackView track (axis.controller);
    track.setSize (100, 40);

    // A press without movement is no drag: nothing starts.
    track.mouseDown (mouseEvent (track, 30.0f, 30.0f, false));
    // The press and this event are at the same place with the dragged flag off, so no selection
    // may begin.
    track.mouseDrag (mouseEvent (track, 30.0f, 30.0f, false));
    EXPECT_FALSE (axis.controller.getSelection().isActive());

    // Drags to the left, so the ends have to be put in order: pressing at 70 and ending at 30
    // gives [30, 70]. Both positions stay out of the 10-pixel edge margins, which is why the
    // visible range must not move.
    dragAcross (track, 70.0f, {40.0f, 30.0f});

    EXPECT_EQ (axis.controller.getSelection().getRange(), juce::Range<double> (30.0, 70.0));
    EXPECT_EQ (axis.controller.getFollowedCursorId(), zel::DataViewController::noCursor);
    // Two drag events arrive, but the listener hears of the stop once, since nothing is followed
    // any more after the first.
    EXPECT_EQ (listener.numFollowingStopped, 1);
    EXPECT_EQ (axis.controller.getVisibleRange(), juce::Range<double> (0.0, 100.0));
    // The listener is declared after the axis and so is destroyed first; it has to be removed
    // before that.
    axis.controller.removeListener (&listener);
}

TEST (DataTrackView, DraggingNearAnEdgeScrollsTwoPercentPerEvent)
{
    struct Case
    {
        float x;
        int numEvents;
        juce::Range<double> expected;
    };

    // The view starts at [400, 500] in data [0, 1000], on a 100-pixel track.
    const std::vector<Case> cases{
        {95.0f, 1, {400.0, 502.0}},  // within 10 pixels of the right edge: the end moves
        {90.0f, 2, {400.0, 504.04}}, // each event adds 2 % of the length it finds
        {89.0f, 3, {400.0, 500.0}},  // just outside the margin: nothing
        {10.0f, 1, {398.0, 500.0}},  // the left edge moves the start
        {50.0f, 2, {400.0, 500.0}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "x " << c.x << ", " << c.numEvents << " events");
        Axis axis;
        axis.controller.setVisibleRange (400.0, 500.0);
        zel::DataTrackView track (axis.controller);
        track.setSize (100, 40);

        track.mouseDown (mouseEvent (track, 50.0f, 50.0f, false));
        // The position equals the press, but the dragged flag is set, and that is enough to start
        // the selection. At 50 it is clear of both margins, so this event does not scroll and the
        // count below stays exact.
        track.mouseDrag (mouseEvent (track, 50.0f, 50.0f, true)); // starts the selection

        for (int i = 0; i < c.numEvents; ++i)
            track.mouseDrag (mouseEvent (track, c.x, 50.0f, true));

        EXPECT_NEAR (axis.controller.getVisibleStart(), c.expected.getStart(), 1.0e-9);
        EXPECT_NEAR (axis.controller.getVisibleEnd(), c.expected.getEnd(), 1.0e-9);
        track.mouseUp (mouseEvent (track, c.x, 50.0f, true));
    }
}

TEST (DataTrackView, ClickDeselectsAndMovesTheCursorUnlessAModifierIsHeld)
{
    struct Case
    {
        int heldKeys;
        bool withSelection;
        bool expectStep;
    };

    // With a key held the click must change nothing at all: no undo step, the selection kept and
    // no cursor made.
    const std::vector<Case> cases{
        {0, false, true}, // a step even when nothing was selected
        {0, true, true},
        {juce::ModifierKeys::shiftModifier, true, false},
        {juce::ModifierKeys::ctrlModifier, false, false},
        {juce::ModifierKeys::altModifier, true, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "keys " << c.heldKeys << ", selection " << c.withSelection);
        Axis axis;
        juce::UndoManager undo;
        axis.controller.setUndoManager (&undo);
        zel::DataViewCursors cursors (axis.controller);
        zel::DataTrackView track (axis.controller, &cursors);
        track.setSize (100, 40);
        auto& selection = axis.controller.getSelection();

        if (c.withSelection)
        {
            juce::Range<double> range (10.0, 20.0);
            // Setting the selection directly must not record an undo step, otherwise canUndo would
            // be true in the cases that expect none.
            selection.setRange (range, true);
        }

        {
            // The keys are held during the click only, so they are released again before undo is
            // tested.
            const ScopedHeldKeys keys (c.heldKeys);
            click (track, 42.0f);
        }

        EXPECT_EQ (undo.canUndo(), c.expectStep);
        EXPECT_EQ (selection.isActive(), c.withSelection && !c.expectStep);
        EXPECT_EQ (cursors.hasCursorZero(), c.expectStep);

        if (c.expectStep)
        {
            EXPECT_EQ (undo.getUndoDescription(), "Deselect all");
            // The view shows [0, 100] on 100 pixels, so a click at pixel 42 puts cursor 0 at
            // position 42.
            EXPECT_EQ (cursors.getCursor (0).getPosition(), 42.0);
            ASSERT_TRUE (undo.undo());
            EXPECT_EQ (selection.isActive(), c.withSelection);
        }
    }
}

TEST (DataTrackView, SelectionEdgeOutsideTheViewHidesItsHandle)
{
    Axis axis;
    zel::DataTrackView track (axis.controller);
    track.setSize (100, 40);
    // Lets the view begin before the data start at 0, which the range from -10 further down needs.
    axis.controller.setOverscrollBefore (0.1);
    juce::Range<double> range (-5.0, 40.0);
    axis.controller.getSelection().setRange (range, true);

    const auto& handles = track.getSelectionHandles();
    EXPECT_FALSE (handles[0]->isVisible());
    EXPECT_TRUE (handles[1]->isVisible());
    EXPECT_EQ (handles[1]->getBounds(), juce::Rectangle<int> (38, 0, 5, 40));

    // Scrolling brings the start in; a track with no height shows no handles.
    axis.controller.setVisibleRange (-10.0, 90.0);
    EXPECT_TRUE (handles[0]->isVisible());
    // In the view [-10, 90] the selection start, -5, falls on pixel 5, and the centred handle
    // begins 2 pixels before it.
    EXPECT_EQ (handles[0]->getX(), 3);
    track.setSize (100, 0);
    // This edge, at position 40, is still inside the view, so only the missing height can have
    // hidden the handle.
    EXPECT_FALSE (handles[1]->isVisible());
}

TEST (DataTrackView, CursorLinesFollowTheirCursorsAfterManyMoreCursorsAreMade)
{
    // Guards the link between the track and its cursors. The track begins with cursor 0 red at 30;
    // if growing the set of cursors left it reading outdated data, the red line would stay there
    // instead of a lime one appearing at 70.
    Axis axis;
    zel::DataViewCursors cursors (axis.controller);
    cursors.getCursor (0).setColour (juce::Colours::red);
    cursors.getCursor (0).setPosition (30.0);
    zel::DataTrackView track (axis.controller, &cursors);
    track.setSize (100, 20);

    // Many more cursors, made after the track started drawing cursor 0, all out of view.
    for (int id = 1; id <= 200; ++id)
        cursors.getCursor (id).setPosition (500.0);

    auto& first = cursors.getCursor (0);
    first.setColour (juce::Colours::lime);
    first.setPosition (70.0);
    cursors.getCursor (7).setPosition (10.0);
    cursors.getCursor (8).setVisible (false);
    cursors.getCursor (8).setPosition (20.0);

    const auto image = paintToImage (track);
    EXPECT_EQ (image.getPixelAt (70, 10), juce::Colours::lime);
    EXPECT_EQ (image.getPixelAt (10, 10), juce::Colours::white);
    EXPECT_TRUE (image.getPixelAt (30, 10).isTransparent()) << "the old column is no longer drawn";
    EXPECT_TRUE (image.getPixelAt (20, 10).isTransparent()) << "a hidden cursor is not drawn";
}

//==============================================================================
TEST (DataChannelPlot, RedrawWithTheSameRangeWidthAndVersionUsesTheCache)
{
    // Walks through each reason to fetch data again. The cache is tied to the visible range, the
    // width and the source's version, and a repaint with none of them changed must not call the
    // source.
    Axis axis;
    CountingSource source;
    zel::DataChannelView channel (axis.controller, &source);
    channel.setSize (100, 50);

    paintToImage (channel);
    EXPECT_EQ (source.numFills, 1);
    EXPECT_EQ (source.lastNumColumns, 100);

    paintToImage (channel);
    EXPECT_EQ (source.numFills, 1) << "nothing changed";

    source.version = 2;
    paintToImage (channel);
    EXPECT_EQ (source.numFills, 2) << "the data changed";

    axis.controller.setVisibleRange (10.0, 110.0);
    paintToImage (channel);
    EXPECT_EQ (source.numFills, 3) << "the range moved";
    EXPECT_EQ (source.lastStart, 10.0);

    // New data in part of the view: only the columns under the clip are asked for.
    source.version = 3;
    juce::Image image (juce::Image::ARGB, 100, 50, true);
    juce::Graphics g (image);
    // Column 40 of the view [10, 110] is position 50, so a clip of 20 pixels from there asks for
    // 20 columns starting at 50. This is why the image is painted by hand here instead of through
    // paintToImage.
    g.reduceClipRegion (40, 0, 20, 50);
    channel.paintEntireComponent (g, true);
    EXPECT_EQ (source.numFills, 4);
    EXPECT_EQ (source.lastNumColumns, 20);
    EXPECT_DOUBLE_EQ (source.lastStart, 50.0);
}

TEST (DataChannelPlot, DegenerateRangesDrawNothingAndNonFiniteValuesStayOutOfThePath)
{
    constexpr auto inf = std::numeric_limits<double>::infinity();
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();

    struct Case
    {
        const char* name;
        double minimum, maximum;
        juce::Range<double> visible;
        int width;
        bool expectDrawn;
    };

    // Each refused case would lead to a division by zero or to a result that is not finite. In
    // "huge span" both limits are finite, but their difference, 2e308, overflows a double to
    // infinity, so checking the limits one by one is not enough.
    const std::vector<Case> cases{
        {"ordinary", 0.0, 1.0, {0.0, 100.0}, 100, true},
        {"equal minimum and maximum", 0.5, 0.5, {0.0, 100.0}, 100, false},
        {"infinite maximum", 0.0, inf, {0.0, 100.0}, 100, false},
        {"NaN minimum", nan, 1.0, {0.0, 100.0}, 100, false},
        {"huge span", -1.0e308, 1.0e308, {0.0, 100.0}, 100, false},
        {"empty visible range", 0.0, 1.0, {50.0, 50.0}, 100, false},
        {"zero width", 0.0, 1.0, {0.0, 100.0}, 0, false},
    };

    for (const bool lines : {false, true})
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.name << (lines ? ", lines" : ", band"));
            CountingSource source;
            source.lines = lines;
            source.minimum = c.minimum;
            source.maximum = c.maximum;
            source.valueAt = [] (double) { return 0.5f; };

            zel::DataChannelPlot plot;
            plot.setSource (&source);
            juce::Image image (juce::Image::ARGB, 100, 40, true);
            juce::Graphics g (image);
            plot.draw (g, {0, 0, c.width, 40}, c.visible);

            EXPECT_EQ (source.numFills > 0, c.expectDrawn);
            // 0.5 lies halfway up the 40 pixels, so row 20 is where the data shows in both drawing
            // styles.
            EXPECT_EQ (image.getPixelAt (50, 20).isTransparent(), !c.expectDrawn);
            // Checked for the degenerate ranges too: mapping a value must give a finite y even
            // when the minimum is NaN or the span is zero.
            EXPECT_TRUE (std::isfinite (plot.valueToY (0.5, 40.0)));
        }
    }

    // Columns holding NaN or infinity are left out; their neighbours are drawn.
    for (const bool lines : {false, true})
    {
        SCOPED_TRACE (lines ? "lines" : "band");
        CountingSource source;
        source.lines = lines;
        // Position and column number agree here, so columns 40 to 44 hold NaN and 60 to 64
        // infinity. Pixels 20 and 80 lie on either side of both gaps, which shows that drawing
        // goes on after them.
        source.valueAt = [] (double position)
        {
            if (position >= 40.0 && position < 45.0)
                return std::numeric_limits<float>::quiet_NaN();

            if (position >= 60.0 && position < 65.0)
                return std::numeric_limits<float>::infinity();

            return 0.5f;
        };

        zel::DataChannelPlot plot;
        plot.setSource (&source);
        juce::Image image (juce::Image::ARGB, 100, 40, true);
        juce::Graphics g (image);
        plot.draw (g, {0, 0, 100, 40}, {0.0, 100.0});

        EXPECT_FALSE (image.getPixelAt (20, 20).isTransparent());
        EXPECT_FALSE (image.getPixelAt (80, 20).isTransparent());
        EXPECT_EQ (plot.getColumnValue (20), 0.5);
        // Column numbers outside the fetched 0 to 99 give 0 instead of reading past the array.
        EXPECT_EQ (plot.getColumnValue (-1), 0.0);
        EXPECT_EQ (plot.getColumnValue (100), 0.0);
    }
}

// y is (maximum - value) / (maximum - minimum) * height, so 0 in the range -1 to 1 lands at 30 of
// 60 pixels. The value scale multiplies first: 0.5 doubled is 1, the top.
TEST (DataChannelPlot, ValuesMapFromMaximumAtTheTopToMinimumAtTheBottom)
{
    CountingSource source;
    source.minimum = -1.0;
    source.maximum = 1.0;
    zel::DataChannelPlot plot;
    plot.setSource (&source);

    EXPECT_DOUBLE_EQ (plot.valueToY (1.0, 60.0), 0.0);
    EXPECT_DOUBLE_EQ (plot.valueToY (-1.0, 60.0), 60.0);
    EXPECT_DOUBLE_EQ (plot.valueToY (0.0, 60.0), 30.0);

    plot.setValueScale (2.0f);
    EXPECT_DOUBLE_EQ (plot.valueToY (0.5, 60.0), 0.0);
}

TEST (DataChannelView, SelectionIsTintedAndTheRestDarkened)
{
    Axis axis;
    // Without a source there is no data to cover the background, so its plain colour can be
    // compared with the tinted one.
    zel::DataChannelView channel (axis.controller, nullptr);
    channel.setSize (100, 20);
    const auto background = juce::Colour (0xff2e2d2c);

    EXPECT_EQ (paintToImage (channel).getPixelAt (50, 10), background) << "no selection, no tint";

    juce::Range<double> range (25.0, 75.0);
    axis.controller.getSelection().setRange (range, true);
    const auto image = paintToImage (channel);

    EXPECT_GT (image.getPixelAt (50, 10).getBrightness(), background.getBrightness());
    EXPECT_LT (image.getPixelAt (10, 10).getBrightness(), background.getBrightness());
    EXPECT_LT (image.getPixelAt (90, 10).getBrightness(), background.getBrightness());
}

TEST (DataChannelView, DrawsTheRulersTicksAsGridLinesUnlessBothGridFlagsAreSet)
{
    // A ruler model that returns the same three ticks whatever width and range it is asked for.
    // The flag set on the tick at 50 must not affect the grid, as the same grey is expected for
    // all three lines.
    struct QuarterTicks : zel::DataViewRulerModel
    {
        zel::DataViewSnapLocations getSnapLocations (int, double, double) override
        {
            zel::DataViewSnapLocations result;

            for (const auto position : {25.0, 50.0, 75.0})
                result.locations.add ({position, position == 50.0, {}});

            return result;
        }

        std::optional<double> getSnapLocation (double, int) override { return {}; }
    };

    Axis axis;
    QuarterTicks model;
    zel::DataViewRuler ruler (axis.controller, model);
    ruler.setSize (100, 20);
    zel::DataChannelView channel (axis.controller, nullptr);
    channel.setSize (100, 20);
    const juce::Colour grey (0xff808080), background (0xff2e2d2c);

    EXPECT_EQ (paintToImage (channel).getPixelAt (25, 10), background) << "no ruler, no grid";

    // The channel is not given the ruler itself; it finds it through the shared controller.
    axis.controller.setRuler (&ruler);

    struct Case
    {
        bool viewFlag, plotFlag, expectGrid;
    };

    for (const auto& c : std::vector<Case>{
             {false, false, true}, {true, false, true}, {false, true, true}, {true, true, false}})
    {
        SCOPED_TRACE (testing::Message() << "flags " << c.viewFlag << c.plotFlag);
        channel.setGridFlag (c.viewFlag);
        channel.getPlot().setGridFlag (c.plotFlag);
        const auto image = paintToImage (channel);

        for (const int x : {25, 50, 75})
            EXPECT_EQ (image.getPixelAt (x, 10), c.expectGrid ? grey : background);

        // A pixel between two ticks has to stay plain, so filling the whole channel with grey
        // would not pass.
        EXPECT_EQ (image.getPixelAt (30, 10), background);
    }
}

//==============================================================================
TEST (DataChannelVerticalAxis, TicksFallOnRoundStepsAndDegenerateAxesHaveNone)
{
    struct Case
    {
        const char* name;
        double minimum, maximum;
        int height, margin;
        juce::StringArray labels;
        std::vector<int> ys;
    };

    // A step takes at least 30 pixels. 100 pixels hold three of them, so a span of 20 needs 20 / 3
    // = 6.67 per step, rounded up to 7. Ticks start at the first multiple at or above the maximum,
    // 14, and go down while they are above the minimum. A margin of 16 does not change the step
    // but squeezes the positions: 30 * 44 / 60 = 22.
    const std::vector<Case> cases{
        {"60 pixels over 0 to 1: step 0.5", 0.0, 1.0, 60, 0, {"1", "0.5"}, {0, 30}},
        {"a top margin leaves less room", 0.0, 1.0, 60, 16, {"1", "0.5"}, {0, 22}},
        {"step rounds up to a whole power of ten", -7.0, 13.0, 100, 0, {"14", "7", "0"}, {-5, 30, 65}},
        {"labels free of rounding dust",
         0.0,
         1.0,
         150,
         0,
         {"1", "0.8", "0.6", "0.4", "0.2"},
         {0, 30, 60, 90, 120}},
        {"through zero", -1.0, 1.0, 120, 0, {"1", "0.5", "0", "-0.5"}, {0, 30, 60, 90}},
        {"step of 9 thousands", 0.0, 25000.0, 100, 0, {"27000", "18000", "9000"}, {-8, 28, 64}},
        {"under 30 pixels", 0.0, 1.0, 29, 0, {}, {}},
        {"no room below the margin", 0.0, 1.0, 60, 60, {}, {}},
        {"empty value range", 0.5, 0.5, 100, 0, {}, {}},
        {"infinite maximum", 0.0, std::numeric_limits<double>::infinity(), 100, 0, {}, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto span = c.maximum - c.minimum;
        const auto height = c.height;
        // The mapping covers the full height and knows nothing of the margin, so computeTicks has
        // to apply that itself.
        const auto ticks = zel::DataChannelVerticalAxis::computeTicks (
            c.minimum, c.maximum, c.height, c.margin,
            [&] (double value) { return height - (value - c.minimum) / span * height; });

        juce::StringArray labels;
        std::vector<int> ys;

        for (const auto& tick : ticks)
        {
            labels.add (tick.label);
            ys.push_back (tick.y);
        }

        // Ticks above the top are computed but not kept.
        std::vector<int> expectedYs;
        juce::StringArray expectedLabels;

        for (int i = 0; i < (int)c.ys.size(); ++i)
        {
            // The tables list the first tick even when it falls above the top, such as 14 at -5 or
            // 27000 at -8. These are dropped here, because computeTicks leaves them out of its
            // result.
            if (c.ys[(size_t)i] >= 0)
            {
                expectedYs.push_back (c.ys[(size_t)i]);
                expectedLabels.add (c.labels[i]);
            }
        }

        EXPECT_EQ (labels.joinIntoString ("|"), expectedLabels.joinIntoString ("|"));
        EXPECT_EQ (ys, expectedYs);
    }
}

TEST (DataChannelVerticalAxis, StepTooSmallForTheValuesEndsTheTicks)
{
    // At 1e17 neighbouring doubles are 16 apart: subtracting the step of 2 changes nothing.
    const double maximum = 1.0e17, minimum = 1.0e17 - 32.0;
    // 600 pixels hold 20 steps, so a span of 32 gives 1.6 per step, rounded up to 2. Going down
    // from the top by 2 would give the same double again and again, so the loop must notice that
    // the value no longer changes, or it would not end.
    const auto ticks =
        zel::DataChannelVerticalAxis::computeTicks (minimum, maximum, 600, 0, [] (double) { return 0.0; });
    EXPECT_LE (ticks.size(), 1);
}

TEST (DataChannelVerticalAxis, ResizeComputesTicksFromTheChannelsSource)
{
    Axis axis;
    CountingSource source;
    source.valueAt = [] (double) { return 0.9f; }; // drawn well above the middle tick
    zel::DataChannelView channel (axis.controller, &source);
    zel::DataChannelVerticalAxis valueAxis (channel, 0);
    // The channel has no size yet, so the ticks can only come from the axis's own height of 60 and
    // the source's range of 0 to 1.
    valueAxis.setSize (40, 60);

    ASSERT_EQ (valueAxis.getTicks().size(), 2);
    EXPECT_EQ (valueAxis.getTicks()[1].label, "0.5");

    // Hovering the axis draws its ticks across the channel.
    channel.setSize (100, 60);
    // Row 30 is where the 0.5 tick falls. The data at 0.9 is drawn near row 6, so it does not
    // cover the line that hovering adds.
    const auto before = paintToImage (channel).getPixelAt (50, 30);
    valueAxis.mouseEnter (mouseEvent (valueAxis, 5.0f, 5.0f, false));
    const auto hovered = paintToImage (channel).getPixelAt (50, 30);
    valueAxis.mouseExit (mouseEvent (valueAxis, 5.0f, 5.0f, false));

    EXPECT_NE (hovered, before);
    EXPECT_EQ (paintToImage (channel).getPixelAt (50, 30), before);
}

//==============================================================================
TEST (DataViewOverview, MapsPixelsOverTheWholeExtent)
{
    Axis axis (100.0);
    axis.controller.setOverscrollBefore (0.5);
    // The extent becomes 150 units on 150 pixels, so one pixel is one unit, shifted by 50.
    axis.controller.setVisibleRange (-50.0, 0.0);
    zel::DataViewOverview overview (axis.controller);
    overview.setSize (150, 20);

    // The extent runs from the visible start, -50, to the data end, 100.
    EXPECT_DOUBLE_EQ (overview.pixelToPosition (0.0), -50.0);
    EXPECT_DOUBLE_EQ (overview.pixelToPosition (150.0), 100.0);
    EXPECT_DOUBLE_EQ (overview.positionToPixel (25.0), 75.0);

    overview.mouseDown (mouseEvent (overview, 100.0f, 100.0f, false));
    // Pixel 100 is position 50. The view keeps its length of 50 and is centred there, giving [25,
    // 75].
    EXPECT_EQ (axis.controller.getVisibleRange(), juce::Range<double> (25.0, 75.0));

    overview.setSize (0, 20);
    // With no width there is no scale to divide by, and the result must be 0.
    EXPECT_EQ (overview.pixelToPosition (10.0), 0.0);
}

//==============================================================================
TEST (DataTrackView, Screenshot)
{
    Axis axis (200.0);
    zel::DataViewCursors cursors (axis.controller);
    zel::DataTrackView track (axis.controller, &cursors);

    CountingSource band, line;
    // Stays between 0.1 and 0.9, inside the source's range of 0 to 1, so the wave is not cut off
    // in the picture.
    band.valueAt = [] (double t) { return (float)(0.5 + 0.4 * std::sin (t * 0.3)); };
    band.colour = 0xff5fb4e6;
    line.lines = true;
    line.valueAt = [] (double t) { return (float)(0.5 + 0.3 * std::cos (t * 0.15)); };
    line.colour = 0xffe6a35f;
    track.addChannel (&band);
    track.addChannel (&line);
    track.setSize (400, 160);

    juce::Range<double> range (30.0, 60.0);
    axis.controller.getSelection().setRange (range, true);
    cursors.getCursor (0).setPosition (80.0);

    const auto image = paintToImage (track);
    // 400 pixels over 100 units put position 80 at pixel 320. Row 40 is in the middle of the upper
    // channel, which gets half of the 160 pixels.
    EXPECT_EQ (image.getPixelAt (320, 40), juce::Colours::white) << "the cursor line at 80 of [0, 100]";

    const auto folder = svtest::getTestOutputFolder();
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("data_track_view.png");
    // A juce::FileOutputStream appends to a file that exists, so without this a second run would
    // add its image after the old one and the file would still show the old picture.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}
