// A parameter that an instrument's window script renames shows its new name in the host: in
// sonivault-testhost, the drum edition's demo content with a window script that renames the kit's
// volume once the host has switched the kit's mute on (the mute toggle is bound to it), so the
// rename comes while the host already knows the parameters' names. The host hears that names
// changed, reads them again and prints the one that changed.

#include "testhost_runs.h"

#include <common/sv_test_support.h>

#include <gtest/gtest.h>

namespace
{
using namespace oehosttest;

TEST (ParameterNamesInTestHost, AParameterTheScriptRenamesShowsItsNewNameInTheHost)
{
    if (!svtest::canStartVirtualDisplay())
        GTEST_SKIP() << "Xvfb is not installed";

    svtest::TempFolder folder;
    const auto instruments = folder.get().getChildFile ("instruments");
    const auto demo = juce::File (juce::SystemStats::getEnvironmentVariable ("SONIVAULT_INSTRUMENTS_DIR", {}))
                          .getChildFile ("Sonivault Ravu");
    const auto copy = instruments.getChildFile ("Sonivault Ravu");
    ASSERT_TRUE (instruments.createDirectory());
    ASSERT_TRUE (demo.copyDirectoryTo (copy));
    ASSERT_TRUE (copy.getChildFile ("interface.js")
                     .appendText ("\n(function () {\n"
                                  "    OndrelEngine.UI.getControlById('mute_toggle').on('value', function (on) {\n"
                                  "        if (!on)\n"
                                  "            return;\n"
                                  "        const volume = content.parameters.find(function (p) { return p.key === 'volume'; });\n"
                                  "        volume.name = 'Kit Level';\n"
                                  "        console.log('Renamed: ' + volume.name);\n"
                                  "    });\n"
                                  "})();\n"));

    // The editor runs the window's script; the host sets the mute once the plug-in runs, and the
    // run lasts until the editor's picture has settled.
    const auto shotFile = folder.get().getChildFile ("shot.png");
    const auto run = runHost (folder.get(), OE_SHELL_RAVU_BUNDLE,
                              {"--seconds", "2", "--param", "mute=1", "--editor-screenshot", shotFile.getFullPathName()},
                              true, {{"SONIVAULT_INSTRUMENTS_DIR", instruments.getFullPathName().toStdString()}});
    ASSERT_EQ (run.exitCode, 0) << run.errors;
    ASSERT_TRUE (run.output.contains ("Renamed: Kit Level")) << run.output;

    juce::StringArray renames;

    for (const auto& line : juce::StringArray::fromLines (run.output))
        if (line.contains ("\" renamed \""))
            renames.add (line);

    ASSERT_EQ (renames.size(), 1) << run.output;
    // The volume's name before (whatever its script declares) is not the new one.
    EXPECT_TRUE (renames[0].startsWith ("parameter \"")) << renames[0];
    EXPECT_TRUE (renames[0].endsWith ("\" renamed \"Kit Level\"")) << renames[0];
    EXPECT_FALSE (renames[0].startsWith ("parameter \"Kit Level\"")) << renames[0];
}
} // namespace
