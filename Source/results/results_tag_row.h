#pragma once

#include "results_cell_renderer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace svsdk
{
class SearchQuery;
class TagLookAndFeel;
} // namespace svsdk

//==============================================================================
/**
    A line of tag chips for a result row: as many chips as fit, edge to edge, then a "more"
    button that opens every chip in a call-out box. Clicking a chip offers to search for the tag
    or to exclude it from the page's search.

    The renderer keeps a row in its cell while the table scrolls and gives it each new row's tags
    with setTags(), which keeps the chips whose tag and count did not change.

    Message thread only. The query and the look-and-feel are not owned and must outlive the row.
*/
class TagComponentRow : public juce::Component, private juce::Button::Listener
{
public:
    //==============================================================================
    /** One chip: its tag drawn by the tag look-and-feel, highlighted under the mouse. */
    class TagComponent : public juce::Button
    {
    public:
        TagComponent (svsdk::TagLookAndFeel* lookAndFeelToUse, const TagEntry& entryToShow);

        const TagEntry& getEntry() const noexcept { return entry; }

        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    private:
        svsdk::TagLookAndFeel* tagLookAndFeel;
        TagEntry entry;
    };

    /** Ends a line that could not show every chip. */
    class MoreTagsButton : public juce::Button
    {
    public:
        MoreTagsButton();
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    };

    //==============================================================================
    TagComponentRow (svsdk::SearchQuery* searchQueryToUse, svsdk::TagLookAndFeel* lookAndFeelToUse,
                     const std::vector<TagEntry>& tags);
    ~TagComponentRow() override;

    /** Replaces the tag list. Chips whose tag and count stay are kept as they are; the others go
        and new chips are made for the new entries. The chips are then ordered by the tag order.
    */
    void setTags (const std::vector<TagEntry>& tags);

    const std::vector<TagEntry>& getTags() const noexcept { return currentTags; }

    /** The chips in display order. */
    int getNumChips() const noexcept { return chips.size(); }
    TagComponent* getChip (int index) const noexcept { return chips[index]; }

    MoreTagsButton& getMoreTagsButton() noexcept { return moreTagsButton; }

    /** The two-item menu of a chip: "Search for <name>" and "Exclude <name> from search". */
    juce::PopupMenu createTagMenu (const juce::Uuid& tag);

    /** Shows a chip's menu next to it. */
    void showTagMenu (TagComponent& chip);

    /** Sets the tag's state in the query to 1 (include). */
    void searchForTag (const juce::Uuid& tag);

    /** Sets the tag's state in the query to 3 (exclude) unless it is excluded already. */
    void excludeTag (const juce::Uuid& tag);

    /** The width of a call-out row holding every chip: 1 plus each chip's width at height 20. */
    int getCallOutWidth() const;

    void resized() override;

    //==============================================================================
    /** Where the chips of the given widths go in a row of that size, and where the more button
        goes (empty when every chip fits). Hidden chips get an empty rectangle. Chips sit edge to
        edge at height min (height, 20), centred vertically; a chip that is not the last must
        leave a square for the more button.
    */
    struct Layout
    {
        std::vector<juce::Rectangle<int>> chips;
        juce::Rectangle<int> moreButton;
    };

    static Layout computeLayout (const std::vector<int>& chipWidths, int width, int height);

    /** Paints the same line as a row of this size would show, for rows without components. */
    static void drawTagList (juce::Graphics& g, juce::Rectangle<int> area, const std::vector<TagEntry>& tags,
                             svsdk::TagLookAndFeel* tagLookAndFeel);

private:
    void buttonClicked (juce::Button* button) override;
    void showAllTagsCallOut();
    void sortChips();

    svsdk::SearchQuery* searchQuery;
    svsdk::TagLookAndFeel* tagLookAndFeel;
    MoreTagsButton moreTagsButton;
    std::vector<TagEntry> currentTags;
    juce::OwnedArray<TagComponent> chips;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TagComponentRow)
};
