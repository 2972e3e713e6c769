/*
 * Splits a raw command line into tokens to find what to open, while the three flag tests look for
 * an exact entry in a parameter list that is already split.
 */
#include "sv_command_line.h"

CommandLineRequest parseCommandLine (const juce::String& commandLine)
{
    juce::StringArray tokens;
    tokens.addTokens (commandLine, true);
    tokens.removeEmptyStrings();

    CommandLineRequest request;

    for (int i = 0; i < tokens.size(); ++i)
    {
        const auto& token = tokens[i];

        if (token.startsWithChar ('-'))
        {
            // Steps over the value as well: "--seconds 5 a.wav" yields a.wav, not 5. With no value
            // after it, the loop simply ends.
            if (token == "--audition" || token == "--seconds" || token == "--export-to" || token == "--screenshot")
                ++i;

            continue;
        }

        auto argument = token;

        // Quoted tokens still carry their quotes here. The length test leaves a lone quote mark,
        // which both starts and ends with one, as it is.
        if (argument.length() > 1 && argument.startsWithChar ('"') && argument.endsWithChar ('"'))
            argument = argument.substring (1, argument.length() - 1);

        request.argument = argument;
        request.kind = argument.startsWithIgnoreCase ("sonivault://") ? CommandLineRequest::Kind::address
                                                                      : CommandLineRequest::Kind::file;
        break;
    }

    return request;
}

bool isQuitAfterSyncRequested (const juce::StringArray& parameters)
{
    return parameters.contains ("--quit-after-sync");
}

bool isBackupTestRequested (const juce::StringArray& parameters)
{
    return parameters.contains ("--backup-test");
}

bool isStartupProofRequested (const juce::StringArray& parameters)
{
    return parameters.contains ("--startup-proof");
}
