// What the tag rules reach outside the rule reader, the search expressions and the tag catalogue,
// standing in so that the fuzz target links the readers alone: the debug log, which drops its
// lines, and the built-in rule archives, which are empty. The per-user data folder and the usage
// log's flush belong to loading and quitting, which the target does not do: they abort, so that
// reaching them shows up as a crash of the target. (The rules' edits are in a file of their own,
// which the target does not link.)

#include <foundation/sv_log_event.h>
#include <foundation/z_crash_submitter.h>
#include <foundation/z_file_logger.h>
#include <zel/zel_data_folders.h>

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>

SvDebugLogger::SvDebugLogger (const juce::String& channelName) : name (channelName) {}
SvDebugLogger::~SvDebugLogger() = default;
void SvDebugLogger::log (const juce::String&) {}
void SvDebugLogger::logWarning (const juce::String&) {}
void SvDebugLogger::logError (const juce::String&) {}
void SvDebugLogger::logEvent (const LogEvent&) {}

namespace SvRuleArchives
{
extern const unsigned char keyRules[] = {0};
extern const size_t keyRulesSize = 0;
extern const unsigned char instrumentRules[] = {0};
extern const size_t instrumentRulesSize = 0;
} // namespace SvRuleArchives

LogEvent& LogEvent::withAdditionalData (const juce::String&) { return *this; }

juce::File zel::getUserAppDataFolder() { std::abort(); }
bool SvAnalyticsManager::flushPendingEntries (int) { std::abort(); }

// The tag catalogue's colours are read when tags are copied.
juce::uint32 juce::Colour::getARGB() const noexcept
{
    return argb.getInARGBMaskOrder();
}
