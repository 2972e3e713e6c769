// The loop marker bar's shell: its three markers in their order, the view laying them out on
// resize and on every change of the visible range (and no longer once the bar is gone), and
// its listeners.

#include <common/sv_test_support.h>
#include <editor/loop_marker_bar.h>

#include <gtest/gtest.h>

namespace
{
/** Places the markers side by side, 10 pixels wide, and counts the calls. */
struct RecordingMarkerView : public LoopMarkerBar::MarkerView
{
    void layOutMarkers (LoopMarkerBar& bar) override
    {
        ++layouts;
        int x = 0;

        // The index alone decides the place: the third marker, the play offset, lands at x = 20.
        // Taking the bar's own height lets a test read the bar's latest size back from any marker.
        for (auto& marker : bar.getMarkers())
        {
            marker->setBounds (x, 0, 10, bar.getHeight());
            x += 10;
        }
    }

    void paintMarker (juce::Graphics&, LoopMarkerBar::Marker& marker) override
    {
        // Notes the kind instead of drawing, so a test can compare the order of the paint calls
        // afterwards.
        painted.add (marker.getKind());
    }

    int layouts = 0;
    juce::Array<int> painted;
};

struct MoveRecorder : public LoopMarkerBar::Listener
{
    void markerMoved (LoopMarkerBar&, LoopMarkerBar::Marker& marker) override
    {
        kinds.add (marker.getKind());
    }

    juce::Array<int> kinds;
};
} // namespace

TEST (LoopMarkerBar, MakesStartEndAndOffsetMarkersAsVisibleChildren)
{
    zel::DataViewController controller;
    RecordingMarkerView view;
    LoopMarkerBar bar (controller, view);

    const int expectedKinds[] = {LoopMarkerBar::loopStart, LoopMarkerBar::loopEnd, LoopMarkerBar::playOffset};
    // Stops the test on a wrong count, because the loop below reads three entries by index.
    ASSERT_EQ (bar.getNumChildComponents(), 3);

    for (int i = 0; i < 3; ++i)
    {
        auto& marker = *bar.getMarkers()[(size_t)i];
        EXPECT_EQ (marker.getKind(), expectedKinds[i]);
        EXPECT_EQ (bar.getChildComponent (i), &marker);
        EXPECT_TRUE (marker.isVisible());
        EXPECT_EQ (marker.getPosition(), 0.0);
        EXPECT_EQ (&marker.getBar(), &bar);
        EXPECT_EQ (&bar.getMarker (expectedKinds[i]), &marker);
    }
}

TEST (LoopMarkerBar, ViewLaysMarkersOutOnResizeAndRangeChangesWhileTheBarLives)
{
    zel::DataViewController controller;
    // Done before the bar exists, so this change cannot add to the layout count. The visible
    // ranges used below, 10 to 50 and 20 to 60, both end below it.
    controller.setRangeEnd (100.0);
    RecordingMarkerView view;

    {
        LoopMarkerBar bar (controller, view);
        // Building the bar asks for no layout by itself, so the counts below start from 0.
        EXPECT_EQ (view.layouts, 0);

        bar.setBounds (0, 0, 400, 20);
        EXPECT_EQ (view.layouts, 1);
        EXPECT_EQ (bar.getMarker (LoopMarkerBar::playOffset).getBounds(),
                   juce::Rectangle<int> (20, 0, 10, 20));

        controller.setVisibleRange (10.0, 50.0);
        EXPECT_EQ (view.layouts, 2);

        // A range that does not change tells nobody.
        controller.setVisibleRange (10.0, 50.0);
        EXPECT_EQ (view.layouts, 2);
    }

    // This range differs from the last one, so the controller does have a change to tell. A bar
    // still registered after its destruction would be called here, at best raising the count to 3.
    controller.setVisibleRange (20.0, 60.0);
    EXPECT_EQ (view.layouts, 2) << "the bar stopped following the axis when it went";
}

TEST (LoopMarkerBar, MarkersArePaintedByTheView)
{
    zel::DataViewController controller;
    RecordingMarkerView view;
    LoopMarkerBar bar (controller, view);
    // The layout this triggers has to come before painting: JUCE skips child components outside
    // the clip area, which includes those without a size. At 10 pixels each, the three markers fit
    // into the image of 100 by 20.
    bar.setBounds (0, 0, 100, 20);

    juce::Image image (juce::Image::ARGB, 100, 20, true);
    juce::Graphics g (image);
    bar.paintEntireComponent (g, true);

    EXPECT_EQ (view.painted, juce::Array<int> ({LoopMarkerBar::loopStart, LoopMarkerBar::loopEnd,
                                                LoopMarkerBar::playOffset}));
}

TEST (LoopMarkerBar, ListenersHearMovedMarkersOnceEach)
{
    zel::DataViewController controller;
    RecordingMarkerView view;
    LoopMarkerBar bar (controller, view);
    MoveRecorder first, second;

    bar.addListener (&first);
    // Adding the same listener again must not double its calls: first ends with one loopEnd entry,
    // not two.
    bar.addListener (&first);
    bar.addListener (&second);
    bar.sendMarkerMoved (bar.getMarker (LoopMarkerBar::loopEnd));

    bar.removeListener (&second);
    bar.sendMarkerMoved (bar.getMarker (LoopMarkerBar::playOffset));

    EXPECT_EQ (first.kinds, juce::Array<int> ({LoopMarkerBar::loopEnd, LoopMarkerBar::playOffset}));
    EXPECT_EQ (second.kinds, juce::Array<int> ({LoopMarkerBar::loopEnd}));
}
