// What the tag rules reach outside the rule reader, the search expressions and the tag catalogue,
// standing in so that the fuzz target links the readers alone: the debug log, which drops its
// lines, and the built-in rule archives, which are empty. The rules' edits, the per-user data
// folder and the usage log's flush belong to tagging, loading and quitting, which the target does
// not do: they abort, so that reaching them shows up as a crash of the target.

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

// The rules' two edits, under their constructors' linker names: their classes are the sync
// layer's, which the target does not link.
extern "C" void standInBulkTagEdit() __asm__ ("_ZN26UndoableBulkSetOrRemoveTagC1EP11ServerQueueSt6vectorI9CloudItemSaIS3_EERKN4juce4UuidEb");
extern "C" void standInAttributeEdit() __asm__ ("_ZN20UndoableSetAttributeC1E9CloudItemRKN4juce10IdentifierERKNS1_6StringEP11ServerQueue");
void standInBulkTagEdit() { std::abort(); }
void standInAttributeEdit() { std::abort(); }
