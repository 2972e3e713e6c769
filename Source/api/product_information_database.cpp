/*
 * Keeps a local SQLite copy of the product catalogue and answers lookups from it: single column
 * values for one product, and lists of product ids by title, genre, label or search query. The
 * constructor picks the database file for the selected server, sets up the table and, only if that
 * worked, starts the background thread and an hourly timer. The id searches mostly share one
 * helper that binds texts and collects ids, with LIKE patterns escaped first. Most of them return
 * enabled products only, highest id first.
 */
#include "product_information_database.h"

#include <foundation/sv_bounded_xml_reader.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_message_manager.h>
#include <foundation/sv_utilities.h>
#include <svsdk/sv_search_query.h>
#include <svsdk/sv_tag_manager.h>
#include <zel/zel_app_options.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_file_replacement.h>

#include <algorithm>
#include <ctime>
#include <functional>

namespace
{
// SQLite ignores case in table names, so this is the same table the statements call products.
constexpr const char* productsTable = "PRODUCTS";
// Passed as the row limit where the caller offers none; results still stop at this count.
constexpr int unlimitedRows = 1000000;

/** Reads a decimal number from its leading digits; no digits give 0. */
int leadingNumber (const juce::String& text)
{
    int value = 0;

    for (auto c : text)
    {
        if (!juce::CharacterFunctions::isDigit (c))
            break;

        // Shifts the digits read so far one decimal place: "42" gives 4, then 4 * 10 + 2 = 42, and
        // "07" gives 7.
        value = value * 10 + (int)(c - '0');
    }

    return value;
}
} // namespace

//==============================================================================
juce::String ProductInfo::getProductString (const juce::String& column) const
{
    // A column name cannot be bound as a parameter and has to be spliced into the SQL, so only
    // names from the fixed column list get through. The id -1 stands for no product.
    if (productId == -1 || !ProductInformationDatabase::isColumnName (column))
        return {};

    StatementResetter statement (
        database->getDatabase().prepare ("select " + column + " from products where id = ?"));
    statement->bindInt64 (1, productId);

    // No row, a failed step and a NULL column all read as empty text; NULL occurs for XML columns
    // whose element was missing from the record.
    if (!statement->step() || statement->done || statement->isNull (0))
        return {};

    return statement->getText (0);
}

int ProductInfo::getProductInt (const juce::String& column) const
{
    if (productId == -1 || !ProductInformationDatabase::isColumnName (column))
        return 0;

    StatementResetter statement (
        database->getDatabase().prepare ("select " + column + " from products where id = ?"));
    statement->bindInt64 (1, productId);

    if (!statement->step() || statement->done)
        return 0;

    return statement->getInt (0);
}

// Cuts the stored text at fixed positions and lets mktime turn it into milliseconds since 1970.
// Only the positions count, so the separator characters can be anything. An empty text gives 0.
juce::int64 ProductInfo::getReleaseDate() const
{
    const auto text = getProductString ("releasedAt");

    if (text.isEmpty())
        return 0;

    std::tm calendar{};
    // tm counts years from 1900 and months from 0: "2021-03-04 05:06:07" gives tm_year 121 and
    // tm_mon 2. A text that ends after the day yields empty substrings for the time, which read as
    // 0, so it means midnight.
    calendar.tm_year = leadingNumber (text.substring (0, 4)) - 1900;
    calendar.tm_mon = leadingNumber (text.substring (5, 7)) - 1;
    calendar.tm_mday = leadingNumber (text.substring (8, 10));
    calendar.tm_hour = leadingNumber (text.substring (11, 13));
    calendar.tm_min = leadingNumber (text.substring (14, 16));
    calendar.tm_sec = leadingNumber (text.substring (17, 19));
    calendar.tm_isdst = -1; // the stored time is local, on whichever side of a clock change it falls

    return (juce::int64)std::mktime (&calendar) * 1000;
}

juce::StringArray ProductInfo::getProductStringList (const juce::String& column) const
{
    juce::StringArray list;

    if (productId == -1)
        return list;

    // Expects a column stored as XML, such as genres: each child of the root adds its text, so a
    // genres element with the children House and Techno gives a list of two. If no XML root can be
    // read, the list stays empty.
    if (auto root = readBoundedXml (getProductString (column)))
        for (auto* child : root->getChildIterator())
            list.add (child->getAllSubText());

    return list;
}

//==============================================================================
ProductInformationDatabase::ProductInformationDatabase (GenericApi& apiToUse, SimpleMessageManager& bus)
    : juce::Thread ("sv product information update thread"), messageBus (bus), api (apiToUse)
{
    auto* options = zel::getAppOptions();

    if (options != nullptr)
        imagesDisabled = (bool)options->getValue ("disable_all_images");

    cacheFolder = zel::getUserAppDataFolder().getChildFile ("product_information_database");
    // Has to be set before the table is set up, since the database file is named after it. Without
    // options, selection 0 is used.
    baseName =
        getBaseNameForServerSelection (options != nullptr ? (int)options->getValue ("server_selection") : 0);
    prepareCacheFolder();

    tableReady = setUpTable();

    if (tableReady)
    {
        // Thread and timer depend on the table: if the database could not be opened, neither is
        // started.
        startThread();
        // One hour in milliseconds.
        startTimer (3600000);
    }

    updateTimestampFile = zel::getEnvironmentDataFolder ("inbound_pid.dat", {}, true);

    // No stored time makes the first catalogue update import the whole archive.
    if (updateTimestampFile != juce::File() && !updateTimestampFile.existsAsFile())
        zel::replaceFileContents (updateTimestampFile, "0", 1);
}

ProductInformationDatabase::~ProductInformationDatabase()
{
    // The timer goes first, because its callback starts the thread whenever it finds it not
    // running and could otherwise revive it after the stop.
    stopTimer();
    stopThreadOrCrash (*this);
}

// Gives each known server its own database file, so that products of one server never replace
// those of another with the same id.
juce::String ProductInformationDatabase::getBaseNameForServerSelection (int serverSelection)
{
    switch (serverSelection)
    {
        case 0:
            return "pid";
        case 1:
            return "pid_staging";
        case 2:
            return "pid_dev";
        case 3:
            return "pid_local";
        default:
            return {};
    }
}

const juce::StringArray& ProductInformationDatabase::getColumnNames()
{
    // The order matters: table setup creates the first nine names as the original columns and
    // takes the second one, id, as the integer. New names belong at the end, together with an
    // entry in the list of later columns.
    static const juce::StringArray names{"title",           "id",        "techspec",         "description",
                                         "labelname",       "maingenre", "coverImageUrl",    "bannerImageUrl",
                                         "demosong",        "enabled",   "labelid",          "genres",
                                         "contentTypes",    "free",      "shortDescription", "releasedAt",
                                         "coverImageBigUrl"};
    return names;
}

bool ProductInformationDatabase::isColumnName (const juce::String& column)
{
    // The second argument turns off ignoring case, so "Title" is not accepted for "title".
    return getColumnNames().contains (column, false);
}

juce::File ProductInformationDatabase::getDatabaseFile() const
{
    return zel::getUserAppDataFolder().getChildFile (baseName + ".db");
}

bool ProductInformationDatabase::setUpTable()
{
    if (database.open (getDatabaseFile().getFullPathName(), schemaVersion).failed())
        return false;

    SqliteTableSpec table (database, productsTable);
    const auto& names = getColumnNames();

    for (int i = 0; i < 9; ++i)
        table.addColumn (names[i], i == 1 ? "INTEGER" : "TEXT");

    // Without this constraint "insert or replace" would find no conflict and add a second row for
    // a product already stored.
    table.addConstraint ("UNIQUE (id)");
    table.create();

    // Columns that came later are added one at a time; a database that has them keeps them.
    const std::pair<const char*, const char*> laterColumns[] = {
        {"enabled", "INTEGER"},   {"labelid", "INTEGER"},      {"genres", "TEXT"},
        {"contentTypes", "TEXT"}, {"free", "INTEGER"},         {"shortDescription", "TEXT"},
        {"releasedAt", "TEXT"},   {"coverImageBigUrl", "TEXT"}};

    for (auto& [name, type] : laterColumns)
        table.addColumnToTable (name, type);

    table.createIndex ("id");
    return true;
}

//==============================================================================
std::vector<int> ProductInformationDatabase::selectIds (const juce::String& sql,
                                                        const juce::StringArray& textParameters, int maxCount)
{
    // Placeholders are numbered from 1. The count is tested before each step, so no row beyond
    // maxCount is fetched and a limit of 0 gives an empty list. A failing step ends the walk and
    // the ids collected so far are returned.
    std::vector<int> ids;
    StatementResetter statement (database.prepare (sql));

    for (int i = 0; i < textParameters.size(); ++i)
        statement->bindText (i + 1, textParameters[i]);

    while ((int)ids.size() < maxCount && statement->step() && !statement->done)
        ids.push_back (statement->getInt (0));

    return ids;
}

int ProductInformationDatabase::getLabelIdByName (const juce::String& name)
{
    // Labels have no table of their own here, so the id is taken from any enabled product carrying
    // the name. A label with only disabled products counts as unknown and gives -1. SQLite's
    // nocase folds ASCII letters only.
    StatementResetter statement (database.prepare (
        "select labelid from products where labelname = ? collate nocase and enabled = 1 limit 1"));
    statement->bindText (1, name);

    if (statement->step() && !statement->done)
        return statement->getInt (0);

    SV_LOG_EVENT ({}, Criticality::warning, "product info db error no label with name ")
        .withAdditionalData (name)
        .post();
    return -1;
}

std::vector<int> ProductInformationDatabase::getEnabledProductIds()
{
    return selectIds ("select id from products where enabled = 1 order by id desc", {},
                      std::numeric_limits<int>::max());
}

std::vector<int> ProductInformationDatabase::findProductIdsByTitle (const juce::String& text, int maxCount)
{
    // An empty text would become the pattern "%", which matches every title.
    if (text.isEmpty())
        return {};

    // The typed text is bound, never spliced in, and its own wildcards are escaped: a title
    // search for "100%" or "lo_fi" must find those titles, not everything the wildcards match.
    const auto literal = escapeLikePattern (text);

    // The two patterns match at the start of the title or after a space, that is, at the start of
    // a word: "trap" finds "Trap Kit" and "Dark Trap" but not "Strap". The doubled backslash
    // reaches SQLite as the single escape character it expects.
    return selectIds ("select id from products where (title like ? escape '\\' or title like ? escape '\\') "
                      "and enabled = 1 order by id desc",
                      {literal + "%", "% " + literal + "%"}, maxCount);
}

juce::String ProductInformationDatabase::escapeLikePattern (const juce::String& text)
{
    juce::String escaped;
    escaped.preallocateBytes (text.getNumBytesAsUTF8() + 8);

    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        // The backslash needs escaping too, being the escape character itself: "100%" becomes
        // "100\%". Every statement using the result must carry the matching escape clause, or the
        // added backslashes would be searched for literally.
        if (c == '\\' || c == '%' || c == '_')
            escaped << '\\';

        escaped << juce::String::charToString (c);
    }

    return escaped;
}

std::vector<int> ProductInformationDatabase::getProductIdsByGenre (const juce::String& genre, int maxCount,
                                                                   bool searchGenreList)
{
    // The name is bound and its own wildcards escaped: a genre named "100%" or "lo_fi" (the
    // catalogue's or a tag's) must match itself, not whatever the wildcards let through.
    const auto literal = escapeLikePattern (genre);

    // The list search looks inside the stored XML for a genre element that begins with the name.
    // The pattern leaves out the end tag, so "House" also finds "House Classics"; the main genre
    // search below matches beginnings in the same way.
    if (searchGenreList)
        return selectIds (
            "select id from products where (genres like ? escape '\\') and enabled = 1 order by id desc",
            {"%<genre>" + literal + "%"}, maxCount);

    return selectIds (
        "select id from products where (maingenre like ? escape '\\') and enabled = 1 order by id desc",
        {literal + "%"}, maxCount);
}

std::vector<int> ProductInformationDatabase::getProductIdsWithMainGenre (const juce::String& genre)
{
    // The names are compared here, as the grid compares texts (SQLite's own folding may differ
    // from it), in one walk over the table.
    std::vector<int> ids;
    // Unlike the searches above, this one has no enabled condition and compares whole names, so
    // disabled products are included and "House" does not find "House Classics".
    StatementResetter statement (database.prepare ("select id, maingenre from products order by id desc"));

    while (statement->step() && !statement->done)
        if (!statement->isNull (1) && statement->getText (1).equalsIgnoreCase (genre))
            ids.push_back (statement->getInt (0));

    return ids;
}

std::vector<int> ProductInformationDatabase::getProductIdsByLabel (const juce::String& labelName)
{
    // As for genres: a label's own wildcards must match themselves.
    return selectIds ("select id from products where (labelname like ? escape '\\') and enabled = 1 order by id desc",
                      {escapeLikePattern (labelName) + "%"}, unlimitedRows);
}

std::vector<int> ProductInformationDatabase::getProductIdsForQuery (svsdk::TagManager& tagManager,
                                                                    const svsdk::SearchQuery& query)
{
    if (!query.hasAnyCriteria())
        return {};

    const auto included = query.getIncludedTags();

    // A single tag is resolved through the last entry of its parent chain, which names its type:
    // under "labels" or "genres" the tag's own name becomes the search. With no tag, several tags
    // or another type, the query's text is searched in the titles, and an empty text then finds
    // nothing.
    if (included.size() == 1)
    {
        const auto chain = tagManager.getParentChain (included.front());
        const auto typeName = chain.empty() ? juce::String() : tagManager.getTag (chain.back()).name;
        const auto tagName = tagManager.getTag (included.front()).name;

        if (typeName == "labels")
            return getProductIdsByLabel (tagName);

        if (typeName == "genres")
            return getProductIdsByGenre (tagName, unlimitedRows, false);
    }

    return findProductIdsByTitle (query.getProperty ("string").toString(), unlimitedRows);
}

juce::StringArray ProductInformationDatabase::getMainGenres()
{
    juce::StringArray genres;
    // Covers disabled products as well. A record without a main genre is stored with empty text,
    // so an empty name can be among the results.
    StatementResetter statement (
        database.prepare ("select distinct maingenre from products order by maingenre"));

    while (statement->step() && !statement->done)
        genres.add (statement->getText (0));

    return genres;
}

//==============================================================================
void ProductInformationDatabase::addListener (Listener* listener)
{
    listeners.add (listener);
}

void ProductInformationDatabase::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

//==============================================================================
void ProductInformationDatabase::run()
{
    log.log ("starting PID thread");
    log.log ("cleaning cache folder");
    // The cleaning is the thread's whole work; it then ends by itself and stays stopped until the
    // timer starts it again.
    cleanTemporaryFiles();
}

void ProductInformationDatabase::timerCallback()
{
    // A cleaning that is still running after an hour is left alone, and the next callback tries
    // again.
    if (!isThreadRunning())
        startThread();
}
