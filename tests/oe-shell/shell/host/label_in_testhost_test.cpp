// The label in sonivault-testhost, as the host shows it: the demo window's label drawn in its own
// area of the window (its background and its text) and nothing of it outside that area; a label
// bound to an instrument value showing the value the host sets.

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

int pixelsAlike (const juce::Image& shot, juce::Rectangle<int> area, juce::Colour colour)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += alike (shot.getPixelAt (x, y), colour) ? 1 : 0;

    return count;
}

/** The host tests' instrument (linked_knobs/) made into the edition's content with the build's
    tools, beside a window description of one label bound to its knob "level" (0 to 1000) in the
    demo label's area; the environment that makes the plug-in load it. Empty when a step failed. */
std::map<std::string, std::string> labelOverLevel (const juce::File& instruments, const char* product)
{
    const auto folder = instruments.getChildFile (product);
    const auto made = makeInstrumentContent (juce::File (OE_SHELL_LINKED_KNOBS_DIR), instruments, product,
                                             instruments.getSiblingFile ("label sources")) &&
                      folder.getChildFile ("interface.yaml")
                          .replaceWithText ("window:\n"
                                            "  width: 800\n"
                                            "  height: 800\n"
                                            "  background_color: FF202020\n"
                                            "  children:\n"
                                            "    - label: ~\n"
                                            "      x: 130\n"
                                            "      y: 16\n"
                                            "      width: 300\n"
                                            "      height: 30\n"
                                            "      value&: instrument.level\n"
                                            "      format: 'Level $.1VALUE'\n"
                                            "      text_color: FFF2E6D8\n");

    if (!made)
        return {};

    return {{"SONIVAULT_INSTRUMENTS_DIR", instruments.getFullPathName().toStdString()}};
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
        return editorScreenshot (folder.get(), GetParam().bundle, shotFile, options, environment);
    }

    svtest::TempFolder folder;
};

// The demo label against the same window without controls: it draws inside its area (the text in
// its colour among its own background) and leaves every pixel around that area as it was.
TEST_P (LabelInTestHost, TheDemoLabelDrawsItsTextInItsAreaOnly)
{
    if (!svtest::canStartVirtualDisplay())
        GTEST_SKIP() << "Xvfb is not installed";

    ASSERT_TRUE (svtest::getTestOutputFolder().createDirectory());
    const auto bare = demoWindowWithoutControls (folder / "instruments", GetParam().name);
    ASSERT_FALSE (bare.empty()) << "the demo content was not copied";

    const auto reference = screenshot ("without_controls", {}, bare);
    const auto shot = screenshot ("demo", {});
    ASSERT_TRUE (reference.isValid() && shot.isValid());
    ASSERT_EQ (shot.getBounds(), demoWindowBounds);

    EXPECT_GT (countDifferingPixels (shot, reference, labelArea), labelArea.getWidth() * labelArea.getHeight() / 2)
        << "the label's background is not drawn";
    EXPECT_GT (pixelsAlike (shot, labelArea, labelText), 40) << "no text in the label's colour";

    // A ring of four pixels around the area shows the window as it is without controls.
    const auto ring = labelArea.expanded (4);
    int outside = 0;

    for (const auto& side : {ring.withHeight (4), ring.withTop (ring.getBottom() - 4), ring.withWidth (4),
                             ring.withLeft (ring.getRight() - 4)})
        outside += countDifferingPixels (shot, reference, side);

    EXPECT_EQ (outside, 0) << "the label draws outside its area";
}

// A label bound to an instrument value shows what the host set it to: the host's value redraws
// the text (and only inside the label's area), and the same value draws the same pixels again.
TEST_P (LabelInTestHost, ABoundLabelShowsTheValueTheHostSets)
{
    if (!svtest::canStartVirtualDisplay())
        GTEST_SKIP() << "Xvfb is not installed";

    ASSERT_TRUE (svtest::getTestOutputFolder().createDirectory());
    const auto content = labelOverLevel (folder / "instruments", GetParam().name);
    ASSERT_FALSE (content.empty()) << "the test content was not made";

    const auto atStart = screenshot ("level_at_start", {}, content);
    const auto set = screenshot ("level_set", {"--param", "level=0.25"}, content);
    const auto setAgain = screenshot ("level_set_again", {"--param", "level=0.25"}, content);
    ASSERT_TRUE (atStart.isValid() && set.isValid() && setAgain.isValid());

    EXPECT_GT (countDifferingPixels (atStart, set, labelArea), 20) << "the text did not follow the value";
    EXPECT_EQ (countDifferingPixels (set, setAgain, labelArea), 0);
    EXPECT_EQ (countDifferingPixels (atStart, set, demoWindowBounds),
               countDifferingPixels (atStart, set, labelArea))
        << "the value changed something outside the label";
}

INSTANTIATE_TEST_SUITE_P (BothEditions, LabelInTestHost, ::testing::ValuesIn (labelEditions),
                          [] (const auto& testCase) {
                              return juce::String (testCase.param.name).removeCharacters (" ").toStdString();
                          });
} // namespace
