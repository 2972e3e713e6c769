/*
 * Checks how the command line is read, through plain functions that need no window or running
 * application. Whole command lines go to parseCommandLine, which splits them itself and answers
 * with a kind and a text; the two yes-or-no questions take a list that is already split. Each test
 * walks a table and traces the row, so a failure names its input.
 */
#include <common/sv_test_support.h>
#include <shell/sv_command_line.h>

TEST (CommandLine, TheFirstArgumentThatIsNoOptionIsTaken)
{
    using Kind = CommandLineRequest::Kind;

    struct Case
    {
        const char* commandLine;
        Kind kind;
        const char* argument;
    };

    const Case cases[] = {
        {"", Kind::nothing, ""},
        {"   ", Kind::nothing, ""},
        {"--test --no-waveforms", Kind::nothing, ""},
        {"--no-resizer \"/home/me/My Loops/beat.svsession\" ignored", Kind::file,
         "/home/me/My Loops/beat.svsession"},
        {"sonivault://search?q=kick", Kind::address, "sonivault://search?q=kick"},
        {"SONIVAULT://library", Kind::address, "SONIVAULT://library"},
        {"\"sonivault://page/home\"", Kind::address, "sonivault://page/home"},
        {"sonivault:/missing-slash", Kind::file, "sonivault:/missing-slash"},
        {"\"\"", Kind::file, ""},
        {"\"", Kind::file, "\""},
        {"beat.svsession sonivault://library", Kind::file, "beat.svsession"},
        // A search text or a number of seconds is no session file.
        {"--audition \"kick loop\" --daw --seconds 4", Kind::nothing, ""},
        {"--audition kick beat.svsession", Kind::file, "beat.svsession"},
        {"--audition kick --export-to /tmp/out.wav", Kind::nothing, ""},
        {"--audition kick --editor --screenshot /tmp/out.png", Kind::nothing, ""},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.commandLine);
        const auto request = parseCommandLine (c.commandLine);
        EXPECT_EQ (request.kind, c.kind);
        EXPECT_EQ (request.argument, juce::String (c.argument));
    }
}

TEST (CommandLine, OnlyTheExactArgumentAsksToQuitAfterSync)
{
    // The whole argument has to match: other letter case, an added "=1" or "s" and a leading space
    // all fail, while its place in the list does not matter.
    const struct
    {
        juce::StringArray parameters;
        bool expected;
    } cases[] = {
        {{"--quit-after-sync"}, true},
        {{"--no-waveforms", "--quit-after-sync"}, true},
        {{"--QUIT-AFTER-SYNC"}, false},
        {{"--quit-after-sync=1"}, false},
        {{"--quit-after-syncs"}, false},
        {{" --quit-after-sync"}, false},
        {{}, false},
    };

    for (const auto& c : cases)
    {
        // The bars between the parameters make a leading space or an empty list visible in the
        // trace.
        SCOPED_TRACE (c.parameters.joinIntoString ("|").toStdString());
        EXPECT_EQ (isQuitAfterSyncRequested (c.parameters), c.expected);
    }
}

TEST (CommandLine, OnlyTheExactArgumentAsksForTheBackupTestMode)
{
    const struct
    {
        juce::StringArray parameters;
        bool expected;
    } cases[] = {
        {{"--backup-test"}, true},      {{"sonivault://library", "--backup-test"}, true},
        {{"--BACKUP-TEST"}, false},     {{"--backup-tests"}, false},
        {{"--quit-after-sync"}, false}, {{}, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameters.joinIntoString ("|").toStdString());
        EXPECT_EQ (isBackupTestRequested (c.parameters), c.expected);
    }
}
