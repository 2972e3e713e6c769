/*
 * Walks the parameters once from left to right, moving the index past each value an option takes,
 * and fills a single request. The first error is kept and the walk goes on, so later options are
 * still read. Parameters it does not know are passed over.
 */
#include "sv_audition_proof_request.h"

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
            // The value is consumed even when it is refused: in "--export-to --editor" the second
            // parameter becomes the bad value and is not read as an option too. At the end of the
            // list the value is empty and refused as well.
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

            // Only digits and at most one point get through, so "-1" and "1e3" are refused before
            // their value matters. "0", ".5" and "3600" pass, while "1.2.3" and "3600.5" do not.
            if (value.isEmpty() || !value.containsOnly ("0123456789.") ||
                value.indexOfChar ('.') != value.lastIndexOfChar ('.') || value == "." ||
                value.getDoubleValue() > AuditionProofRequest::maxSecondsToSound)
                fail ("--seconds takes a number of seconds from 0 to " +
                      juce::String (AuditionProofRequest::maxSecondsToSound) + ", not \"" + value + "\"");
            else
                request.secondsToSound = value.getDoubleValue();
        }
    }

    // Drops everything gathered, errors included: a lone "--seconds x" gives a default request
    // with an empty error.
    if (!request.requested)
        return {};

    return request;
}
