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
            if (token == "--audition" || token == "--seconds" || token == "--export-to" || token == "--screenshot")
                ++i;

            continue;
        }

        auto argument = token;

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

AuditionProofRequest parseAuditionProofRequest (const juce::StringArray& parameters)
{
    AuditionProofRequest request;
    const auto fail = [&request] (const juce::String& error)
    {
        if (request.error.isEmpty())
            request.error = error;
    };

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& parameter = parameters[i];

        if (parameter == "--audition")
        {
            request.requested = true;

            // The next parameter is the text even when it looks like an option: the user may
            // search for anything, but a missing text must not swallow the next option.
            if (i + 1 >= parameters.size() || parameters[i + 1] == "--daw" || parameters[i + 1] == "--seconds" ||
                parameters[i + 1] == "--export-to" || parameters[i + 1] == "--editor" ||
                parameters[i + 1] == "--screenshot")
                fail ("--audition needs a search text");
            else if ((request.searchText = parameters[++i].trim()).isEmpty())
                fail ("--audition needs a search text, not an empty one");
        }
        else if (parameter == "--daw")
        {
            request.throughDaw = true;
        }
        else if (parameter == "--editor")
        {
            request.showEditor = true;
        }
        else if (parameter == "--export-to" || parameter == "--screenshot")
        {
            const auto value = i + 1 < parameters.size() ? parameters[++i].trim() : juce::String();
            const auto* extension = parameter == "--export-to" ? ".wav" : ".png";

            // The file the run writes (or answers the save dialog with) lies at a full path, since
            // the program's working folder is nobody's choice.
            if (value.isEmpty() || value.startsWith ("--"))
                fail (parameter + " needs the path of a " + extension + " file");
            else if (!juce::File::isAbsolutePath (value) || !value.endsWithIgnoreCase (extension))
                fail (parameter + " takes the full path of a " + extension + " file, not \"" + value + "\"");
            else
                (parameter == "--export-to" ? request.exportTarget : request.screenshotTarget) = juce::File (value);
        }
        else if (parameter == "--seconds")
        {
            const auto value = i + 1 < parameters.size() ? parameters[++i] : juce::String();

            if (value.isEmpty() || !value.containsOnly ("0123456789.") ||
                value.indexOfChar ('.') != value.lastIndexOfChar ('.') || value == "." ||
                value.getDoubleValue() > AuditionProofRequest::maxSecondsToSound)
                fail ("--seconds takes a number of seconds from 0 to " +
                      juce::String (AuditionProofRequest::maxSecondsToSound) + ", not \"" + value + "\"");
            else
                request.secondsToSound = value.getDoubleValue();
        }
    }

    if (!request.requested)
        return {};

    return request;
}
