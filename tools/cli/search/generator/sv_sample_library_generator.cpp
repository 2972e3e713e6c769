/*
 * Makes a synthetic sample library from a seed: a tag catalogue in memory, then a SQLite file with
 * product folders, subfolders, files, tags and attributes, and on request an XML tag cache.
 * generateSampleLibrary() drives it: buildCatalogue() fills the tags and an index of them, and
 * fillDatabase() prepares the schema and lets LibraryFiller draw the content while LibraryWriter
 * stores it. A tag's position in the vector plus one is its id in the database, so the order of
 * the tags must not change once they are built. Every random draw counts: adding, removing or
 * reordering one changes what a seed produces.
 */
#include "sv_sample_library_generator.h"

#include <database/local_sample_database_schema.h>
#include <database/sv_audio_attribute_columns.h>
#include <database/sv_fast_attributes.h>
#include <database/z_sqlite.h>

#include <juce_data_structures/juce_data_structures.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <set>

namespace svtools
{
namespace
{
//==============================================================================
// Word lists. Their order is part of what a seed means: append, never reorder.

struct InstrumentEntry
{
    const char* name;
    const char* parent; // the name of an entry above it, or nullptr for a child of INSTRUMENT
    const char* folder; // the folder name of its samples; nullptr for a group that holds none
    bool melodic;
};

// A parent has to stand above its children, because buildCatalogue() looks its uuid up while
// walking down the table. Two texts are also compared elsewhere: the name "Percussion" selects a
// fixed uuid, and the folder "Drum Loops" decides what is always a loop and what may be a REX
// file.
const InstrumentEntry instrumentEntries[] = {
    {"Drums", nullptr, nullptr, false},
    {"Kick", "Drums", "Kicks", false},
    {"Snare", "Drums", "Snares", false},
    {"Clap", "Drums", "Claps", false},
    {"Rim", "Drums", "Rims", false},
    {"Tom", "Drums", "Toms", false},
    {"Drum Loop", "Drums", "Drum Loops", false},
    {"Hi-Hat", "Drums", nullptr, false},
    {"Closed Hat", "Hi-Hat", "Closed Hats", false},
    {"Open Hat", "Hi-Hat", "Open Hats", false},
    {"Cymbal", "Drums", nullptr, false},
    {"Crash", "Cymbal", "Crashes", false},
    {"Ride", "Cymbal", "Rides", false},
    {"Percussion", "Drums", nullptr, false},
    {"Shaker", "Percussion", "Shakers", false},
    {"Conga", "Percussion", "Congas", false},
    {"Bongo", "Percussion", "Bongos", false},
    {"Tambourine", "Percussion", "Tambourines", false},
    {"Cowbell", "Percussion", "Cowbells", false},
    {"Bass", nullptr, nullptr, true},
    {"Sub Bass", "Bass", "Sub Bass", true},
    {"Synth Bass", "Bass", "Synth Bass", true},
    {"808", "Bass", "808s", true},
    {"Electric Bass", "Bass", "Electric Bass", true},
    {"Synth", nullptr, nullptr, true},
    {"Lead", "Synth", "Leads", true},
    {"Pad", "Synth", "Pads", true},
    {"Pluck", "Synth", "Plucks", true},
    {"Arp", "Synth", "Arps", true},
    {"Stab", "Synth", "Stabs", true},
    {"Keys", nullptr, nullptr, true},
    {"Piano", "Keys", "Piano", true},
    {"Rhodes", "Keys", "Rhodes", true},
    {"Organ", "Keys", "Organ", true},
    {"Guitar", nullptr, nullptr, true},
    {"Acoustic Guitar", "Guitar", "Acoustic Guitar", true},
    {"Electric Guitar", "Guitar", "Electric Guitar", true},
    {"Vocals", nullptr, nullptr, true},
    {"Vocal Chop", "Vocals", "Vocal Chops", true},
    {"Vocal Phrase", "Vocals", "Vocal Phrases", true},
    {"Choir", "Vocals", "Choir", true},
    {"Strings", nullptr, nullptr, true},
    {"Violin", "Strings", "Violin", true},
    {"Cello", "Strings", "Cello", true},
    {"Brass", nullptr, nullptr, true},
    {"Trumpet", "Brass", "Trumpet", true},
    {"Trombone", "Brass", "Trombone", true},
    {"FX", nullptr, nullptr, false},
    {"Riser", "FX", "Risers", false},
    {"Impact", "FX", "Impacts", false},
    {"Sweep", "FX", "Sweeps", false},
    {"Foley", "FX", "Foley", false},
};

const char* const genres[] = {"House",   "Techno",    "Hip Hop", "Trap",  "Drum & Bass", "Dubstep",
                              "Ambient", "Pop",       "Rock",    "Jazz",  "Funk",        "Soul",
                              "Reggae",  "Cinematic", "Lo-Fi",   "Trance"};

// With 16 genres these allow 320 sub-genres, such as "Deep House", of which about two thirds are
// drawn while there is room.
const char* const genrePrefixes[] = {"Deep",       "Tech", "Progressive",  "Minimal",  "Dark",
                                     "Melodic",    "Hard", "Future",       "Tropical", "Acid",
                                     "Dub",        "Afro", "Latin",        "Organic",  "Industrial",
                                     "Old School", "Nu",   "Experimental", "Cosmic",   "Chill"};

// Each word is both a tag below CHARACTER and a descriptor in file names; addFile() looks the tag
// up by the word, so a word used there must be in this list.
const char* const characters[] = {
    "Punchy", "Warm",   "Lush",     "Gritty",   "Clean",   "Dirty",   "Airy",       "Crisp",
    "Fat",    "Soft",   "Wide",     "Vintage",  "Analog",  "Digital", "Glitchy",    "Distorted",
    "Dry",    "Wet",    "Muted",    "Bouncy",   "Groovy",  "Tight",   "Loose",      "Heavy",
    "Smooth", "Raw",    "Metallic", "Tonal",    "Noisy",   "Dreamy",  "Aggressive", "Mellow",
    "Epic",   "Bright", "Moody",    "Hypnotic", "Driving", "Snappy",  "Boomy",      "Glassy"};

// Words that appear in file names only, to give the names characters outside ASCII. None of them
// holds a character that folds to an ASCII letter, so an ASCII search word matches these names
// exactly where SQL's LIKE (which folds ASCII only) does.
const char* const nonAsciiWords[] = {"D\xc3\xbc"
                                     "ster",
                                     "Cr\xc3\xa8me",
                                     "Se\xc3\xb1"
                                     "al",
                                     "\xc3\x98rken",
                                     "\xd0\xa2\xd1\x91\xd0\xbf\xd0\xbb\xd1\x8b\xd0\xb9",
                                     "\xe6\x9a\x96\xe3\x81\x8b\xe3\x81\x84",
                                     "\xc5\x81\xc3\xb3"
                                     "d\xc5\xba"};

// 30 first words, 30 second words and 6 suffixes give 5400 different label names before the
// numbered ones are needed.
const char* const labelFirstWords[] = {"Neon",
                                       "Velvet",
                                       "Iron",
                                       "Golden",
                                       "Silent",
                                       "Cosmic",
                                       "Urban",
                                       "Crystal",
                                       "Midnight",
                                       "Electric",
                                       "Northern",
                                       "Solar",
                                       "Lunar",
                                       "Hidden",
                                       "Wild",
                                       "Broken",
                                       "Rapid",
                                       "Deep",
                                       "Static",
                                       "Paper",
                                       "Ocean",
                                       "Desert",
                                       "Glass",
                                       "Copper",
                                       "Scarlet",
                                       "Frozen",
                                       "Hollow",
                                       "Royal",
                                       "Sonic",
                                       "\xc3\x9c"
                                       "ber"};

const char* const labelSecondWords[] = {"Harbor",
                                        "Circuit",
                                        "Garden",
                                        "Engine",
                                        "Signal",
                                        "Temple",
                                        "Forest",
                                        "Tower",
                                        "Valley",
                                        "Machine",
                                        "Pulse",
                                        "River",
                                        "Mirror",
                                        "Bridge",
                                        "Canyon",
                                        "Orbit",
                                        "Shadow",
                                        "Falcon",
                                        "Lantern",
                                        "Meadow",
                                        "Harvest",
                                        "Station",
                                        "Archive",
                                        "Theory",
                                        "Method",
                                        "Kollektiv",
                                        "District",
                                        "Factory",
                                        "Horizon",
                                        "Se\xc3\xb1"
                                        "al"};

const char* const labelSuffixes[] = {"Records", "Audio", "Samples", "Sounds", "Music", "Labs"};

const char* const seriesSuffixes[] = {"Essentials", "Sessions", "Archives", "Signature", "Originals"};

// The position here is also the position in CatalogueIndex::keys, so one draw from 0 to 11 selects
// both the text in the file name and the tag.
const char* const keyNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

struct FormatEntry
{
    const char* extension;
    const char* tagName;
    int weight; // out of 100
};

// The weights add up to 100, the range of the draw in addFile(). The first entry is also the
// fallback for files that may not be REX, so it has to stay a format that suits every instrument.
const FormatEntry formats[] = {{"wav", "WAV", 62}, {"aif", "AIFF", 12}, {"flac", "FLAC", 8},
                               {"mp3", "MP3", 8},  {"ogg", "OGG", 5},   {"rx2", "REX", 5}};

constexpr double sampleRates[] = {44100.0, 48000.0, 96000.0};

/** 2026-01-01 00:00 UTC: the files' "added_date" values lie in the two years before it, so the
    content does not depend on the day of the run.
*/
constexpr juce::int64 addedDateBase = 1767225600000;

// Set on every row that is written, folders and files alike.
constexpr juce::uint64 syncedFlag = (juce::uint64)1 << 0;
constexpr juce::uint64 downloadedFlag = (juce::uint64)1 << 9;
// Equals 131072, the bit that visibleFilesCondition excludes in the reference queries. The two
// must change together.
constexpr juce::uint64 hiddenFlag = (juce::uint64)1 << 17;

//==============================================================================
juce::Uuid makeUuid (juce::Random& random)
{
    std::array<juce::uint8, 16> bytes{};

    // Takes sixteen draws, so one more or one fewer call shifts everything drawn after it from the
    // same generator.
    for (auto& byte : bytes)
        byte = (juce::uint8)random.nextInt (256);

    // Version 4 and the variant bits, as a random uuid has them.
    bytes[6] = (juce::uint8) ((bytes[6] & 0x0f) | 0x40);
    bytes[8] = (juce::uint8) ((bytes[8] & 0x3f) | 0x80);
    return juce::Uuid (bytes.data());
}

/** An index below size, skewed towards 0: the first few entries are drawn often, most rarely. */
int skewedIndex (juce::Random& random, int size)
{
    // Cubing a number below 1 pulls it towards 0: for a size of 100, a draw of 0.5 gives 12 and
    // 0.9 gives 72, so half of the draws land in the first eighth. The size must be at least 1,
    // since the upper bound of the clamp is size - 1.
    const auto u = random.nextDouble();
    return juce::jlimit (0, size - 1, (int)(size * u * u * u));
}

// Takes the array by reference so that std::size still sees its length; a plain pointer would not
// compile. Every entry is equally likely.
template <typename Array> const char* pick (juce::Random& random, const Array& array)
{
    return array[(size_t)random.nextInt ((int)std::size (array))];
}

//==============================================================================
/** Builds the catalogue, keeping names unique ignoring case. */
class CatalogueBuilder
{
public:
    CatalogueBuilder (std::vector<GeneratedTag>& tagsToFill, juce::Random& randomToUse)
        : tags (tagsToFill), random (randomToUse)
    {
    }

    /** Adds a tag; -1 (and nothing added) when its name is taken. */
    int add (const juce::Uuid& uuid, const juce::Uuid& parent, const juce::String& name)
    {
        // The upper-case form is only the key of the comparison; the tag keeps the spelling it was
        // given.
        if (!names.insert (name.toUpperCase()).second)
            return -1;

        // One draw per statement throughout: the order in which a call's arguments or the operands
        // of + are evaluated is not fixed, and a seed must mean the same library everywhere.
        const auto red = (juce::uint8)random.nextInt (256);
        const auto green = (juce::uint8)random.nextInt (256);
        const auto blue = (juce::uint8)random.nextInt (256);
        const auto colour = juce::Colour (red, green, blue);
        tags.push_back ({uuid, parent, name, colour, true});
        // This is a position in the vector, not a database id, which is one higher.
        return (int)tags.size() - 1;
    }

    int addNew (const juce::Uuid& parent, const juce::String& name)
    {
        // The uuid is drawn whether or not the name is taken, so one taken name does not shift
        // every later uuid.
        const auto uuid = makeUuid (random);
        return add (uuid, parent, name);
    }

    // Counts every tag, the type roots included.
    bool isFull (int limit) const { return (int)tags.size() >= limit; }

private:
    std::vector<GeneratedTag>& tags;
    juce::Random& random;
    // Upper-case names of all tags in the whole tree, so a name can be used once only, even below
    // different parents.
    std::set<juce::String> names;
};

/** The tags of the catalogue that the files are made from. */
struct CatalogueIndex
{
    // An instrument that can hold samples. Groups such as "Hi-Hat", whose folder is null, are tags
    // in the catalogue but never get an entry here.
    struct Instrument
    {
        // A position in GeneratedLibrary::tags, as are all the other tag numbers of this index;
        // LibraryFiller::tagId() turns it into a database id.
        int tag;
        juce::String folder;
        // Only loops of melodic instruments can get a musical key.
        bool melodic;
    };

    std::vector<Instrument> instruments;
    // The sixteen main genres come first in genres and their sub-genres follow, an order the
    // sub-genre loop and the skewed draws both use.
    std::vector<int> genres, labels, characters, keys, userTags;
    std::map<juce::String, int> formatByExtension;
    // Keyed by the exact word in characters, because addFile() has the word at hand and needs its
    // tag.
    std::map<juce::String, int> characterByName;
    int loop = -1, oneShot = -1, major = -1, minor = -1;
    std::vector<int> taggable; // every tag below the type roots, in a seeded shuffled order
};

// Adds the tags in a fixed sequence: roots, content types, formats, keys, instruments, characters,
// user tags, genres, then labels until the limit is reached. Parents are always added before their
// children, which getSubtreeTagIds() depends on. Tags with a known uuid go through add() and use
// no draws for it; the others go through addNew().
CatalogueIndex buildCatalogue (std::vector<GeneratedTag>& tags, int limit, juce::Random& random)
{
    CatalogueBuilder builder (tags, random);
    CatalogueIndex index;

    // The fixed roots, with the names the web service gives them.
    builder.add (SpecialUuids::tagTreeSystemLocation, SpecialUuids::tagTreeRoot, "Sonivault");
    builder.add (SpecialUuids::userTagsParent, SpecialUuids::tagTreeRoot, "User Tags");

    const auto system = SpecialUuids::tagTreeSystemLocation;
    builder.add (SpecialUuids::instrumentCategory, system, "INSTRUMENT");
    builder.add (SpecialUuids::genreCategory, system, "GENRE");
    builder.add (SpecialUuids::labelCategory, system, "LABEL");
    builder.add (SpecialUuids::contentTypeCategory, system, "CONTENT TYPE");
    builder.add (SpecialUuids::formatCategory, system, "FORMAT");
    builder.add (SpecialUuids::keyCategory, system, "KEY");
    const auto characterRoot = tags[(size_t)builder.addNew (system, "CHARACTER")].uuid;
    // Nine roots have been added by now. Everything from this position on can be given to files,
    // so a new root belongs above this line and an ordinary tag below it.
    const auto numRoots = tags.size();

    index.loop = builder.add (SpecialUuids::loop, SpecialUuids::contentTypeCategory, "Loop");
    index.oneShot = builder.add (SpecialUuids::oneShot, SpecialUuids::contentTypeCategory, "One Shot");

    for (auto& format : formats)
    {
        // REX has a fixed uuid while the other formats get drawn ones.
        const juce::String tagName (format.tagName);
        const auto tag = tagName == "REX"
                             ? builder.add (SpecialUuids::rexFormat, SpecialUuids::formatCategory, tagName)
                             : builder.addNew (SpecialUuids::formatCategory, tagName);
        index.formatByExtension[format.extension] = tag;
    }

    // Added in the order of keyNames, so that the positions match when a file's key is drawn.
    for (auto* key : keyNames)
        index.keys.push_back (builder.addNew (SpecialUuids::keyCategory, juce::CharPointer_UTF8 (key)));

    index.major = builder.add (SpecialUuids::majorKey, SpecialUuids::keyCategory, "Major");
    index.minor = builder.add (SpecialUuids::minorKey, SpecialUuids::keyCategory, "Minor");

    std::map<juce::String, juce::Uuid> instrumentUuids;

    for (auto& entry : instrumentEntries)
    {
        const juce::String name (entry.name);
        // The lookup uses operator[], which would quietly create an entry with a uuid of its own
        // for a parent that is not in the map yet. No error would show; the child would just hang
        // below a tag that does not exist.
        const auto parent = entry.parent == nullptr ? SpecialUuids::instrumentCategory
                                                    : instrumentUuids[juce::String (entry.parent)];
        const auto tag = name == "Percussion" ? builder.add (SpecialUuids::percussionInstrument, parent, name)
                                              : builder.addNew (parent, name);
        instrumentUuids[name] = tags[(size_t)tag].uuid;

        // Groups without a folder are skipped here, so no file is made directly for "Drums" or
        // "Cymbal", though both can still be drawn as extra tags.
        if (entry.folder != nullptr)
            index.instruments.push_back ({tag, juce::String (entry.folder), entry.melodic});
    }

    for (auto* word : characters)
    {
        const juce::String name (word);
        const auto tag = builder.addNew (characterRoot, name);
        index.characters.push_back (tag);
        index.characterByName[name] = tag;
    }

    // Makes 40 tags: "Favourites", then "Project 002" to "Project 040".
    for (int i = 1; i <= 40; ++i)
        index.userTags.push_back (builder.addNew (
            SpecialUuids::userTagsParent,
            i == 1 ? juce::String ("Favourites") : "Project " + juce::String (i).paddedLeft ('0', 3)));

    // Genres two levels deep, sub-genres drawn from the prefixes; at most a tenth of the limit.
    const auto genreLimit = (int)tags.size() + std::max (32, limit / 10);

    for (auto* genre : genres)
    {
        const auto tag = builder.addNew (SpecialUuids::genreCategory, juce::CharPointer_UTF8 (genre));
        index.genres.push_back (tag);
    }

    // Room is asked for once per genre, and a genre that has begun goes through all its prefixes.
    // For a limit of 2000 the genres stop being extended once they have added 200 tags, counting
    // the sixteen main ones.
    for (size_t g = 0; g < std::size (genres) && !builder.isFull (std::min (genreLimit, limit)); ++g)
    {
        // A copy, because adding the sub-genres can reallocate the vector and leave a reference
        // into it dangling.
        const auto parent = tags[(size_t)index.genres[g]].uuid;

        for (auto* prefix : genrePrefixes)
        {
            // Leaves out one prefix in three on average, so the genres differ in which sub-genres
            // they have.
            if (random.nextInt (3) == 0)
                continue;

            const auto tag = builder.addNew (parent, juce::String (prefix) + " " + genres[g]);

            if (tag >= 0)
                index.genres.push_back (tag);
        }
    }

    // Labels fill the rest; some have series below them.
    for (int attempt = 0; !builder.isFull (limit); ++attempt)
    {
        // The word lists give a few thousand names; numbered ones follow when they run out.
        juce::String name;

        if (attempt < 20000)
        {
            const juce::String first (juce::CharPointer_UTF8 (pick (random, labelFirstWords)));
            const juce::String second (juce::CharPointer_UTF8 (pick (random, labelSecondWords)));
            // Only one operand draws here; the two words before it were drawn in statements of
            // their own to keep the order fixed.
            name = first + " " + second + " " + pick (random, labelSuffixes);
        }
        else
        {
            // The attempt number never repeats, so these names are always new and the loop is sure
            // to reach the limit.
            name = "Label " + juce::String (attempt).paddedLeft ('0', 6);
        }

        const auto label = builder.addNew (SpecialUuids::labelCategory, name);

        // Random words often repeat a label; the attempt counts all the same and the next one
        // draws new words.
        if (label < 0)
            continue;

        index.labels.push_back (label);

        // About one label in five gets series.
        if (random.nextInt (5) == 0)
        {
            const auto labelUuid = tags[(size_t)label].uuid;
            // Drops the suffix: "Neon Harbor Records" becomes "Neon Harbor", and a series below it
            // may be called "Neon Harbor Sessions".
            const auto base = name.upToLastOccurrenceOf (" ", false, false);

            // Tries one to three series. A name that is already taken, for instance by a sister
            // label with the same two words, is dropped, so a label can end up with fewer.
            for (int s = random.nextInt (3); s >= 0 && !builder.isFull (limit); --s)
                builder.addNew (labelUuid, base + " " + pick (random, seriesSuffixes));
        }
    }

    for (auto i = numRoots; i < tags.size(); ++i)
        index.taggable.push_back ((int)i);

    // A Fisher-Yates shuffle. addFile() draws from this list with skewedIndex(), so the shuffle
    // decides which tags are common; without it the content types and formats at the start of the
    // catalogue would be by far the most frequent extras.
    for (size_t i = index.taggable.size(); i > 1; --i)
        std::swap (index.taggable[i - 1], index.taggable[(size_t)random.nextInt ((int)i)]);

    return index;
}

//==============================================================================
/** The prepared statements of the generation, on the calling thread's connection. */
class LibraryWriter
{
public:
    explicit LibraryWriter (SqliteDB& databaseToUse) : db (databaseToUse)
    {
        // Names and placeholders are gathered in one pass over the columns, so their numbers
        // agree. The key column is added in front of them in the statement below.
        juce::StringArray columns, placeholders;

        for (auto& column : audioAttributeColumns())
        {
            columns.add (column.camelCaseName);
            placeholders.add ("?");
        }

        // The connection's cache keeps each statement for the connection's lifetime; asking it
        // once per statement rather than once per row saves hashing the text millions of times.
        insertItemStatement =
            db.prepare ("INSERT INTO CLOUDITEMS (name, bpm, parentuuid, itemuuid, isDirectory, "
                        "syncFlag) VALUES (?, ?, ?, ?, ?, ?)");
        insertTagIdStatement = db.prepare ("INSERT INTO TagIdMap (tagId, taguuid) VALUES (?, ?)");
        insertAttributeIdStatement =
            db.prepare ("INSERT INTO AttributeIdMap (attributeId, attributeName) VALUES (?, ?)");
        assignTagStatement = db.prepare ("INSERT INTO AssignedTags (tagId, itemrowId) VALUES (?, ?)");
        assignAttributeStatement =
            db.prepare ("INSERT INTO AssignedAttributes (itemrowId, attributeId, value) "
                        "VALUES (?, ?, ?)");
        audioStatement = db.prepare ("INSERT INTO " + juce::String (FastAttributes::tableName) + " (" +
                                     FastAttributes::keyColumnName + ", " + columns.joinIntoString (", ") +
                                     ") VALUES (?, " + placeholders.joinIntoString (", ") + ")");
    }

    // Adds a folder or a file and returns its row id, or -1 when the insert failed. Callers pass
    // the id on without looking at it: the failure is kept in the result, which stops the filling
    // and is reported in the end.
    juce::int64 insertItem (const juce::Uuid& uuid, const juce::Uuid& parent, const juce::String& name,
                            double bpm, bool isDirectory, juce::uint64 flags)
    {
        auto* statement = insertItemStatement;
        // SQLite does not accept new bindings on a statement that has been stepped until it is
        // reset, so the resetter has to come before the first bind in each of these methods.
        StatementResetter resetter (statement);
        statement->bindText (1, name);

        // Folders and one-shots come with 0, which is stored as NULL and not as a tempo.
        if (bpm > 0.0)
            statement->bindDouble (2, bpm);
        else
            statement->bindNull (2);

        statement->bindUuid (3, parent);
        statement->bindUuid (4, uuid);
        statement->bindInt (5, isDirectory ? 1 : 0);
        statement->bindInt64 (6, (juce::int64)flags);
        // The row id is read straight after the step, because any later insert on the connection
        // would replace it.
        return check (statement) ? db.lastInsertRowId() : -1;
    }

    void insertTagId (juce::int64 tagId, const juce::Uuid& tag)
    {
        auto* statement = insertTagIdStatement;
        StatementResetter resetter (statement);
        statement->bindInt64 (1, tagId);
        statement->bindUuid (2, tag);
        check (statement);
    }

    void insertAttributeId (juce::int64 attributeId, const juce::String& name)
    {
        auto* statement = insertAttributeIdStatement;
        StatementResetter resetter (statement);
        statement->bindInt64 (1, attributeId);
        statement->bindText (2, name);
        check (statement);
    }

    void assignTag (juce::int64 rowId, juce::int64 tagId)
    {
        auto* statement = assignTagStatement;
        StatementResetter resetter (statement);
        // The tag id is parameter 1 although the row id is this method's first argument; the
        // numbers follow the column order of the statement.
        statement->bindInt64 (1, tagId);
        statement->bindInt64 (2, rowId);
        check (statement);
    }

    void assignAttribute (juce::int64 rowId, juce::int64 attributeId, const juce::var& value)
    {
        auto* statement = assignAttributeStatement;
        StatementResetter resetter (statement);
        statement->bindInt64 (1, rowId);
        statement->bindInt64 (2, attributeId);
        statement->bindVar (3, value);
        check (statement);
    }

    // Expects one value for each column, at the position given by the column's index.
    void writeAudioAttributes (juce::int64 rowId, const FastAttributes::ValueSet& values)
    {
        auto* statement = audioStatement;
        StatementResetter resetter (statement);
        statement->bindInt64 (1, rowId);

        for (auto& column : audioAttributeColumns())
        {
            const auto value = values[(size_t)column.index];

            // Parameter 1 is the row id and SQLite counts from 1, so the column with index 0 is
            // bound as parameter 2. This needs audioAttributeColumns() to list the columns in the
            // order of their index, because the statement names them in list order.
            if (column.isReal)
                statement->bindDouble (column.index + 2, value);
            else
                statement->bindInt64 (column.index + 2, (juce::int64)value);
        }

        check (statement);
    }

    /** The first failure of any statement so far. */
    juce::Result getResult() const { return result; }

private:
    SqliteDB& db;
    SqliteStatement* insertItemStatement = nullptr;
    SqliteStatement* insertTagIdStatement = nullptr;
    SqliteStatement* insertAttributeIdStatement = nullptr;
    SqliteStatement* assignTagStatement = nullptr;
    SqliteStatement* assignAttributeStatement = nullptr;
    SqliteStatement* audioStatement = nullptr;
    // Starts as ok and changes at most once, so it still names the original cause when later
    // statements fail as well.
    juce::Result result = juce::Result::ok();

    bool check (SqliteStatement* statement)
    {
        // The insert methods have nothing else to report with, so every step has to go through
        // here.
        if (statement->step())
            return true;

        if (result.wasOk())
            result = juce::Result::fail ("writing the library failed: " + statement->errorText + " in " +
                                         statement->sql);

        return false;
    }
};

//==============================================================================
enum AttributeIds : juce::int64
{
    // Ids that fill() stores in AttributeIdMap next to the names; the rows of AssignedAttributes
    // refer to them. A new attribute needs an entry here and a matching insertAttributeId() call.
    fileSizeAttribute = 1,
    durationAttribute,
    addedDateAttribute,
    productIdAttribute
};

/** Fills the library: runs inside the generation's transaction. */
class LibraryFiller
{
public:
    // Has a generator of its own, seeded from the same setting (seed 1 gives 7936), so the file
    // content does not carry on from wherever the catalogue's draws ended. The settings, index and
    // library are held by reference and must outlive the filler.
    LibraryFiller (LibraryWriter& writerToUse, const SampleLibrarySettings& settingsToUse,
                   const CatalogueIndex& indexToUse, GeneratedLibrary& libraryToFill)
        : writer (writerToUse), settings (settingsToUse), index (indexToUse), library (libraryToFill),
          random (settingsToUse.seed * 7919 + 17)
    {
    }

    void fill()
    {
        writer.insertAttributeId (fileSizeAttribute, "file_size");
        writer.insertAttributeId (durationAttribute, "duration");
        writer.insertAttributeId (addedDateAttribute, "added_date");
        writer.insertAttributeId (productIdAttribute, "product_id");

        // Ids start at 1 and follow the order of the vector, the same rule as in tagId() and
        // GeneratedLibrary::getTagId().
        for (size_t i = 0; i < library.tags.size(); ++i)
            writer.insertTagId ((juce::int64)i + 1, library.tags[i].uuid);

        const auto numFiles = std::max (0, settings.numFiles);
        // One product for every 400 files, and at least one, so a library of 0 files still has a
        // single product folder.
        const auto numProducts = std::max (1, numFiles / 400);

        for (int product = 0; product < numProducts && writer.getResult().wasOk(); ++product)
        {
            // The remainder goes to the first products, one file each: 1001 files make two
            // products with 501 and 500.
            const auto files = numFiles / numProducts + (product < numFiles % numProducts ? 1 : 0);
            fillProduct (product, files);
        }
    }

private:
    LibraryWriter& writer;
    const SampleLibrarySettings& settings;
    const CatalogueIndex& index;
    GeneratedLibrary& library;
    juce::Random random;
    // Folders made so far, by parent and name, so that batches with the same instrument share one
    // folder.
    std::map<std::pair<juce::Uuid, juce::String>, juce::Uuid> folders;

    static juce::int64 tagId (int tag) { return (juce::int64)tag + 1; }

    juce::Uuid getFolder (const juce::Uuid& parent, const juce::String& name)
    {
        // Writes the folder's row on the first request and answers later ones from the map. Only
        // the first request draws a uuid and raises the folder count.
        const auto key = std::make_pair (parent, name);

        if (auto found = folders.find (key); found != folders.end())
            return found->second;

        const auto folder = makeUuid (random);
        writer.insertItem (folder, parent, name, 0.0, true, syncedFlag);
        ++library.numFolders;
        folders.emplace (key, folder);
        return folder;
    }

    void fillProduct (int product, int numFiles)
    {
        // With a small tag limit the genres can use up the room before any label is added, hence
        // the -1. The draw is skewed, so a few labels own most of the products.
        const auto label =
            index.labels.empty() ? -1 : index.labels[(size_t)skewedIndex (random, (int)index.labels.size())];
        std::vector<int> productGenres{index.genres[(size_t)skewedIndex (random, (int)index.genres.size())]};

        // Half of the products get a second genre, drawn evenly. It may be the same as the first,
        // which the search before each assignment below takes care of.
        if (random.nextBool())
            productGenres.push_back (index.genres[(size_t)random.nextInt ((int)index.genres.size())]);

        const auto labelName = label >= 0 ? library.tags[(size_t)label].name : juce::String ("Sonivault");
        // For the label "Neon Harbor Records", the genre "Deep House" and product 0 this gives
        // "Neon Deep House Vol 1". The running number keeps product names apart even when label
        // and genre repeat.
        const auto productName = labelName.upToFirstOccurrenceOf (" ", false, false) + " " +
                                 library.tags[(size_t)productGenres.front()].name + " Vol " +
                                 juce::String (product + 1);

        const auto productUuid = makeUuid (random);
        const auto productRow =
            writer.insertItem (productUuid, SpecialUuids::rootItem, productName, 0.0, true, syncedFlag);
        // The product id is stored as text, from "1000" upwards. Products are written outside
        // getFolder(), so they have to be counted here.
        writer.assignAttribute (productRow, productIdAttribute, juce::String (1000 + product));
        ++library.numFolders;
        library.productFolders.push_back (productUuid);

        // Database ids, not positions. The product folder gets these tags, and every file below it
        // starts with a copy of them.
        std::vector<juce::int64> productTags;

        if (label >= 0)
        {
            productTags.push_back (tagId (label));
            writer.assignTag (productRow, tagId (label));
        }

        for (auto genre : productGenres)
        {
            if (std::find (productTags.begin(), productTags.end(), tagId (genre)) == productTags.end())
            {
                productTags.push_back (tagId (genre));
                writer.assignTag (productRow, tagId (genre));
            }
        }

        // Files come in batches that share an instrument and a kind. The result is tested between
        // batches only, so after a failure the rest of the current batch is still attempted before
        // the loop ends.
        for (int done = 0; done < numFiles && writer.getResult().wasOk();)
        {
            const auto& instrument =
                index.instruments[(size_t)random.nextInt ((int)index.instruments.size())];
            // Drum loops are loops without a draw; any other instrument is a loop half of the
            // time.
            const auto isLoop = instrument.folder == "Drum Loops" || random.nextBool();
            const auto kindFolder = getFolder (productUuid, isLoop ? "Loops" : "One Shots");
            const auto leaf = getFolder (kindFolder, instrument.folder);
            // A batch has 20 to 149 files, cut to what the product still needs, which makes the
            // loop end at exactly numFiles.
            const auto count = std::min (numFiles - done, 20 + random.nextInt (130));

            for (int i = 0; i < count; ++i)
                addFile (leaf, instrument, isLoop, productTags, done + i + 1);

            done += count;
        }
    }

    void addFile (const juce::Uuid& folder, const CatalogueIndex::Instrument& instrument, bool isLoop,
                  const std::vector<juce::int64>& productTags, int number)
    {
        // Starts with the product's tags, so a file can be found by its label and genre as well.
        std::vector<juce::int64> tags (productTags);
        // Takes a position and stores an id. It skips -1 and tags that are already there, so each
        // pair of file and tag is inserted once.
        const auto addTag = [&tags] (int tag)
        {
            if (tag >= 0 && std::find (tags.begin(), tags.end(), tagId (tag)) == tags.end())
                tags.push_back (tagId (tag));
        };

        addTag (instrument.tag);
        addTag (isLoop ? index.loop : index.oneShot);

        juce::String name (library.tags[(size_t)instrument.tag].name);
        // Of 100 draws, 80 add a character word and its tag, 6 add a non-ASCII word that has no
        // tag, and 14 leave the name without a descriptor.
        const auto descriptorDraw = random.nextInt (100);

        if (descriptorDraw < 80)
        {
            const auto* word = pick (random, characters);
            name << " " << word;
            addTag (index.characterByName.at (word));
        }
        else if (descriptorDraw < 86)
        {
            name << " " << juce::String (juce::CharPointer_UTF8 (pick (random, nonAsciiWords)));
        }

        double bpm = 0.0;
        // Between 0.1 and 3 seconds for a one-shot. The draw is made for loops too, whose duration
        // is replaced below.
        double duration = 0.1 + random.nextDouble() * 2.9;

        if (isLoop)
        {
            // Whole tempos from 70 to 180, with half a beat added to one loop in ten so that
            // fractional values occur as well.
            bpm = 70 + random.nextInt (111);
            bpm += random.nextInt (10) == 0 ? 0.5 : 0.0;
            // One, two, four or eight times four beats: at 120 bpm a factor of 2 gives 2 * 4 * 60
            // / 120 = 4 seconds, so tempo and duration always fit each other.
            duration = (double)(1 << random.nextInt (4)) * 4.0 * 60.0 / bpm;
            // Written as "120" or "120.5", so the name carries the same tempo as the bpm column.
            name << " " << (bpm == std::floor (bpm) ? juce::String ((int)bpm) : juce::String (bpm, 1));

            // About 70 percent of melodic loops get a key. The name shows it as "A#m" or "A#", and
            // the file gets two tags, one for the note and one for major or minor.
            if (instrument.melodic && random.nextInt (10) < 7)
            {
                const auto key = random.nextInt (12);
                const auto isMinor = random.nextBool();
                name << " " << keyNames[key] << (isMinor ? "m" : "");
                addTag (index.keys[(size_t)key]);
                addTag (isMinor ? index.minor : index.major);
            }
        }

        // Only the last two digits are kept, so file 105 of a product ends in "05". Names can
        // therefore repeat within a folder; the uuid is what identifies a file.
        name << " " << juce::String (number % 100).paddedLeft ('0', 2);

        auto formatDraw = random.nextInt (100);
        const FormatEntry* format = &formats[0];

        // Takes each weight off the draw until the rest falls inside an entry. A draw of 70 leaves
        // 8 after the 62 of wav, which is below 12, so the file is an aif.
        for (auto& entry : formats)
        {
            if (formatDraw < entry.weight)
            {
                format = &entry;
                break;
            }

            formatDraw -= entry.weight;
        }

        // REX files hold sliced drum loops only.
        if (juce::String (format->extension) == "rx2" && instrument.folder != "Drum Loops")
            format = &formats[0];

        name << "." << format->extension;
        // Runs after the REX fallback above, so the tag always belongs to the extension in the
        // name.
        addTag (index.formatByExtension.at (format->extension));

        if (random.nextInt (20) == 0)
            addTag (index.userTags[(size_t)random.nextInt ((int)index.userTags.size())]);

        // Fills up to the wanted number with tags from any category. A tag the file already has
        // uses up an attempt, so the bound ends the loop for certain but can leave the file with
        // fewer tags. tagsPerFile is no upper limit either: the tags added before this stay even
        // when there are more.
        for (int attempt = 0; (int)tags.size() < settings.tagsPerFile && attempt < settings.tagsPerFile;
             ++attempt)
            addTag (index.taggable[(size_t)skewedIndex (random, (int)index.taggable.size())]);

        auto flags = syncedFlag;

        if (random.nextInt (10) < 7)
            flags |= downloadedFlag;

        // The draw is at least 0 and below 1, so a share of 0 hides no file and a share of 1 hides
        // all of them.
        if (random.nextDouble() < settings.hiddenShare)
            flags |= hiddenFlag;

        const auto rowId = writer.insertItem (makeUuid (random), folder, name, bpm, false, flags);
        ++library.numFiles;

        // AssignedTags refers to the file by row id, so this has to follow the insert of the item.
        for (auto tag : tags)
            writer.assignTag (rowId, tag);

        const auto sampleRate = sampleRates[random.nextInt ((int)std::size (sampleRates))];
        const auto channels = 1 + random.nextInt (2);
        // Rounded to milliseconds before it is used, so the size below, the duration attribute and
        // the audio attributes all come from the same value.
        const auto roundedDuration = std::round (duration * 1000.0) / 1000.0;
        // Two seconds in stereo at 44100 give 2 * 44100 * 2 * 3 + 44 = 529244, whatever the file's
        // format is.
        const auto fileSize = (juce::int64) (roundedDuration * sampleRate * channels * 3.0) + 44;
        const auto daysBack = (juce::int64)random.nextInt (730);
        // Goes back up to 729 whole days and a part of one more, in milliseconds. The day count is
        // 64 bits wide because 729 * 86400000 does not fit an int.
        const auto addedDate = addedDateBase - daysBack * 86400000 - random.nextInt (86400000);
        writer.assignAttribute (rowId, fileSizeAttribute, fileSize);
        writer.assignAttribute (rowId, durationAttribute, roundedDuration);
        writer.assignAttribute (rowId, addedDateAttribute, juce::String (addedDate));

        // One file in four gets no audio attributes, so queries also meet files without a row in
        // that table.
        if (random.nextInt (4) != 0)
            writer.writeAudioAttributes (rowId, makeAudioValues (sampleRate, channels, roundedDuration, bpm));
    }

    FastAttributes::ValueSet makeAudioValues (double sampleRate, int channels, double duration, double bpm)
    {
        // Draws evenly between two bounds: a draw of 0.25 for -12 to 0 gives -9. The calls inside
        // the braced list below run from left to right, as the language guarantees for such lists,
        // so their order is fixed even within one statement. A mono file and a file without a
        // tempo use fewer draws.
        const auto r = [this] (double low, double high) { return low + (high - low) * random.nextDouble(); };
        const auto start = r (0.0, 0.02);
        const auto audible = duration * r (0.6, 1.0);

        // In the order of audioAttributeColumns().
        return {3.0,
                sampleRate,
                duration,
                (double)channels,
                start,
                duration,
                audible,
                r (0.001, 0.05),
                r (0.05, 2.0),
                r (-12.0, 0.0),
                r (-30.0, -8.0),
                r (-20.0, -3.0),
                channels == 1 ? 0.0 : r (0.0, 1.0),
                r (0.0, 1.0),
                r (0.0, 1.0),
                r (200.0, 8000.0),
                r (0.0, 1.0),
                r (0.0, 1.0),
                r (20.0, 200.0),
                r (5000.0, 20000.0),
                bpm > 0.0 ? r (0.0, 0.3) : 0.0,
                bpm > 0.0 ? r (0.0, 1.0) : 0.0};
    }
};

// Makes the schema, takes the indexes away, writes all rows in one transaction and puts the
// indexes back. The order matters, and the first step that fails ends it. The caller deletes the
// files after a failure, so nothing has to be undone here.
juce::Result fillDatabase (const juce::File& databaseFile, const SampleLibrarySettings& settings,
                           const CatalogueIndex& index, GeneratedLibrary& library)
{
    SqliteDB db;

    if (auto opened = db.open (databaseFile.getFullPathName(), currentLocalLibraryVersion); opened.failed())
        return opened;

    if (auto prepared = prepareLocalLibrarySchema (db, currentLocalLibraryVersion); prepared.failed())
        return prepared;

    const FastAttributes audioTable (&db);

    if (!audioTable.tableMatches())
        return juce::Result::fail ("the audio attribute table could not be made");

    // Filling tables without their indexes and indexing them afterwards is several times faster
    // than keeping the indexes up to date row by row. The statements come from the file itself,
    // so the indexes come back exactly as the schema made them.
    juce::StringArray indexNames, indexStatements;
    // Indexes that SQLite makes itself for UNIQUE and PRIMARY KEY constraints have no SQL text and
    // cannot be dropped, so the query leaves them out.
    db.execOnMgmntConnection ("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL",
                              [&] (int numColumns, char** values, char**)
                              {
                                  if (numColumns != 2 || values[0] == nullptr || values[1] == nullptr)
                                      return false;

                                  indexNames.add (juce::String::fromUTF8 (values[0]));
                                  indexStatements.add (juce::String::fromUTF8 (values[1]));
                                  return true;
                              });

    // The names were all collected first, so the schema table is no longer being read while its
    // entries are removed.
    for (auto& name : indexNames)
        if (auto dropped = db.execOnMgmntConnection ("DROP INDEX \"" + name + "\""); dropped.failed())
            return dropped;

    // Made after the schema changes, so its statements are prepared for the tables as they are
    // filled.
    LibraryWriter writer (db);

    // Nothing else uses the file while it is made: a file lost half way is simply made again.
    sqlite3_exec (db.getConnection()->getHandle(), "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);

    {
        // One transaction covers all rows. Without it SQLite would commit after every insert,
        // which would be far slower.
        if (!db.beginTransaction())
            return juce::Result::fail ("could not begin the transaction");

        // fill() returns nothing; its outcome is read from the writer, which is why the writer is
        // made outside and outlives the filler.
        LibraryFiller (writer, settings, index, library).fill();

        if (auto committed = db.endTransaction (writer.getResult().failed()); committed.failed())
            return committed;
    }

    // Ending the transaction can succeed although a statement in it failed, so the writer's own
    // result is tested as well.
    if (writer.getResult().failed())
        return writer.getResult();

    // Runs the saved statements unchanged, so each index is built once over the finished table.
    for (auto& statement : indexStatements)
        if (auto created = db.execOnMgmntConnection (statement); created.failed())
            return created;

    // Leaves a self-contained file, without a write-ahead log beside it.
    db.checkpoint (true);
    return juce::Result::ok();
}
} // namespace

//==============================================================================
const GeneratedTag* GeneratedLibrary::findTag (const juce::String& name) const
{
    // The builder keeps names unique ignoring case, so at most one tag can match.
    for (auto& tag : tags)
        if (tag.name.equalsIgnoreCase (name))
            return &tag;

    return nullptr;
}

juce::int64 GeneratedLibrary::getTagId (const juce::Uuid& tag) const
{
    // Must follow the same rule as fill(): position plus one. An unknown uuid gives -1, which is
    // never a valid id.
    for (size_t i = 0; i < tags.size(); ++i)
        if (tags[i].uuid == tag)
            return (juce::int64)i + 1;

    return -1;
}

std::vector<juce::int64> GeneratedLibrary::getSubtreeTagIds (const juce::String& tagName) const
{
    std::vector<juce::int64> ids;
    const auto* top = findTag (tagName);

    // An unknown name gives an empty list, which toJsonList() writes as "[]".
    if (top == nullptr)
        return ids;

    std::set<juce::Uuid> subtree{top->uuid};

    // Parents come before their children in the catalogue, so one pass finds every descendant.
    for (size_t i = 0; i < tags.size(); ++i)
    {
        // The list includes the tag itself. For "Drums" the pass adds Drums, then Hi-Hat as its
        // child, and then Closed Hat because Hi-Hat is in the set by that time.
        if (tags[i].uuid == top->uuid || subtree.count (tags[i].parentId) > 0)
        {
            subtree.insert (tags[i].uuid);
            ids.push_back ((juce::int64)i + 1);
        }
    }

    return ids;
}

//==============================================================================
juce::Result writeTagCacheFile (const std::vector<GeneratedTag>& tags, const juce::File& file)
{
    // One child for each tag, in catalogue order. The nullptr passed with every change means that
    // no undo history is kept.
    juce::ValueTree cache ("cache");

    for (auto& tag : tags)
    {
        juce::ValueTree child ("SvTag");
        child.setProperty ("uuid", tag.uuid.toDashedString(), nullptr);
        child.setProperty ("parentId", tag.parentId.toDashedString(), nullptr);
        child.setProperty ("name", tag.name, nullptr);
        child.setProperty ("readOnly", tag.readOnly, nullptr);
        // Written as eight hex digits with the alpha first: red 1, green 2 and blue 3 become
        // "ff010203".
        child.setProperty ("colour", juce::String::toHexString ((int)tag.colour.getARGB()), nullptr);
        child.setProperty ("sortOrder", 0, nullptr);
        child.setProperty ("gridSortOrder", 0, nullptr);
        cache.appendChild (child, nullptr);
    }

    const auto xml = cache.createXml();

    // The two false arguments select UTF-8 without a byte order mark, so the non-ASCII label names
    // survive, and lines end in CR LF.
    if (xml == nullptr || !file.replaceWithText (xml->toString(), false, false, "\r\n"))
        return juce::Result::fail ("could not write " + file.getFullPathName());

    return juce::Result::ok();
}

juce::Result generateSampleLibrary (const juce::File& databaseFile, const juce::File& tagCacheFile,
                                    const SampleLibrarySettings& settings, GeneratedLibrary& library)
{
    // Clears what an earlier run left, so the counts and tags describe this library only.
    library = {};

    // An existing library is never overwritten. This also means that the clean-up further down can
    // only delete a database that this call has made.
    if (databaseFile.exists())
        return juce::Result::fail (databaseFile.getFullPathName() + " exists already");

    if (!databaseFile.getParentDirectory().createDirectory())
        return juce::Result::fail ("cannot create the folder of " + databaseFile.getFullPathName());

    juce::Random catalogueRandom (settings.seed);
    // The tags that are always added number 179, so the lower bound of 200 leaves room for them.
    const auto index =
        buildCatalogue (library.tags, juce::jlimit (200, 20000, settings.numTags), catalogueRandom);

    auto result = fillDatabase (databaseFile, settings, index, library);

    if (result.failed())
    {
        // The connection was local to fillDatabase() and is gone by now. SQLite may have left its
        // write-ahead log and shared memory files beside the database, so they are removed too.
        for (auto suffix : {"", "-wal", "-shm"})
            juce::File (databaseFile.getFullPathName() + suffix).deleteFile();

        return result;
    }

    // An empty File means that no tag cache is wanted. When only this step fails, the finished
    // database stays where it is and the failure is returned.
    if (tagCacheFile != juce::File())
        result = writeTagCacheFile (library.tags, tagCacheFile);

    return result;
}

} // namespace svtools
