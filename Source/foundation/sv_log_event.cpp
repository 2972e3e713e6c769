/*
 * Builds log records, cleans the addresses stored in them and sends the finished records on. The
 * builder methods write text into one shared property list and return the same record, so the
 * order of the chained calls becomes the order in the formatted text. post() passes the fields to
 * the usage-event log, then to the error dialog policy; logTo() writes to a logger channel first
 * and then posts.
 */
#include "sv_log_event.h"

#include "sv_error_dialog_policy.h"
#include "z_crash_submitter.h"
#include "z_file_logger.h"

juce::String criticalityName (int criticality)
{
    switch (criticality)
    {
        case Criticality::error:
            return "ERROR";
        case Criticality::warning:
            return "WARNING";
        case Criticality::info:
            return "INFO";
        case Criticality::analytics:
            return "ANALYTICS";
        default:
            return {};
    }
}

juce::String sourceFileNameOf (const juce::String& sourcePath)
{
    if (sourcePath.containsChar ('/'))
        return sourcePath.fromLastOccurrenceOf ("/", false, false);

    if (sourcePath.containsChar ('\\'))
        return sourcePath.fromLastOccurrenceOf ("\\", false, false);

    return sourcePath;
}

//==============================================================================
LogEvent::LogEvent (const juce::String& userText_, int level_, const juce::String& message_,
                    const juce::String& sourceFile_, int line_)
    : userText (userText_), level (level_), message (message_), sourceFile (sourceFile_), line (line_)
{
}

LogEvent& LogEvent::withAdditionalData (const juce::String& text)
{
    // Setting a key again replaces its value, so of two calls the last one counts and the entry
    // keeps its first position.
    properties.set ("additional_data", text);
    return *this;
}

LogEvent& LogEvent::withFilename (const juce::String& name)
{
    properties.set ("filename", name);
    return *this;
}

LogEvent& LogEvent::withUuid (const juce::Uuid& uuid)
{
    properties.set ("uuid", uuid.toString());
    return *this;
}

LogEvent& LogEvent::withDuration (int milliseconds)
{
    properties.set ("duration_ms", juce::String (milliseconds));
    return *this;
}

// An address without '?' comes back unchanged, fragment included. In "page?id=7&api_key=abc#top"
// the query starts at 4 and the fragment at 21, so "id=7&api_key=abc" is examined and
// "page?id=7&api_key=(removed)" is returned.
juce::String LogEvent::withoutSecrets (const juce::String& address)
{
    const auto queryStart = address.indexOfChar ('?');

    if (queryStart < 0)
        return address;

    const auto fragmentStart = address.indexOfChar (queryStart, '#');
    const auto query = fragmentStart < 0 ? address.substring (queryStart + 1)
                                         : address.substring (queryStart + 1, fragmentStart);

    juce::StringArray parameters;
    parameters.addTokens (query, "&", {});

    for (auto& parameter : parameters)
    {
        // Unescaped and in lower case, so that "%74oken" and "TOKEN" are both recognised; only the
        // name before '=' is judged, not the value.
        const auto name =
            juce::URL::removeEscapeChars (parameter.upToFirstOccurrenceOf ("=", false, false)).toLowerCase();

        // Whole words only for the short ones, so that "keywords" or "design" stay readable.
        juce::StringArray words;
        // Five separators need five blanks, because replaceCharacters() pairs the two texts by
        // position. "x-api-key" splits into "x", "api" and "key".
        words.addTokens (name.replaceCharacters ("-_[].", "     "), " ", {});

        bool isSecret = words.contains ("key") || words.contains ("apikey") || words.contains ("sig") ||
                        words.contains ("auth");

        for (auto* secret : {"token", "password", "passwd", "secret", "signature", "credential"})
            isSecret = isSecret || name.contains (secret);

        // The '=' is kept; a parameter without one, such as "token", becomes "token(removed)".
        if (isSecret)
            parameter = parameter.upToFirstOccurrenceOf ("=", true, false) + "(removed)";
    }

    return address.substring (0, queryStart + 1) + parameters.joinIntoString ("&");
}

LogEvent& LogEvent::withUrl (const juce::String& address)
{
    // Logs travel to support: a token or signature in the query must not go with them.
    const juce::URL url (withoutSecrets (address));
    properties.set ("url", withoutSecrets (address));
    properties.set ("url_domain", url.getDomain());
    properties.set ("url_sub_path", url.getSubPath (true)); // juce::URL keeps the query apart
    return *this;
}

LogEvent& LogEvent::setSourceDescription (const juce::String& text)
{
    properties.set ("source_description", text);
    return *this;
}

LogEvent& LogEvent::withHttpErrorCode (int code)
{
    properties.set ("http_error_code", juce::String (code));
    return *this;
}

LogEvent& LogEvent::withUserActionCount (int count)
{
    properties.set ("user_action_count", juce::String (count));
    return *this;
}

LogEvent& LogEvent::withArrayData (const juce::StringPairArray& pairs)
{
    // The prefix keeps a key such as "url" in the pairs from replacing the record's own property
    // of that name.
    for (auto& key : pairs.getAllKeys())
        properties.set ("array_data_" + key, pairs[key]);

    return *this;
}

juce::String LogEvent::formatProperties() const
{
    // "saved" with a duration of 12 gives "saved   ;; duration_ms=12".
    auto text = message + "   ";

    for (int i = 0; i < properties.size(); ++i)
        text << ";; " << properties.getAllKeys()[i] << "=" << properties.getAllValues()[i];

    return text;
}

void LogEvent::post() const
{
    if (level == Criticality::none)
        return;

    SvAnalyticsManager::submitLogEvent (sourceFile, line, level, message, properties);

    ErrorDialogPolicy::showIfDue (ErrorDialogPolicy::Source::logEvent, level, "Message",
                                  userText.isNotEmpty() ? userText : formatProperties());
}

void LogEvent::logTo (SvLogger& logger) const
{
    // Runs without a look at the level, so a record of level none still reaches this channel
    // although post() then drops it.
    logger.log (formatProperties());
    post();
}
