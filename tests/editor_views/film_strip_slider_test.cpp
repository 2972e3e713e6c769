// The film strip knob: which frame of its strip it shows and where, the strips it cannot draw,
// the shared picture cache, its binding to the effect value and the double click that restores
// the value's default.

#include "skinned_control_test_support.h"

#include <common/sv_test_support.h>

#include <editor_views/film_strip_slider.h>

#include <gtest/gtest.h>

namespace
{
/** An effect value on a tree of its own, with an undo manager. */
struct FilmStripValueFixture
{
    juce::UndoManager undo;
    juce::ValueTree state{"Test"};
    EffectValue value{"amount", "Amount", state, &undo, {}, false};
};
} // namespace

TEST (FilmStripSlider, ShowsTheFrameOfItsPositionCentredAtHalfSizeAndDrawsNothingItCannot)
{
    skintest::PictureFolder folder;
    const auto tall =
        skintest::writeFilmStrip (folder / "tall.png", 100, 6400, 100); // 64 frames of 50 points
    const auto single = skintest::writeFilmStrip (folder / "single.png", 100, 100, 100); // one frame
    const auto shortStrip = skintest::writeFilmStrip (folder / "short.png", 100, 60, 60);
    const auto missing = folder / "missing.png";

    struct Case
    {
        const char* what;
        juce::File strip;
        int frameSize;
        double position;
        int frames;
        int frame; // -1: nothing drawn
    };

    const Case cases[] = {
        {"64 frames at the maximum", tall, 50, 1.0, 64, 63},
        {"64 frames at the minimum", tall, 50, 0.0, 64, 0},
        {"64 frames in the middle (31.5 rounds up)", tall, 50, 0.5, 64, 32},
        {"64 frames just below the middle", tall, 50, 0.49, 64, 31},
        {"a one-frame strip", single, 50, 0.8, 1, 0},
        {"frame size 0", tall, 0, 1.0, 0, -1},
        {"a strip shorter than one frame", shortStrip, 50, 1.0, 0, -1},
        {"a missing file", missing, 50, 1.0, 0, -1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FilmStripValueFixture f;
        f.value.setNormalisedValue (c.position);
        FilmStripSlider knob ("knob", &f.value, c.strip.getFullPathName(), c.frameSize, &f.undo);
        knob.setSize (61, 61); // odd: the centring divides in whole pixels

        EXPECT_EQ (knob.getNumFrames(), c.frames);
        EXPECT_EQ (knob.getFrameIndex(), c.frame);
        EXPECT_EQ (knob.getImage().isNull(), c.strip == missing);

        const auto shot = knob.createComponentSnapshot (knob.getLocalBounds(), true, 1.0f);
        const auto opaque =
            imagecheck::countPixels (shot, [] (juce::Colour p) { return p.getAlpha() == 255; });

        if (c.frame < 0)
        {
            EXPECT_EQ (imagecheck::getInkBounds (shot), juce::Rectangle<int>());
            continue;
        }

        // Half of a 100 x 100 frame, at (61 - 50) / 2 = 5 on both axes, all of it in the frame's colour.
        EXPECT_EQ (imagecheck::getInkBounds (shot), juce::Rectangle<int> (5, 5, 50, 50));
        EXPECT_EQ (opaque, 50 * 50);
        const auto expected = skintest::frameColour (c.frame);
        const auto inFrameColour = imagecheck::countPixels (
            shot, [expected] (juce::Colour p) { return imagecheck::coloursAreClose (p, expected, 2); });
        EXPECT_EQ (inFrameColour, 50 * 50);
    }
}

TEST (FilmStripSlider, SizesFollowTheFramesMadeForTwiceThePoints)
{
    skintest::PictureFolder folder;
    const auto strip = skintest::writeFilmStrip (folder / "knob.png", 100, 6400, 100);
    FilmStripValueFixture f;
    FilmStripSlider knob ("amount", &f.value, strip.getFullPathName(), 50, &f.undo);

    EXPECT_EQ (knob.getImage().getBounds(), juce::Rectangle<int> (0, 0, 100, 6400));
    EXPECT_EQ (knob.getFrameHeight(), 100);
    EXPECT_EQ (knob.getName(), "amount");
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_FALSE (knob.isTextBoxEditable());
    EXPECT_EQ (knob.getMinimum(), 0.0);
    EXPECT_EQ (knob.getMaximum(), 1.0);
    EXPECT_EQ (knob.getInterval(), 0.0);
}

TEST (FilmStripSlider, StripsAreSharedThroughTheImageCacheByPath)
{
    skintest::PictureFolder folder;
    const auto strip = skintest::writeFilmStrip (folder / "shared.png", 20, 40, 20);
    FilmStripValueFixture f;
    FilmStripSlider first ("a", &f.value, strip.getFullPathName(), 10, &f.undo);

    // A second knob on the same path gets the decoded picture, not the file read again.
    ASSERT_TRUE (strip.deleteFile());
    FilmStripSlider second ("b", &f.value, strip.getFullPathName(), 10, &f.undo);
    EXPECT_EQ (second.getImage(), first.getImage());
    EXPECT_EQ (juce::ImageCache::getFromHashCode (strip.getFullPathName().hashCode64()), first.getImage());

    // A file that could not be read is not remembered as missing.
    const auto late = folder / "late.png";
    EXPECT_TRUE (loadEffectSkinImage (late.getFullPathName()).isNull());
    skintest::writeFilmStrip (late, 20, 20, 20);
    EXPECT_TRUE (loadEffectSkinImage (late.getFullPathName()).isValid());
    EXPECT_TRUE (loadEffectSkinImage ({}).isNull());
}

TEST (FilmStripSlider, FollowsAndWritesItsValue)
{
    FilmStripValueFixture f;
    FilmStripSlider knob ("knob", &f.value, {}, 50, &f.undo);

    f.value.setNormalisedValue (0.25);
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.25);

    knob.setValue (0.75, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (f.value.getNormalisedValue(), 0.75);
}

TEST (FilmStripSlider, DoubleClickWritesTheDefaultOrTheMinimumWhenThereIsNone)
{
    struct Case
    {
        float defaultPosition;
        double expected;
    };

    for (const auto& c : {Case{-1.0f, 0.0}, Case{0.5f, 0.5}, Case{0.0f, 0.0}})
    {
        SCOPED_TRACE (c.defaultPosition);
        FilmStripValueFixture f;
        f.value.setDefaultValue (c.defaultPosition);
        f.value.setNormalisedValue (0.7);
        FilmStripSlider knob ("knob", &f.value, {}, 50, &f.undo);
        knob.setSize (50, 50);

        skintest::doubleClickKnob (knob);
        EXPECT_DOUBLE_EQ ((double)f.value.getValueObject().getValue(), c.expected) << "the stored position";
        EXPECT_DOUBLE_EQ (knob.getValue(), c.expected);
    }
}
