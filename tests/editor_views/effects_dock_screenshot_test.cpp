// Pictures of the effects dock, written to the test output folder for a person to look at:
// the empty dock, a dock with an equaliser and a reverb, and the dummy dock. Each test checks
// what its picture must show.

#include "effects_dock_test_support.h"

#include <common/sv_test_picture.h>

#include <ui/image_checks.h>
#include <ui/sv_custom_icons.h>

#include <gtest/gtest.h>

namespace
{
/** Copies the shipped files of an asset sub-folder into this run's asset folder. */
void installDockPictureAssets (const juce::String& subFolder, const juce::String& pattern)
{
    const juce::File assets (juce::SystemStats::getEnvironmentVariable ("SONIVAULT_ASSETS_DIR", {}));
    const auto target = assets.getChildFile (subFolder);
    ASSERT_TRUE (target.createDirectory());

    for (const auto& file : svtest::getRepositoryAssetsFolder().getChildFile (subFolder).findChildFiles (juce::File::findFiles, false, pattern))
        ASSERT_TRUE (file.copyFileTo (target.getChildFile (file.getFileName())));
}

int countDockPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    return imagecheck::countPixels (image.getClippedImage (area), [colour, tolerance] (juce::Colour p)
                                    { return imagecheck::coloursAreClose (p, colour, tolerance); });
}

const juce::Colour dockBackground (0xff3e3e3e), dockButtonFill (0xff565f66), dockButtonGlyph (0xfff0f0f0);

struct DockPictureFixture : public ::testing::Test
{
    DockPictureFixture()
    {
        session.tracks = { &track };
        services.undoManager = &session.undoManager;
        services.messageBus = &bus;
    }

    docktest::DockTestSession session;
    EditorTrack track { &session };
    SimpleMessageManager bus;
    AppServices services;
    docktest::RecordingLoopEditor editor;
};
} // namespace

TEST_F (DockPictureFixture, EmptyDockShowsAddEffectInTheMiddle)
{
    installDockPictureAssets ("icons_v5", "plus.svg");

    EffectsDock dock (services, editor, track);
    dock.setSize (900, 214);
    const auto picture = svtest::writeTestPicture (dock, "effects_dock_empty.png");
    ASSERT_TRUE (picture.isValid());

    // The button's outline and text in the light colour, centred; only the hide button besides.
    const auto button = dock.getAlsoAddButton().getBounds();
    EXPECT_EQ (button.getCentre(), juce::Point<int> (450, 107));
    const auto inkInButton = countDockPixels (picture, button, dockButtonGlyph, 30);
    EXPECT_GT (inkInButton, 80);
    EXPECT_EQ (countDockPixels (picture, { 0, 0, 370, 190 }, dockButtonGlyph, 30), 0);

    // The text group is centred: as much ink left of the middle as right of it, within reason.
    const auto left = countDockPixels (picture, button.withWidth (70), dockButtonGlyph, 60);
    const auto right = countDockPixels (picture, button.withTrimmedLeft (70), dockButtonGlyph, 60);
    EXPECT_NEAR ((double) left / (double) right, 1.0, 0.35);

    // The plus icon sits left of the text, in the same colour.
    auto* icons = SvCustomIcons::getInstance();
    ASSERT_NE (icons, nullptr);
    EXPECT_NE (icons->getDrawable (SvCustomIcons::getIconIdForName ("plus")), nullptr);
    EXPECT_GT (countDockPixels (picture, { button.getX() + 20, button.getY() + 5, 20, 20 }, dockButtonGlyph, 60), 10);

    EXPECT_TRUE (imagecheck::coloursAreClose (picture.getPixelAt (200, 100), dockBackground, 2));
    EXPECT_GT (countDockPixels (picture, dock.getHideButton().getBounds(), dockButtonFill, 2), 3000);
}

TEST_F (DockPictureFixture, EqualiserAndReverbSideBySide)
{
    installDockPictureAssets ("editor_effects/eq", "*.svg");
    installDockPictureAssets ("icons_v5", "plus.svg");

    docktest::addNamedEffect (track, "Eq", "_default");
    docktest::addNamedEffect (track, "REVERB1", "Warm Hall");
    EffectsDock dock (services, editor, track);
    dock.setSize (800, 214);
    dock.selectEffectEntry (track.getEffectEntry (0));

    ASSERT_EQ (dock.getContent().getWidth(), 406 + 5 + 274 + 5 + 30);
    const auto picture = svtest::writeTestPicture (dock, "effects_dock_eq_reverb.png");
    ASSERT_TRUE (picture.isValid());

    // The selected equaliser's frame in its orange, the reverb's in the border grey, the "+"
    // column after them; the content starts 5 pixels in, 4 down.
    const juce::Point<int> origin (5, 4);
    EXPECT_TRUE (imagecheck::coloursAreClose (picture.getPixelAt (origin.x + 200, origin.y + 1), juce::Colour (0xfff6a076), 2));
    EXPECT_TRUE (imagecheck::coloursAreClose (picture.getPixelAt (origin.x + 411 + 100, origin.y + 1), juce::Colour (0xff818181), 2));
    EXPECT_TRUE (imagecheck::coloursAreClose (picture.getPixelAt (origin.x + 408, origin.y + 100), dockBackground, 2));
    EXPECT_GT (countDockPixels (picture, { origin.x + 690, origin.y, 30, 195 }, dockButtonFill, 2), 4500);
    EXPECT_GT (countDockPixels (picture, { origin.x + 690, origin.y + 80, 30, 30 }, dockButtonGlyph, 10), 60);
    EXPECT_TRUE (imagecheck::coloursAreClose (picture.getPixelAt (origin.x + 730, origin.y + 100), dockBackground, 2));

    // Titles in the dark title colour: "Eq" for the default preset, the reverb's preset name.
    EXPECT_EQ (dock.getSlot (0)->getTitle(), "Eq");
    EXPECT_GT (countDockPixels (picture, { origin.x + 68, origin.y, 406 - 136, 19 }, juce::Colour (0xff3e3e3e), 40), 20);
    EXPECT_GT (countDockPixels (picture, { origin.x + 411 + 71, origin.y, 274 - 77, 19 }, juce::Colour (0xff3e3e3e), 40), 40);

    // The horizontal scroll bar runs under the content.
    EXPECT_EQ (dock.getViewport().getHorizontalScrollBar().getBounds().getY(), 195);
}

TEST_F (DockPictureFixture, DummyDockShowsItsHint)
{
    DummyEffectsDock dummy (services);
    dummy.setSize (900, 210);
    const auto picture = svtest::writeTestPicture (dummy, "effects_dock_dummy.png");
    ASSERT_TRUE (picture.isValid());

    const auto ink = imagecheck::countPixels (picture, [] (juce::Colour p)
                                              { return imagecheck::coloursAreClose (p, dockButtonFill, 12); });
    EXPECT_GT (ink, 800);

    // Centred: the text's ink lies around the middle row and column.
    int minX = 900, maxX = 0, minY = 210, maxY = 0;

    for (int y = 0; y < 210; ++y)
        for (int x = 0; x < 900; ++x)
            if (! imagecheck::coloursAreClose (picture.getPixelAt (x, y), dockBackground, 3))
            {
                minX = juce::jmin (minX, x);
                maxX = juce::jmax (maxX, x);
                minY = juce::jmin (minY, y);
                maxY = juce::jmax (maxY, y);
            }

    EXPECT_NEAR ((minX + maxX) / 2, 450, 6);
    EXPECT_NEAR ((minY + maxY) / 2, 105, 4);
}
