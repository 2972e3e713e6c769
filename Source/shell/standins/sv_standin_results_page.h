#pragma once

#include <browser/sv_page_search_context.h>
#include <browser/sv_view_stack_layer.h>
#include <network/sv_url.h>
#include <results/sv_filter_results_view.h>
#include <searchbox/sv_recent_searches.h>
#include <searchbox/sv_search_box.h>
#include <svsdk/sv_search_query.h>
#include <svsdk/sv_tag_manager.h>
#include <svsdk/sv_tag_state_holder.h>

//==============================================================================
/**
    Stand-in for the results page container: the search box over the results view, sharing one
    query, with a choice of library or store and a button that opens the recent and saved
    searches. The real container adds the source toggles, the suggested tags and the sidebars.

    Every tag of the catalogue is offered to the box's typeahead until the results view reports
    the tags of what it found.
    Its room: Source/results.
*/
class StandinResultsPage : public juce::Component,
                                     public ViewStackLayer,
                                     private svsdk::SearchBox::Listener,
                                     private svsdk::TagManager::Listener
{
public:
    /** Bus message 8: an internal link to follow. */
    using InternalLinkMessage = SimpleMessageManager::Message<8, SvURL>;

    /** The services must hold the tag catalogue, its look and feel and the options store; the
        recorder and store must outlive the page.
    */
    StandinResultsPage (const SystemContext& services, RecentSearchRecorder& recentSearches,
                                  SavedSearchStore& savedSearches);
    ~StandinResultsPage() override;

    svsdk::SearchQuery& getQuery() noexcept { return query; }
    svsdk::SearchBox& getSearchBox() noexcept { return *searchBox; }
    SvFilterResultsView& getResultsView() noexcept { return *resultsView; }
    juce::Button& getRecentSearchesButton() noexcept { return recentButton; }

    /** Searches the store alone (true) or the library alone (false). */
    void setSearchesStore (bool shouldSearchStore);

    //==============================================================================
    juce::String getTitle() override { return "SEARCH"; }
    juce::Component* getComponent() override { return this; }
    bool canBeClosed() override { return false; }
    CloudItemSelectionProvider* getSelectionProvider() override { return resultsView.get(); }
    void addToWorkspace (WorkspaceData&) override {} // opened again with the browser's Search button
    bool allowsAuditionPlayer() override { return true; }

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

private:
    void numberOfLinesChanged (int numberOfLines) override;
    void appLinkEntered (const juce::String& text) override;
    void tagsChanged() override;
    void offerCatalogueTags();
    void showRecentSearches();

    SystemContext services;
    RecentSearchRecorder& recentSearches;
    SavedSearchStore& savedSearches;
    svsdk::SearchQuery query;
    svsdk::TagStateCache availableTags;
    PageSearchContext searchContext;
    std::unique_ptr<svsdk::SearchBox> searchBox;
    std::unique_ptr<SvFilterResultsView> resultsView;
    juce::TextButton libraryButton{"Library"}, storeButton{"Store"}, recentButton{"Recent searches"};
    int boxLines = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandinResultsPage)
};
