/*
 * Shows products or other page items as a grid of tiles, in one of two forms. The catalogue form
 * loads the enabled products once into allItems and has a filter bar; a change there runs
 * refilter(), which picks by title and genre, sorts, copies the result to shownItems and refreshes
 * the grid. The list form shows given items in their order and has no bar, so a null filterBar is
 * what tells the two apart. The grid uses the page as its model and asks it for tiles by index
 * into shownItems. Saving follows the same split: an address for the catalogue, the items
 * themselves for a list.
 */
#include "sv_product_grid_view.h"

#include <api/product_information_database.h>
#include <browser/sv_workspace_data.h>
#include <foundation/z_scoped_log_timer.h>
#include <svsdk/sv_tag_manager.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_scrollbar_style.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace
{
/** The catalogue's main genres that at least one enabled product carries, in ascending order;
    the empty genre of products without one is left out ("All" stands for it).
*/
juce::StringArray readOfferedGenres (ProductInformationDatabase* products)
{
    juce::StringArray offered;

    // Without a catalogue the genre menu offers "All" alone.
    if (products == nullptr)
        return offered;

    for (const auto& genre : products->getMainGenres())
        if (genre.isNotEmpty() && !products->getProductIdsByGenre (genre, 1, false).empty())
            offered.add (genre);

    return offered;
}
} // namespace

//==============================================================================
class ProductGridView::ProductFilterHeaderBar::GenreSelector : public SearchHeaderGenreDropDown
{
public:
    // The genres are read once, when the bar is built; the menu does not follow later changes of
    // the catalogue, although refilter() does read the current products of the chosen genre.
    GenreSelector (ProductFilterHeaderBar& barToUse, ProductInformationDatabase* products)
        : SearchHeaderGenreDropDown ({}, Opens::onRelease), bar (barToUse),
          genres (readOfferedGenres (products))
    {
    }

    juce::String getChoiceText() const override
    {
        // Read from the bar at each call, so the selector keeps no copy that could go stale. The
        // name may be one the menu does not list, if it was set from a saved tag; then no entry
        // but the text shows it.
        return bar.genreName.isEmpty() ? juce::String ("All") : bar.genreName;
    }

private:
    ProductFilterHeaderBar& bar;

public:
    const juce::StringArray genres;

protected:
    void addChoices (juce::PopupMenu& menu) override
    {
        // The actions hold the bar and a copy of the genre name, not this selector or the loop's
        // reference. They need no call to changed(), because setGenre() makes it.
        auto* owner = &bar;
        addChoice (menu, "All", bar.genreName.isEmpty(), [owner] { owner->setGenre ({}); });
        menu.addSeparator();

        for (const auto& genre : genres)
            addChoice (menu, genre, bar.genreName == genre, [owner, genre] { owner->setGenre (genre); });
    }
};

class ProductGridView::ProductFilterHeaderBar::SortSelector : public SearchHeaderSortDropDown
{
public:
    explicit SortSelector (ProductFilterHeaderBar& barToUse)
        : SearchHeaderSortDropDown ("Packs SortSelector", Opens::onPress), bar (barToUse)
    {
    }

    juce::String getChoiceText() const override
    {
        for (const auto& choice : getSortChoices())
            if (choice.order == bar.order && choice.direction == bar.direction)
                return choice.text;

        // An order and direction outside the table leave the selector without text.
        return {};
    }

    bool isReversed() const override { return bar.direction == reversed; }

protected:
    void addChoices (juce::PopupMenu& menu) override
    {
        auto* owner = &bar;

        for (const auto& choice : getSortChoices())
            addChoice (menu, choice.text, choice.order == bar.order && choice.direction == bar.direction,
                       [owner, choice]
                       {
                           // setSort() only stores the choice, so the filter has to be started
                           // here. It comes second because refilter() reads the new order from the
                           // bar.
                           owner->setSort (choice.order, choice.direction);
                           owner->changed();
                       });
    }

private:
    ProductFilterHeaderBar& bar;
};

//==============================================================================
ProductGridView::ProductFilterHeaderBar::ProductFilterHeaderBar (ProductInformationDatabase* products)
    : SearchHeaderComponent ("Packs"), genreSelector (std::make_unique<GenreSelector> (*this, products)),
      sortSelector (std::make_unique<SortSelector> (*this))
{
    getCaption().setName ("Search products by name");

    auto& editor = getSearchField().getEditor();
    editor.setTextToShowWhenEmpty ("Filter packs", SvColours::collectionSearchBarDefaultFg);

    // The catalogue is filtered on return and on clear only: a filter per key stroke would
    // rebuild the grid while the user is still typing.
    editor.onReturnKey = [this] { changed(); };
    getSearchField().onClear = [this] { changed(); };

    // The bar hands over plain pointers and stays the owner of both selectors.
    setDropDowns (genreSelector.get(), sortSelector.get());
}

// Defined here, after the two selector classes, because destroying them needs their full
// definitions.
ProductGridView::ProductFilterHeaderBar::~ProductFilterHeaderBar() = default;

juce::String ProductGridView::ProductFilterHeaderBar::getFilterText() const
{
    // The cast only gets past the non-const accessor; the field is read, not changed. The text
    // comes back as typed, and callers trim it.
    return const_cast<ProductFilterHeaderBar*> (this)->getSearchField().getEditor().getText();
}

void ProductGridView::ProductFilterHeaderBar::setFilterText (const juce::String& text)
{
    // Sends no change notice and does not filter; whoever sets the text has to start the filter.
    getSearchField().getEditor().setText (text, false);
}

void ProductGridView::ProductFilterHeaderBar::setGenre (const juce::String& name)
{
    // Choosing the current genre again does nothing, which saves rebuilding the grid for the same
    // result.
    if (name == genreName)
        return;

    genreName = name;
    repaint();
    changed();
}

void ProductGridView::ProductFilterHeaderBar::setSort (int newOrder, int newDirection)
{
    // Stores the values unchecked and without filtering. sortByChoice() takes any order other than
    // byName as release date and any direction other than reversed as normal.
    order = newOrder;
    direction = newDirection;
    sortSelector->repaint();
}

const juce::StringArray& ProductGridView::ProductFilterHeaderBar::getGenres() const noexcept
{
    return genreSelector->genres;
}

const std::vector<ProductGridView::ProductFilterHeaderBar::SortChoice>&
ProductGridView::ProductFilterHeaderBar::getSortChoices()
{
    // "Normal" means the usual reading of each order: names from A, but dates from the newest. The
    // pairs must match what sortByChoice() does with them. The table is static, so the returned
    // reference stays valid.
    static const std::vector<SortChoice> choices{
        {"Name (A-Z)", byName, normal},
        {"Name (Z-A)", byName, reversed},
        {"Release date (Newest to oldest)", byReleaseDate, normal},
        {"Release date (Oldest to newest)", byReleaseDate, reversed}};
    return choices;
}

SearchHeaderDropDown& ProductGridView::ProductFilterHeaderBar::getGenreSelector() noexcept
{
    return *genreSelector;
}

SearchHeaderDropDown& ProductGridView::ProductFilterHeaderBar::getSortSelector() noexcept
{
    return *sortSelector;
}

void ProductGridView::ProductFilterHeaderBar::changed()
{
    // The callback may be empty, as it is while the page's constructor sets its first inputs.
    if (onChange)
        onChange();
}

//==============================================================================
ProductGridView::ProductGridView (const AppServices& servicesToUse, const juce::String& text,
                                  const juce::Uuid& genre, int order, int direction)
    : services (servicesToUse), tileFactory (servicesToUse)
{
    ScopedLogTimer timer ("ProductGridView construction", 3000);

    if (auto* products = services.products)
    {
        // Without a product database the page is still built, with no items.
        const auto ids = products->getEnabledProductIds();
        allItems.reserve (ids.size());

        for (const auto id : ids)
            allItems.push_back (SvPageLinkableItem::fromProduct (id, *products));
    }

    // Folded once here rather than at every filter: an upper-case title holds the upper-case
    // text exactly when the title holds the text ignoring case, character by character.
    foldedTitles.reserve (allItems.size());

    // Runs parallel to allItems: refilter() pairs the two by index, so neither may be reordered or
    // resized alone.
    for (const auto& item : allItems)
        foldedTitles.push_back (item.title.toUpperCase());

    shownItems = allItems;

    filterBar = std::make_unique<ProductFilterHeaderBar> (services.products);
    filterBar->onChange = [this] { refilter(); };

    makeGrid ("Packs");

    // A tag the catalogue lacks gives no genre rather than a placeholder name that matches
    // nothing, so that a stale saved address still shows packs.
    const bool knownGenre =
        !genre.isNull() && services.tagManager != nullptr && services.tagManager->containsTag (genre);

    // Set quietly: the page filters once below, not once per input.
    {
        // setGenre() would otherwise filter at once, before the text and the sort order are in
        // place. The callback is put back at the end of the block, or the bar would have no effect
        // afterwards.
        const auto onChange = std::exchange (filterBar->onChange, nullptr);

        if (knownGenre)
            filterBar->setGenre (services.tagManager->getTag (genre).name);

        filterBar->setFilterText (text);
        filterBar->setSort (order, direction);
        filterBar->onChange = onChange;
    }

    refilter();
}

ProductGridView::ProductGridView (const AppServices& servicesToUse, const juce::String& name,
                                  std::vector<SvPageLinkableItem> items)
    : services (servicesToUse), tileFactory (servicesToUse), shownItems (std::move (items))
{
    // No filter bar is made here, so refilter() and sortShown() return at once and the items keep
    // the order they came in.
    makeGrid (name);
}

ProductGridView::~ProductGridView()
{
    // The grid holds this page as its model, so it goes first, while the items and the filter bar
    // still exist.
    grid = nullptr;
}

void ProductGridView::makeGrid (const juce::String& name)
{
    // The name does more than label the component: getTitle() returns it as the page's title and
    // addToWorkspace() saves it with a list.
    grid = std::make_unique<SvGridView> (name, false, nullptr);
    SvScrollbarStyle::apply (*grid, 2);
    grid->setEmptyText (emptyText);
    grid->setModel (this);
}

std::unique_ptr<ProductGridView> ProductGridView::createFromDescription (const AppServices& services,
                                                                         juce::ValueTree tree)
{
    // Null tells the caller that the description is of some other kind.
    if (!tree.hasType (listType))
        return nullptr;

    const auto name = tree.getProperty ("name").toString();
    std::vector<SvPageLinkableItem> items;
    static const juce::Identifier itemType ("SvPageLinkableItem");

    for (auto child = tree.getChildWithName (itemType); child.isValid();
         child = tree.getChildWithName (itemType))
    {
        // Taking the child out is what moves the loop on, since the lookup returns the first match
        // each time. A ValueTree copy shares its data, so the caller's tree loses these children
        // as well. The local handle keeps the removed child alive until it is read.
        tree.removeChild (child, nullptr);
        items.push_back (SvPageLinkableItem::fromValueTree (child));
    }

    return std::make_unique<ProductGridView> (services, name, std::move (items));
}

//==============================================================================
void ProductGridView::refilter()
{
    if (filterBar == nullptr)
        return;

    // Surrounding blanks do not count: " bass " becomes "BASS" and is found in "DEEP BASS", the
    // folded form of "Deep Bass". Text of blanks alone filters nothing.
    const auto text = filterBar->getFilterText().trim();
    const auto& genre = filterBar->getGenreName();
    const auto foldedText = text.toUpperCase();

    // The catalogue's current main genres, read once per filter rather than once per item.
    std::unordered_set<int> ofGenre;
    // Without a product database a chosen genre is ignored rather than hiding the products.
    const bool byGenre = genre.isNotEmpty() && services.products != nullptr;

    if (byGenre)
        for (const auto id : services.products->getProductIdsWithMainGenre (genre))
            ofGenre.insert (id);

    // These point into allItems, which must not change until the copies are made. Since allItems
    // itself is never narrowed, clearing the filter brings the whole catalogue back.
    std::vector<const SvPageLinkableItem*> passing;
    passing.reserve (allItems.size());

    for (size_t i = 0; i < allItems.size(); ++i)
    {
        const auto& item = allItems[i];

        if (foldedText.isNotEmpty() && !foldedTitles[i].contains (foldedText))
            continue;

        // Entries without a product (collections) are never removed by the genre.
        if (byGenre && item.productId != -1 && ofGenre.count (item.productId) == 0)
            continue;

        passing.push_back (&item);
    }

    // Ordered first and copied once: sorting the items themselves would move every text of
    // each item at every step.
    sortByChoice (passing);
    shownItems.clear();
    shownItems.reserve (passing.size());

    for (const auto* item : passing)
        shownItems.push_back (*item);

    updateGrid();
}

void ProductGridView::sortShown()
{
    if (filterBar == nullptr)
        return;

    // Puts the shown items in the chosen order without filtering again. The pointers refer to
    // shownItems, so the sorted list is built apart and replaces it only when complete; as each
    // item is pointed to once, it can be moved.
    std::vector<SvPageLinkableItem*> order;
    order.reserve (shownItems.size());

    for (auto& item : shownItems)
        order.push_back (&item);

    sortByChoice (order);
    std::vector<SvPageLinkableItem> sorted;
    sorted.reserve (order.size());

    for (auto* item : order)
        sorted.push_back (std::move (*item));

    shownItems = std::move (sorted);
    updateGrid();
}

template <typename ItemPointer> void ProductGridView::sortByChoice (std::vector<ItemPointer>& items) const
{
    // Needs a filter bar, which both callers check first. It is a template because refilter()
    // sorts const pointers and sortShown() ones it moves from. Upper-case letters come before
    // lower-case ones, so "Zebra" precedes "apple".
    if (filterBar->getOrder() == ProductFilterHeaderBar::byName)
        std::stable_sort (items.begin(), items.end(),
                          [] (const SvPageLinkableItem* a, const SvPageLinkableItem* b)
                          {
                              // UTF-8 bytes order as their code points do; case counts.
                              return std::strcmp (a->title.toRawUTF8(), b->title.toRawUTF8()) < 0;
                          });
    else
        std::stable_sort (items.begin(), items.end(),
                          [] (const SvPageLinkableItem* a, const SvPageLinkableItem* b)
                          { return a->releasedAt > b->releasedAt; });

    // Reversing after the stable sort turns ties round too: with A and B from one day and C newer,
    // normal gives C, A, B and reversed gives B, A, C.
    if (filterBar->getDirection() == ProductFilterHeaderBar::reversed)
        std::reverse (items.begin(), items.end());
}

void ProductGridView::updateGrid()
{
    // The grid takes its header out and puts it back while it rebuilds, which would drop the
    // keyboard focus of a field the user just pressed return in.
    auto& editor = filterBar->getSearchField().getEditor();
    const bool hadFocus = editor.hasKeyboardFocus (true);

    grid->updateContent();
    grid->repaint();

    // The field can have left the screen during the rebuild, and a component that is not showing
    // cannot take the focus.
    if (hadFocus && editor.isShowing())
        editor.grabKeyboardFocus();
}

//==============================================================================
juce::String ProductGridView::makeAddress (int order, int direction, const juce::String& text,
                                           const juce::String& genre)
{
    juce::String address ("sonivault://products");
    address << "?order=" << (order == ProductFilterHeaderBar::byName ? "name" : "released");
    address << "&direction=" << (direction == ProductFilterHeaderBar::reversed ? "reversed" : "normal");

    const auto trimmed = text.trim();

    if (trimmed.isNotEmpty())
        address << "&text=" << trimmed.replace (" ", "%20");

    if (genre.isNotEmpty())
        address << "&genre=" << genre;

    return address;
}

juce::String ProductGridView::getTitle()
{
    return grid->getName();
}

juce::Component* ProductGridView::getComponent()
{
    // The page keeps ownership; the pointer is valid only as long as the page lives.
    return grid.get();
}

void ProductGridView::addToWorkspace (WorkspaceData& workspace)
{
    if (filterBar != nullptr)
    {
        // Only the choices are saved, not the products, so a page opened from the address filters
        // the catalogue as it is then.
        workspace.addUrl (makeAddress (filterBar->getOrder(), filterBar->getDirection(),
                                       filterBar->getFilterText(), filterBar->getGenreName()));
        return;
    }

    // A list cannot be found again from an address, so its items are saved one by one, in the
    // order shown. createFromDescription() relies on this type and the "name" property to rebuild
    // the page.
    juce::ValueTree list (listType);
    list.setProperty ("name", grid->getName(), nullptr);

    for (const auto& item : shownItems)
        list.appendChild (item.toValueTree(), nullptr);

    workspace.addPageState (list);
}

std::unique_ptr<juce::Component> ProductGridView::createItemComponent (int index, bool isLargeFirstItem)
{
    // An index outside the shown items gives no component, which also keeps a negative one from
    // being cast to a huge unsigned index.
    if (index < 0 || index >= (int)shownItems.size())
        return nullptr;

    const auto& item = shownItems[(size_t)index];
    return isLargeFirstItem ? tileFactory.createLargeTile (item) : tileFactory.createTile (item);
}
