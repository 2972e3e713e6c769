// The product catalogue's queries, run against a small catalogue written with plain SQL.

#include "common/sv_recording_status.h"
#include "fake_generic_api.h"
#include "svsdk/tag_test_helpers.h"

#include <api/product_information_database.h>
#include <foundation/sv_message_manager.h>
#include <svsdk/sv_search_query.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <ctime>

namespace
{
/** Runs fixed SQL on the database file through a connection of its own, as another program would. */
void execOnFile (const juce::File& file, const char* sql)
{
    sqlite3* handle = nullptr;
    ASSERT_EQ (sqlite3_open (file.getFullPathName().toRawUTF8(), &handle), SQLITE_OK);
    char* error = nullptr;
    const auto result = sqlite3_exec (handle, sql, nullptr, nullptr, &error);
    EXPECT_EQ (result, SQLITE_OK) << (error != nullptr ? error : "");
    sqlite3_free (error);
    sqlite3_close (handle);
}

// Ids chosen so that "highest first" differs from insertion order.
constexpr const char* fixtureRows = R"SQL(
delete from products;
insert into products (id, title, labelname, labelid, maingenre, genres, enabled, releasedAt, coverImageUrl, contentTypes) values
 (10, 'Bass Invaders',     'Loop Forge',  7, 'Drum & Bass',  '<genres><genre>Drum &amp; Bass</genre></genres>', 1, '2019-06-21T10:20:30Z', 'https://dev.example.com/c/10.jpg', '<types><type>Loops</type><type>One<b>shots</b></type></types>'),
 (30, 'Deep Bass Grooves', 'loop forge',  7, 'House',        '<genres><genre>Techno</genre><genre>House Music</genre></genres>', 1, '', '', NULL),
 (20, 'Subbass',           'Sound Yard',  9, 'House Garage', '<genres><genre>House</genre></genres>', 1, NULL, NULL, NULL),
 (40, 'Bass Hidden',       'Hidden Label', 11, 'House',      '<genres><genre>House</genre></genres>', 0, NULL, NULL, NULL),
 (50, 'The bassline kit',  'Sound Yard',  9, NULL,           'not xml', 1, NULL, NULL, NULL);
)SQL";

class ProductInformationDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        database = std::make_unique<ProductInformationDatabase> (api, bus);
        ASSERT_TRUE (database->isOpen());
        execOnFile (database->getDatabaseFile(), fixtureRows);
    }

    void TearDown() override { database.reset(); }

    svtest::RecordingStatus status;
    FakeGenericApi api{status, nullptr};
    SimpleMessageManager bus;
    std::unique_ptr<ProductInformationDatabase> database;
};

using Ids = std::vector<int>;

juce::int64 localMilliseconds (int year, int month, int day, int hour, int minute, int second)
{
    std::tm calendar{};
    calendar.tm_year = year - 1900;
    calendar.tm_mon = month - 1;
    calendar.tm_mday = day;
    calendar.tm_hour = hour;
    calendar.tm_min = minute;
    calendar.tm_sec = second;
    calendar.tm_isdst = -1;
    return (juce::int64)std::mktime (&calendar) * 1000;
}
} // namespace

TEST_F (ProductInformationDatabaseTest, TitleSearchFindsTitlesAndWordsBeginningWithTheText)
{
    struct Case
    {
        const char* text;
        int maxCount;
        Ids expected;
    };

    const Case cases[] = {
        {"Bass", 100, {50, 30, 10}}, // a word start matches; "Subbass" and the disabled product do not
        {"bASS", 100, {50, 30, 10}}, // ASCII case is ignored
        {"Bass", 2, {50, 30}},       // the limit keeps the highest ids
        {"Grooves", 100, {30}},      {"", 100, {}},
    };

    for (auto& c : cases)
        EXPECT_EQ (database->findProductIdsByTitle (c.text, c.maxCount), c.expected)
            << c.text << " " << c.maxCount;
}

TEST_F (ProductInformationDatabaseTest, GenreLabelAndEnabledQueries)
{
    // The genre list matches any listed genre that begins with the text; the main genre only at its start.
    EXPECT_EQ (database->getProductIdsByGenre ("House", 100, true), (Ids{30, 20}));
    EXPECT_EQ (database->getProductIdsByGenre ("House", 100, false), (Ids{30, 20}));
    EXPECT_EQ (database->getProductIdsByGenre ("House Music", 100, true), (Ids{30}));
    EXPECT_EQ (database->getProductIdsByGenre ("House G", 100, false), (Ids{20}));
    EXPECT_EQ (database->getProductIdsByGenre ("Bass", 100, false), Ids{});
    EXPECT_EQ (database->getProductIdsByGenre ("House", 1, true), (Ids{30}));

    EXPECT_EQ (database->getProductIdsByLabel ("loop"), (Ids{30, 10}));
    EXPECT_EQ (database->getProductIdsByLabel ("Hidden"), Ids{});
    // A label's name is matched as written: LIKE's wildcards in it match only themselves.
    EXPECT_EQ (database->getProductIdsByLabel ("L_op"), Ids{});
    EXPECT_EQ (database->getProductIdsByLabel ("%"), Ids{});

    EXPECT_EQ (database->getEnabledProductIds(), (Ids{50, 30, 20, 10}));

    EXPECT_EQ (database->getLabelIdByName ("SOUND YARD"), 9);
    EXPECT_EQ (database->getLabelIdByName ("Hidden Label"), -1); // its only product is not offered
    EXPECT_EQ (database->getLabelIdByName ("Sound"), -1);        // the whole name, not a prefix

    // Every product counts here, the disabled one too; a missing main genre is the empty text.
    EXPECT_EQ (database->getMainGenres(), (juce::StringArray{"", "Drum & Bass", "House", "House Garage"}));
}

TEST_F (ProductInformationDatabaseTest, ProductInfoReadsTheRowOfItsProduct)
{
    const ProductInfo invaders (10, *database);
    EXPECT_EQ (invaders.getProductTitle(), "Bass Invaders");
    EXPECT_EQ (invaders.getLabelName(), "Loop Forge");
    EXPECT_EQ (invaders.getLabelId(), 7);
    EXPECT_EQ (invaders.getMainGenre(), "Drum & Bass");
    EXPECT_EQ (invaders.getCoverImageUrl(), "https://dev.example.com/c/10.jpg");
    EXPECT_EQ (invaders.getProductStringList ("genres"), juce::StringArray{"Drum & Bass"});
    // Nested elements give their whole text.
    EXPECT_EQ (invaders.getProductStringList ("contentTypes"), (juce::StringArray{"Loops", "Oneshots"}));
    EXPECT_EQ (ProductInfo (30, *database).getProductStringList ("genres"),
               (juce::StringArray{"Techno", "House Music"}));
    EXPECT_TRUE (ProductInfo (50, *database).getProductStringList ("genres").isEmpty()); // not XML

    // month 6 is June: an off-by-one month would give July
    EXPECT_EQ (invaders.getReleaseDate(), localMilliseconds (2019, 6, 21, 10, 20, 30));
    EXPECT_EQ (ProductInfo (30, *database).getReleaseDate(), 0); // empty text
    EXPECT_EQ (ProductInfo (20, *database).getReleaseDate(), 0); // NULL

    // No product, and a product the table lacks, answer empty values.
    for (int id : {-1, 999})
    {
        const ProductInfo none (id, *database);
        EXPECT_EQ (none.getProductTitle(), "") << id;
        EXPECT_EQ (none.getLabelId(), 0) << id;
        EXPECT_TRUE (none.getProductStringList ("genres").isEmpty()) << id;
        EXPECT_EQ (none.getReleaseDate(), 0) << id;
    }
}

TEST_F (ProductInformationDatabaseTest, ColumnNamesOutsideTheTableAreRefused)
{
    const ProductInfo invaders (10, *database);
    EXPECT_EQ (invaders.getProductString ("title"), "Bass Invaders");
    EXPECT_EQ (invaders.getProductInt ("id"), 10);

    // Each of these would read other rows, or the schema, if it reached the statement text.
    for (auto* column : {"(select group_concat(title) from products)", "title from products where id = 30 --",
                         "sql from sqlite_master --", "TITLE", "title ", ""})
    {
        EXPECT_FALSE (ProductInformationDatabase::isColumnName (column)) << column;
        EXPECT_EQ (invaders.getProductString (column), "") << column;
        EXPECT_EQ (invaders.getProductInt (column), 0) << column;
    }

    for (auto& column : ProductInformationDatabase::getColumnNames())
        EXPECT_TRUE (ProductInformationDatabase::isColumnName (column)) << column;
}

TEST_F (ProductInformationDatabaseTest, StoreSearchChoosesLabelGenreOrTitle)
{
    svtagtest::HandMadeCatalogue catalogue;
    const juce::Uuid labels, genres, instruments, soundYard, house, techno, bassTag;
    catalogue.add (labels, SpecialUuids::tagTreeRoot, "labels");
    catalogue.add (genres, SpecialUuids::tagTreeRoot, "genres");
    catalogue.add (instruments, SpecialUuids::tagTreeRoot, "instruments");
    catalogue.add (soundYard, labels, "Sound Yard");
    catalogue.add (house, genres, "House");
    catalogue.add (techno, genres, "Techno");
    catalogue.add (bassTag, instruments, "Bass");

    auto search = [&] (std::initializer_list<juce::Uuid> tags, const juce::String& text)
    {
        svsdk::SearchQuery query (nullptr, catalogue.get());

        for (auto& tag : tags)
            query.setTagState (tag, 1);

        if (text.isNotEmpty())
            query.setProperty ("string", text);

        return database->getProductIdsForQuery (*catalogue.get(), query);
    };

    EXPECT_EQ (search ({}, ""), Ids{});                       // no criteria
    EXPECT_EQ (search ({soundYard}, "Bass"), (Ids{50, 20}));  // the label, whatever the text
    EXPECT_EQ (search ({house}, ""), (Ids{30, 20}));          // the main genre
    EXPECT_EQ (search ({house, techno}, "Grooves"), Ids{30}); // several tags: the title
    EXPECT_EQ (search ({bassTag}, "Deep"), Ids{30});          // another tag type: the title
    EXPECT_EQ (search ({}, "Bass"), (Ids{50, 30, 10}));
}

TEST (ProductInformationDatabaseFiles, EachServerHasItsOwnFile)
{
    const std::pair<int, const char*> cases[] = {
        {0, "pid"}, {1, "pid_staging"}, {2, "pid_dev"}, {3, "pid_local"}, {7, ""}};

    for (auto& [selection, name] : cases)
        EXPECT_EQ (ProductInformationDatabase::getBaseNameForServerSelection (selection), name) << selection;
}
