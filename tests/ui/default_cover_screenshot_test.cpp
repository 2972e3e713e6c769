/*
 * Renders the default cover on the desktop, passes the picture through a PNG file and compares
 * single pixels with the artwork colours, before and after a scheme change. The SVG must be in the
 * asset folder and reloaded into its shared cache before the component is built. The colours are
 * global values in SvColours, so the test changes state that other code reads too.
 */
#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>
#include <foundation/sv_message_manager.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_remote_image.h>
#include <zel/zel_data_folders.h>

#include "colour_table_guard.h"

#include <gtest/gtest.h>

namespace
{
void installDefaultCoverArtwork()
{
    const auto asset = zel::getAssetFile ("transport", "default_cover.svg");
    // The folder has to exist before the copy, and the copy has to be done before reload() reads
    // the file.
    asset.getParentDirectory().createDirectory();
    svtest::getRepositoryAssetsFolder().getChildFile ("transport/default_cover.svg").copyFileTo (asset);
    DefaultCoverImage::CachedSvgData::getInstance().reload();
}

// Expects a component that is already on the desktop, since isShowing() stays false without a
// native window.
juce::Image snapshotOnScreen (juce::Component& window)
{
    window.setVisible (true);
    svtest::pumpMessagesUntil ([&] { return window.isShowing(); });
    svtest::pumpMessagesFor (200);
    return window.createComponentSnapshot (window.getLocalBounds());
}

juce::Image writeAndReadPng (const juce::Image& image, const juce::File& file)
{
    {
        // The inner scope closes the stream, so the whole file is on disk before it is read back.
        // The stream appends to an existing file, so each picture needs a fresh name.
        juce::FileOutputStream out (file);

        if (!out.openedOk() || !juce::PNGImageFormat().writeImageToStream (image, out))
            return {};
    }

    return juce::ImageFileFormat::loadFrom (file);
}
} // namespace

//==============================================================================
TEST (DefaultCoverScreenshot, ShowsTheArtworkAndTakesTheNewSchemeColours)
{
    svtest::ColourTableGuard colours;
    installDefaultCoverArtwork();
    const svtest::TempFolder folder;
    SimpleMessageManager bus;

    DefaultCoverImage cover (&bus, 0);
    cover.setBounds (0, 0, 128, 128);
    cover.addToDesktop (0);
    cover.setTopLeftPosition (40, 40);

    const auto before = writeAndReadPng (snapshotOnScreen (cover), folder / "default_cover.png");
    ASSERT_TRUE (before.isValid());
    EXPECT_EQ (before.getBounds(), juce::Rectangle<int> (0, 0, 128, 128));
    // (3, 3) lies near the corner, where only background shows; (64, 64) is the centre, which the
    // artwork covers.
    EXPECT_EQ (before.getPixelAt (3, 3), SvColours::defaultArtworkBg);
    EXPECT_EQ (before.getPixelAt (64, 64), SvColours::defaultArtworkFg);

    // What a scheme change does: new colour values, then message 3 on the bus.
    SvColours::defaultArtworkBg = juce::Colour (0xff203040);
    SvColours::defaultArtworkFg = juce::Colour (0xffffc708);
    bus.post<SimpleMessageManager::MessageNoContent<3>>();
    svtest::deliverPendingMessages();

    const auto after = writeAndReadPng (snapshotOnScreen (cover), folder / "default_cover_recoloured.png");
    ASSERT_TRUE (after.isValid());
    EXPECT_EQ (after.getPixelAt (3, 3), juce::Colour (0xff203040));
    EXPECT_EQ (after.getPixelAt (64, 64), juce::Colour (0xffffc708));

    cover.removeFromDesktop();
}
