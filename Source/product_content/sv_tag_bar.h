#pragma once

#include <browser/sv_system_context.h>
#include <collections/sv_advanced_product_database.h>
#include <database/library_flag_queries.h>
#include <database/sv_child_info_cache.h>
#include <svsdk/sv_search_query.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

class LocalSampleDatabase;

//==============================================================================
/**
    The tag bar of a product or collection page header: a toggle button for each instrument tag
    found among the page's items (with the number of items carrying it), for the free-content tag
    and for the loop and one-shot tags. A button adds its tag to the page's search query or takes
    it out again, so the bar filters the page; the buttons follow the query when it changes
    elsewhere.

    Compact, the bar shows two lines, the instruments and the content types, each behind a small
    LED in its family's colour, and "..." when buttons are left out; expanded, it shows every
    button in as many rows as it needs (getPreferredHeight()).

    Message thread only.
*/
class ProductHeaderTagBar : public juce::Component,
                            public SqlChildInfoCache::Listener,
                            public juce::Button::Listener,
                            public svsdk::SearchQuery::Listener
{
public:
    //==============================================================================
    /** Told about clicks that change what the header shows. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The "..." label was clicked: the header should expand. */
        virtual void hiddenTagsClicked() = 0;

        /** A tag button changed the query. */
        virtual void tagSelectionChanged() = 0;
    };

    /** What the page's content is: its item database (whose tag counts fill the bar) and its
        search query (which the buttons change). Neither is owned; both must outlive the bar.
    */
    struct Content
    {
        LocalSampleDatabase* database = nullptr;
        svsdk::SearchQuery* query = nullptr;
    };

    //==============================================================================
    /** A tag's toggle: its name and, right-aligned, its item count. */
    class TagBarButton : public juce::ToggleButton
    {
    public:
        TagBarButton (const juce::String& tagName, const juce::Uuid& tag, int itemCount);

        /** The width that shows the name and the count whole. */
        int getPreferredWidth() const noexcept { return countWidth + 2 * horizontalMargin + nameWidth + gap; }

        const juce::Uuid& getTagId() const noexcept { return tagId; }
        const juce::String& getDisplayName() const noexcept { return displayName; }
        int getCount() const noexcept { return count; }

        /** "DRUMS" and "drums" both give "Drums". */
        static juce::String makeDisplayName (const juce::String& tagName);

        static juce::Font getNameFont();
        static juce::Font getCountFont();

        /** @internal */
        void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

        static constexpr int horizontalMargin = 7, verticalMargin = 3, gap = 4;

    private:
        const juce::Uuid tagId;
        const juce::String displayName;
        const int count;
        const int nameWidth, countWidth;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TagBarButton)
    };

    /** The "..." that stands for the buttons a compact bar leaves out. */
    class HiddenTagsLabel : public juce::Button
    {
    public:
        HiddenTagsLabel();

        /** The width of "..." in the 15-point font, times 1.2. */
        static int getLabelWidth();

        /** @internal */
        void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HiddenTagsLabel)
    };

    /** A small filled block in the colour of a line's parent tag. */
    class ParentTagColourLed : public juce::Component
    {
    public:
        ParentTagColourLed() { setInterceptsMouseClicks (false, false); }

        void setColour (juce::Colour newColour)
        {
            colour = newColour;
            repaint();
        }

        juce::Colour getColour() const noexcept { return colour; }

        /** @internal */
        void paint (juce::Graphics& g) override { g.fillAll (colour); }

    private:
        juce::Colour colour{juce::Colours::black};

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParentTagColourLed)
    };

    //==============================================================================
    /**
        Joins the content database's figure listeners and the query's listeners, then builds the
        buttons from the database's tag counts.

        @param services   copied; its tag catalogue names and places the tags, its tag painter
                          colours the LEDs
        @param audioOnly  counts only the items that carry the "wav" tag
        @param record     the page's record, kept as a copy
    */
    ProductHeaderTagBar (const SystemContext& services, Content content, bool audioOnly,
                         const AdvancedProductDatabase::Record& record);

    /** Leaves the database's, the label's, the buttons' and the query's listener lists. */
    ~ProductHeaderTagBar() override;

    //==============================================================================
    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** Set by the header for its expanded mode; the owner lays the bar out again afterwards. */
    void setExpanded (bool shouldBeExpanded) noexcept { expanded = shouldBeExpanded; }
    bool isExpanded() const noexcept { return expanded; }

    /** 19 when compact; expanded, the height of the rows the layout makes at that width (24 per
        row less the last gap), 0 when there are no buttons.
    */
    int getPreferredHeight (int width) const;

    /** Reads the tag counts again and makes the buttons anew. A database without counts keeps
        the buttons there are.
    */
    void rebuildTags();

    int getNumButtons() const noexcept { return buttons.size(); }
    TagBarButton* getButton (int index) const noexcept { return buttons[index]; }
    HiddenTagsLabel& getHiddenTagsLabel() noexcept { return moreLabel; }
    ParentTagColourLed& getLed (int line) noexcept { return line == 0 ? instrumentLed : contentTypeLed; }

    /**
        The rows of the expanded layout: for each button (given by its preferred width), the row it
        goes in. A row takes buttons while the next one's width plus 5 fits in what is left of it;
        a button that fits no row goes alone on a row of its own (and is cut to the row's width),
        so every button is placed.
    */
    static std::vector<int> assignRows (const std::vector<int>& preferredWidths, int width);

    /** The tags the bar shows of the counts, in display order: the free-content tag first, then
        by count, highest first.
    */
    static std::vector<std::pair<juce::Uuid, int>> selectTags (const TagCountMap& counts,
                                                               const svsdk::TagManager& catalogue);

    //==============================================================================
    /** @internal */
    void resized() override;
    /** @internal */
    void childInfoChanged() override;
    /** @internal */
    void buttonClicked (juce::Button* button) override;
    /** @internal */
    void searchQueryChanged() override;

    static constexpr int compactHeight = 19, rowHeight = 19, rowGap = 5;

private:
    void synchroniseToggles();
    void layoutCompact();
    void layoutExpanded();
    void layoutTagLine (juce::Rectangle<int> area, const juce::Uuid& parent, bool keepRoomForMore);
    std::vector<int> getPreferredWidths() const;

    juce::ListenerList<Listener> listeners;
    SystemContext services;
    Content content;
    const bool audioOnly;
    AdvancedProductDatabase::Record record;
    juce::OwnedArray<TagBarButton> buttons;
    HiddenTagsLabel moreLabel;
    ParentTagColourLed instrumentLed, contentTypeLed;
    juce::Rectangle<int> moreLabelArea; // what the first compact line left free
    bool expanded = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProductHeaderTagBar)
};
