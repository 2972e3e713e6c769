// The pack grid page over a small catalogue: what the catalogue form shows for a text, a genre
// and a sort (blank text, letter case, code-point order, unknown genre), that the text applies on
// return or clear only, the address it saves (spaces as %20, an ampersand kept), the list form's
// tree and its way back, and the catalogue's genre queries with names that hold LIKE wildcards.

#include "store_test_support.h"

#include <browser/sv_workspace_data.h>
#include <common/sv_message_pump.h>
#include <store/sv_product_grid_view.h>
#include <svsdk/sv_tag_manager.h>

#include <gtest/gtest.h>

namespace
{
using Ids = std::vector<int>;

// Lets a TagManager be built with no network behind it. It reports itself ready, yet downloadTags
// leaves the document pointer untouched, so the tags a test relies on are those SetUp adds by
// hand.
struct NoTagService : public svsdk::TagManagerApiInterface
{
    bool isTagServiceReady() override { return true; }
    int downloadTags (std::unique_ptr<juce::XmlElement>&) override { return 2; }
};

// Fixed uuids, so that the case tables can name a tag. The root is the parent of the house and hip
// hop tags.
const juce::Uuid genreRoot ("6e000000-0000-4000-8000-000000000000");
const juce::Uuid houseTag ("6e000000-0000-4000-8000-000000000001");
const juce::Uuid hipHopTag ("6e000000-0000-4000-8000-000000000002");
// Not added to the tag manager by SetUp, which is how a case reaches the path for a tag that
// cannot be resolved.
const juce::Uuid unknownTag ("6e000000-0000-4000-8000-0000000000ff");

// Keeps the order shown, so comparing with an expected list checks sorting as well as filtering.
// An item that is a collection contributes -1.
Ids idsOf (const std::vector<SvPageLinkableItem>& items)
{
    Ids ids;

    for (const auto& item : items)
        ids.push_back (item.productId);

    return ids;
}

/** Runs every item action of the menu whose text is the one given; false when there is none. */
bool choose (juce::PopupMenu menu, const juce::String& text)
{
    // The iterator is not asked to descend, so a match inside a submenu would not be found.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        auto& item = it.getItem();

        // An item without an action is passed over, since calling an empty std::function throws.
        if (item.text == text && item.action)
        {
            // Returns straight after the first match, so a later item with the same text is not
            // run.
            item.action();
            return true;
        }
    }

    return false;
}

// Leaves separators out, so an expected list names the choices alone and does not depend on how
// the menu groups them.
juce::StringArray itemTexts (juce::PopupMenu menu)
{
    juce::StringArray texts;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (!it.getItem().isSeparator)
            texts.add (it.getItem().text);

    return texts;
}
} // namespace

// Adds genre tags to the catalogue fixture and writes pack rows straight into its database. A page
// is built from services, so the tags and packs have to be in place before a test opens one.
class ProductGridViewTest : public storetest::CatalogueFixture
{
protected:
    void SetUp() override
    {
        // GoogleTest calls just this override, so the base fixture's own preparation has to be
        // invoked here, before services is changed below.
        CatalogueFixture::SetUp();

        // The first element spells out its tuple type because the type of the braced ones after it
        // is deduced from it. The tag is named "hip hop" while the packs below say "Hip Hop", so a
        // genre chosen by tag finds them only if case is ignored.
        for (auto [uuid, parent, name] :
             {std::tuple<juce::Uuid, juce::Uuid, const char*>{genreRoot, juce::Uuid::null(), "genres"},
              {houseTag, genreRoot, "House"},
              {hipHopTag, genreRoot, "hip hop"}})
        {
            svsdk::SvTag tag;
            tag.uuid = uuid;
            tag.parentId = parent;
            tag.name = name;
            tags.addTag (tag, false);
        }

        // Hands over the address of a fixture member. The pages are locals of the test bodies, so
        // they are gone before the tag manager is.
        services.tagManager = &tags;
    }

    /** A product with a main genre and a release time ("2021-03-04T05:06:07", local). */
    void putPack (int id, const juce::String& title, const juce::String& genre,
                  const juce::String& releasedAt, bool enabled = true)
    {
        // Putting an id a second time replaces its row rather than failing. The placeholders are
        // numbered from 1 in the binds that follow.
        StatementResetter insert (
            catalogue.getDatabase().prepare ("insert or replace into products (id, title, maingenre, "
                                             "releasedAt, enabled) values (?, ?, ?, ?, ?)"));
        insert->bindInt64 (1, id);
        insert->bindText (2, title);
        insert->bindText (3, genre);
        insert->bindText (4, releasedAt);
        insert->bindInt64 (5, enabled ? 1 : 0);

        // An insert yields no rows to read, so the loop merely runs the statement to its end. It
        // stops on failure too, which is why the failed flag is checked afterwards.
        while (insert->step() && !insert->done)
        {
        }

        // A fatal assertion in a helper leaves the helper alone: the test is marked failed but its
        // body carries on.
        ASSERT_FALSE (insert->failed) << insert->errorText;
    }

    /** Titles chosen so that name order, release order and id order all differ. */
    void putCatalogue()
    {
        // By name the enabled packs run 3, 2, 4, 1, 5 and from the oldest release 3, 1, 5, 4, 2.
        // Packs 1 and 3 spell their genre "House" and "house", which tells a filter that ignores
        // case from one that does not.
        putPack (1, "deep House Chords", "House", "2020-01-01T10:00:00");
        putPack (2, "Lo-Fi Keys", "Hip Hop", "2023-06-01T10:00:00");
        putPack (3, "Analog Drums", "house", "2019-05-05T10:00:00");
        putPack (4, "Zebra Lo Fi Beats", "Hip Hop", "2022-02-02T10:00:00");
        putPack (5, "drum & bass Rollers", "Drum & Bass", "2021-09-09T10:00:00");
        // Disabled, and released later than the rest: if it leaked through, it would head the
        // newest-first list.
        putPack (6, "Hidden Pack", "House", "2024-01-01T10:00:00", false);
    }

    // Order 0 sorts by release time and 1 by name; direction 0 is normal and 1 reversed. Normal
    // means newest first for releases but A-Z for names, so (0, 0) starts with pack 2 and (1, 0)
    // with pack 3.
    std::unique_ptr<ProductGridView> openCatalogue (const juce::String& text, const juce::Uuid& genre,
                                                    int order, int direction)
    {
        return std::make_unique<ProductGridView> (services, text, genre, order, direction);
    }

    // Joins with a bar so that a second address, if the page added one, would show up in the
    // comparison instead of being missed.
    static juce::String savedAddress (ProductGridView& page)
    {
        WorkspaceData workspace;
        page.addToWorkspace (workspace);
        return workspace.getUrls().joinIntoString ("|");
    }

    // Declared before the tag manager built from it, as members are constructed in this order and
    // destroyed in reverse.
    NoTagService tagService;
    svsdk::TagManager tags{tagService, juce::File(), [] (const juce::String&, const juce::Uuid&) {}};
};

// Each row opens a page of its own, so no filter or sort carries over from one case to the next.
TEST_F (ProductGridViewTest, TheCatalogueFormShowsWhatItsTextGenreAndSortChoose)
{
    putCatalogue();

    // The text is matched as one piece: "lo fi" finds pack 4, "Zebra Lo Fi Beats", but not pack 2,
    // "Lo-Fi Keys", whose hyphen breaks the match. "DRUM" finds "Analog Drums" inside a word and
    // the lower-case "drum & bass Rollers".
    const struct
    {
        const char* label;
        const char* text;
        // An empty brace here is not the null uuid: JUCE's default constructor generates a random
        // one. Such a genre matches no tag and ends up as "All", just like the unknown tag.
        juce::Uuid genre;
        int order, direction;
        // In the order of display; for the house tag by name that is 3 before 1, with the disabled
        // pack 6 left out.
        Ids shown;
        const char* genreText; // what the genre drop-down shows
    } cases[] = {
        {"everything, newest first", "", {}, 0, 0, {2, 4, 5, 1, 3}, "All"},
        {"everything, oldest first", "", {}, 0, 1, {3, 1, 5, 4, 2}, "All"},
        // Code-point order: every upper-case initial before every lower-case one.
        {"name A-Z", "", {}, 1, 0, {3, 2, 4, 1, 5}, "All"},
        {"name Z-A", "", {}, 1, 1, {5, 1, 4, 2, 3}, "All"},
        {"a text of blanks only is no text", "   \t ", {}, 1, 0, {3, 2, 4, 1, 5}, "All"},
        {"text around blanks trimmed", "  keys ", {}, 0, 0, {2}, "All"},
        {"upper-case text, mixed-case titles", "DRUM", {}, 1, 0, {3, 5}, "All"},
        {"several words are one substring", "lo fi", {}, 0, 0, {4}, "All"},
        {"an ampersand is plain text", "drum & bass", {}, 0, 0, {5}, "All"},
        {"nothing matches", "violin", {}, 0, 0, {}, "All"},
        {"genre by its tag, case ignored", "", houseTag, 1, 0, {3, 1}, "House"},
        {"genre and text", "chords", houseTag, 0, 0, {1}, "House"},
        {"genre tag named in lower case", "", hipHopTag, 0, 1, {4, 2}, "hip hop"},
        {"unknown genre tag: no genre filter", "", unknownTag, 0, 0, {2, 4, 5, 1, 3}, "All"},
        {"the disabled pack never shows", "hidden", {}, 0, 0, {}, "All"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto page = openCatalogue (c.text, c.genre, c.order, c.direction);

        EXPECT_EQ (idsOf (page->getShownItems()), c.shown);
        EXPECT_EQ (page->getNumItems(), (int)c.shown.size());
        // Fatal, because the next line dereferences the filter bar.
        ASSERT_NE (page->getFilterBar(), nullptr);
        EXPECT_EQ (page->getFilterBar()->getGenreSelector().getChoiceText(), c.genreText);
        EXPECT_EQ (page->getTitle(), "Packs");
        EXPECT_EQ (page->getHeaderComponent(), page->getFilterBar());
        EXPECT_EQ (page->getHeaderHeight(), 174);
        // Expected in every case, also those with results: the grid holds this text from the start
        // and not just once its list turns out empty.
        EXPECT_EQ (page->getGrid().getEmptyText(), "No results found.  Try a different search?");
    }
}

TEST_F (ProductGridViewTest, TheTextAppliesOnReturnOrClearAndTheMenusAtOnce)
{
    putCatalogue();
    auto page = openCatalogue ("drum", {}, 1, 0);
    auto& bar = *page->getFilterBar();
    auto& editor = bar.getSearchField().getEditor();
    // Guards the starting point: the checks below show a change, or the lack of one, against this
    // list.
    ASSERT_EQ (idsOf (page->getShownItems()), (Ids{3, 5}));

    // Typing alone changes nothing; return filters by what was typed.
    editor.setText ("keys", true);
    // The text was set with its change notification requested, so an unchanged list shows that the
    // notification by itself does not filter.
    EXPECT_EQ (idsOf (page->getShownItems()), (Ids{3, 5}));
    ASSERT_TRUE (editor.onReturnKey != nullptr);
    // Calling the handler stands in for the key press, and so needs neither a window nor keyboard
    // focus.
    editor.onReturnKey();
    EXPECT_EQ (idsOf (page->getShownItems()), (Ids{2}));

    // The clear button empties the field and shows everything again, in the chosen order.
    bar.getSearchField().getClearButton().triggerClick();
    // JUCE delivers triggerClick through the message queue, so nothing has happened until messages
    // are pumped.
    svtest::pumpMessagesFor (50);
    EXPECT_EQ (editor.getText(), "");
    EXPECT_EQ (idsOf (page->getShownItems()), (Ids{3, 2, 4, 1, 5}));

    // The sort menu: its four choices in order, the choice applied at once and shown.
    auto& sort = bar.getSortSelector();
    EXPECT_EQ (itemTexts (sort.buildMenu()),
               juce::StringArray ("Name (A-Z)", "Name (Z-A)", "Release date (Newest to oldest)",
                                  "Release date (Oldest to newest)"));
    // Each use builds the menu afresh and runs the item's action directly, without opening a
    // popup.
    ASSERT_TRUE (choose (sort.buildMenu(), "Release date (Oldest to newest)"));
    EXPECT_EQ (idsOf (page->getShownItems()), (Ids{3, 1, 5, 4, 2}));
    EXPECT_EQ (sort.getChoiceText(), "Release date (Oldest to newest)");

    // The genre menu: "All", then the enabled packs' distinct main genres in ascending order.
    auto& genre = bar.getGenreSelector();
    // "House" and "house" are separate entries because the list is distinct by exact spelling,
    // although filtering by either ignores case.
    EXPECT_EQ (itemTexts (genre.buildMenu()),
               juce::StringArray ("All", "Drum & Bass", "Hip Hop", "House", "house"));
    ASSERT_TRUE (choose (genre.buildMenu(), "Hip Hop"));
    EXPECT_EQ (idsOf (page->getShownItems()), (Ids{4, 2}));
    ASSERT_TRUE (choose (genre.buildMenu(), "All"));
    // "All" drops the genre but keeps the sort chosen from the menu before, so the packs come back
    // oldest first.
    EXPECT_EQ (idsOf (page->getShownItems()), (Ids{3, 1, 5, 4, 2}));
}

TEST_F (ProductGridViewTest, TheCatalogueFormSavesItselfAsItsAddress)
{
    putCatalogue();

    // Order and direction are written even at their defaults; text and genre follow, in that
    // sequence, only when there is something to write. The text " a  b " is trimmed to "a  b" and
    // becomes "a%20%20b", while the blank in the genre "hip hop" stays a blank.
    const struct
    {
        const char* label;
        const char* text;
        juce::Uuid genre;
        int order, direction;
        const char* address;
    } cases[] = {
        {"defaults", "", {}, 0, 0, "sonivault://products?order=released&direction=normal"},
        {"the example", "lo fi", houseTag, 1, 1,
         "sonivault://products?order=name&direction=reversed&text=lo%20fi&genre=House"},
        {"blanks only: no text", "   ", {}, 0, 1, "sonivault://products?order=released&direction=reversed"},
        {"trimmed, inner blanks each %20",
         " a  b ",
         {},
         1,
         0,
         "sonivault://products?order=name&direction=normal&text=a%20%20b"},
        {"an ampersand stays as it is",
         "drum & bass",
         {},
         0,
         0,
         "sonivault://products?order=released&direction=normal&text=drum%20&%20bass"},
        {"nothing else escaped",
         "100%/x?y=z",
         {},
         0,
         0,
         "sonivault://products?order=released&direction=normal&text=100%/x?y=z"},
        {"genre name as it is", "", hipHopTag, 0, 0,
         "sonivault://products?order=released&direction=normal&genre=hip hop"},
        {"unknown genre: none", "", unknownTag, 0, 0, "sonivault://products?order=released&direction=normal"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto page = openCatalogue (c.text, c.genre, c.order, c.direction);
        EXPECT_EQ (savedAddress (*page), c.address);

        WorkspaceData workspace;
        page->addToWorkspace (workspace);
        EXPECT_EQ (workspace.getTree().getNumChildren(), 0) << "the address alone";
    }

    // The address carries the chosen genre and the field's text, also one typed but not yet applied.
    auto page = openCatalogue ("", {}, 0, 0);
    // The genre is set by name here. No tag in this fixture is called "Drum & Bass", so the
    // address takes the bar's choice and needs no tag for it.
    page->getFilterBar()->setGenre ("Drum & Bass");
    page->getFilterBar()->getSearchField().getEditor().setText ("rollers", true);
    EXPECT_EQ (savedAddress (*page),
               "sonivault://products?order=released&direction=normal&text=rollers&genre=Drum & Bass");
}

TEST_F (ProductGridViewTest, TheListFormKeepsItsItemsAndComesBackFromItsTree)
{
    putCatalogue();

    std::vector<SvPageLinkableItem> items{SvPageLinkableItem::fromProduct (4, catalogue),
                                          SvPageLinkableItem::fromProduct (1, catalogue)};
    // Has no product behind it, so its productId keeps the default of -1. Placed between two
    // products, it shows that mixed items keep their positions.
    SvPageLinkableItem collection;
    collection.collectionId = juce::Uuid ("c011ec70-0000-4000-8000-000000000009");
    collection.title = "Late Night Keys";
    collection.link = "sonivault://collection/c011ec70-0000-4000-8000-000000000009";
    items.insert (items.begin() + 1, collection);

    ProductGridView page (services, "Products matching ze", items);

    // Shown as given, without a header, and no tile past the end.
    EXPECT_EQ (page.getTitle(), "Products matching ze");
    EXPECT_EQ (idsOf (page.getShownItems()), (Ids{4, -1, 1}));
    // The full list is empty in this form, so a refilter that rebuilt the shown items from it
    // would wipe the page.
    EXPECT_TRUE (page.getAllItems().empty());
    EXPECT_EQ (page.getFilterBar(), nullptr);
    EXPECT_EQ (page.getHeaderComponent(), nullptr);
    EXPECT_EQ (page.getHeaderHeight(), 0);
    // Three items give valid indexes 0 to 2; one past the end and a negative index must both yield
    // null.
    EXPECT_NE (page.createItemComponent (2, false), nullptr);
    EXPECT_EQ (page.createItemComponent (3, false), nullptr);
    EXPECT_EQ (page.createItemComponent (-1, false), nullptr);
    page.refilter(); // nothing to filter: the list stays
    EXPECT_EQ (idsOf (page.getShownItems()), (Ids{4, -1, 1}));

    WorkspaceData workspace;
    page.addToWorkspace (workspace);
    // The reverse of the catalogue form: a tree child is saved and no address.
    EXPECT_TRUE (workspace.getUrls().isEmpty());
    ASSERT_EQ (workspace.getTree().getNumChildren(), 1);
    auto tree = workspace.getTree().getChild (0);
    EXPECT_TRUE (tree.hasType (WorkspaceData::productGridType));
    EXPECT_EQ (tree.getProperty ("name").toString(), "Products matching ze");
    ASSERT_EQ (tree.getNumChildren(), 3);

    // Saved and read back as an application restart would, then rebuilt.
    const auto reread = juce::ValueTree::fromXml (tree.toXmlString());
    // The trip through XML turns properties into text, so ids, uuids and times must be recovered
    // from strings.
    auto restored = ProductGridView::createFromDescription (services, reread);
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->getTitle(), "Products matching ze");
    ASSERT_EQ (restored->getShownItems().size(), items.size());

    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto& was = items[i];
        const auto& now = restored->getShownItems()[i];
        EXPECT_EQ (now.productId, was.productId);
        EXPECT_EQ (now.collectionId, was.collectionId);
        EXPECT_EQ (now.title, was.title);
        EXPECT_EQ (now.link, was.link);
        EXPECT_EQ (now.releasedAt, was.releasedAt);
    }

    // A ValueTree is a handle to shared data, so even this const one loses its three children. A
    // caller that still needs the description has to copy it first.
    EXPECT_EQ (reread.getNumChildren(), 0) << "the items are taken out of the tree given";

    // Another type gives no page; a list without items an empty page with its name.
    EXPECT_EQ (ProductGridView::createFromDescription (services, juce::ValueTree ("SearchPage")), nullptr);
    juce::ValueTree empty (ProductGridView::listType);
    empty.setProperty ("name", "Nothing here", nullptr);
    // A child that is no list item must be neither shown nor removed, in contrast to the items
    // above.
    empty.appendChild (juce::ValueTree ("somethingElse"), nullptr);
    auto emptyPage = ProductGridView::createFromDescription (services, empty);
    ASSERT_NE (emptyPage, nullptr);
    EXPECT_EQ (emptyPage->getTitle(), "Nothing here");
    EXPECT_TRUE (emptyPage->getShownItems().empty());
    EXPECT_EQ (empty.getNumChildren(), 1) << "children of other types stay";
}

TEST_F (ProductGridViewTest, GenreNamesWithWildcardsMatchThemselvesOnly)
{
    // Genres whose names hold LIKE's wildcards, beside names those wildcards would match.
    putPack (11, "Percent", "100% Funk", "2020-01-01T10:00:00");
    // As a LIKE pattern, "100% Funk" would match this name as well, the percent sign standing for
    // the extra 0. In the same way "Lo_Fi" would match "Lo-Fi".
    putPack (12, "Hundred", "1000 Funk", "2020-01-01T10:00:00");
    putPack (13, "Under", "Lo_Fi", "2020-01-01T10:00:00");
    putPack (14, "Dash", "Lo-Fi", "2020-01-01T10:00:00");
    putPack (15, "Bare", "%", "2020-01-01T10:00:00");
    putPack (16, "Slash", "back\\slash", "2020-01-01T10:00:00");
    putPack (18, "Off", "_", "2020-01-01T10:00:00", false);

    // The two queries differ in more than prefix against whole name: for "_" the prefix query
    // finds nothing because pack 18 is disabled, while the exact query still returns it.
    const struct
    {
        const char* genre;
        Ids byPrefix, exact;
    } cases[] = {
        {"100%", {11}, {}}, {"100% funk", {11}, {11}}, {"Lo_Fi", {13}, {13}},       {"Lo_", {13}, {}},
        {"%", {15}, {15}},  {"_", {}, {18}},           {"back\\slash", {16}, {16}}, {"100% FUNK", {11}, {11}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.genre);
        EXPECT_EQ (catalogue.getProductIdsByGenre (juce::CharPointer_UTF8 (c.genre), 100, false), c.byPrefix);
        EXPECT_EQ (catalogue.getProductIdsWithMainGenre (juce::CharPointer_UTF8 (c.genre)), c.exact);
    }

    // The genre menu offers each of them once, and a hostile one filters to its own pack.
    auto page = std::make_unique<ProductGridView> (services, "", juce::Uuid::null(), 1, 0);
    auto& bar = *page->getFilterBar();
    // Ascending by code point: "100% Funk" comes before "1000 Funk" because the percent sign sorts
    // below 0, and lower-case "back\slash" is last. The "_" of the disabled pack is not offered.
    EXPECT_EQ (bar.getGenres().joinIntoString ("|"),
               juce::StringArray ("%", "100% Funk", "1000 Funk", "Lo-Fi", "Lo_Fi", "back\\slash")
                   .joinIntoString ("|"));
    // Read as a wildcard, this would bring up every enabled pack instead of one.
    bar.setGenre ("%");
    EXPECT_EQ (idsOf (page->getShownItems()), (Ids{15}));
    bar.setGenre ("lo_fi");
    EXPECT_EQ (idsOf (page->getShownItems()), (Ids{13}));
}

TEST_F (ProductGridViewTest, TheFieldKeepsTheKeyboardFocusWhenReturnRebuildsTheGrid)
{
    putCatalogue();
    auto page = openCatalogue ("", {}, 1, 0);
    auto& grid = page->getGrid();
    grid.setSize (1000, 700);
    // A component can take the keyboard focus only while it is showing in a window, so the grid
    // becomes a window itself.
    grid.addToDesktop (0);
    grid.setVisible (true);
    auto& editor = page->getFilterBar()->getSearchField().getEditor();
    editor.grabKeyboardFocus();
    // The window may get its focus some time later, hence the wait. It is fatal because the check
    // after the rebuild means nothing unless the editor had the focus before.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&editor] { return editor.hasKeyboardFocus (true); }));

    // The grid takes its header out and puts it back while it rebuilds: the user goes on typing.
    editor.setText ("keys", true);
    editor.onReturnKey();
    EXPECT_EQ (idsOf (page->getShownItems()), (Ids{2}));
    // Checked with no messages pumped in between, so the focus has to be back by the time the
    // return handler ends.
    EXPECT_TRUE (editor.hasKeyboardFocus (true));
    EXPECT_EQ (editor.getParentComponent(), &page->getFilterBar()->getSearchField());

    grid.removeFromDesktop();
}
