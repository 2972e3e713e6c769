#pragma once

#include "sv_search_box_editor.h"
#include "sv_tag_chip.h"
#include <svsdk/sv_search_query.h>

#include <map>

class SavedSearchStore;

namespace Sv
{
class AppearOnMouseOver;
}

namespace svsdk
{

class AdditionalTagComponent;

//==============================================================================
/**
    The one-line query editor on top of result pages. It edits a shared SearchQuery and mirrors
    it: every term that is not free text shows as a removable chip (tags as tag chips, bpm and
    date ranges, similarity and match origins and attribute ranges as term chips), followed on the
    same rows by the typeahead editor. The button at the left opens the saved searches; a small
    clear button shows at the right while the mouse is over the box.

    The query's free text changes only on Return (or 500 ms after the text was emptied), so that
    the results do not jump at every keystroke; completions add tags as the user types.
*/
class SearchBox : public juce::Component,
                  public juce::TextEditor::Listener,
                  public juce::Button::Listener,
                  public juce::SettableTooltipClient,
                  public juce::MultiTimer,
                  public SearchQuery::Listener,
                  public TagComponentWithCloseButton::Listener,
                  public juce::KeyListener
{
public:
    using LookAndFeelFunctions = SearchBoxLookAndFeelFunctions;

    /** Colours of the box, as ARGB values. The box uses the six named before unused0; the
        look-and-feel draws the menu button in iconColour.
    */
    struct Style
    {
        juce::uint32 caretColour = 0xff000000;
        juce::uint32 textColour = 0xff000000;
        juce::uint32 backgroundColour = 0xffffffff;
        juce::uint32 highlightColour = 0xff85d6ff;
        juce::uint32 highlightedTextColour = 0xff000000;
        juce::uint32 placeholderColour = 0xff808080;
        juce::uint32 unused0 = 0;
        juce::uint32 iconColour = 0xff707070;
        juce::uint32 unused1 = 0;
        juce::uint32 unused2 = 0;
        juce::uint32 lastColour = 0;
    };

    /** Hears layout changes and app links typed into the box. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The chips and the editor now take this many rows. */
        virtual void numberOfLinesChanged (int numberOfLines) { juce::ignoreUnused (numberOfLines); }

        /** A "sonivault://" address was entered (boxes that accept app links only). */
        virtual void appLinkEntered (const juce::String& text) { juce::ignoreUnused (text); }
    };

    /** Everything passed in must outlive the box; productProvider and savedSearches may be null.
        @param autoComplete   the option "auto_find_tags_in_search"
        @param menuEnabled    whether the saved-searches button works
    */
    SearchBox (TagStateCache& tagStateCache, SearchQuery& query, ProductInformationProvider* productProvider,
               TagLookAndFeel& lookAndFeel, TagManager& tagManager, const juce::String& name,
               bool acceptsAppLinks, SavedSearchStore* savedSearches, juce::Value autoComplete,
               bool menuEnabled);
    ~SearchBox() override;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    void setStyle (const Style& newStyle);
    const Style& getStyle() const noexcept { return style; }

    /** Shown by the editor while the box has no text and no chip. */
    void setPlaceholderText (const juce::String& text);

    /** Replaces the query with saved search i, as choosing it from the menu does. */
    void loadSavedSearch (int index);

    /** Tags of the query that get no chip and that clearing keeps when included (an owner's
        fixed filter).
    */
    void setHiddenTagUuids (std::vector<juce::Uuid> tags);

    /** False in the content headers: no attribute chips, and clearing keeps narrower ranges. */
    void setShowAttributeChips (bool shouldShow);

    /** Removes every term but the hidden tags (and, without attribute chips, narrower ranges). */
    void clearSearch();

    /** Sets the query's free text to the editor's, trimmed. */
    void updateQueryText();

    /** Opens the saved-searches menu (the menu button's click); nothing without a store. */
    void showSavedSearchesMenu();

    /** The saved-searches menu as showSavedSearchesMenu() shows it: saved search i has the
        item id 6 + i, "No saved searches" (disabled) id 1 and "Save current search..." id 3.
    */
    juce::PopupMenu createSavedSearchesMenu();

    /** Does what the chosen item of the saved-searches menu asks: 3 saves the current query,
        6 + i loads saved search i; anything else does nothing.
    */
    void handleSavedSearchesMenuResult (int result);

    /** Gives the editor the keyboard focus shortly after (owners call it when a page opens). */
    void focusEditorSoon();

    SearchBoxEditor& getEditor() noexcept { return editor; }
    int getNumberOfLines() const noexcept { return numberOfLines; }
    const juce::OwnedArray<TagComponentWithCloseButton>& getTagChips() const noexcept { return tagChips; }
    const juce::OwnedArray<AdditionalTagComponent>& getTermChips() const noexcept { return termChips; }
    juce::Component* getHighlightedChip() const { return highlightedChip.get(); }
    juce::Button& getMenuButton() noexcept;
    juce::Button& getClearButton() noexcept;

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void textEditorTextChanged (juce::TextEditor&) override;
    /** @internal */
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    /** @internal */
    void textEditorFocusLost (juce::TextEditor&) override {}
    /** @internal */
    void textEditorEscapeKeyPressed (juce::TextEditor&) override {}
    /** @internal */
    void buttonClicked (juce::Button*) override;
    /** @internal */
    using juce::Component::keyPressed;
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    /** @internal */
    void timerCallback (int timerId) override;
    /** @internal */
    void searchQueryChanged() override;
    /** @internal */
    void tagCloseButtonClicked (TagComponentWithCloseButton* chip) override;
    /** @internal */
    void tagClicked (TagComponentWithCloseButton* chip) override;
    /** @internal */
    void tagStateChanged (TagComponentWithCloseButton* chip, int newState) override;

private:
    class MenuButton;
    class ClearSearchButton;

    void createTermChips();
    void layoutTermChips (juce::Rectangle<int> area);
    void updateTagStatesFromQuery();
    void applyPlaceholder();
    void highlightChip (TagComponentWithCloseButton* chip);

    std::unique_ptr<MenuButton> menuButton;
    bool acceptsAppLinks = false;
    SearchBoxEditor editor;
    std::unique_ptr<ClearSearchButton> clearButton;
    SearchQuery& query;
    SavedSearchStore* savedSearches = nullptr;
    std::map<juce::Uuid, int> tagStates;
    juce::OwnedArray<TagComponentWithCloseButton> tagChips;
    juce::OwnedArray<AdditionalTagComponent> termChips;
    juce::WeakReference<juce::Component> highlightedChip;
    juce::ListenerList<Listener, juce::Array<Listener*, juce::CriticalSection>> listeners;
    int numberOfLines = 0;
    TagLookAndFeel& lookAndFeel;
    TagManager& tagManager;
    int clearAreaWidth = 20;
    bool showAttributeChips = true;
    juce::String placeholderText;
    Style style;
    std::vector<juce::Uuid> hiddenTagUuids;
    std::unique_ptr<Sv::AppearOnMouseOver> appearOnMouseOver;
    juce::String shownQueryText; // the query's free text when the editor last took it

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchBox)
};

} // namespace svsdk
