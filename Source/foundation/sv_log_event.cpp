#include "sv_log_event.h"

#include "sv_notify.h"
#include "z_crash_submitter.h"
#include "z_file_logger.h"

juce::String criticalityName (int criticality)
{
    switch (criticality)
    {
        case Criticality::error:     return "ERROR";
        case Criticality::warning:   return "WARNING";
        case Criticality::info:      return "INFO";
        case Criticality::analytics: return "ANALYTICS";
        default:                     return {};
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

LogEvent& LogEvent::withUrl (const juce::String& address)
{
    const juce::URL url (address);
    properties.set ("url", address);
    properties.set ("url_domain", url.getDomain());
    properties.set ("url_sub_path", url.getSubPath (true));   // juce::URL keeps the query apart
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
    for (auto& key : pairs.getAllKeys())
        properties.set ("array_data_" + key, pairs[key]);

    return *this;
}

juce::String LogEvent::formatProperties() const
{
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

    if (level <= Criticality::error)
        SvNotify::showMessageAsync ("Message", userText.isNotEmpty() ? userText : formatProperties());
}

void LogEvent::logTo (SvLogger& logger) const
{
    logger.log (formatProperties());
    post();
}
