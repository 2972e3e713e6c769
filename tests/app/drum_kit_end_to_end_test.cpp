// Turning the demo account's group file into a drum kit in the real program: the converter has
// no menu entry and no key of its own, and the keyboard shortcuts tab does not list it, so its
// key is one saved in the shortcuts file, which the program reads at its start. With the group
// selected on the library page and its file downloaded, that key writes the kit into the
// desktop's kit folder; the kit is read back. Pictures of the steps are kept (drum_kit_*.png).

#include "app_window_driver.h"

#include <common/sv_message_pump.h>
#include <common/sv_scoped_environment.h>

#include <gtest/gtest.h>

namespace drumkittest
{
using svtest::AppProcess;
using svtest::SignedOutAppTest;

/** The stand-in's demo group file and the one sample it names, in the "Demo Sounds" folder. */
const juce::String groupUuid ("5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4e12"), groupName ("Demo Kit.mxgrp");
const juce::String loopUuid ("5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4e10"), loopName ("Demo Beat Loop 120.wav");
const juce::String zeroUuid ("00000000-0000-0000-0000-000000000000");

class DrumKitEndToEndTest : public SignedOutAppTest
{
protected:
    void SetUp() override
    {
        SignedOutAppTest::SetUp();

        if (HasFatalFailure())
            return;

        // The demo account is a tester, whose library page offers the converter.
        ASSERT_TRUE (serveTheDemoAccount (true));
        ASSERT_TRUE (setAppOption ("libraryLocation", library.getFullPathName()));

        // The plain tree, whose row the link selects at once (the double pane selects the file
        // once its folder's search has found it).
        ASSERT_TRUE (setAppOption ("user_library_dual_view", "0"));

        // The key in the form the keyboard shortcuts tab writes: a change from the defaults.
        juce::XmlElement saved ("KEYMAPPINGS");
        saved.setAttribute ("basedOnDefaults", true);
        auto* mapping = saved.createNewChildElement ("MAPPING");
        mapping->setAttribute ("commandId", juce::String::toHexString (125));
        mapping->setAttribute ("description", "Convert mxgrp to svdk");
        mapping->setAttribute ("key", "ctrl + alt + K");
        const auto shortcuts = data.getChildFile ("alice/local/shortcuts.dat");
        ASSERT_TRUE (shortcuts.getParentDirectory().createDirectory());
        ASSERT_TRUE (saved.writeTo (shortcuts));
    }

    /** Hands the address to the running program through a second start. */
    void follow (AppProcess& app, const juce::String& address, const juce::String& runName)
    {
        AppProcess second (data, assets, {address}, folder / (runName + "_second.txt"));
        ASSERT_TRUE (second.started());
        EXPECT_TRUE (second.waitForExit (60000));
        ASSERT_TRUE (waitFor (app, [&] { return countLines ("alice/local/app.log", "url=" + address) > 0; }))
            << runName << ": the running program never followed " << address;
    }

    juce::Array<juce::File> libraryCopies() const
    {
        return library.findChildFiles (juce::File::findFiles, true, groupName);
    }

    juce::File library{folder / "library"};
    juce::File home{folder / "home"};

    // The kits go to the desktop: the test's own home has it, not the user's.
    svtest::ScopedEnvironmentVariable homeVariable{"HOME", home.getFullPathName()};
    juce::File kitFile{home.getChildFile ("Desktop/SonivaultDrumkits/Demo Kit.svdk")};
};

TEST_F (DrumKitEndToEndTest, ASavedKeyConvertsTheSelectedGroupIntoAKitOnTheDesktop)
{
    auto app = start();
    ASSERT_TRUE (app->started());
    ASSERT_TRUE (waitFor (*app, [&] { return countStartupsDone() > 0; })) << "the start-up never ended";
    svtest::closeNewsWindowOnceShown (*app);
    ASSERT_TRUE (svtest::findAppWindow (*app).isNotEmpty());

    // The link shows the group in the library, selected; "Download in background" fetches its
    // file, which the converter reads.
    // The key acts on the selection the link makes: sent before that, it does nothing, and it is
    // sent again.
    ASSERT_NO_FATAL_FAILURE (follow (*app, "sonivault://library/" + groupUuid, "library"));
    const auto downloaded =
        svtest::sendUntil (*app, {{"key", "ctrl+shift+d"}}, [&] { return libraryCopies().size() == 1; }) &&
        waitFor (*app, [&] { return libraryCopies().size() == 1; });
    svtest::keepScreenPicture ("drum_kit_library.png");
    ASSERT_TRUE (downloaded) << "the group's file never came";
    EXPECT_FALSE (kitFile.exists()) << "a kit before the key";

    ASSERT_TRUE (svtest::sendToAppWindow (*app, {{"key", "ctrl+alt+k"}}));
    ASSERT_TRUE (waitFor (*app, [&] { return kitFile.existsAsFile(); }))
        << "the saved key converted nothing; the log has "
        << countLinesOfLogAnywhere ("SVDKgenerator.log", "---Starting Conversion---") << " starts";
    ASSERT_TRUE (waitFor (
        *app, [&]
        { return countLinesOfLogAnywhere ("SVDKgenerator.log", "completed found [1] wav references") > 0; }))
        << "the run did not find the group's one sample reference";
    svtest::pumpMessagesFor (1500);
    svtest::keepScreenPicture ("drum_kit_converted.png");

    // The kit, read back: CR LF lines, the group's name, the note, and sixteen pads of which the
    // first is the demo loop, found in the library by its name and folder.
    const auto text = kitFile.loadFileAsString();
    EXPECT_TRUE (text.endsWith ("}")) << text;
    EXPECT_FALSE (text.replace ("\r\n", {}).containsAnyOf ("\r\n")) << "every line ends in CR LF";
    EXPECT_TRUE (text.startsWith ("{\r\n    \"author\": \"\",\r\n    \"kitName\": \"Demo Kit\",")) << text;

    const auto kit = juce::JSON::parse (text);
    ASSERT_TRUE (kit.isObject()) << text;
    EXPECT_EQ (kit["author"].toString(), "");
    EXPECT_EQ (kit["kitName"].toString(), "Demo Kit");
    EXPECT_EQ (kit["notes"].toString(), "Auto Generated by Sonivault");

    const auto* pads = kit["pads"].getArray();
    ASSERT_NE (pads, nullptr);
    ASSERT_EQ (pads->size(), 16);

    const auto& first = pads->getReference (0);
    EXPECT_EQ (first["filename"].toString(), loopName);
    EXPECT_EQ (first["itemUuid"].toString(), loopUuid);
    EXPECT_TRUE (first["fingerprint"].toString().isNotEmpty());
    EXPECT_EQ (first["notes"].toString(), "");
    EXPECT_EQ ((double)first["volume"], 1.0);

    for (int i = 1; i < pads->size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto& pad = pads->getReference (i);
        EXPECT_EQ (pad["filename"].toString(), "");
        EXPECT_EQ (pad["fingerprint"].toString(), "");
        EXPECT_EQ (pad["itemUuid"].toString(), zeroUuid);
        EXPECT_EQ ((double)pad["volume"], 1.0);
    }

    EXPECT_TRUE (text.contains ("\"volume\": 1.0\r\n")) << "a whole volume keeps its decimal point";

    app->terminate();
    ASSERT_TRUE (app->waitForExit()) << "the program did not quit on SIGTERM";
    EXPECT_EQ (app->getExitCode(), 0);
}
} // namespace drumkittest
