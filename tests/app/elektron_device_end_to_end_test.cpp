// The real program with a simulated Digitakt in the test process, on loopback MIDI ports: the
// ports used last are stored with the options tool, so the program connects to them by itself at
// start, shows the "Elektron" dock and follows the device's tempo in the audition player; the
// tempo is then set on the device with sonivault-sysex, and the audition tempo follows it. A
// picture of the window with the followed tempo is kept.

#include "simulated_sampler_app_fixture.h"

#include <gtest/gtest.h>

namespace
{
using svtest::SimulatedSamplerAppTest;

class ElektronDeviceEndToEndTest : public SimulatedSamplerAppTest
{
protected:
    juce::String runSysex (const juce::StringArray& arguments)
    {
        juce::StringArray command{SV_SYSEX_PROGRAM, "--port", portName};
        command.addArray (arguments);
        juce::ChildProcess tool;

        if (!tool.start (command) || !tool.waitForProcessToFinish (60000))
            return "did not run";

        return tool.readAllProcessOutput();
    }
};

TEST_F (ElektronDeviceEndToEndTest, ConnectsToThePortsUsedLastShowsTheDockAndFollowsTheTempo)
{
    ASSERT_TRUE (startSampler (/* demo */ false));

    ASSERT_TRUE (setAppOption ("elektron_preferred_input", portName + ".in"));
    ASSERT_TRUE (setAppOption ("elektron_preferred_output", portName + ".out"));

    auto app = start();
    ASSERT_TRUE (app->started());
    ASSERT_TRUE (signInUntilTheWelcomeWindows (*app));

    ASSERT_TRUE (waitFor (
        *app,
        [&] { return countLinesOfLogAnywhere ("Elektron.log", "ElektronDevice state -> kConnected") > 0; }))
        << "the program never connected to the stored ports";
    EXPECT_EQ (countLinesOfLogAnywhere ("Elektron.log",
                                        "Input Device: [ Elektron Digitakt] [Elektron Digitakt.in ]"),
               1);

    // The first tempo read comes two seconds after connecting: the sampler's own 120 BPM.
    ASSERT_TRUE (waitFor (*app,
                          [&]
                          {
                              return countLinesOfLogAnywhere (
                                         "audition_player.log",
                                         "tempo source updated to elektron with value 120") > 0;
                          }))
        << "the audition tempo never followed the device";

    const auto answer = runSysex ({"tempo", "128"});
    ASSERT_TRUE (answer.contains ("tempo set to 128 BPM")) << answer;

    ASSERT_TRUE (waitFor (*app,
                          [&]
                          {
                              return countLinesOfLogAnywhere (
                                         "audition_player.log",
                                         "tempo source updated to elektron with value 128") > 0;
                          }))
        << "the audition tempo did not follow the device's new tempo";
    EXPECT_GE (countLinesOfLogAnywhere ("Elektron.log", "Tempo changed to 128"), 1);

    ASSERT_TRUE (svtest::sendToAppWindow (*app, {{"sleep", "1"}}));
    const auto picture = svtest::captureScreen();
    EXPECT_TRUE (svtest::showsSomething (picture));
    const auto output = svtest::getTestOutputFolder();
    ASSERT_TRUE (output.createDirectory());
    const auto file = output.getChildFile ("app_elektron_tempo_followed.png");
    file.deleteFile();
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, stream));
}
} // namespace
