// The library check page (SvDatabaseValidator): its report for a healthy and a damaged library,
// the file-name progress beside problem lines, stopping during a long statement, and a look at
// it on screen.

#include "maintenance_pages_fixture.h"
#include <ui/desktop_snapshot.h>

#include <browser/view_stack_harness.h>
#include <database/local_sample_database_schema.h>
#include <maintenance/sv_database_validator.h>

#include <algorithm>

namespace
{
class DatabaseValidatorTest : public svmaintenancetest::MaintenanceFixture
{
protected:
    /** What the browser's "Run diagnostics" does. */
    SvDatabaseValidator* runDiagnostics()
    {
        auto* page = new SvDatabaseValidator (services, &stack);

        if (!stack.addLayer (page, true))
            return nullptr;

        page->startThread();
        return page;
    }

    /** Runs a check to its end and answers its report. */
    juce::StringArray check()
    {
        auto* page = runDiagnostics();
        EXPECT_TRUE (page->waitForThreadToExit (20000));
        return page->getLines();
    }

    /** Success when the lines hold the expected ones in this order (others may come between). */
    static ::testing::AssertionResult holdsInOrder (const juce::StringArray& lines,
                                                    const juce::StringArray& expected)
    {
        int next = 0;

        for (const auto& wanted : expected)
        {
            const auto found = lines.indexOf (wanted, false, next);

            if (found < 0)
                return ::testing::AssertionFailure() << "missing, or out of order: \"" << wanted << "\" in\n"
                                                     << lines.joinIntoString ("\n");
            next = found + 1;
        }

        return ::testing::AssertionSuccess();
    }

    /** The library's rows without the keys a healthy library has, so a damaged one can be made. */
    void dropKeys()
    {
        execute ("ALTER TABLE CLOUDITEMS RENAME TO old_items");
        execute ("CREATE TABLE CLOUDITEMS (name TEXT, bpm REAL, parentuuid BLOB, itemuuid BLOB, isDirectory "
                 "INTEGER, syncFlag INTEGER)");
        execute ("INSERT INTO CLOUDITEMS SELECT name, bpm, parentuuid, itemuuid, isDirectory, syncFlag FROM "
                 "old_items");
        execute ("DROP TABLE old_items");
        execute ("ALTER TABLE TagIdMap RENAME TO old_tag_ids");
        execute ("CREATE TABLE TagIdMap (tagId INTEGER, taguuid BLOB)");
        execute ("DROP TABLE old_tag_ids");
    }

    void mapTag (juce::int64 id, const juce::Uuid& uuid)
    {
        auto* statement = library.getDb().prepare ("INSERT INTO TagIdMap (tagId, taguuid) VALUES (?, ?)");
        StatementResetter resetter (statement);
        statement->bindInt64 (1, id);
        statement->bindUuid (2, uuid);
        EXPECT_TRUE (statement->step()) << statement->errorText;
    }

    void assignTag (juce::int64 id, const juce::Uuid& item)
    {
        auto* statement =
            library.getDb().prepare ("INSERT INTO AssignedTags (tagId, itemrowId) VALUES (?, ?)");
        StatementResetter resetter (statement);
        statement->bindInt64 (1, id);
        statement->bindInt64 (2, CloudItem::forUuid (library, item).getRowId());
        EXPECT_TRUE (statement->step()) << statement->errorText;
    }

    juce::StringArray catalogueLines() const { return tags.checkConsistency(); }

    const juce::Uuid drums;
    const juce::Uuid root = SpecialUuids::rootItem;
    svtest::ViewStackHarness pages;
    ViewStack& stack = pages.stack;
};
} // namespace

TEST_F (DatabaseValidatorTest, HealthyLibraryGivesOnlyTheHeadings)
{
    addCatalogueTag (drums, "Drums");
    const auto loops = addItem ("Loops", root, true);
    const auto kick = addItem ("kick.wav", loops);
    addItem ("snare.wav", loops);
    mapTag (1, drums);
    assignTag (1, kick);

    auto expected = catalogueLines();
    expected.addArray ({"checking database integrity", "ok", "item count 4", "loading folders",
                        "checking items", "checking file names", "wait...",
                        "checking all tags assigned to items are in our list of tags",
                        "checking TagIdMap table", "completed"});

    EXPECT_EQ (check(), expected);
}

TEST_F (DatabaseValidatorTest, DamagedLibraryIsReportedLineByLine)
{
    addCatalogueTag (drums, "Drums");
    dropKeys();

    const juce::Uuid twice, stranger, unknownTag;
    addItem ("Loops", root, true, 0, twice);
    addItem ("Loops again", root, true, 0, twice);
    const auto kick = addItem ("kick.wav", twice);
    const auto lost = addItem ("lost.wav", stranger);

    for (const auto* name : {"aux", "aux.wav", "con1", "ends.", "pipe|name"})
        addItem (name, twice);

    mapTag (1, drums);
    mapTag (1, drums);
    mapTag (7, unknownTag);
    mapTag (-3, juce::Uuid::null());
    assignTag (-1, kick);
    assignTag (1, kick);
    assignTag (7, kick);

    const auto lines = check();
    const auto dashed = [] (const juce::Uuid& u) { return u.toDashedString(); };

    EXPECT_TRUE (holdsInOrder (
        lines,
        {"loading folders", "a duplicate folder uuid was returned " + dashed (twice), "checking items",
         "is an orphan - has no parent and is not the root item: lost.wav " + dashed (lost),
         "checking file names", "filename will not be valid on windows aux",
         "filename will not be valid on windows ends.", "filename will not be valid on windows pipe|name",
         "checking all tags assigned to items are in our list of tags",
         "a tag has a problematic id of -1 in the AssignedTags table",
         "invalid tagId -1 is not mapped to a tag uuid in TagIdMap.",
         "invalid tag " + dashed (unknownTag) + " is in use", "checking TagIdMap table",
         "error: duplicate id of 1", "error: duplicate uuid of " + dashed (drums),
         "note: (this is not an error) unused entry for uuid " + dashed (unknownTag), "error: found id of -3",
         "error: found null uuid for id -3", "completed"}));

    for (const auto* accepted : {"aux.wav", "con1"})
        EXPECT_FALSE (lines.contains (juce::String ("filename will not be valid on windows ") + accepted));

    EXPECT_EQ (
        std::count (lines.begin(), lines.end(), "a duplicate folder uuid was returned " + dashed (twice)), 1)
        << "one line for one duplicate";
}

TEST_F (DatabaseValidatorTest, ProblemNamesSurviveTheProgressLine)
{
    {
        ScopedTransaction transaction (library.getDb());

        for (int i = 1; i < 2500; ++i)
            addItem (i == 1500 ? juce::String ("bad?name") : "file " + juce::String (i), root);
    }

    const auto lines = check();
    EXPECT_TRUE (holdsInOrder (lines, {"checking file names", "checked 2000 items",
                                       "filename will not be valid on windows bad?name",
                                       "checking all tags assigned to items are in our list of tags"}));
    EXPECT_FALSE (lines.contains ("wait...")) << "the progress replaces its own line";
}

TEST_F (DatabaseValidatorTest, StoppingInterruptsALongIntegrityCheck)
{
    // Enough rows, with their indexes, that checking the file takes far longer than the wait
    // below.
    execute ("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400000) "
             "INSERT INTO CLOUDITEMS (name, bpm, parentuuid, itemuuid, isDirectory, syncFlag) "
             "SELECT 'file ' || i, 120, randomblob(16), randomblob(16), 0, 0 FROM n");

    auto* page = runDiagnostics();
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return page->getLines().contains ("checking database integrity"); }));
    juce::Thread::sleep (100); // the check is under way now

    ASSERT_TRUE (page->stopThread (20000));
    const auto lines = page->getLines();
    EXPECT_FALSE (lines.contains ("ok")) << "the integrity check was cut short";
    EXPECT_EQ (lines[lines.size() - 1], "completed");
}

TEST_F (DatabaseValidatorTest, RowMenuOpensWithoutWaitingAndCopies)
{
    auto* page = runDiagnostics();
    ASSERT_TRUE (page->waitForThreadToExit (20000));
    page->setSize (600, 400);
    const auto lines = page->getLines();

    // A menu shown with a modal loop would not return here until the user chose.
    page->listBoxItemClicked (1, svmaintenancetest::rightClickOn (*page));
    EXPECT_TRUE (svtest::pumpMessagesUntil ([] { return juce::PopupMenu::dismissAllActiveMenus(); }));

    page->menuItemChosen (1, 1);
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), lines[1]);

    page->menuItemChosen (lines.size(), 1); // no such line: the clipboard keeps what it had
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), lines[1]);

    page->menuItemChosen (0, 2);
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), lines.joinIntoString ("\n"));
}

TEST_F (DatabaseValidatorTest, CancelClosesThePage)
{
    auto* page = runDiagnostics();
    ASSERT_EQ (stack.getNumLayers(), 1);
    EXPECT_EQ (page->getTitle(), "Database Validator");

    page->cancel();
    EXPECT_EQ (stack.getNumLayers(), 0);
}

TEST_F (DatabaseValidatorTest, PageOnScreenShowsItsLines)
{
    addCatalogueTag (drums, "Drums");
    const auto loops = addItem ("Loops", root, true);
    addItem ("aux", loops);
    addItem ("lost.wav", juce::Uuid());

    auto* page = runDiagnostics();
    ASSERT_TRUE (page->waitForThreadToExit (20000));
    svtest::pumpMessagesFor (50);

    stack.setSize (760, 560);
    const auto image = svtest::snapshotOnDesktop (stack, "database_validator.png");
    ASSERT_TRUE (image.isValid());

    const auto lines = page->getLines();
    const auto inked = svmaintenancetest::findInkedRows (image, 5, 22, lines.size());
    ASSERT_GE (inked.size(), 12u) << "the lines fit above the buttons";
    EXPECT_TRUE (std::all_of (inked.begin(), inked.end(), [] (bool b) { return b; }));
}
