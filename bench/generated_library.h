#pragma once

// A generated library for the benchmarks: always the same items, folders, tags and attributes
// for the same shape, written either in the current layout or in the layout of version 3 (tags
// in APPLIEDTAGS, attributes in APPLIEDATTRIBS), so that the figures of one run can be compared
// with those of another.

#include <database/cloud_item.h>
#include <database/library_flag_queries.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_database_ids.h>
#include <database/sv_fast_attributes.h>

#include <juce_core/juce_core.h>
#include <sqlite3.h>

#include <array>
#include <vector>

namespace svbench
{

//==============================================================================
/** One connection of the plain sqlite3 C library, closed with the object. The benchmarks' own
    reference queries and the generator's writes go through it, past the application's access
    layer.
*/
class RawDatabase
{
public:
    /** Opens (and creates) the file; isOpen() tells whether that worked. */
    explicit RawDatabase (const juce::File& file)
    {
        if (sqlite3_open_v2 (file.getFullPathName().toRawUTF8(), &handle,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        {
            sqlite3_close (handle);
            handle = nullptr;
        }
    }

    ~RawDatabase() { sqlite3_close (handle); }

    bool isOpen() const noexcept { return handle != nullptr; }

    /** The handle; null when the file did not open. */
    sqlite3* get() const noexcept { return handle; }

    /** Runs fixed SQL text; false (and the message in lastError) on a failure. */
    bool exec (const juce::String& sql)
    {
        char* message = nullptr;

        if (handle != nullptr &&
            sqlite3_exec (handle, sql.toRawUTF8(), nullptr, nullptr, &message) == SQLITE_OK)
            return true;

        lastError = message != nullptr ? juce::String (message) : juce::String ("no database");
        sqlite3_free (message);
        return false;
    }

    /** A prepared statement, finalised with the object. */
    class Statement
    {
    public:
        /** Prepares the text; isValid() is false when it does not compile. */
        Statement (RawDatabase& database, const juce::String& sql)
        {
            if (database.handle != nullptr)
                sqlite3_prepare_v2 (database.handle, sql.toRawUTF8(), -1, &statement, nullptr);
        }

        ~Statement() { sqlite3_finalize (statement); }

        bool isValid() const noexcept { return statement != nullptr; }
        sqlite3_stmt* get() const noexcept { return statement; }

        /** Binds a uuid as its 16 raw bytes, as the library stores uuids. */
        void bindUuid (int index, const juce::Uuid& uuid)
        {
            sqlite3_bind_blob (statement, index, uuid.getRawData(), 16, SQLITE_TRANSIENT);
        }

        /** Binds a text as UTF-8. */
        void bindText (int index, const juce::String& text)
        {
            sqlite3_bind_text (statement, index, text.toRawUTF8(), -1, SQLITE_TRANSIENT);
        }

        /** Steps once and resets, for statements that yield no rows. */
        bool run()
        {
            const auto result = sqlite3_step (statement);
            sqlite3_reset (statement);
            sqlite3_clear_bindings (statement);
            return result == SQLITE_DONE;
        }

        /** The uuid in a column; the null uuid for anything but a blob of 16 bytes. */
        juce::Uuid getUuid (int column) const
        {
            if (sqlite3_column_bytes (statement, column) != 16)
                return juce::Uuid::null();

            return juce::Uuid (static_cast<const juce::uint8*> (sqlite3_column_blob (statement, column)));
        }

        /** A column as UTF-8 text. */
        juce::String getText (int column) const
        {
            return juce::String::fromUTF8 (
                reinterpret_cast<const char*> (sqlite3_column_text (statement, column)));
        }

    private:
        sqlite3_stmt* statement = nullptr;
        JUCE_DECLARE_NON_COPYABLE (Statement)
    };

    /** The message of the last failed exec(). */
    juce::String lastError;

private:
    sqlite3* handle = nullptr;
    JUCE_DECLARE_NON_COPYABLE (RawDatabase)
};

//==============================================================================
/**
    The library: 10 top folders below the root, each with three levels of 10 sub-folders
    (11,110 folders), and 100,000 files spread over all folders at random (a fixed seed). The
    last two top folders are user-content roots pointing into a folder given by the caller; their
    items carry the user-content flag and, on one file in 7, a pending tempo analysis, on one in
    11 a read error, and on two in 3 an analysis (an old one or the current one).

    Every file carries 10 tags (the format tag of its extension, "wav", "aif", "mp3" or "flac",
    and 9 others of a tree of 177 tags in 5 top-level categories) and 5 of 20 attributes with
    text, integer and real values.
*/
class GeneratedLibrary
{
public:
    static constexpr int numTopFolders = 10;
    static constexpr int numUserContentTopFolders = 2;
    static constexpr int foldersPerFolder = 10;
    static constexpr int folderLevels = 4;
    static constexpr int numFiles = 100000;
    static constexpr int tagsPerFile = 10;
    static constexpr int attributesPerFile = 5;
    static constexpr int numAttributeNames = 20;

    /** A folder or file of the library. */
    struct Item
    {
        juce::Uuid uuid;
        int parent = -1; // index of the parent folder; -1 for the library root
        juce::String name;
        bool isDirectory = false;
        juce::uint64 flags = 0;
        double analysisVersion = -1.0; // below 0: no analysis row
    };

    /** A tag of the catalogue's tree. */
    struct Tag
    {
        juce::Uuid uuid;
        int parent = -1; // -1 for a top-level category
        juce::String name;
    };

    /** Builds the description; userContentFolder is where the user-content roots point. */
    explicit GeneratedLibrary (const juce::File& userContentFolder)
    {
        makeTags();
        makeFolders (userContentFolder);
        makeFiles();
    }

    /** The folders, level by level from the top folders down, then the files. */
    std::vector<Item> items;

    /** The tag tree: the categories first, every tag after its parent. */
    std::vector<Tag> tags;

    /** Per file, its tags as indexes into tags. */
    std::vector<std::array<int, tagsPerFile>> fileTags;

    /** Per user-content top folder, the path it stands for on disk. */
    std::vector<juce::String> userContentRootPaths;

    /** The number of folders at the start of items. */
    int numFolders = 0;

    /** The file of a number from 0 to numFiles - 1. */
    const Item& getFile (int file) const { return items[(size_t)(numFolders + file)]; }

    /** The index (0 to numAttributeNames - 1) of a file's k-th attribute. */
    static int attributeOf (int file, int k)
    {
        return (file + k * (numAttributeNames / attributesPerFile)) % numAttributeNames;
    }

    /** The name of an attribute index: "attribute 00" to "attribute 19". */
    static juce::String attributeName (int attribute)
    {
        return "attribute " + juce::String (attribute).paddedLeft ('0', 2);
    }

    /** Binds a file's value of an attribute: a text, an integer or a real, by the attribute. */
    static void bindAttributeValue (sqlite3_stmt* statement, int index, int file, int attribute)
    {
        switch (attribute % 3)
        {
            case 0:
                sqlite3_bind_text (
                    statement, index,
                    ("/Samples/Pack " + juce::String (file / 1000) + "/take " + juce::String (file) + ".wav")
                        .toRawUTF8(),
                    -1, SQLITE_TRANSIENT);
                break;
            case 1:
                sqlite3_bind_int64 (statement, index, 1700000000000LL + file);
                break;
            default:
                sqlite3_bind_double (statement, index, file * 0.25);
                break;
        }
    }

    //==============================================================================
    /** Writes the library into a new file in the current layout, with the analysis table. */
    juce::Result writeCurrent (const juce::File& file) const
    {
        file.deleteFile();

        {
            SqliteDB schema;
            auto result = schema.open (file.getFullPathName(), currentLocalLibraryVersion);

            if (result.wasOk())
                result = prepareLocalLibrarySchema (schema, currentLocalLibraryVersion);

            if (result.failed())
                return result;

            const FastAttributes analysisTable (&schema);
        }

        RawDatabase db (file);

        if (!db.isOpen() || !db.exec ("BEGIN"))
            return juce::Result::fail ("cannot write " + file.getFullPathName());

        std::vector<juce::int64> rowIds;
        auto ok = writeItems (db, "CLOUDITEMS", rowIds);

        RawDatabase::Statement tagId (db, "INSERT INTO TagIdMap (tagId, taguuid) VALUES (?, ?)");

        for (size_t t = 0; t < tags.size() && ok; ++t)
        {
            sqlite3_bind_int64 (tagId.get(), 1, (juce::int64)t + 1);
            tagId.bindUuid (2, tags[t].uuid);
            ok = tagId.run();
        }

        RawDatabase::Statement attributeId (
            db, "INSERT INTO AttributeIdMap (attributeId, attributeName) VALUES (?, ?)");

        for (int a = 0; a <= numAttributeNames && ok; ++a)
        {
            sqlite3_bind_int64 (attributeId.get(), 1, a + 1);
            attributeId.bindText (2, a < numAttributeNames ? attributeName (a)
                                                           : DatabaseIds::localUserContentRoot.toString());
            ok = attributeId.run();
        }

        RawDatabase::Statement tag (db, "INSERT INTO AssignedTags (itemrowId, tagId) VALUES (?, ?)");
        RawDatabase::Statement attribute (
            db, "INSERT INTO AssignedAttributes (itemrowId, attributeId, value) VALUES (?, ?, ?)");
        RawDatabase::Statement analysis (
            db, "INSERT INTO audio_attributes (item_row_id, analysisVersion) VALUES (?, ?)");

        for (int f = 0; f < numFiles && ok; ++f)
        {
            const auto rowId = rowIds[(size_t)(numFolders + f)];

            for (auto t : fileTags[(size_t)f])
            {
                sqlite3_bind_int64 (tag.get(), 1, rowId);
                sqlite3_bind_int64 (tag.get(), 2, t + 1);
                ok = ok && tag.run();
            }

            for (int k = 0; k < attributesPerFile; ++k)
            {
                const auto a = attributeOf (f, k);
                sqlite3_bind_int64 (attribute.get(), 1, rowId);
                sqlite3_bind_int64 (attribute.get(), 2, a + 1);
                bindAttributeValue (attribute.get(), 3, f, a);
                ok = ok && attribute.run();
            }

            if (const auto version = getFile (f).analysisVersion; version >= 0.0)
            {
                sqlite3_bind_int64 (analysis.get(), 1, rowId);
                sqlite3_bind_double (analysis.get(), 2, version);
                ok = ok && analysis.run();
            }
        }

        for (int u = 0; u < numUserContentTopFolders && ok; ++u)
        {
            sqlite3_bind_int64 (attribute.get(), 1,
                                rowIds[(size_t)(numTopFolders - numUserContentTopFolders + u)]);
            sqlite3_bind_int64 (attribute.get(), 2, numAttributeNames + 1);
            attribute.bindText (3, userContentRootPaths[(size_t)u]);
            ok = attribute.run();
        }

        if (!ok || !db.exec ("COMMIT"))
            return juce::Result::fail ("cannot fill " + file.getFullPathName() + ": " +
                                       juce::String (sqlite3_errmsg (db.get())));

        return juce::Result::ok();
    }

    /** Writes the library into a new file as version 3 left it: the items, and every tag and
        attribute in APPLIEDTAGS and APPLIEDATTRIBS (item uuid, tag uuid or name and value).
    */
    juce::Result writeVersion3 (const juce::File& file) const
    {
        file.deleteFile();

        {
            SqliteDB version3;
            const auto opened = version3.open (file.getFullPathName(), 3);

            if (opened.failed())
                return opened;
        }

        RawDatabase db (file);

        if (!db.isOpen() ||
            !db.exec (
                "CREATE TABLE CLOUDITEMS (name TEXT, bpm REAL, parentuuid BLOB, itemuuid BLOB PRIMARY KEY "
                "NOT NULL, isDirectory INTEGER, syncFlag INTEGER);"
                "CREATE TABLE APPLIEDTAGS (itemuuid BLOB, taguuid BLOB);"
                "CREATE TABLE APPLIEDATTRIBS (itemuuid BLOB, attribute TEXT, value);"
                "INSERT INTO CLOUDITEMS (itemuuid, name, isDirectory) VALUES (X'" +
                uuidToBlobLiteralDigits (SpecialUuids::rootItem) + "', 'ROOT', 1);") ||
            !db.exec ("BEGIN"))
            return juce::Result::fail ("cannot write " + file.getFullPathName() + ": " + db.lastError);

        std::vector<juce::int64> rowIds;
        auto ok = writeItems (db, "CLOUDITEMS", rowIds);

        RawDatabase::Statement tag (db, "INSERT INTO APPLIEDTAGS (itemuuid, taguuid) VALUES (?, ?)");
        RawDatabase::Statement attribute (
            db, "INSERT INTO APPLIEDATTRIBS (itemuuid, attribute, value) VALUES (?, ?, ?)");

        for (int f = 0; f < numFiles && ok; ++f)
        {
            const auto& item = getFile (f);

            for (auto t : fileTags[(size_t)f])
            {
                tag.bindUuid (1, item.uuid);
                tag.bindUuid (2, tags[(size_t)t].uuid);
                ok = ok && tag.run();
            }

            for (int k = 0; k < attributesPerFile; ++k)
            {
                const auto a = attributeOf (f, k);
                attribute.bindUuid (1, item.uuid);
                attribute.bindText (2, attributeName (a));
                bindAttributeValue (attribute.get(), 3, f, a);
                ok = ok && attribute.run();
            }
        }

        for (int u = 0; u < numUserContentTopFolders && ok; ++u)
        {
            attribute.bindUuid (1, items[(size_t)(numTopFolders - numUserContentTopFolders + u)].uuid);
            attribute.bindText (2, DatabaseIds::localUserContentRoot.toString());
            attribute.bindText (3, userContentRootPaths[(size_t)u]);
            ok = attribute.run();
        }

        if (!ok || !db.exec ("COMMIT"))
            return juce::Result::fail ("cannot fill " + file.getFullPathName() + ": " +
                                       juce::String (sqlite3_errmsg (db.get())));

        return juce::Result::ok();
    }

private:
    /** A 64-bit mix of a number (splitmix64's finaliser): the source of every choice. */
    static juce::uint64 mix (juce::uint64 x) noexcept
    {
        x += 0x9e3779b97f4a7c15ull;
        x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
        x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
        return x ^ (x >> 31);
    }

    static juce::Uuid makeUuid (juce::uint64 kind, juce::uint64 index) noexcept
    {
        std::array<juce::uint8, 16> bytes{};
        const auto high = mix ((kind << 40) ^ index), low = mix (high ^ 0x5a5a5a5a5a5a5a5aull);

        for (int i = 0; i < 8; ++i)
        {
            bytes[(size_t)i] = (juce::uint8) (high >> (8 * i));
            bytes[(size_t)(8 + i)] = (juce::uint8) (low >> (8 * i));
        }

        return juce::Uuid (bytes.data());
    }

    void makeTags()
    {
        const char* const categories[]{"Format", "Instrument", "Genre", "Character", "Style"};

        for (int c = 0; c < 5; ++c)
            tags.push_back ({makeUuid (1, tags.size()), -1, categories[c]});

        for (auto* format : {"wav", "aif", "mp3", "flac"})
            tags.push_back ({makeUuid (1, tags.size()), 0, format});

        for (int c = 1; c < 5; ++c)
        {
            for (int g = 0; g < 6; ++g)
            {
                const auto group = (int)tags.size();
                tags.push_back (
                    {makeUuid (1, tags.size()), c, juce::String (categories[c]) + " " + juce::String (g)});

                for (int leaf = 0; leaf < 6; ++leaf)
                    tags.push_back ({makeUuid (1, tags.size()), group,
                                     tags[(size_t)group].name + "." + juce::String (leaf)});
            }
        }
    }

    void makeFolders (const juce::File& userContentFolder)
    {
        const auto userContentFlag = CloudItemFlags::mask (CloudItemFlags::USER_CONTENT);

        for (int t = 0; t < numTopFolders; ++t)
        {
            const bool userContent = t >= numTopFolders - numUserContentTopFolders;
            const auto name =
                (userContent ? "User Samples " : "Pack ") + juce::String (t).paddedLeft ('0', 2);
            items.push_back ({makeUuid (2, items.size()), -1, name, true, userContent ? userContentFlag : 0});

            if (userContent)
                userContentRootPaths.push_back (userContentFolder.getChildFile (name).getFullPathName());
        }

        // Each level's folders get foldersPerFolder children, level by level.
        const char* const levelNames[]{"Group ", "Set ", "Kit "};
        int levelStart = 0, levelEnd = numTopFolders;

        for (int level = 1; level < folderLevels; ++level)
        {
            for (int parent = levelStart; parent < levelEnd; ++parent)
                for (int c = 0; c < foldersPerFolder; ++c)
                    items.push_back ({makeUuid (2, items.size()), parent,
                                      levelNames[level - 1] + juce::String (c), true,
                                      items[(size_t)parent].flags});

            levelStart = levelEnd;
            levelEnd = (int)items.size();
        }

        numFolders = (int)items.size();
    }

    void makeFiles()
    {
        const char* const extensions[]{"wav", "wav", "wav", "wav", "wav", "aif", "aif", "mp3", "mp3", "flac"};
        const int formatTagOf[]{5, 5, 5, 5, 5, 6, 6, 7, 7, 8};
        constexpr int firstOtherTag = 9;
        const int numOtherTags = (int)tags.size() - firstOtherTag;
        const int otherTagStride = numOtherTags / (tagsPerFile - 1);

        for (int f = 0; f < numFiles; ++f)
        {
            const auto choice = mix ((juce::uint64)f);
            const int folder = (int)(choice % (juce::uint64)numFolders);
            const int extension = f % 10;

            Item file{makeUuid (3, (juce::uint64)f), folder,
                      "Sound " + juce::String (f).paddedLeft ('0', 6) + "." + extensions[extension], false,
                      items[(size_t)folder].flags};

            if (file.flags != 0)
            {
                if ((choice >> 20) % 7 == 0)
                    file.flags |= CloudItemFlags::mask (CloudItemFlags::ANALYSE_BPM_WIDE);

                if ((choice >> 24) % 11 == 0)
                    file.flags |= CloudItemFlags::mask (CloudItemFlags::ANALYSIS_READ_ERROR);

                const auto analysed = (choice >> 28) % 3;
                file.analysisVersion = analysed == 0   ? -1.0
                                       : analysed == 1 ? 0.1
                                                       : LibraryFlagQueries::currentAnalysisVersion;
            }

            items.push_back (file);

            std::array<int, tagsPerFile> chosen{};
            chosen[0] = formatTagOf[extension];
            const int start = (int)((choice >> 32) % (juce::uint64)numOtherTags);

            for (int k = 1; k < tagsPerFile; ++k)
                chosen[(size_t)k] = firstOtherTag + (start + (k - 1) * otherTagStride) % numOtherTags;

            fileTags.push_back (chosen);
        }
    }

    bool writeItems (RawDatabase& db, const char* table, std::vector<juce::int64>& rowIds) const
    {
        RawDatabase::Statement insert (db, juce::String ("INSERT INTO ") + table +
                                               " (name, bpm, parentuuid, itemuuid, isDirectory, syncFlag) "
                                               "VALUES (?, NULL, ?, ?, ?, ?)");
        bool ok = insert.isValid();

        for (const auto& item : items)
        {
            if (!ok)
                break;

            insert.bindText (1, item.name);
            insert.bindUuid (2, item.parent < 0 ? SpecialUuids::rootItem : items[(size_t)item.parent].uuid);
            insert.bindUuid (3, item.uuid);
            sqlite3_bind_int (insert.get(), 4, item.isDirectory ? 1 : 0);
            sqlite3_bind_int64 (insert.get(), 5, (juce::int64)item.flags);
            ok = insert.run();
            rowIds.push_back (sqlite3_last_insert_rowid (db.get()));
        }

        return ok;
    }
};

} // namespace svbench
