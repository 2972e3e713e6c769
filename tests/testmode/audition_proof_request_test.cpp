/*
 * Feeds parameter lists to parseAuditionProofRequest and checks the request it returns, with one
 * table for search text, DAW and seconds, one for the export target and one for editor and
 * screenshot. Each loop parses its row afresh, so rows share no state and their order does not
 * matter. Without --audition the other options leave the defaults in place and give no error. A
 * faulty list still yields a request, with the mistake in its error field, and the rows check the
 * remaining fields too.
 */
#include <common/sv_test_support.h>
#include <testmode/sv_audition_proof_request.h>

TEST (CommandLine, AuditionRequestsAndTheirMistakes)
{
    // A bad --seconds leaves the default: with -1, 1.2.3, 7200 or no value the row expects 2.0 and
    // an error, while 0.5 is taken as it is. --audition followed by --daw takes no text from it,
    // yet --daw still counts: searchText is empty and throughDaw is true.
    const struct
    {
        juce::StringArray parameters;
        bool requested;
        const char* searchText;
        bool throughDaw;
        double seconds;
        const char* error; // empty: the request makes sense
    } cases[] = {
        {{}, false, "", false, 2.0, ""},
        {{"--daw", "--seconds", "3"}, false, "", false, 2.0, ""}, // options of a request that is not made
        {{"--audition", "click loop"}, true, "click loop", false, 2.0, ""},
        {{"--seconds", "0.5", "--audition", "kick", "--daw"}, true, "kick", true, 0.5, ""},
        {{"--audition", "-808-"}, true, "-808-", false, 2.0, ""}, // a text may begin with a dash
        {{"--audition"}, true, "", false, 2.0, "--audition needs a search text"},
        {{"--audition", "--daw"}, true, "", true, 2.0, "--audition needs a search text"},
        {{"--audition", "  "}, true, "", false, 2.0, "not an empty one"},
        {{"--audition", "kick", "--seconds"}, true, "kick", false, 2.0, "--seconds takes"},
        {{"--audition", "kick", "--seconds", "-1"}, true, "kick", false, 2.0, "--seconds takes"},
        {{"--audition", "kick", "--seconds", "1.2.3"}, true, "kick", false, 2.0, "--seconds takes"},
        {{"--audition", "kick", "--seconds", "7200"}, true, "kick", false, 2.0, "--seconds takes"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameters.joinIntoString ("|").toStdString());
        const auto request = parseAuditionProofRequest (c.parameters);
        EXPECT_EQ (request.requested, c.requested);
        EXPECT_EQ (request.searchText, juce::String (c.searchText));
        EXPECT_EQ (request.throughDaw, c.throughDaw);
        EXPECT_DOUBLE_EQ (request.secondsToSound, c.seconds);

        // Split in two because contains() holds for an empty text: a row that expects no error
        // would otherwise pass with any error.
        if (*c.error == 0)
            EXPECT_TRUE (request.error.isEmpty()) << request.error;
        else
            EXPECT_TRUE (request.error.contains (c.error)) << request.error;
    }
}

TEST (CommandLine, TheExportTargetOfAnAudition)
{
    // A relative path and a name ending in .aif share one message, so both rows look for "full
    // path" and expect no target, while .WAV is as good as .wav. Nothing here creates /tmp/out, so
    // a target must be accepted without its folder being there.
    const struct
    {
        juce::StringArray parameters;
        const char* target; // empty: none
        const char* error;  // empty: the request makes sense
    } cases[] = {
        {{"--audition", "kick"}, "", ""},
        {{"--audition", "kick", "--export-to", "/tmp/out/Kick.wav"}, "/tmp/out/Kick.wav", ""},
        {{"--export-to", "/tmp/Kick.WAV", "--audition", "kick"}, "/tmp/Kick.WAV", ""},
        {{"--audition", "kick", "--export-to"}, "", "--export-to needs"},
        {{"--audition", "kick", "--export-to", "--daw"}, "", "--export-to needs"},
        {{"--audition", "kick", "--export-to", "Kick.wav"}, "", "full path"},
        {{"--audition", "kick", "--export-to", "/tmp/Kick.aif"}, "", "full path"},
        {{"--audition", "--export-to", "/tmp/Kick.wav"}, "/tmp/Kick.wav", "--audition needs a search text"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameters.joinIntoString ("|").toStdString());
        const auto request = parseAuditionProofRequest (c.parameters);
        EXPECT_EQ (request.exportTarget, *c.target == 0 ? juce::File() : juce::File (c.target));

        if (*c.error == 0)
            EXPECT_TRUE (request.error.isEmpty()) << request.error;
        else
            EXPECT_TRUE (request.error.contains (c.error)) << request.error;
    }
}

TEST (CommandLine, TheEditorViewAndThePictureOfAnAudition)
{
    // A picture can be asked for without --editor, as the .PNG row does. When --screenshot lacks
    // its path and --editor follows, the row expects showEditor to be false, whereas --editor
    // right after --audition counts although the text is missing.
    const struct
    {
        juce::StringArray parameters;
        bool editor;
        const char* picture; // empty: none
        const char* error;   // empty: the request makes sense
    } cases[] = {
        {{"--audition", "kick"}, false, "", ""},
        {{"--audition", "kick", "--editor"}, true, "", ""},
        {{"--audition", "kick", "--editor", "--screenshot", "/tmp/shots/Editor.png"}, true, "/tmp/shots/Editor.png", ""},
        {{"--screenshot", "/tmp/Editor.PNG", "--audition", "kick"}, false, "/tmp/Editor.PNG", ""},
        {{"--audition", "kick", "--screenshot"}, false, "", "--screenshot needs"},
        {{"--audition", "kick", "--screenshot", "--editor"}, false, "", "--screenshot needs"},
        {{"--audition", "kick", "--screenshot", "Editor.png"}, false, "", "full path"},
        {{"--audition", "kick", "--screenshot", "/tmp/Editor.jpg"}, false, "", "full path"},
        {{"--audition", "--editor"}, true, "", "--audition needs a search text"},
        {{"--editor", "--screenshot", "/tmp/Editor.png"}, false, "", ""}, // no audition: no request
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameters.joinIntoString ("|").toStdString());
        const auto request = parseAuditionProofRequest (c.parameters);
        EXPECT_EQ (request.showEditor, c.editor);
        EXPECT_EQ (request.screenshotTarget, *c.picture == 0 ? juce::File() : juce::File (c.picture));

        if (*c.error == 0)
            EXPECT_TRUE (request.error.isEmpty()) << request.error;
        else
            EXPECT_TRUE (request.error.contains (c.error)) << request.error;
    }
}
