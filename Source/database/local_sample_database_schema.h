#pragma once

#include "z_sqlite.h"

#include <array>

//==============================================================================
/*
    The format of the user's library database (local.db, one file per collection, and the
    nameless in-memory copies built for a page or a request): the tables, their indexes, the
    pragmas of every opening, the schema version and the root row.

    Tables of the current schema, in creation order:
      CLOUDITEMS          name, bpm, parentuuid, itemuuid (primary key), isDirectory, syncFlag;
                          its rowid is the item's row id in every other table
      TagIdMap            tagId -> taguuid                              WITHOUT ROWID
      AssignedTags        (itemrowId, tagId)                            WITHOUT ROWID
      AttributeIdMap      attributeId -> attributeName                  WITHOUT ROWID
      AssignedAttributes  (itemrowId, attributeId) -> value             WITHOUT ROWID

    None of the relations between them is declared as a foreign key: deleting an item means
    deleting its rows from every table. The wide analysis table audio_attributes is created by its
    own code after these.

    Files that were never upgraded may still hold APPLIEDTAGS (itemuuid, taguuid) and
    APPLIEDATTRIBS (itemuuid, attribute, value); the migrations read and drop them.
*/

//==============================================================================
/** The user_version of a database holding the current schema. */
constexpr int currentLocalLibraryVersion = 5;

//==============================================================================
/** The 32 lower-case hexadecimal digits of a uuid's raw bytes, without separators: what goes
    between X' and ' when a fixed uuid of the program is written into SQL text as a blob literal.
*/
juce::String uuidToBlobLiteralDigits (const juce::Uuid& uuid);

/** Reads a uuid text two hexadecimal digits at a time, skipping dashes (and any other
    separator); digits after the 32nd are ignored, a text with fewer gives zero bytes at the end.
    So "B7CCA048-DEAD-DEAD-DEAD-BFE819A22F119" gives B7 CC A0 48 DE AD DE AD DE AD BF E8 19 A2 2F 11.

    Texts must hold only hexadecimal digits and separators: any other letter is read as a digit
    beyond f, as juce::Uuid's own text constructor does.
*/
juce::Uuid uuidFromText (const juce::String& text);

//==============================================================================
/**
    The fixed uuids that the program compares items and tags against.

    Apart from rootItem and pinnedKeepingItem they are tags of the tag catalogue, so in a library
    database they appear in TagIdMap.taguuid and, through their tag ids, in AssignedTags.
*/
namespace SpecialUuids
{
/** The root row of every library database: the parent of the product folders and the other
    top folders.
*/
inline const juce::Uuid rootItem = uuidFromText ("00000000-7001-0000-F17E-88123CBDB46B");

//==============================================================================
/** The top of the tag tree, parent of the top-level categories; no tag may be added to it.
    The text has 33 digits: the last one is dropped.
*/
inline const juce::Uuid tagTreeRoot = uuidFromText ("B7CCA048-701D-701D-701D-BFE819A22F119");

/** The system location of the tag tree, treated like the root when tags are added. */
inline const juce::Uuid tagTreeSystemLocation = uuidFromText ("98c695ca-f0d6-45b2-9022-4183a5487d5f");

/** Stands in for a tag when a tag name names none, so that a query for it matches nothing.
    The text has 33 digits: the last one is dropped.
*/
inline const juce::Uuid noSuchTag = uuidFromText ("B7CCA048-DEAD-DEAD-DEAD-BFE819A22F119");

//==============================================================================
/** The top-level categories of the tag tree. */
inline const juce::Uuid instrumentCategory = uuidFromText ("85f12d84-b241-4f11-91fc-12c9f7935440");
inline const juce::Uuid genreCategory = uuidFromText ("cb9aa318-458b-41b7-a733-0688a46bf347");
inline const juce::Uuid labelCategory = uuidFromText ("754e51e4-9cac-4760-8451-f339a5b32867");
inline const juce::Uuid contentTypeCategory = uuidFromText ("e6bf4b37-d4a7-4438-9d93-62f35e3c61f3");
inline const juce::Uuid formatCategory = uuidFromText ("a60bd27a-6ce5-47bb-bd49-1ea8a34c7ccd");

/** The "ADDITIONAL" category, which is also the parent of the user's own tags: one value under
    two names, so each caller says which meaning it relies on.
*/
inline const juce::Uuid additionalCategory = uuidFromText ("1d98ead0-398b-4b8b-bb36-e183fc45703c");
inline const juce::Uuid userTagsParent = uuidFromText ("1d98ead0-398b-4b8b-bb36-e183fc45703c");

/** The "KEY" category, whose children are the musical keys, and the two modes. */
inline const juce::Uuid keyCategory = uuidFromText ("8d9e6110-3e3a-435e-8ffd-b5144cf3f6f6");
inline const juce::Uuid majorKey = uuidFromText ("e0588ef6-ee83-4eeb-b884-88a4a1494f1c");
inline const juce::Uuid minorKey = uuidFromText ("54166c45-b8dc-4727-bc33-a322de27190f");

//==============================================================================
/** One-shots and loops: the item properties and the tempo and feature analysis tell them apart
    by these.
*/
inline const juce::Uuid loop = uuidFromText ("4eb5d41e-dcc0-438c-ba7c-159d5916cbdf");
inline const juce::Uuid oneShot = uuidFromText ("19cd5f78-5555-4de3-913d-269a02abb1cd");

/** Marks a tempo found by the analysis; removed when the user sets the tempo by hand. */
inline const juce::Uuid analysedTempo = uuidFromText ("67dd4a49-0dc8-43ae-b49e-3ce4302be444");

/** Free and exclusive catalogue content. */
inline const juce::Uuid freeContent = uuidFromText ("bf8c4cd0-6b52-4d52-9c86-da5c28714e8d");
inline const juce::Uuid exclusiveContent = uuidFromText ("792b75eb-2368-4e7b-9826-a97c1d39cbcc");

/** The format tag given to REX files (rx2, rex). */
inline const juce::Uuid rexFormat = uuidFromText ("230df182-fd2b-412b-b646-f66a5fe56ec5");

/** The instrument whose children the tag suggester lists as percussion. */
inline const juce::Uuid percussionInstrument = uuidFromText ("b1b2bb2e-0158-48ac-97e0-0459c0f55d13");

/** The tag the view of installed content tests for. */
inline const juce::Uuid installed = uuidFromText ("6ec879e4-2095-47a4-8217-b0e8dda8a4e4");

//==============================================================================
/** The five tags that the audio analysis tagger holds beside the children of "KEY" and
    "INSTRUMENT", in the tagger's order; analysisTaggerTags lists them in that order.
*/
inline const juce::Uuid analysisTaggerTag1 = uuidFromText ("fbbee86b-1ff9-4398-88ed-4938f1915376");
inline const juce::Uuid analysisTaggerTag2 = uuidFromText ("0021f882-f1ed-4266-bf37-5549e332a891");
inline const juce::Uuid analysisTaggerTag3 = uuidFromText ("8ef3fa03-0e55-4ad4-b700-de80d35ef5c6");
inline const juce::Uuid analysisTaggerTag4 = uuidFromText ("a622cc15-100c-4a28-a0ed-0540ab70d151");
inline const juce::Uuid analysisTaggerTag5 = uuidFromText ("6a75dfb1-9beb-4b6e-a516-722a4fc346fe");

inline const std::array<juce::Uuid, 5> analysisTaggerTags{
    analysisTaggerTag1, analysisTaggerTag2, analysisTaggerTag3, analysisTaggerTag4, analysisTaggerTag5};

//==============================================================================
/** Put into the results query when "show_only_audio_files" is on; the library tree and the
    product header's tag bar compare against it too.
*/
inline const juce::Uuid showOnlyAudioFiles = uuidFromText ("21fc4739-4222-42c9-91b6-6a27603a4fc7");

/** Compared by the instrument content browser and the tag grid. */
inline const juce::Uuid instrumentBrowserTag = uuidFromText ("3ad1b8df-d05b-4193-88ff-c5c14722f269");

/** The genre that the genre selector treats apart from the others. */
inline const juce::Uuid genreSetApart = uuidFromText ("4b77fda5-b488-4f8a-a9ff-143fa716bff2");

/** Tags whose descendants the tag catalogue flags as it loads; the second is also compared by
    the search box.
*/
inline const juce::Uuid catalogueFlaggedBranch = uuidFromText ("6959951e-68a4-4071-affd-c8fbd97264f2");
inline const juce::Uuid catalogueFlaggedSearchBranch = uuidFromText ("6eae7207-b179-46c7-a7a5-95d3c769df64");

/** Kept for completeness of the catalogue's fixed set; nothing compares against it. */
inline const juce::Uuid reservedUnused = uuidFromText ("849c4f41-fc3c-48c3-a8b4-d52df22524c0");

/** An item, not a tag: the server import keeps this item's local "pinned" attribute. */
inline const juce::Uuid pinnedKeepingItem = uuidFromText ("8f3b359a-478d-41bb-9598-bf19e9cd9de2");
} // namespace SpecialUuids

//==============================================================================
/**
    Brings an opened library database up to the current table layout and makes sure it holds the
    root row. Called once per opening, right after SqliteDB::open() or openInMemory() succeeded and
    before any migration is considered, on the thread that owns the database.

    - A database with no table at all is a new one: it gets latestVersion (the greatest target
      version of the registered migrations) as its user_version before the tables are created,
      so it never runs a migration.
    - The five tables and their seven indexes are created unless they exist (an existing table is
      left as it is, whatever its columns), so an old file keeps its version and gets empty new
      tables for its migrations to fill.
    - The pragmas cache_size, synchronous, locking_mode and foreign_keys are set.
    - The root row is inserted unless one exists.

    Every step is attempted even when an earlier one failed. Failures are reported where they
    happen (by SqliteTableSpec::create, execOnMgmntConnection, and a "root insert failure"
    warning). The result is the first failure among the statements that decide what the
    database holds: counting the tables, writing the version, creating a table, counting and
    inserting the root row. Failing pragmas and indexes only cost speed and do not show in it.
*/
juce::Result prepareLocalLibrarySchema (SqliteDB& database, int latestVersion);
