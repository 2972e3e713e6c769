#pragma once

#include <ui/sv_tabbed_component.h>

#include <svsdk/sv_search_query.h>
#include <svsdk/sv_tag_manager.h>
#include <svsdk/sv_tag_state_holder.h>

#include <foundation/sv_message_manager.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>
#include <vector>

//==============================================================================
/**
    The tag filter: one tab per top-level tag category, each a grid of buttons for the tags that
    occur in the current results (with their ancestors). A click includes a tag in the search or
    takes it out again.

    The tabs are rebuilt whenever the set of result tags changes (the tag state cache's notice);
    between rebuilds the buttons follow the query's tag states. Switching to the genres tab posts
    the first-steps event "genresTab" (message 45).

    The catalogue, the query and the cache must outlive the component; the bus may be null.
    Message thread only.
*/
class SvTagFilterComponent : public SvTabbedComponent,
                             private svsdk::SearchQuery::Listener,
                             private svsdk::TagStateCache::Listener
{
public:
    /** The first-steps tutorial's interface events. */
    using UiEventMessage = SimpleMessageManager::Message<45, juce::String>;

    //==============================================================================
    /** One tag of a grid: its display name, drawn in the tag filter's colours. */
    class TagButton : public juce::Button
    {
    public:
        /** A plain button for the tag; the catalogue gives its name and must outlive it. */
        TagButton (const juce::Uuid& tag, svsdk::TagManager& catalogue);

        const juce::Uuid& getTag() const noexcept { return tag; }

        /** The name as drawn. */
        juce::String getDisplayText() const;

        /** True when the button titles a group of tags. */
        bool isHeading = false;

        /** True for the instrument browser's tag, which is drawn in the extra highlight. */
        const bool isSpecialTag;

        /** The width the grid gives the button: its text in a 15-point plain font, rounded up,
            plus 6.
        */
        int getPreferredWidth() const;

        /** The text colour at rest ("tagFilterTagFg"; a heading "tagFilterHighlight", or
            "tagFilterExtraHighlight" for the special tag).
        */
        juce::Colour getTextColour() const;

        /** @internal */
        void paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown) override;

    private:
        const juce::Uuid tag;
        svsdk::TagManager& catalogue;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TagButton)
    };

    //==============================================================================
    /** What the column layout needs of a button. */
    struct Cell
    {
        int width = 0;
        bool isHeading = false;
    };

    /**
        Places cells in columns for an available height: 15 px high, from (17, 17) down, 2 px
        apart or 10 px above a heading; a column ends when a cell would reach the height, or when
        a heading (not the first cell) would be left without room for a cell below it. A column
        is as wide as its widest cell and at least 80 px once it holds a second cell; columns are
        6 px apart.

        @param bounds  receives one rectangle per cell (cleared first; empty when nothing fits)
        @returns       the total width, with 17 px after the last column; 0 for a height under
                       30 or no cells
    */
    static int layOutColumns (const std::vector<Cell>& cells, int availableHeight,
                              std::vector<juce::Rectangle<int>>& bounds);

    //==============================================================================
    /** One tab: the buttons of a category's tags in columns, scrolling sideways. */
    class Grid : public juce::Component
    {
    public:
        /** Makes the buttons of the root's descendants (ten levels deep) that are available and
            not hidden, in ascending "gridSortOrder".
        */
        Grid (SvTagFilterComponent& owner, const juce::Uuid& rootTag, const std::vector<juce::Uuid>& availableTags);

        const juce::Uuid& getRootTag() const noexcept { return rootTag; }

        /** The buttons in display order. */
        const juce::OwnedArray<TagButton>& getButtons() const noexcept { return buttons; }

        /** Places the buttons for an available height and returns the total width (see
            layOutColumns()).
        */
        int layOut (int availableHeight);

        juce::Viewport& getViewport() noexcept { return viewport; }
        juce::Component& getContent() noexcept { return content; }

        /** Switches every button on or off by the query's tag states, without notification. */
        void updateToggleStates();

        /** @internal */
        void paint (juce::Graphics& g) override;
        /** @internal */
        void resized() override;

    private:
        SvTagFilterComponent& owner;
        const juce::Uuid rootTag;
        juce::Viewport viewport;
        juce::Component content;
        juce::OwnedArray<TagButton> buttons;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Grid)
    };

    //==============================================================================
    /** Listens to the query and the cache and builds the tabs from the cache's tags. */
    SvTagFilterComponent (svsdk::TagManager& catalogue, svsdk::SearchQuery& query,
                          svsdk::TagStateCache& tagStateCache, SimpleMessageManager* messageBus);

    ~SvTagFilterComponent() override;

    /** The order of the tabs, by category name ignoring case (a plural matches its singular);
        categories not named here follow in catalogue order.
    */
    static const juce::StringArray& getOrderedTabNames();

    /** Reads the cache's tags again and rebuilds the tabs and grids. */
    void tagCacheChanged();

    /** The tags offered: the cache's tags and their ancestors. */
    const std::vector<juce::Uuid>& getAvailableTags() const noexcept { return availableTags; }

    /** The categories that have a tab (whether or not it has buttons). */
    const std::set<juce::Uuid>& getTabTags() const noexcept { return tabTags; }

    /** The grid of a tab, or null. */
    Grid* getGrid (int tabIndex) const;

    svsdk::TagManager& getTagManager() const noexcept { return catalogue; }
    svsdk::SearchQuery& getQuery() const noexcept { return query; }

    /** A tag button was clicked: an included tag is taken out of the query, any other included. */
    void tagButtonClicked (TagButton& button);

protected:
    void currentTabChanged (int index) override;
    void otherButtonClicked (juce::Button* button) override;

private:
    void searchQueryChanged() override;
    void availableTagsChanged (svsdk::TagStateCache& cache) override;
    void rebuildTabs();

    svsdk::TagManager& catalogue;
    svsdk::SearchQuery& query;
    svsdk::TagStateCache& tagStateCache;
    SimpleMessageManager* const messageBus;

    std::vector<juce::Uuid> availableTags;
    std::set<juce::Uuid> tabTags;
    juce::OwnedArray<Grid> grids;
    int rememberedTab = -1;
    bool rebuilding = false; // a rebuild choosing its tab is no switch by the user

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvTagFilterComponent)
};
