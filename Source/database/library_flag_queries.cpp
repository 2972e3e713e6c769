/*
 * Runs SQL over the item table, its flag words and the tag assignments, and defines the
 * LocalSampleDatabase members that forward to it. Each query takes a prepared statement from the
 * database, lets a StatementResetter reset it when the scope ends, binds by position and steps; a
 * step that succeeds without setting done means a row is ready. SQLite numbers named parameters by
 * first appearance and gives a repeated name one number, so the bind indexes follow the SQL text
 * and must change with it. The two indexer work lists share one reader, which can be stopped
 * between rows. Tag counts are gathered in memory, because parent tags come from the TagLineage
 * and not from the tables.
 */
#include "library_flag_queries.h"

#include "cloud_item.h"
#include "cloud_item_notifier.h"
#include "local_sample_database.h"
#include "local_sample_database_schema.h"
#include "sv_database_ids.h"
#include "sv_tag_lineage.h"

#include <foundation/sv_log_event.h>
#include <foundation/z_crash_submitter.h>

#include <unordered_map>
#include <unordered_set>

namespace
{
constexpr const char* flagQueriesSourceName = "local_sample_database";

constexpr juce::int64 singleFlagMask (int bit) noexcept
{
    return (juce::int64)CloudItemFlags::mask (bit);
}

/** Reads the uuid of every row of a statement whose first column is an item uuid. Gives up, with
    an empty list, as soon as the thread (may be null) is asked to stop: a partial work list would
    be taken for a complete one.
*/
std::vector<juce::Uuid> readUuidsUnlessStopped (SqliteStatement& statement, juce::Thread* threadToWatch)
{
    std::vector<juce::Uuid> uuids;

    // The stop request is looked at after each row that was read, so a query without rows ends
    // normally without asking the thread.
    while (statement.step() && !statement.done)
    {
        uuids.push_back (statement.getUuid (0));

        if (threadToWatch != nullptr && threadToWatch->threadShouldExit())
            return {};
    }

    return uuids;
}

/** A text matched by LIKE ... ESCAPE '\' as itself: the pattern characters of the text lose their
    meaning, so an extension such as "w_v" or "%" cannot widen the filter.
*/
juce::String escapeForLike (const juce::String& text)
{
    // The backslash must be doubled first. Done last, it would also double the ones added here:
    // "%" would become "\%" and then "\\%", a literal backslash followed by a live wildcard.
    return text.replace ("\\", "\\\\").replace ("%", "\\%").replace ("_", "\\_");
}
} // namespace

//==============================================================================
LibraryFlagQueries::LibraryFlagQueries (LocalSampleDatabase& owner) : database (owner) {}

juce::int64 LibraryFlagQueries::countItemsWithFlag (juce::int64 mask, int kind)
{
    const bool bothKinds = kind == foldersAndFiles;
    auto* statement = database.getDb().prepare (
        bothKinds ? "select count(itemuuid) from CLOUDITEMS where syncFlag & :flag "
                  : "select count(itemuuid) from CLOUDITEMS where syncFlag & :flag AND isdirectory = :isdir");
    StatementResetter resetter (statement);
    statement->bindInt64 (1, mask);

    // The second parameter exists only in the text with the isdirectory test, so it is bound only
    // then. A kind other than files or foldersAndFiles counts folders.
    if (!bothKinds)
        statement->bindInt (2, kind == files ? 0 : 1);

    if (statement->step() && !statement->done)
        return statement->getInt64 (0);

    return 0;
}

juce::int64 LibraryFlagQueries::countFilesWithoutFlag (juce::int64 mask)
{
    // In SQLite NOT binds more loosely than &, so this reads NOT (syncFlag & :flag). With mask 2,
    // a file with flags 6 gives NOT 2 and is left out, while one with flags 4 gives NOT 0 and is
    // counted.
    auto* statement = database.getDb().prepare (
        "select count(itemuuid) from CLOUDITEMS where NOT syncFlag & :flag AND isdirectory = :isdir");
    StatementResetter resetter (statement);
    statement->bindInt64 (1, mask);
    statement->bindInt (2, 0);

    if (statement->step() && !statement->done)
        return statement->getInt64 (0);

    return 0;
}

std::vector<juce::Uuid> LibraryFlagQueries::getItemsWithFlag (juce::int64 mask, int maximumCount)
{
    std::vector<juce::Uuid> uuids;
    auto* statement = database.getDb().prepare ("select itemuuid from CLOUDITEMS where syncFlag & :flag");
    StatementResetter resetter (statement);
    statement->bindInt64 (1, mask);

    // The count is tested before the step, so a maximum of 0 reads no row and a maximum of 2 does
    // not step to a third. A negative maximum counts away from 0 and leaves the end to the
    // statement.
    for (int remaining = maximumCount; remaining != 0 && statement->step() && !statement->done; --remaining)
        uuids.push_back (statement->getUuid (0));

    return uuids;
}

juce::int64 LibraryFlagQueries::countHiddenItems()
{
    auto* statement =
        database.getDb().prepare ("select count(itemuuid) from CloudItems where syncflag&131072");
    StatementResetter resetter (statement);

    if (statement->step() && !statement->done)
        return statement->getInt64 (0);

    // A count without grouping gives a row even when nothing matches, so this is reached when the
    // statement gave none. Unlike the 0 of countItemsWithFlag(), the -1 can be told from an empty
    // result.
    return -1;
}

juce::Uuid LibraryFlagQueries::findCloudStorageFolder()
{
    // SQLite binds & tighter than =, unlike C++, so the test is (syncFlag & :flag) = :flag. The
    // flag is used twice but is one parameter.
    auto* statement = database.getDb().prepare (
        "select itemuuid from CLOUDITEMS where parentuuid =:rootuuid and syncFlag & :flag =:flag");
    StatementResetter resetter (statement);
    statement->bindUuid (1, SpecialUuids::rootItem);
    statement->bindInt64 (2, singleFlagMask (CloudItemFlags::CLOUD_STORAGE));

    if (statement->step() && !statement->done)
        return statement->getUuid (0);

    return juce::Uuid::null();
}

bool LibraryFlagQueries::hasFilesWithAllFlags (juce::int64 mask)
{
    // All bits are needed: with mask 6, flags 4 give 4 and fail, flags 7 give 6 and match. A mask
    // of 0 has no bits to miss, so it matches any file whose flag word is not NULL.
    auto* statement = database.getDb().prepare (
        "select rowId from CLOUDITEMS where syncFlag & :oldflag = :oldflag AND isdirectory = 0");
    StatementResetter resetter (statement);
    statement->bindInt64 (1, mask);
    return statement->step() && !statement->done;
}

void LibraryFlagQueries::replaceFlagsOnFiles (juce::int64 oldMask, juce::int64 newMask)
{
    // Written as (flags & ~old) | new rather than (flags | new) - old: the subtraction takes a
    // bit away twice when the new mask repeats one of the old bits.
    auto* statement =
        database.getDb().prepare ("update CLOUDITEMS set syncFlag = (syncFlag & ~:oldflag) | :newflag "
                                  "where syncFlag & :oldflag = :oldflag AND isdirectory = 0");
    StatementResetter resetter (statement);
    // One bind serves all three uses of :oldflag. With old 6 and new 8, flags 7 become (7 & ~6) |
    // 8 = 9, while flags 5 lack a bit of 6 and stay as they are.
    statement->bindInt64 (1, oldMask);
    statement->bindInt64 (2, newMask);
    statement->step();
}

void LibraryFlagQueries::addAnalysisFlags (const juce::Uuid& item, juce::int64 flags)
{
    if (item.isNull() || flags == 0)
        return;

    {
        auto* statement = database.getDb().prepare (
            "UPDATE clouditems SET syncFlag=syncFlag | :newFlag WHERE itemuuid=:uuid");
        // The inner block ends the resetter's life before the notifier is called, so listeners do
        // not run while this statement is still active.
        StatementResetter resetter (statement);
        // Bits outside the analysis mask are dropped, so this call cannot set other flags. If none
        // remain, the update still runs and changes no bit.
        statement->bindInt64 (1, flags & (juce::int64)CloudItemFlags::analysisMask());
        statement->bindUuid (2, item);
        statement->step();
    }

    // The result of the update is not looked at: the change is reported even when no row has the
    // uuid.
    if (auto* notifier = database.getNotifier())
        notifier->itemChanged (item, 1);
}

//==============================================================================
std::vector<juce::Uuid> LibraryFlagQueries::getUserFilesWithoutFingerprint (juce::Thread* threadToWatch)
{
    const auto fingerprintId = database.getAttributeIds().getId (DatabaseIds::fingerprint.toString(), false);

    if (fingerprintId < 0)
        return {};

    // The attribute id is tested in the join and not in the where clause, so a file without a
    // fingerprint row stays in the result with a NULL value, which coalesce turns into the empty
    // text. Ordering by value puts those files before the ones that hold an empty text, as SQLite
    // sorts NULL first.
    const auto sql =
        juce::String ("select clouditems.itemuuid from CLOUDITEMS LEFT Join AssignedAttributes on "
                      "CLOUDITEMS.rowid == AssignedAttributes.itemRowId and AssignedAttributes.attributeID = "
                      ":fingerprint where CLOUDITEMS.isDirectory = 0 AND CLOUDITEMS.syncFlag & ") +
        juce::String (singleFlagMask (CloudItemFlags::USER_CONTENT)) + " And NOT CLOUDITEMS.syncFlag & " +
        juce::String (singleFlagMask (CloudItemFlags::ANALYSE_HASH)) +
        " and coalesce(AssignedAttributes.value, '') = '' order by value ";

    auto* statement = database.getDb().prepare (sql);
    StatementResetter resetter (statement);
    statement->bindInt64 (1, fingerprintId);
    return readUuidsUnlessStopped (*statement, threadToWatch);
}

std::vector<juce::Uuid> LibraryFlagQueries::getUserFilesNeedingAnalysis (const juce::StringArray& extensions,
                                                                         juce::Thread* threadToWatch)
{
    // Besides saving a query, this keeps the SQL valid: with no extension the filter would be a
    // lone closing bracket.
    if (extensions.isEmpty())
        return {};

    // Only placeholders enter the text: the extensions are bound, so a hostile or odd extension
    // can neither change the statement nor, its wildcards escaped, match more than its own files.
    juce::String filter;

    // The bracket around the alternatives is needed because AND binds tighter than OR. Without it,
    // a name matching the second extension would be listed whatever its flags, type or version.
    for (int i = 0; i < extensions.size(); ++i)
        filter << (i == 0 ? "AND (" : " OR") << " CLOUDITEMS.name like ? ESCAPE '\\'";

    filter << ")";

    // The left join keeps files that have no audio_attributes row; their version counts as 0,
    // which is below the current one, so they are listed.
    auto* statement = database.getDb().prepare (
        "SELECT itemuuid FROM clouditems LEFT JOIN audio_attributes ON audio_attributes.item_row_id = "
        "CLOUDITEMS.rowid where syncFlag & :userContentFlag and not (syncFlag & :analysisFlag) and "
        "isDirectory = "
        "0 AND coalesce(audio_attributes.analysisVersion, 0) < :anaysisVersion " +
        filter);
    StatementResetter resetter (statement);
    statement->bindInt64 (1, singleFlagMask (CloudItemFlags::USER_CONTENT));
    // One bit of this combined mask is enough to leave a file out, be it a pending request or the
    // read error.
    statement->bindInt64 (2, (juce::int64)CloudItemFlags::analysisMask() |
                                 singleFlagMask (CloudItemFlags::ANALYSIS_READ_ERROR));
    // The float 0.21 widened is slightly less than the double 0.21. Bound as a plain 0.21, files
    // stored at the current version would compare as older and be listed again.
    statement->bindDouble (3, currentAnalysisVersion);

    // The three named parameters take numbers 1 to 3, and SQLite numbers each plain ? after the
    // largest so far, so the extensions start at 4. The extension "w_v" is bound as "%.w\_v".
    for (int i = 0; i < extensions.size(); ++i)
        statement->bindText (4 + i, "%." + escapeForLike (extensions[i]));

    return readUuidsUnlessStopped (*statement, threadToWatch);
}

//==============================================================================
TagCountMap LibraryFlagQueries::getTagIdsForItems (const TagLineage& tags, bool wavOnly)
{
    auto& tagIds = database.getTagIds();
    juce::int64 wavTagId = -1;

    if (wavOnly)
        wavTagId = tagIds.getId (tags.findTagByName ("wav"), false);

    // The inner select finds the items carrying the wav tag, and the join then lists their other
    // tags. Since wav's own rows are skipped, its parents gain no count from them either. The two
    // ? are separate parameters, hence the two binds of one id.
    auto* statement = database.getDb().prepare (
        wavOnly
            ? "select tagid, t1.itemrowid\nfrom AssignedTags\ninner join (select itemrowid from AssignedTags "
              "where tagid = ?) t1 on\nAssignedTags.itemrowId = t1.itemrowId\nwhere AssignedTags.tagid != ?"
            : "select tagid, itemrowid from AssignedTags");
    StatementResetter resetter (statement);

    if (wavOnly)
    {
        statement->bindInt64 (1, wavTagId);
        statement->bindInt64 (2, wavTagId);
    }

    // Many items share few tags: each tag's chain is looked up once, and every item gathers the
    // set of tags it counts for, so that two tags below one parent count the parent once.
    std::unordered_map<juce::int64, std::unordered_set<juce::int64>> tagIdsByItem;
    // Chain ids are positions in uuidOfChainId, numbered from 0 as uuids turn up, and are
    // unrelated to the database's tag ids.
    std::unordered_map<juce::int64, std::vector<juce::int64>> chainIdsByTagId;
    std::map<juce::Uuid, juce::int64, TagUuidLess> chainIdOfUuid;
    std::vector<juce::Uuid> uuidOfChainId;

    while (statement->step() && !statement->done)
    {
        const auto tagId = statement->getInt64 (0);
        const auto itemRowId = statement->getInt64 (1);

        auto found = chainIdsByTagId.find (tagId);

        if (found == chainIdsByTagId.end())
        {
            std::vector<juce::int64> chainIds;

            for (const auto& uuid : tags.getParentChain (tagIds.getKey (tagId)))
            {
                // The current size is the position a new uuid will take. For a known uuid emplace
                // keeps the old number, so appending only after an insertion keeps numbers and
                // positions in step.
                auto [position, inserted] = chainIdOfUuid.emplace (uuid, (juce::int64)uuidOfChainId.size());

                if (inserted)
                    uuidOfChainId.push_back (uuid);

                chainIds.push_back (position->second);
            }

            found = chainIdsByTagId.emplace (tagId, std::move (chainIds)).first;
        }

        auto& itemTags = tagIdsByItem[itemRowId];
        // The set drops repeats. If two tags have the chains {0, 1} and {2, 1}, an item carrying
        // both holds {0, 1, 2}, and the shared parent 1 is counted once.
        itemTags.insert (found->second.begin(), found->second.end());
    }

    // Sized only after all rows are read, when every chain id is known, so the ids index it
    // without a range check.
    std::vector<int> counts (uuidOfChainId.size(), 0);

    for (const auto& [itemRowId, chainIds] : tagIdsByItem)
        for (auto chainId : chainIds)
            ++counts[(size_t)chainId];

    TagCountMap result;

    for (size_t i = 0; i < counts.size(); ++i)
        if (counts[i] > 0)
            result.emplace (uuidOfChainId[i], counts[i]);

    return result;
}

bool LibraryFlagQueries::isTagUsed (const juce::Uuid& tag)
{
    // Passing false looks the tag up without giving it an id, so asking about an unknown tag adds
    // nothing.
    const auto tagId = database.getTagIds().getId (tag, false);

    if (tagId < 0)
        return false;

    auto* statement =
        database.getDb().prepare ("select count(*) from AssignedTags where tagId=:tagId limit 1");
    StatementResetter resetter (statement);
    statement->bindInt64 (1, tagId);

    // The count gives a row even when it is 0, so a missing row means a failure and not an unused
    // tag.
    if (!statement->step() || statement->done)
    {
        logAnalyticsEvent (flagQueriesSourceName, __LINE__, Criticality::error, "database error");
        return false;
    }

    return statement->getInt64 (0) > 0;
}

//==============================================================================
// The database's forwarders, kept beside what they forward to.

juce::int64 LocalSampleDatabase::countItemsWithFlag (juce::int64 mask, int kind)
{
    return flagQueries.countItemsWithFlag (mask, kind);
}

juce::int64 LocalSampleDatabase::countFilesWithoutFlag (juce::int64 mask)
{
    return flagQueries.countFilesWithoutFlag (mask);
}

std::vector<juce::Uuid> LocalSampleDatabase::getItemsWithFlag (juce::int64 mask, int maximumCount)
{
    return flagQueries.getItemsWithFlag (mask, maximumCount);
}

juce::int64 LocalSampleDatabase::countHiddenItems()
{
    return flagQueries.countHiddenItems();
}

juce::Uuid LocalSampleDatabase::findCloudStorageFolder()
{
    return flagQueries.findCloudStorageFolder();
}

bool LocalSampleDatabase::hasFilesWithAllFlags (juce::int64 mask)
{
    return flagQueries.hasFilesWithAllFlags (mask);
}

void LocalSampleDatabase::replaceFlagsOnFiles (juce::int64 oldMask, juce::int64 newMask)
{
    flagQueries.replaceFlagsOnFiles (oldMask, newMask);
}

void LocalSampleDatabase::addAnalysisFlags (const juce::Uuid& item, juce::int64 flags)
{
    // The change is reported inside this call, through the database's own notifier, so nothing is
    // sent from here.
    flagQueries.addAnalysisFlags (item, flags);
}

std::vector<juce::Uuid> LocalSampleDatabase::getUserFilesWithoutFingerprint (juce::Thread* threadToWatch)
{
    return flagQueries.getUserFilesWithoutFingerprint (threadToWatch);
}

std::vector<juce::Uuid> LocalSampleDatabase::getUserFilesNeedingAnalysis (const juce::StringArray& extensions,
                                                                          juce::Thread* threadToWatch)
{
    return flagQueries.getUserFilesNeedingAnalysis (extensions, threadToWatch);
}

TagCountMap LocalSampleDatabase::getTagIdsForItems (const TagLineage& tags, bool wavOnly)
{
    return flagQueries.getTagIdsForItems (tags, wavOnly);
}

bool LocalSampleDatabase::isTagUsed (const juce::Uuid& tag)
{
    // False also stands for a failed count, which the caller cannot tell from an unused tag by the
    // result.
    return flagQueries.isTagUsed (tag);
}
