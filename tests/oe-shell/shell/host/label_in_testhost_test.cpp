// The demo window's label in sonivault-testhost, as the host shows it: drawn in its own area of
// the window (its background and its text), nothing of it outside that area, and its text
// following the instrument value it is bound to.

#include "testhost_runs.h"

#include <common/sv_test_support.h>

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <string>

namespace
{
using namespace oehosttest;

struct LabelEdition
{
    const char* name;
    const char* bundle;
};

const LabelEdition labelEditions[] = {{"Sonivault Ravu", OE_SHELL_RAVU_BUNDLE},
                                      {"Sonivault Dadi", OE_SHELL_DADI_BUNDLE}};

/** The label's area in both demo windows, and the colour of its text. */
const juce::Rectangle<int> labelArea (130, 16, 300, 30);
const juce::Colour labelText (0xfff2e6d8);

/** A copy of the edition's demo content whose description stops before the window's controls;
    the environment that makes the plug-in load it. Empty when the copy failed. */
std::map<std::string, std::string> windowWithoutControls (const juce::File& instruments,
                                                          const std::string& product)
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

int pixelsDiffering (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += alike (a.getPixelAt (x, y), b.getPixelAt (x, y)) ? 0 : 1;

    return count;
}

class LabelInTestHost : public ::testing::TestWithParam<LabelEdition>
{
protected:
    /** The editor's screenshot after a short run with the options. */
    juce::Image screenshot (const juce::String& name, const juce::StringArray& options,
                            const std::map<std::string, std::string>& environment = {})
    {
        const auto shotFile = svtest::getTestOutputFolder().getChildFile (
            juce::String (GetParam().name).replaceCharacter (' ', '_') + "_label_" + name + ".png");
        shotFile.deleteFile();

        auto arguments =
            juce::StringArray{"--seconds", "0.3", "--editor-screenshot", shotFile.getFullPathName()};
        arguments.addArray (options);
        const auto run = runHost (folder.get(), GetParam().bundle, arguments, true, environment);
        EXPECT_EQ (run.exitCode, 0) << run.errors;
        EXPECT_TRUE (run.errors.isEmpty()) << run.errors;
        return juce::ImageFileFormat::loadFrom (shotFile);
    }

    svtest::TempFolder folder;
};

// The demo label against the same window without controls: it draws inside its area (the text in
// its colour among its own background) and leaves every pixel around that area as it was.
TEST_P (LabelInTestHost, TheDemoLabelDrawsItsTextInItsAreaOnly)
{
    if (!juce::File ("/usr/bin/xvfb-run").existsAsFile())
        GTEST_SKIP() << "xvfb-run is not installed";

    ASSERT_TRUE (svtest::getTestOutputFolder().createDirectory());
    const auto bare = windowWithoutControls (folder / "instruments", GetParam().name);
    ASSERT_FALSE (bare.empty()) << "the demo content was not copied";

    const auto reference = screenshot ("without_controls", {}, bare);
    const auto shot = screenshot ("demo", {});
    ASSERT_TRUE (reference.isValid() && shot.isValid());
    ASSERT_EQ (shot.getBounds(), juce::Rectangle<int> (800, 600));

    EXPECT_GT (pixelsDiffering (shot, reference, labelArea), labelArea.getWidth() * labelArea.getHeight() / 2)
        << "the label's background is not drawn";
    EXPECT_GT (pixelsAlike (shot, labelArea, labelText), 40) << "no text in the label's colour";

    // A ring of four pixels around the area shows the window as it is without controls.
    const auto ring = labelArea.expanded (4);
    int outside = 0;

    for (const auto& side : {ring.withHeight (4), ring.withTop (ring.getBottom() - 4), ring.withWidth (4),
                             ring.withLeft (ring.getRight() - 4)})
        outside += pixelsDiffering (shot, reference, side);

    EXPECT_EQ (outside, 0) << "the label draws outside its area";
}

INSTANTIATE_TEST_SUITE_P (BothEditions, LabelInTestHost, ::testing::ValuesIn (labelEditions),
                          [] (const auto& testCase) {
                              return juce::String (testCase.param.name).removeCharacters (" ").toStdString();
                          });
} // namespace
