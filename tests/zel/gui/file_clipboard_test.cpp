/*
 * Checks how a list of file paths becomes clipboard text and whether other programs can read it.
 * The payload test compares both text forms directly and needs no display. The other tests go
 * through the copy function, which returns an empty string on success and an error text otherwise.
 * The last one takes its expected text from the payload function and reads the selection back
 * through a separate xclip process.
 */
#include <zel/gui/zel_file_clipboard.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace file_clipboard_test
{
// One input list with both texts expected from it. In uriList a CR LF ends each address, the last
// one too; in plainText a bare LF stands only between paths.
struct PayloadCase
{
    const char* name;
    juce::StringArray paths;
    std::string uriList;
    std::string plainText;
};

TEST (FileClipboardPayload, IsPercentEncodedFileAddressesWithCrLfAndPlainPaths)
{
    const std::vector<PayloadCase> cases{
        {"no files", {}, "", ""},
        {"plain path", {"/samples/kick.wav"}, "file:///samples/kick.wav\r\n", "/samples/kick.wav"},
        {"reserved and blank",
         {"/a b/#1?x=y&z;100%.wav"},
         "file:///a%20b/%231%3Fx%3Dy%26z%3B100%25.wav\r\n",
         "/a b/#1?x=y&z;100%.wav"},
        {"unreserved kept", {"/A-z_0.9~"}, "file:///A-z_0.9~\r\n", "/A-z_0.9~"},
        {"UTF-8 bytes encoded one by one",
         {juce::String::fromUTF8 ("/M\xc3\xbcsik/\xf0\x9f\xa5\x81.wav")},
         "file:///M%C3%BCsik/%F0%9F%A5%81.wav\r\n",
         "/M\xc3\xbcsik/\xf0\x9f\xa5\x81.wav"},
        {"several files in order",
         {"/b.wav", "/a.wav", "/c d.wav"},
         "file:///b.wav\r\nfile:///a.wav\r\nfile:///c%20d.wav\r\n",
         "/b.wav\n/a.wav\n/c d.wav"},
    };

    for (const auto& c : cases)
    {
        const auto payload = zel::makeFileClipboardPayload (c.paths);
        EXPECT_EQ (payload.uriList, c.uriList) << c.name;
        EXPECT_EQ (payload.plainText, c.plainText) << c.name;
    }
}

TEST (FileClipboard, RefusesPathsThatAreNotFullPathsWithAnErrorText)
{
    // The first path is a full one, so the error has to name the second: one bad path refuses the
    // whole list.
    const auto error = zel::copyFilesToClipboard ({"/samples/kick.wav", "loops/break.wav"});
    EXPECT_TRUE (error.contains ("loops/break.wav")) << error;
}

TEST (FileClipboardDeathTest, ReportsAMissingDisplayInsteadOfSucceeding)
{
    // The "threadsafe" style starts the test program anew for the child, so no state of this
    // process carries over.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    // In a child process of its own: the clipboard thread there has not met a display yet.
    EXPECT_EXIT (
        {
            ::setenv ("DISPLAY", ":4321", 1);
            const auto error = zel::copyFilesToClipboard ({"/samples/kick.wav"});
            std::exit (error.contains ("display") ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
}

/** Runs xclip to read one target of the CLIPBOARD selection, as another program would. */
std::string readClipboardWithXclip (const juce::String& target)
{
    juce::ChildProcess xclip;

    if (!xclip.start (juce::StringArray{"xclip", "-selection", "clipboard", "-t", target, "-o"}))
        return "<xclip did not start>";

    // The time limit turns an unanswered request into a marker text that fails the caller's
    // comparison, where an endless wait would hang the run.
    if (!xclip.waitForProcessToFinish (20000))
    {
        xclip.kill();
        return "<xclip got no answer>";
    }

    return xclip.readAllProcessOutput().toStdString();
}

TEST (FileClipboard, OffersTheListToOtherProgramsOnTheX11Clipboard)
{
    if (!juce::File ("/usr/bin/xclip").existsAsFile())
        GTEST_SKIP() << "xclip is not installed (scripts/setup-debian.sh installs it)";

    const juce::StringArray paths{"/samples/one shot.wav",
                                  juce::String::fromUTF8 ("/samples/\xc3\xa9t\xc3\xa9.aif")};
    ASSERT_EQ (zel::copyFilesToClipboard (paths), juce::String());

    const auto expected = zel::makeFileClipboardPayload (paths);
    EXPECT_EQ (readClipboardWithXclip ("text/uri-list"), expected.uriList);
    EXPECT_EQ (readClipboardWithXclip ("UTF8_STRING"), expected.plainText);

    // xclip prints the offered targets one to a line, so they are compared as whole names.
    const auto targets = juce::StringArray::fromLines (readClipboardWithXclip ("TARGETS"));
    EXPECT_TRUE (targets.contains ("text/uri-list")) << targets.joinIntoString (" ");
    EXPECT_TRUE (targets.contains ("UTF8_STRING")) << targets.joinIntoString (" ");

    // A second list replaces the first.
    ASSERT_EQ (zel::copyFilesToClipboard ({"/x.wav"}), juce::String());
    EXPECT_EQ (readClipboardWithXclip ("text/uri-list"), "file:///x.wav\r\n");

    // An empty list is offered as an empty file list, not as the previous one.
    ASSERT_EQ (zel::copyFilesToClipboard ({}), juce::String());
    EXPECT_EQ (readClipboardWithXclip ("text/uri-list"), "");
}
} // namespace file_clipboard_test
