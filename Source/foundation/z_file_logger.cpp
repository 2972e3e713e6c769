/*
 * Ties each channel name to an optional debug file and passes warnings and errors on to the
 * usage-event log. The constructor decides once whether this logger has a file; later writes go
 * through log(), which drops the text when there is none.
 */
#include "z_file_logger.h"

#include "sv_build_info.h"
#include "z_crash_submitter.h"

#include <zel/zel_app_options.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_settings_keys.h>

juce::File SvDebugLogger::getChannelFile (const juce::String& channelName)
{
    return zel::getUserAppDataFolder().getChildFile (channelName.removeCharacters (" ") + ".log");
}

SvDebugLogger::SvDebugLogger (const juce::String& channelName) : name (channelName)
{
    if (static_cast<bool> (zel::getAppOptions()->getValue (SettingsKeys::debug_logging)))
    {
        channelFile = std::make_unique<SimpleFileLogger> (getChannelFile (name));
        channelFile->write (juce::String ("------------- Debug logging enabled START -------------- ") +
                            SONIVAULT_BUILD_TAG);
    }
}

SvDebugLogger::~SvDebugLogger() = default;

void SvDebugLogger::log (const juce::String& text)
{
    if (channelFile != nullptr)
        channelFile->write (text);
}

void SvDebugLogger::logWarning (const juce::String& text)
{
    // The usage-event record does not depend on debug logging: without a channel file log() does
    // nothing, and the warning is still passed on.
    log (text);
    logAnalyticsEvent (__FILE__, __LINE__, Criticality::warning, text);
}

void SvDebugLogger::logError (const juce::String& text)
{
    log (text);
    logAnalyticsEvent (__FILE__, __LINE__, Criticality::error, text);
}

void SvDebugLogger::logEvent (const LogEvent& event)
{
    log (event.formatProperties());
}
