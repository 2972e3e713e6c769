#pragma once

#include <juce_core/juce_core.h>

class SvLogger;

/** The criticality of a log record. Records of level none are discarded by LogEvent::post(). */
namespace Criticality
{
enum : int
{
    error = 1,     // written as "ERROR", and shown to the user
    warning = 2,   // "WARNING"
    info = 3,      // "INFO": timing and system records
    analytics = 4, // "ANALYTICS": usage values
    none = 5       // not recorded anywhere
};
} // namespace Criticality

/** The name written to the log for a criticality, or an empty text for any value but 1 to 4. */
juce::String criticalityName (int criticality);

/** The file-name part of a source path as __FILE__ gives it: after the last '/', else after the
    last '\', else the whole text.
*/
juce::String sourceFileNameOf (const juce::String& sourcePath);

//==============================================================================
/**
    One record of something that happened, built by value where it happens and handed to post().

    @code
    LogEvent ({}, Criticality::info, "page_download completed", __FILE__, __LINE__)
        .withUrl (address)
        .withDuration (elapsedMs)
        .post();
    @endcode

    Posting never touches the disk: the record is queued for the usage-event log's own thread.
    Whether the user also sees it (on the message thread) is ErrorDialogPolicy's decision.
*/
class LogEvent
{
public:
    /** Creates a record with no properties. sourceFile and line name the call site. */
    LogEvent (const juce::String& userText, int level, const juce::String& message,
              const juce::String& sourceFile, int line);

    //==============================================================================
    /** Sets the property "additional_data". Each builder returns the record, so they chain. */
    LogEvent& withAdditionalData (const juce::String& text);
    /** Sets "filename". */
    LogEvent& withFilename (const juce::String& name);
    /** Sets "uuid" to the identifier's text form. */
    LogEvent& withUuid (const juce::Uuid& uuid);
    /** Sets "duration_ms". */
    LogEvent& withDuration (int milliseconds);
    /** Sets "url", and "url_domain" and "url_sub_path" taken from it, without secrets (see
        withoutSecrets()).
    */
    LogEvent& withUrl (const juce::String& address);
    /** Sets "http_error_code". */
    LogEvent& withHttpErrorCode (int code);
    /** Sets "user_action_count". */
    LogEvent& withUserActionCount (int count);
    /** Sets "source_description": where a request came from, in a few words. */
    LogEvent& setSourceDescription (const juce::String& text);
    /** Sets "array_data_" + key for every key of the given pairs, in their order. */
    LogEvent& withArrayData (const juce::StringPairArray& pairs);

    /** The address with the values of query parameters that look secret (tokens, passwords,
        signatures, keys) replaced by "(removed)"; a fragment after the query is dropped.
    */
    static juce::String withoutSecrets (const juce::String& address);

    //==============================================================================
    /** The message, three blanks, then ";; key=value" for every property in order. */
    juce::String formatProperties() const;

    /** Queues the record for the usage-event log and hands it to ErrorDialogPolicy, which shows
        the errors to the user: its user text when there is one, else formatProperties(). Level 5
        does nothing.
        Safe from any thread; showing works even before the usage-event log exists.
    */
    void post() const;

    /** Writes formatProperties() to the logger's channel, then post()s the record. */
    void logTo (SvLogger& logger) const;

    //==============================================================================
    juce::String userText;
    int level;
    juce::String message;
    juce::StringPairArray properties{true};
    juce::String sourceFile;
    int line;

private:
    JUCE_LEAK_DETECTOR (LogEvent)
};

/** Builds a LogEvent for the calling line. */
#define SV_LOG_EVENT(userText, level, message) LogEvent (userText, level, message, __FILE__, __LINE__)
