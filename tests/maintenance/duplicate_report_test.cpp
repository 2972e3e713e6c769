// The duplicate report page (SvDuplicateReport): its rows for the library's duplicate cases, how
// it is opened and filled in the page stack, its menu, and a look at it on screen.

#include "maintenance_pages_fixture.h"
#include <ui/desktop_snapshot.h>

#include <browser/view_stack_harness.h>
#include <database/sv_database_ids.h>
#include <database/sv_duplicate_item_cache.h>
#include <maintenance/sv_duplicate_report.h>

namespace
{
using Row = SvDuplicateReport::Row;

// A file with this bit or the next one is reported as "User Item"; a file with flags 0 is reported
// as "From Shop".
constexpr juce::uint64 userContent = 1ull << 8;
constexpr juce::uint64 cloudStorage = 1ull << 15;

// The tests reach the report in two ways. report() waits for a finder run and builds the rows
// directly, while findDuplicates() opens the page and lets it search by itself, so its rows appear
// only after messages have been pumped.
class DuplicateReportTest : public svmaintenancetest::MaintenanceFixture
{
protected:
    /** A file with a fingerprint and a size in bytes. */
    juce::Uuid addFile (const juce::String& name, juce::uint64 flags, const juce::String& fingerprint,
                        juce::int64 size)
    {
        // The row has to exist before the attributes are set, because setAttribute() looks up its
        // row id by this uuid.
        const auto uuid = addItem (name, {}, false, flags);
        setAttribute (uuid, DatabaseIds::fingerprint, fingerprint);
        setAttribute (uuid, DatabaseIds::fileSize, size);
        return uuid;
    }

    /** Runs the finder and answers the report it gives. */
    std::vector<Row> report()
    {
        juce::WaitableEvent finished;
        // The wait below blocks this thread without handling messages, so the callback has to
        // arrive on another thread.
        library.getDuplicates().requestDuplicates ([&finished] { finished.signal(); });
        EXPECT_TRUE (finished.wait (20000));
        return SvDuplicateReport::buildRows (library, library.getDuplicates());
    }

    /** What the browser's "Find duplicates" does. */
    void findDuplicates()
    {
        // When the page is already open, showing it is enough: no second page is made and no new
        // search starts.
        if (stack.showLayerNamed ("Duplicate Report") != nullptr)
            return;

        auto* page = new SvDuplicateReport (services, &stack);

        // The search starts only once the stack has accepted the page; after a refusal the page is
        // not touched again.
        if (stack.addLayer (page, true))
            page->startSearch();
    }

    // Null when no layer is open or the current one is another kind of page.
    SvDuplicateReport* reportPage() { return dynamic_cast<SvDuplicateReport*> (stack.getCurrentLayer()); }

    // Drops the uuids, so that whole reports can be compared as plain text.
    static std::vector<juce::String> texts (const std::vector<Row>& rows)
    {
        std::vector<juce::String> result;

        for (const auto& row : rows)
            result.push_back (row.text);

        return result;
    }

    // The item total is numGroups * 2, so this fits only libraries where each duplicate group has
    // exactly two files: 5 groups give 10 items. The trailing spaces are part of the expected
    // text.
    static std::vector<juce::String> summary (int numGroups, const std::vector<juce::String>& findings,
                                              const std::vector<juce::String>& groups = {})
    {
        std::vector<juce::String> rows{
            "A total of " + juce::String (numGroups) + " Samples have one or more duplicates. ",
            "In total, there are " + juce::String (numGroups * 2) + " Non unique items in the user library. ",
            "", "The following analysis is only of those items over 200K.", ""};
        rows.insert (rows.end(), findings.begin(), findings.end());
        rows.push_back ("All items over the size of 200k");
        rows.push_back ("-----------------------------");
        rows.insert (rows.end(), groups.begin(), groups.end());
        return rows;
    }

    /** Groups that the report never lists: shop items only, too small as judged by the first
        item (exactly 200 KiB is too small, whatever the others), a small cloud-storage pair.
    */
    void addUnlistedGroups()
    {
        addFile ("shop1.wav", 0, "cccc", 900000);
        addFile ("shop2.wav", 0, "cccc", 900000);
        // 200 * 1024 = 204800, exactly the limit. This file has to come first in its group: with
        // edge2.wav first, 999999 would be over the limit and the group would be listed.
        addFile ("edge1.wav", userContent, "dddd", 204800);
        addFile ("edge2.wav", userContent, "dddd", 999999);
        addFile ("small1.wav", cloudStorage, "eeee", 1000);
        addFile ("small2.wav", cloudStorage, "eeee", 1000);
    }

    // Declared before the reference that is bound to its member. As members of the derived class,
    // both go before the library and bus of the base, so a page still open at the end of a test is
    // destroyed while those exist.
    svtest::ViewStackHarness pages;
    ViewStack& stack = pages.stack;
};
} // namespace

TEST_F (DuplicateReportTest, NoDuplicatesGivesOneRow)
{
    addFile ("one.wav", userContent, "aaaa", 300000);
    addFile ("two.wav", userContent, "bbbb", 300000);

    // Equal sizes alone do not make duplicates, and without a group the whole summary block is
    // replaced by this single row.
    EXPECT_EQ (texts (report()), std::vector<juce::String>{"No Duplicates Found."});
}

TEST_F (DuplicateReportTest, GroupsWithoutUserItemsOverTheSizeAreNotListed)
{
    addUnlistedGroups();
    addFile ("shop3.wav", 0, "ffff", 900000);
    addFile ("shop4.wav", 0, "ffff", 900000);

    // Groups cccc, dddd, eeee and ffff still count in the totals (4 groups, 8 items), although
    // none of them is listed.
    EXPECT_EQ (texts (report()), summary (4, {"No Duplication Within UserContent "}));
}

TEST_F (DuplicateReportTest, UserGroupsAreListedWithEachItemMarked)
{
    const auto user1 = addFile ("u1.wav", userContent, "aaaa", 300000);
    const auto shop1 = addFile ("s1.wav", 0, "aaaa", 300000);
    const auto user2 = addFile ("u2.wav", userContent, "bbbb", 500000);
    // Only 100 bytes, yet listed, because u2.wav comes first in the group and its 500000 bytes
    // decide for both.
    const auto user3 = addFile ("u3.wav", cloudStorage, "bbbb", 100);
    addUnlistedGroups();

    const auto rows = report();
    // Five groups are counted, the two here and three unlisted ones. Group aaaa pairs a user file
    // with a shop file and group bbbb two user files, which gives one for each finding.
    EXPECT_EQ (texts (rows),
               summary (5,
                        {"Duplication in User Content: ", "1 User items that duplicate a shop bought item. ",
                         "There are 1 samples that are duplicated within the user library."},
                        {"Duplicate Fingerprint: aaaa", " - User Item - u1.wav", " - From Shop - s1.wav",
                         "Duplicate Fingerprint: bbbb", " - User Item - u2.wav", " - User Item - u3.wav"}));

    // Item rows carry their item; headings and totals none.
    std::vector<juce::Uuid> uuids;

    for (const auto& row : rows)
        if (!row.uuid.isNull())
            uuids.push_back (row.uuid);

    EXPECT_EQ (uuids, (std::vector<juce::Uuid>{user1, shop1, user2, user3}));
}

//==============================================================================
TEST_F (DuplicateReportTest, PageFillsOnceAndIsOpenedOnlyOnce)
{
    addFile ("u1.wav", userContent, "aaaa", 300000);
    addFile ("s1.wav", 0, "aaaa", 300000);

    findDuplicates();
    auto* page = reportPage();
    ASSERT_NE (page, nullptr);
    EXPECT_EQ (page->getTitle(), "Duplicate Finder");
    EXPECT_EQ (page->getName(), "Duplicate Report");

    // A later request is answered after the page's; until this thread handles its messages,
    // the page must not have been touched by the finder's thread.
    juce::WaitableEvent answered;
    library.getDuplicates().requestDuplicates ([&answered] { answered.signal(); });
    ASSERT_TRUE (answered.wait (20000));
    EXPECT_EQ (page->getNumRows(), 0) << "rows reach the page only on the message thread";

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return page->getNumRows() > 0; }));
    EXPECT_EQ (texts (page->getRows()),
               texts (SvDuplicateReport::buildRows (library, library.getDuplicates())));

    findDuplicates();
    EXPECT_EQ (stack.getNumLayers(), 1) << "a second use brings the open page forward";
    EXPECT_EQ (reportPage(), page);
}

TEST_F (DuplicateReportTest, PageClosedBeforeItsRunEndsIsLeftAlone)
{
    // The 200 pairs lengthen the run, so the page is likely to close while it is going on. If the
    // run ends sooner, its rows still wait for the message thread, which is pumped only further
    // down.
    for (int i = 0; i < 200; ++i)
    {
        addFile ("a" + juce::String (i), userContent, "fp" + juce::String (i), 300000);
        addFile ("b" + juce::String (i), userContent, "fp" + juce::String (i), 300000);
    }

    findDuplicates();
    stack.removeLayer (stack.getCurrentLayer());

    // The run ends and its rows are handed over to a page that is gone.
    juce::WaitableEvent later;
    // Requests are answered in order, so once this one is answered the closed page's run is over
    // too.
    library.getDuplicates().requestDuplicates ([&later] { later.signal(); });
    ASSERT_TRUE (later.wait (20000));
    svtest::pumpMessagesFor (100);
    EXPECT_EQ (stack.getNumLayers(), 0);
}

TEST_F (DuplicateReportTest, MenuOffersTheItemOnlyOnItemRowsAndShowsIt)
{
    const auto user1 = addFile ("u1.wav", userContent, "aaaa", 300000);
    addFile ("s1.wav", 0, "aaaa", 300000);

    findDuplicates();
    auto* page = reportPage();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return page->getNumRows() > 0; }));

    const auto rows = page->getRows();
    const auto itemRow =
        (int)(std::find_if (rows.begin(), rows.end(), [&] (const Row& r) { return r.uuid == user1; }) -
              rows.begin());
    // A failed search gives rows.size() as the index, which would be out of range in the lookups
    // below.
    ASSERT_LT (itemRow, (int)rows.size());

    auto menuIds = [&] (int row)
    {
        std::vector<int> ids;
        // Kept in a local because the iterator refers to the menu while it walks it.
        const auto menu = page->makeMenuForRow (row);

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            ids.push_back (it.getItem().itemID);

        return ids;
    };

    EXPECT_EQ (menuIds (0), (std::vector<int>{2, 3})) << "a summary row names no item";
    EXPECT_EQ (menuIds (itemRow), (std::vector<int>{1, 2, 3}));
    // A row past the end leaves only the entry that copies the whole report.
    EXPECT_EQ (menuIds (10000), (std::vector<int>{3}));

    // A menu shown with a modal loop would not return here until the user chose.
    page->setSize (600, 400);
    page->listBoxItemClicked (itemRow, svmaintenancetest::rightClickOn (*page));
    // The call answers true only if a menu was open, so this both proves that the click showed one
    // and closes it.
    EXPECT_TRUE (svtest::pumpMessagesUntil ([] { return juce::PopupMenu::dismissAllActiveMenus(); }));

    page->menuItemChosen (itemRow, 2);
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), rows[(size_t)itemRow].text);
    page->menuItemChosen (itemRow, 3);
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard().upToFirstOccurrenceOf ("\n", false, false),
               rows[0].text);

    // A default-made juce::Uuid is random, not null; with one, the wait for the handler would end
    // at once.
    auto shown = juce::Uuid::null();
    SimpleHandler<SvDuplicateReport::ShowItemInLibrary> onShow{bus, [&] (const juce::Uuid& item)
                                                               { shown = item; }};

    page->menuItemChosen (0, 1); // a heading: nothing to show, the page stays
    EXPECT_EQ (stack.getNumLayers(), 1);

    // The page is gone after this call, so the page pointer must not be used below.
    page->menuItemChosen (itemRow, 1);
    EXPECT_EQ (stack.getNumLayers(), 0) << "the page leaves the stack";
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !shown.isNull(); }));
    EXPECT_EQ (shown, user1);
}

TEST_F (DuplicateReportTest, PageOnScreenShowsItsRows)
{
    const juce::String fingerprints[] = {"aaaa", "bbbb"};

    for (const auto& fingerprint : fingerprints)
    {
        addFile ("user " + fingerprint + ".wav", userContent, fingerprint, 300000);
        addFile ("shop " + fingerprint + ".wav", 0, fingerprint, 300000);
    }

    findDuplicates();
    auto* page = reportPage();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return page->getNumRows() > 0; }));

    stack.setSize (700, 520);
    const auto image = svtest::snapshotOnDesktop (stack, "duplicate_report.png");
    ASSERT_TRUE (image.isValid());

    // Rows without text must show no ink. The report starts with two totals, a blank, a sentence
    // and a blank, so this begins true, true, false, true, false.
    std::vector<bool> expected;

    for (const auto& row : page->getRows())
        expected.push_back (row.text.isNotEmpty());

    // With the list starting at 5 and rows 22 high, an image 520 pixels high holds 23 whole rows
    // (5 + 23 * 22 = 511).
    const auto inked = svmaintenancetest::findInkedRows (image, 5, 22, (int)expected.size());
    ASSERT_GE (inked.size(), 15u) << "the rows fit the page";
    // The scan stops at the first row that does not fit and never returns more rows than asked
    // for, so this can only shorten the list.
    expected.resize (inked.size());
    EXPECT_EQ (inked, expected);
}
