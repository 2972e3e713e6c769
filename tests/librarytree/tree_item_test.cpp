/*
 * Checks how SvTreeItem rows mirror a library's entries: the tests fill folders and files below a
 * top entry, open the row that stands for it and compare the names, order and identity of its
 * sub-items. The fixture keeps one host, one top entry and one root row, and the host's view works
 * on that row without owning it. Changes to the library reach the rows when a test calls
 * cloudItemChanged or refreshSubItems, while header clicks, child counts and analysis requests
 * arrive through the message loop, so those tests pump messages before they look.
 */
#include "library_tree_test_fixture.h"

#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>
#include <database/sv_child_info_cache.h>

#include <database/sv_child_info_cache.h>
#include <foundation/sv_thread_pool.h>
#include <usercontent/sv_uc_queue.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <functional>
#include <map>

namespace
{
using librarytreetest::LibraryFixture;
using librarytreetest::TestTreeHost;

class TreeItemFixture : public LibraryFixture
{
protected:
    void SetUp() override
    {
        // Set before the host is constructed from services, so that the host and its rows work
        // with this fixture's own options file from the start.
        services.appOptions = &options;
        host = std::make_unique<TestTreeHost> (services);
        top = addFolder ("Library");
        root = std::make_unique<SvTreeItem> (top, nullptr, *host);
        host->view.setRootItem (root.get());
    }

    void TearDown() override
    {
        // The order is the reverse of SetUp: the view lets go of the row before the row is
        // destroyed, and the row goes before the host it was constructed with. Otherwise the view
        // or the row would be left pointing at a destroyed object.
        host->view.setRootItem (nullptr);
        root.reset();
        host.reset();
    }

    /** The sub-item showing the entry named so, or null. */
    static SvTreeItem* childNamed (const FastTreeViewItem& parent, const juce::String& name)
    {
        // Looks one level down only, so a closed parent without sub-items gives null. Rows of
        // another type are skipped by the cast, and of two rows with the same name the upper one
        // is returned.
        for (int i = 0; i < parent.getNumSubItems(); ++i)
            if (auto* item = dynamic_cast<SvTreeItem*> (parent.getSubItem (i)); item != nullptr && item->getItem().getName() == name)
                return item;

        return nullptr;
    }

    // Must stay declared before options, whose file path is built from it; members are also
    // destroyed in reverse order, so the folder outlives the options.
    svtest::TempFolder folder;
    zel::AppOptions options{folder / "app_options.xml"};
    std::unique_ptr<TestTreeHost> host;
    CloudItem top;
    std::unique_ptr<SvTreeItem> root;
};

TEST_F (TreeItemFixture, ReadsChildrenSortedOnOpenAndDropsThemOnClose)
{
    // Neither the order of adding nor a plain text comparison gives the expected list: as text
    // "track10" comes before "track2", but the numbers are compared as 2 and 10, and the folder
    // leads although it is added last and starts with Z.
    addFile ("track10.wav", top.getUuid());
    addFile ("track2.wav", top.getUuid());
    addFolder ("Zeta", top.getUuid());

    EXPECT_EQ (root->getNumSubItems(), 0);
    root->setOpen (true);
    EXPECT_EQ (namesOf (*root), (std::vector<juce::String>{"Zeta", "track2.wav", "track10.wav"}));

    root->setOpen (false);
    EXPECT_EQ (root->getNumSubItems(), 0);

    // A change of a closed folder's children reads nothing.
    addFile ("new.wav", top.getUuid());
    root->cloudItemChanged (2);
    EXPECT_EQ (root->getNumSubItems(), 0);
}

TEST_F (TreeItemFixture, ChildrenOpenInOrderWhateverOrderTheirRowsComeIn)
{
    // The rows come in the order they were added. A list found in order already is kept as it
    // is, so the cases are lists in order, out of order only at the start or the end, and
    // reversed; a folder sorts before the files in each.
    const std::vector<juce::String> sorted{"Folder", "a 2.wav", "a 10.wav", "b.wav", "B1.wav", "c.wav"};
    // Each inner list holds indexes into sorted, in the order the rows are added. For example {1,
    // 0, 2, 3, 4, 5} adds "a 2.wav" before "Folder", and the last list adds "b.wav" before "a
    // 10.wav", which puts the disorder in the middle. Index 0 is the only folder, so the loop
    // below treats it apart.
    const std::vector<std::vector<int>> rowOrders{
        {0, 1, 2, 3, 4, 5}, {1, 0, 2, 3, 4, 5}, {0, 1, 2, 3, 5, 4}, {5, 4, 3, 2, 1, 0}, {0, 1, 3, 2, 4, 5}};

    for (size_t c = 0; c < rowOrders.size(); ++c)
    {
        // The case folders are siblings below top, so opening the root once shows all five, and
        // each is then opened by its own number.
        auto parent = addFolder ("case " + juce::String ((int)c), top.getUuid());

        for (const auto index : rowOrders[c])
        {
            if (index == 0)
                addFolder (sorted[0], parent.getUuid());
            else
                addFile (sorted[(size_t)index], parent.getUuid());
        }
    }

    root->setOpen (true);

    for (size_t c = 0; c < rowOrders.size(); ++c)
    {
        auto* folderItem = childNamed (*root, "case " + juce::String ((int)c));
        ASSERT_NE (folderItem, nullptr);
        folderItem->setOpen (true);
        EXPECT_EQ (namesOf (*folderItem), sorted) << "case " << c;

        folderItem->sortSubItems (false); // what a library change does after the refresh
        EXPECT_EQ (namesOf (*folderItem), sorted) << "case " << c << ", sorted again";
    }
}

TEST_F (TreeItemFixture, RefreshAppliesOnlyTheDifference)
{
    auto other = addFolder ("Other");
    auto b = addFile ("b.wav", top.getUuid());
    auto d = addFile ("d.wav", top.getUuid());
    auto f = addFile ("f.wav", top.getUuid());
    auto sub = addFolder ("Sub", top.getUuid());
    addFile ("inner.wav", sub.getUuid());

    struct Case
    {
        const char* description;
        std::function<void()> change;
        std::vector<juce::String> expected;
        std::vector<juce::String> kept; // rows that must be the same objects afterwards
    };

    // The cases run in this order on one tree, each starting from what the one before left. The
    // "a.wav" added by the first is still expected in the last, and "d.wav", removed by the
    // second, stays away, so moving or inserting a case means adjusting the expected lists after
    // it.
    const Case cases[] = {
        {"added files are merged into their sorted places",
         [&]
         {
             // The names are added out of order and land in different places: "a.wav" before the
             // first file, "c.wav" and "e.wav" in gaps between kept rows, "g.wav" after the last.
             for (auto* name : {"g.wav", "a.wav", "e.wav", "c.wav"})
                 addFile (name, top.getUuid());
         },
         {"Sub", "a.wav", "b.wav", "c.wav", "d.wav", "e.wav", "f.wav", "g.wav"},
         {"Sub", "b.wav", "d.wav", "f.wav"}},
        {"removed entries go", [&] { d.deleteFromDatabase(); },
         {"Sub", "a.wav", "b.wav", "c.wav", "e.wav", "f.wav", "g.wav"}, {"Sub", "b.wav", "f.wav"}},
        {"a renamed entry keeps its row", [&] { ASSERT_TRUE (b.setName ("bb.wav")); },
         {"Sub", "a.wav", "bb.wav", "c.wav", "e.wav", "f.wav", "g.wav"}, {"Sub", "bb.wav", "f.wav"}},
        {"a moved entry leaves", [&] { ASSERT_TRUE (f.setParent (other.getUuid())); },
         {"Sub", "a.wav", "bb.wav", "c.wav", "e.wav", "g.wav"}, {"Sub", "bb.wav"}},
    };

    root->setOpen (true);
    // The root has four children here, so "Sub" does not open along with it as an only child would
    // and has to be opened by hand.
    childNamed (*root, "Sub")->setOpen (true);
    childNamed (*root, "Sub")->setSelected (true, true);

    for (const auto& c : cases)
    {
        // Taken anew for each case and keyed by uuid, not by name: the third case turns "b.wav"
        // into "bb.wav", and a lookup by name would no longer find the old row.
        std::map<juce::Uuid, int> before; // row identities by entry

        for (int i = 0; i < root->getNumSubItems(); ++i)
            before[dynamic_cast<SvTreeItem*> (root->getSubItem (i))->getItem().getUuid()] = root->getSubItem (i)->getUid();

        c.change();
        root->cloudItemChanged (2);

        // The rows' records are reloaded by their components when the entries change.
        for (int i = 0; i < root->getNumSubItems(); ++i)
            dynamic_cast<SvTreeItem*> (root->getSubItem (i))->getItem().refresh();

        EXPECT_EQ (namesOf (*root), c.expected) << c.description;

        for (const auto& name : c.kept)
        {
            auto* row = childNamed (*root, name);
            ASSERT_NE (row, nullptr) << c.description << ": " << name;
            // The map gives 0 for an entry that had no row before the change, so a case may list
            // in kept only names whose entries were already shown.
            EXPECT_EQ (row->getUid(), before[row->getItem().getUuid()]) << c.description << ": " << name;
        }

        // The open, selected sub-folder survives every change with its own sub-items.
        auto* kept = childNamed (*root, "Sub");
        ASSERT_NE (kept, nullptr) << c.description;
        EXPECT_TRUE (kept->isOpen() && kept->isSelected()) << c.description;
        EXPECT_EQ (namesOf (*kept), std::vector<juce::String>{"inner.wav"}) << c.description;
        EXPECT_EQ (root->countSelectedItems(), 1) << c.description;
    }
}

TEST_F (TreeItemFixture, AChainOfSingleFoldersOpensAtOnce)
{
    auto a = addFolder ("A", top.getUuid());
    auto b = addFolder ("B", a.getUuid());
    addFolder ("C", b.getUuid());
    addFile ("c.wav", b.getUuid());

    root->setOpen (true); // one child: A opens too, whose only child B opens as well
    auto* itemA = childNamed (*root, "A");
    ASSERT_NE (itemA, nullptr);
    auto* itemB = childNamed (*itemA, "B");
    ASSERT_NE (itemB, nullptr);
    EXPECT_TRUE (itemA->isOpen());
    EXPECT_TRUE (itemB->isOpen());

    // B has two children: it opens one level only.
    auto* itemC = childNamed (*itemB, "C");
    ASSERT_NE (itemC, nullptr);
    EXPECT_FALSE (itemC->isOpen());
}

TEST_F (TreeItemFixture, HiddenEntriesAppearInTheirPlaceOnceShown)
{
    addFile ("a.wav", top.getUuid());
    addFile ("b.wav", top.getUuid(), SvTreeItem::hiddenFlag);
    addFile ("c.wav", top.getUuid());

    // Set explicitly before the root opens, so the first list does not depend on the option's
    // default.
    options.setValue (SettingsKeys::show_hidden_items_in_library, false);
    root->setOpen (true);
    EXPECT_EQ (namesOf (*root), (std::vector<juce::String>{"a.wav", "c.wav"}));

    options.setValue (SettingsKeys::show_hidden_items_in_library, true);
    // The root stays open, so "b.wav" has to be merged between two rows already shown instead of
    // being read with a fresh opening.
    root->refreshSubItems (false);
    EXPECT_EQ (namesOf (*root), (std::vector<juce::String>{"a.wav", "b.wav", "c.wav"}));
}

TEST_F (TreeItemFixture, HidingSmallPacksLeavesOutTopEntriesOfFewerThanSixFiles)
{
    auto five = addFolder ("Five", top.getUuid());
    auto six = addFolder ("Six", top.getUuid());
    auto inner = addFolder ("Inner", six.getUuid());
    addFile ("loose.wav", top.getUuid());

    for (int i = 0; i < 5; ++i)
        addFile ("five " + juce::String (i) + ".wav", five.getUuid());

    // Four files here and two in "Inner" make six, just enough to stay. Counting only the direct
    // files would give four, and "Six" would be hidden like "Five".
    for (int i = 0; i < 4; ++i)
        addFile ("six " + juce::String (i) + ".wav", six.getUuid());

    for (int i = 0; i < 2; ++i) // files of a sub-folder count for the pack too
        addFile ("inner " + juce::String (i) + ".wav", inner.getUuid());

    auto& counts = library.getChildInfo();
    counts.requestUpdate (top);
    // The count finishes asynchronously. Waiting for both figures as well as for isReady keeps the
    // checks below from running on a partial count.
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return counts.isReady() && counts.getChildCount (six) == 6 && counts.getChildCount (five) == 5; }));

    host->hideSmallPacks = true;
    root->setOpen (true);
    // The loose file is left out along with "Five": at the top level a single file also falls
    // below the limit of six.
    EXPECT_EQ (namesOf (*root), (std::vector<juce::String>{"Six"}));

    // Below the top level nothing is left out.
    childNamed (*root, "Six")->setOpen (true);
    // Four files and "Inner" make five sub-items. "Inner" holds only two files, yet it stays
    // because the limit applies to the top level alone.
    EXPECT_EQ (childNamed (*root, "Six")->getNumSubItems(), 5);
    EXPECT_NE (childNamed (*childNamed (*root, "Six"), "Inner"), nullptr);

    host->hideSmallPacks = false;
    root->refreshSubItems (false);
    EXPECT_EQ (namesOf (*root), (std::vector<juce::String>{"Five", "Six", "loose.wav"}));
    EXPECT_TRUE (childNamed (*root, "Six")->isOpen());

    // Turned on again, a shown small entry goes while a kept one stays as it was.
    host->hideSmallPacks = true;
    root->refreshSubItems (false);
    EXPECT_EQ (namesOf (*root), (std::vector<juce::String>{"Six"}));
    EXPECT_TRUE (childNamed (*root, "Six")->isOpen());
}

TEST_F (TreeItemFixture, NoPackIsHiddenAsSmallBeforeTheFiguresAreCounted)
{
    // The browser shows before a count after a run that did not close in order has finished:
    // until then every pack would look empty.
    auto five = addFolder ("Five", top.getUuid());

    for (int i = 0; i < 5; ++i)
        addFile ("five " + juce::String (i) + ".wav", five.getUuid());

    auto& counts = library.getChildInfo();
    // The test rests on this: with a finished count "Five" would be left out at the first opening.
    ASSERT_FALSE (counts.isReady());

    host->hideSmallPacks = true;
    root->setOpen (true);
    EXPECT_EQ (namesOf (*root), (std::vector<juce::String>{"Five"}));

    counts.requestUpdate (top);
    ASSERT_TRUE (
        svtest::pumpMessagesUntil ([&] { return counts.isReady() && counts.getChildCount (five) == 5; }));
    // The root is already open, so the refresh has to remove a row that is shown, not just skip an
    // entry while reading.
    root->refreshSubItems (false);
    EXPECT_TRUE (namesOf (*root).empty()) << "counted, the small pack goes";
}

TEST_F (TreeItemFixture, DoublePaneListsFoldersAndButtonsOnlyForFoldersWithSubFolders)
{
    auto withFiles = addFolder ("Files only", top.getUuid());
    addFile ("x.wav", withFiles.getUuid());
    auto withFolder = addFolder ("Nested", top.getUuid());
    addFolder ("Deeper", withFolder.getUuid());
    addFile ("loose.wav", top.getUuid());

    // Set before the root opens, so its children are read under the double-pane rules from the
    // start.
    host->doublePane = true;
    root->setOpen (true);
    EXPECT_EQ (namesOf (*root), (std::vector<juce::String>{"Files only", "Nested"}));
    // Files are not listed in this layout, so a folder holding only files has nothing to open,
    // while "Nested" gets its button from "Deeper".
    EXPECT_FALSE (childNamed (*root, "Files only")->mightContainSubItems());
    EXPECT_TRUE (childNamed (*root, "Nested")->mightContainSubItems());
    EXPECT_EQ (childNamed (*root, "Nested")->getItemHeight(), host->doublePaneRowHeight);
    // As in JUCE's own tree view, a negative width lets the row fill the width available.
    EXPECT_EQ (childNamed (*root, "Nested")->getItemWidth(), -1);
}

TEST_F (TreeItemFixture, HeaderSortOrderResortsOneLevelAndDoubleClickToggles)
{
    // By name the order is fast, mid, slow; by the figures passed last it is slow 90, mid 120,
    // fast 128. The list expected after the header change starts with the lowest figure.
    addFile ("slow.wav", top.getUuid(), 0, 90.0);
    addFile ("fast.wav", top.getUuid(), 0, 128.0);
    addFile ("mid.wav", top.getUuid(), 0, 120.0);
    root->setOpen (true);
    EXPECT_EQ (namesOf (*root), (std::vector<juce::String>{"fast.wav", "mid.wav", "slow.wav"}));

    host->header.setSortColumnId (2, false); // the header tells its listeners asynchronously
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return root->getSortColumn() == 2; }));
    EXPECT_EQ (root->getSortColumn(), 2);
    EXPECT_EQ (root->getSortDirection(), -1);
    EXPECT_EQ (namesOf (*root), (std::vector<juce::String>{"slow.wav", "mid.wav", "fast.wav"}));

    // Double-clicking a folder toggles it; a file stays as it is.
    addFolder ("Folder", top.getUuid());
    root->cloudItemChanged (2);
    auto* folderItem = childNamed (*root, "Folder");
    ASSERT_NE (folderItem, nullptr);
    // The event keeps pointers to this component, so it has to outlive click.
    juce::Component dummy;
    auto& source = *juce::Desktop::getInstance().getMouseSource (0);
    const juce::MouseEvent click (source, {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &dummy, &dummy, juce::Time(), {},
                                  juce::Time(), 2, false);
    folderItem->itemDoubleClicked (click);
    EXPECT_TRUE (folderItem->isOpen());
    folderItem->itemDoubleClicked (click);
    EXPECT_FALSE (folderItem->isOpen());
}

TEST_F (TreeItemFixture, NamesPathsAndTypeaheadLookups)
{
    auto kick = addFile ("Kick.wav", top.getUuid());
    addFile ("Snare.wav", top.getUuid());
    root->setOpen (true);

    auto* kickItem = childNamed (*root, "Kick.wav");
    ASSERT_NE (kickItem, nullptr);
    const auto name = kickItem->getUniqueName();
    // A juce::Uuid written by toString has 32 lower-case hex digits and no dashes, so the unique
    // name is the entry's uuid in that form.
    EXPECT_EQ (name.length(), 32);
    EXPECT_EQ (name, name.toLowerCase());
    EXPECT_EQ (name, kick.getUuid().toString());
    // The identifier string is a path of unique names from the root down, so finding the same row
    // again needs names that differ between siblings.
    EXPECT_EQ (host->view.findItemFromIdentifierString (kickItem->getItemIdentifierString()), kickItem);

    // The prefixes differ in case from the titles on purpose: "sn" finds "Snare.wav" and "KI"
    // finds "Kick.wav". A prefix without a match gives null.
    EXPECT_EQ (root->findChildByTitlePrefix ("sn")->getItem().getName(), "Snare.wav");
    EXPECT_EQ (root->findChildByTitlePrefix ("KI"), kickItem);
    EXPECT_EQ (root->findChildByTitlePrefix ("hat"), nullptr);
}

TEST_F (TreeItemFixture, OpeningAShownUserContentFolderQueuesItsUnanalysedFiles)
{
    // The flag constants are bit positions, not masks. The cast comes before the shift so that it
    // is done in 64 bits and cannot overflow an int.
    constexpr auto userContent = (juce::uint64)1 << CloudItemFlags::USER_CONTENT;
    constexpr auto awaitingAnalysis = (juce::uint64)1 << CloudItemFlags::ANALYSIS_BIT_1;

    auto own = addFolder ("Own", top.getUuid(), userContent);
    // Both files are user content, but only this one carries the analysis bit, so it alone is
    // expected in the queue.
    auto pending = addFile ("pending.wav", own.getUuid(), userContent | awaitingAnalysis);
    addFile ("done.wav", own.getUuid(), userContent);
    library.setShowHidden (true); // every user-content root counts as shown

    SvThreadPool pool (1);
    UserContentQueue queue (options, library, [] {});
    services.threadPool = &pool;

    struct QueueHost : TestTreeHost
    {
        using TestTreeHost::TestTreeHost;
        UserContentQueue* getUserContentQueue() const override { return queueToUse; }
        UserContentQueue* queueToUse = nullptr;
    };

    QueueHost queueHost (services);
    // The host returns null for the queue until this is set, so it has to happen before the row is
    // opened.
    queueHost.queueToUse = &queue;
    auto ownItem = std::make_unique<SvTreeItem> (own, nullptr, queueHost);
    queueHost.view.setRootItem (ownItem.get());
    ownItem->setOpen (true);

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return queue.hasAnalysisRequests(); }));
    EXPECT_EQ (queue.takeAllAnalysisRequests(), std::vector<juce::Uuid>{pending.getUuid()});

    // The view and the row let go of each other first, as in TearDown. The pool is shut down while
    // the queue and the host still exist; they are destroyed only at the end of the scope.
    queueHost.view.setRootItem (nullptr);
    ownItem.reset();
    pool.removeAllJobsAndShutdown();
}
} // namespace
