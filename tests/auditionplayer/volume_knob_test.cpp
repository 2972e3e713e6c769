/*
 * Checks the volume slider's skewed range and clicks, its peak meter, and the pixels it paints.
 * Most tests use a knob with its timer stopped: a level passed to raisePeak stays pending until
 * the test calls timerCallback, which may move it to the displayed level. The drawing tests first
 * change the shared colour table, then take a 200 x 20 snapshot and compare pixels with positions
 * computed from the skew formula, so the knob's own mapping is not used to check itself.
 */
#include <ui/colour_table_guard.h>
#include <ui/image_checks.h>

#include <auditionplayer/sv_volume_knob.h>
#include <common/sv_test_support.h>
#include <ui/sv_colour_scheme.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace volumeknobtest
{
// NaN compares unequal to everything, itself included, so a test has to look for it with
// std::isnan rather than with an equality check.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// The same point serves as the current and the pressed position and the dragged flag is false, so
// the event describes a click or hover without movement.
juce::MouseEvent makeKnobMouseEvent (juce::Component& target, juce::Point<float> at, juce::ModifierKeys mods,
                                     int clicks)
{
    const juce::Time pressTime (1000);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, 0.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, &target, &target, juce::Time (1100), at, pressTime, clicks, false);
}

/** Where a gain sits along the bar, worked out from the skew (proportion = (gain / 2) ^ 0.5)
    rather than asked of the slider.
*/
double expectedProportion (double gain)
{
    // Also used for meter levels, which can exceed the bar: 1.5 gives sqrt 0.75 = 0.866, while a
    // level of 10 is limited to 2 and gives 1.
    return std::sqrt (juce::jlimit (0.0, 2.0, gain) / 2.0);
}

/** A knob whose meter moves only when the test ticks it. */
struct StoppedKnob
{
    StoppedKnob()
    {
        // A new knob has its timer running. Once it is stopped, the only ticks are the test's
        // direct calls to timerCallback, so decay does not depend on elapsed time.
        knob.stopTimer();
        // The pixel numbers in the drawing tests depend on this size: 200 is the meter's full
        // length, and the height of 20 gives a thumb 18 across.
        knob.setBounds (0, 0, 200, 20);
    }

    VolumeKnob knob{"volume"};
};

// Keeps every reported value in order of arrival, so a test can tell whether listeners were told
// at all and what they heard last.
class RecordingSliderListener : public juce::Slider::Listener
{
public:
    void sliderValueChanged (juce::Slider* slider) override { values.push_back (slider->getValue()); }

    std::vector<double> values;
};
} // namespace volumeknobtest

using namespace volumeknobtest;

//==============================================================================
TEST (VolumeKnob, IsAHorizontalBarFromZeroToTwoSkewedSoUnityIsAt0_7071AndStartsAtUnity)
{
    StoppedKnob k;
    auto& knob = k.knob;

    EXPECT_EQ (knob.getName(), "volume");
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_DOUBLE_EQ (knob.getMinimum(), 0.0);
    EXPECT_DOUBLE_EQ (knob.getMaximum(), 2.0);
    EXPECT_DOUBLE_EQ (knob.getInterval(), 0.0);
    EXPECT_DOUBLE_EQ (knob.getValue(), 1.0);

    // The middle of the bar is gain 0.5 and unity sits at 1 / sqrt 2 of the length.
    EXPECT_NEAR (knob.valueToProportionOfLength (1.0), 0.70711, 1e-5);
    EXPECT_NEAR (knob.proportionOfLengthToValue (0.5), 0.5, 1e-9);

    // No step: any gain is kept as it is.
    knob.setValue (0.123456, juce::dontSendNotification);
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.123456);
}

TEST (VolumeKnob, DoubleClickOrAltClickReturnsToUnityAndTellsTheListeners)
{
    struct Case
    {
        const char* name;
        juce::ModifierKeys mods;
        int clicks;
    };

    const Case cases[] = {
        {"double-click", juce::ModifierKeys::leftButtonModifier, 2},
        {"Alt-click",
         juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier), 1},
    };

    for (const auto& c : cases)
        for (double gain : {0.0, 0.3, 1.7, 2.0})
        {
            // Names the gesture and starting gain in a failure message, as all eight combinations
            // share the same checks.
            SCOPED_TRACE (juce::String (c.name) + " from " + juce::String (gain));
            StoppedKnob k;
            k.knob.setValue (gain, juce::dontSendNotification);
            RecordingSliderListener listener;
            k.knob.addListener (&listener);

            // Pressed near the left end, where a plain click would set a gain close to 0.
            const auto event = makeKnobMouseEvent (k.knob, {20.0f, 10.0f}, c.mods, c.clicks);

            if (c.clicks == 2)
            {
                // The press and release are sent before the double-click call, so the reset has to
                // win over whatever the press did to the gain.
                k.knob.mouseDown (event);
                k.knob.mouseUp (event);
                k.knob.mouseDoubleClick (event);
            }
            else
            {
                k.knob.mouseDown (event);
                k.knob.mouseUp (event);
            }

            EXPECT_DOUBLE_EQ (k.knob.getValue(), 1.0);
            ASSERT_FALSE (listener.values.empty());
            // Only the last value is compared, because the press may have reported another gain on
            // the way to unity.
            EXPECT_DOUBLE_EQ (listener.values.back(), 1.0);
            // The listener is declared after the knob and so is destroyed before it; it has to be
            // detached while it still exists.
            k.knob.removeListener (&listener);
        }
}

TEST (VolumeKnob, APlainClickMovesTheGainToThePointerRatherThanToUnity)
{
    StoppedKnob k;
    // Starting from 2 keeps the expected 0.125 well apart from both the old gain and unity, so
    // neither an ignored click nor a reset could pass.
    k.knob.setValue (2.0, juce::dontSendNotification);
    const auto event = makeKnobMouseEvent (k.knob, {50.0f, 10.0f}, juce::ModifierKeys::leftButtonModifier, 1);
    k.knob.mouseDown (event);
    k.knob.mouseUp (event);

    // A quarter of the way along the skewed bar: 2 x 0.25^2.
    EXPECT_NEAR (k.knob.getValue(), 0.125, 0.01);
}

//==============================================================================
TEST (VolumeKnob, GainIsPrintedInDecibelsWithTwoSignificantDigits)
{
    struct Case
    {
        double gain;
        const char* text;
    };

    // The text is 20 x log10 (gain) to two significant digits, so the number of decimals varies:
    // 0.9 gives -0.915 and prints as -0.92, while 0.1 gives -20 and prints without decimals. Unity
    // is written as 0.0.
    const Case cases[] = {
        {1.0, "0.0 dB"},
        {2.0, "6.0 dB"},
        {0.5, "-6.0 dB"},
        {1.2, "1.6 dB"},
        {0.9, "-0.92 dB"},
        {0.1, "-20 dB"},
        {1.0001, "0.00087 dB"}, // a hair above unity keeps two digits rather than showing 0
        {0.0, "-96 dB"},        // silence has no logarithm
        {1.0e-6, "-96 dB"},     // -120 dB is held at the floor
        {-0.5, "-96 dB"},       // a negative gain is treated as silence
        {(double)notANumber, "-96 dB"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (VolumeKnob::gainToDecibelText (c.gain), juce::String (c.text)) << "gain " << c.gain;
}

//==============================================================================
TEST (VolumeKnobMeter, KeepsTheHighestPeakUntilATickTakesIt)
{
    StoppedKnob k;
    auto& knob = k.knob;

    // The highest level comes second, so the 0.5 and -1 after it show that a lower level does not
    // replace the pending one.
    for (float level : {0.3f, 0.8f, 0.5f, -1.0f})
        knob.raisePeak (level);

    EXPECT_FLOAT_EQ (knob.getPendingPeak(), 0.8f);
    EXPECT_FLOAT_EQ (knob.getDisplayedLevel(), 0.0f); // nothing shows before the tick

    // The tick moves the pending peak to the display and clears it, ready for the next one to
    // build up.
    knob.timerCallback();
    EXPECT_FLOAT_EQ (knob.getDisplayedLevel(), 0.8f);
    EXPECT_FLOAT_EQ (knob.getPendingPeak(), 0.0f);

    // A NaN is kept over any number, and a number never replaces it.
    knob.raisePeak (notANumber);
    knob.raisePeak (1.5f);
    EXPECT_TRUE (std::isnan (knob.getPendingPeak()));
}

TEST (VolumeKnobMeter, EachTickShowsAPeakAboveTheDecayedLevelOrFallsBy0_04)
{
    /** Raise the pending peak (when given), then tick, then expect the shown level and the
        peak still pending.
    */
    struct Step
    {
        // Left empty for a step that only ticks. That differs from raising 0, as no call to
        // raisePeak is made.
        std::optional<float> raise;
        int ticks;
        // Both are compared once, after all the ticks of the step, not after each tick.
        float level, pending;
    };

    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    };

    const Case cases[] = {
        {"a peak of 1 fills to unity then shrinks by 0.04 a tick",
         {{1.0f, 1, 1.0f, 0.0f}, {{}, 1, 0.96f, 0.0f}, {{}, 1, 0.92f, 0.0f}, {{}, 10, 0.52f, 0.0f}}},
        {"the decay ends at 0 and stays there",
         {{0.1f, 1, 0.1f, 0.0f}, {{}, 2, 0.02f, 0.0f}, {{}, 1, 0.0f, 0.0f}, {{}, 5, 0.0f, 0.0f}}},
        {"a lower peak waits until the falling level drops below it",
         {{1.0f, 1, 1.0f, 0.0f}, {0.5f, 1, 0.96f, 0.5f}, {{}, 11, 0.52f, 0.5f}, {{}, 1, 0.5f, 0.0f}}},
        {"a peak just under the decayed level is decayed over",
         {{1.0f, 1, 1.0f, 0.0f}, {0.95f, 1, 0.96f, 0.95f}}},
        {"a higher peak jumps up at once", {{0.2f, 1, 0.2f, 0.0f}, {1.5f, 1, 1.5f, 0.0f}}},
        {"a NaN peak shows the end of the range and decays from there",
         {{notANumber, 1, 2.0f, 0.0f}, {{}, 1, 1.96f, 0.0f}}},
        {"a peak beyond 10 is held at 10", {{50.0f, 1, 10.0f, 0.0f}, {{}, 1, 9.96f, 0.0f}}},
        {"an infinite peak is held at 10", {{std::numeric_limits<float>::infinity(), 1, 10.0f, 0.0f}}},
        {"a negative peak shows nothing", {{-0.5f, 1, 0.0f, 0.0f}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // One knob serves all the steps of a case, so each step starts from the level and pending
        // peak the previous one left.
        StoppedKnob k;
        auto& knob = k.knob;

        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            SCOPED_TRACE ("step " + juce::String ((int)i));
            const auto& step = c.steps[i];

            if (step.raise)
                knob.raisePeak (*step.raise);

            for (int t = 0; t < step.ticks; ++t)
                knob.timerCallback();

            EXPECT_NEAR (knob.getDisplayedLevel(), step.level, 1e-5f);
            EXPECT_NEAR (knob.getPendingPeak(), step.pending, 1e-6f);
            // The level may go up to 10 but the bar ends at gain 2, so a level of 10 or 9.96 still
            // has a proportion of 1.
            EXPECT_NEAR (knob.getLevelProportion(), expectedProportion (step.level), 1e-5);
        }
    }
}

TEST (VolumeKnobMeter, TheMeterTimerRunsEvery50ms)
{
    // Built directly, since StoppedKnob would have stopped the timer under test. At 50 ms a tick,
    // a level of 1 needs 25 ticks of 0.04, or 1.25 seconds, to fall to 0.
    VolumeKnob knob ("volume");
    EXPECT_TRUE (knob.isTimerRunning());
    EXPECT_EQ (knob.getTimerInterval(), 50);
}

//==============================================================================
namespace volumeknobtest
{
/** Distinct colours for each part, so a part drawn in the wrong colour or place shows. */
struct KnobColours
{
    KnobColours()
    {
        SvColours::editorTrackControlVolumeBg = juce::Colour (0xff102040);
        SvColours::editorTrackControlMeterNormal = juce::Colour (0xff20c040);
        SvColours::editorTrackControlMeterClipping = juce::Colour (0xffe02020);
        SvColours::editorTrackControlVolumeFg = juce::Colour (0xffffe000);
    }

    // Members are constructed before the constructor body runs, so the guard exists before the
    // four shared colours are overwritten and lasts as long as this object.
    svtest::ColourTableGuard guard;
};

/** The x range of the pixels in a row that are neither clear nor the given colour, or nothing. */
std::optional<juce::Range<int>> columnsNotOf (const juce::Image& image, int row, juce::Colour colour)
{
    std::optional<juce::Range<int>> found;

    for (int x = 0; x < image.getWidth(); ++x)
    {
        const auto p = image.getPixelAt (x, row);

        // The range grows to span the first to the last match, gaps included, and its end is
        // exclusive: matches at 5 and 9 give 5 to 10.
        if (p.getAlpha() > 0 && !imagecheck::coloursAreClose (p, colour, 6))
            found = found ? found->getUnionWith (juce::Range<int> (x, x + 1)) : juce::Range<int> (x, x + 1);
    }

    return found;
}
} // namespace volumeknobtest

TEST (VolumeKnobDrawing, TheThumbTravelsTheBarMinusItsSizeWithTheSkew)
{
    const KnobColours colours;

    for (double gain : {0.0, 0.5, 1.0, 1.5, 2.0})
    {
        SCOPED_TRACE (gain);
        StoppedKnob k;
        // No peak is raised and the mouse is not over the knob, so in the row examined below only
        // the thumb should differ from the background.
        k.knob.setValue (gain, juce::dontSendNotification);
        const auto image = k.knob.createComponentSnapshot (k.knob.getLocalBounds(), true, 1.0f);

        // The thumb is 18 across (the height less 2) and sits from the top; row 9 is its middle.
        const auto thumb = columnsNotOf (image, 9, SvColours::editorTrackControlVolumeBg);
        ASSERT_TRUE (thumb.has_value());
        // The thumb's left edge has 200 - 18 = 182 pixels to travel. At unity it is at 182 x
        // 0.7071 = 128.7 and the right edge at 146.7.
        const auto left = (200.0 - 18.0) * expectedProportion (gain);
        EXPECT_NEAR (thumb->getStart(), left, 1.5);
        EXPECT_NEAR (thumb->getEnd(), left + 18.0, 1.5);

        // Away from the thumb: the background rounded rectangle leaves one pixel free all round.
        const auto awayFromThumb = gain < 1.0 ? 185 : 10;
        // Column 185 is clear for gains below 1, where the thumb ends at 109 at most; column 10 is
        // clear from unity up, where it starts at 128 or later.
        EXPECT_EQ (image.getPixelAt (awayFromThumb, 0).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (awayFromThumb, 19).getAlpha(), 0);
        EXPECT_TRUE (imagecheck::coloursAreClose (image.getPixelAt (awayFromThumb, 15),
                                                  SvColours::editorTrackControlVolumeBg, 2));
    }
}

TEST (VolumeKnobDrawing, TheMeterIsGreyUpToUnityAndRedBeyondIt)
{
    const KnobColours colours;

    struct Case
    {
        float peak;
        // For example, a peak of 1.5 gives 200 x 0.866 = 173, and NaN is shown as level 2, which
        // fills all 200.
        int barEnd;       // where the bar ends: 200 x the level's proportion
        bool hasClipping; // beyond unity, at 141
    };

    const Case cases[] = {
        {0.5f, 100, false},
        {1.0f, 141, false},
        {1.5f, 173, true},
        {notANumber, 200, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.peak);
        StoppedKnob k;
        k.knob.setValue (0.0, juce::dontSendNotification); // thumb out of the way at the left
        k.knob.raisePeak (c.peak);
        k.knob.timerCallback();
        const auto image = k.knob.createComponentSnapshot (k.knob.getLocalBounds(), true, 1.0f);

        auto colourAt = [&] (int x) { return image.getPixelAt (x, 15); };
        auto isColour = [&] (int x, juce::Colour colour)
        { return imagecheck::coloursAreClose (colourAt (x), colour, 2); };

        // Half the bar is at most 100, which is short of unity at 141, so this point is in the
        // normal colour even when the meter clips.
        EXPECT_TRUE (isColour (c.barEnd / 2, SvColours::editorTrackControlMeterNormal));
        EXPECT_TRUE (isColour (c.barEnd - 4, c.hasClipping ? SvColours::editorTrackControlMeterClipping
                                                           : SvColours::editorTrackControlMeterNormal));

        if (c.hasClipping)
        {
            // These two columns lie a few pixels either side of 141, clear of any blended pixel at
            // the colour change.
            EXPECT_TRUE (isColour (138, SvColours::editorTrackControlMeterNormal));
            EXPECT_TRUE (isColour (145, SvColours::editorTrackControlMeterClipping));
        }

        // A full bar has no background to its right, and column 203 would be outside the image.
        if (c.barEnd < 196)
        {
            EXPECT_TRUE (isColour (c.barEnd + 3, SvColours::editorTrackControlVolumeBg));
        }

        // Searches the whole image, so a clipping colour painted anywhere when the peak is within
        // unity also fails.
        EXPECT_EQ (imagecheck::countPixels (image,
                                            [] (juce::Colour p) {
                                                return imagecheck::coloursAreClose (
                                                    p, SvColours::editorTrackControlMeterClipping, 2);
                                            }) > 0,
                   c.hasClipping);
    }
}

TEST (VolumeKnobDrawing, TheDecibelTextShowsOnlyWhileTheMouseIsOver)
{
    const KnobColours colours;
    StoppedKnob k;
    k.knob.setValue (2.0, juce::dontSendNotification); // thumb at the right, away from the text

    auto whitePixels = [&]
    {
        const auto image = k.knob.createComponentSnapshot (k.knob.getLocalBounds(), true, 1.0f);
        // At gain 2 the thumb starts at column 182, so cutting the image at 150 keeps its pixels
        // out of the count.
        return imagecheck::countPixels (image.getClippedImage ({0, 0, 150, 20}),
                                        [] (juce::Colour p) { return p.getPerceivedBrightness() > 0.8f; });
    };

    EXPECT_FALSE (k.knob.isHovering());
    EXPECT_EQ (whitePixels(), 0);

    // No buttons and no clicks make this a plain hover; the same event serves for entering and
    // leaving.
    const auto event = makeKnobMouseEvent (k.knob, {100.0f, 10.0f}, {}, 0);
    k.knob.mouseEnter (event);
    EXPECT_TRUE (k.knob.isHovering());
    EXPECT_GT (whitePixels(), 15);

    k.knob.mouseExit (event);
    EXPECT_FALSE (k.knob.isHovering());
    EXPECT_EQ (whitePixels(), 0);
}
