#pragma once

#include "z_sqlite.h"

#include <memory>
#include <vector>

class LocalSampleDatabase;

//==============================================================================
/**
    The upgrade steps of the library file, from the first version to the current one: 1 to 2 and
    2 to 3 drop two attributes, 3 to 4 moves the tags into TagIdMap and AssignedTags, 4 to 5 the
    attributes into AttributeIdMap and AssignedAttributes.

    This build cannot upgrade yet: each step tells why through its progress text and fails, so
    an old file keeps its version and its data untouched (the database then never reports ready)
    rather than being marked current without its tags and attributes.
*/
std::vector<std::unique_ptr<SqlMigration>> createLocalLibraryMigrations (LocalSampleDatabase& database);

/** Deletes the safety copies that earlier upgrades left beside the library file. */
void removeOldSafetyBackups (LocalSampleDatabase& database);
