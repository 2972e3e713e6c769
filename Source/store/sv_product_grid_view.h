#pragma once

#include "sv_page_linkable_item.h"
#include "sv_search_header_controls.h"
#include "sv_store_tiles.h"

#include <browser/sv_view_stack_layer.h>
#include <foundation/sv_app_services.h>
#include <ui/sv_grid_view.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class ProductInformationDatabase;

//==============================================================================
/**
    The browser page that shows store packs as a grid of cover tiles, in one of two forms:

    - the catalogue form ("Packs"): every enabled product of the catalogue, highest id first,
      narrowed by the header bar's text and main genre and sorted by name or release date. The
      filter follows the text when the user presses return or clears the field, not at every key
      stroke; the genre and sort menus apply at once. It saves itself as a products address.
    - the list form: the items handed over, in that order, under the given title and without a
      header bar. It saves itself as a "ProductGridViewList" tree, which createFromDescription()
      turns back into a page.

    The page is the grid's model; the grid makes the tiles of the rows in view with the pack
    cover factory. Message thread only.
*/
class ProductGridView : public ViewStackLayer, public SvGridViewModel
{
public:
    /** The header of the catalogue form: the title "Packs", the search field, the genre menu
        (the catalogue's main genres) and the sort menu.
    */
    class ProductFilterHeaderBar : public SearchHeaderComponent
    {
    public:
        /** Sort orders and directions, as the page and its address use them. */
        enum Order
        {
            byReleaseDate = 0,
            byName = 1
        };

        enum Direction
        {
            normal = 0,
            reversed = 1
        };

        /** The genre menu offers the catalogue's main genres that enabled products carry; the
            catalogue may be null (then only "All").
        */
        explicit ProductFilterHeaderBar (ProductInformationDatabase* products);
        ~ProductFilterHeaderBar() override;

        /** Run whenever what the page shows should change: return or clear in the field, a genre
            or sort choice. Set by the page.
        */
        std::function<void()> onChange;

        /** The search field's text as typed (untrimmed). */
        juce::String getFilterText() const;

        /** Sets the search field's text without running onChange. */
        void setFilterText (const juce::String& text);

        /** The chosen main genre; empty for all genres. */
        const juce::String& getGenreName() const noexcept { return genreName; }

        /** Chooses the genre (empty: all); the same name does nothing, another one runs onChange. */
        void setGenre (const juce::String& name);

        int getOrder() const noexcept { return order; }
        int getDirection() const noexcept { return direction; }

        /** Sets order and direction without running onChange; the sort menu shows them. */
        void setSort (int newOrder, int newDirection);

        /** The genres the genre menu offers after "All", in ascending order. */
        const juce::StringArray& getGenres() const noexcept;

        /** The texts of the sort menu, in its order, and the order and direction of each. */
        struct SortChoice
        {
            const char* text;
            int order, direction;
        };
        static const std::vector<SortChoice>& getSortChoices();

        /** The genre and sort drop-downs, for the page's tests. */
        SearchHeaderDropDown& getGenreSelector() noexcept;
        SearchHeaderDropDown& getSortSelector() noexcept;

    private:
        class GenreSelector;
        class SortSelector;

        void changed();

        juce::String genreName;
        int order = byReleaseDate, direction = normal;
        std::unique_ptr<GenreSelector> genreSelector;
        std::unique_ptr<SortSelector> sortSelector;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProductFilterHeaderBar)
    };

    //==============================================================================
    /** The catalogue form. Reads the catalogue once, under the timed scope "ProductGridView
        construction" (logged when it takes over 3000 ms).
        @param genre      a genre tag; null for none. A tag the tag catalogue lacks gives no
                          genre filter ("All").
        @param order      0 by release date (newest first), 1 by name
        @param direction  0 normal, 1 reversed
    */
    ProductGridView (const AppServices& services, const juce::String& text, const juce::Uuid& genre,
                     int order, int direction);

    /** The list form: the items as given, in order, under the name. */
    ProductGridView (const AppServices& services, const juce::String& name,
                     std::vector<SvPageLinkableItem> items);

    /** Deletes the grid (with its tiles) before the header bar and the items. */
    ~ProductGridView() override;

    /** A list-form page from its saved tree: null when the tree is not a "ProductGridViewList".
        The tree's item children are taken out of it.
    */
    static std::unique_ptr<ProductGridView> createFromDescription (const AppServices& services,
                                                                   juce::ValueTree tree);

    /** The value-tree type of the list form's saved state. */
    static inline const juce::Identifier listType{"ProductGridViewList"};

    //==============================================================================
    /** Filters the catalogue by the bar's trimmed text and genre, then sorts; nothing in the
        list form. An empty text and genre show the whole catalogue again.
    */
    void refilter();

    /** Sorts what is shown by the bar's order, then reverses it for the reversed direction. */
    void sortShown();

    /** What the grid shows, in order. */
    const std::vector<SvPageLinkableItem>& getShownItems() const noexcept { return shownItems; }

    /** The catalogue read at construction; empty in the list form. */
    const std::vector<SvPageLinkableItem>& getAllItems() const noexcept { return allItems; }

    /** The header bar; null in the list form. */
    ProductFilterHeaderBar* getFilterBar() const noexcept { return filterBar.get(); }

    SvGridView& getGrid() noexcept { return *grid; }

    /** The address the catalogue form saves: order, direction, then the trimmed text with its
        spaces as "%20" (nothing else escaped) and the genre name as it is, each only when set.
    */
    static juce::String makeAddress (int order, int direction, const juce::String& text,
                                     const juce::String& genre);

    /** The empty grid's text (two spaces after the full stop). */
    static constexpr const char* emptyText = "No results found.  Try a different search?";

    //==============================================================================
    juce::String getTitle() override;
    juce::Component* getComponent() override;
    bool canBeClosed() override { return true; }
    bool allowsAuditionPlayer() override { return true; }

    /** The catalogue form adds its address, the list form its tree. */
    void addToWorkspace (WorkspaceData& workspace) override;

    //==============================================================================
    int getNumItems() override { return (int)shownItems.size(); }
    int getItemWidth() override { return 190; }
    int getItemHeight() override { return 242; }
    int getItemSpacing() override { return 15; }
    std::unique_ptr<juce::Component> createItemComponent (int index, bool isLargeFirstItem) override;
    juce::Component* getHeaderComponent() override { return filterBar.get(); }
    int getHeaderHeight() override { return filterBar != nullptr ? SearchHeaderComponent::headerHeight : 0; }
    int getNumExtraRows() override { return 1; }

private:
    void makeGrid (const juce::String& name);
    void updateGrid();

    /** Orders item pointers by the bar's order, reversed for the reversed direction. */
    template <typename ItemPointer> void sortByChoice (std::vector<ItemPointer>& items) const;

    const AppServices services;
    ProductCoverTileFactory tileFactory;
    std::vector<SvPageLinkableItem> allItems, shownItems;
    std::vector<juce::String> foldedTitles; // allItems' titles in upper case, for the text filter
    std::unique_ptr<ProductFilterHeaderBar> filterBar;
    std::unique_ptr<SvGridView> grid; // last: it goes first, while the bar and items still exist

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProductGridView)
};
