// The results cell renderer: what each column id stands for, the texts of the painted columns
// (sizes, tempo, ownership, keys, dates against a fixed clock, stored attributes, audio
// attribute labels), the audio-attribute cells that must draw nothing for ids past the table or
// values that are not numbers, the cache that reads a row's tags once per turn of the message
// loop, the rows read in bulk that show what rows read alone show, and the blank cells of rows
// whose items have gone.

#include "results_test_fixture.h"

#include <common/sv_test_support.h>
#include <ui/image_checks.h>

#include <results/results_cells.h>
#include <results/results_state_cell.h>
#include <results/results_tag_row.h>

#include <database/sv_audio_attribute_table.h>
#include <database/sv_database_ids.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{
/** Local noon, 15 June 2026: "now" for the date cases. */
const juce::Time rendererTestNow (2026, 5, 15, 12, 0, 0, 0, true);

// Months count from zero, as in juce::Time: 5 is June and 0 is January. The last argument makes
// the fields local time, which is how the dates are shown.
juce::Time localTime (int year, int month, int day, int hours, int minutes, int seconds = 0)
{
    return juce::Time (year, month, day, hours, minutes, seconds, 0, true);
}

class CellRendererTest : public resultstest::ResultsFixture
{
protected:
    void SetUp() override
    {
        // Runs first, since the renderer is built from the services the base fixture provides.
        ResultsFixture::SetUp();
        renderer = std::make_unique<ResultsCellRenderer> (services, nullptr, nullptr);
        // With a fixed clock, texts such as "Today" don't depend on the day the test is run.
        renderer->setClock ([] { return rendererTestNow; });
    }

    /** The cell painted alone into a clear image of its own size. */
    juce::Image paint (const CloudItem& item, int columnId, int width = 120, int height = 22)
    {
        auto image = imagecheck::makeClearImage (width, height);
        juce::Graphics g (image);
        renderer->paintCell (g, {0, 0, width, height}, item, columnId, false);
        return image;
    }

    std::unique_ptr<ResultsCellRenderer> renderer;
};

/** A renderer whose similarity scores are given by the test. */
class ScoredRenderer : public ResultsCellRenderer
{
public:
    using ResultsCellRenderer::ResultsCellRenderer;

    std::optional<double> findSimilarityScore (const CloudItem&) const override { return score; }

    // Empty means that the item has no score, which leaves the similarity number blank.
    std::optional<double> score;
};

/** Counts its re-pointings, as an updatable cell component would take them. */
class RecordingUpdatable : public juce::Component, public ResultsCellRenderer::UpdatableComponent
{
public:
    void updateItem (const CloudItem& item, ResultsCellRenderer::RowCallback) override
    {
        items.push_back (item);
    }

    // One entry for each call, in order, so a test can check both how often the cell was
    // re-pointed and at what.
    std::vector<CloudItem> items;
};
} // namespace

//==============================================================================
TEST_F (CellRendererTest, ColumnIdsNameTheirTagGroupOrAttribute)
{
    struct GroupCase
    {
        int column;
        juce::Uuid expected;
    };

    // Group columns run from 1000 to 1006. The ids on either side, 999 and 1007, must give the
    // null uuid and not a neighbouring group.
    for (const auto& c : {GroupCase{1000, juce::Uuid ("85f12d84-b241-4f11-91fc-12c9f7935440")},
                          GroupCase{1003, juce::Uuid ("a60bd27a-6ce5-47bb-bd49-1ea8a34c7ccd")},
                          GroupCase{1006, juce::Uuid ("e6bf4b37-d4a7-4438-9d93-62f35e3c61f3")},
                          GroupCase{1007, juce::Uuid::null()}, GroupCase{999, juce::Uuid::null()},
                          GroupCase{1, juce::Uuid::null()}})
        EXPECT_EQ (renderer->getTagGroupForColumn (c.column), c.expected) << c.column;

    struct AttributeCase
    {
        int column;
        juce::Identifier expected;
    };

    // An id is the start of its range plus an index: 2005 is the sixth stored name and 3021 the
    // last row of the audio table. Ids just outside a range, or in the gap at 1500, give
    // "undefined" instead of reading past a list.
    for (const auto& c : {AttributeCase{2000, "bpm"}, AttributeCase{2005, "added_to_collection_at"},
                          AttributeCase{2007, "undefined"}, AttributeCase{1500, "undefined"},
                          AttributeCase{3000, audioAttributeTable()[0].identifier},
                          AttributeCase{3021, audioAttributeTable()[21].identifier},
                          AttributeCase{3022, "undefined"}, AttributeCase{1999, "undefined"}})
        EXPECT_EQ (renderer->getAttributeForColumn (c.column), c.expected) << c.column;
}

TEST_F (CellRendererTest, PaintedColumnsShowTheirFormats)
{
    using F = CloudItemFlags;
    auto folder = addItem ("Drums", true);
    // Carries both flags on purpose: the ownership column then says "User", so user content takes
    // precedence over cloud storage.
    auto file = addItem ("Kick.wav", false, F::mask (F::USER_CONTENT) | F::mask (F::CLOUD_STORAGE), 0.0,
                         folder.getUuid());
    // Sizes are divided by 1024: 1536 is 1.5Kb, and the 3145728 below is 3 * 1024 * 1024, or
    // 3.0Mb.
    file.setAttribute (DatabaseIds::fileSize, "1536");
    auto cloud = addItem ("Loop.wav", false, F::mask (F::CLOUD_STORAGE), 128.0);
    cloud.setAttribute (DatabaseIds::fileSize, "3145728");
    auto bought = addItem ("Pad.wav", false);
    const CloudItem none;
    // The bytes have to be named as UTF-8, because a juce::String made from a plain char pointer
    // expects ASCII.
    const auto dash = juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x94"));

    struct Case
    {
        const CloudItem& item;
        int column;
        juce::String expected;
    };

    // A tempo of 0 and a missing item both give the dash, while ownership falls back to
    // "Purchased" when neither flag is set, even for a null item. The last two ids belong to no
    // column and must give an empty text.
    const Case cases[] = {
        {file, ResultsCellRenderer::nameColumn, "Kick.wav"},
        {file, ResultsCellRenderer::sizeColumn, "1.5Kb"},
        {cloud, ResultsCellRenderer::sizeColumn, "3.0Mb"},
        {folder, ResultsCellRenderer::sizeColumn, ""},
        {file, ResultsCellRenderer::bpmColumn, dash},
        {none, ResultsCellRenderer::bpmColumn, dash},
        {file, ResultsCellRenderer::numFilesColumn, ""},
        {file, ResultsCellRenderer::ownershipColumn, "User"},
        {cloud, ResultsCellRenderer::ownershipColumn, "Cloud Stored"},
        {bought, ResultsCellRenderer::ownershipColumn, "Purchased"},
        {none, ResultsCellRenderer::ownershipColumn, "Purchased"},
        {file, ResultsCellRenderer::itemUuidColumn, file.getUuid().toDashedString()},
        {none, ResultsCellRenderer::flagsColumn, ""},
        {folder, ResultsCellRenderer::keyColumn, ""},
        {file, ResultsCellRenderer::similarityColumn, ""},
        {file, ResultsCellRenderer::menuColumn, ""},
        {file, 10, ""},
        {file, 1500, ""},
    };

    for (const auto& c : cases)
        EXPECT_EQ (renderer->getCellText (c.item, c.column), c.expected) << c.column;

    EXPECT_EQ (file.getUuid().toDashedString().length(), 36);
    // Only the beginning is compared, which leaves the number of decimals open here.
    EXPECT_TRUE (renderer->getCellText (cloud, ResultsCellRenderer::bpmColumn).startsWith ("128"));
    EXPECT_TRUE (renderer->getCellText (file, ResultsCellRenderer::pathColumn).contains ("Drums"));

    // A folder shows nothing in SIZE and KEY; an unknown tempo still shows its dash.
    EXPECT_TRUE (imagecheck::getInkBounds (paint (folder, ResultsCellRenderer::sizeColumn)).isEmpty());
    EXPECT_TRUE (imagecheck::getInkBounds (paint (folder, ResultsCellRenderer::keyColumn)).isEmpty());
    EXPECT_FALSE (imagecheck::getInkBounds (paint (file, ResultsCellRenderer::bpmColumn)).isEmpty());
    EXPECT_FALSE (imagecheck::getInkBounds (paint (file, ResultsCellRenderer::sizeColumn)).isEmpty());
}

TEST_F (CellRendererTest, KeyTextsListPitchesThenTheModes)
{
    struct Case
    {
        std::vector<juce::Uuid> tags;
        const char* expected;
    };

    // The mode is added with a space in front, so a mode without a pitch starts with that space.
    // Major comes before minor even though the fourth case assigns them the other way round, and a
    // tag that is no key, such as the kick, adds nothing.
    const Case cases[] = {
        {{SpecialUuids::majorKey}, " maj"},
        {{cTag, aTag, SpecialUuids::minorKey}, "C A min"},
        {{aTag}, "A"},
        {{SpecialUuids::minorKey, SpecialUuids::majorKey}, " maj min"},
        {{kickTag}, ""},
        {{}, ""},
    };

    for (const auto& c : cases)
    {
        // A new item for each case, so that tags from the case before can't add to the text.
        auto item = addItem ("Keyed.wav", false);

        for (const auto& tag : c.tags)
            ASSERT_TRUE (item.assignTag (tag));

        EXPECT_EQ (renderer->getCellText (item, ResultsCellRenderer::keyColumn), juce::String (c.expected));
    }
}

// Needs no fixture, because the formatting is a static function that is given both the time and
// "now".
TEST (CellRendererDates, TodayYesterdayAndOlderDates)
{
    const auto now = rendererTestNow;
    const auto midnight = localTime (2026, 5, 15, 0, 0);

    struct Case
    {
        juce::Time time;
        const char* expected;
    };

    // The limit for "Yesterday" leaves out its own end: 86399 seconds before midnight is 0:00:01
    // and still counts, one second more is midnight itself and becomes "14 Jun". Tomorrow is a
    // plain date without a time. The year appears only when it differs from now, so the same day
    // in 2027 isn't taken for today.
    const Case cases[] = {
        {localTime (2026, 5, 15, 9, 5), "Today 9:05"},
        {localTime (2026, 5, 15, 0, 0), "Today 0:00"},
        {localTime (2026, 5, 14, 23, 59), "Yesterday 23:59"},
        {midnight - juce::RelativeTime::seconds (86399), "Yesterday 0:00"},
        {midnight - juce::RelativeTime::seconds (86400), "14 Jun"},
        {localTime (2026, 5, 16, 10, 0), "16 Jun"},
        {localTime (2026, 0, 3, 8, 0), "3 Jan"},
        {localTime (2021, 2, 5, 8, 0), "5 Mar 2021"},
        {localTime (2027, 5, 15, 9, 5), "15 Jun 2027"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (ResultsCellRenderer::formatItemDate (c.time, now), juce::String (c.expected))
            << c.time.toString (true, true);
}

TEST_F (CellRendererTest, StoredAttributesShowByKindAndDatesAsDates)
{
    auto item = addItem ("Groove.wav", false, 0, 96.5);
    // Values are stored as text and formatted by attribute: this one is padded to three decimals,
    // "0.250", while the swing of "12" is shown as stored.
    item.setAttribute ("rhythmic_density", "0.25");
    item.setAttribute ("swing", "12");
    item.setAttribute ("oc_added_machine_name", "studio");
    // Dates are stored as milliseconds in text form, so without the date formatting the cell would
    // show a long number.
    item.setAttribute ("added_to_collection_at",
                       juce::String (localTime (2026, 5, 15, 9, 5).toMilliseconds()));
    // The name has to be in the list to have a column at all. Its position there gives the id,
    // just past the seven names that are present from the start.
    renderer->attributeColumnNames.add ("release_date");
    item.setAttribute ("release_date", juce::String (localTime (2021, 2, 5, 8, 0).toMilliseconds()));

    // Finds the column by name, so the test doesn't depend on the order of the list. A name that
    // isn't listed would give -1, and so id 1999, which stands for no attribute.
    auto column = [this] (const char* name) {
        return ResultsCellRenderer::firstStoredAttributeColumn +
               renderer->attributeColumnNames.indexOf (name);
    };

    struct Case
    {
        const char* name;
        const char* expected;
    };

    for (const auto& c :
         {Case{"bpm", "96.500"}, Case{"rhythmic_density", "0.250"}, Case{"swing", "12"},
          Case{"oc_added_machine_name", "studio"}, Case{"added_to_collection_at", "Today 9:05"},
          Case{"release_date", "5 Mar 2021"}, Case{"new_points", ""}})
        EXPECT_EQ (renderer->getCellText (item, column (c.name)), juce::String (c.expected)) << c.name;

    // Distinguishes an attribute that isn't stored from one stored as an empty text; getCellText
    // returns an empty string for both.
    EXPECT_FALSE (renderer->getStoredAttributeText (item, "new_points").has_value())
        << "an attribute the item does not store draws nothing";
    EXPECT_TRUE (imagecheck::getInkBounds (paint (item, column ("new_points"))).isEmpty());
}

TEST_F (CellRendererTest, AudioAttributeCellsDrawOnlyRealValuesOfRealRows)
{
    auto item = addItem ("Hit.wav", false);
    auto values = FastAttributes::absentValues();
    // Zero is a real measurement and has to be drawn, unlike an absent one. That is what the first
    // case for column 3009 checks.
    values.fill (0.0);
    values[1] = 44100.0;
    item.setFastAttributes (values);
    svtest::deliverPendingMessages();

    auto absent = addItem ("Unanalysed.wav", false);
    auto folder = addItem ("Folder", true);

    struct Case
    {
        const CloudItem& item;
        int column;
        bool drawn;
    };

    // Column 3009 comes twice for the same item: first with its stored 0, then with the value
    // replaced by NaN in the block below. 3022 and 3100 lie past the table, and the last two items
    // have no measurements.
    for (const auto& c : {Case{item, 3001, true}, Case{item, 3009, true}, Case{item, 3009, false},
                          Case{item, 3010, false}, Case{item, 3022, false}, Case{item, 3100, false},
                          Case{absent, 3001, false}, Case{folder, 3001, false}})
    {
        // Values that are not numbers cannot come from the database; they are put into the row's
        // held record, which both the painter and the label read within this turn.
        renderer->performanceCache->update (c.item);

        // Runs only for the cases expected to stay blank. The update just before has refilled the
        // record, so these values don't leak into later cases.
        if (!c.drawn && (c.column == 3009 || c.column == 3010))
        {
            renderer->performanceCache->attributes[9] = std::numeric_limits<double>::quiet_NaN();
            renderer->performanceCache->attributes[10] = std::numeric_limits<double>::infinity();
        }

        // The painted cell and its text are checked together, because a value refused by one but
        // accepted by the other would leave a blank cell with a label, or the reverse.
        EXPECT_EQ (!imagecheck::getInkBounds (paint (c.item, c.column)).isEmpty(), c.drawn) << c.column;
        EXPECT_EQ (renderer->getCellText (c.item, c.column).isNotEmpty(), c.drawn) << c.column;
    }

    EXPECT_EQ (renderer->getCellText (item, 3001),
               formatAudioAttributeValue (audioAttributeTable()[1], 44100.0f));

    // The painter itself, given a record shorter than any id past the table would need.
    auto image = imagecheck::makeClearImage (120, 22);
    {
        juce::Graphics g (image);

        // One row below the table, the first past its end and one far beyond. The row has to be
        // checked before it is used as an index into the table or the values.
        for (int row : {-1, numAudioAttributes, numAudioAttributes + 1000})
            ResultsCellRenderer::paintAudioAttribute (g, {0, 0, 120, 22}, row, values);
    }
    EXPECT_TRUE (imagecheck::getInkBounds (image).isEmpty());
}

TEST_F (CellRendererTest, NarrowAttributeCellsKeepTheLabelOrTheBarAsTheRowAsks)
{
    auto values = FastAttributes::absentValues();
    values.fill (0.5);

    int rowsSeen = 0;

    for (const auto& attribute : audioAttributeTable())
    {
        // Only attributes that show both a bar and a text have to give one up when space is short.
        if (!(attribute.showBar() && attribute.showValueText()))
            continue;

        ++rowsSeen;

        for (const int width : {90, 200})
        {
            auto image = imagecheck::makeClearImage (width, 22);
            {
                juce::Graphics g (image);
                ResultsCellRenderer::paintAudioAttribute (g, {0, 0, width, 22}, attribute.id, values);
            }
            const auto ink = imagecheck::getInkBounds (image);
            // Recognises a bar without a label by its shape: 6 high, centred in the 22 of the
            // cell, (22 - 6) / 2 = 8, and reaching the right edge to within 2 pixels. Letters
            // would make the ink taller or end it earlier.
            const bool barOnly = ink.getY() == 8 && ink.getHeight() == 6 && ink.getRight() >= width - 2;

            // At 90 wide just one of the two fits, and the attribute's own preference decides
            // which. At 200 both must be there, so the ink is wider than 60 and not shaped like a
            // bar alone.
            if (width == 90)
                EXPECT_EQ (barOnly, !attribute.preferTextWhenNarrow()) << attribute.getShortName();
            else
                EXPECT_TRUE (!barOnly && ink.getWidth() > 60)
                    << attribute.getShortName() << ": bar and label";
        }
    }

    // Without this the test would pass with nothing checked if no attribute showed both.
    EXPECT_GT (rowsSeen, 0);
}

TEST_F (CellRendererTest, BarsLimitTheirFractionAndLabelOnlyWideAreas)
{
    struct Case
    {
        float fraction;
        float width;
        bool label;
        int expectedInkWidth; // -1: wider than the bar alone
    };

    // The ink ends at 60 whatever the fraction, since the track is drawn along the whole bar; a
    // fraction of 2.0 must not push the fill beyond it. With a label asked for, a width of 100
    // still gives the bar alone and 104 gives both, so the switch lies between them.
    for (const auto& c : {Case{0.5f, 60.0f, false, 60}, Case{2.0f, 60.0f, false, 60},
                          Case{std::numeric_limits<float>::quiet_NaN(), 60.0f, false, 60},
                          Case{1.0f, 100.0f, true, 60}, Case{1.0f, 104.0f, true, -1}})
    {
        auto image = imagecheck::makeClearImage (200, 22);
        {
            juce::Graphics g (image);
            ResultsCellRenderer::drawBarWithLabel (g, {0.0f, 0.0f, c.width, 22.0f}, juce::Colours::red,
                                                   c.fraction, c.label, true, "100", false);
        }
        const auto ink = imagecheck::getInkBounds (image);

        if (c.expectedInkWidth < 0)
            EXPECT_GT (ink.getRight(), 63) << "a label area over 40 px shows the label";
        else
            EXPECT_EQ (ink.getRight(), c.expectedInkWidth) << c.fraction << " " << c.width;

        // Counts the fill by its colour, because the track makes up part of the ink and would hide
        // a missing fill.
        const auto redPixels = imagecheck::countPixels (image, [] (juce::Colour p)
                                                        { return p.getRed() > 200 && p.getGreen() < 80; });

        if (std::isnan (c.fraction))
            EXPECT_EQ (redPixels, 0) << "no fill for a fraction that is not a number";
        else
            EXPECT_GT (redPixels, 0);
    }
}

TEST_F (CellRendererTest, SimilarityShowsAShareOfSixAndTheDistance)
{
    ScoredRenderer scored (services, nullptr, nullptr);
    auto item = addItem ("Near.wav", false);

    struct Case
    {
        double distance;
        const char* bar;
        const char* number;
    };

    // The bar shows 100 * (1 - distance / 6), limited to 0 to 100: 3.0 gives 50, while 7.5 would
    // give -25 and becomes 0, and -1.0 becomes 100. The number column shows the distance itself
    // with two decimals and without limits.
    for (const auto& c : {Case{0.0, "100", "0.00"}, Case{3.0, "50", "3.00"}, Case{6.0, "0", "6.00"},
                          Case{7.5, "0", "7.50"}, Case{-1.0, "100", "-1.00"}})
    {
        scored.score = c.distance;
        EXPECT_EQ (scored.getCellText (item, ResultsCellRenderer::similarityColumn), juce::String (c.bar));
        EXPECT_EQ (scored.getCellText (item, ResultsCellRenderer::similarityNumberColumn),
                   juce::String (c.number));
    }

    scored.score.reset();
    EXPECT_EQ (scored.getCellText (item, ResultsCellRenderer::similarityNumberColumn), "");
}

TEST_F (CellRendererTest, TagsAreReadOncePerTurnOfTheMessageLoop)
{
    auto item = addItem ("Snare.wav", false);
    ASSERT_TRUE (item.assignTag (cTag));

    auto& cache = *renderer->performanceCache;
    // Reads the row and holds it for the rest of this turn. A single file counts each of its tags
    // once.
    cache.update (item);
    ASSERT_EQ (cache.tags.size(), 1u);
    EXPECT_EQ (cache.tags[0], (TagEntry{cTag, 1}));

    // Another column of the same row, after the item changed underneath: still the row's read.
    ASSERT_TRUE (item.assignTag (SpecialUuids::minorKey));
    // The database already holds the minor key, but the text is still made from the held tags, so
    // all columns of a row painted in one turn agree with each other.
    EXPECT_EQ (renderer->getCellText (item, ResultsCellRenderer::keyColumn), "C");
    EXPECT_TRUE (cache.isValid());

    // Ends the turn, which invalidates the held row; the next text is then read afresh and
    // includes the mode.
    svtest::deliverPendingMessages();
    EXPECT_FALSE (cache.isValid());
    EXPECT_EQ (renderer->getCellText (item, ResultsCellRenderer::keyColumn), "C min");

    // Another item replaces the held one at once; a folder holds its files' tag counts.
    auto folder = addItem ("Kit", true);
    // The files are tagged, not the folder. So the folder's tags show the kick with a count of 2,
    // while its own tags stay empty.
    for (auto* name : {"One.wav", "Two.wav"})
        ASSERT_TRUE (addItem (name, false, 0, 0.0, folder.getUuid()).assignTag (kickTag));

    cache.update (folder);
    ASSERT_EQ (cache.tags.size(), 1u);
    EXPECT_EQ (cache.tags[0], (TagEntry{kickTag, 2}));
    EXPECT_TRUE (cache.ownTags.empty());

    // A null item has to clear the record, or the cells of an empty row would show the folder's
    // tags from just before.
    cache.update (CloudItem());
    EXPECT_TRUE (cache.tags.empty());
    EXPECT_TRUE (FastAttributes::isAbsent (cache.attributes));
}

TEST_F (CellRendererTest, RowsOfDeletedItemsGetBlankCellsAndComponentsAreRepointed)
{
    auto item = addItem ("Gone.wav", false);
    auto other = addItem ("Stays.wav", false);

    // A plain component held for a tag column is replaced by a tag row, and deleted.
    {
        // A SafePointer turns null when its component is deleted, which makes the deletion visible
        // here. The renderer takes over the component it is given: it either returns that same one
        // or deletes it and returns another.
        juce::Component::SafePointer<juce::Component> existing (new juce::Component());
        std::unique_ptr<juce::Component> cell (renderer->refreshComponentForCell (
            other, ResultsCellRenderer::allTagsColumn, existing, false, nullptr, {}));
        EXPECT_NE (dynamic_cast<TagComponentRow*> (cell.get()), nullptr);
        EXPECT_EQ (existing.getComponent(), nullptr);
    }

    // An updatable cell follows the new item while in-place updates are on, and is rebuilt
    // during a full refresh.
    auto* updatable = new RecordingUpdatable();
    // The same pointer comes back, so the cell was kept and only told about its new item. It stays
    // a raw pointer because the next call takes it over again.
    EXPECT_EQ (renderer->refreshComponentForCell (other, ResultsCellRenderer::stateColumn, updatable, false,
                                                  nullptr, {}),
               updatable);
    ASSERT_EQ (updatable->items.size(), 1u);
    EXPECT_EQ (updatable->items[0], other);

    renderer->updateInPlace = false;
    // Set before the call, since afterwards the raw pointer may no longer be used, not even to ask
    // whether it still exists.
    juce::Component::SafePointer<juce::Component> watched (updatable);
    std::unique_ptr<juce::Component> rebuilt (renderer->refreshComponentForCell (
        other, ResultsCellRenderer::stateColumn, updatable, false, nullptr, {}));
    EXPECT_NE (dynamic_cast<CloudItemLocationFlagsComponent*> (rebuilt.get()), nullptr);
    EXPECT_EQ (watched.getComponent(), nullptr);
    // Put back on, so the deleted item below meets updatable cells with in-place updates allowed
    // and they must be replaced all the same.
    renderer->updateInPlace = true;

    // Once the item has left its database, every cell is blank and the old component is gone.
    item.deleteFromDatabase();

    for (const int column : {(int)ResultsCellRenderer::nameColumn, (int)ResultsCellRenderer::stateColumn,
                             (int)ResultsCellRenderer::sizeColumn, 1000})
    {
        // Made anew in each pass, because the call deletes it.
        auto* old = new RecordingUpdatable();
        juce::Component::SafePointer<juce::Component> oldWatch (old);
        std::unique_ptr<juce::Component> blank (
            renderer->refreshComponentForCell (item, column, old, false, nullptr, {}));

        // A blank cell is an empty component and not a null pointer, so the component of the
        // former row is replaced by something.
        ASSERT_NE (blank, nullptr);
        EXPECT_EQ (blank->getNumChildComponents(), 0);
        EXPECT_EQ (oldWatch.getComponent(), nullptr) << column;
    }

    std::unique_ptr<juce::Component> forNull (renderer->refreshComponentForCell (
        CloudItem(), ResultsCellRenderer::nameColumn, nullptr, false, nullptr, {}));
    EXPECT_NE (forNull, nullptr);
}

//==============================================================================
namespace
{
/** Counts the statements the calling thread's connection to a library starts while it lives. */
class LibraryStatementCounter
{
public:
    // Registers itself as the context of the trace callback, so the object has to stay at its
    // address while it is registered. A connection has one trace callback, so two counters on the
    // same connection would displace each other.
    explicit LibraryStatementCounter (LocalSampleDatabase& database)
        : handle (database.getDb().getConnection()->getHandle())
    {
        sqlite3_trace_v2 (
            handle, SQLITE_TRACE_STMT,
            [] (unsigned, void* context, void*, void* text)
            {
                // The lambda captures nothing, as it must to pass as a C function pointer; the
                // counter reaches it through the context argument.
                static_cast<LibraryStatementCounter*> (context)->texts.add (static_cast<const char*> (text));
                return 0;
            },
            this);
    }

    // An empty mask removes the callback. If it were left in place, the next statement would write
    // into a counter that no longer exists.
    ~LibraryStatementCounter() { sqlite3_trace_v2 (handle, 0, nullptr, nullptr); }

    juce::StringArray texts;

private:
    sqlite3* handle;
};

/** Everything the cells of one row read through the renderer, as text and images. */
struct CellReads
{
    // Texts and images are added in a fixed order, so two reads of one row can be compared entry
    // by entry.
    juce::StringArray texts;
    std::vector<juce::Image> images;
};

// Keeps the order of the tags as well as their counts, so rows that list the same tags in a
// different order count as different.
juce::String describeTags (const std::vector<TagEntry>& tags)
{
    juce::StringArray parts;

    for (const auto& tag : tags)
        parts.add (tag.tag.toDashedString() + "x" + juce::String (tag.count));

    return parts.joinIntoString (",");
}

juce::Image snapshotOf (juce::Component* component)
{
    if (component == nullptr)
        return {};

    // One fixed size for all cells, so that two snapshots of a column can differ only in what they
    // show.
    component->setBounds (0, 0, 180, 44);
    return component->createComponentSnapshot (component->getLocalBounds(), false);
}

// Goes through a row the way a view does: cell components first, then texts, then painted cells.
// No messages are delivered on the way, so the whole pass stays within one turn and a row
// prefetched before it remains held. A new kind of read in the cells should be added here, or the
// comparison below won't cover it.
CellReads readCells (ResultsCellRenderer& renderer, LocalSampleDatabase& library, const CloudItem& item)
{
    CellReads reads;
    auto& cache = *renderer.performanceCache;
    auto& texts = reads.texts;

    // What refreshes a row's cells first, as the view does.
    for (auto column : {ResultsCellRenderer::nameColumn, ResultsCellRenderer::stateColumn,
                        ResultsCellRenderer::favouriteColumn})
    {
        // No existing cell is passed, so each one is built new. It is owned here and deleted at
        // the end of the pass, after its snapshot has been taken.
        std::unique_ptr<juce::Component> cell (
            renderer.refreshComponentForCell (item, column, nullptr, false, nullptr, {}));

        // The casts tell which kind of cell came back. Blank cells match neither, so they add no
        // text and show up through their image alone.
        if (auto* name = dynamic_cast<Sv5NameAndTagsComponent*> (cell.get()))
            texts.add ("name cell: " + name->getNameComponent().getDisplayText() + " | " +
                       name->getNameComponent().getLabels().joinIntoString (","));

        if (auto* state = dynamic_cast<CloudItemLocationFlagsComponent*> (cell.get()))
            texts.add (juce::String ("state cell: ") +
                       (state->getDownloadButton() != nullptr ? "download " : "") +
                       (state->getPurchaseButton() != nullptr
                            ? "purchase " + juce::String (state->getPurchaseButton()->getPrice())
                            : juce::String()) +
                       (state->getPackOnlyButton() != nullptr
                            ? "pack " + juce::String (state->getPackOnlyButton()->getPrice())
                            : juce::String()));

        reads.images.push_back (snapshotOf (cell.get()));
    }

    cache.update (item);
    texts.add ("exists " + juce::String ((int)cache.existsInDatabase));
    texts.add ("tags " + describeTags (cache.tags));
    // Own tags have no counts, so they are given 0 to let the same description serve both lists.
    texts.add ("own tags " + describeTags (
                                 [&]
                                 {
                                     std::vector<TagEntry> own;
                                     for (const auto& tag : cache.ownTags)
                                         own.push_back ({tag, 0});
                                     return own;
                                 }()));
    texts.add ("measurements " + juce::String (cache.attributes[0]) + " " +
               juce::String (cache.attributes[5]));

    for (int column :
         {(int)ResultsCellRenderer::nameColumn, (int)ResultsCellRenderer::bpmColumn,
          (int)ResultsCellRenderer::keyColumn, (int)ResultsCellRenderer::firstStoredAttributeColumn,
          (int)ResultsCellRenderer::firstStoredAttributeColumn + 2,
          (int)ResultsCellRenderer::firstAudioAttributeColumn})
        texts.add ("column " + juce::String (column) + ": " + renderer.getCellText (item, column));

    // Reads each prefetched attribute as text, as a number and as stored or not, because an
    // attribute that is missing and one that is empty give the same text.
    for (const auto& name : CellRendererPerformanceCache::getPrefetchedAttributeNames())
        texts.add (name.toString() + ": " + cache.getAttributeText (item, name) + " / " +
                   juce::String (cache.getAttributeInt (item, name)) + " / " +
                   juce::String ((int)cache.hasStoredAttribute (item, name)));

    // Tempo is also read as a double with six decimals, so that rounding in one of the two ways of
    // reading would show.
    texts.add ("bpm: " + cache.getAttributeText (item, DatabaseIds::bpm) + " / " +
               juce::String (cache.getAttributeInt (item, DatabaseIds::bpm)) + " / " +
               juce::String (cache.getAttributeDouble (item, DatabaseIds::bpm), 6));
    texts.add ("in library " + juce::String ((int)cache.containsItem (&library, item)) + ", can download " +
               juce::String ((int)CloudItemLocationFlagsComponent::canDownloadItem (item, &library, &cache)));
    texts.add ("display " + CloudItemNameComponent::getDisplayTextFor (item, renderer) + " | " +
               CloudItemNameComponent::chooseLabels (item, cache.ownTags, renderer).joinIntoString (","));

    // The row object after the cells' refresh: what a refresh read.
    if (!item.isNull())
        texts.add ("row " + item.getName() + " " + juce::String ((juce::int64)item.getSyncFlag()) + " " +
                   item.getParentUuid().toDashedString() + " " + juce::String ((int)item.isDirectory()));

    for (auto column :
         {ResultsCellRenderer::nameColumn, ResultsCellRenderer::bpmColumn, ResultsCellRenderer::keyColumn,
          ResultsCellRenderer::allTagsColumn, ResultsCellRenderer::favouriteColumn,
          ResultsCellRenderer::stateColumn, ResultsCellRenderer::firstAudioAttributeColumn})
    {
        auto image = imagecheck::makeClearImage (200, 44);
        juce::Graphics g (image);
        renderer.paintCell (g, {0, 0, 200, 44}, item, column, false);
        reads.images.push_back (image);
    }

    return reads;
}
} // namespace

// Reads each row twice, once by itself and once after a prefetch along with other rows, and
// requires the same texts and images. The prefetch is there to save database reads, so for some
// rows it also checks that none are left to do.
TEST_F (CellRendererTest, RowsReadInBulkShowWhatSingleReadsShow)
{
    using F = CloudItemFlags;
    LocalSampleDatabase other{juce::File(), juce::File(), nullptr, false, nullptr, nullptr};

    // Uuids are random when made this way, so the ids can't clash. The row for goneId is not
    // stored here but by its own case, which deletes it again.
    const juce::Uuid fileId, folderId, goneId, foreignId;
    FastAttributes::ValueSet measurements{};
    measurements.fill (0.25);

    // The file, the folder and the foreign items as stored; their row objects are made before
    // a rename, so that the cells' refresh has something to read.
    ASSERT_TRUE (svtest::insertLibraryRow (library.getDb(), fileId, SpecialUuids::rootItem, "Before.wav",
                                           false, F::mask (F::USER_CONTENT), 120.5));
    ASSERT_TRUE (svtest::insertLibraryRow (library.getDb(), folderId, SpecialUuids::rootItem, "Kit", true));
    ASSERT_TRUE (svtest::insertLibraryRow (other.getDb(), foreignId, SpecialUuids::rootItem, "Shop.wav",
                                           false, F::mask (F::PURCHASABLE), 90.0));
    // Puts the file's uuid into the second database too, without tags or attributes. A record
    // looked up by uuid alone would give this twin the title and tags of the library's file.
    ASSERT_TRUE (svtest::insertLibraryRow (other.getDb(), fileId, SpecialUuids::rootItem, "Twin.wav", false));

    {
        auto file = CloudItem::forUuid (library, fileId);

        for (const auto& tag : {kickTag, cTag, SpecialUuids::minorKey})
            ASSERT_TRUE (file.assignTag (tag));

        file.setFastAttributes (measurements);
        ASSERT_TRUE (file.setAttribute ("title", "Shown title"));
        ASSERT_TRUE (file.setAttribute (DatabaseIds::addedDate,
                                        juce::String (rendererTestNow.toMilliseconds() - 1000)));
        ASSERT_TRUE (file.setAttribute (DatabaseIds::fingerprint, "abc123"));

        auto folder = CloudItem::forUuid (library, folderId);
        ASSERT_TRUE (folder.setAttribute (DatabaseIds::pinned, "1"));

        for (auto* name : {"One.wav", "Two.wav"})
            ASSERT_TRUE (addItem (name, false, 0, 0.0, folderId).assignTag (kickTag));

        auto foreign = CloudItem::forUuid (other, foreignId);
        ASSERT_TRUE (foreign.setAttribute (DatabaseIds::points, "250"));
        ASSERT_TRUE (foreign.assignTag (aTag));
    }

    struct Case
    {
        const char* name;
        // Called twice per case, because reading the cells brings an item's row object up to date.
        // An item used again would leave the second pass nothing to refresh.
        std::function<CloudItem()> make;
        // False only leaves the statements unchecked; it doesn't require that there are some.
        bool readsNothingAfterBulk;
    };

    // Each case makes its item anew, its row object read before the row changes under it.
    const auto renamed = [] (const juce::Uuid& uuid, LocalSampleDatabase& database, const juce::String& name)
    {
        // Writes to the table directly and not through an item, so an item made earlier keeps the
        // name it has already read.
        const auto rename = [&] (const juce::String& newName)
        {
            auto* statement = database.getDb().prepare ("UPDATE clouditems SET name = ? WHERE itemuuid = ?");
            StatementResetter resetter (statement);
            statement->bindText (1, newName);
            statement->bindUuid (2, uuid);
            EXPECT_TRUE (statement->step());
        };

        // Sets the starting name again first, because the pass before left the row with "
        // (renamed)" at its end. The item is made between the two updates: it has read
        // "Before.wav" while the table holds "Before.wav (renamed)".
        rename (name);
        auto item = CloudItem::forUuid (database, uuid);
        rename (name + " (renamed)");
        return item;
    };

    const Case cases[] = {
        {"file", [&] { return renamed (fileId, library, "Before.wav"); }, true},
        {"folder", [&] { return renamed (folderId, library, "Kit"); }, false},
        {"deleted item",
         [&]
         {
             // Stored again on each call, since the same call deletes the row further down. The
             // item is left pointing at a row that has gone.
             EXPECT_TRUE (svtest::insertLibraryRow (library.getDb(), goneId, SpecialUuids::rootItem,
                                                    "Gone.wav", false));
             auto item = CloudItem::forUuid (library, goneId);
             auto* statement = library.getDb().prepare ("DELETE FROM clouditems WHERE itemuuid = ?");
             StatementResetter resetter (statement);
             statement->bindUuid (1, goneId);
             EXPECT_TRUE (statement->step());
             return item;
         },
         false},
        {"item of another database", [&] { return renamed (foreignId, other, "Shop.wav"); }, false},
        {"same uuid in another database", [&] { return renamed (fileId, other, "Twin.wav"); }, false},
        {"null item", [] { return CloudItem(); }, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // One read alone, as an item that was not prefetched is read.
        svtest::deliverPendingMessages();
        // Follows a delivery of messages, so nothing held from the case before can stand in for
        // the single read.
        const auto single = readCells (*renderer, library, c.make());

        // The same row among others, read in bulk first.
        svtest::deliverPendingMessages();
        auto item = c.make();
        // The list also contains what a view may well pass: a folder, a row of another database
        // and a null item. In the folder, foreign and null cases the item is in the list twice, so
        // repeats must do no harm.
        renderer->performanceCache->prefetch ({CloudItem::forUuid (library, folderId), item,
                                               CloudItem::forUuid (other, foreignId), CloudItem()});
        EXPECT_TRUE (renderer->performanceCache->holds (item));

        // Starts after the prefetch, so its own statements are not counted, and it watches the
        // library's connection alone and not that of the other database.
        LibraryStatementCounter statements (library);
        const auto bulk = readCells (*renderer, library, item);

        // Joined into one string so that a failure prints all lines of the row and shows which of
        // them differ.
        EXPECT_EQ (bulk.texts.joinIntoString ("\n"), single.texts.joinIntoString ("\n"));
        // Must stop the test on a mismatch, because the loop below uses one size to index both
        // lists.
        ASSERT_EQ (bulk.images.size(), single.images.size());

        // Two invalid images, as a missing component gives on both sides, count as equal and are
        // skipped.
        for (size_t i = 0; i < bulk.images.size(); ++i)
            if (single.images[i].isValid() || bulk.images[i].isValid())
            {
                EXPECT_TRUE (imagecheck::imagesAreEqual (bulk.images[i], single.images[i])) << "image " << i;
            }

        if (c.readsNothingAfterBulk)
        {
            EXPECT_TRUE (statements.texts.isEmpty()) << statements.texts.joinIntoString ("\n");
        }
    }
}
