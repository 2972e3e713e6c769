// One picture of the volume control at unity gain while a loud peak plays and the mouse is over
// it, written to the test output folder for a person to look at; the test checks the parts that
// picture must show.

#include <ui/image_checks.h>

#include <auditionplayer/sv_volume_knob.h>
#include <common/sv_test_support.h>
#include <ui/sv_colour_scheme.h>

#include <gtest/gtest.h>

TEST (VolumeKnobScreenshot, UnityGainWithALoudPeakAndTheDecibelText)
{
    VolumeKnob knob ("volume");
    knob.stopTimer();
    knob.setBounds (0, 0, 240, 24);

    knob.raisePeak (1.5f);
    knob.timerCallback();

    knob.mouseEnter (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {120.0f, 12.0f}, {},
                                       0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &knob, &knob, juce::Time (1000),
                                       {120.0f, 12.0f}, juce::Time (1000), 0, false));

    const auto shot = knob.createComponentSnapshot (knob.getLocalBounds(), true, 1.0f);

    const auto outputFolder = svtest::getTestOutputFolder();
    ASSERT_TRUE (outputFolder.createDirectory());
    const auto file = outputFolder.getChildFile ("volume_knob.png");
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (shot, out));
    }

    const auto written = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (written.isValid());
    EXPECT_EQ (written.getBounds(), knob.getLocalBounds());

    auto near = [&] (int x, int y, juce::Colour colour)
    { return imagecheck::coloursAreClose (written.getPixelAt (x, y), colour, 3); };

    // Unity is at 240 / sqrt 2 = 170, a peak of 1.5 reaches 240 x sqrt 0.75 = 208.
    EXPECT_TRUE (near (100, 20, SvColours::editorTrackControlMeterNormal));
    EXPECT_TRUE (near (190, 20, SvColours::editorTrackControlMeterClipping));
    EXPECT_TRUE (near (220, 20, SvColours::editorTrackControlVolumeBg));

    // The thumb, 22 across, starts at 218 x 0.7071 = 154: its middle is over the red-free bar.
    const auto thumbMiddle = written.getPixelAt (165, 11);
    EXPECT_FALSE (imagecheck::coloursAreClose (thumbMiddle, SvColours::editorTrackControlMeterNormal, 3));
    EXPECT_GT (thumbMiddle.getPerceivedBrightness(),
               SvColours::editorTrackControlMeterNormal.getPerceivedBrightness());

    // "0.0 dB" in white at the left.
    EXPECT_GT (imagecheck::countPixels (written.getClippedImage ({0, 0, 60, 24}),
                                        [] (juce::Colour p) { return p.getPerceivedBrightness() > 0.9f; }),
               15);
    EXPECT_EQ (VolumeKnob::gainToDecibelText (knob.getValue()), "0.0 dB");
}
