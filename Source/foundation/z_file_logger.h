#pragma once

#include "sv_log_event.h"
#include "z_simple_file_logger.h"

//==============================================================================
/** A diagnostic channel of a service. Warnings and errors also reach the usage-event log. */
class SvLogger
{
public:
    virtual ~SvLogger() = default;

    /** Writes a line to the channel. Any thread. */
    virtual void log (const juce::String& text) = 0;

    /** Writes a line and records it as a warning in the usage-event log. */
    virtual void logWarning (const juce::String& text) = 0;

    /** Writes a line, records it as an error in the usage-event log and shows it to the user. */
    virtual void logError (const juce::String& text) = 0;

    /** Writes a record's formatted text to the channel; the record is not posted. */
    virtual void logEvent (const LogEvent& event) = 0;
};

//==============================================================================
/**
    A named channel file in the data folder: the name without blanks, with ".log" appended
    ("Backup Manager" writes BackupManager.log).

    The file is written only when the option debug_logging was on when the logger was made; the
    option is read only then, so switching it takes effect for loggers made later (in practice at
    the next start). A new channel begins with a banner line carrying the build tag.
*/
class SvDebugLogger : public SvLogger
{
public:
    /** Creates the channel; reads debug_logging from the application options. */
    explicit SvDebugLogger (const juce::String& channelName);
    ~SvDebugLogger() override;

    void log (const juce::String& text) override;
    void logWarning (const juce::String& text) override;
    void logError (const juce::String& text) override;
    void logEvent (const LogEvent& event) override;

    /** The channel's name as given. */
    const juce::String& getName() const noexcept { return name; }

    /** True when the channel file is written (debug logging was on when it was made). */
    bool isWritingToFile() const noexcept { return channelFile != nullptr; }

    /** The channel file's path, whether or not it is written. */
    static juce::File getChannelFile (const juce::String& channelName);

private:
    std::unique_ptr<SimpleFileLogger> channelFile; // null while debug logging is off
    const juce::String name;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvDebugLogger)
};
