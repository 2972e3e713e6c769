// The drop zone in sonivault-testhost, as the host shows it: Sonivault Dadi's demo window holds a
// drop zone for WAV files whose label (the zone itself draws nothing) shows its hint in the
// zone's area, and nothing of it shows outside that area.

#include "testhost_runs.h"

#include <common/sv_test_support.h>

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <string>

namespace
{
using namespace oehosttest;

/** The drop zone's area in Sonivault Dadi's demo window. */
const juce::Rectangle<int> dropZoneArea (420, 690, 170, 90);

/** Light pixels, the hint's text and its anti-aliased edges on the label's dark fill. */
int lightPixels (const juce::Image& shot, juce::Rectangle<int> area)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += shot.getPixelAt (x, y).getBrightness() > 0.6f ? 1 : 0;

    return count;
}

class DropZoneInTestHost : public ::testing::Test
{
protected:
    juce::Image screenshot (const juce::String& name,
                            const std::map<std::string, std::string>& environment = {})
    {
        const auto shotFile =
            svtest::getTestOutputFolder().getChildFile ("Sonivault_Dadi_drop_zone_" + name + ".png");
        return editorScreenshot (folder.get(), OE_SHELL_DADI_BUNDLE, shotFile, {}, environment);
    }

    svtest::TempFolder folder;
};

// The demo window against the same window without controls: the zone's label fills its area and
// shows the hint in the middle of it, and a ring of four pixels around the area is the window's
// own.
TEST_F (DropZoneInTestHost, TheDemoDropZoneShowsItsLabelInItsAreaOnly)
{
    if (!svtest::canStartVirtualDisplay())
        GTEST_SKIP() << "Xvfb is not installed";

    ASSERT_TRUE (svtest::getTestOutputFolder().createDirectory());
    const auto bare = demoWindowWithoutControls (folder / "instruments", "Sonivault Dadi");
    ASSERT_FALSE (bare.empty()) << "the demo content was not copied";

    const auto reference = screenshot ("without_controls", bare);
    const auto shot = screenshot ("demo");
    ASSERT_TRUE (reference.isValid() && shot.isValid());
    ASSERT_EQ (shot.getBounds(), demoWindowBounds);

    const auto inner = dropZoneArea.reduced (8);
    EXPECT_GT (countDifferingPixels (shot, reference, inner), inner.getWidth() * inner.getHeight() * 3 / 4)
        << "the label's background is not drawn";

    const auto middleRow = dropZoneArea.withSizeKeepingCentre (dropZoneArea.getWidth() - 16, 24);
    EXPECT_GT (lightPixels (shot, middleRow), 40) << "no hint text in the middle of the zone";
    EXPECT_EQ (lightPixels (shot, dropZoneArea.withHeight (20).reduced (8, 4)), 0) << "text above the middle";

    const auto ring = dropZoneArea.expanded (4);
    int outside = 0;

    for (const auto& side : {ring.withHeight (4), ring.withTop (ring.getBottom() - 4), ring.withWidth (4),
                             ring.withLeft (ring.getRight() - 4)})
        outside += countDifferingPixels (shot, reference, side);

    EXPECT_EQ (outside, 0) << "the drop zone draws outside its area";
}
} // namespace
