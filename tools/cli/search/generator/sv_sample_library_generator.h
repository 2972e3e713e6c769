#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace svtools
{

//==============================================================================
/** What generateSampleLibrary() makes. The same settings always give the same library, byte for
    byte in its content (uuids, names, tags, values), whatever machine runs it.
*/
struct SampleLibrarySettings
{
    /** The number of sample files; their folders come on top (about one per hundred files, plus
        one product folder per few hundred files).
    */
    int numFiles = 100000;

    /** The size of the tag catalogue, fixed roots included; clamped to 200 .. 20000. */
    int numTags = 3000;

    /** The tags each file carries, about: fewer when a file draws the same tag twice. */
    int tagsPerFile = 10;

    /** Everything random is drawn from generators seeded with this. */
    juce::int64 seed = 1;

    /** The share of files marked as hidden by the user (flag bit 17), 0 to 1. */
    double hiddenShare = 0.01;
};

//==============================================================================
/** One tag of a generated catalogue. Its tag id in the library database is its position in
    GeneratedLibrary::tags plus one.
*/
struct GeneratedTag
{
    juce::Uuid uuid = juce::Uuid::null();
    juce::Uuid parentId = juce::Uuid::null();
    juce::String name;
    juce::Colour colour;
    bool readOnly = true;
};

/** What a generated library holds, for the callers that compute expected results. */
struct GeneratedLibrary
{
    /** The catalogue in the order the cache file lists it: the fixed roots first. Names are
        unique, ignoring case, so a search by tag name always names one tag.
    */
    std::vector<GeneratedTag> tags;

    /** The folders directly below the library root (one per product), in insertion order. */
    std::vector<juce::Uuid> productFolders;

    int numFiles = 0;
    int numFolders = 0; ///< the root row not counted

    /** The tag of a name (compared ignoring case), or nullptr. */
    const GeneratedTag* findTag (const juce::String& name) const;

    /** The tag id of a tag uuid in the library database, or -1. */
    juce::int64 getTagId (const juce::Uuid& tag) const;

    /** The tag ids of a tag and every tag below it, at any depth: what a search for that tag
        name accepts. Empty when the name names no tag.
    */
    std::vector<juce::int64> getSubtreeTagIds (const juce::String& tagName) const;
};

//==============================================================================
/**
    Writes a library database (the schema of local.db, with its audio attribute table) holding
    a generated sample library, and the tag catalogue's cache file that goes with it.

    The library: product folders below the root, each with "Loops" and "One Shots" and folders
    per instrument below them; files named like "Kick Punchy 07.wav" or "Pad Lush 120 Am.aif"
    (some with non-ASCII words), tempos for loops, about tagsPerFile tags per file (instrument,
    content type, format, label, genres, key and scale, character and user tags, drawn with a
    skew so that some tags are common and many rare), the attributes "file_size", "duration" and
    "added_date" of every file, "product_id" of every product folder, and audio analysis values
    for most files. A share of the files is hidden.

    The catalogue: the fixed roots (system, user tags, the tag types "INSTRUMENT", "GENRE",
    "LABEL", "CONTENT TYPE", "FORMAT", "KEY" and a generated "CHARACTER" type) and generated tags
    nested up to three levels below them.

    Everything goes in with prepared statements in one transaction, so a million files take well
    under a minute. Runs on the calling thread, which must not be inside a transaction of the
    database file.

    @param databaseFile     the library file to create; it must not exist yet (nothing is ever
                            overwritten)
    @param tagCacheFile     the catalogue's cache file; replaced when it exists. Pass a
                            non-existent juce::File() to skip it.
    @param settings         what to generate
    @param library          receives the catalogue and the folders (also on failure, as far as
                            the generation got)
    @returns a failure naming the step that went wrong; a failed library file is deleted again
*/
juce::Result generateSampleLibrary (const juce::File& databaseFile, const juce::File& tagCacheFile,
                                    const SampleLibrarySettings& settings, GeneratedLibrary& library);

/**
    Writes a catalogue in the tag catalogue's cache file form: an XML document whose root
    "cache" holds one "SvTag" element per tag, in the given order, with the attributes "uuid",
    "parentId" (dashed lower-case uuids), "name", "readOnly" ("1" or "0"), "colour" (ARGB in
    lower-case hexadecimal), "sortOrder" and "gridSortOrder" (both 0: the catalogue computes them).
*/
juce::Result writeTagCacheFile (const std::vector<GeneratedTag>& tags, const juce::File& file);

} // namespace svtools
