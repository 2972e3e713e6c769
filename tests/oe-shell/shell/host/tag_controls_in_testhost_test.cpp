// The tag browser and the tag editor in sonivault-testhost, as the host shows Sonivault Dadi's demo
// window: the browser's tags under their group headers in three columns with its picked tags lit,
// the playing kit's tags in the editor, and nothing of either outside its area; the browser's
// picks, clicked with the mouse, choose the kit, whose own tags the editor then shows.

#include "testhost_runs.h"

#include <common/sv_child_program.h>
#include <common/sv_test_support.h>

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <sys/wait.h>

namespace
{
using namespace oehosttest;

const juce::Rectangle<int> browserArea (20, 600, 380, 100);
const juce::Rectangle<int> editorArea (420, 600, 360, 30);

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

    // The browser: its panel, its tags, the picked ones (Keys, Air and Warm, the first kit's) lit,
    // and a header atop each of its three columns (Layers, Range, Mood: the two rows of a group's
    // last tag end the column).
    const auto browserArea2 = browserArea.reduced (2);
    EXPECT_GT (pixelsAlike (shot, browserArea2, panel), browserArea.getWidth() * browserArea.getHeight() / 3)
        << "the browser's background is not drawn";
    EXPECT_GT (pixelsAlike (shot, browserArea2, tagBody), 600) << "no tags in the browser";
    EXPECT_GT (pixelsAlike (shot, browserArea2, pickedBody), 3 * 300) << "the picked tags are not lit";
    for (int column = 0; column < 3; ++column)
    {
        const auto third = browserArea.getWidth() / 3;
        const auto top = browserArea.withX (browserArea.getX() + column * third).withWidth (third).withHeight (26);
        EXPECT_GT (headerPixels (shot, top), 20) << "no group header atop column " << column;
        EXPECT_EQ (headerPixels (shot, top.withY (top.getBottom()).withBottom (browserArea.getBottom())), 0)
            << "a group header below the top of column " << column;
    }
    EXPECT_EQ (pixelsAlike (reference, browserArea2, pickedBody), 0) << "the lit tag's colour is the window's own";

    // The editor: its panel and the first kit's three tags in its one row (30 pixels: tags 22
    // high, a border of 4), without the "X" that would let a click remove one.
    EXPECT_GT (pixelsAlike (shot, editorArea.reduced (2), panel), 1000) << "the editor's background is not drawn";
    EXPECT_GT (pixelsAlike (shot, editorArea, tagBody), 3 * 300) << "the editor's tags are not drawn";
    EXPECT_EQ (pixelsAlike (shot, editorArea.withTrimmedLeft (200), tagBody), 0)
        << "more than the kit's tags";

    EXPECT_EQ (ringDiffering (shot, reference, browserArea), 0) << "the browser draws outside its area";
    EXPECT_EQ (ringDiffering (shot, reference, editorArea), 0) << "the editor draws outside its area";
}

// With no tag picked (a project that handed its picks over with none), the mouse picks "Low" (the
// kits with it: Low Keys, then Low Air; the first plays) and then "Soft" (only Low Air has both):
// the kit the state saves at the end of the run is Low Air (entry 8 of 9), the picks are kept, and
// the editor shows Low Air's tags (a script appended to the window prints them, and what the label
// under them says). A click on the editor's "Low" then takes that pick back: Soft alone chooses
// Air.
TEST (TagControlsInTestHost, ThePicksChooseTheKitWhoseTagsTheEditorShows)
{
    if (!svtest::canStartVirtualDisplay() || !juce::File ("/usr/bin/xdotool").existsAsFile())
        GTEST_SKIP() << "Xvfb or xdotool is not installed";

    svtest::TempFolder folder;
    const auto environment =
        demoWithWindowScript (folder / "instruments", "Sonivault Dadi",
                              "setInterval(function () {\n"
                              "    console.log('kit tags: ' + "
                              "OndrelEngine.UI.getControlById('demo_tag_editor').tags.join(',') + '; ' +\n"
                              "                OndrelEngine.UI.getControlById('demo_tag_match').text);\n"
                              "}, 200);");
    ASSERT_FALSE (environment.empty()) << "the demo content was not copied";

    juce::String picks = "1";

    for (int i = 1; i < 64; ++i)
        picks << ",0";

    const auto stateIn = folder / "none picked.state";
    ASSERT_TRUE (stateIn.replaceWithText ("{\"additionalState\":{},\"parameters\":{\"tag_picks\":[" + picks +
                                          "]},\"midiAssignments\":[]}"));

    const char* script = R"script(
        settled="$(mktemp -d)/settled.png"
        "$1" "$2" --editor --editor-screenshot "$settled" --seconds 8 --state-in "$3" --state-out "$4" &
        host=$!
        window="$(timeout 30 xdotool search --sync --onlyvisible --name "^Sonivault Dadi\$" | head -n 1)"
        for i in $(seq 600); do [ -s "$settled" ] && break; sleep 0.1; done
        for place in "$5" "$6"; do
            xdotool mousemove --window "$window" $place
            sleep 0.2
            xdotool click 1
            sleep 0.5
        done
        wait "$host"
        echo "host exit $?"
    )script";

    const auto clickAndSave = [&] (const juce::File& from, const juce::File& to, const juce::String& first,
                                   const juce::String& second)
    {
        const auto outFile = folder.get().getNonexistentChildFile ("stdout", ".txt", false);
        const auto errFile = folder.get().getNonexistentChildFile ("stderr", ".txt", false);
        const auto pid = svtest::spawnProgram (svtest::virtualDisplayRunner(),
                                               {"-a", "-s", "-screen 0 1600x1200x24", "/bin/bash", "-c",
                                                script, "bash", OE_SHELL_TESTHOST, OE_SHELL_DADI_BUNDLE,
                                                from.getFullPathName(), to.getFullPathName(), first, second},
                                               outFile, errFile, environment);
        int status = 0;
        EXPECT_TRUE (pid != 0 && ::waitpid (pid, &status, 0) == pid);
        const auto output = outFile.loadFileAsString();
        EXPECT_TRUE (output.contains ("host exit 0")) << output << errFile.loadFileAsString();
        return output;
    };

    const auto kitOf = [] (const juce::File& state)
    {
        const auto json = state.loadFileAsString();
        const auto at = json.indexOf ("\"kit\":");
        return at >= 0 ? juce::roundToInt (json.substring (at + 6).getDoubleValue() * 9.0) : -1;
    };

    // "Low" in the middle column's second row, "Soft" in the last column's fourth.
    const auto lowAir = folder / "low air.state";
    const auto picked = clickAndSave (stateIn, lowAir, "167 635", "293 686");
    EXPECT_EQ (kitOf (lowAir), 8) << lowAir.loadFileAsString();
    EXPECT_EQ (lastLineAfter (picked, "kit tags: "), "Air,Low,Soft; Low Air plays: it has every tag picked")
        << picked;

    // The editor's "Low", its second tag; then the empty middle of the editor's row, which is no tag.
    const auto air = folder / "air.state";
    const auto takenBack = clickAndSave (lowAir, air, "498 615", "700 615");
    EXPECT_EQ (kitOf (air), 7) << air.loadFileAsString();
    EXPECT_EQ (lastLineAfter (takenBack, "kit tags: "), "Air,Soft; Air plays: it has every tag picked")
        << takenBack;
}
