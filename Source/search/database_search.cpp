#include "database_search.h"

#include "database_search_query.h"
#include "search_candidate_condition.h"
#include "tag_preload.h"
#include "z_search.h"

#include <database/cloud_item_shared_object.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_utilities.h>
#include <foundation/z_scoped_log_timer.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <sqlite3.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <thread>

namespace
{

/** The folder check gives up beyond this many parent steps: the rows then hold a loop. */
constexpr int maxFolderCheckDepth = 1000;

/** How many SQLite virtual machine steps pass between two looks at the stop request. */
constexpr int interruptCheckInterval = 1000;

//==============================================================================
// A long statement (a large join, a big tag preload) must not hold up a search that is being
// stopped until it delivers its next row: SQLite's progress handler interrupts it.
//
// The handler is installed on the connection the search thread uses and asks about the search
// running on the calling thread only. For a file database that connection belongs to the search
// thread and is closed when the thread ends; an in-memory database shares one connection with
// every thread, and there the handler answers "go on" to every thread that is not a search being
// stopped, so it is left in place.
thread_local juce::Thread* searchOfThisThread = nullptr;

int interruptStoppedSearch (void*)
{
    auto* search = searchOfThisThread;
    return search != nullptr && search->threadShouldExit() ? 1 : 0;
}

class ScopedStopInterrupt
{
public:
    ScopedStopInterrupt (SqliteDB& database, juce::Thread& thread)
    {
        searchOfThisThread = &thread;

        if (auto* connection = database.getConnection())
            if (auto* handle = connection->getHandle())
                sqlite3_progress_handler (handle, interruptCheckInterval, interruptStoppedSearch, nullptr);
    }

    ~ScopedStopInterrupt() { searchOfThisThread = nullptr; }

private:
    JUCE_DECLARE_NON_COPYABLE (ScopedStopInterrupt)
};

void bindValues (SqliteStatement& statement, const juce::Array<juce::var>& values)
{
    for (int i = 0; i < values.size(); ++i)
    {
        const auto& value = values.getReference (i);
        const auto index = i + 1;

        if (auto* regex = dynamic_cast<SearchRegexParameter*> (value.getObject()))
            sqlite3_bind_pointer (statement.getHandle(), index, const_cast<SafeRegex*> (&regex->regex),
                                  SearchRegexParameter::pointerType, nullptr);
        else if (auto* block = value.getBinaryData())
            statement.bindBlob (index, block->getData(), block->getSize());
        else if (value.isDouble())
            statement.bindDouble (index, (double)value);
        else if (value.isInt() || value.isInt64())
            statement.bindInt64 (index, (juce::int64)value);
        else
            statement.bindText (index, value.toString());
    }
}

//==============================================================================
/** The SQL function of "regex:" terms: the whole name (NULL reads as "") against the pattern. */
void nameMatchesRegex (sqlite3_context* context, int, sqlite3_value** args)
{
    const auto* regex =
        static_cast<const SafeRegex*> (sqlite3_value_pointer (args[0], SearchRegexParameter::pointerType));

    if (regex == nullptr)
    {
        sqlite3_result_null (context);
        return;
    }

    // The same text the expression would test: the name as the row reader makes it.
    const auto* text = reinterpret_cast<const char*> (sqlite3_value_text (args[1]));
    const auto name =
        text != nullptr ? juce::String::fromUTF8 (text, sqlite3_value_bytes (args[1])) : juce::String();
    sqlite3_result_int (context, regex->matches (name, SafeRegex::Anchoring::wholeText) ? 1 : 0);
}

/** The SQL function that tells names holding one of a few characters: 1 when the name's text
    holds the UTF-8 bytes of any character of the second argument, else 0 (a NULL name holds none).
    It runs for nearly every row of a scan, so it compares bytes and makes no String.
*/
void nameHoldsAnyOf (sqlite3_context* context, int, sqlite3_value** args)
{
    const auto* name = static_cast<const char*> (static_cast<const void*> (sqlite3_value_text (args[0])));
    const auto nameBytes = (size_t)sqlite3_value_bytes (args[0]);
    const auto* characters =
        static_cast<const char*> (static_cast<const void*> (sqlite3_value_text (args[1])));
    const auto characterBytes = (size_t)sqlite3_value_bytes (args[1]);

    if (name == nullptr || characters == nullptr)
    {
        sqlite3_result_int (context, 0);
        return;
    }

    const std::string_view haystack (name, nameBytes);

    for (size_t start = 0; start < characterBytes;)
    {
        // One character: its lead byte and the continuation bytes (10xxxxxx) after it.
        auto end = start + 1;

        while (end < characterBytes && (static_cast<unsigned char> (characters[end]) & 0xc0) == 0x80)
            ++end;

        if (haystack.find (std::string_view (characters + start, end - start)) != std::string_view::npos)
        {
            sqlite3_result_int (context, 1);
            return;
        }

        start = end;
    }

    sqlite3_result_int (context, 0);
}

/** Makes the functions that candidate conditions call known to a connection. Registering again
    replaces the same function, so every search may do it.
*/
void registerSearchFunctions (SqliteDB& database)
{
    if (auto* connection = database.getConnection())
    {
        if (auto* handle = connection->getHandle())
        {
            sqlite3_create_function_v2 (handle, nameMatchesRegexFunction, 2, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                        nullptr, &nameMatchesRegex, nullptr, nullptr, nullptr);
            sqlite3_create_function_v2 (handle, nameHoldsAnyOfFunction, 2,
                                        SQLITE_UTF8 | SQLITE_DIRECTONLY | SQLITE_DETERMINISTIC, nullptr,
                                        &nameHoldsAnyOf, nullptr, nullptr, nullptr);
        }
    }
}

/** A stored tempo read through its text, as everywhere else, without making a String of it:
    most rows of a large search pass through here.
*/
double readTempo (const SqliteStatement& statement, int column)
{
    auto* handle = statement.getHandle();

    // Most stored tempos are whole or simple fractions of a beat: a multiple of 1/1024 below
    // 100000 has at most 15 significant decimal digits, so its text (15 digits) reads back as the
    // very same number, and it is taken as it is without writing the text at all.
    if (sqlite3_column_type (handle, column) == SQLITE_FLOAT)
    {
        const auto value = sqlite3_column_double (handle, column);
        const auto scaled = value * 1024.0;

        if (std::abs (value) < 100000.0 && scaled == std::floor (scaled))
            return value;
    }

    const auto* text = reinterpret_cast<const char*> (sqlite3_column_text (handle, column));
    return text != nullptr ? juce::CharPointer_UTF8 (text).getDoubleValue() : 0.0;
}

//==============================================================================
/** One row of the candidate statement as read: the item's columns, and whether the statement
    already knows the row to match.
*/
struct CandidateRow
{
    CloudItemRow row;
    bool decided = false;
    CloudItem item; // made by the reader of the second half for a decided row; else null
};

CandidateRow readCandidateRow (const SqliteStatement& statement, bool hasDecidedColumn)
{
    CandidateRow candidate;
    auto& row = candidate.row;
    row.uuid = statement.getUuid (0);
    row.bpm = readTempo (statement, 1);
    row.parentUuid = statement.getUuid (2);
    row.isDirectory = statement.getInt64 (3) == 1;
    row.syncFlags = (juce::uint64)statement.getInt64 (4);
    row.name = statement.getText (5);
    row.rowId = statement.getInt64 (6);
    candidate.decided = hasDecidedColumn && statement.getInt64 (7) == 1;
    return candidate;
}

/** True when SQLite reads the statement by walking the table, in rowid order, and nothing else:
    then its rows are the rows of its two rowid halves, one after the other.
*/
bool scansTableInRowOrder (SqliteDB& database, const juce::String& sql)
{
    auto* plan = database.prepare ("EXPLAIN QUERY PLAN " + sql);
    StatementResetter resetter (plan);
    int steps = 0;
    bool scansTable = false;

    while (plan->step() && !plan->done)
    {
        ++steps;
        scansTable = plan->getText (3) == "SCAN CLOUDITEMS";
    }

    return !plan->failed && steps == 1 && scansTable;
}

/**
    Reads the second half of a scan on a thread of its own, with that thread's own connection,
    while the search thread reads and tests the first half. The rows wait until the search thread
    takes them, in their order, after its own.

    The search's stop request ends the reading too (its running statement is interrupted). The
    destructor waits for the thread, so nothing it uses can go away under it.
*/
class SecondHalfReader
{
public:
    SecondHalfReader (LocalSampleDatabase& libraryToRead, juce::Thread& searchThread,
                      DatabaseSearchStatement statementToRead, bool hasDecided, bool everyRowMatches,
                      bool needsFunctions, juce::int64 rowsInHalf)
        : library (libraryToRead), database (libraryToRead.getDb()), search (searchThread),
          statement (std::move (statementToRead)), hasDecidedColumn (hasDecided), allMatch (everyRowMatches),
          registersFunctions (needsFunctions), maxRows (rowsInHalf)
    {
        worker = std::thread ([this] { read(); });
    }

    ~SecondHalfReader() { waitUntilRead(); }

    /** Waits until every row is read (or the search was stopped); the rows then stay here. */
    void waitUntilRead()
    {
        if (worker.joinable())
            worker.join();
    }

    std::vector<CandidateRow> rows;
    bool failed = false;
    juce::String errorText;

private:
    void read()
    {
        const ConnectionRetirer retirer (database);
        const ScopedStopInterrupt interrupt (database, search);

        if (registersFunctions)
            registerSearchFunctions (database);

        // Room for every row the half can hold, so that the rows never move while they are read:
        // memory that is reserved but never written costs no pages, while a growing vector copies
        // its rows into fresh pages each time it doubles.
        rows.reserve ((size_t)juce::jlimit<juce::int64> (0, maxReservedRows, maxRows));

        auto* reader = database.prepare (statement.sql);
        StatementResetter resetter (reader);
        bindValues (*reader, statement.values);

        while (!search.threadShouldExit() && reader->step() && !reader->done)
        {
            rows.push_back (readCandidateRow (*reader, hasDecidedColumn));

            // A row known to match becomes its item here, so that the search thread only takes it.
            if (auto& candidate = rows.back(); allMatch || candidate.decided)
                candidate.item = CloudItem::fromRowRecord (&library, candidate.row);
        }

        failed = reader->failed;
        errorText = reader->errorText;
    }

    LocalSampleDatabase& library;
    SqliteDB& database;
    juce::Thread& search;
    const DatabaseSearchStatement statement;
    const bool hasDecidedColumn, allMatch, registersFunctions;
    const juce::int64 maxRows;
    static constexpr juce::int64 maxReservedRows = 1 << 20; // a larger half grows as it is read
    std::thread worker; // last: started once everything it reads is in place

    JUCE_DECLARE_NON_COPYABLE (SecondHalfReader)
};

bool readBoolOption (const juce::Identifier& key)
{
    if (auto* options = zel::getAppOptions())
        return static_cast<bool> (options->getValue (key));

    return false;
}

void postLog (int level, const juce::String& message, int line)
{
    LogEvent ({}, level, message, __FILE__, line).post();
}

} // namespace

//==============================================================================
BackgroundSearchDatabase::BackgroundSearchDatabase (LocalSampleDatabase& databaseToSearch,
                                                    std::unique_ptr<ZSearchString> expressionToUse,
                                                    bool shouldUseRandomOrder, int hiddenMode,
                                                    bool shouldIncludeDirectories)
    : juce::Thread ("sv search"), includeDirectories (shouldIncludeDirectories),
      text (expressionToUse != nullptr ? expressionToUse->getText() : juce::String()),
      expression (std::move (expressionToUse)), database (databaseToSearch),
      debugLogging (readBoolOption (SettingsKeys::debug_logging)), hiddenItemsMode (hiddenMode),
      randomOrder (shouldUseRandomOrder)
{
    // Made here rather than in the initialiser list: the master reference is declared last.
    selfReference = this;
    status = constructed;
}

BackgroundSearchDatabase::~BackgroundSearchDatabase()
{
    ScopedLogTimer timer ("~BackgroundSearchDatabase", 500);

    // A queued call that is already running (and destroyed us from onNewResults) must not go on
    // to onFinished; calls not yet run are dropped with callQueue.
    masterReference.clear();
    status = beingDestroyed;
    stopThreadOrCrash (*this);
}

//==============================================================================
std::vector<CloudItem> BackgroundSearchDatabase::takeNewResults()
{
    std::vector<CloudItem> taken;

    const juce::ScopedLock sl (deliveryLock);
    taken.swap (delivery);
    return taken;
}

void BackgroundSearchDatabase::setSeed (int value)
{
    const auto magnitude = std::abs ((juce::int64)value) + 1;
    seed = (int)juce::jmin (magnitude, (juce::int64)std::numeric_limits<int>::max());
}

void BackgroundSearchDatabase::start()
{
    startThread();
}

//==============================================================================
void BackgroundSearchDatabase::run()
{
    foundRows = 0;
    searchedRows = 0;
    status = running;

    const ConnectionRetirer retirer (database.getDb());
    const ScopedStopInterrupt interrupt (database.getDb(), *this);

    {
        ScopedLogTimer timer ("db search time for queryString: " + text, -1);
        const juce::ScopedLock sl (searchLock);

        if (expression != nullptr)
        {
            // A failed compile leaves no tree, and the query then finds nothing.
            status = compiling;
            expression->compile (this, &database);

            if (!threadShouldExit())
            {
                status = preparingTags;

                if (readBoolOption (SettingsKeys::prefilter_search))
                {
                    // The counts only choose the narrowing category and which tag nodes to load;
                    // without a required tag every node is loaded and they are not needed.
                    ZSearchString::TagCountMap counts;

                    if (!findVitalTagNodes (expression->getRoot()).empty())
                        counts = countTaggedItems (database, collectTagNodeTags (expression->getRoot()));

                    expression->prepareTagPreload (counts, database);
                }
                else
                {
                    ScopedLogTimer preloadTimer ("SearchTagPreloadStrategy: ALL NODES", 10000);
                    expression->preloadAllTagNodes (database);
                }
            }

            if (!threadShouldExit())
            {
                status = querying;
                runQuery();
            }

            status = queryDone;

            const auto groups = expression->getTagGroups();

            if (groups.empty())
            {
                timer.data.set ("prefilter", "off");
            }
            else
            {
                timer.data.set ("prefilter", "on");
                timer.data.set ("vitalTags", juce::String ((int)expression->getVitalTags().size()));
                timer.data.set ("tagRestrictions", juce::String ((int)groups.size()));
                timer.data.set ("optimizeGroup", groups.front().name);
                timer.data.set ("tagsInFilter", juce::String ((int)groups.front().tags.size()));
            }

            logger.log ("searchString: " + text);

            if (debugLogging)
                logger.log ("audioAttributeFilter: " +
                            expression->getAudioAttributeFilters().toValueTree().toXmlString());
        }

        timer.data.set ("searched", juce::String (searchedRows));
        timer.data.set ("found", juce::String (foundRows));

        finished = true;

        if (!threadShouldExit())
            notifyListeners();
    }
}

void BackgroundSearchDatabase::runQuery()
{
    auto& expr = *expression;
    auto* root = expr.getRoot();

    if (root == nullptr)
        return;

    folderCheckCache.clear();
    folderLoopReported = false;

    const auto& folders = expr.getFolders();
    const auto numFolders = folders.size();

    if (numFolders > maxStatementFolders)
        postLog (Criticality::info,
                 "Using old folder limiting search, user selected folder count: " + juce::String (numFolders),
                 __LINE__);
    else if (numFolders > folderValuesChunkSize)
        postLog (Criticality::info,
                 "Using new folder limiting search, user selected folder count: " + juce::String (numFolders),
                 __LINE__);

    DatabaseSearchStatementInput input;
    input.folders = folders;
    input.hiddenItemsMode = hiddenItemsMode;
    input.includeDirectories = includeDirectories;
    input.randomOrder = randomOrder;
    input.seed = seed.load();
    bool everyRowMatches = false;

    {
        SearchCandidateOptions options;
        options.includeDirectories = includeDirectories;
        options.useNameIndex = database.getNameIndex().isUsable();

        const auto candidates = buildSearchCandidateCondition (root, options);
        input.candidateCondition = candidates.sql;
        input.candidateValues = candidates.values;
        input.decidedCondition = candidates.decided;
        input.decidedValues = candidates.decidedValues;
        everyRowMatches = candidates.everyRowMatches;
    }

    const auto groups = expr.getTagGroups();

    if (!groups.empty())
        for (auto& tag : groups.front().tags)
            input.tagIds.push_back (database.getTagIds().getTagId (tag, false));

    for (auto& attribute : expr.getAudioAttributeFilters().getAttributes())
        input.attributeRanges.push_back ({attribute.attributeId, attribute.start, attribute.end});

    auto built = buildDatabaseSearchStatement (input);

    if (built.result.failed())
    {
        // No statement can honour the filter: finding nothing is the answer that is not wrong.
        postLog (Criticality::warning,
                 "search with an unusable audio attribute filter: " + built.result.getErrorMessage(),
                 __LINE__);
        return;
    }

    // Registering expires the connection's prepared statements, so it is done only when needed.
    const auto needsFunctions =
        built.sql.contains (nameMatchesRegexFunction) || built.sql.contains (nameHoldsAnyOfFunction);

    if (needsFunctions)
        registerSearchFunctions (database.getDb());

    const auto hasDecidedColumn = input.decidedCondition.isNotEmpty();

    // A plain scan of a large library file is read in two halves at once. Only a file has a
    // connection per thread, a pattern's regular expression is not shared between threads, and
    // every other form (tags, attributes, folders, the name index, the random order) reads the
    // rows in an order of its own.
    std::unique_ptr<SecondHalfReader> secondHalf;

    if (database.getDb().getState() == SqliteDB::State::openOnFile && input.tagIds.empty() &&
        input.attributeRanges.empty() && numFolders == 0 && !randomOrder &&
        !built.sql.contains (nameMatchesRegexFunction))
    {
        auto* last = database.getDb().prepare ("SELECT max (rowid) FROM CLOUDITEMS");
        StatementResetter resetter (last);
        const auto lastRowId = last->step() && !last->done ? last->getInt64 (0) : 0;

        // Reading and testing a million names is most of a large search's time.
        if (lastRowId >= rowsForTwoHalves && scansTableInRowOrder (database.getDb(), built.sql))
        {
            auto firstHalfInput = input;
            firstHalfInput.lastRowId = lastRowId / 2;
            auto secondHalfInput = input;
            secondHalfInput.firstRowId = lastRowId / 2 + 1;

            secondHalf = std::make_unique<SecondHalfReader> (
                database, *this, buildDatabaseSearchStatement (secondHalfInput), hasDecidedColumn,
                everyRowMatches, needsFunctions, lastRowId - lastRowId / 2);
            built = buildDatabaseSearchStatement (firstHalfInput);
        }
    }

    auto scratch = CloudItem::fromRowRecord (&database, CloudItemRow());
    auto* scratchRow = scratch.getObject().get();

    const auto takeRow = [&] (CandidateRow&& candidate)
    {
        const auto& row = candidate.row;

        // A row that the statement already knows to match is not tested again.
        const auto decided = everyRowMatches || candidate.decided;

        if (!decided)
            scratchRow->assignRow (row);

        if ((decided || root->matches (scratch)) &&
            (numFolders == 0 || built.limitsFolders || isInSelectedFolders (expr, row.parentUuid)))
        {
            pending.push_back (candidate.item.isNull() ? CloudItem::fromRowRecord (&database, row)
                                                       : std::move (candidate.item));
            ++foundRows;
        }

        // Counts for a progress display, stored on every row: relaxed, so that the loop does not
        // wait for its stores to drain. The final counts are published with the end of the search
        // (the finished flag and the delivery's lock order them).
        ++searchedRows;
        found.store (foundRows, std::memory_order_relaxed);
        searched.store (searchedRows, std::memory_order_relaxed);

        if (searchedRows % deliveryStep == 0 && foundRows != foundAtLastHandOver)
            tryHandOver();
    };

    auto* statement = database.getDb().prepare (built.sql);

    {
        StatementResetter resetter (statement);
        bindValues (*statement, built.values);

        status = readingRows;

        while (!threadShouldExit() && statement->step() && !statement->done)
            takeRow (readCandidateRow (*statement, hasDecidedColumn));

        if (statement->failed && !threadShouldExit())
            postLog (Criticality::warning, "search statement failed: " + statement->errorText, __LINE__);

        // A scan that failed part way ends there, as one statement would: the rows after it stay out.
        if (statement->failed && secondHalf != nullptr)
        {
            secondHalf->waitUntilRead();
            secondHalf.reset();
        }
    }

    if (secondHalf != nullptr)
    {
        secondHalf->waitUntilRead();

        for (auto& candidate : secondHalf->rows)
        {
            if (threadShouldExit())
                break;

            takeRow (std::move (candidate));
        }

        if (secondHalf->failed && !threadShouldExit())
            postLog (Criticality::warning, "search statement failed: " + secondHalf->errorText, __LINE__);

        secondHalf.reset();
    }

    status = rowsRead;

    {
        // The last batch is often most of the results: handed over whole when the owner has
        // taken the one before, rather than copied.
        const juce::ScopedLock sl (deliveryLock);

        if (delivery.empty())
            delivery.swap (pending);
        else
            delivery.insert (delivery.end(), std::make_move_iterator (pending.begin()),
                             std::make_move_iterator (pending.end()));

        pending.clear();
    }

    status = resultsAppended;
    resultCount = foundRows;
}

void BackgroundSearchDatabase::tryHandOver()
{
    {
        // Never wait for the message thread: a busy lock or an untaken batch waits for a later try.
        const juce::ScopedTryLock tl (deliveryLock);

        if (!tl.isLocked() || !delivery.empty())
            return;

        delivery.swap (pending);
    }

    deliveryStep *= 8;
    foundAtLastHandOver = foundRows;

    // At most deliveryStep rows are found before the next try: room for them, so that a large
    // batch is not copied into fresh pages each time it doubles.
    pending.reserve ((size_t)juce::jmin<juce::int64> (deliveryStep, 1 << 20));
    notifyListeners();
}

void BackgroundSearchDatabase::notifyListeners()
{
    const bool isFinal = finished.load();

    callQueue.callOnMessageThread (
        [this, self = selfReference, isFinal]
        {
            // Copies: a callback may destroy the search, and with it the function being called.
            if (auto newResults = onNewResults)
                newResults();

            if (isFinal && self.get() != nullptr && finished.load() && onFinished != nullptr)
            {
                auto finishedCallback = onFinished;
                finishedCallback();
            }
        });
}

//==============================================================================
bool BackgroundSearchDatabase::isInSelectedFolders (const ZSearchString& expr, const juce::Uuid& folder)
{
    struct DepthGuard
    {
        explicit DepthGuard (int& d) : depth (d) { ++depth; }
        ~DepthGuard() { --depth; }
        int& depth;
    };

    const DepthGuard guard (folderCheckDepth);

    if (folderCheckDepth > maxFolderCheckDepth)
    {
        const juce::String message (
            "Recursion depth exceeded. Database error with circular folder references?");

        // An ERROR is shown to the user: once per query is enough to tell, every further row
        // with the same loop only goes to the channel.
        if (!folderLoopReported)
            postLog (Criticality::error, message, __LINE__);
        else
            logger.log (message);

        folderLoopReported = true;
        return false;
    }

    if (folderCheckExpression != &expr)
    {
        selectedFolders = std::set<juce::Uuid> (expr.getFolders().begin(), expr.getFolders().end());
        folderCheckCache.clear();
        folderCheckExpression = &expr;
    }

    if (folderCheckCache.count (folder) > 0 || selectedFolders.count (folder) > 0)
        return true;

    const auto parent = database.getParentUuid (folder);

    if (parent.isNull() || parent == SpecialUuids::rootItem)
        return false;

    if (!isInSelectedFolders (expr, parent))
        return false;

    folderCheckCache.insert (folder);
    return true;
}
