// Pictures of the user-content panel at three widths, written to the test output folder for a
// person to look at; the checks make sure each part was drawn where the layout put it.

#include "user_content_status_fixture.h"
#include <ui/image_checks.h>

#include <ui/sv_colour_scheme.h>

#include <gtest/gtest.h>

namespace
{
using ucstatus::StatusFixture;

int countInk (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    return imagecheck::countPixels (image.getClippedImage (area),
                                    [background] (juce::Colour c) { return c != background; });
}

/** Copies the shipped panel icon into this run's asset folder, which starts empty. */
void installStatusIcon()
{
    const juce::File assets (juce::SystemStats::getEnvironmentVariable ("SONIVAULT_ASSETS_DIR", {}));
    const auto target = assets.getChildFile ("status_bar");
    target.createDirectory();
    svtest::getRepositoryAssetsFolder()
        .getChildFile ("status_bar/analysis_icon.svg")
        .copyFileTo (target.getChildFile ("analysis_icon.svg"));
}

TEST (UserContentStatusScreenshotTest, ThePanelAt500700And900Pixels)
{
    installStatusIcon();

    for (const auto width : {500, 700, 900})
    {
        SCOPED_TRACE (width);
        StatusFixture f;
        const auto file = f.folder / "Drum Loops/Breaks/break_120bpm.wav";
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("audio");

        f.panel().setSize (width, 100);
        f.report (user_content::Analysing, 120, 20, 3, 4.0, file.getFullPathName());
        ASSERT_TRUE (f.panel().isVisible());

        const auto shot = f.panel().createComponentSnapshot (f.panel().getLocalBounds(), true, 1.0f);
        const auto outputFolder = svtest::getTestOutputFolder();
        outputFolder.createDirectory();
        {
            juce::FileOutputStream out (outputFolder.getChildFile ("user_content_status_" + juce::String (width) + ".png"));
            out.setPosition (0);
            out.truncate();
            ASSERT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (shot, out));
        }

        const auto background = SvColours::statusBarBg;
        auto& panel = f.panel();

        // The icon beside the text, drawn in the accent colour.
        EXPECT_GT (imagecheck::countPixels (shot.getClippedImage (panel.getTextArea().withWidth (60)),
                                            [] (juce::Colour c) { return c == SvColours::accent; }),
                   100);

        // Headline and progress line in the text column.
        EXPECT_GT (countInk (shot, panel.getTextColumn().withTrimmedBottom (32), background), 200);
        EXPECT_GT (countInk (shot, panel.getTextColumn().withTrimmedBottom (14).removeFromBottom (18), background), 100);

        // The speed buttons from 700 pixels, the hint only at 900.
        if (width >= 700)
        {
            EXPECT_GT (countInk (shot, panel.getFastButton().getBounds(), background), 100);
        }

        if (width == 900)
            EXPECT_GT (countInk (shot, panel.getHintArea().reduced (4), background), 200);
        else
            EXPECT_EQ (panel.getHintArea().getWidth() > 0 ? countInk (shot, panel.getHintArea(), background) : 0, 0);

        // The file line shows below the text only where "find out more" does not.
        const auto bottomRow = panel.getTextColumn().removeFromBottom (14);
        EXPECT_GT (countInk (shot, bottomRow, background), 20);
    }
}
} // namespace
