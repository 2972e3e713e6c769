// The tag browser and the tag editor in sonivault-testhost, as the host shows Sonivault Dadi's demo
// window: the browser's tags under their group headers in two columns with its picked tag lit, the
// editor's removable tags on its background in the two rows it grew to, and nothing of either
// outside its area.

#include "testhost_runs.h"

#include <common/sv_test_support.h>

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

namespace
{
using namespace oehosttest;

const juce::Rectangle<int> browserArea (20, 600, 380, 180);
const juce::Rectangle<int> editorArea (420, 600, 360, 70);

const juce::Colour panel (0xff2a2c33);
const juce::Colour tagBody (0xff3a3d48);
const juce::Colour pickedBody (0xffe0a458);
const juce::Colour headerText (0xff40c7b8);

int pixelsAlike (const juce::Image& shot, juce::Rectangle<int> area, juce::Colour colour)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += alike (shot.getPixelAt (x, y), colour) ? 1 : 0;

    return count;
}

/** Pixels with the header text's hue, its anti-aliased edges included: green-blue well above red. */
int headerPixels (const juce::Image& shot, juce::Rectangle<int> area)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto pixel = shot.getPixelAt (x, y);
            count += pixel.getGreen() > pixel.getRed() + 40 && pixel.getBlue() > pixel.getRed() + 40 ? 1 : 0;
        }

    return count;
}

/** The pixels of a ring 4 pixels wide around the area that differ from the reference. */
int ringDiffering (const juce::Image& shot, const juce::Image& reference, juce::Rectangle<int> area)
{
    const auto ring = area.expanded (4);
    int outside = 0;

    for (const auto& side : {ring.withHeight (4), ring.withTop (ring.getBottom() - 4), ring.withWidth (4),
                             ring.withLeft (ring.getRight() - 4)})
        outside += countDifferingPixels (shot, reference, side);

    return outside;
}
} // namespace

TEST (TagControlsInTestHost, TheDemoBrowserAndEditorDrawTheirTagsInTheirAreasOnly)
{
    if (!svtest::canStartVirtualDisplay())
        GTEST_SKIP() << "Xvfb is not installed";

    svtest::TempFolder folder;
    ASSERT_TRUE (svtest::getTestOutputFolder().createDirectory());
    const auto bare = demoWindowWithoutControls (folder / "instruments", "Sonivault Dadi");
    ASSERT_FALSE (bare.empty()) << "the demo content was not copied";

    const auto output = svtest::getTestOutputFolder();
    const auto reference = editorScreenshot (folder.get(), OE_SHELL_DADI_BUNDLE,
                                             output.getChildFile ("Sonivault_Dadi_tags_without_controls.png"), {},
                                             bare);
    const auto shot =
        editorScreenshot (folder.get(), OE_SHELL_DADI_BUNDLE, output.getChildFile ("Sonivault_Dadi_tags.png"));
    ASSERT_TRUE (reference.isValid() && shot.isValid());
    ASSERT_EQ (shot.getBounds(), demoWindowBounds);

    // The browser: its panel, its tags, the picked one (Kick) lit, and a header atop each of its
    // three columns (Drums, Tones, Mood: the two rows of a group's last tag end the column).
    const auto browserArea2 = browserArea.reduced (2);
    EXPECT_GT (pixelsAlike (shot, browserArea2, panel), browserArea.getWidth() * browserArea.getHeight() / 3)
        << "the browser's background is not drawn";
    EXPECT_GT (pixelsAlike (shot, browserArea2, tagBody), 600) << "no tags in the browser";
    EXPECT_GT (pixelsAlike (shot, browserArea2, pickedBody), 300) << "the picked tag is not lit";
    for (int column = 0; column < 3; ++column)
    {
        const auto third = browserArea.getWidth() / 3;
        const auto top = browserArea.withX (browserArea.getX() + column * third).withWidth (third).withHeight (26);
        EXPECT_GT (headerPixels (shot, top), 20) << "no group header atop column " << column;
        EXPECT_EQ (headerPixels (shot, top.withY (top.getBottom()).withBottom (browserArea.getBottom())), 0)
            << "a group header below the top of column " << column;
    }
    EXPECT_EQ (pixelsAlike (reference, browserArea2, pickedBody), 0) << "the lit tag's colour is the window's own";

    // The editor: its panel and its tags, each with its "X".
    EXPECT_GT (pixelsAlike (shot, editorArea.reduced (2), panel), 1000) << "the editor's background is not drawn";
    EXPECT_GT (pixelsAlike (shot, editorArea, tagBody), 4 * 300) << "the editor's tags are not drawn";
    // Its five tags fill more than its declared row (30 pixels: tags 22 high, a border of 4): it
    // grew by a second row, which shows the last of them.
    EXPECT_GT (pixelsAlike (shot, editorArea.withTrimmedTop (32).withHeight (26), tagBody), 300)
        << "the editor did not grow by a row";

    EXPECT_EQ (ringDiffering (shot, reference, browserArea), 0) << "the browser draws outside its area";
    EXPECT_EQ (ringDiffering (shot, reference, editorArea), 0) << "the editor draws outside its area";
}
