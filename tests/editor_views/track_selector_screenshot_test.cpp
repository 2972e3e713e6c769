// Pictures of the track strip, written to the test output folder for a person to look at: three
// rows (the first soloed, the second empty, the third selected with its play head), and the
// same strip with the drop marker of a reorder drag. Each test checks what its picture must show.

#include "track_selector_fixture.h"

#include <common/sv_test_picture.h>

#include <ui/image_checks.h>
#include <ui/sv_colour_scheme.h>

#include <gtest/gtest.h>

namespace
{
int countColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    return imagecheck::countPixels (image.getClippedImage (area), [colour] (juce::Colour p)
                                    { return imagecheck::coloursAreClose (p, colour, 8); });
}

EditorAudio::Ptr makeSineRender (double seconds)
{
    AudioProcessingSpec spec;
    spec.timebase = {44100.0, 120.0};
    auto audio = EditorAudio::create (2, juce::roundToInt (seconds * 44100.0), spec, localFile);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio->getNumSamples(); ++i)
            audio->getSamplesForWriting().setSample (c, i, 0.8f * (float)std::sin (i * 0.002) * (float)std::exp (-(i % 22050) / 8000.0));

    return audio;
}

class TrackStripPicture : public selectortest::TrackSelectorTest
{
protected:
    void SetUp() override
    {
        giveSource (0, "Kick Loop");
        giveSource (2, "Bass Loop");
        session->getDisplayedTracks().setFromText ("0 1 2");
        selector->setBounds (0, 0, 800, 54);
        selector->resized();
        session->addSoloIndex (0, true);
        selector->selectTrack (2);

        for (int i : {0, 2})
        {
            row (i).fullRender = makeSineRender (2.0);
            row (i).refreshButtons();
        }

        row (2).playCursorX = row (2).getWaveformArea().getWidth() / 3;
    }
};
} // namespace

TEST_F (TrackStripPicture, ThreeRowsShowTheSoloTheEmptyTrackAndTheSelectedOnesPlayHead)
{
    const auto picture = svtest::writeTestPicture (*selector, "track_selector_three_rows.png");
    ASSERT_TRUE (picture.isValid());

    // The play head: a 3-pixel bar over the third row's waveform.
    const auto head = row (2).getWaveformArea().translated (row (2).getX() + row (2).playCursorX - 1, 0)
                          .withWidth (3)
                          .withY (row (2).getY() + row (2).getWaveformArea().getY());
    EXPECT_GT (countColour (picture, head, SvColours::editorPlayCursor), head.getWidth() * head.getHeight() / 2);

    // Only the selected row has the selection border.
    const auto border = juce::Colour (SvColours::editorTrackControlSelectionBorder);
    EXPECT_GT (countColour (picture, row (2).getBounds().removeFromTop (3), border), 50);
    EXPECT_EQ (countColour (picture, row (0).getBounds().removeFromTop (2), border), 0);

    // The soloed track's solo button is lit; the empty row has no buttons.
    EXPECT_GT (countColour (picture, row (0).getSoloButton().getBounds() + row (0).getPosition(), SvColours::accent), 20);
    EXPECT_EQ (countColour (picture, row (1).getBounds(), SvColours::accent), 0);
}

TEST_F (TrackStripPicture, TheDropMarkerShowsWhereADraggedRowWouldLand)
{
    selector->itemDragMove ({"track_reorder", &row (2), {row (1).getX() + 5, 20}});
    ASSERT_TRUE (selector->isDropMarkerVisible());
    ASSERT_EQ (selector->getDropMarkerTrack(), 1);

    const auto picture = svtest::writeTestPicture (*selector, "track_selector_drop_marker.png");
    ASSERT_TRUE (picture.isValid());

    const juce::Rectangle<int> marker (row (1).getX() - 3, 0, 2, selector->getHeight());
    EXPECT_EQ (countColour (picture, marker, SvColours::editorTrackControlInsertIndicator),
               marker.getWidth() * marker.getHeight());

    selector->itemDragExit ({"track_reorder", &row (2), {0, 0}});
    const auto after = selector->createComponentSnapshot (selector->getLocalBounds(), true, 1.0f);
    EXPECT_LT (countColour (after, marker, SvColours::editorTrackControlInsertIndicator), marker.getHeight());
}
