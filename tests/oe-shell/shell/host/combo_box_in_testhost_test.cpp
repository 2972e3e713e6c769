// The combo box in sonivault-testhost, as the host shows it: each demo window's nested combo box
// drawn in its own area (its background and the chosen kit's text) and nothing of it outside.

#include "testhost_runs.h"

#include <common/sv_test_support.h>

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <string>

namespace
{
using namespace oehosttest;

struct ComboEdition
{
    const char* name;
    const char* bundle;
    juce::Rectangle<int> area;
};

const ComboEdition comboEditions[] = {{"Sonivault Ravu", OE_SHELL_RAVU_BUNDLE, {20, 490, 260, 28}},
                                      {"Sonivault Dadi", OE_SHELL_DADI_BUNDLE, {600, 220, 180, 28}}};

const juce::Colour comboBackground (0xff2a2c33);
const juce::Colour comboText (0xfff2e6d8);

/** A copy of the edition's demo content whose description stops before the window's controls;
    the environment that makes the plug-in load it. Empty when the copy failed. */
std::map<std::string, std::string> windowWithoutControls (const juce::File& instruments, const std::string& product)
{
    const auto demo = juce::File (juce::SystemStats::getEnvironmentVariable ("SONIVAULT_INSTRUMENTS_DIR", {}))
                          .getChildFile (product);
    const auto copy = instruments.getChildFile (product);

    if (!demo.isDirectory() || !instruments.createDirectory() || !demo.copyDirectoryTo (copy))
        return {};

    const auto description = copy.getChildFile ("interface.yaml");
    const auto text = description.loadFileAsString();
    const auto controls = text.indexOf ("\n  children:");

    if (controls < 0 || !description.replaceWithText (text.substring (0, controls + 1)))
        return {};

    return {{"SONIVAULT_INSTRUMENTS_DIR", instruments.getFullPathName().toStdString()}};
}

int pixelsAlike (const juce::Image& shot, juce::Rectangle<int> area, juce::Colour colour)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += alike (shot.getPixelAt (x, y), colour) ? 1 : 0;

    return count;
}

/** Pixels near the text colour, its anti-aliased edges included: light on the box's dark fill. */
int textPixels (const juce::Image& shot, juce::Rectangle<int> area)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += shot.getPixelAt (x, y).getBrightness() > 0.6f ? 1 : 0;

    return count;
}

int pixelsDiffering (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += alike (a.getPixelAt (x, y), b.getPixelAt (x, y)) ? 0 : 1;

    return count;
}

class ComboBoxInTestHost : public ::testing::TestWithParam<ComboEdition>
{
protected:
    juce::Image screenshot (const juce::String& name, const std::map<std::string, std::string>& environment = {})
    {
        const auto shotFile = svtest::getTestOutputFolder().getChildFile (
            juce::String (GetParam().name).replaceCharacter (' ', '_') + "_combo_box_" + name + ".png");
        shotFile.deleteFile();

        const auto run = runHost (folder.get(), GetParam().bundle,
                                  {"--seconds", "0.3", "--editor-screenshot", shotFile.getFullPathName()}, true,
                                  environment);
        EXPECT_EQ (run.exitCode, 0) << run.errors;
        EXPECT_TRUE (run.errors.isEmpty()) << run.errors;
        return juce::ImageFileFormat::loadFrom (shotFile);
    }

    svtest::TempFolder folder;
};

// The demo combo box against the same window without controls: its rounded background fills
// most of its area, the chosen kit's text shows in its colour, and every pixel of a ring around
// the area is the window's own.
TEST_P (ComboBoxInTestHost, TheDemoComboBoxDrawsTheChosenKitInItsAreaOnly)
{
    if (!svtest::canStartVirtualDisplay())
        GTEST_SKIP() << "Xvfb is not installed";

    ASSERT_TRUE (svtest::getTestOutputFolder().createDirectory());
    const auto bare = windowWithoutControls (folder / "instruments", GetParam().name);
    ASSERT_FALSE (bare.empty()) << "the demo content was not copied";

    const auto reference = screenshot ("without_controls", bare);
    const auto shot = screenshot ("demo");
    ASSERT_TRUE (reference.isValid() && shot.isValid());
    ASSERT_EQ (shot.getBounds(), demoWindowBounds);

    const auto area = GetParam().area;
    EXPECT_GT (pixelsAlike (shot, area, comboBackground), area.getWidth() * area.getHeight() / 2)
        << "the box's background is not drawn";
    // The chosen kit's name stands in the left half (the arrows sit at the right end).
    const auto textHalf = area.withWidth (area.getWidth() / 2);
    EXPECT_GT (pixelsAlike (shot, textHalf, comboText), 0) << "no text in the box's colour";
    EXPECT_GT (textPixels (shot, textHalf), 20) << "no text in the box";

    const auto ring = area.expanded (4);
    int outside = 0;

    for (const auto& side : {ring.withHeight (4), ring.withTop (ring.getBottom() - 4), ring.withWidth (4),
                             ring.withLeft (ring.getRight() - 4)})
        outside += pixelsDiffering (shot, reference, side);

    EXPECT_EQ (outside, 0) << "the combo box draws outside its area";
}

INSTANTIATE_TEST_SUITE_P (BothEditions, ComboBoxInTestHost, ::testing::ValuesIn (comboEditions),
                          [] (const auto& testCase) {
                              return juce::String (testCase.param.name).removeCharacters (" ").toStdString();
                          });
} // namespace
