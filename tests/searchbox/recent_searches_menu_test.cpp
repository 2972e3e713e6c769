// The menu of recent and saved searches: which rows it lists, in which order, and the delete
// button of a saved search.

#include <common/sv_test_support.h>
#include <searchbox/sv_recent_searches_menu.h>
#include <searchbox/sv_search_query_view.h>

#include <gtest/gtest.h>

namespace
{
using svsdk::SearchQuery;
namespace Ids = svsdk::Ids;
using svtest::TempFolder;

// Appends the searches in index order, so the last child is the newest when the list is read as
// recent searches: a count of 3 with prefix "r" gives r0, r1, r2.
juce::ValueTree listOf (const juce::String& type, int count, const juce::String& prefix)
{
    juce::ValueTree list (type);

    for (int i = 0; i < count; ++i)
    {
        SearchQuery query (nullptr, nullptr);
        query.setProperty (Ids::string, prefix + juce::String (i));
        list.appendChild (query.toValueTree(), nullptr);
    }

    return list;
}

/** One line per row: "header:<text>", "recent:<index>:<free text>" or "saved:<index>:<free text>". */
juce::StringArray describeMenu (const juce::PopupMenu& menu)
{
    juce::StringArray lines;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        auto& item = it.getItem();

        // Headers are described by their text and skipped here, because the checks at the end of
        // the loop hold only for rows that draw themselves through a custom component.
        if (item.isSectionHeader)
        {
            lines.add ("header:" + item.text);
            continue;
        }

        // Yields "?" for a view of another type, so a wrong view shows up as a readable mismatch
        // in the compared text instead of a null dereference.
        const auto textOf = [] (juce::Component* view)
        {
            auto* summary = dynamic_cast<svsdk::SearchQueryViewComponent*> (view);
            return summary != nullptr ? summary->getChipTexts().joinIntoString (",") : juce::String ("?");
        };

        if (auto* recent = dynamic_cast<RecentSearchQueryMenuWrapper*> (item.customComponent.get()))
            lines.add ("recent:" + juce::String (recent->getIndex()) + ":" + textOf (recent->getView()));
        else if (auto* saved = dynamic_cast<svsdk::SaveSearchQueryMenuWrapper*> (item.customComponent.get()))
            lines.add ("saved:" + juce::String (saved->getIndex()) + ":" + textOf (saved->getView()));
        else
            lines.add ("other");

        // JUCE keeps the id 0 for "nothing chosen", so a row needs some other value. The rows can
        // share -1 because a choice goes through the item's action, not its id.
        EXPECT_EQ (item.itemID, -1);
        EXPECT_TRUE (item.text.isEmpty());
    }

    return lines;
}
} // namespace

TEST (RecentSearchesMenu, RowsAndHeaders)
{
    struct Case
    {
        const char* what;
        int recent, saved;
        juce::StringArray expected;
    };

    // With 12 recent searches, r0 to r11, row 0 shows r11 and row 9 shows r2, while r1 and r0 are
    // left out. Headers depend on there being a saved search: with none there are no headers, but
    // with saved searches alone the recent header still appears above an empty section.
    const std::vector<Case> cases{
        {"nothing at all", 0, 0, {}},
        {"recent searches only: no headers", 2, 0, {"recent:0:r1", "recent:1:r0"}},
        {"saved searches only", 0, 2, {"header:Recent Searches", "header:Saved Searches", "saved:0:s0", "saved:1:s1"}},
        {"at most ten recent searches, newest first",
         12,
         1,
         {"header:Recent Searches", "recent:0:r11", "recent:1:r10", "recent:2:r9", "recent:3:r8", "recent:4:r7",
          "recent:5:r6", "recent:6:r5", "recent:7:r4", "recent:8:r3", "recent:9:r2", "header:Saved Searches",
          "saved:0:s0"}},
    };

    for (const auto& c : cases)
    {
        TempFolder folder;
        const auto file = folder / "saved_searches.xml";
        // Written even for a count of 0, so the store exists in each case and the first two cases
        // show that an empty store adds no headers.
        ASSERT_TRUE (writeSearchListFile (listOf ("searches", c.saved, "s"), file));
        SavedSearchStore store (file);

        const auto menu = buildRecentSearchesMenu (listOf ("recent_searches", c.recent, "r"), &store, nullptr,
                                                   nullptr, {});
        EXPECT_EQ (describeMenu (menu).joinIntoString ("|"), c.expected.joinIntoString ("|")) << c.what;
    }
}

TEST (RecentSearchesMenu, ChoosingARowLoadsItsSearch)
{
    juce::ValueTree loaded;
    // Without a store the menu has no headers, so its first item is already the newest search, r2.
    const auto menu = buildRecentSearchesMenu (listOf ("recent_searches", 3, "r"), nullptr, nullptr, nullptr,
                                               [&] (const juce::ValueTree& tree) { loaded = tree; });

    juce::PopupMenu::MenuItemIterator it (menu);
    ASSERT_TRUE (it.next());
    ASSERT_TRUE (it.getItem().action != nullptr);
    // Runs the row's callback directly, with no menu on screen. Had it not reached the lambda, the
    // tree would stay invalid and its text would read as empty.
    it.getItem().action();

    EXPECT_EQ (loaded[Ids::string].toString(), "r2");
}

TEST (RecentSearchesMenu, RowLayoutAndDeletingASavedSearch)
{
    TempFolder folder;
    const auto file = folder / "saved_searches.xml";
    ASSERT_TRUE (writeSearchListFile (listOf ("searches", 3, "s"), file));
    SavedSearchStore store (file);

    auto view = std::make_unique<juce::Component>();
    auto* viewPointer = view.get();
    // The row takes ownership of the view, so the raw pointer kept above is usable only while the
    // row lives.
    svsdk::SaveSearchQueryMenuWrapper row (nullptr, std::move (view), &store, 0);

    int width = 0, height = 0;
    row.getIdealSize (width, height);
    EXPECT_EQ (width, 400);
    EXPECT_EQ (height, 22);

    // Setting the size lays out the children at once. The 18 pixel button sits 2 pixels from the
    // right edge, 400 - 18 - 2 = 380, and the view ends 2 pixels before it, at 378.
    row.setSize (400, 22);
    EXPECT_EQ (row.getDeleteButton().getBounds(), juce::Rectangle<int> (380, 2, 18, 18));
    EXPECT_EQ (viewPointer->getBounds(), juce::Rectangle<int> (0, 0, 378, 22));
    bool selfClicks = true, childClicks = true;
    viewPointer->getInterceptsMouseClicks (selfClicks, childClicks);
    EXPECT_FALSE (selfClicks || childClicks) << "a click on the view chooses the row";

    // triggerClick only posts a message, so the message loop has to run before the deletion can be
    // seen.
    row.getDeleteButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    // A second store reads the file afresh, which proves the deletion reached the disk and not
    // just the first store's tree.
    const SavedSearchStore reread (file);
    ASSERT_EQ (reread.getTree().getNumChildren(), 2);
    EXPECT_EQ (reread.getTree().getChild (0)[Ids::string].toString(), "s1") << "the first search is gone from the file";
}
