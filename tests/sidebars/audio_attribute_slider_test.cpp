// The range slider of the audio filters: handle drags, window drags, double-clicks and the
// track without width, each as the user's sequence of mouse events.

#include <sidebars/filters/sv_audio_attribute_slider.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace audioattributeslidertest
{
/** A slider 240 wide: the track runs from x 20 to 220, so a position p is at x 20 + 200 p. */
struct SliderFixture
{
    // A width of 240 leaves 200 px of track, so one pixel is 0.005 of the range. A width of 30
    // leaves none, because the margins of 20 on either side already exceed it.
    SliderFixture (int width = 240)
    {
        slider.setSize (width, 47);
        // The callback holds this fixture's address, so the fixture must stay where it was built.
        slider.onChange = [this] { ++changes; };
    }

    // Both points are given in slider coordinates and converted to the target's own, because a
    // handle expects positions relative to itself. The was-dragged flag comes from comparing the
    // two points, so an event back at the press point counts as not dragged.
    juce::MouseEvent eventAt (juce::Component& target, juce::Point<int> sliderPoint, juce::Point<int> pressedAt,
                              int clicks = 1)
    {
        auto mouse = juce::Desktop::getInstance().getMainMouseSource();
        const auto local = target.getLocalPoint (&slider, sliderPoint).toFloat();
        const auto down = target.getLocalPoint (&slider, pressedAt).toFloat();
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (mouse, local, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &target, &target, now, down, now, clicks, local != down);
    }

    // Stores the point that dragTo and release pass on as the mouse-down position, so it has to
    // come first. The default y of 23 is the height of the handles' centres.
    void press (int x, int y = 23)
    {
        pressPoint = {x, y};
        slider.mouseDown (eventAt (slider, pressPoint, pressPoint));
    }

    void dragTo (int x, int y = 23) { slider.mouseDrag (eventAt (slider, {x, y}, pressPoint)); }

    void release (int x, int y = 23) { slider.mouseUp (eventAt (slider, {x, y}, pressPoint)); }

    // The release follows at the same point and must not report a second change.
    void doubleClick (int x, int y = 23)
    {
        press (x, y);
        slider.mouseDoubleClick (eventAt (slider, {x, y}, {x, y}, 2));
        release (x, y);
    }

    // Starts at the handle's centre, so the pointer has no offset from it: a drag to x 80 means
    // (80 - 20) / 200 = 0.3. The points are converted afresh for each event, since the handle may
    // have moved in between.
    void dragHandle (bool low, int toX)
    {
        auto& handle = slider.getHandle (low);
        const auto start = handle.getBounds().getCentre();
        handle.mouseDown (eventAt (handle, start, start));
        handle.mouseDrag (eventAt (handle, {toX, start.y}, start));
        handle.mouseUp (eventAt (handle, {toX, start.y}, start));
    }

    // The values are plain fields, so the handles must be repositioned by hand; otherwise
    // dragHandle would start from their old place.
    void setWindow (float low, float high)
    {
        slider.lowValue = low;
        slider.highValue = high;
        slider.updateHandlePositions();
    }

    AudioAttributeSlider slider;
    juce::Point<int> pressPoint;
    int changes = 0;
};

TEST (AudioAttributeSliderTest, MouseSequencesMoveTheWindowAsTheUserExpects)
{
    struct Case
    {
        const char* what;
        int width;
        float gap, startLow, startHigh;
        std::function<void (SliderFixture&)> act;
        float low, high;
        int changes;
    };

    // With a gap of 0.1, the low handle dragged to x 200 asks for 0.9 but is held at 0.6 - 0.1 =
    // 0.5. The high handle dragged to x 0 asks for -0.1 and is held at 0.3 + 0.1 = 0.4.
    const std::vector<Case> cases = {
        {"a press and release within 5 px moves nothing", 240, 0.0f, 0.25f, 0.5f,
         [] (SliderFixture& f)
         {
             // The pointer moves by (4, 3), a distance of exactly 5, so the limit itself still
             // counts as no drag.
             f.press (100);
             f.dragTo (104, 26);
             f.release (104, 26);
         },
         0.25f, 0.5f, 0},
        {"a window drag reports once, on release", 240, 0.0f, 0.25f, 0.5f,
         [] (SliderFixture& f)
         {
             // From x 100 to 160 is 60 px, or 0.3, which takes 0.25 to 0.55 and 0.5 to 0.8.
             f.press (100);
             f.dragTo (130);
             f.dragTo (160);
             EXPECT_EQ (f.changes, 0) << "nothing is reported during the drag";
             EXPECT_TRUE (f.slider.isDraggingWindow);
             f.release (160);
         },
         0.55f, 0.8f, 1},
        {"a window dragged past the top stops at 1 and keeps its width", 240, 0.0f, 0.25f, 0.5f,
         [] (SliderFixture& f)
         {
             // 300 px would add 1.5 to both ends. The shift is limited as a whole, so the width of
             // 0.25 survives and low ends at 0.75.
             f.press (100);
             f.dragTo (400);
             f.release (400);
         },
         0.75f, 1.0f, 1},
        {"a window dragged past the bottom stops at 0 and keeps its width", 240, 0.0f, 0.5f, 0.75f,
         [] (SliderFixture& f)
         {
             f.press (150);
             f.dragTo (-200);
             f.release (-200);
         },
         0.0f, 0.25f, 1},
        {"a drag straight down moves nothing and reports nothing", 240, 0.0f, 0.25f, 0.5f,
         [] (SliderFixture& f)
         {
             // The 25 px of travel exceed the click tolerance, yet the values stay equal, so the
             // release has nothing to report.
             f.press (100, 15);
             f.dragTo (100, 40);
             f.release (100, 40);
         },
         0.25f, 0.5f, 0},
        {"the low handle follows the pointer", 240, 0.0f, 0.0f, 1.0f, [] (SliderFixture& f) { f.dragHandle (true, 80); },
         0.3f, 1.0f, 1},
        {"the low handle stops the gap below the high one", 240, 0.1f, 0.3f, 0.6f,
         [] (SliderFixture& f) { f.dragHandle (true, 200); }, 0.5f, 0.6f, 1},
        {"the high handle stops the gap above the low one", 240, 0.1f, 0.3f, 0.6f,
         [] (SliderFixture& f) { f.dragHandle (false, 0); }, 0.3f, 0.4f, 1},
        {"a handle dragged beyond the track stops at its end", 240, 0.0f, 0.3f, 0.6f,
         [] (SliderFixture& f) { f.dragHandle (false, 500); }, 0.3f, 1.0f, 1},
        {"double-click near the left end of the full range gives 0 to 0.25, again the full range", 240, 0.0f, 0.0f,
         1.0f,
         [] (SliderFixture& f)
         {
             // x 25 is position 0.025. A quarter window centred there would run from -0.1 to 0.15,
             // so it is shifted up to start at 0. The table checks only the final state, hence the
             // checks here between the two double-clicks.
             f.doubleClick (25);
             EXPECT_NEAR (f.slider.lowValue, 0.0f, 1e-6f);
             EXPECT_NEAR (f.slider.highValue, 0.25f, 1e-6f);
             f.doubleClick (25);
         },
         0.0f, 1.0f, 2},
        {"double-click in the middle centres a quarter window on the pointer", 240, 0.0f, 0.0f, 1.0f,
         [] (SliderFixture& f) { f.doubleClick (120); }, 0.375f, 0.625f, 1},
        {"double-click above the track does nothing", 240, 0.0f, 0.0f, 1.0f,
         [] (SliderFixture& f) { f.doubleClick (120, 5); }, 0.0f, 1.0f, 0},
        {"a track without width ignores presses, drags, double-clicks and handles", 30, 0.0f, 0.25f, 0.5f,
         [] (SliderFixture& f)
         {
             f.press (10);
             f.dragTo (25);
             f.release (25);
             f.doubleClick (20);
             f.dragHandle (false, 0);
             f.dragHandle (true, 30);
         },
         0.25f, 0.5f, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SliderFixture f (c.width);
        f.slider.minimumGap = c.gap;
        f.setWindow (c.startLow, c.startHigh);

        c.act (f);

        // Dividing by a track width of zero could leave NaN in the values; this check tells that
        // apart from a merely wrong number.
        EXPECT_FALSE (std::isnan (f.slider.lowValue) || std::isnan (f.slider.highValue));
        EXPECT_NEAR (f.slider.lowValue, c.low, 1e-5f);
        EXPECT_NEAR (f.slider.highValue, c.high, 1e-5f);
        EXPECT_EQ (f.changes, c.changes);
        EXPECT_FALSE (f.slider.isDraggingWindow);
    }
}

TEST (AudioAttributeSliderTest, HandlesSitOnTheWindowEnds)
{
    struct Case
    {
        int width;
        float low, high;
        int lowX, highX;
    };

    // Track x 20, y 15; the handles' centres are at 20 + the rounded track width times the value.
    const Case cases[] = {{240, 0.25f, 0.5f, 70, 120}, {240, 0.0f, 1.0f, 20, 220}, {30, 0.25f, 0.75f, 20, 20}};

    // At width 30 both handles sit at x 20 whatever their values, because the track width counts
    // as 0 and not as -10.
    for (const auto& c : cases)
    {
        SliderFixture f (c.width);
        f.setWindow (c.low, c.high);
        EXPECT_EQ (f.slider.getHandle (true).getBounds().getCentre(), juce::Point<int> (c.lowX, 15 + 8));
        EXPECT_EQ (f.slider.getHandle (false).getBounds().getCentre(), juce::Point<int> (c.highX, 15 + 8));
        EXPECT_EQ (f.slider.getHandle (true).getWidth(), 21);
    }
}

// An owner can copy its state into the slider without its own onChange handler running in
// response.
TEST (AudioAttributeSliderTest, OwnerWritesNeverReport)
{
    SliderFixture f;
    f.setWindow (0.1f, 0.2f);
    f.slider.setLabels ("Short", "Long");
    EXPECT_EQ (f.changes, 0);
    EXPECT_EQ (f.slider.lowLabel, "Short");
    EXPECT_EQ (f.slider.highLabel, "Long");
}

TEST (AudioAttributeSliderTest, ADisabledSliderIgnoresTheMouseAndDimsItsWindow)
{
    // Only the parent is disabled; the slider takes that state from it, as JUCE components do.
    auto windowPixel = [] (bool enabled)
    {
        juce::Component parent;
        parent.setSize (240, 47);
        SliderFixture f;
        parent.addAndMakeVisible (f.slider);
        parent.setEnabled (enabled);

        // The fixture calls the mouse handlers directly, so the slider itself has to refuse the
        // input when disabled.
        f.doubleClick (120);
        EXPECT_EQ (f.changes, enabled ? 1 : 0);

        // The double-click changed the window in the enabled run only. Setting the full range
        // makes both pictures differ by the enabled state alone.
        f.setWindow (0.0f, 1.0f);
        auto image = juce::Image (juce::Image::ARGB, 240, 47, true, juce::SoftwareImageType());
        {
            // The inner scope ends the Graphics object before the pixel is read, so all drawing
            // has reached the image.
            juce::Graphics g (image);
            f.slider.paintEntireComponent (g, false);
        }
        // This point is in the middle of the window, one pixel below the track's top and far from
        // both handles.
        return image.getPixelAt (120, 16);
    };

    const auto enabled = windowPixel (true);
    const auto disabled = windowPixel (false);
    // The image starts transparent, so full alpha proves that the window was painted here.
    EXPECT_EQ (enabled.getAlpha(), 255);
    EXPECT_NE (enabled, disabled);
}
} // namespace audioattributeslidertest
