/*
 * Feeds hand-made server records to a LocalSampleDatabase and checks the resulting rows, the
 * notices sent and the lines logged. A typical test fills a record with makeRecord, writes it with
 * the single-record call (mostly through apply) or the batch import, and reads the outcome back
 * through CloudItem, the attribute calls or plain SQL. The database and the recorder share the
 * fixture's one notifier, so a test that counts notices first drains those of its own set-up with
 * takeNotices. The usage-event log can be read only after its manager has been destroyed, so
 * takeLogLines comes after the writes whose lines it looks for.
 */
#include <common/sv_item_change_recorder.h>
#include <common/sv_message_pump.h>
#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/directory_information_cache.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_database_ids.h>
#include <database/sv_fast_attributes.h>
#include <database/z_sqlite.h>
#include <foundation/z_crash_submitter.h>
#include <foundation/z_file_logger.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <algorithm>
#include <limits>
#include <vector>

// Server records written into a library database: one record (update, insert, delete), the batch
// import of a page of records, and the emptying of a database. Every test works on a fresh
// in-memory library with the full schema.

namespace
{
constexpr juce::uint64 bit (int position)
{
    // The cast comes before the shift because the tests use positions up to 48, and shifting a
    // plain int that far would be undefined.
    return (juce::uint64)1 << position;
}

/** The bits the server decides: ROFC, PURL, CLAIMABLE, PURCHASABLE, USE_PNAME, USER_CONTENT,
    DISPLAY_NAME, CLOUD_STORAGE.
*/
constexpr juce::uint64 serverBits =
    bit (2) | bit (3) | bit (4) | bit (5) | bit (7) | bit (8) | bit (12) | bit (15);

using svtest::ScopedAppOption;

//==============================================================================
class ServerRecordTest : public ::testing::Test
{
protected:
    // The root is the default parent of makeRecord, so a notice about it would otherwise go
    // unrecorded in tests that watch nothing themselves.
    ServerRecordTest() { recorder.watch (SpecialUuids::rootItem); }

    /** A file (or folder) record below a parent, with a fresh uuid. */
    static CloudItemData makeRecord (const juce::String& name,
                                     const juce::Uuid& parent = SpecialUuids::rootItem,
                                     bool isDirectory = false)
    {
        CloudItemData record;
        // A default-made juce::Uuid is a random one, not the null uuid, so two records from here
        // are two different items. To update or delete a stored item, reuse its record instead of
        // making another.
        record.uuid = juce::Uuid();
        record.parentUuid = parent;
        record.isDirectory = isDirectory;
        record.name = name;
        // The record carries the tempo as text, and the database turns it into a number when it
        // stores the row.
        record.bpm = "0";
        return record;
    }

    /** Writes a record that must be applied and answers the stored item. */
    CloudItem apply (const CloudItemData& record, bool flagsAsGiven = false)
    {
        // An EXPECT, since an ASSERT cannot be used in a function that returns a value. After a
        // refused write the lookup below still runs, so a test may go on with whatever item is
        // found for the uuid.
        EXPECT_TRUE (database.updateOrAddCloudItemFromServer (record, flagsAsGiven)) << record.name;
        return CloudItem::forUuid (database, record.uuid);
    }

    /** Inserts a CLOUDITEMS row the way local code makes one (no server involved). */
    juce::int64 addRow (const juce::Uuid& uuid, const juce::String& name, juce::uint64 flags,
                        const juce::Uuid& parent = SpecialUuids::rootItem)
    {
        return addRowTo (database, uuid, name, flags, parent);
    }

    // Takes its target so that a test with a library of its own can use it. It fills the
    // CLOUDITEMS row only: the item starts without tags, attributes or audio values, and its flags
    // are stored unfiltered.
    static juce::int64 addRowTo (LocalSampleDatabase& target, const juce::Uuid& uuid,
                                 const juce::String& name, juce::uint64 flags,
                                 const juce::Uuid& parent = SpecialUuids::rootItem)
    {
        {
            // The inner braces end the statement before the row id is asked for. That id belongs
            // to the connection's latest insert, so no other insert may come between the two.
            StatementResetter statement (target.getDb(),
                                         "INSERT INTO CLOUDITEMS (name, bpm, parentuuid, itemuuid, "
                                         "isDirectory, syncFlag) VALUES (?, 0, ?, ?, 0, ?)");
            statement->bindText (1, name);
            statement->bindUuid (2, parent);
            statement->bindUuid (3, uuid);
            // SQLite integers are signed 64-bit numbers. The cast keeps the bit pattern, and
            // storedFlags casts back the same way.
            statement->bindInt64 (4, (juce::int64)flags);
            EXPECT_TRUE (statement->step()) << statement->errorText;
        }

        return target.getDb().lastInsertRowId();
    }

    /** Column 0 of the first row of a query as text ("" without a row). */
    juce::String queryText (const juce::String& sql, std::function<void (SqliteStatement&)> bind = {})
    {
        StatementResetter statement (database.getDb(), sql);

        if (bind)
            bind (*statement.get());

        // A false step is an SQL error. A query that merely finds no row steps successfully with
        // done set, which the last line turns into an empty text.
        if (!statement->step())
        {
            // Marks the test as failed without leaving it, because the function has to return a
            // text. The caller then sees the same empty text as for a query without rows.
            ADD_FAILURE() << sql << ": " << statement->errorText;
            return {};
        }

        return statement->done ? juce::String() : statement->getText (0);
    }

    void exec (const juce::String& sql)
    {
        // The ASSERT below ends this helper only. The calling test is marked as failed but runs
        // on.
        StatementResetter statement (database.getDb(), sql);
        ASSERT_TRUE (statement->step()) << sql << ": " << statement->errorText;
    }

    juce::int64 countRows (const juce::String& table, const juce::String& rowIdColumn, juce::int64 rowId)
    {
        // Table and column names cannot be bound as SQL parameters, so they are pasted into the
        // text, and only the row id is bound. The column is a parameter because the tables differ:
        // itemRowId in AssignedTags, item_row_id in audio_attributes.
        return queryText ("select count(*) from " + table + " where " + rowIdColumn + " = ?",
                          [rowId] (SqliteStatement& s) { s.bindInt64 (1, rowId); })
            .getLargeIntValue();
    }

    juce::int64 countAll (const juce::String& table)
    {
        return queryText ("select count(*) from " + table).getLargeIntValue();
    }

    juce::uint64 storedFlags (const juce::Uuid& uuid)
    {
        // The flags travel as signed decimal text, so a value with the top bit set would arrive
        // negative and get its bits back through the cast.
        return (juce::uint64)queryText ("select syncFlag from CLOUDITEMS where itemuuid = ?",
                                        [&uuid] (SqliteStatement& s) { s.bindUuid (1, uuid); })
            .getLargeIntValue();
    }

    /** The tags of a row, as sorted uuid texts, read from the tables themselves. */
    juce::StringArray tagsOf (juce::int64 rowId)
    {
        juce::StringArray tags;
        // The inner join means that an assignment whose tag id has no row in TagIdMap is missing
        // from the result. A test that finds its tag here has therefore checked both tables.
        StatementResetter statement (
            database.getDb(), "select TagIdMap.taguuid from AssignedTags inner join TagIdMap "
                              "on AssignedTags.tagId = TagIdMap.tagId where AssignedTags.itemRowId = ?");
        statement->bindInt64 (1, rowId);

        while (statement->step() && !statement->done)
            tags.add (statement->getUuid (0).toDashedString());

        // Rows come back in no promised order, so both this and sortedTexts sort with the same
        // case-sensitive rule before the lists are compared.
        tags.sort (false);
        return tags;
    }

    static juce::StringArray sortedTexts (std::initializer_list<juce::Uuid> uuids)
    {
        juce::StringArray texts;

        for (auto& uuid : uuids)
            texts.add (uuid.toDashedString());

        texts.sort (false);
        return texts;
    }

    juce::String attributeText (juce::int64 rowId, const juce::String& name)
    {
        // A missing attribute also gives an empty text here, so a test for absence has to ask
        // hasAttribute.
        return database.getAttributeValue (rowId, juce::Identifier (name)).toString();
    }

    bool hasAttribute (juce::int64 rowId, const juce::String& name)
    {
        return database.hasAttribute (rowId, juce::Identifier (name));
    }

    /** The number of the transaction a probe opens now: transactions get increasing numbers, so
        two probes tell how many were opened between them.
    */
    int probeTransactionNumber()
    {
        EXPECT_TRUE (database.getDb().beginTransaction());
        // The number must be read while the probe is open, since the database answers -1 when no
        // transaction is. The probe itself uses up one number, which the callers subtract.
        const auto number = database.getDb().getOpenTransactionNumber();
        database.getDb().endTransaction();
        return number;
    }

    /** Delivers the pending item changes and answers those of the watched items, and the
        notifier listener's under the null uuid (the recorder starts afresh).
    */
    std::vector<std::pair<juce::Uuid, int>> takeNotices()
    {
        // Delivers on the spot, without a running message loop, so the recorder is complete when
        // the next line copies it.
        notifier.handlePendingChanges();
        auto notices = recorder.notices;

        // The listener's notices become one entry at the end, however many calls there were. It
        // covers items nobody watches, so an empty answer means that nothing was announced to the
        // listener either.
        if (recorder.globalCalls > 0)
            notices.push_back ({juce::Uuid::null(), recorder.globalFlags});

        // Forgets the notices but not the watched items, so a test can watch once and take notices
        // several times.
        recorder.clear();
        return notices;
    }

    /** Watches the records' items and their parents. */
    void watch (const std::vector<CloudItemData>& records)
    {
        // Null uuids are accepted as well: the test of invalid records watches a null item and a
        // null parent and expects notices for both. Call this before the write, or its notices are
        // not recorded per item.
        for (auto& record : records)
        {
            recorder.watch (record.uuid);
            recorder.watch (record.parentUuid);
        }
    }

    /** Writes out the usage-event log and answers its lines that contain the text. */
    juce::StringArray takeLogLines (const juce::String& containing)
    {
        // Destroying the manager completes the file on disk. What a test does after this point no
        // longer reaches the log through this manager, so take the lines after the last write that
        // should be in them.
        analytics.reset();
        juce::StringArray lines;

        for (auto& line : svtest::readLines (logFolder / "app.log"))
            if (line.contains (containing))
                lines.add (line);

        return lines;
    }

    // The order of these members matters, as they are destroyed in reverse. The folder has to
    // outlive the manager that writes into it, and the notifier has to outlive the recorder and
    // the database, which both refer to it.
    svtest::TempFolder logFolder;
    // Held by pointer so that takeLogLines can destroy it in the middle of a test.
    std::unique_ptr<SvAnalyticsManager> analytics =
        std::make_unique<SvAnalyticsManager> (logFolder.get(), "Sonivault");
    CloudItemNotifier notifier;
    svtest::ItemChangeRecorder recorder{notifier};
    LocalSampleDatabase database{
        {}, {}, nullptr, true, nullptr, &notifier, LocalSampleDatabase::FolderFigures::leftOut};
};

//==============================================================================
// Deleted records

TEST_F (ServerRecordTest, DeletedRecordOfAnItemThatIsNotHereChangesNothing)
{
    // This record is never applied, so its uuid is unknown to the database. The answer false means
    // that nothing was deleted, and the batch import likewise leaves such a record out of its
    // count.
    auto record = makeRecord ("never stored.wav");
    record.deleted = 1;
    const auto itemsBefore = database.getItemCount();

    EXPECT_FALSE (database.updateOrAddCloudItemFromServer (record, false));
    EXPECT_EQ (database.getItemCount(), itemsBefore);
    EXPECT_EQ (notifier.getNumPendingChanges(), 0);
}

TEST_F (ServerRecordTest, DeletedFolderLosesItsOwnRowsButItsChildrenStay)
{
    // Folder and child share the tag and the attribute value. A deletion that went by tag or by
    // value instead of by item row would take the child's data along, and the checks at the end
    // would show it.
    const juce::Uuid tag;

    auto folderRecord = makeRecord ("Pack", SpecialUuids::rootItem, true);
    folderRecord.tagUuids = {tag};
    folderRecord.attributes["product_id"] = 12;
    folderRecord.audioAttributes["sample_rate"] = 48000.0;
    const auto folder = apply (folderRecord);

    auto childRecord = makeRecord ("kick.wav", folderRecord.uuid);
    childRecord.tagUuids = {tag};
    childRecord.attributes["product_id"] = 12;
    childRecord.audioAttributes["sample_rate"] = 44100.0;
    const auto child = apply (childRecord);

    // Storing the two records announced them. Those notices have to be delivered first, so that
    // the zero at the end speaks for the deletion alone.
    takeNotices();

    auto deletion = folderRecord;
    deletion.deleted = 1;
    EXPECT_TRUE (database.updateOrAddCloudItemFromServer (deletion, false));

    EXPECT_FALSE (database.containsItem (folderRecord.uuid));
    EXPECT_EQ (countRows ("AssignedTags", "itemRowId", folder.getRowId()), 0);
    EXPECT_EQ (countRows ("AssignedAttributes", "itemRowId", folder.getRowId()), 0);
    EXPECT_EQ (countRows ("audio_attributes", "item_row_id", folder.getRowId()), 0);

    EXPECT_TRUE (database.containsItem (childRecord.uuid));
    EXPECT_EQ (tagsOf (child.getRowId()), sortedTexts ({tag}));
    EXPECT_EQ (attributeText (child.getRowId(), "product_id"), "12");
    // Position 1 of the value set is the sample rate.
    EXPECT_EQ (database.getFastAttributes().getValue (child.getRowId())[1], 44100.0);

    // The batch import tells the listeners; the single write does not.
    EXPECT_EQ (notifier.getNumPendingChanges(), 0);
}

TEST_F (ServerRecordTest, DeletedItemLeavesItsDownloadedFileOnDisk)
{
    svtest::TempFolder files;
    const auto downloaded = files / "loop.wav";
    ASSERT_TRUE (downloaded.replaceWithText ("audio"));

    auto record = makeRecord ("loop.wav");
    const auto item = apply (record);
    // The attribute ties the item to a real file. Without it the deletion would have no path to
    // this file, and the file's survival would prove nothing.
    database.setAttributeValue (item.getRowId(), "_donorFile", downloaded.getFullPathName());

    record.deleted = 1;
    EXPECT_TRUE (database.updateOrAddCloudItemFromServer (record, false));
    EXPECT_FALSE (database.containsItem (record.uuid));
    EXPECT_TRUE (downloaded.existsAsFile());
}

TEST_F (ServerRecordTest, CatalogueFileOfAnItemFollowsItsFolderChain)
{
    svtest::TempFolder library;
    // Declared after the folder, so it is destroyed before the folder is.
    const ScopedAppOption location (SettingsKeys::libraryLocation, library.get().getFullPathName());

    const auto pack = apply (makeRecord ("Pack", SpecialUuids::rootItem, true));
    const auto drums = apply (makeRecord ("Drums", pack.getUuid(), true));
    // Kept in a variable, unlike the other records, because the same record is sent again below as
    // a deletion.
    auto kickRecord = makeRecord ("kick.wav", drums.getUuid());
    const auto kick = apply (kickRecord);
    // The parent is a random uuid that no item has, so the walk up the folders ends before it
    // reaches the root.
    const auto orphan = apply (makeRecord ("orphan.wav", juce::Uuid()));

    // The top folder contributes getFolderName(), which need not equal its name, while the levels
    // below contribute their plain names: library / pack folder name / Drums / kick.wav.
    const auto expected =
        library.get().getChildFile (pack.getFolderName()).getChildFile ("Drums").getChildFile ("kick.wav");
    // The options announce the location once it has been saved, on the message thread.
    EXPECT_TRUE (
        svtest::pumpMessagesUntil ([&] { return database.getFolderPaths().getFile (kick) == expected; }));
    // Needs no wait of its own: the loop above has ended only once the new location was in use.
    EXPECT_EQ (database.getFolderPaths().getFile (pack), library.get().getChildFile (pack.getFolderName()));
    // A broken chain gives an empty file, not a partial path that could point at something else.
    EXPECT_EQ (database.getFolderPaths().getFile (orphan), juce::File()) << "no chain to the root";

    {
        // An empty location takes the path away even from an item whose chain is whole. The option
        // lasts until the end of this block.
        const ScopedAppOption noLocation (SettingsKeys::libraryLocation, juce::String());
        EXPECT_TRUE (svtest::pumpMessagesUntil (
            [&] { return database.getFolderPaths().getFile (kick) == juce::File(); }));
    }

    // The server deleting the item leaves the downloaded file where it is.
    ASSERT_TRUE (expected.create());
    kickRecord.deleted = 1;
    EXPECT_TRUE (database.updateOrAddCloudItemFromServer (kickRecord, false));
    EXPECT_TRUE (expected.existsAsFile());
}

TEST_F (ServerRecordTest, DeletedItemWhoseFileIsOnDiskIsNotedAndTheFileKept)
{
    svtest::TempFolder library, donors;
    const ScopedAppOption location (SettingsKeys::libraryLocation, library.get().getFullPathName());
    // Has to be set before the database below is made. The fixture's own database was made
    // earlier, which is why this test does not use it.
    const ScopedAppOption logging (SettingsKeys::debug_logging, true);

    // Made with the logging on, which a library's channel reads when it is made.
    LocalSampleDatabase logged{juce::File(), juce::File(), nullptr, true, nullptr, &notifier};
    const auto channel = SvDebugLogger::getChannelFile ("database");
    // The fixture's apply writes to the fixture's database, so this test needs its own version for
    // the logging one.
    const auto applyTo = [&] (const CloudItemData& record)
    {
        EXPECT_TRUE (logged.updateOrAddCloudItemFromServer (record, false)) << record.name;
        return CloudItem::forUuid (logged, record.uuid);
    };

    const auto pack = applyTo (makeRecord ("Pack", SpecialUuids::rootItem, true));
    const auto inPack = library.get().getChildFile (pack.getFolderName());

    struct Case
    {
        const char* what;
        const char* name;
        bool fileOnDisk, throughDonor, noted;
    };

    // The third case has a path in the pack folder just as the first has, but no file there. The
    // note must therefore depend on the file existing, not on a path being known.
    const Case cases[]{
        {"downloaded into its folder", "kick.wav", true, false, true},
        {"downloaded elsewhere, named by its donor attribute", "snare.wav", true, true, true},
        {"never downloaded", "hat.wav", false, false, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto record = makeRecord (c.name, pack.getUuid());
        const auto item = applyTo (record);
        // The donor case puts its file outside the library folder, so only the attribute set below
        // can lead to it.
        const auto file = (c.throughDonor ? donors.get() : inPack).getChildFile (c.name);

        if (c.throughDonor)
            logged.setAttributeValue (item.getRowId(), DatabaseIds::donorFile, file.getFullPathName());

        if (c.fileOnDisk)
        {
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            ASSERT_TRUE (file.replaceWithText ("audio"));
            // The location reaches the folder path cache on the message thread.
            ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return item.getFile() == file; }));
        }

        // The channel file grows from case to case. Remembering its size lets the check read only
        // what this deletion wrote, so a note from an earlier case cannot satisfy a later one.
        const auto logBefore = channel.getSize();
        record.deleted = 1;
        EXPECT_TRUE (logged.updateOrAddCloudItemFromServer (record, false));
        EXPECT_FALSE (logged.containsItem (record.uuid));
        EXPECT_EQ (file.existsAsFile(), c.fileOnDisk) << "the server's deletion leaves the user's file alone";

        const auto written = channel.loadFileAsString().substring ((int)logBefore);
        // The deletion itself is logged in every case. Only the second message depends on the
        // file.
        EXPECT_TRUE (written.contains ("deleting item " + record.uuid.toDashedString()));
        EXPECT_EQ (written.contains ("A local file was defined so this was probably already downloaded to " +
                                     file.getFullPathName()),
                   c.noted);
    }
}

//==============================================================================
// The row

TEST_F (ServerRecordTest, RowIsInsertedThenUpdatedInPlace)
{
    // Two folders, so that the update can move the item as well as rename it.
    auto folderA = apply (makeRecord ("A", SpecialUuids::rootItem, true));
    auto folderB = apply (makeRecord ("B", SpecialUuids::rootItem, true));

    auto record = makeRecord ("first name.wav", folderA.getUuid());
    record.bpm = "120.5";
    const auto inserted = apply (record);

    EXPECT_EQ (inserted.getName(), "first name.wav");
    EXPECT_EQ (inserted.getParentUuid(), folderA.getUuid());
    EXPECT_FALSE (inserted.isDirectory());
    EXPECT_DOUBLE_EQ (inserted.getAttributeDouble ("bpm"), 120.5);

    record.name = "second name.wav";
    record.parentUuid = folderB.getUuid();
    record.bpm = "95";
    const auto updated = apply (record);

    // Tags, attributes and audio values hang on the row id. If an update replaced the row by a new
    // one, they would be cut off from their item, even though the name and parent looked right.
    EXPECT_EQ (updated.getRowId(), inserted.getRowId());
    EXPECT_EQ (updated.getName(), "second name.wav");
    EXPECT_EQ (updated.getParentUuid(), folderB.getUuid());
    EXPECT_DOUBLE_EQ (updated.getAttributeDouble ("bpm"), 95.0);
    // Looks the uuid up in the table itself, so a second row for the same item would be noticed.
    EXPECT_EQ (queryText ("select count(*) from CLOUDITEMS where itemuuid = ?",
                          [&] (SqliteStatement& s) { s.bindUuid (1, record.uuid); }),
               "1");
}

TEST_F (ServerRecordTest, BpmTextBecomesARealNumberAndNeverNull)
{
    // Text that is empty or not a number becomes 0, while a negative number passes through
    // unchanged: "fast" is stored as 0.0 and "-3" as -3.0.
    const struct
    {
        const char* bpm;
        double expected;
    } cases[] = {
        {"128.25", 128.25},
        {"", 0.0},
        {"fast", 0.0},
        {"-3", -3.0},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.bpm);
        auto record = makeRecord ("tempo.wav");
        record.bpm = c.bpm;
        const auto item = apply (record);

        const auto bind = [&] (SqliteStatement& s) { s.bindInt64 (1, item.getRowId()); };
        // typeof answers the storage class of the value, so "real" rules out a null as well as a
        // text or an integer that would compare equal after conversion.
        EXPECT_EQ (queryText ("select typeof(bpm) from CLOUDITEMS where rowid = ?", bind), "real");
        EXPECT_DOUBLE_EQ (queryText ("select bpm from CLOUDITEMS where rowid = ?", bind).getDoubleValue(),
                          c.expected);
    }
}

//==============================================================================
// Flags

TEST_F (ServerRecordTest, ServerFlagsAreFilteredAndLocalBitsSurvive)
{
    // Without flagsAsGiven the result is the row's local bits, the record's server bits and bit 0.
    // In the fourth case the row has 17, 9, 6, 2, 12 and 0. Bits 2 and 12 belong to the server and
    // are not sent, so they go; 17, 9, 6 and 0 stay; and the six bits sent are added.
    const struct
    {
        const char* label;
        bool existing;
        juce::uint64 localFlags; // of the existing row
        juce::uint64 recordFlags;
        // When true, the record's flags replace the stored ones unfiltered: bit 0 is not added,
        // local bits are lost (17 and 9 in the last case), and a bit the server does not own
        // brings no warning.
        bool flagsAsGiven;
        juce::uint64 expected;
        // A warning is due when the filter had to drop a bit, such as 6 in the first case or 10 in
        // the sixth.
        bool warns;
    } cases[] = {
        {"new item sent SYNCED and OWNED", false, 0, bit (0) | bit (6), false, bit (0), true},
        {"new item sent every server bit", false, 0, serverBits, false, serverBits | bit (0), false},
        {"new item sent nothing", false, 0, 0, false, bit (0), false},
        {"existing hidden owned downloaded", true,
         bit (17) | bit (9) | bit (6) | bit (2) | bit (12) | bit (0),
         bit (3) | bit (4) | bit (5) | bit (7) | bit (8) | bit (15), false,
         bit (17) | bit (9) | bit (6) | bit (0) | bit (3) | bit (4) | bit (5) | bit (7) | bit (8) | bit (15),
         false},
        {"existing with analysis to do", true, bit (13) | bit (32) | bit (41) | bit (48), bit (2), false,
         bit (13) | bit (32) | bit (41) | bit (48) | bit (2) | bit (0), false},
        {"existing sent a local bit", true, bit (17), bit (10) | bit (5), false, bit (17) | bit (5) | bit (0),
         true},
        {"new item flags as given", false, 0, bit (6) | bit (40), true, bit (6) | bit (40), false},
        {"existing item flags as given", true, bit (17) | bit (9), bit (6), true, bit (6), false},
    };

    std::vector<juce::Uuid> uuids;

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // The label doubles as the item name, which the warning quotes, so each log line can be
        // matched to its case afterwards.
        auto record = makeRecord (c.label);
        record.flags = (juce::int64)c.recordFlags;
        uuids.push_back (record.uuid);

        // The existing row is written by plain SQL. Sent as a record, its local bits would be
        // filtered out before the test began.
        if (c.existing)
            addRow (record.uuid, c.label, c.localFlags);

        EXPECT_TRUE (database.updateOrAddCloudItemFromServer (record, c.flagsAsGiven));
        EXPECT_EQ (storedFlags (record.uuid), c.expected)
            << juce::String::toHexString ((juce::int64)storedFlags (record.uuid));
    }

    // Read once, after all the cases have run, because reading ends the logging.
    const auto warnings = takeLogLines ("Unexpected flag(s) received from server.");

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Called on the spot. It answers the first warning that names this case, or an empty text
        // when there is none.
        const auto line = [&]
        {
            for (auto& l : warnings)
                if (l.contains ("filename=" + juce::String (c.label)))
                    return l;

            return juce::String();
        }();

        EXPECT_EQ (line.isNotEmpty(), c.warns) << warnings.joinIntoString ("\n");

        if (c.warns)
        {
            EXPECT_TRUE (line.contains ("criticality=WARNING")) << line;
            // The log shows the flags as received, before filtering, as a decimal number: bits 0
            // and 6 give 65, bits 10 and 5 give 1056.
            EXPECT_TRUE (line.contains ("additional_data=" + juce::String ((juce::int64)c.recordFlags)))
                << line;
        }
    }
}

//==============================================================================
// Tags

TEST_F (ServerRecordTest, RecordTagsReplaceTheItemsTags)
{
    const juce::Uuid a, b, c;

    auto record = makeRecord ("snare.wav");
    record.tagUuids = {a, b};
    const auto item = apply (record);
    EXPECT_EQ (tagsOf (item.getRowId()), sortedTexts ({a, b}));

    // The two lists overlap on purpose: a has to go, c has to come, and b has to be there once,
    // neither lost nor doubled.
    record.tagUuids = {b, c};
    apply (record);
    EXPECT_EQ (tagsOf (item.getRowId()), sortedTexts ({b, c}));

    // An empty list means that the item has no tags. It is not read as "nothing said about tags".
    record.tagUuids.clear();
    apply (record);
    EXPECT_TRUE (tagsOf (item.getRowId()).isEmpty());
}

TEST_F (ServerRecordTest, TagSentTwiceIsStoredOnceAndReported)
{
    const juce::Uuid tag;
    auto record = makeRecord ("hat.wav");
    // The first assignment succeeds and the second is refused. The refusal is logged once and does
    // not make the whole record fail, as apply expects success.
    record.tagUuids = {tag, tag};
    const auto item = apply (record);

    EXPECT_EQ (tagsOf (item.getRowId()), sortedTexts ({tag}));

    const auto tagId = database.getTagIds().getTagId (tag, false);
    const auto lines = takeLogLines ("insert into AssignedTags failed");
    ASSERT_EQ (lines.size(), 1) << lines.joinIntoString ("\n");
    EXPECT_TRUE (
        lines[0].endsWith ("insert into AssignedTags failed with itemUuid=" + record.uuid.toDashedString() +
                           " and tag=" + tag.toDashedString() + " tagid=" + juce::String (tagId)))
        << lines[0];
}

//==============================================================================
// Attributes

TEST_F (ServerRecordTest, ServerAttributesAreReplacedAndLocalOnesSurvive)
{
    auto record = makeRecord ("pad.wav");
    record.attributes["product_id"] = 7;
    record.attributes["dropped_by_server"] = "old";
    record.attributes["sent_empty_later"] = "value";
    const auto item = apply (record);
    const auto rowId = item.getRowId();

    // No server record mentions these two, yet they must outlive the update below, while
    // dropped_by_server, which the update also leaves out, must not.
    database.setAttributeValue (rowId, "_localFile", "/samples/pad.wav");
    database.setAttributeValue (rowId, "_donorFile", "/donor/pad.wav");

    // Another item with the same attribute: the replacement is for this item's row only.
    auto otherRecord = makeRecord ("other.wav");
    otherRecord.attributes["dropped_by_server"] = "kept";
    const auto other = apply (otherRecord);

    // Copying the record keeps the uuid, so this updates the same item. Of the first three
    // attributes, product_id goes from 7 to 42, sent_empty_later arrives empty and is removed, and
    // dropped_by_server is absent and is removed.
    CloudItemData update = record;
    update.attributes.clear();
    update.attributes["product_id"] = 42;
    update.attributes["sent_empty_later"] = juce::String();
    // Turned into a number on the way, this text would come back as 7.
    update.attributes["code"] = "007";
    apply (update);

    EXPECT_EQ (attributeText (rowId, "_localFile"), "/samples/pad.wav");
    EXPECT_EQ (attributeText (rowId, "_donorFile"), "/donor/pad.wav");
    EXPECT_EQ (attributeText (rowId, "product_id"), "42");
    EXPECT_FALSE (hasAttribute (rowId, "dropped_by_server"));
    EXPECT_FALSE (hasAttribute (rowId, "sent_empty_later"));
    EXPECT_EQ (attributeText (rowId, "code"), "007") << "a text keeps its exact text";
    EXPECT_EQ (attributeText (other.getRowId(), "dropped_by_server"), "kept");
}

TEST_F (ServerRecordTest, EmptyValueIsNotStoredForANewItem)
{
    auto record = makeRecord ("new.wav");
    // An insert follows the same rule as an update: an empty value leaves no attribute behind, not
    // an attribute with an empty text.
    record.attributes["comment"] = juce::String();
    record.attributes["author"] = "someone";
    const auto item = apply (record);

    EXPECT_FALSE (hasAttribute (item.getRowId(), "comment"));
    EXPECT_EQ (attributeText (item.getRowId(), "author"), "someone");
}

//==============================================================================
// Audio values

TEST_F (ServerRecordTest, AudioValuesLandAtTheirPositionsAndUnknownNamesAreReported)
{
    auto record = makeRecord ("bass.wav");
    record.audioAttributes["analysis_version"] = 3;
    record.audioAttributes["sample_rate"] = 44100;
    record.audioAttributes["spectral_centroid"] = 1234.5;
    // A value sent as text is stored as the number it spells.
    record.audioAttributes["rhythmic_density"] = "0.25";
    record.audioAttributes["analysisVersion"] = 9; // the column name, not the record key
    record.audioAttributes["Sample_Rate"] = 1;     // keys are compared exactly
    const auto item = apply (record);

    const auto values = database.getFastAttributes().getValue (item.getRowId());
    // Starts as all zeros, and the loop below compares each position. A value stored in the wrong
    // place therefore fails twice: where it is missing and where it does not belong.
    FastAttributes::ValueSet expected{};
    expected[0] = 3;
    expected[1] = 44100;
    expected[15] = 1234.5;
    expected[21] = 0.25;

    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_DOUBLE_EQ (values[i], expected[i]) << "position " << i;

    const auto lines = takeLogLines ("failed to find place to put audio attribute");
    // One line for each unknown name. The misspelt Sample_Rate carries 1, so the 44100 expected
    // above also shows that it did not overwrite the real value.
    ASSERT_EQ (lines.size(), 2) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines.joinIntoString ("\n").contains ("additional_data=analysisVersion"));
    EXPECT_TRUE (lines.joinIntoString ("\n").contains ("additional_data=Sample_Rate"));
    EXPECT_TRUE (lines[0].contains ("criticality=WARNING"));
}

TEST_F (ServerRecordTest, StoredAudioValuesFollowTheRecord)
{
    // This number as the analysis version is the mark for "no values".
    const auto lowest = std::numeric_limits<double>::lowest();

    // In the third case the row holds 4 and 48000, and the record sends the mark together with
    // 22050. The mark holds back the whole set, so 48000 stays too. A record without audio values,
    // as in the second case, does overwrite the old ones with zeros.
    const struct
    {
        const char* label;
        bool sendsValues;
        double analysisVersion; // sent when sendsValues
        double expectedVersion;
        double expectedSampleRate;
    } cases[] = {
        {"new values replace the old", true, 5, 5, 22050},
        {"no values store zeros", false, 0, 0, 0},
        {"absent mark leaves the old values", true, lowest, 4, 48000},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto record = makeRecord (c.label);
        record.audioAttributes["analysis_version"] = 4;
        record.audioAttributes["sample_rate"] = 48000;
        const auto item = apply (record);

        record.audioAttributes.clear();

        if (c.sendsValues)
        {
            record.audioAttributes["analysis_version"] = c.analysisVersion;
            record.audioAttributes["sample_rate"] = 22050;
        }

        apply (record);

        const auto values = database.getFastAttributes().getValue (item.getRowId());
        // Zeros count as stored values. They are not the same as having none.
        EXPECT_FALSE (FastAttributes::isAbsent (values));
        EXPECT_DOUBLE_EQ (values[0], c.expectedVersion);
        EXPECT_DOUBLE_EQ (values[1], c.expectedSampleRate);
    }

    // A new item whose record carries the absent mark has no stored values at all.
    auto unanalysed = makeRecord ("unanalysed.wav");
    unanalysed.audioAttributes["analysis_version"] = lowest;
    const auto item = apply (unanalysed);
    EXPECT_TRUE (FastAttributes::isAbsent (database.getFastAttributes().getValue (item.getRowId())));
}

//==============================================================================
// Notices and failed writes

TEST_F (ServerRecordTest, WrittenRecordNotifiesOnlyItsItem)
{
    const auto folder = apply (makeRecord ("Folder", SpecialUuids::rootItem, true));
    // The folder's own insert was announced and has to be out of the way, since the folder must
    // show no notice at the end.
    takeNotices();

    const auto record = makeRecord ("clap.wav", folder.getUuid());
    watch ({record});
    apply (record);

    notifier.handlePendingChanges();
    // Compared exactly, not by mask: the item hears 1 and nothing else. The parent, which hears 2
    // in a batch import, hears nothing from a single write.
    EXPECT_EQ (recorder.flagsFor (record.uuid), 1);
    EXPECT_EQ (recorder.flagsFor (folder.getUuid()), 0);
}

TEST_F (ServerRecordTest, InsertThatAddsNoRowWritesNothingOntoAnotherItem)
{
    // A trigger stands in for whatever keeps a row out: either the insert is quietly skipped or
    // it fails. The connection's last inserted row then belongs to the item written before.
    const struct
    {
        const char* label;
        // In SQLite, raise(ignore) drops the row while the statement still reports success, and
        // raise(abort) makes the statement fail. Checking only the statement's result would miss
        // the first.
        const char* action;
    } cases[] = {
        {"skipped insert", "select raise(ignore);"},
        {"failed insert", "select raise(abort, 'refused by test');"},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const juce::Uuid otherTag;

        auto otherRecord = makeRecord ("written before.wav");
        otherRecord.tagUuids = {otherTag};
        otherRecord.attributes["product_id"] = 1;
        otherRecord.audioAttributes["analysis_version"] = 2;
        const auto other = apply (otherRecord);
        // Checks that the trap is set. If the connection's last row were not the other item's, a
        // write that trusted it would land elsewhere and the checks below would pass for the wrong
        // reason.
        ASSERT_EQ (database.getDb().lastInsertRowId(), other.getRowId());

        // The condition on the name lets other items through, so the trigger stops only the record
        // under test.
        exec (juce::String ("create temp trigger keep_row_out before insert on CLOUDITEMS "
                            "when new.name = 'kept out.wav' begin ") +
              c.action + " end");

        auto record = makeRecord ("kept out.wav");
        record.tagUuids = {juce::Uuid()};
        record.attributes["product_id"] = 99;
        record.audioAttributes["analysis_version"] = 7;

        EXPECT_FALSE (database.updateOrAddCloudItemFromServer (record, false));
        // Dropped within the loop, because the next case creates a trigger of the same name.
        exec ("drop trigger keep_row_out");

        EXPECT_FALSE (database.containsItem (record.uuid));
        EXPECT_EQ (tagsOf (other.getRowId()), sortedTexts ({otherTag}));
        EXPECT_EQ (attributeText (other.getRowId(), "product_id"), "1");
        EXPECT_DOUBLE_EQ (database.getFastAttributes().getValue (other.getRowId())[0], 2.0);
    }

    const auto lines = takeLogLines (
        "LocalSampleDatabase::updateOrAddCloudItemFromServer INSERT OR REPLACE failed for uuid ");
    // Two lines, one for each case, so the quietly skipped insert is reported as well.
    EXPECT_EQ (lines.size(), 2) << lines.joinIntoString ("\n");
}

TEST_F (ServerRecordTest, FailedUpdateIsReportedAndTheItemsOwnDataStillWritten)
{
    const juce::Uuid oldTag, newTag;
    auto record = makeRecord ("stubborn.wav");
    record.tagUuids = {oldTag};
    const auto item = apply (record);

    // Without a condition on the row, this refuses each update of the table until it is dropped.
    exec ("create temp trigger refuse_update before update on CLOUDITEMS begin select raise(abort, "
          "'refused'); end");

    record.name = "renamed.wav";
    record.tagUuids = {newTag};
    record.attributes["product_id"] = 5;
    // The answer reports the failed row, although the tags and attributes were written. Do not
    // read false as "nothing changed".
    EXPECT_FALSE (database.updateOrAddCloudItemFromServer (record, false));
    exec ("drop trigger refuse_update");

    EXPECT_EQ (CloudItem::forUuid (database, record.uuid).getName(), "stubborn.wav");
    // Unlike after a failed insert, the item has a row of its own here, so its tags and attributes
    // have a correct place to go.
    EXPECT_EQ (tagsOf (item.getRowId()), sortedTexts ({newTag}));
    EXPECT_EQ (attributeText (item.getRowId(), "product_id"), "5");

    const auto lines = takeLogLines ("INSERT OR REPLACE failed for uuid " + record.uuid.toDashedString());
    EXPECT_EQ (lines.size(), 1);
}

//==============================================================================
// The batch import

TEST_F (ServerRecordTest, BatchOpensOneTransactionPerHundredRecords)
{
    // The records are split into groups of a hundred: 250 records make groups of 100, 100 and 50,
    // so three transactions. An exact hundred must not open an empty second one, and an empty page
    // opens none.
    const struct
    {
        int numRecords;
        int expectedTransactions;
    } cases[] = {{0, 0}, {1, 1}, {100, 1}, {101, 2}, {250, 3}};

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.numRecords);
        std::vector<CloudItemData> records;

        for (int i = 0; i < c.numRecords; ++i)
            records.push_back (makeRecord ("file " + juce::String (i) + ".wav"));

        const auto itemsBefore = database.getItemCount();
        int applied = 5; // the count of earlier pages; the import adds to it
        bool pinnedSeen = false;

        const auto before = probeTransactionNumber();
        EXPECT_TRUE (database.updateOrAddCloudItemsFromServer (records, &applied, &pinnedSeen));
        const auto after = probeTransactionNumber();

        // The later probe used a number too, hence the extra one taken off. If the first probe got
        // 7 and the import opened two, they were 8 and 9, the second probe gets 10, and 10 - 7 - 1
        // = 2.
        EXPECT_EQ (after - before - 1, c.expectedTransactions);
        EXPECT_EQ (applied, 5 + c.numRecords);
        EXPECT_EQ (database.getItemCount(), itemsBefore + c.numRecords);
        EXPECT_FALSE (pinnedSeen);
        // No transaction is left open, not even after a last group that was not full.
        EXPECT_EQ (database.getDb().getOpenTransactionNumber(), -1);
    }
}

TEST_F (ServerRecordTest, BatchNotifiesEveryRecordAndItsParent)
{
    const auto folder = apply (makeRecord ("Pack", SpecialUuids::rootItem, true));
    takeNotices();

    std::vector<CloudItemData> records{makeRecord ("one.wav", folder.getUuid()),
                                       makeRecord ("two.wav", folder.getUuid()),
                                       makeRecord ("Sub", SpecialUuids::rootItem, true)};
    watch (records);
    int applied = 0;
    bool pinnedSeen = false;
    ASSERT_TRUE (database.updateOrAddCloudItemsFromServer (records, &applied, &pinnedSeen));

    notifier.handlePendingChanges();

    // In a batch an item hears bit 1 and the parent of a record hears bit 2. The masks allow for
    // other bits in the same notice.
    for (auto& record : records)
        EXPECT_EQ (recorder.flagsFor (record.uuid) & 1, 1) << record.name;

    EXPECT_EQ (recorder.flagsFor (folder.getUuid()) & 2, 2);
    // The root hears because of the folder Sub, the only record in this batch directly below it.
    EXPECT_EQ (recorder.flagsFor (SpecialUuids::rootItem) & 2, 2);
}

TEST_F (ServerRecordTest, CallerHoldingATransactionGetsFalseAndNothingIsApplied)
{
    std::vector<CloudItemData> records{makeRecord ("a.wav"), makeRecord ("b.wav")};
    int applied = 3;
    bool pinnedSeen = false;
    // If the import looked at this record at all, pinnedSeen would turn true. Its staying false
    // shows that the import gave up before reading the page.
    records[0].attributes["pinned"] = "1";

    const auto itemsBefore = database.getItemCount();
    ASSERT_TRUE (database.getDb().beginTransaction());
    EXPECT_FALSE (database.updateOrAddCloudItemsFromServer (records, &applied, &pinnedSeen));
    // Counted inside the caller's transaction, so rows written there would be seen before it ends.
    EXPECT_EQ (database.getItemCount(), itemsBefore);
    database.getDb().endTransaction();

    EXPECT_EQ (applied, 3);
    EXPECT_FALSE (pinnedSeen);
    // The records are not watched, but the notifier listener's entry would still betray a notice
    // about them.
    EXPECT_TRUE (takeNotices().empty());
}

TEST_F (ServerRecordTest, InvalidRecordsAreReportedSkippedAndStillNotified)
{
    // A record needs a name and a uuid, and a file also needs a parent. A folder may come without
    // one.
    const struct
    {
        const char* label;
        juce::String name;
        bool nullUuid;
        bool isDirectory;
        bool nullParent;
        bool valid;
    } cases[] = {
        {"empty name", {}, false, false, false, false},
        {"file without parent", "orphan.wav", false, false, true, false},
        {"null uuid", "nobody.wav", true, false, false, false},
        {"folder without parent", "Top level folder", false, true, true, true},
        {"ordinary file", "fine.wav", false, false, false, true},
    };

    std::vector<CloudItemData> records;

    for (auto& c : cases)
    {
        // The parents that are not null are random uuids that no item has. The ordinary file is
        // still valid, so a parent that is unknown here is no reason to refuse a record; only a
        // null one is, and only for a file.
        auto record = makeRecord (c.name, c.nullParent ? juce::Uuid::null() : juce::Uuid(), c.isDirectory);

        if (c.nullUuid)
            record.uuid = juce::Uuid::null();

        records.push_back (record);
    }

    watch (records);
    int applied = 0;
    bool pinnedSeen = false;
    ASSERT_TRUE (database.updateOrAddCloudItemsFromServer (records, &applied, &pinnedSeen));
    // Only the two valid records count, yet the import as a whole answers true: a bad record does
    // not stop the page.
    EXPECT_EQ (applied, 2);

    notifier.handlePendingChanges();
    const auto warnings = takeLogLines ("error: invalid record: ");

    for (size_t i = 0; i < records.size(); ++i)
    {
        const auto& c = cases[i];
        const auto& record = records[i];
        SCOPED_TRACE (c.label);

        if (!c.nullUuid)
        {
            EXPECT_EQ (database.containsItem (record.uuid), c.valid);
        }

        // Item and parent hear of the record even when it was skipped, and the null uuids are no
        // exception.
        EXPECT_EQ (recorder.flagsFor (record.uuid) & 1, 1);
        EXPECT_EQ (recorder.flagsFor (record.parentUuid) & 2, 2);

        if (!c.valid)
        {
            // The name ends the line. For the empty name nothing may follow the prefix, so
            // endsWith tells this case from the other two, which a search for the prefix alone
            // would not.
            const auto expectedEnd = "message=error: invalid record: " + c.name;
            EXPECT_TRUE (std::any_of (warnings.begin(), warnings.end(),
                                      [&] (const juce::String& line) {
                                          return line.endsWith (expectedEnd) &&
                                                 line.contains ("criticality=WARNING");
                                      }))
                << warnings.joinIntoString ("\n");
        }
    }

    // Together with the three matches above, this shows that the valid records brought no warning.
    EXPECT_EQ (warnings.size(), 3) << warnings.joinIntoString ("\n");
}

TEST_F (ServerRecordTest, DeletedRecordsInABatchCountWhenSomethingWasDeleted)
{
    const auto present = apply (makeRecord ("present.wav"));

    CloudItemData deletePresent;
    deletePresent.uuid = present.getUuid();
    deletePresent.parentUuid = present.getParentUuid();
    deletePresent.name = "present.wav";
    deletePresent.deleted = 1;

    auto deleteMissing = makeRecord ("missing.wav");
    deleteMissing.deleted = 1;

    watch ({deletePresent, deleteMissing});
    int applied = 0;
    bool pinnedSeen = false;
    ASSERT_TRUE (
        database.updateOrAddCloudItemsFromServer ({deletePresent, deleteMissing}, &applied, &pinnedSeen));

    // Two deletions were sent, but only the item that was here counts. The missing one adds
    // nothing and does not make the import fail.
    EXPECT_EQ (applied, 1);
    EXPECT_FALSE (database.containsItem (present.getUuid()));

    notifier.handlePendingChanges();
    EXPECT_EQ (recorder.flagsFor (present.getUuid()) & 1, 1);
    EXPECT_EQ (recorder.flagsFor (SpecialUuids::rootItem) & 2, 2);
}

TEST_F (ServerRecordTest, PinnedStateOfTheBatch)
{
    // With absent the library has no row for the item at all. With unpinnedHere it has the row,
    // but no "pinned" attribute.
    enum Local
    {
        absent,
        pinnedHere,
        unpinnedHere
    };

    // For the special item the local state wins: pinned stays pinned though 0 is sent, unpinned
    // stays unpinned though 1 is sent, and a first arrival is pinned though nothing is sent. For
    // other items the server decides, and both 0 and a record without the value remove the
    // attribute.
    const struct
    {
        const char* label;
        bool specialItem;
        Local local;
        juce::var sent; // void: the record has no "pinned"
        bool seenBefore;
        juce::String expected; // the stored text; empty: no attribute
        // True when the record carried the value, even a 0, and for the special item even without
        // it. A true from an earlier page is never taken back, as the last case shows.
        bool expectedSeen;
    } cases[] = {
        {"special item arrives for the first time", true, absent, {}, false, "1", true},
        {"special item pinned here, server sends 0", true, pinnedHere, "0", false, "1", true},
        {"special item unpinned here, server sends 1", true, unpinnedHere, "1", false, "", true},
        {"special item unpinned here, server sends none", true, unpinnedHere, {}, false, "", true},
        {"item pinned here, server sends 0", false, pinnedHere, "0", false, "", true},
        {"item pinned here, server sends number 0", false, pinnedHere, 0, false, "", true},
        {"new item, server sends 1", false, absent, "1", false, "1", true},
        {"item pinned here, server sends none", false, pinnedHere, {}, false, "", false},
        {"no pinned anywhere, seen on an earlier page", false, absent, {}, true, "", true},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.label);

        // The special item has one uuid, so every case gets a library of its own.
        LocalSampleDatabase library (juce::File(), juce::File(), nullptr, false, nullptr, &notifier);

        auto record = makeRecord ("Favourites", SpecialUuids::rootItem, true);

        if (c.specialItem)
            record.uuid = SpecialUuids::pinnedKeepingItem;

        if (c.local != absent)
        {
            // The row comes from plain SQL, so that "pinned" is set only where the case asks for
            // it.
            const auto rowId = addRowTo (library, record.uuid, record.name, 1);

            if (c.local == pinnedHere)
                library.setAttributeValue (rowId, "pinned", "1");
        }

        // A void value means that the key is left out of the record, which differs from sending it
        // with an empty value.
        if (!c.sent.isVoid())
            record.attributes["pinned"] = c.sent;

        int applied = 0;
        bool pinnedSeen = c.seenBefore;
        ASSERT_TRUE (library.updateOrAddCloudItemsFromServer ({record}, &applied, &pinnedSeen));
        EXPECT_EQ (applied, 1);
        EXPECT_EQ (pinnedSeen, c.expectedSeen);

        const auto stored = CloudItem::forUuid (library, record.uuid);
        ASSERT_TRUE (stored.isValid());
        EXPECT_EQ (library.getAttributeValue (stored.getRowId(), "pinned").toString(), c.expected);
        // The line above cannot tell a missing attribute from one stored as an empty text, so
        // absence is checked separately.
        EXPECT_EQ (library.hasAttribute (stored.getRowId(), "pinned"), c.expected.isNotEmpty());
    }
}

//==============================================================================
// Emptying a database

TEST_F (ServerRecordTest, DeleteAllEmptiesEveryItemTable)
{
    auto record = makeRecord ("kick.wav");
    record.tagUuids = {juce::Uuid()};
    record.attributes["product_id"] = 3;
    record.audioAttributes["sample_rate"] = 44100;
    apply (record);
    apply (makeRecord ("Folder", SpecialUuids::rootItem, true));
    // Clears the notices of the two writes, so that the count after the emptying belongs to
    // deleteAll alone.
    takeNotices();

    // Its users hold the transaction themselves; emptying works inside it.
    ASSERT_TRUE (database.getDb().beginTransaction());
    // Runs while the caller's transaction is open, so it must neither need one of its own nor end
    // this one.
    database.deleteAll();
    database.getDb().endTransaction();

    for (auto* table : {"CLOUDITEMS", "AssignedTags", "TagIdMap", "AssignedAttributes", "audio_attributes"})
        EXPECT_EQ (countAll (table), 0) << table;

    EXPECT_EQ (notifier.getNumPendingChanges(), 0);

    // A tag seen before the emptying gets a row again, so the item keeps it.
    apply (record);
    // The emptying removed the tag's row from TagIdMap. If the tag's old id were still used from
    // memory without a new row, the item would point at an id that no longer leads to a tag.
    EXPECT_EQ (countAll ("TagIdMap"), 1);
    // Goes from uuid to id and back, so both directions have to agree after the emptying.
    EXPECT_EQ (database.getTagIds().getTagUuid (database.getTagIds().getTagId (record.tagUuids[0], false)),
               record.tagUuids[0]);
}
} // namespace
