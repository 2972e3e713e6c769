#pragma once

#include "sv_collection_search_worker.h"
#include "sv_search_header_controls.h"

#include <browser/sv_view_stack_layer.h>
#include <foundation/sv_app_services.h>
#include <ui/sv_grid_view.h>
#include <zel/zel_app_options.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <set>
#include <vector>

class SvCollectionSearchPage;

//==============================================================================
/**
    The collection search's header: the title "Collections", the search field ("Filter
    collections"), a genre drop-down and a sort drop-down. Return in the field searches for its
    text as typed; the clear button searches for nothing unless the page already does; typing
    alone searches nothing.
*/
class CollectionSearchHeaderComponent : public SearchHeaderComponent, private juce::TextEditor::Listener
{
public:
    /** Offers "- Any Genre -" and the genres: the extra ones, the chosen one, and every child of
        the genre root that the tag catalogue holds (but the one set apart), in the catalogue's
        order. It opens on the press.
    */
    class GenreSelector : public SearchHeaderGenreDropDown
    {
    public:
        GenreSelector (SvCollectionSearchPage& page, const AppServices& services,
                       const std::set<juce::Uuid>& extraGenres, const juce::Uuid& genre);

        /** The genres of the menu, in menu order after "- Any Genre -". */
        const std::vector<juce::Uuid>& getGenres() const noexcept { return genres; }

        juce::String getChoiceText() const override;

    private:
        void addChoices (juce::PopupMenu& menu) override;
        juce::String nameOf (const juce::Uuid& tag) const;

        SvCollectionSearchPage& page;
        const AppServices services;
        std::vector<juce::Uuid> genres;
    };

    /** "Name", "Created date" and "Modified date" under "Normal" and under "Reversed"; opens on
        the press.
    */
    class SortSelector : public SearchHeaderSortDropDown
    {
    public:
        explicit SortSelector (SvCollectionSearchPage& page);

        juce::String getChoiceText() const override;
        bool isReversed() const override;

    private:
        void addChoices (juce::PopupMenu& menu) override;

        SvCollectionSearchPage& page;
    };

    CollectionSearchHeaderComponent (SvCollectionSearchPage& page, const AppServices& services,
                                     const std::set<juce::Uuid>& extraGenres, const juce::String& text,
                                     const juce::Uuid& genre);
    ~CollectionSearchHeaderComponent() override;

    GenreSelector& getGenreSelector() noexcept { return genreSelector; }
    SortSelector& getSortSelector() noexcept { return sortSelector; }

private:
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;

    SvCollectionSearchPage& page;
    GenreSelector genreSelector;
    SortSelector sortSelector;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CollectionSearchHeaderComponent)
};

//==============================================================================
/**
    The page that searches the web service's collections and shows them as a grid of collection
    tiles, under the search header. Every change of text, genre or sort starts the search again.

    The results come page by page from SvCollectionSearchWorker, only for the tiles the grid
    makes: a result not loaded yet shows as an empty placeholder ("Blank for collection result: "
    and its index), whose page the worker fetches; a placeholder or tile that the grid deletes
    gives its request back. The grid reads "Searching..." while a search runs and "No results
    found. Try a different search?" when one found nothing.

    The page is saved as its address: "sonivault://collections" with its order, direction, text
    (spaces as "%20") and genre.

    Message thread only; the worker's answers reach the grid through an asynchronous update.
*/
class SvCollectionSearchPage : public juce::Component,
                               public ViewStackLayer,
                               public SvGridViewModel,
                               private juce::AsyncUpdater,
                               private zel::AppOptions::Listener
{
public:
    static constexpr const char* searchingText = "Searching...";
    static constexpr const char* noResultsText = "No results found. Try a different search?";

    /**
        @param services     the page's services; without a web API client the page finds nothing
        @param extraGenres  genres the genre drop-down offers besides the catalogue's
        @param order        0 created, 1 modified, 2 name
        @param direction    0 normal, 1 reversed
        @param clock        the worker's back-off clock; empty for the real one
    */
    SvCollectionSearchPage (const AppServices& services, std::set<juce::Uuid> extraGenres,
                            const juce::String& text, const juce::Uuid& genre, int order, int direction,
                            SvCollectionSearchWorker::Clock clock = {});
    ~SvCollectionSearchPage() override;

    //==============================================================================
    /** Searches for the text (as given) from the first page. */
    void setSearchText (const juce::String& text);

    /** Searches the genre (null for any) from the first page. */
    void setGenre (const juce::Uuid& genre);

    /** Searches in that order and direction from the first page. */
    void setSort (int order, int direction);

    /** Forgets the results and fetches the first page of the current settings. */
    void restartSearch();

    const juce::String& getSearchText() const noexcept { return settings.text; }
    const juce::Uuid& getGenre() const noexcept { return settings.genre; }
    int getOrder() const noexcept { return settings.order; }
    int getDirection() const noexcept { return settings.direction; }
    const std::set<juce::Uuid>& getExtraGenres() const noexcept { return extraGenres; }

    /** The page's address, which reproduces the search. */
    juce::String getAddress() const;

    SvGridView& getGrid() noexcept { return grid; }
    CollectionSearchHeaderComponent& getHeader() noexcept { return *header; }

    /** Null without a web API client. */
    SvCollectionSearchWorker* getWorker() noexcept { return worker.get(); }

    //==============================================================================
    juce::String getTitle() override { return "Collections"; }
    juce::Component* getComponent() override { return this; }
    bool canBeClosed() override { return true; }
    void addToWorkspace (WorkspaceData& workspace) override;
    bool allowsAuditionPlayer() override { return false; }

    //==============================================================================
    int getNumItems() override;
    int getItemWidth() override { return 176; }
    int getItemHeight() override { return 229; }
    int getItemSpacing() override { return 20; }
    std::unique_ptr<juce::Component> createItemComponent (int index, bool isLargeFirstItem) override;
    juce::Component* getHeaderComponent() override { return header.get(); }
    int getHeaderHeight() override { return SearchHeaderComponent::headerHeight; }
    int getNumExtraRows() override { return 1; }

    /** @internal */
    void resized() override;

private:
    void handleAsyncUpdate() override;
    void optionsChanged (const juce::Identifier& key) override;
    void applyScrollbarStyle();
    void release (int index);

    const AppServices services;
    const std::set<juce::Uuid> extraGenres;
    SvCollectionSearchWorker::Settings settings;
    SvGridView grid{"Search Collections", true, nullptr};
    std::unique_ptr<CollectionSearchHeaderComponent> header;
    std::unique_ptr<SvCollectionSearchWorker> worker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvCollectionSearchPage)
};
