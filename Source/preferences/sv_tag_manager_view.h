#pragma once

#include <browser/sv_app_services.h>
#include <browser/sv_system_context.h>

#include <svsdk/sv_search_query.h>
#include <svsdk/sv_tag_manager.h>
#include <svsdk/sv_tag_state_holder.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

//==============================================================================
/**
    The catalogue's tags as an indented list: each tag below its parent, siblings by name.

    Which tags it lists: with unused tags shown, every tag of the catalogue that is not hidden;
    otherwise only the tags of its tag state cache (the tags in use) together with their
    ancestors. Without a cache every tag is listed.

    The list is rebuilt, never edited: on a change of the catalogue, of the cache or of the
    show-unused flag. The view follows one search query at a time (followQuery()): a tag the
    query includes is drawn highlighted, one it excludes struck through; a change of the query
    repaints the rows and tells the view's change listeners.

    Message thread only, except that the catalogue's notice may arrive on any thread: it only
    triggers the asynchronous rebuild.
*/
class SvTagManagerView : public juce::Component,
                         public svsdk::SearchQuery::Listener,
                         public juce::ChangeBroadcaster,
                         public juce::AsyncUpdater,
                         private svsdk::TagManager::Listener,
                         private svsdk::TagStateCache::Listener,
                         private juce::ListBoxModel
{
public:
    /** Every tag of the services' catalogue (none without one), listed at once. */
    explicit SvTagManagerView (const SystemContext& services);

    /** The tags of the cache and their ancestors, or every tag while "show_unused_tags" (read
        from the services' options, the process-wide store when they name none) is on. The first
        list is made at once. The cache must outlive the view.
    */
    SvTagManagerView (const AppServices& services, svsdk::TagStateCache& tagStateCache);

    ~SvTagManagerView() override;

    //==============================================================================
    /** Shows every tag (true) or only those in use (false); a new value rebuilds the list at once. */
    void setShowUnusedTags (bool shouldShow);

    bool isShowingUnusedTags() const noexcept { return showUnusedTags; }

    /** Makes the view listen to another query (null: none), leaving the previous one, and
        triggers the asynchronous rebuild. Following the query already followed does nothing.
        The query must outlive the view or be replaced before it goes.
    */
    void followQuery (svsdk::SearchQuery* query);

    svsdk::SearchQuery* getFollowedQuery() const noexcept { return followedQuery; }

    /** Reads the catalogue and the cache again and replaces the rows, keeping the scroll
        position.
    */
    void rebuildTree();

    //==============================================================================
    /** The tags listed, in row order. */
    const std::vector<juce::Uuid>& getVisibleTags() const noexcept { return rows; }

    /** The names listed, in row order. */
    juce::StringArray getTagNames() const;

    /** A row's indentation level: 0 for a tag whose parent is not listed. */
    int getRowDepth (int row) const;

    //==============================================================================
    /** Repaints the rows and tells the change listeners. */
    void searchQueryChanged() override;

    /** @internal */
    void handleAsyncUpdate() override;
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

    /** The list's room: the view less 17 px at the sides, 13 at the top and 18 at the bottom. */
    juce::Rectangle<int> getListBounds() const;

private:
    void tagsChanged() override;
    void availableTagsChanged (svsdk::TagStateCache& cache) override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;

    svsdk::TagManager* const tagManager;
    svsdk::TagStateCache* const tagStateCache;
    svsdk::SearchQuery* followedQuery = nullptr;
    bool showUnusedTags = true;

    std::vector<juce::Uuid> rows;
    std::vector<int> depths;
    juce::StringArray names;
    juce::ListBox list{"tags", this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvTagManagerView)
};
