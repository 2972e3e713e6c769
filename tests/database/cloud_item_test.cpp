// The item handle and its shared row object: flag bits and their text form, identity and
// loading, refreshing, creating rows from files and from other items, flag writes, tags,
// renaming, moving and deleting, the child queries, the record form of an item, and handles
// shared between threads.
//
// Rows are written and checked with plain SQL where that shows best what the database holds;
// change notices are collected from the notifier, delivered at once with handlePendingChanges().

#include <common/sv_item_change_recorder.h>
#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/cloud_item_shared_object.h>
#include <database/directory_information_cache.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_preview_request_interface.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
// The cast comes before the shift, so the shift happens in 64 bits; shifting a plain int by 32 or
// more would be undefined. bit (17) gives 0x20000 and bit (63) the top bit. The position must lie
// in 0 to 63, since nothing here checks it.
constexpr juce::uint64 bit (int position)
{
    return (juce::uint64)1 << position;
}

/** Runs a statement to its end; fails the test when it fails. */
void stepToEnd (SqliteStatement* statement)
{
    // Declared ahead of the loop so that it is destroyed last, after the check at the end of the
    // function has read the statement's error text.
    StatementResetter resetter (statement);

    // Rows the statement returns are stepped over and dropped. The loop has two ways out: step()
    // answering false, or the done mark after the last row. A failure therefore ends it as well,
    // and only the failed mark checked below tells the two apart.
    while (statement->step() && !statement->done)
    {
    }

    EXPECT_FALSE (statement->failed) << statement->sql << ": " << statement->errorText;
}

using Notices = std::set<std::pair<juce::String, int>>;

/** The notice of the notifier's own listeners, beside those of the watched items. */
std::pair<juce::String, int> anyItem (int flags)
{
    // The label is no dashed uuid, so this entry can share one set with the entries of watched
    // items and not be mistaken for one of them.
    return {"any item", flags};
}

//==============================================================================
/** One library database, with the statements a test uses to fill and inspect it. */
class ItemLibrary
{
public:
    // The notifier is held by reference and also handed to the database, so it must outlive this
    // object. Folder figures are counted by default here; CloudItemTest passes its own choice
    // instead.
    explicit ItemLibrary (
        CloudItemNotifier& notifierToUse, bool isMainLibrary = false, const juce::File& file = juce::File(),
        LocalSampleDatabase::FolderFigures figures = LocalSampleDatabase::FolderFigures::counted)
        : notifier (notifierToUse),
          db (file, juce::File(), nullptr, isMainLibrary, nullptr, &notifierToUse, figures)
    {
    }

    /** Adds a row with plain SQL and answers its uuid. */
    juce::Uuid addRow (const juce::Uuid& parent, const juce::String& name, bool isDirectory,
                       juce::uint64 flags = 0, const juce::Uuid& uuid = juce::Uuid())
    {
        // The default uuid argument is evaluated anew at each call, so rows added without a uuid
        // get different random ones. Tests that need the same item in two databases, or a uuid
        // known beforehand, pass their own.
        svtest::insertLibraryRow (db.getDb(), uuid, parent, name, isDirectory, flags);

        // Only a library whose recorder was set watches its rows. The additional libraries that
        // some tests build leave it null, so their rows produce no entries of their own in
        // takeNotices().
        if (recorder != nullptr)
            recorder->watch (uuid);

        return uuid;
    }

    juce::Uuid addFolder (const juce::Uuid& parent, const juce::String& name, juce::uint64 flags = 0)
    {
        return addRow (parent, name, true, flags);
    }

    juce::Uuid addFile (const juce::Uuid& parent, const juce::String& name, juce::uint64 flags = 0)
    {
        return addRow (parent, name, false, flags);
    }

    /** Runs a statement whose only parameter (if any) is the uuid. */
    void exec (const juce::String& sql, const juce::Uuid& uuid = juce::Uuid::null())
    {
        // The uuid is bound even for SQL without a parameter, as with the create trigger
        // statements below; such a call relies on the extra bind doing no harm.
        auto* statement = db.getDb().prepare (sql);
        statement->bindUuid (1, uuid);
        stepToEnd (statement);
    }

    /** The first column of the first row of a query (0 when there is none). */
    juce::int64 queryInt (const juce::String& sql, const juce::Uuid& uuid)
    {
        // A stored 0, a missing row and a failed statement all answer 0. A test that expects 0
        // should therefore make sure by other means that the row exists.
        auto* statement = db.getDb().prepare (sql);
        StatementResetter resetter (statement);
        statement->bindUuid (1, uuid);
        return statement->step() && !statement->done ? statement->getInt64 (0) : 0;
    }

    // The type of the second argument picks the overload: a juce::Uuid is bound as a uuid, a
    // juce::int64 as a row id. Queries that compare rowid or itemrowid need this one.
    juce::int64 queryInt (const juce::String& sql, juce::int64 rowId)
    {
        auto* statement = db.getDb().prepare (sql);
        StatementResetter resetter (statement);
        statement->bindInt64 (1, rowId);
        return statement->step() && !statement->done ? statement->getInt64 (0) : 0;
    }

    juce::uint64 storedFlags (const juce::Uuid& uuid)
    {
        // SQLite integers are signed, so a word with bit 63 set is stored as a negative number.
        // The cast back to unsigned restores the same 64 bits.
        return (juce::uint64)queryInt ("select syncFlag from CLOUDITEMS where itemuuid = ?", uuid);
    }

    juce::String storedName (const juce::Uuid& uuid)
    {
        // A missing row answers a marker text instead of an empty string, so a lost row cannot
        // pass for a row with an empty name.
        auto* statement = db.getDb().prepare ("select name from CLOUDITEMS where itemuuid = ?");
        StatementResetter resetter (statement);
        statement->bindUuid (1, uuid);
        return statement->step() && !statement->done ? statement->getText (0) : juce::String ("<no row>");
    }

    juce::Uuid storedParent (const juce::Uuid& uuid)
    {
        auto* statement = db.getDb().prepare ("select parentuuid from CLOUDITEMS where itemuuid = ?");
        StatementResetter resetter (statement);
        statement->bindUuid (1, uuid);
        return statement->step() && !statement->done ? statement->getUuid (0) : juce::Uuid::null();
    }

    juce::int64 rowIdOf (const juce::Uuid& uuid)
    {
        return queryInt ("select rowid from CLOUDITEMS where itemuuid = ?", uuid);
    }

    // Serves queries without a parameter by passing the null uuid on to the uuid overload.
    juce::int64 queryInt (const juce::String& sql) { return queryInt (sql, juce::Uuid::null()); }

    juce::int64 countItems() { return queryInt ("select count(*) from CLOUDITEMS"); }

    /** The rows that belong to an item row id in each table that refers to items. */
    std::map<juce::String, juce::int64> countRowsOf (juce::int64 rowId)
    {
        // Rows are counted by row id and not by uuid, because the side tables know an item only by
        // its row id. The id has to be fetched before a delete; afterwards rowIdOf() would answer
        // 0 and these counts would say nothing about the deleted item.
        return {{"CLOUDITEMS", queryInt ("select count(*) from CLOUDITEMS where rowid = ?", rowId)},
                {"AssignedTags", queryInt ("select count(*) from AssignedTags where itemrowid = ?", rowId)},
                {"AssignedAttributes",
                 queryInt ("select count(*) from AssignedAttributes where itemrowid = ?", rowId)},
                {"audio_attributes",
                 queryInt ("select count(*) from audio_attributes where item_row_id = ?", rowId)}};
    }

    /** Writes an attribute row directly, value given as SQL text (e.g. "X'303037'"). */
    void putRawAttribute (juce::int64 rowId, const juce::String& name, const juce::String& valueSql)
    {
        // Passing true makes an id for a name that has none yet, where false would answer -1. The
        // value is pasted into the SQL and not bound, so the literal itself decides the storage
        // class: 42 is an integer, 1.5 a real, 'hello' a text and X'303037' a blob.
        const auto attributeId = db.getAttributeIds().getAttributeId (name, true);
        auto* statement = db.getDb().prepare (
            "insert or replace into AssignedAttributes (itemRowId, attributeId, value) values (?, ?, " +
            valueSql + ")");
        statement->bindInt64 (1, rowId);
        statement->bindInt64 (2, attributeId);
        stepToEnd (statement);
    }

    // Returned as a set, so comparisons don't depend on the order in which the tags are read.
    // Duplicates would vanish here as well; tests that care about them count the AssignedTags
    // rows.
    std::set<juce::Uuid> tagsOf (const CloudItem& item)
    {
        auto tags = item.getObject()->getTagIds();
        return {tags.begin(), tags.end()};
    }

    // Each call loads a separate row object. Tests use this to see what the database holds now, as
    // opposed to what an older handle still remembers.
    CloudItem item (const juce::Uuid& uuid) { return CloudItem::forUuid (db, uuid); }

    CloudItemNotifier& notifier;
    LocalSampleDatabase db;
    // Not owned. CloudItemTest points it at its own recorder, which is declared before the library
    // and so is destroyed after it.
    svtest::ItemChangeRecorder* recorder = nullptr; // watches every row added, when set
};

/** The notices are delivered once and compared whole, so the folder figures are left out: their
    worker reports folders from a thread of its own, and a change told while one of its
    transactions is open waits for that one too. The tests of the figures count them.
*/
class CloudItemTest : public ::testing::Test
{
protected:
    explicit CloudItemTest (
        LocalSampleDatabase::FolderFigures figures = LocalSampleDatabase::FolderFigures::leftOut)
        : library (notifier, false, juce::File(), figures)
    {
        // The root row comes with the database and does not pass through addRow(), so it has to be
        // watched by hand for its notices to show up.
        library.recorder = &recorder;
        recorder.watch (SpecialUuids::rootItem);
    }

    /** The notices reported since the last call, delivered now: those of the rows added, and the
        notifier listener's as anyItem().
    */
    Notices takeNotices()
    {
        // Delivers the pending notices on this thread before anything is read. Without it a
        // comparison could run before the notifier has told its listeners.
        notifier.handlePendingChanges();
        Notices notices;

        // Equal pairs collapse into one entry, so the result tells who was told and with which
        // mask, not how often.
        for (auto& [uuid, flags] : recorder.notices)
            notices.insert (notice (uuid, flags));

        // The notifier's own listeners contribute one entry with one mask. For a rename that mask
        // is 3: 1 for the item and 2 for its parent.
        if (recorder.globalCalls > 0)
            notices.insert (anyItem (recorder.globalFlags));

        // Emptied so that the next call starts from nothing. Many tests call takeNotices() once
        // after their setup and ignore the answer, just to discard what the setup caused.
        recorder.clear();
        return notices;
    }

    static std::pair<juce::String, int> notice (const juce::Uuid& uuid, int mask)
    {
        return {uuid.toDashedString(), mask};
    }

    // The order of these members matters. The recorder attaches to the notifier and the library's
    // database is given it too, so the notifier is built first and destroyed last. The db
    // reference comes after the library it points into.
    CloudItemNotifier notifier;
    svtest::ItemChangeRecorder recorder{notifier};
    ItemLibrary library;
    LocalSampleDatabase& db = library.db;
};

// Same fixture with the folder figures switched on, for the delete test, which waits for the
// notice that a folder's figures changed.
class CloudItemWithFiguresTest : public CloudItemTest
{
protected:
    CloudItemWithFiguresTest() : CloudItemTest (LocalSampleDatabase::FolderFigures::counted) {}
};

// Bound by reference, so the uuid is not copied while static objects are still being initialised.
const auto& root = SpecialUuids::rootItem;
} // namespace

//==============================================================================
TEST (CloudItemFlags, NamedBitsHaveTheirPositions)
{
    // The masks are written out as numbers and not computed from the constants, because the
    // positions are what stored rows hold in syncFlag. Moving a constant would change the meaning
    // of existing rows, and this table would then fail. HIDDEN, for example, is bit 17, so its
    // mask is 0x20000.
    const struct
    {
        int bit;
        juce::uint64 mask;
    } bits[] = {
        {CloudItemFlags::SYNCED, 0x1},
        {CloudItemFlags::ROFC, 0x4},
        {CloudItemFlags::PURL, 0x8},
        {CloudItemFlags::CLAIMABLE, 0x10},
        {CloudItemFlags::PURCHASABLE, 0x20},
        {CloudItemFlags::OWNED, 0x40},
        {CloudItemFlags::USE_PNAME, 0x80},
        {CloudItemFlags::USER_CONTENT, 0x100},
        {CloudItemFlags::DISPLAY_NAME, 0x1000},
        {CloudItemFlags::DEFERRED_HASH, 0x2000},
        {CloudItemFlags::CLOUD_STORAGE, 0x8000},
        {CloudItemFlags::UPLOAD_WHEN_HASHED, 0x10000},
        {CloudItemFlags::HIDDEN, 0x20000},
        {CloudItemFlags::ANALYSE_HASH, 0x100000000},
        {CloudItemFlags::ANALYSE_BPM_WIDE, 0x200000000},
        {CloudItemFlags::ANALYSE_BPM_SLOW, 0x400000000},
        {CloudItemFlags::ANALYSE_BPM_MED, 0x800000000},
        {CloudItemFlags::ANALYSE_BPM_FAST, 0x1000000000},
        {CloudItemFlags::ANALYSE_BPM_NOREPLACE, 0x2000000000},
        {CloudItemFlags::ANALYSE_PITCH, 0x4000000000},
        {CloudItemFlags::ANALYSE_PITCH_NOFILENAME, 0x8000000000},
        {CloudItemFlags::ANALYSE_FEATURES, 0x20000000000},
        {CloudItemFlags::ANALYSE_AI, 0x40000000000},
        {CloudItemFlags::PREVIEW_AI, 0x80000000000},
        {CloudItemFlags::ANALYSIS_READ_ERROR, 0x1000000000000},
    };

    for (auto& b : bits)
        EXPECT_EQ (CloudItemFlags::mask (b.bit), b.mask) << "bit " << b.bit;

    // 131072 is 2 to the power of 17, the same value as the HIDDEN row above, here in decimal.
    EXPECT_EQ (CloudItemFlags::hiddenMask, (juce::uint64)131072);

    const std::vector<int> analysisFlags (CloudItemFlags::analysisFlags.begin(),
                                          CloudItemFlags::analysisFlags.end());
    // Compared as vectors, so the order counts as well as the content. Bit 1 belongs to the set
    // although the others form the block 32 to 43, and position 40 belongs to it although the
    // table above has no name for it.
    EXPECT_EQ (analysisFlags, (std::vector<int>{1, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43}));
    // Bit 1 contributes 0x2 and bits 32 to 43 contribute 0xfff00000000, which together make
    // 0xfff00000002.
    EXPECT_EQ (CloudItemFlags::analysisMask(), (juce::uint64)0xfff00000002);
}

// Each accessor is tried on two opposite words. With only its own bit set it must answer true,
// with every other bit set it must answer false, so an accessor that looked at a neighbour would
// fail one of the two. For isClaimable the words are 0x10 and ~0x10. No database is needed, since
// the items come from records.
TEST (CloudItemFlags, AccessorsReadTheirOwnBitOnly)
{
    using Accessor = bool (CloudItem::*)() const;

    const struct
    {
        const char* name;
        Accessor accessor;
        int bit;
    } accessors[] = {
        {"isSynced", &CloudItem::isSynced, 0},
        {"isClaimable", &CloudItem::isClaimable, 4},
        {"isPurchasable", &CloudItem::isPurchasable, 5},
        {"isUserContent", &CloudItem::isUserContent, 8},
        {"isDeferredHash", &CloudItem::isDeferredHash, 13},
        {"isCloudStorage", &CloudItem::isCloudStorage, 15},
        {"isHidden", &CloudItem::isHidden, 17},
    };

    for (auto& a : accessors)
    {
        CloudItemRow row;
        row.uuid = juce::Uuid();

        row.syncFlags = bit (a.bit);
        const auto only = CloudItem::fromRowRecord (nullptr, row);
        // The record is changed after the first item was made, and both items are checked later.
        // The test thus relies on an item keeping its own copy of the flag word.
        row.syncFlags = ~bit (a.bit);
        const auto allBut = CloudItem::fromRowRecord (nullptr, row);

        EXPECT_TRUE ((only.*a.accessor)()) << a.name;
        EXPECT_FALSE ((allBut.*a.accessor)()) << a.name;
        EXPECT_FALSE ((CloudItem().*a.accessor)()) << a.name << " of the null item";
    }
}

// The local file state is a three-bit number in bits 9 to 11: 0x200 gives 1, 0x600 gives 3 and
// 0xe00 gives 7. An analysis is pending when at least one of the analysis positions is set,
// whatever the other bits say.
TEST (CloudItemFlags, LocalFileStateAndAnalysisRequests)
{
    const struct
    {
        juce::uint64 word;
        int state;
        bool analysisPending;
    } cases[] = {
        {0, 0, false},
        {0x200, 1, false},
        {0x400, 2, false},
        {0x600, 3, false},
        {0xe00, 7, false},
        {0x1000 | 0x100, 0, false}, // neighbours of the state bits
        {~(juce::uint64)0xe00, 0, true},
        {bit (1), 0, true},
        {bit (40), 0, true},
        {bit (43), 0, true},
        {bit (44) | bit (48) | bit (31) | bit (13), 0, false},
    };

    for (auto& c : cases)
    {
        CloudItemRow row;
        row.uuid = juce::Uuid();
        row.syncFlags = c.word;
        const auto item = CloudItem::fromRowRecord (nullptr, row);

        EXPECT_EQ (item.getLocalFileState(), c.state) << juce::String::toHexString ((juce::int64)c.word);
        EXPECT_EQ (item.matchesFlagSet(), c.analysisPending)
            << juce::String::toHexString ((juce::int64)c.word);
    }

    // The analysis positions are tried one at a time, so each must be enough on its own. The uuid
    // is not set here, which shows that the answer comes from the flag word alone.
    for (auto position : CloudItemFlags::analysisFlags)
    {
        CloudItemRow row;
        row.syncFlags = bit (position);
        EXPECT_TRUE (CloudItem::fromRowRecord (nullptr, row).matchesFlagSet()) << position;
    }

    EXPECT_FALSE (CloudItem().matchesFlagSet());
    EXPECT_EQ (CloudItem().getLocalFileState(), 0);
}

TEST (CloudItemFlags, PositionsOutsideTheWordAreRefused)
{
    CloudItemRow row;
    row.uuid = juce::Uuid();
    // With every bit set, a refused position that still cleared something would show up in the
    // word checked at the end.
    row.syncFlags = ~(juce::uint64)0;
    const auto item = CloudItem::fromRowRecord (nullptr, row);

    EXPECT_TRUE (item.testFlagBit (63));
    EXPECT_TRUE (item.testFlagBit (0));

    // 64 is the first position past the word. -1 covers the other end, where a check of the upper
    // limit on a signed number alone would let it through.
    for (int position : {64, 65, 1000, -1})
    {
        // Written out with try and catch because the text of the exception is checked too, which
        // EXPECT_THROW cannot do.
        try
        {
            item.testFlagBit (position);
            ADD_FAILURE() << "no exception for position " << position;
        }
        catch (const std::out_of_range& e)
        {
            EXPECT_STREQ (e.what(), "invalid bitset position");
        }

        EXPECT_THROW (item.setFlagBit (position, false), std::out_of_range);
        EXPECT_THROW (item.getObject()->setFlag (position), std::out_of_range);
        EXPECT_THROW (item.getObject()->clearFlag (position), std::out_of_range);
    }

    EXPECT_EQ (item.getSyncFlag(), ~(juce::uint64)0) << "a refused position changes nothing";
    // The range is checked even for the null item: position 64 throws, while the valid position 3
    // simply answers false.
    EXPECT_THROW (CloudItem().testFlagBit (64), std::out_of_range);
    EXPECT_FALSE (CloudItem().testFlagBit (3));
}

TEST (CloudItemFlags, DescribeSyncFlags)
{
    // The texts are compared to the character, spaces included. Names follow a fixed order that is
    // not the order of the bits: 0x41 has bits 0 and 6 and prints OWNED before SYNCED. Each name
    // carries a space behind it except ANALYSE AI and PREVIEW AI, so bits 42 and 39 together give
    // "ANALYSE AIANALYSE_PITCH_NOFILENAME ".
    const struct
    {
        juce::uint64 word;
        const char* text;
    } cases[] = {
        {0, ""},
        {0x41, "OWNED SYNCED "},
        {0xc0000000000, "ANALYSE AIPREVIEW AI"},
        {0x1c00000000, "ANALYSE_BPM_FAST ANALYSE_BPM_MED ANALYSE_BPM_SLOW "},
        {0x3c00000000, "ANALYSE_BPM_NOREPLACE ANALYSE_BPM_FAST ANALYSE_BPM_MED ANALYSE_BPM_SLOW "},
        {bit (42) | bit (39), "ANALYSE AIANALYSE_PITCH_NOFILENAME "},
        {bit (43) | bit (33), "PREVIEW AIANALYSE_BPM_WIDE "},
        {bit (32) | bit (41) | bit (38), "ANALYSE_HASH ANALYSE_FEATURES ANALYSE_PITCH "},
        {bit (0) | bit (2) | bit (3) | bit (4) | bit (5), "ROFC PURL CLAIMABLE PURCHASABLE SYNCED "},
        {bit (7) | bit (8) | bit (12) | bit (13), "USE_PNAME USER_CONTENT DISPLAY_NAME DEFERRED_HASH "},

        // Bits without a printed name: 1, 9 to 11, 14 to 17, 18 to 31, 40, 44 to 63.
        {bit (1) | 0xe00 | bit (14) | bit (15) | bit (16) | bit (17) | bit (18) | bit (31) | bit (40) |
             bit (44) | bit (48) | bit (63),
         ""},

        {~(juce::uint64)0, "ROFC PURL CLAIMABLE PURCHASABLE OWNED SYNCED USE_PNAME USER_CONTENT DISPLAY_NAME "
                           "DEFERRED_HASH ANALYSE_HASH ANALYSE_FEATURES ANALYSE_PITCH ANALYSE AIPREVIEW AI"
                           "ANALYSE_PITCH_NOFILENAME ANALYSE_BPM_WIDE ANALYSE_BPM_NOREPLACE ANALYSE_BPM_FAST "
                           "ANALYSE_BPM_MED ANALYSE_BPM_SLOW "},
    };

    for (auto& c : cases)
    {
        EXPECT_EQ (describeSyncFlags (c.word), juce::String (c.text))
            << juce::String::toHexString ((juce::int64)c.word);

        // The same word goes through an item as well, so the method and the free function have to
        // agree on every case.
        CloudItemRow row;
        row.syncFlags = c.word;
        EXPECT_EQ (CloudItem::fromRowRecord (nullptr, row).describeFlags(), juce::String (c.text));
    }

    EXPECT_EQ (CloudItem().describeFlags(), juce::String());
}

TEST (CloudItemFlags, ClassifyIdentifier)
{
    // Names are matched whole and with their case: "file_size" is kind 1 but "File_Size" is 3, and
    // "bpm" is kind 2 but "bpm_" is 3. Kind 3 is thus also the answer for names that are merely
    // close to a listed one.
    const struct
    {
        const char* name;
        int kind;
    } cases[] = {
        {"file_size", 1},        {"swing", 1},    {"sample_rate", 1}, {"channels", 1},    {"bpm", 2},
        {"rhythmic_density", 2}, {"duration", 2}, {"title", 3},       {"fingerprint", 3}, {"product_id", 3},
        {"File_Size", 3},        {"bpm_", 3},
    };

    for (auto& c : cases)
        EXPECT_EQ (classifyIdentifier (c.name), c.kind) << c.name;
}

//==============================================================================
TEST_F (CloudItemTest, NullAndInvalidHandles)
{
    // Three situations are told apart here: a handle without a row object (isNull), a handle whose
    // object found no row (not null, yet not valid), and a handle with a loaded row. The null
    // handle answers its getters with empty values, so callers can ask it without checking first.
    const CloudItem null;
    EXPECT_TRUE (null.isNull());
    EXPECT_FALSE (null.isValid());
    EXPECT_FALSE (null.isRoot());
    EXPECT_TRUE (null.getUuid().isNull());
    EXPECT_TRUE (null.getParentUuid().isNull());
    EXPECT_TRUE (null.getName().isEmpty());
    EXPECT_EQ (null.getRowId(), 0);
    EXPECT_EQ (null.getDatabase(), nullptr);
    EXPECT_FALSE (null.isInMainDatabase());
    EXPECT_EQ (null.getSyncFlag(), (juce::uint64)0);

    const auto forNullUuid = CloudItem::forUuid (db, juce::Uuid::null());
    EXPECT_FALSE (forNullUuid.isNull()) << "always holds an object";
    EXPECT_FALSE (forNullUuid.isValid());
    EXPECT_EQ (forNullUuid.getRowId(), 0) << "nothing was loaded";

    const auto unknown = CloudItem::forUuid (db, juce::Uuid());
    EXPECT_FALSE (unknown.isNull());
    EXPECT_FALSE (unknown.isValid());
    EXPECT_TRUE (unknown.getName().isEmpty());
    EXPECT_TRUE (unknown.getUuid().isNull()) << "the load clears the uuid of a missing row";

    // A row id no test row reaches; loading by row id fails in the same way as loading by uuid.
    EXPECT_FALSE (CloudItem::forRow (db, 987654).isValid());

    // Both handles report a null uuid by now, yet they are not equal. Holding an object or not
    // counts too, so equality is more than a comparison of getUuid(). It is checked in both
    // directions because the operands take different roles.
    EXPECT_NE (null, unknown);
    EXPECT_NE (unknown, null);
    EXPECT_EQ (null, CloudItem());
}

TEST_F (CloudItemTest, IdentityAndSharing)
{
    const auto folder = library.addFolder (root, "Drums");
    const auto file = library.addFile (folder, "kick.wav");

    const auto first = library.item (file);
    const auto second = library.item (file);
    const auto byRow = CloudItem::forRow (db, library.rowIdOf (file));

    EXPECT_TRUE (first.isValid());
    // The pointers differ while the handles compare equal, which proves that the comparison does
    // not go by the object's address.
    EXPECT_NE (first.getObject(), second.getObject());
    EXPECT_EQ (first, second) << "equal by uuid though loaded separately";
    EXPECT_EQ (first, byRow);
    EXPECT_NE (first, library.item (folder));

    // Equality ignores everything but the uuid.
    CloudItemRow other;
    other.uuid = file;
    other.name = "something else";
    other.rowId = 42;
    EXPECT_EQ (first, CloudItem::fromRowRecord (nullptr, other));

    // Copies share the row object: a change through one is seen through the other at once.
    auto copy = first;
    EXPECT_EQ (copy.getObject(), first.getObject());
    // The rename goes through the copy and is read through the first handle. The second handle was
    // loaded on its own and serves as the counter-check: it must still show the old name.
    ASSERT_TRUE (copy.setName ("snare.wav"));
    copy.setFlagBit (CloudItemFlags::OWNED, true);
    EXPECT_EQ (first.getName(), "snare.wav");
    EXPECT_TRUE (first.testFlagBit (CloudItemFlags::OWNED));
    EXPECT_EQ (second.getName(), "kick.wav") << "a separately loaded object keeps its load";

    // The root was not added by this test, so the database must have brought the row with it.
    const auto rootItem = library.item (root);
    EXPECT_TRUE (rootItem.isValid());
    EXPECT_TRUE (rootItem.isRoot());
    EXPECT_FALSE (first.isRoot());
}

TEST_F (CloudItemTest, FolderName)
{
    // A fixed uuid makes the expected text predictable. The folder name is the item's name
    // followed by the last twelve digits of the uuid in brackets, here 0123456789ab.
    const auto uuid = uuidFromText ("12345678-9abc-4def-8123-0123456789ab");
    library.addRow (root, "Drum Kit", true, 0, uuid);

    EXPECT_EQ (library.item (uuid).getFolderName(), "Drum Kit (0123456789ab)");
}

TEST_F (CloudItemTest, ForUuidForRowAndFromRowRecordFillEveryField)
{
    const auto parent = library.addFolder (root, "Parent");
    // Bit 63 makes the stored number negative, and bit 33 would be lost if the word passed through
    // 32 bits anywhere between the column and the object.
    const juce::uint64 flags = bit (63) | bit (33) | bit (8) | bit (0);
    const auto uuid = library.addRow (parent, "loop.wav", false, flags);
    library.exec ("update CLOUDITEMS set bpm = 120.5 where itemuuid = ?", uuid);
    const auto rowId = library.rowIdOf (uuid);

    // Both ways of loading go through the same checks, so a column that only one of the two fills
    // would be noticed.
    for (auto& item : {CloudItem::forUuid (db, uuid), CloudItem::forRow (db, rowId)})
    {
        EXPECT_TRUE (item.isValid());
        EXPECT_EQ (item.getUuid(), uuid);
        EXPECT_EQ (item.getParentUuid(), parent);
        EXPECT_EQ (item.getName(), "loop.wav");
        EXPECT_FALSE (item.isDirectory());
        EXPECT_EQ (item.getRowId(), rowId);
        EXPECT_EQ (item.getSyncFlag(), flags) << "all 64 bits survive the signed column";
        EXPECT_DOUBLE_EQ (item.getObject()->getBpm(), 120.5);
        EXPECT_EQ (item.getDatabase(), &db);
        EXPECT_FALSE (item.isInMainDatabase());
    }

    EXPECT_TRUE (library.item (parent).isDirectory());

    // A record is taken as it is: nothing is read from the database.
    CloudItemRow row;
    // Apart from the uuid, the values differ from those in the stored row, so a field that was
    // secretly read from the database would give itself away.
    row.name = "not what the row says";
    row.bpm = 99.0;
    row.uuid = uuid;
    row.parentUuid = root;
    row.isDirectory = true;
    row.syncFlags = 0x41;
    row.rowId = 5555;

    const auto fromRecord = CloudItem::fromRowRecord (db, row);
    EXPECT_EQ (fromRecord.getName(), "not what the row says");
    EXPECT_EQ (fromRecord.getParentUuid(), root);
    EXPECT_TRUE (fromRecord.isDirectory());
    EXPECT_EQ (fromRecord.getSyncFlag(), (juce::uint64)0x41);
    EXPECT_EQ (fromRecord.getRowId(), 5555);
    EXPECT_DOUBLE_EQ (fromRecord.getObject()->getBpm(), 99.0);
}

TEST_F (CloudItemTest, ResolveAgainstTheLibrary)
{
    // A second database that is marked as the main one, on the same notifier. The uuids are fixed
    // because an item counts as the same in both databases only when its uuid is equal.
    ItemLibrary main (notifier, true);
    const auto shared = uuidFromText ("aaaaaaaa-0000-4000-8000-000000000001");
    const auto onlyHere = uuidFromText ("aaaaaaaa-0000-4000-8000-000000000002");

    main.addRow (root, "shared.wav", false, 0, shared);
    library.addRow (root, "shared.wav", false, 0, shared);
    library.addRow (root, "only here.wav", false, 0, onlyHere);

    const auto collectionItem = library.item (shared);
    // resolve() swaps the handle for the main library's own one when that library holds the item.
    // The two remain equal by uuid, so the database pointer has to show that the swap took place.
    const auto resolved = collectionItem.resolve (main.db);
    EXPECT_EQ (resolved.getDatabase(), &main.db);
    EXPECT_TRUE (resolved.isValid());
    EXPECT_TRUE (resolved.isInMainDatabase());
    EXPECT_EQ (resolved, collectionItem);

    const auto notInLibrary = library.item (onlyHere);
    // Object addresses are compared because equality by uuid would hold either way; only the
    // address shows that the very same handle came back.
    EXPECT_EQ (notInLibrary.resolve (main.db).getObject(), notInLibrary.getObject());

    const auto libraryItem = main.item (shared);
    EXPECT_EQ (libraryItem.resolve (main.db).getObject(), libraryItem.getObject())
        << "already in the library";

    EXPECT_TRUE (CloudItem().resolve (main.db).isNull());
    // Without a library to look in, the item itself is the answer.
    EXPECT_EQ (collectionItem.resolve (nullptr).getObject(), collectionItem.getObject());
}

// Resolving a folder depends on the files anywhere below it, so it walks down the tree. A damaged
// parent link can make that tree circular, and the walk must then still end with the right answer
// instead of running forever.
TEST_F (CloudItemTest, ResolvingAFolderEndsOnALoopOfParentLinks)
{
    // top -> a -> b, and then top's parent set to b: walking down from top comes back to it.
    ItemLibrary main (notifier, true);
    const auto top = library.addFolder (root, "Top");
    const auto a = library.addFolder (top, "A");
    const auto b = library.addFolder (a, "B");
    const auto kick = library.addFile (b, "kick.wav");
    library.exec ("update CLOUDITEMS set parentuuid = (select itemuuid from CLOUDITEMS where name = 'B') "
                  "where itemuuid = ?",
                  top);

    const auto folder = library.item (top);
    EXPECT_EQ (folder.resolve (main.db).getObject(), folder.getObject()) << "kick.wav is not in the library";

    // Only the top folder and the file are added, both directly below the root. A and B stay
    // absent from the main library, so the folder resolves without its subfolders being there.
    main.addRow (root, "Top", true, 0, top);
    main.addRow (root, "kick.wav", false, 0, kick);
    EXPECT_TRUE (folder.resolve (main.db).isInMainDatabase()) << "every file below the loop is there";
}

//==============================================================================
TEST_F (CloudItemTest, RefreshReadsOddColumnsTheWayOldRowsHoldThem)
{
    const auto parent = library.addFolder (root, "Parent");

    // Each case is written as SQL, so the column receives exactly that form. A text tempo is read
    // by its leading number: '98 bpm' gives 98 and 'fast' gives 0. A parent counts only as a blob
    // of 16 bytes; eight bytes, an appended byte or a text give the null uuid, while the item
    // itself stays valid.
    const struct
    {
        const char* label;
        const char* bpmSql;
        double bpm;
        const char* parentSql;
        bool parentKept;
    } cases[] = {
        {"text bpm", "'120.5'", 120.5, "parentuuid", true},
        {"text with a unit", "'98 bpm'", 98.0, "parentuuid", true},
        {"text without number", "'fast'", 0.0, "parentuuid", true},
        {"NULL bpm", "NULL", 0.0, "parentuuid", true},
        {"real bpm", "87.25", 87.25, "parentuuid", true},
        {"NULL parent", "0", 0.0, "NULL", false},
        {"short parent blob", "0", 0.0, "substr(parentuuid, 1, 8)", false},
        {"long parent blob", "0", 0.0, "parentuuid || X'00'", false},
        {"text parent", "0", 0.0, "'00000000700100000000000000000000'", false},
    };

    for (auto& c : cases)
    {
        const auto uuid = library.addFile (parent, c.label);
        // Where a case names parentuuid as its own new value, the column is set to itself and so
        // keeps the parent given at insertion.
        library.exec (juce::String ("update CLOUDITEMS set bpm = ") + c.bpmSql +
                          ", parentuuid = " + c.parentSql + " where itemuuid = ?",
                      uuid);

        // Loading by uuid and by row id must treat the odd values alike.
        for (auto& item : {library.item (uuid), CloudItem::forRow (db, library.rowIdOf (uuid))})
        {
            EXPECT_TRUE (item.isValid()) << c.label;
            EXPECT_DOUBLE_EQ (item.getObject()->getBpm(), c.bpm) << c.label;
            EXPECT_EQ (item.getParentUuid(), c.parentKept ? parent : juce::Uuid::null()) << c.label;
        }
    }
}

TEST_F (CloudItemTest, RefreshFollowsTheRowAndTurnsInvalidWhenItIsGone)
{
    const auto uuid = library.addFile (root, "old.wav", 0x1);
    const auto byUuid = library.item (uuid);
    const auto byRow = CloudItem::forRow (db, library.rowIdOf (uuid));

    library.exec ("update CLOUDITEMS set name = 'new.wav', syncFlag = 17, isDirectory = 1 where itemuuid = ?",
                  uuid);
    EXPECT_EQ (byUuid.getName(), "old.wav") << "the object keeps its load until refreshed";

    // Only the handle loaded by uuid is refreshed here. The one loaded by row id keeps its first
    // load, which is why the two end with different names further down.
    byUuid.getObject()->refresh();
    EXPECT_EQ (byUuid.getName(), "new.wav");
    EXPECT_EQ (byUuid.getSyncFlag(), (juce::uint64)17);
    EXPECT_TRUE (byUuid.isDirectory());

    library.exec ("delete from CLOUDITEMS where itemuuid = ?", uuid);

    // For byRow this is the first refresh, and its row is already gone. It turns invalid without
    // having seen "new.wav", so it still reports "old.wav" at the end.
    for (auto& item : {byUuid, byRow})
    {
        item.getObject()->refresh();
        EXPECT_FALSE (item.isValid());
        EXPECT_FALSE (item.isNull());
    }

    // The other fields keep the values of the last load.
    EXPECT_EQ (byUuid.getName(), "new.wav");
    EXPECT_EQ (byRow.getName(), "old.wav");
}

// A record with neither uuid nor row id gives refresh() nothing to look for. That differs from a
// lookup that finds no row, which makes the item invalid: here every field keeps the value it was
// given.
TEST_F (CloudItemTest, RefreshWithoutKeyChangesNothing)
{
    CloudItemRow row;
    row.name = "unsaved";
    row.syncFlags = 0x41;
    row.bpm = 7.0;
    const auto item = CloudItem::fromRowRecord (db, row);

    item.getObject()->refresh();

    EXPECT_EQ (item.getName(), "unsaved");
    EXPECT_EQ (item.getSyncFlag(), (juce::uint64)0x41);
    EXPECT_DOUBLE_EQ (item.getObject()->getBpm(), 7.0);
    EXPECT_EQ (item.getRowId(), 0);
}

//==============================================================================
TEST_F (CloudItemTest, NameFromPath)
{
    // Both separators count on every platform, because stored paths may come from another system.
    // The name starts after the last separator of either kind: "samples/sub\mixed.wav" is cut at
    // the backslash and "samples\sub/mixed2.wav" at the slash.
    const struct
    {
        const char* path;
        const char* name;
    } cases[] = {
        {"C:\\samples\\kick.wav", "kick.wav"},
        {"D:/Samples/Drums/snare.aif", "snare.aif"},
        {"kick.wav", "kick.wav"},
        {"samples/sub\\mixed.wav", "mixed.wav"},
        {"samples\\sub/mixed2.wav", "mixed2.wav"},
        {"/home/user/Samples/hat.wav", "hat.wav"},
    };

    for (auto& c : cases)
        EXPECT_EQ (CloudItemSharedObject::nameFromPath (c.path), juce::String (c.name)) << c.path;
}

TEST_F (CloudItemTest, CreateFromFileInsertsTheRowAndItsFileAttributes)
{
    svtest::TempFolder folder;
    const auto file = folder / "kick.wav";
    // One byte per character, so the file size attribute must come out as exactly 1234.
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("x", 1234)));
    const auto modified = file.getLastModificationTime().toMilliseconds();
    const auto parent = library.addFolder (root, "Parent");
    const juce::uint64 flags = bit (8) | bit (32);
    takeNotices();

    // Taken just before and after the call. The added date comes from the clock, so the test can
    // only demand that it lies between these two times.
    const auto before = juce::Time::currentTimeMillis();
    const auto created = CloudItemSharedObject::createFromFile (&db, file, parent, flags, {});
    const auto after = juce::Time::currentTimeMillis();
    ASSERT_NE (created, nullptr);

    const auto item = created->getItem();
    EXPECT_TRUE (item.isValid());
    EXPECT_EQ (item.getName(), "kick.wav");
    EXPECT_FALSE (item.isDirectory());
    EXPECT_EQ (item.getParentUuid(), parent);
    EXPECT_EQ (item.getSyncFlag(), flags);
    EXPECT_DOUBLE_EQ (created->getBpm(), 0.0);

    // A random version-4 uuid.
    const auto text = item.getUuid().toString();
    EXPECT_EQ (text[12], '4') << text;
    EXPECT_TRUE (juce::String ("89ab").containsChar (text[16])) << text;

    // The row is there, under the row id the object got.
    EXPECT_EQ (library.rowIdOf (item.getUuid()), item.getRowId());
    EXPECT_EQ (library.storedName (item.getUuid()), "kick.wav");
    EXPECT_EQ (library.storedParent (item.getUuid()), parent);
    EXPECT_EQ (library.storedFlags (item.getUuid()), flags);

    // Attribute values come back as juce::var, so they are cast before they are compared as
    // numbers.
    EXPECT_EQ ((juce::int64)db.getAttributeValue (item.getRowId(), "file_size"), 1234);
    EXPECT_EQ ((juce::int64)db.getAttributeValue (item.getRowId(), "_lastModifiedDate"), modified);
    const auto added = (juce::int64)db.getAttributeValue (item.getRowId(), "added_date");
    EXPECT_GE (added, before);
    EXPECT_LE (added, after);

    // The new uuid could not be watched before it existed, so its notice reaches only the
    // notifier's own listener. The parent is watched and would have appeared as a pair of its own
    // with the value 2.
    EXPECT_EQ (takeNotices(), (Notices{anyItem (1)})) << "the new item alone, not its parent";

    // A given name wins; a folder is recognised on disk.
    const auto named = CloudItemSharedObject::createFromFile (&db, file, parent, 0, "Given.wav");
    ASSERT_NE (named, nullptr);
    EXPECT_EQ (library.storedName (named->getUuid()), "Given.wav");
    EXPECT_NE (named->getUuid(), item.getUuid());

    const auto folderItem = CloudItemSharedObject::createFromFile (&db, folder.get(), parent, 0, {});
    ASSERT_NE (folderItem, nullptr);
    EXPECT_TRUE (folderItem->isDirectory());
    EXPECT_EQ (
        library.queryInt ("select isDirectory from CLOUDITEMS where itemuuid = ?", folderItem->getUuid()), 1);
}

TEST_F (CloudItemTest, CreateFromFileOfAMissingFile)
{
    // A missing file is no reason to refuse the row. The name comes from the path alone, while
    // size and modification date are stored as 0 and the item counts as a file, not as a folder.
    const auto missing = juce::File ("/no/such/folder/gone.wav");
    const auto created = CloudItemSharedObject::createFromFile (&db, missing, root, 0, {});
    ASSERT_NE (created, nullptr);

    EXPECT_EQ (created->getName(), "gone.wav");
    EXPECT_FALSE (created->isDirectory());
    EXPECT_EQ ((juce::int64)db.getAttributeValue (created->getRowId(), "file_size"), 0);
    EXPECT_EQ ((juce::int64)db.getAttributeValue (created->getRowId(), "_lastModifiedDate"), 0);
}

TEST_F (CloudItemTest, FailedInsertCreatesNothing)
{
    // A trigger stands in for whatever makes the database refuse the row.
    library.exec (
        "create trigger refuse_items before insert on CLOUDITEMS begin select raise(abort, 'refused'); end");
    // Items and attributes are counted separately, because attribute rows written for an item that
    // was refused would belong to nothing. The notices must stay empty as well, since there is no
    // new item to tell of.
    const auto itemsBefore = library.countItems();
    const auto attributesBefore = library.queryInt ("select count(*) from AssignedAttributes");

    svtest::TempFolder folder;
    const auto file = folder / "kick.wav";
    ASSERT_TRUE (file.replaceWithText ("abc"));

    EXPECT_EQ (CloudItemSharedObject::createFromFile (&db, file, root, 0, {}), nullptr);
    EXPECT_EQ (library.countItems(), itemsBefore);
    EXPECT_EQ (library.queryInt ("select count(*) from AssignedAttributes"), attributesBefore);
    EXPECT_TRUE (takeNotices().empty());
}

//==============================================================================
namespace
{
/** A source item for the copy into cloud storage, with its attributes, tags and measurements. */
struct CopySource
{
    juce::Uuid uuid;
    CloudItem item;
};

// Adds a folder and a source item below it, so every call grows the library by two rows. An empty
// fingerprint or donor path means that the attribute is not written at all, not that it is written
// empty. The handle is loaded last, after the tempo was set, so it carries 128.5.
CopySource makeCopySource (ItemLibrary& library, bool isDirectory, juce::uint64 flags,
                           const juce::String& fingerprint, const juce::String& donorFile = {})
{
    const auto folder = library.addFolder (root, "Source folder");
    const auto uuid = library.addRow (folder, isDirectory ? "Folder" : "source.wav", isDirectory, flags);
    library.exec ("update CLOUDITEMS set bpm = 128.5 where itemuuid = ?", uuid);
    const auto rowId = library.rowIdOf (uuid);

    auto& db = library.db;

    if (fingerprint.isNotEmpty())
        db.setAttributeValue (rowId, "fingerprint", fingerprint);

    if (donorFile.isNotEmpty())
        db.setAttributeValue (rowId, "_donorFile", donorFile);

    return {uuid, library.item (uuid)};
}
} // namespace

TEST_F (CloudItemTest, CreateFromItemRefusesWhatCannotBeCopied)
{
    svtest::TempFolder folder;
    const auto existing = folder / "donor.wav";
    ASSERT_TRUE (existing.replaceWithText ("audio"));
    const auto missing = (folder / "gone.wav").getFullPathName();

    const juce::uint64 synced = bit (CloudItemFlags::SYNCED);
    const juce::uint64 purchasable = bit (CloudItemFlags::PURCHASABLE);

    // The table shows the rules for a copy. A purchasable item is refused, be it file or folder,
    // and a folder cannot be put into itself. A file needs a fingerprint of at least 10
    // characters, so 9 fail and 10 pass. If it is not synced it also needs a local file that
    // exists on disk. An unsynced folder needs neither.
    const struct
    {
        const char* label;
        bool isDirectory;
        juce::uint64 flags;
        const char* fingerprint;
        juce::String donorFile;
        bool intoItself;
        bool created;
    } cases[] = {
        {"folder added to itself", true, synced, "", {}, true, false},
        {"purchasable file", false, synced | purchasable, "0123abcdef", {}, false, false},
        {"purchasable folder", true, purchasable, "", {}, false, false},
        {"fingerprint of 9 characters", false, synced, "0123abcde", {}, false, false},
        {"fingerprint of 10 characters", false, synced, "0123abcdef", {}, false, true},
        {"file without fingerprint", false, synced, "", {}, false, false},
        {"unsynced file, no local file", false, 0, "0123abcdef", {}, false, false},
        {"unsynced file, local file missing", false, 0, "0123abcdef", missing, false, false},
        {"unsynced file, local file on disk", false, 0, "0123abcdef", existing.getFullPathName(), false,
         true},
        {"unsynced folder", true, 0, "", {}, false, true},
    };

    const auto storage = library.addFolder (root, "Cloud storage", bit (CloudItemFlags::CLOUD_STORAGE));

    for (auto& c : cases)
    {
        const auto source = makeCopySource (library, c.isDirectory, c.flags, c.fingerprint, c.donorFile);
        // Counted after the source was made, because making it adds rows of its own. What is left
        // is the copy: one row more when it was created, none when it was refused.
        const auto itemsBefore = library.countItems();
        const auto parent = c.intoItself ? source.uuid : storage;

        const auto copy = CloudItemSharedObject::createFromItem (&db, source.item, parent,
                                                                 bit (CloudItemFlags::CLOUD_STORAGE), {});

        EXPECT_EQ (copy != nullptr, c.created) << c.label;
        EXPECT_EQ (library.countItems(), itemsBefore + (c.created ? 1 : 0)) << c.label;

        if (copy != nullptr)
        {
            // The only case with another parent is the folder added to itself, and that one is
            // refused, so a copy that exists must be in the storage folder.
            EXPECT_EQ (library.storedParent (copy->getUuid()), storage) << c.label;
        }
    }
}

TEST_F (CloudItemTest, CreateFromItemCopiesTheItemIntoAnotherDatabase)
{
    // The target has a notifier of its own, so the two databases share no state except the item
    // handed over.
    CloudItemNotifier otherNotifier;
    ItemLibrary storage (otherNotifier);
    const auto storageFolder = storage.addFolder (root, "Cloud storage");

    const auto source = makeCopySource (
        library, false, bit (CloudItemFlags::SYNCED) | bit (CloudItemFlags::OWNED), "0123456789abcdef");
    const auto rowId = source.item.getRowId();
    // Format, display name and file size belong to what a copy takes along, as does the
    // fingerprint set by makeCopySource(). The title is set only to show that other attributes are
    // left behind.
    db.setAttributeValue (rowId, "format", "wav");
    db.setAttributeValue (rowId, "display_name", "Shown Name");
    db.setAttributeValue (rowId, "file_size", (juce::int64)4096);
    db.setAttributeValue (rowId, "title", "not copied");

    const juce::Uuid tagA, tagB;
    ASSERT_TRUE (source.item.getObject()->assignTag (tagA));
    ASSERT_TRUE (source.item.getObject()->assignTag (tagB));

    // Starts from the absent values so that the array has the right size, then gives almost every
    // entry a different number. A copy that mixed up two columns would not compare equal.
    auto measurements = FastAttributes::absentValues();

    for (size_t i = 0; i < measurements.size(); ++i)
        measurements[i] = (double)i + 0.5;

    measurements[0] = 3.0;
    measurements[3] = 2.0;
    db.getFastAttributes().write (rowId, measurements);

    // The copy takes this word as it is. The source has SYNCED and OWNED set, and neither may
    // appear in the stored flags.
    const juce::uint64 newFlags = bit (CloudItemFlags::CLOUD_STORAGE);
    const auto copy =
        CloudItemSharedObject::createFromItem (&storage.db, source.item, storageFolder, newFlags, {});
    ASSERT_NE (copy, nullptr);

    EXPECT_NE (copy->getUuid(), source.uuid);
    EXPECT_EQ (copy->getDatabase(), &storage.db);
    EXPECT_EQ (storage.storedName (copy->getUuid()), "source.wav");
    EXPECT_EQ (storage.storedParent (copy->getUuid()), storageFolder);
    EXPECT_EQ (storage.storedFlags (copy->getUuid()), newFlags);
    EXPECT_DOUBLE_EQ (copy->readBpm(), 128.5);
    EXPECT_FALSE (copy->isDirectory());

    auto& target = storage.db;
    const auto newRow = copy->getRowId();
    EXPECT_EQ (target.getAttributeValue (newRow, "fingerprint").toString(), "0123456789abcdef");
    EXPECT_EQ (target.getAttributeValue (newRow, "format").toString(), "wav");
    EXPECT_EQ (target.getAttributeValue (newRow, "display_name").toString(), "Shown Name");
    // Compared as text, so the check holds whether the value arrives as a number or as a string.
    EXPECT_EQ (target.getAttributeValue (newRow, "file_size").toString(), "4096");
    EXPECT_FALSE (target.hasAttribute (newRow, "title"));
    EXPECT_FALSE (target.hasAttribute (newRow, "_lastModifiedDate")) << "not user content";
    EXPECT_TRUE (target.hasAttribute (newRow, "added_date"));

    EXPECT_EQ (storage.tagsOf (copy->getItem()), (std::set<juce::Uuid>{tagA, tagB}));
    // Arrays are compared whole, so every measurement has to land under the copy's own row id in
    // the other database.
    EXPECT_EQ (target.getFastAttributes().getValue (newRow), measurements);

    // A given name wins, and a source without measurements leaves the copy without them.
    const auto bare = makeCopySource (library, false, bit (CloudItemFlags::SYNCED), "0123456789");
    const auto named =
        CloudItemSharedObject::createFromItem (&storage.db, bare.item, storageFolder, 0, "Renamed.wav");
    ASSERT_NE (named, nullptr);
    EXPECT_EQ (storage.storedName (named->getUuid()), "Renamed.wav");
    EXPECT_TRUE (FastAttributes::isAbsent (target.getFastAttributes().getValue (named->getRowId())));
    EXPECT_TRUE (storage.tagsOf (named->getItem()).empty());
}

TEST_F (CloudItemTest, CreateFromItemDatesAUserContentFileHalfASecondAhead)
{
    // Only a file that is copied as user content gets a modification date. The folder case has the
    // same flag and the last case is a file without it, so both conditions are needed.
    const struct
    {
        const char* label;
        bool isDirectory;
        juce::uint64 newFlags;
        bool dated;
    } cases[] = {
        {"user-content file", false, bit (CloudItemFlags::USER_CONTENT), true},
        {"user-content folder", true, bit (CloudItemFlags::USER_CONTENT), false},
        {"other file", false, bit (CloudItemFlags::CLOUD_STORAGE), false},
    };

    for (auto& c : cases)
    {
        const auto source =
            makeCopySource (library, c.isDirectory, bit (CloudItemFlags::SYNCED), "0123456789");
        const auto before = juce::Time::currentTimeMillis();
        const auto copy = CloudItemSharedObject::createFromItem (&db, source.item, root, c.newFlags, {});
        const auto after = juce::Time::currentTimeMillis();
        ASSERT_NE (copy, nullptr) << c.label;

        EXPECT_EQ (db.hasAttribute (copy->getRowId(), "_lastModifiedDate"), c.dated) << c.label;

        if (c.dated)
        {
            // The date lies 500 milliseconds past the moment of the copy. If the clock read 1000
            // before and 1003 after the call, it must lie between 1500 and 1503, while the added
            // date below stays between 1000 and 1003.
            const auto date = (juce::int64)db.getAttributeValue (copy->getRowId(), "_lastModifiedDate");
            EXPECT_GE (date, before + 500) << c.label;
            EXPECT_LE (date, after + 500) << c.label;
        }

        const auto added = (juce::int64)db.getAttributeValue (copy->getRowId(), "added_date");
        EXPECT_GE (added, before) << c.label;
        EXPECT_LE (added, after) << c.label;
    }
}

//==============================================================================
TEST_F (CloudItemTest, FlagWritesHappenOnlyWhenTheWordChanges)
{
    const auto uuid = library.addFile (root, "a.wav", 0x1);
    const auto item = library.item (uuid);
    takeNotices();

    // The row is changed behind the object's back: a write would put the object's word back.
    const auto plantSentinel = [&]
    { library.exec ("update CLOUDITEMS set syncFlag = 999999 where itemuuid = ?", uuid); };

    plantSentinel();
    // Four calls that leave the object's word at 0x1: SYNCED is already set, OWNED is already
    // clear, and the other two ask for what is there. A write by one of them would replace the
    // planted 999999 with 1.
    item.setFlagBit (CloudItemFlags::SYNCED, true);
    item.setFlagBit (CloudItemFlags::OWNED, false);
    item.setSyncFlag (0x1);
    item.getObject()->setSynced (true);
    EXPECT_EQ (library.storedFlags (uuid), (juce::uint64)999999) << "unchanged bits write nothing";
    EXPECT_TRUE (takeNotices().empty());

    // The object's whole word is written, not the single bit. It was 0x1 and becomes 0x11, and the
    // planted number disappears, because the object had no knowledge of it.
    item.setFlagBit (CloudItemFlags::CLAIMABLE, true);
    EXPECT_EQ (library.storedFlags (uuid), (juce::uint64)0x11);
    EXPECT_EQ (takeNotices(), (Notices{notice (uuid, 1), anyItem (1)}));

    item.setFlagBit (CloudItemFlags::SYNCED, false);
    EXPECT_EQ (library.storedFlags (uuid), (juce::uint64)0x10);
    EXPECT_EQ (takeNotices(), (Notices{notice (uuid, 1), anyItem (1)}));

    item.setSyncFlag (bit (63) | bit (48) | 0x10);
    EXPECT_EQ (library.storedFlags (uuid), bit (63) | bit (48) | 0x10);
    EXPECT_EQ (takeNotices(), (Notices{notice (uuid, 1), anyItem (1)}));

    plantSentinel();
    // The same rule for whole words: setting the word the object already has writes nothing, even
    // with bit 63 in play and a different number in the row.
    item.setSyncFlag (bit (63) | bit (48) | 0x10);
    EXPECT_EQ (library.storedFlags (uuid), (juce::uint64)999999);
    EXPECT_TRUE (takeNotices().empty());

    // A fresh load reads the top bit back.
    item.setFlagBit (CloudItemFlags::SYNCED, true);
    EXPECT_EQ (library.item (uuid).getSyncFlag(), bit (63) | bit (48) | 0x11);
    takeNotices();

    // Refused positions change nothing and tell nobody.
    EXPECT_THROW (item.setFlagBit (64, true), std::out_of_range);
    EXPECT_EQ (item.getSyncFlag(), bit (63) | bit (48) | 0x11);
    EXPECT_TRUE (takeNotices().empty());

    // The null item does nothing.
    CloudItem().setFlagBit (CloudItemFlags::OWNED, true);
    CloudItem().setSyncFlag (7);
}

TEST_F (CloudItemTest, MarkForRehashClearsTheAnalysisRequestsOnly)
{
    // These bits lie around the ones that change: 14 is next to DEFERRED_HASH, 48 lies above the
    // analysis block and 63 is the top of the word. A mask that is too wide would take one of them
    // along.
    const juce::uint64 kept = bit (0) | bit (8) | bit (14) | bit (48) | bit (63);
    const auto uuid = library.addFile (root, "a.wav", kept | CloudItemFlags::analysisMask());
    const auto item = library.item (uuid);
    takeNotices();

    item.getObject()->markForRehash();

    // Two things happen in one step: the analysis requests disappear and DEFERRED_HASH, bit 13, is
    // set. The single expected value is checked in the object and in the row.
    const auto expected = kept | bit (CloudItemFlags::DEFERRED_HASH);
    EXPECT_EQ (item.getSyncFlag(), expected);
    EXPECT_EQ (library.storedFlags (uuid), expected);
    EXPECT_TRUE (item.getObject()->isDeferredHash());
    EXPECT_FALSE (item.matchesFlagSet());
    EXPECT_EQ (takeNotices(), (Notices{notice (uuid, 1), anyItem (1)}));
}

TEST_F (CloudItemTest, TempoIsWrittenAndReadByUuid)
{
    const auto uuid = library.addFile (root, "a.wav");
    const auto item = library.item (uuid);
    takeNotices();

    // getBpm() gives the object's value, whereas readBpm() asks the database. The latter is tried
    // on a freshly loaded handle and, for a uuid without a row, answers 0.
    item.getObject()->setBpm (93.5);
    EXPECT_DOUBLE_EQ (item.getObject()->getBpm(), 93.5);
    EXPECT_DOUBLE_EQ (library.item (uuid).getObject()->readBpm(), 93.5);
    EXPECT_TRUE (takeNotices().empty()) << "a tempo write tells nobody";

    EXPECT_DOUBLE_EQ (CloudItem::forUuid (db, juce::Uuid()).getObject()->readBpm(), 0.0);
}

//==============================================================================
TEST_F (CloudItemTest, AFileAsksForItsPreviewUnderItsFingerprintAndAFolderDoesNot)
{
    // Stands in for the real preview service and notes each request in the order it came, so the
    // test can compare the whole list.
    struct RecordingPreviews : public PreviewRequestInterface
    {
        void requestPreview (const juce::Uuid& item, const juce::String& previewName, int mode) override
        {
            requests.push_back ({item.toDashedString(), previewName, mode});
        }

        std::vector<std::tuple<juce::String, juce::String, int>> requests;
    };

    const auto file = library.item (library.addFile (root, "a.wav"));
    const auto withoutHash = library.item (library.addFile (root, "b.wav"));
    const auto folder = library.item (library.addFolder (root, "Folder"));
    db.setAttributeValue (file.getRowId(), "fingerprint", "0123456789abcdef0123");
    // The folder gets a fingerprint too, so the missing request can only be due to its being a
    // folder and not to an absent fingerprint.
    db.setAttributeValue (folder.getRowId(), "fingerprint", "fedcba9876543210fedc");

    RecordingPreviews previews;
    file.getObject()->requestPreview (previews, 0);
    file.getObject()->requestPreview (previews, 1);
    withoutHash.getObject()->requestPreview (previews, 0);
    folder.getObject()->requestPreview (previews, 0);

    const auto fileUuid = file.getUuid().toDashedString();
    // The mode is passed on unchanged. A file without a fingerprint still asks, with an empty
    // preview name, and the folder leaves no entry at all.
    EXPECT_EQ (previews.requests, (std::vector<std::tuple<juce::String, juce::String, int>>{
                                      {fileUuid, "0123456789abcdef0123", 0},
                                      {fileUuid, "0123456789abcdef0123", 1},
                                      {withoutHash.getUuid().toDashedString(), {}, 0}}));
}

//==============================================================================
TEST_F (CloudItemTest, AssignAndRemoveTags)
{
    const auto uuid = library.addFile (root, "a.wav");
    const auto other = library.addFile (root, "b.wav");
    const auto item = library.item (uuid);
    auto& object = *item.getObject();
    // Both get random uuids. The second one is never assigned, so the database has no id for it,
    // which the last check depends on.
    const juce::Uuid tag, neverUsed;
    // Counts the rows in the table itself, because the tag set of an item would hide a tag that
    // was assigned twice.
    const auto countAssigned = [&] (const juce::Uuid& owner)
    {
        return library.queryInt ("select count(*) from AssignedTags where itemrowid = ?",
                                 library.rowIdOf (owner));
    };

    EXPECT_TRUE (object.assignTag (tag));
    EXPECT_FALSE (object.assignTag (tag)) << "already assigned";
    EXPECT_EQ (countAssigned (uuid), 1);
    EXPECT_EQ (library.tagsOf (library.item (uuid)), (std::set<juce::Uuid>{tag}));

    // The same tag on another item is a separate assignment.
    EXPECT_TRUE (library.item (other).getObject()->assignTag (tag));

    EXPECT_TRUE (object.removeTag (tag));
    EXPECT_FALSE (object.removeTag (tag)) << "no longer assigned";
    EXPECT_EQ (countAssigned (uuid), 0);
    EXPECT_EQ (countAssigned (other), 1);

    EXPECT_FALSE (object.removeTag (neverUsed));
    // With false the lookup does not make an id, so -1 means that the tag is still unknown to the
    // database after the attempt to remove it.
    EXPECT_EQ (db.getTagIds().getTagId (neverUsed, false), -1) << "removing does not make an id";
}

TEST_F (CloudItemTest, TagListOrderAndCounts)
{
    const auto folder = library.addFolder (root, "F");
    const auto item = library.item (folder);
    std::vector<juce::Uuid> tags;

    for (int i = 0; i < 40; ++i)
    {
        tags.emplace_back();
        ASSERT_TRUE (item.getObject()->assignTag (tags.back()));
    }

    auto read = item.getObject()->getTagIds();
    // Both lists are sorted because the order of the tags is not promised. They stay vectors, so a
    // tag read twice would still be noticed.
    std::sort (read.begin(), read.end());
    std::sort (tags.begin(), tags.end());
    EXPECT_EQ (read, tags) << "more tags than the room reserved for";
}

//==============================================================================
TEST_F (CloudItemTest, RenameAndMoveTellTheItemAndItsParents)
{
    const auto from = library.addFolder (root, "From");
    const auto to = library.addFolder (root, "To");
    const auto uuid = library.addFile (from, "a.wav");
    const auto item = library.item (uuid);
    const auto otherHandle = library.item (uuid);
    auto& folderPaths = db.getFolderPaths();
    takeNotices();

    // Folder paths are cached, and a rename or a move can make them wrong, so both must clear the
    // cache. The counter only has to grow; how many clears one change causes is left open.
    auto clears = folderPaths.getNumClears();
    ASSERT_TRUE (item.setName ("b.wav"));
    EXPECT_EQ (library.storedName (uuid), "b.wav");
    EXPECT_EQ (item.getName(), "b.wav");
    // The item is told with 1 and its parent with 2. The notifier's own listener gets both in one
    // mask, 1 | 2 = 3.
    EXPECT_EQ (takeNotices(), (Notices{notice (uuid, 1), notice (from, 2), anyItem (3)}));
    EXPECT_GT (folderPaths.getNumClears(), clears);

    clears = folderPaths.getNumClears();
    ASSERT_TRUE (item.setParent (to));
    EXPECT_EQ (library.storedParent (uuid), to);
    EXPECT_EQ (item.getParentUuid(), to);
    // A move concerns two folders, the one left and the one entered, so both are told with 2.
    EXPECT_EQ (takeNotices(), (Notices{notice (uuid, 1), notice (from, 2), notice (to, 2), anyItem (3)}));
    EXPECT_GT (folderPaths.getNumClears(), clears);

    EXPECT_EQ (otherHandle.getName(), "a.wav") << "a separately loaded object is not touched";

    EXPECT_FALSE (CloudItem().setName ("x"));
    EXPECT_FALSE (CloudItem().setParent (to));

    // The record names a real uuid but has no database, so the rename must fail and the stored
    // name must stay as it was.
    CloudItemRow row;
    row.uuid = uuid;
    EXPECT_FALSE (CloudItem::fromRowRecord (nullptr, row).setName ("x")) << "no database";
    EXPECT_EQ (library.storedName (uuid), "b.wav");
}

TEST_F (CloudItemTest, FailedRenameAndMoveKeepTheOldValues)
{
    const auto from = library.addFolder (root, "From");
    const auto to = library.addFolder (root, "To");
    const auto uuid = library.addFile (from, "a.wav");
    const auto item = library.item (uuid);
    // From here on no row of the table can be updated. A refused write has to leave everything as
    // it was: the object, the row, the notices and the folder path cache. This requires the object
    // to change only after the database has accepted the new value.
    library.exec ("create trigger refuse_updates before update on CLOUDITEMS begin select raise(abort, "
                  "'refused'); end");
    takeNotices();
    const auto clears = db.getFolderPaths().getNumClears();

    EXPECT_FALSE (item.setName ("b.wav"));
    EXPECT_FALSE (item.setParent (to));

    EXPECT_EQ (item.getName(), "a.wav");
    EXPECT_EQ (item.getParentUuid(), from);
    EXPECT_EQ (library.storedName (uuid), "a.wav");
    EXPECT_EQ (library.storedParent (uuid), from);
    EXPECT_TRUE (takeNotices().empty());
    EXPECT_EQ (db.getFolderPaths().getNumClears(), clears);
}

// This path differs from setName() and setParent(). The name is taken from the last part of the
// path, and name and parent change in the row, but the object changes only its name and nobody is
// told. The folder paths are cleared all the same. A caller who needs the new parent has to load
// the item again.
TEST_F (CloudItemTest, MoveToPathRenamesAndMovesTheRowButNotTheCachedParent)
{
    const auto from = library.addFolder (root, "From");
    const auto to = library.addFolder (root, "To");
    const auto uuid = library.addFile (from, "a.wav");
    const auto item = library.item (uuid);
    takeNotices();
    const auto clears = db.getFolderPaths().getNumClears();

    item.getObject()->moveToPath ("C:\\samples\\new name.wav", to);

    EXPECT_EQ (item.getName(), "new name.wav");
    EXPECT_EQ (library.storedName (uuid), "new name.wav");
    EXPECT_EQ (library.storedParent (uuid), to);
    EXPECT_EQ (item.getParentUuid(), from) << "the object's parent stays behind";
    EXPECT_GT (db.getFolderPaths().getNumClears(), clears);
    EXPECT_TRUE (takeNotices().empty());

    item.getObject()->moveToPath ("plain.wav", to);
    EXPECT_EQ (library.storedName (uuid), "plain.wav");
}

TEST_F (CloudItemWithFiguresTest, DeleteRemovesEveryRowOfTheItemAndInvalidatesEveryHandle)
{
    const auto folder = library.addFolder (root, "Folder");
    const auto uuid = library.addFolder (folder, "Doomed");
    const auto child = library.addFile (uuid, "child.wav");
    const auto sibling = library.addFile (folder, "sibling.wav");

    const juce::Uuid tag;
    auto measurements = FastAttributes::absentValues();
    measurements.fill (1.0);

    // The sibling gets the same rows as the item to be deleted, including the same tag, so a
    // delete that went by tag or by parent instead of by row id would damage it visibly.
    for (auto& u : {uuid, sibling})
    {
        const auto item = library.item (u);
        ASSERT_TRUE (item.getObject()->assignTag (tag));
        db.setAttributeValue (item.getRowId(), "fingerprint", "abcdefghijkl");
        db.setAttributeValue (item.getRowId(), "file_size", (juce::int64)12);
        db.getFastAttributes().write (item.getRowId(), measurements);
    }

    const auto item = library.item (uuid);
    const auto copy = item;
    // Remembered now, because the row id cannot be looked up any more once the row is gone.
    const auto rowId = item.getRowId();
    const auto siblingRow = library.rowIdOf (sibling);
    const std::map<juce::String, juce::int64> before{
        {"CLOUDITEMS", 1}, {"AssignedTags", 1}, {"AssignedAttributes", 2}, {"audio_attributes", 1}};
    // Checked before the delete, since the zero counts afterwards prove something only if there
    // were rows to remove. The two attributes are the fingerprint and the file size.
    ASSERT_EQ (library.countRowsOf (rowId), before);
    takeNotices();

    item.deleteFromDatabase();

    const std::map<juce::String, juce::int64> none{
        {"CLOUDITEMS", 0}, {"AssignedTags", 0}, {"AssignedAttributes", 0}, {"audio_attributes", 0}};
    EXPECT_EQ (library.countRowsOf (rowId), none);
    EXPECT_EQ (library.countRowsOf (siblingRow), before) << "only the item's own rows go";
    EXPECT_EQ (library.storedName (child), "child.wav") << "children are not deleted";

    EXPECT_FALSE (item.isValid());
    // The copy shares the row object with the deleted handle, so it turns invalid too. The name
    // stays readable, as after a refresh that finds no row.
    EXPECT_FALSE (copy.isValid());
    EXPECT_EQ (copy.getName(), "Doomed");

    // The folder's figures change on the count cache's own thread, so its notice comes later,
    // and how the notices of the delete are grouped on their way depends on that thread's pace:
    // what holds is that the folder's figures are told changed, and nothing of the deleted item,
    // its child or its sibling is.
    Notices notices;
    // Only bit 2 of the mask is tested, because a notice may arrive combined with others and then
    // carries more bits than that one.
    const auto toldFiguresOf = [&notices] (const juce::String& name)
    {
        return std::any_of (notices.begin(), notices.end(),
                            [&] (const auto& n) { return n.first == name && (n.second & 2) != 0; });
    };

    EXPECT_TRUE (svtest::pumpMessagesUntil (
        [&]
        {
            // Collected over all rounds, because the notices can come in several portions. The
            // entries of earlier rounds are still needed for the checks after the loop.
            notices.merge (takeNotices());
            return toldFiguresOf (folder.toDashedString());
        }));

    // Only the label of the pair is used here; the mask passed to anyItem() plays no part.
    EXPECT_TRUE (toldFiguresOf (anyItem (0).first));

    for (const auto& untold : {uuid, child, sibling})
        EXPECT_FALSE (std::any_of (notices.begin(), notices.end(),
                                   [&] (const auto& n) { return n.first == untold.toDashedString(); }))
            << "no notice for " << untold.toDashedString();

    // Nothing happens for the null item or an item without database.
    CloudItem().deleteFromDatabase();
    CloudItemRow row;
    row.uuid = sibling;
    row.rowId = siblingRow;
    // The record carries the sibling's real uuid and row id, so the only thing that keeps its rows
    // alive is the missing database. The handle also stays valid, since nothing was deleted.
    const auto detached = CloudItem::fromRowRecord (nullptr, row);
    detached.deleteFromDatabase();
    EXPECT_TRUE (detached.isValid());
    EXPECT_EQ (library.countRowsOf (siblingRow), before);
}

//==============================================================================
TEST_F (CloudItemTest, ChildQueriesByKindAndHiddenFilter)
{
    const auto hidden = bit (CloudItemFlags::HIDDEN);
    const auto folder = library.addFolder (root, "F");
    const auto sub = library.addFolder (folder, "sub");
    // A second bit is set beside HIDDEN, so a filter that compared the whole word with the mask
    // instead of testing the bit would let this folder through.
    const auto hiddenSub = library.addFolder (folder, "hidden sub", hidden | bit (0));
    const auto file = library.addFile (folder, "a.wav");
    const auto hiddenFile = library.addFile (folder, "b.wav", hidden);
    // Two levels down, so it must not appear. Had a query returned it, it would show up as
    // "unknown" in the label sets.
    library.addFile (sub, "grandchild.wav");

    std::map<juce::Uuid, juce::String> labels{{sub, "sub"},
                                              {hiddenSub, "hiddenSub"},
                                              {file, "file"},
                                              {hiddenFile, "hiddenFile"},
                                              {juce::Uuid::null(), "null"}};
    std::map<juce::int64, juce::String> rowLabels;

    // The null uuid has a label for the odd row added at the end, but no row to look up, so it is
    // left out of the row labels.
    for (auto& [uuid, label] : labels)
        if (!uuid.isNull())
            rowLabels[library.rowIdOf (uuid)] = label;

    using Labels = std::set<juce::String>;
    const auto fromUuids = [&] (const std::vector<juce::Uuid>& uuids)
    {
        Labels result;

        for (auto& u : uuids)
            result.insert (labels.count (u) != 0 ? labels[u] : "unknown");

        return result;
    };

    const auto fromRows = [&] (const std::vector<juce::int64>& rows)
    {
        Labels result;

        for (auto r : rows)
            result.insert (rowLabels.count (r) != 0 ? rowLabels[r] : "unknown");

        return result;
    };

    const auto item = library.item (folder);

    // Row ids include hidden children, as do the uuids when hidden ones are asked for. The kinds 7
    // and -1 are none of the named values and behave like allChildren.
    const struct
    {
        int kind;
        Labels rows;
        Labels visible;
    } cases[] = {
        {CloudItem::foldersOnly, {"sub", "hiddenSub"}, {"sub"}},
        {CloudItem::filesOnly, {"file", "hiddenFile"}, {"file"}},
        {CloudItem::allChildren, {"sub", "hiddenSub", "file", "hiddenFile"}, {"sub", "file"}},
        {7, {"sub", "hiddenSub", "file", "hiddenFile"}, {"sub", "file"}},
        {-1, {"sub", "hiddenSub", "file", "hiddenFile"}, {"sub", "file"}},
    };

    for (auto& c : cases)
    {
        EXPECT_EQ (fromRows (item.getChildRowIds (c.kind)), c.rows) << "kind " << c.kind;
        EXPECT_EQ (fromUuids (item.getChildUuids (c.kind, true)), c.rows) << "kind " << c.kind;
        EXPECT_EQ (fromUuids (item.getChildUuids (c.kind, false)), c.visible) << "kind " << c.kind;

        Labels loaded;

        // Loaded children include the hidden ones, so callers who want to leave them out have to
        // look at isHidden() themselves.
        for (auto& child : item.getChildren (c.kind))
        {
            EXPECT_TRUE (child.isValid());
            EXPECT_EQ (child.getParentUuid(), folder);
            loaded.insert (labels[child.getUuid()]);
        }

        EXPECT_EQ (loaded, c.rows) << "kind " << c.kind;
    }

    // Hidden children count as well: two folders and two files make 4, and the two files make 2.
    EXPECT_EQ (item.getChildCount(), 4);
    EXPECT_TRUE (item.hasChildren());
    EXPECT_EQ (item.getFileCount(), 2);
    EXPECT_EQ (item.getObject()->getFileChildCount(), 2);

    // A child whose uuid is not a 16-byte blob still counts, as the null uuid.
    library.exec ("insert into CLOUDITEMS (name, bpm, parentuuid, itemuuid, isDirectory, syncFlag) values "
                  "('odd', 0, ?, 'text', 0, 0)",
                  folder);
    EXPECT_EQ (fromUuids (item.getChildUuids (CloudItem::filesOnly, false)), (Labels{"file", "null"}));
    EXPECT_EQ (item.getChildCount(), 5);
    EXPECT_EQ (item.getFileCount(), 3);
}

TEST_F (CloudItemTest, ChildQueriesOfFilesEmptyFoldersAndTheNullItem)
{
    const auto emptyFolder = library.addFolder (root, "Empty");
    const auto file = library.addFile (root, "a.wav");

    // Rows that name a file as their parent are not its children: a file has none.
    library.addFile (file, "impossible.wav");

    // A file, an empty folder and the null item answer alike, so callers can ask for children
    // without first finding out what they hold.
    for (auto& item : {library.item (file), library.item (emptyFolder), CloudItem()})
    {
        EXPECT_TRUE (item.getChildRowIds (CloudItem::allChildren).empty());
        EXPECT_TRUE (item.getChildUuids (CloudItem::allChildren, true).empty());
        EXPECT_TRUE (item.getChildren (CloudItem::allChildren).empty());
        EXPECT_EQ (item.getChildCount(), 0);
        EXPECT_FALSE (item.hasChildren());
        EXPECT_EQ (item.getFileCount(), 0);
    }
}

TEST_F (CloudItemTest, ParentsAndAncestors)
{
    const auto top = library.addFolder (root, "Top");
    const auto middle = library.addFolder (top, "Middle");
    const auto leaf = library.addFile (middle, "leaf.wav");
    const auto elsewhere = library.addFolder (root, "Elsewhere");

    const auto rootItem = library.item (root);
    const auto topItem = library.item (top);
    const auto middleItem = library.item (middle);
    const auto leafItem = library.item (leaf);

    EXPECT_EQ (leafItem.getParent(), middleItem);
    EXPECT_EQ (topItem.getParent(), rootItem);
    // Above the root there is an object without a row, not a null handle. Only the null item has a
    // null parent. Code that climbs upwards should therefore test isValid() and not isNull().
    EXPECT_FALSE (rootItem.getParent().isValid());
    EXPECT_FALSE (rootItem.getParent().isNull());
    EXPECT_TRUE (CloudItem().getParent().isNull());

    const struct
    {
        // The table holds references, so the items above must stay alive for as long as the cases
        // are used.
        const CloudItem& ancestor;
        const CloudItem& item;
        bool expected;
        const char* label;
    } cases[] = {
        {rootItem, leafItem, true, "root above leaf"},
        {topItem, leafItem, true, "top above leaf"},
        {middleItem, leafItem, true, "parent"},
        {leafItem, middleItem, false, "child is not an ancestor"},
        {leafItem, leafItem, false, "an item is not its own ancestor"},
        {topItem, topItem, false, "a folder is not its own ancestor"},
        {topItem, rootItem, false, "nothing is above the root"},
    };

    for (auto& c : cases)
        EXPECT_EQ (c.ancestor.isAncestorOf (c.item), c.expected) << c.label;

    EXPECT_FALSE (library.item (elsewhere).isAncestorOf (leafItem));
    EXPECT_FALSE (CloudItem().isAncestorOf (leafItem));
    EXPECT_FALSE (topItem.isAncestorOf (CloudItem()));

    // Rows that point at each other end the walk instead of hanging it.
    const auto loopA = juce::Uuid(), loopB = juce::Uuid();
    // Both uuids are made first, because each row has to name the other one as its parent.
    library.addRow (loopB, "loop a", true, 0, loopA);
    library.addRow (loopA, "loop b", true, 0, loopB);
    const auto inLoop = library.addFile (loopA, "in loop.wav");

    // From the file the walk goes to loop a and then to loop b, so the ancestor is found before
    // the loop closes. The search for the top folder finds nothing and would circle forever if it
    // did not notice the repetition.
    EXPECT_TRUE (library.item (loopB).isAncestorOf (library.item (inLoop)));
    EXPECT_FALSE (topItem.isAncestorOf (library.item (inLoop)));
}

//==============================================================================
TEST_F (CloudItemTest, AttributeMapReadsEveryStorageClass)
{
    const auto uuid = library.addFile (root, "a.wav");
    const auto item = library.item (uuid);
    const auto rowId = item.getRowId();

    // The values are written as SQL literals, so each lands in the storage class it is named
    // after, and the map has to turn all four into fitting values. The blob comes back as a
    // string, which keeps the leading zeros that a number would lose.
    library.putRawAttribute (rowId, "an_integer", "42");
    library.putRawAttribute (rowId, "a_real", "1.5");
    library.putRawAttribute (rowId, "a_text", "'hello'");
    library.putRawAttribute (rowId, "a_kept_text", "X'303037'"); // "007", kept as its bytes

    const auto attributes = item.getObject()->getAttributes();

    ASSERT_EQ (attributes.count ("an_integer"), 1u);
    // Either integer type of juce::var will do; the value is what matters, so it is compared after
    // a cast.
    EXPECT_TRUE (attributes.at ("an_integer").isInt64() || attributes.at ("an_integer").isInt());
    EXPECT_EQ ((juce::int64)attributes.at ("an_integer"), 42);
    EXPECT_TRUE (attributes.at ("a_real").isDouble());
    EXPECT_DOUBLE_EQ ((double)attributes.at ("a_real"), 1.5);
    EXPECT_TRUE (attributes.at ("a_text").isString());
    EXPECT_EQ (attributes.at ("a_text").toString(), "hello");
    EXPECT_TRUE (attributes.at ("a_kept_text").isString());
    EXPECT_EQ (attributes.at ("a_kept_text").toString(), "007");

    // The 22 measurements follow under their "audio_" names; absent ones as the item has them.
    for (auto& column : audioAttributeColumns())
        ASSERT_EQ (attributes.count (column.identifier.toString()), 1u) << column.camelCaseName;

    // The item has no measurements, yet its columns appear in the map with the marker for an
    // absent value. Code that reads the map has to compare with that marker instead of relying on
    // the entry being missing.
    EXPECT_EQ ((double)attributes.at ("audio_analysisVersion"), FastAttributes::absentMarker);
    // Four attributes and 22 measurements make 26 entries, so nothing else may slip into the map.
    EXPECT_EQ (attributes.size(), 4u + 22u);
}

TEST_F (CloudItemTest, AttributeWritesThroughTheRowObject)
{
    const auto uuid = library.addFile (root, "a.wav");
    const auto item = library.item (uuid);
    auto& object = *item.getObject();
    takeNotices();

    // Setting and removing an attribute both tell the item with 1. The parent is not told, because
    // the sets are compared whole and hold no entry for it.
    object.setAttribute ("format", "wav");
    EXPECT_EQ (object.getAttribute ("format").toString(), "wav");
    EXPECT_EQ (takeNotices(), (Notices{notice (uuid, 1), anyItem (1)}));

    object.removeAttribute ("format");
    EXPECT_FALSE (db.hasAttribute (item.getRowId(), "format"));
    EXPECT_EQ (takeNotices(), (Notices{notice (uuid, 1), anyItem (1)}));

    object.removeAttribute ("never_named_before");
    // Removing an attribute whose name is unknown must not register that name, so the lookup
    // without creation still answers -1.
    EXPECT_EQ (db.getAttributeIds().getAttributeId ("never_named_before", false), -1);
}

TEST_F (CloudItemTest, RecordOfAnItem)
{
    const auto parent = library.addFolder (root, "Parent");
    const juce::uint64 flags = bit (33) | bit (31) | bit (0);
    const auto uuid = library.addFile (parent, "loop.wav", flags);
    library.exec ("update CLOUDITEMS set bpm = 120.5 where itemuuid = ?", uuid);
    const auto item = library.item (uuid);

    const juce::Uuid tag;
    ASSERT_TRUE (item.getObject()->assignTag (tag));
    db.setAttributeValue (item.getRowId(), "format", "wav");

    auto measurements = FastAttributes::absentValues();
    measurements.fill (0.25);
    measurements[1] = 44100.0;
    db.getFastAttributes().write (item.getRowId(), measurements);

    const auto data = item.getObject()->toData();

    // The analysis requests above bit 31 stay local; bit 31 spreads into the upper half.
    EXPECT_EQ (data.flags, (juce::int64) (juce::int32)0x80000001u);
    EXPECT_EQ (data.uuid, uuid);
    EXPECT_EQ (data.parentUuid, parent);
    EXPECT_FALSE (data.isDirectory);
    EXPECT_TRUE (data.description.isEmpty());
    EXPECT_DOUBLE_EQ (data.bpm.getDoubleValue(), 120.5);
    EXPECT_EQ (data.bpm, "120.5");
    EXPECT_EQ (data.name, "loop.wav");
    EXPECT_EQ (data.tagUuids, (std::vector<juce::Uuid>{tag}));
    EXPECT_EQ (data.deleted, 0);
    EXPECT_EQ (data.attributes.at ("format").toString(), "wav");
    // A measurement appears twice in the record: among the attributes with the "audio_" prefix and
    // its camel case name, and in a map of its own under a name with underscores. Entry 1 of the
    // array is the sample rate, which is why 44100 is expected in both places.
    EXPECT_DOUBLE_EQ ((double)data.attributes.at ("audio_sampleRate"), 44100.0);
    EXPECT_EQ (data.audioAttributes.size(), 22u);
    EXPECT_DOUBLE_EQ ((double)data.audioAttributes.at ("sample_rate"), 44100.0);
    EXPECT_DOUBLE_EQ ((double)data.audioAttributes.at ("rhythmic_density"), 0.25);

    const CloudItemData empty;
    EXPECT_EQ (empty.flags, 0);
    EXPECT_TRUE (empty.uuid.isNull());
    EXPECT_TRUE (empty.attributes.empty());
}

//==============================================================================
TEST (CloudItemConcurrency, SharedHandlesNeverShowATornNameOrWord)
{
    svtest::TempFolder folder;
    CloudItemNotifier notifier;
    ItemLibrary library (notifier, false, folder / "local.db");

    // The three names differ in length and in kind of characters, so a mixture of two of them
    // would match none of the list.
    const juce::StringArray names{
        "a.wav", "a name long enough to live in its own heap block, written again and again.wav",
        juce::CharPointer_UTF8 ("n\xc3\xa4me with \xe2\x9c\x93 characters.aif")};
    // The fixed bits and the switched bits 20 to 23 do not overlap. With the switched ones masked
    // out, a reader must find exactly the base word at any moment.
    const juce::uint64 base = 0xf0f0000000000001ull;
    const juce::uint64 flipped = bit (20) | bit (21) | bit (22) | bit (23);
    const auto uuid = library.addFile (root, names[0], base);
    const auto item = library.item (uuid);
    ASSERT_TRUE (item.isValid());

    constexpr int rounds = 2000;
    // Must equal the number of writing threads below, four flippers and one renamer. With a larger
    // number the readers would never stop; with a smaller one they would stop too soon.
    std::atomic<int> writersLeft{5};
    std::atomic<int> badNames{0}, badWords{0}, lostBits{0}, reads{0};
    auto& sqlite = library.db.getDb();

    // The handle is captured by copy, so each thread has its own handle to the one shared object.
    // The other variables are captured by reference, which works because all threads are joined
    // before this function returns.
    const auto flipper = [&, handle = item] (int position)
    {
        ConnectionRetirer retirer (sqlite);

        // Only this thread changes its bit, so the bit must read back as written, whatever the
        // other bits do at the same time. Ends with the bit set.
        for (int i = 0; i <= rounds; ++i)
        {
            // The count runs from 0 up to and including 2000, so there are 2001 writes and the
            // last one, an even number, sets the bit.
            const bool on = i % 2 == 0;
            handle.setFlagBit (position, on);

            if (handle.testFlagBit (position) != on)
                ++lostBits;
        }

        // Counted down only after the last write, so the readers keep going for as long as
        // something can still change.
        --writersLeft;
    };

    std::vector<std::thread> threads;
    for (int position = 20; position <= 23; ++position)
        threads.emplace_back (flipper, position);

    threads.emplace_back (
        [&, handle = item]
        {
            ConnectionRetirer retirer (sqlite);

            // Runs from 1 to 2000. The last write uses index 2000 % 3 = 2, the third name, which
            // is what the end of the test expects in the object and in the row.
            for (int i = 1; i <= rounds; ++i)
                handle.setName (names[i % names.size()]);

            --writersLeft;
        });

    for (int r = 0; r < 3; ++r)
    {
        threads.emplace_back (
            [&, handle = item]
            {
                while (writersLeft.load() > 0)
                {
                    const auto name = handle.getName();

                    if (!names.contains (name))
                        ++badNames;

                    // Only the four switched bits may differ from one read to the next, so they
                    // are masked out before the comparison.
                    if ((handle.getSyncFlag() & ~flipped) != base)
                        ++badWords;

                    // Fetches the row as one piece, so name, flags and uuid are checked on a
                    // single snapshot. The calls above read one field each and cannot show whether
                    // a whole row is consistent.
                    const auto row = handle.getObject()->getRow();

                    if (!names.contains (row.name) || (row.syncFlags & ~flipped) != base || row.uuid != uuid)
                        ++badWords;

                    ++reads;
                }
            });
    }

    // Joined before the counters are read and before the local variables, which the threads use by
    // reference, go out of scope.
    for (auto& t : threads)
        t.join();

    EXPECT_EQ (badNames.load(), 0);
    EXPECT_EQ (badWords.load(), 0);
    EXPECT_EQ (lostBits.load(), 0);
    // Guards against an empty success: without a single read, the counts of bad names and bad
    // words would be 0 as well.
    EXPECT_GT (reads.load(), 0);

    // Each flipper left its bit set: no bit may be lost in memory or in the row.
    EXPECT_EQ (item.getSyncFlag(), base | flipped);
    EXPECT_EQ (library.storedFlags (uuid), base | flipped);
    EXPECT_EQ (library.storedName (uuid), names[rounds % names.size()]);
    EXPECT_EQ (item.getName(), names[rounds % names.size()]);
}
