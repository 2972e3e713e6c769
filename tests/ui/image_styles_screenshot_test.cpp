// One picture of every image style and of the default cover, on the virtual display, kept in the
// test output folder for a person to look at; the test checks that every tile got its image.

#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_drawable_image.h>
#include <ui/sv_image_resamplers.h>
#include <ui/sv_remote_image.h>
#include <zel/zel_data_folders.h>

#include "colour_table_guard.h"

#include <gtest/gtest.h>

namespace
{
/** A picture with enough in it to tell the styles apart: a diagonal gradient, a ring and a
    bar near each edge.
*/
juce::Image makeArtwork()
{
    // The picture is 4:3 while the tiles are square, so each style has to crop, fit or stretch it,
    // and the ring shows which.
    juce::Image image (juce::Image::ARGB, 400, 300, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe0623a), 0.0f, 0.0f, juce::Colour (0xff2a4f9a),
                                             400.0f, 300.0f, false));
    g.fillAll();
    g.setColour (juce::Colours::white);
    g.drawEllipse (130.0f, 80.0f, 140.0f, 140.0f, 14.0f);
    g.setColour (juce::Colour (0xffffc708));
    g.fillRect (0, 0, 400, 24);
    g.fillRect (0, 276, 400, 24);
    return image;
}

// Lays out twelve styled images and, in the place after them, the default cover. Captions, child
// bounds and the test's pixel checks share tileBounds, so they cannot drift apart.
class StylesPage : public juce::Component
{
public:
    static constexpr int tile = 120, gap = 10, perRow = 7;

    StylesPage (const juce::File& source, BackgroundImageCacheAndRescaler& cache)
    {
        for (int style = 0; style < 12; ++style)
        {
            auto* image = images.add (new SvDrawableImage (source, style, 0));
            // All images share one cache, passed by address; it has to outlive the page, so the
            // test declares it first.
            image->setImageCache (&cache);
            addAndMakeVisible (image);
        }

        addAndMakeVisible (cover);
        // Comes last because setSize calls resized, which places children that must already exist.
        // The result is 7 * 130 + 10 = 920 by 2 * 150 + 10 = 310.
        setSize (perRow * (tile + gap) + gap, 2 * (tile + gap + 20) + gap);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (SvColours::pageBg);
        g.setColour (SvColours::searchRowTextFg);
        g.setFont (13.0f);

        // The loop runs one past the images, so that the cover gets its caption.
        for (int i = 0; i <= images.size(); ++i)
            g.drawText (i < images.size() ? "style " + juce::String (i) : juce::String ("default cover"),
                        tileBounds (i).withY (tileBounds (i).getBottom()).withHeight (20),
                        juce::Justification::centred);
    }

    void resized() override
    {
        for (int i = 0; i < images.size(); ++i)
            images[i]->setBounds (tileBounds (i));

        cover.setBounds (tileBounds (images.size()));
    }

    juce::Rectangle<int> tileBounds (int index) const
    {
        // The extra 20 per row is room for the caption. Index 12, the cover, falls in column 5 of
        // row 1, at x = 10 + 5 * 130 = 660 and y = 10 + 150 = 160.
        return {gap + (index % perRow) * (tile + gap), gap + (index / perRow) * (tile + gap + 20), tile,
                tile};
    }

    // Meant for polling while messages are pumped; the cover is not asked.
    bool allReady() const
    {
        for (auto* image : images)
            if (image->getState() != SvDrawableImage::ready)
                return false;

        return true;
    }

    juce::OwnedArray<SvDrawableImage> images;
    DefaultCoverImage cover{nullptr, 0};
};
} // namespace

//==============================================================================
TEST (ImageStylesScreenshot, EveryStyleAndTheDefaultCoverOnTheVirtualDisplay)
{
    svtest::ColourTableGuard colours;
    const svtest::TempFolder folder;

    const auto asset = zel::getAssetFile ("transport", "default_cover.svg");
    asset.getParentDirectory().createDirectory();
    svtest::getRepositoryAssetsFolder().getChildFile ("transport/default_cover.svg").copyFileTo (asset);
    // The cover's data is cached, so it is reloaded after the file is in place and before the page
    // is built.
    DefaultCoverImage::CachedSvgData::getInstance().reload();

    const auto source = folder / "artwork.png";
    {
        juce::FileOutputStream out (source);
        // The enclosing scope closes the stream, so the file is complete before the images load
        // it.
        ASSERT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (makeArtwork(), out));
    }

    BackgroundImageCacheAndRescaler cache (folder / "resized_image_cache");
    StylesPage page (source, cache);
    page.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    page.setTopLeftPosition (20, 20);
    page.setVisible (true);

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return page.isShowing() && page.allReady(); }));
    svtest::pumpMessagesFor (200);

    // At scale 1 a snapshot pixel equals a page coordinate, which the checks below rely on.
    const auto shot = page.createComponentSnapshot (page.getLocalBounds(), true, 1.0f);
    const auto outputFolder = svtest::getTestOutputFolder();
    ASSERT_TRUE (outputFolder.createDirectory());
    const auto file = outputFolder.getChildFile ("image_styles.png");
    {
        // Deleted first because a FileOutputStream appends to an existing file, and the new
        // picture would land behind the old one.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (shot, out));
    }

    // Every tile shows its image: its centre is not the page behind it (style 6 is a dark,
    // blurred backdrop and style 10 an ellipse, both still covering the centre).
    for (int i = 0; i < 12; ++i)
    {
        const auto centre = page.tileBounds (i).getCentre();
        EXPECT_NE (shot.getPixelAt (centre.x, centre.y), SvColours::pageBg) << "style " << i;
        EXPECT_TRUE (page.images[i]->getImage().isValid()) << "style " << i;
    }

    // Three pixels in from the corner, the cover should show its plain background.
    const auto coverCorner = page.tileBounds (12).getTopLeft() + juce::Point<int> (3, 3);
    EXPECT_EQ (shot.getPixelAt (coverCorner.x, coverCorner.y), SvColours::defaultArtworkBg);
}
