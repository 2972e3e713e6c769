// What the search expressions reach outside their own files, standing in so that the fuzz target
// links the readers alone: the one library item that compiled trees are matched against, whose
// name, extension and flags the input sets (the item is null, as the nodes allow), and the log,
// which drops its records. The catalogue and the library are never handed to the expressions
// here; their parts abort, so that reaching them shows up as a crash of the target. (The
// catalogue's own stand-in is search_expressions_no_catalogue.cpp.)

#include "search_expressions_stand_ins.h"

#include <database/cloud_item.h>
#include <database/cloud_item_shared_object.h>
#include <database/directory_information_cache.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_id_map_cache.h>
#include <database/z_sqlite.h>
#include <foundation/sv_log_event.h>
#include <foundation/z_scoped_log_timer.h>

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>

namespace searchfuzz
{
StandInItem item;
}

//==============================================================================
juce::Uuid CloudItem::getUuid() const { return {}; }
juce::Uuid CloudItem::getParentUuid() const { return {}; }
juce::String CloudItem::getName() const { return searchfuzz::item.name; }
bool CloudItem::isDirectory() const { return false; }
juce::int64 CloudItem::getRowId() const { return searchfuzz::item.rowId; }
LocalSampleDatabase* CloudItem::getDatabase() const { return nullptr; }
juce::String CloudItem::getFileExtension() const { return searchfuzz::item.extension; }
juce::uint64 CloudItem::getSyncFlag() const { return searchfuzz::item.syncFlags; }
bool CloudItem::isUserContent() const { return searchfuzz::item.userContent; }
bool CloudItem::isShown() const { return true; }
juce::String CloudItem::getAttribute (const juce::Identifier&) const { return {}; }
int CloudItem::getProductId() const { return 0; }
std::vector<juce::Uuid> CloudItem::getTagUuids() const { return {}; }
double CloudItemSharedObject::getBpm() const { std::abort(); }

//==============================================================================
LogEvent::LogEvent (const juce::String& userTextToUse, int levelToUse, const juce::String& messageToUse,
                    const juce::String& file, int lineNumber)
    : userText (userTextToUse), level (levelToUse), message (messageToUse), sourceFile (file), line (lineNumber)
{
}

void LogEvent::post() const {}

ScopedLogTimer::ScopedLogTimer (const juce::String& name, int minimum)
    : startMs (0), operation (name), logger (nullptr), minimumMs (minimum)
{
}

ScopedLogTimer::~ScopedLogTimer() = default;

juce::Uuid uuidFromText (const juce::String& text)
{
    return juce::Uuid (text);
}

// The tag catalogue's header brings juce_graphics' named colours, made at start-up.
juce::Colour::Colour (juce::uint32 col) noexcept
    : argb ((juce::uint8) (col >> 24), (juce::uint8) (col >> 16), (juce::uint8) (col >> 8), (juce::uint8)col)
{
}

//==============================================================================
juce::String DirectoryInformationCache::getFolderPath (const CloudItem&, bool) const { std::abort(); }
SqliteStatement* SqliteDB::prepare (const juce::String&) { std::abort(); }
bool SqliteStatement::step() { std::abort(); }
void SqliteStatement::reset() { std::abort(); }
void SqliteStatement::bindInt64 (int, juce::int64) { std::abort(); }
juce::int64 SqliteStatement::getInt64 (int) const { std::abort(); }
juce::int64 TagIdMapCache::getTagId (const juce::Uuid&, bool) { std::abort(); }
