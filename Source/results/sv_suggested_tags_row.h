#pragma once

#include <searchbox/tag_suggester.h>

#include <browser/sv_page_search_context.h>
#include <searchbox/sv_tag_look_and_feel.h>
#include <svsdk/sv_search_query.h>
#include <svsdk/sv_tag_manager.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

//==============================================================================
/**
    The row of suggested tags above a page's results: tags that would narrow the current search,
    as the page's tag suggester proposes them, grouped by their tag-type root (instruments,
    genres and so on). Each group is led by a thin bar in the root's palette colour; clicking a
    suggestion includes that tag in the page's query, and a group's "more" button asks the
    suggester for a longer list of that group until the query next changes.

    The row lays its items out in wrapped lines of 20 pixels, 5 apart, and tells its listeners
    how many lines it needs so that its owner can give it that height. Each group first starts
    a line of its own; when that takes 5 lines or more the groups are packed one after another
    instead.

    The first change of the query offers the suggested-tags hint once.

    Message thread only. The query, the suggester, the look and feel and the catalogue of the
    context's services must outlive the row.
*/
class SuggestedTagsRow : public juce::Component,
                         public TagSuggester::Listener,
                         public svsdk::SearchQuery::Listener,
                         private svsdk::TagManager::Listener,
                         private juce::AsyncUpdater
{
public:
    //==============================================================================
    /** Told when the row needs a different number of lines. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The row's last layout used numLines lines. Never called from within a layout that
            this call itself caused (an owner that resizes the row here is not called again).
        */
        virtual void suggestedTagsRowLinesChanged (SuggestedTagsRow& row, int numLines) = 0;
    };

    //==============================================================================
    /** One suggestion: the tag's name on a dark rounded box, brighter under the mouse. */
    class TagComponent : public juce::Button
    {
    public:
        TagComponent (const juce::Uuid& tag, svsdk::TagLookAndFeel& lookAndFeel, std::function<void()> clickAction);

        const juce::Uuid& getTag() const noexcept { return tag; }

        /** @internal */
        void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;
        /** @internal */
        void clicked() override;

    private:
        const juce::Uuid tag;
        svsdk::TagLookAndFeel& lookAndFeel;
        std::function<void()> clickAction;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TagComponent)
    };

    /** The bar that leads a group, filled with the group's colour. */
    class TagComponentHeader : public juce::Component
    {
    public:
        explicit TagComponentHeader (juce::Colour colourToUse);

        juce::Colour getColour() const noexcept { return colour; }

        /** @internal */
        void paint (juce::Graphics& g) override;

    private:
        const juce::Colour colour;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TagComponentHeader)
    };

    /** The button at the end of a group that asks for more tags of it. */
    class MoreButton : public juce::Button
    {
    public:
        explicit MoreButton (std::function<void()> clickAction);

        /** @internal */
        void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;
        /** @internal */
        void clicked() override;

    private:
        std::function<void()> clickAction;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MoreButton)
    };

    /** The suggestions of one tag-type root, in the suggester's order. */
    struct Group
    {
        juce::Uuid root;
        std::unique_ptr<TagComponentHeader> header;
        std::vector<std::unique_ptr<TagComponent>> tags;
        std::unique_ptr<MoreButton> moreButton; ///< null when the suggester offers no more
    };

    //==============================================================================
    static constexpr int lineHeight = 20;
    static constexpr int lineGap = 5;
    static constexpr int groupGap = 15;
    static constexpr int headerWidth = 4;
    static constexpr int itemGap = 5;
    static constexpr int moreButtonWidth = 22;

    /** A first layout that needs this many lines or more is redone with the groups packed. */
    static constexpr int packedLayoutLines = 5;

    //==============================================================================
    /**
        @param context      the page's search record: its query is followed and changed, and its
                            services give the tag catalogue and go to the hint (without a query
                            a click changes nothing; without services every tag is in one
                            group of unknown colour and no hint is offered)
        @param lookAndFeel  names and widths of the tags
        @param suggester    the source of the suggestions; followed
    */
    SuggestedTagsRow (const PageSearchContext& context, svsdk::TagLookAndFeel& lookAndFeel,
                      TagSuggester& suggester);
    ~SuggestedTagsRow() override;

    /** Adds a listener unless it is already there; not owned. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** The number of lines of the last layout; 0 before the first. */
    int getNumLines() const noexcept { return lineCount; }

    /** The groups in the order they were made. */
    const std::vector<std::unique_ptr<Group>>& getGroups() const noexcept { return groups; }

    /** What offers the suggested-tags hint: by default the context help with the context's
        services and the row. Called at the first change of the query only.
    */
    using HintOffer = std::function<void (SuggestedTagsRow&)>;
    void setHintOffer (HintOffer newOffer) { hintOffer = std::move (newOffer); }

    //==============================================================================
    /** Rebuilds the groups from the suggester's current suggestions and lays them out. */
    void tagSuggestionsChanged() override;

    /** Closes the expanded groups; the first time, offers the hint. */
    void searchQueryChanged() override;

    /** @internal */
    void resized() override;

private:
    void rebuildGroups();
    void addSuggestion (const juce::Uuid& tag);
    int layOut (bool packGroups);
    void tagsChanged() override;
    void handleAsyncUpdate() override;

    juce::ListenerList<Listener> listeners;
    svsdk::SearchQuery* const query;
    svsdk::TagLookAndFeel& lookAndFeel;
    svsdk::TagManager* const tagManager;
    TagSuggester& suggester;
    const PageSearchContext& searchContext;
    HintOffer hintOffer;
    int lineCount = 0;
    bool hintOffered = false;
    int notifyDepth = 0;
    std::vector<std::unique_ptr<Group>> groups;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SuggestedTagsRow)
};
