// A picture of the skinned effect controls drawn from pictures this test makes: a film strip
// knob at its minimum, middle and maximum and a four-image switch off, on and hovered, written
// to the test output folder for a person to look at; the test checks what the picture must show.

#include "skinned_control_test_support.h"

#include <common/sv_test_support.h>

#include <editor_views/film_strip_slider.h>
#include <editor_views/four_image_button.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr int stripFrames = 64;
constexpr float pointerFrom = -2.35619449f; // 7:30 o'clock
constexpr float pointerSweep = 4.71238898f; // to 4:30 o'clock, clockwise
const juce::Colour sheetColour (0xff414141), knobBody (0xff2a2a2a), knobArc (0xffffa069);
const juce::Colour switchOff (0xff3a3a3a), switchOn (0xffe07020), switchOnHover (0xfff09850),
    switchOffHover (0xff555555);

float pointerAngle (int frame)
{
    return pointerFrom + pointerSweep * (float)frame / (float)(stripFrames - 1);
}

/** A point on a frame's pointer, at a fraction of the knob face's size from its centre (the
    pointer ends at 0.36), in a face of the given size at the origin.
*/
juce::Point<float> pointerPoint (int frame, float faceSize, float fraction = 0.36f)
{
    const auto centre = faceSize / 2.0f;
    const auto radius = faceSize * fraction;
    const auto angle = pointerAngle (frame);
    return {centre + std::sin (angle) * radius, centre - std::cos (angle) * radius};
}

/** One knob face of the strip at twice the size it shows: a dark body, the value arc and a
    white pointer.
*/
void drawKnobFrame (juce::Graphics& g, int frame)
{
    constexpr float size = 100.0f;
    g.setColour (knobBody);
    g.fillEllipse (6.0f, 6.0f, size - 12.0f, size - 12.0f);

    juce::Path arc;
    arc.addCentredArc (size / 2.0f, size / 2.0f, 46.0f, 46.0f, 0.0f, pointerFrom, pointerAngle (frame), true);
    g.setColour (knobArc);
    g.strokePath (arc, juce::PathStrokeType (4.0f));

    const auto tip = pointerPoint (frame, size);
    g.setColour (juce::Colours::white);
    g.drawLine ({{size / 2.0f, size / 2.0f}, tip}, 8.0f);
}

/** A switch face at twice the size it shows: a rounded body with a white dot at the left when
    off and at the right when on.
*/
juce::Image makeSwitchFace (juce::Colour body, bool on)
{
    auto image = imagecheck::makeClearImage (96, 48);
    juce::Graphics g (image);
    g.setColour (body);
    g.fillRoundedRectangle (0.0f, 0.0f, 96.0f, 48.0f, 12.0f);
    g.setColour (juce::Colours::white);
    g.fillEllipse (on ? 60.0f : 12.0f, 12.0f, 24.0f, 24.0f);
    return image;
}
} // namespace

TEST (SkinnedControlsScreenshot, FilmStripKnobAndFourImageSwitchInTheirStates)
{
    skintest::PictureFolder folder;
    const auto strip =
        skintest::writeFilmStrip (folder / "knob.png", 100, 100 * stripFrames, 100, drawKnobFrame);

    struct Face
    {
        const char* file;
        juce::Colour body;
        bool on;
    };

    for (const auto& face : {Face{"on.png", switchOn, true}, Face{"on_hover.png", switchOnHover, true},
                             Face{"off.png", switchOff, false}, Face{"off_hover.png", switchOffHover, false}})
        skintest::writePng (folder / face.file, makeSwitchFace (face.body, face.on));

    juce::UndoManager undo;
    juce::ValueTree state ("Test");
    EffectValue amount ("amount", "Amount", state, &undo, {}, false);
    EffectValue presence ("presence", "Presence", state, &undo, {}, false);

    FilmStripSlider knob ("amount", &amount, strip.getFullPathName(), 50, &undo);
    knob.setSize (60, 60);
    FourImageButton button ("Presence", presence, (folder / "on.png").getFullPathName(),
                            (folder / "on_hover.png").getFullPathName(),
                            (folder / "off.png").getFullPathName(),
                            (folder / "off_hover.png").getFullPathName(), &undo);
    button.setSize (48, 24);

    // The sheet: three knobs at x 10, 80, 150 and three switches at x 230, 290, 350.
    auto sheet = imagecheck::makeClearImage (410, 80);
    {
        juce::Graphics g (sheet);
        g.fillAll (sheetColour);

        const double positions[] = {0.0, 0.5, 1.0};

        for (int i = 0; i < 3; ++i)
        {
            amount.setNormalisedValue (positions[i]);
            g.drawImageAt (knob.createComponentSnapshot (knob.getLocalBounds(), true, 1.0f), 10 + 70 * i, 10);
        }

        struct SwitchShot
        {
            bool on, hovered;
        };

        const SwitchShot switches[] = {{false, false}, {true, false}, {true, true}};

        for (int i = 0; i < 3; ++i)
        {
            presence.getValueObject().setValue (switches[i].on);
            svtest::deliverPendingMessages(); // the switch follows its value
            ASSERT_EQ (button.getToggleState(), switches[i].on);

            juce::Graphics::ScopedSaveState save (g);
            g.setOrigin (230 + 60 * i, 28);
            button.paintButton (g, switches[i].hovered, false);
        }
    }

    const auto outputFolder = svtest::getTestOutputFolder();
    ASSERT_TRUE (outputFolder.createDirectory());
    const auto file = outputFolder.getChildFile ("skinned_controls.png");
    skintest::writePng (file, sheet);

    const auto written = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (written.isValid());
    ASSERT_EQ (written.getBounds(), juce::Rectangle<int> (0, 0, 410, 80));

    // Each knob's pointer lies where its frame's does (frames 0, 32 and 63 at half size, centred
    // at 5, 5 in the knob), and not where the other knobs' pointers lie.
    const int frames[] = {0, 32, 63};
    auto whiteNear = [&written] (juce::Point<float> at)
    {
        const auto area =
            juce::Rectangle<int> (juce::roundToInt (at.x) - 2, juce::roundToInt (at.y) - 2, 5, 5);
        return imagecheck::countPixels (
            written.getClippedImage (area),
            [] (juce::Colour p) { return imagecheck::coloursAreClose (p, juce::Colours::white, 30); });
    };

    for (int knobIndex = 0; knobIndex < 3; ++knobIndex)
        for (int frameIndex = 0; frameIndex < 3; ++frameIndex)
        {
            const auto onPointer = pointerPoint (frames[frameIndex], 50.0f, 0.28f)
                                       .translated (10.0f + 70.0f * knobIndex + 5.0f, 15.0f);

            if (knobIndex == frameIndex)
                EXPECT_GT (whiteNear (onPointer), 8) << "knob " << knobIndex;
            else
                EXPECT_EQ (whiteNear (onPointer), 0)
                    << "knob " << knobIndex << " at frame " << frames[frameIndex];
        }

    // The value arc is absent at the minimum and runs all the way round at the maximum.
    auto arcPixels = [&written] (int knobIndex)
    {
        return imagecheck::countPixels (written.getClippedImage ({10 + 70 * knobIndex, 10, 60, 60}),
                                        [] (juce::Colour p)
                                        { return imagecheck::coloursAreClose (p, knobArc, 30); });
    };
    EXPECT_LT (arcPixels (0), 10);
    EXPECT_GT (arcPixels (1), 40);
    EXPECT_GT (arcPixels (2), arcPixels (1) * 3 / 2);

    // The switches: off, on and on while hovered, each with its dot at the side of its state.
    const struct
    {
        int x;
        juce::Colour body;
        int dotX;
    } expected[] = {{230, switchOff, 230 + 12}, {290, switchOn, 290 + 36}, {350, switchOnHover, 350 + 36}};

    for (const auto& e : expected)
    {
        EXPECT_TRUE (imagecheck::coloursAreClose (written.getPixelAt (e.x + 24, 40), e.body, 3)) << e.x;
        EXPECT_TRUE (imagecheck::coloursAreClose (written.getPixelAt (e.dotX, 40), juce::Colours::white, 10))
            << e.x;
    }
}
