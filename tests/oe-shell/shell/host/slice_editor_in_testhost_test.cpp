// The drum edition's demo window in sonivault-testhost, as a music host shows the editor: the
// slice editor in its area (20, 600, 760, 170) over the demo loop of 88200 samples, 760 pixels
// wide (95 pixels a step): the window's script puts a slice on each of the eight steps, a lane
// value in each slice, two markers shading the strip before the first and after the last, and
// a grid of bars and beats in the band along the bottom (12 high).

#include "testhost_runs.h"

#include <common/sv_test_support.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace oehosttest;

const juce::Rectangle<int> area{20, 600, 760, 170};
const juce::Colour sliceLine (0xffe0a458);
const juce::Colour markerLine (0xffffffff);
const juce::Colour bar (0xff3a6ea5);
const juce::Colour band (0xff2a2c33);
const juce::Colour barTick (0xfff2e6d8);
const juce::Colour beatTick (0xff8a8d96);
constexpr int sliceAreaHeight = 158;

/** The window x of the slice on step i: lines 2 wide start a pixel left of their position. */
int sliceX (int i)
{
    return area.getX() + 95 * i - 1;
}

int darkness (juce::Colour c)
{
    return c.getRed() + c.getGreen() + c.getBlue();
}

/** A state the host wrote: the plug-in's JSON, then JUCE's own data after a zero byte. */
struct HostState
{
    nlohmann::json json;
    juce::MemoryBlock trailer;

    static HostState read (const juce::File& file)
    {
        HostState state;
        const auto bytes = readBytes (file);
        const auto* text = static_cast<const char*> (bytes.getData());
        const auto length = strnlen (text, bytes.getSize());
        state.json = nlohmann::json::parse (std::string (text, length), nullptr, false);
        state.trailer = juce::MemoryBlock (text + length, bytes.getSize() - length);
        return state;
    }

    bool write (const juce::File& file) const
    {
        const auto text = json.dump();
        juce::MemoryBlock bytes (text.data(), text.size());
        bytes.append (trailer.getData(), trailer.getSize());
        return file.replaceWithData (bytes.getData(), bytes.getSize());
    }

    /** One of the kit's arrays as it holds it: the state keeps each element over the array's
        range (0 to 10,000,000 frames for the slices, 0 to 1000 thousandths for the lanes). */
    std::vector<int> array (const char* key, double range) const
    {
        std::vector<int> values;

        for (const auto& value : json["parameters"][key])
            values.push_back ((int)std::lround (value.get<double>() * range));

        return values;
    }

    void setArray (const char* key, double range, const std::vector<int>& values)
    {
        auto& stored = json["parameters"][key];

        for (size_t i = 0; i < stored.size(); ++i)
            stored[i] = i < values.size() ? values[i] / range : 0.0;
    }
};

constexpr double framesRange = 10000000.0, thousandthsRange = 1000.0;

class SliceEditorInTestHost : public ::testing::Test
{
protected:
    juce::Image screenshot (const std::map<std::string, std::string>& environment, const char* name)
    {
        const auto output = svtest::getTestOutputFolder();
        EXPECT_TRUE (output.createDirectory());
        const auto shotFile = output.getChildFile (name);
        shotFile.deleteFile();

        const auto run = runHost (folder.get(), OE_SHELL_RAVU_BUNDLE,
                                  {"--seconds", "0.3", "--editor-screenshot", shotFile.getFullPathName()}, true,
                                  environment);
        EXPECT_EQ (run.exitCode, 0) << run.errors;
        EXPECT_TRUE (run.errors.isEmpty()) << run.errors;
        return juce::ImageFileFormat::loadFrom (shotFile);
    }

    svtest::TempFolder folder;
};

TEST_F (SliceEditorInTestHost, TheDemoWindowShowsSlicesMarkersALaneAndTheGrid)
{
    if (!svtest::canStartVirtualDisplay())
        GTEST_SKIP() << "Xvfb is not installed";

    const auto shot = screenshot ({}, "Sonivault_Ravu_slice_editor_in_testhost.png");
    ASSERT_TRUE (shot.isValid());
    const auto background =
        screenshot (demoWindowWithoutControls (folder.get().getChildFile ("instruments"), "Sonivault Ravu"),
                    "Sonivault_Ravu_slice_editor_background.png");
    ASSERT_TRUE (background.isValid());

    // Slices on steps 1 to 7 (the first one's line lies half outside the area), above their bars.
    const auto upper = area.getY() + 5;

    for (int i = 1; i < 8; ++i)
    {
        EXPECT_TRUE (alike (shot.getPixelAt (sliceX (i), upper), sliceLine)) << "slice " << i;
        EXPECT_TRUE (alike (shot.getPixelAt (sliceX (i) + 1, upper), sliceLine)) << "slice " << i;
    }

    // The lane's bars rise from the slice area's foot to their value, just right of each line.
    const double values[] = {0.2, 0.5, 0.8, 0.4, 0.9, 0.3, 0.6, 0.7};

    for (int i = 1; i < 7; ++i)
    {
        SCOPED_TRACE (i);
        const auto x = sliceX (i) + 30;
        const auto top = area.getY() + (int)std::lround ((1.0 - values[i]) * sliceAreaHeight);
        EXPECT_TRUE (alike (shot.getPixelAt (x, area.getY() + sliceAreaHeight - 2), bar));
        EXPECT_TRUE (alike (shot.getPixelAt (x, top + 2), bar));
        EXPECT_FALSE (alike (shot.getPixelAt (x, top - 3), bar));
    }

    // The markers half a step in from either end, each shading the strip on its outer side.
    EXPECT_TRUE (alike (shot.getPixelAt (area.getX() + 46, upper), markerLine));
    EXPECT_TRUE (alike (shot.getPixelAt (area.getX() + 712, upper), markerLine));

    for (const int x : {area.getX() + 10, area.getRight() - 10})
    {
        const auto shaded = shot.getPixelAt (x, upper), plain = background.getPixelAt (x, upper);
        EXPECT_LT (darkness (shaded), darkness (plain)) << x << ": " << shaded.toString() << " over " << plain.toString();
    }

    const auto middle = juce::Point<int> (area.getX() + 380 - 30, upper);
    EXPECT_TRUE (alike (shot.getPixelAt (middle.x, middle.y), background.getPixelAt (middle.x, middle.y)))
        << "no shade between the markers";

    // The grid band along the bottom: the bar ticks at either end (2 wide), the beats between,
    // and the band's own colour elsewhere.
    const auto bandY = area.getBottom() - 2;
    EXPECT_TRUE (alike (shot.getPixelAt (area.getX() + 1, bandY), barTick));

    for (const int beat : {190, 380, 570})
    {
        EXPECT_TRUE (alike (shot.getPixelAt (area.getX() + beat, area.getBottom() - 10), beatTick)) << beat;
        EXPECT_TRUE (alike (shot.getPixelAt (area.getX() + beat - 5, bandY), band)) << beat;
    }

    // The strip below the window's controls is left alone.
    EXPECT_TRUE (alike (shot.getPixelAt (area.getX() + 100, area.getBottom() + 5),
                        background.getPixelAt (area.getX() + 100, area.getBottom() + 5)));
}
TEST_F (SliceEditorInTestHost, TheLoopZoneHoldsTheEditorsSlicePoints)
{
    if (!svtest::canStartVirtualDisplay())
        GTEST_SKIP() << "Xvfb is not installed";

    // A copy of the demo whose window script, once the demo's own has run, prints what the
    // loop's zone holds.
    const auto instruments = folder.get().getChildFile ("instruments");
    const auto demo = juce::File (juce::SystemStats::getEnvironmentVariable ("SONIVAULT_INSTRUMENTS_DIR", {}))
                          .getChildFile ("Sonivault Ravu");
    const auto copy = instruments.getChildFile ("Sonivault Ravu");
    ASSERT_TRUE (instruments.createDirectory());
    ASSERT_TRUE (demo.copyDirectoryTo (copy));
    ASSERT_TRUE (copy.getChildFile ("interface.js")
                     .appendText ("\n(function () {\n"
                                  "    const held = content.getValueAtPath('Groups/0/Zones/5/Slices');\n"
                                  "    console.log('Loop zone: ' + (Array.isArray(held) ? held.join(' ') : held));\n"
                                  "})();\n"));

    const auto shotFile = folder.get().getChildFile ("shot.png");
    const auto run = runHost (folder.get(), OE_SHELL_RAVU_BUNDLE,
                              {"--seconds", "0.3", "--editor-screenshot", shotFile.getFullPathName()}, true,
                              {{"SONIVAULT_INSTRUMENTS_DIR", instruments.getFullPathName().toStdString()}});
    ASSERT_EQ (run.exitCode, 0) << run.errors;

    // The count, the eight step starts, then the loop's end; the zone's row is longer than that.
    EXPECT_TRUE (run.output.contains ("Loop zone: 9 0 11025 22050 33075 44100 55125 66150 77175 88200 "))
        << run.output;
}

// A project whose slices have no lane values that fit them (one kept before the lane, or one
// whose lane was lost) restored into the window: eleven slices over the loop, no lane. The lane
// takes its pattern of eight values again, repeated over the eleven slices, in the window and in
// what the project keeps.
TEST_F (SliceEditorInTestHost, ARestoredProjectWithoutLaneValuesRepeatsTheLanesPatternOverItsSlices)
{
    if (!svtest::canStartVirtualDisplay())
        GTEST_SKIP() << "Xvfb is not installed";

    // The lane's pattern: what a new instance keeps, one value for each of its eight slices.
    const auto fresh = folder / "fresh.state";
    ASSERT_EQ (runHost (folder.get(), OE_SHELL_RAVU_BUNDLE,
                        {"--seconds", "0.5", "--state-out", fresh.getFullPathName()})
                   .exitCode,
               0);
    auto state = HostState::read (fresh);
    ASSERT_TRUE (state.json.is_object());
    const auto freshLanes = state.array ("lanes", thousandthsRange);
    ASSERT_GE (freshLanes.size(), 9u);
    ASSERT_EQ (freshLanes[0], 8) << "a new instance's lane holds a value for each of its eight slices";
    const std::vector<int> pattern (freshLanes.begin() + 1, freshLanes.begin() + 9);

    // Eleven slices (the count of points, each slice's start, then the loop's end) and no lane.
    const int slices = 11, loopLength = 88200;
    std::vector<int> points{slices + 1};

    for (int i = 0; i <= slices; ++i)
        points.push_back ((int)std::lround ((double)i * loopLength / slices));

    state.setArray ("slices", framesRange, points);
    state.setArray ("lanes", thousandthsRange, {});
    const auto project = folder / "eleven.state";
    ASSERT_TRUE (state.write (project));

    const auto output = svtest::getTestOutputFolder();
    ASSERT_TRUE (output.createDirectory());
    const auto shotFile = output.getChildFile ("Sonivault_Ravu_eleven_slices_in_testhost.png");
    shotFile.deleteFile();
    const auto restored = folder / "restored.state";
    const auto run = runHost (folder.get(), OE_SHELL_RAVU_BUNDLE,
                              {"--seconds", "0.3", "--state-in", project.getFullPathName(), "--state-out",
                               restored.getFullPathName(), "--editor-screenshot", shotFile.getFullPathName()},
                              true);
    ASSERT_EQ (run.exitCode, 0) << run.errors;
    EXPECT_TRUE (run.errors.isEmpty()) << run.errors;

    // Kept: the slices as given, and a lane value for each of them, the pattern over and over.
    const auto kept = HostState::read (restored);
    const auto keptSlices = kept.array ("slices", framesRange);
    ASSERT_GE (keptSlices.size(), points.size());
    EXPECT_EQ (std::vector<int> (keptSlices.begin(), keptSlices.begin() + (long)points.size()), points);
    const auto keptLanes = kept.array ("lanes", thousandthsRange);
    ASSERT_GT (keptLanes.size(), (size_t)slices);
    ASSERT_EQ (keptLanes[0], slices);

    for (int i = 0; i < slices; ++i)
        EXPECT_EQ (keptLanes[(size_t)i + 1], pattern[(size_t)i % pattern.size()]) << "slice " << i;

    // Shown: each slice's bar rises to its value, so slices 8 and 9 rise as high as 0 and 1 (the
    // markers shade the first and the last slice's bars).
    const auto shot = juce::ImageFileFormat::loadFrom (shotFile);
    ASSERT_TRUE (shot.isValid()) << "no screenshot at " << shotFile.getFullPathName();
    const auto barTop = [&shot] (int slice)
    {
        const auto x = area.getX() + (int)std::lround ((double)slice * area.getWidth() / slices) + 30;

        for (int y = area.getY(); y < area.getY() + sliceAreaHeight; ++y)
            if (alike (shot.getPixelAt (x, y), bar))
                return y;

        return -1;
    };

    for (int i = 1; i < slices - 1; ++i)
    {
        SCOPED_TRACE (i);
        const auto expectedTop =
            area.getY() + (int)std::lround ((1.0 - pattern[(size_t)i % 8] / 1000.0) * sliceAreaHeight);
        EXPECT_NEAR (barTop (i), expectedTop, 3);
    }
}
} // namespace
