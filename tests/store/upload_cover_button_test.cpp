// The edit overlay of an own collection's cover: the white pencil kept in proportion and centred
// within its margins, clicks passing through to the cover beneath, and no icon without its file.

#include <store/sv_upload_cover_button.h>

#include <common/sv_test_support.h>
#include <ui/desktop_snapshot.h>
#include <ui/image_checks.h>
#include <zel/zel_data_folders.h>

#include <gtest/gtest.h>

namespace
{
/** Puts the repository's icon where the overlay looks for it, and takes it away again. */
class InstalledEditCoverIcon
{
public:
    InstalledEditCoverIcon()
    {
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (
            svtest::getRepositoryAssetsFolder().getChildFile ("collections/editCover.svg").copyFileTo (file));
    }

    ~InstalledEditCoverIcon() { file.deleteFile(); }

private:
    const juce::File file = zel::getAssetFile ("collections", "editCover.svg");
};

juce::Image paintIntoClearImage (juce::Component& component)
{
    auto image = imagecheck::makeClearImage (component.getWidth(), component.getHeight());
    juce::Graphics g (image);
    component.paintEntireComponent (g, false);
    return image;
}
} // namespace

//==============================================================================
TEST (UploadCoverButton, DrawsTheIconWhiteCentredWithinItsMarginsInProportion)
{
    const InstalledEditCoverIcon icon;

    for (const auto size :
         {juce::Point<int> (122, 122), juce::Point<int> (100, 60), juce::Point<int> (60, 100)})
    {
        SCOPED_TRACE (size.toString());
        UploadCoverButton button;
        ASSERT_NE (button.getIcon(), nullptr);
        button.setSize (size.x, size.y);

        const auto image = paintIntoClearImage (button);
        const auto ink = imagecheck::getInkBounds (image);
        const auto allowed = button.getLocalBounds().reduced (UploadCoverButton::iconMargin);

        ASSERT_FALSE (ink.isEmpty());
        EXPECT_TRUE (allowed.contains (ink)) << ink.toString() << " outside " << allowed.toString();

        // The icon is square: in a long area it fills the short side and sits in the middle.
        const auto side = juce::jmin (allowed.getWidth(), allowed.getHeight());
        EXPECT_GE (juce::jmax (ink.getWidth(), ink.getHeight()), side * 3 / 4);
        EXPECT_NEAR (ink.getCentreX(), allowed.getCentreX(), 3);
        EXPECT_NEAR (ink.getCentreY(), allowed.getCentreY(), 3);

        // The drawing's black became white: every well-covered pixel is white.
        EXPECT_EQ (imagecheck::countPixels (image,
                                            [] (juce::Colour c)
                                            {
                                                return c.getAlpha() > 128 &&
                                                       !imagecheck::coloursAreClose (
                                                           c.withAlpha ((juce::uint8)255),
                                                           juce::Colours::white, 16);
                                            }),
                   0);
    }
}

TEST (UploadCoverButton, ScreenshotOverACover)
{
    const InstalledEditCoverIcon icon;

    // As the edit dialog shows it: 50 pixels in from the edges of a 222-pixel cover.
    struct Cover : public juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff4a5968)); }
    } cover;

    UploadCoverButton button;
    cover.setBounds (40, 40, 222, 222);
    cover.addAndMakeVisible (button);
    button.setBounds (cover.getLocalBounds().reduced (50));

    const auto shot = svtest::snapshotOnDesktop (cover, "upload_cover_button.png");
    ASSERT_TRUE (shot.isValid());
    EXPECT_EQ (shot.getPixelAt (10, 10), juce::Colour (0xff4a5968));
    EXPECT_GT (imagecheck::countPixels (shot, [] (juce::Colour c) { return c == juce::Colours::white; }),
               200);
    EXPECT_EQ (imagecheck::countPixels (shot.getClippedImage ({0, 0, 222, 54}),
                                        [] (juce::Colour c) { return c != juce::Colour (0xff4a5968); }),
               0)
        << "nothing drawn above the overlay's area";
}

TEST (UploadCoverButton, ClicksGoToTheCoverBeneath)
{
    const InstalledEditCoverIcon icon;
    juce::Component cover;
    UploadCoverButton button;
    cover.setSize (222, 222);
    cover.setVisible (true);
    cover.addAndMakeVisible (button);
    button.setBounds (50, 50, 122, 122);

    EXPECT_EQ (cover.getComponentAt (111, 111), &cover);
    EXPECT_EQ (cover.getComponentAt (55, 55), &cover);
}

TEST (UploadCoverButton, WithoutItsIconFileDrawsNothing)
{
    zel::getAssetFile ("collections", "editCover.svg").deleteFile();
    UploadCoverButton button;
    button.setSize (100, 100);

    EXPECT_EQ (button.getIcon(), nullptr);
    EXPECT_TRUE (imagecheck::isBlank (paintIntoClearImage (button)));
}
