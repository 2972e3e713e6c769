/*
 * Keeps a row of chips and a text editor in step with a shared SearchQuery, in both directions.
 * User actions on chips, keys, buttons and menu items are written to the query. The query's change
 * message then arrives in searchQueryChanged(), which refreshes the tag states, and resized()
 * rebuilds and places the chips from them. Chips are therefore short-lived views: the lasting
 * state is in the query and its local copy, tagStates. Typed text takes a slower path, through
 * Return or a timer, and shownQueryText records which query text the editor has already been
 * offered.
 */
#include "sv_search_box.h"

#include "sv_recent_searches.h"
#include "sv_recent_searches_menu.h"
#include "sv_search_term_chips.h"
#include "sv_tag_look_and_feel.h"
#include <svsdk/sv_tag_manager.h>
#include <ui/sv_appear_on_mouse_over.h>

#include <algorithm>
#include <cmath>

namespace svsdk
{

namespace
{
// Ids of the two independent timers that the box runs through juce::MultiTimer; timerCallback()
// tells them apart by these numbers.
constexpr int searchBoxFocusTimer = 1;
constexpr int searchBoxTextTimer = 0;
constexpr int searchBoxTextDelayMs = 500;
constexpr int searchBoxFocusDelayMs = 50;

// The pitch must stay above the chip height, or rows overlap: 20 pixel chips every 25 pixels leave
// 5 pixels between rows.
constexpr int searchBoxChipHeight = 20;
constexpr int searchBoxChipGap = 2;
constexpr int searchBoxRowPitch = 25;
constexpr int searchBoxEditorHeight = 21;

// Menu item ids. Zero is what JUCE reports for a dismissed menu, so no item may use it, and the
// fixed ids must stay below the first saved-search id, which is open-ended upwards.
constexpr int searchBoxNoSavedSearchId = 1;
constexpr int searchBoxSaveSearchId = 3;
constexpr int searchBoxFirstSavedSearchId = 6;

// Compared with startsWith(), so upper and lower case matter.
const juce::String searchBoxAppLinkPrefix ("sonivault://");

/** Rounds to the nearest integer, halves to the even neighbour, whatever the floating-point
    rounding mode is: the rows of a box stay centred the same way on every machine.
*/
int roundHalfToEvenForSearchBox (double value)
{
    // floor() rather than a cast keeps the fraction between 0 and 1 for negative values too: -0.5
    // gives -1 and 0.5.
    const auto below = std::floor (value);
    const auto fraction = value - below;

    if (fraction > 0.5)
        return (int)below + 1;

    if (fraction < 0.5)
        return (int)below;

    // A tie goes to the even side: 12.5 gives 12, while 37.5 gives 38. For a negative odd number
    // fmod() returns -1, which is still unequal to 0, so the test holds there as well.
    return std::fmod (below, 2.0) == 0.0 ? (int)below : (int)below + 1;
}

// True when the popup itself or something inside it has the keyboard focus; false when there is no
// popup or nothing is focused.
bool isFocusInsideSearchPopup (const juce::Component* popup)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    return popup != nullptr && focused != nullptr && (focused == popup || popup->isParentOf (focused));
}
} // namespace

//==============================================================================
class SearchBox::MenuButton : public juce::Button
{
public:
    explicit MenuButton (SearchBox& owner) : juce::Button ("Menu Search"), box (owner) {}

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool) override
    {
        // isEnabled() is false as well when a parent is disabled.
        box.lookAndFeel.drawSearchBoxMenuButton (g, getLocalBounds(), shouldDrawButtonAsHighlighted, box,
                                                 isEnabled());
    }

private:
    // The box owns this button, so the reference needs no null check.
    SearchBox& box;
};

//==============================================================================
class SearchBox::ClearSearchButton : public juce::Button
{
public:
    explicit ClearSearchButton (SearchBox& owner) : juce::Button ({}), box (owner) {}

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override
    {
        // Hovering and pressing look the same, as either flag draws the highlighted form.
        box.lookAndFeel.drawTagCloseButton (g, getLocalBounds(),
                                            shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown, true);
    }

private:
    SearchBox& box;
};

//==============================================================================
SearchBox::SearchBox (TagStateCache& tagStateCache, SearchQuery& queryToEdit,
                      ProductInformationProvider* productProvider, TagLookAndFeel& lookAndFeelToUse,
                      TagManager& tagManagerToUse, const juce::String& name, bool shouldAcceptAppLinks,
                      SavedSearchStore* savedSearchStore, juce::Value autoComplete, bool menuEnabled)
    : acceptsAppLinks (shouldAcceptAppLinks),
      editor (tagStateCache, queryToEdit, productProvider, lookAndFeelToUse, tagManagerToUse, autoComplete),
      query (queryToEdit), savedSearches (savedSearchStore), lookAndFeel (lookAndFeelToUse),
      tagManager (tagManagerToUse)
{
    // The name is the owner's label for the box; nothing here depends on it.
    juce::ignoreUnused (name);

    // Both buttons must exist before searchQueryChanged() runs at the end, because resized() uses
    // them without a null check.
    menuButton = std::make_unique<MenuButton> (*this);
    menuButton->setEnabled (menuEnabled);

    clearButton = std::make_unique<ClearSearchButton> (*this);
    clearButton->onClick = [this] { clearSearch(); };

    appearOnMouseOver = std::make_unique<Sv::AppearOnMouseOver> (*this, *clearButton);

    // Added without being made visible, since appearOnMouseOver decides when it shows.
    addChildComponent (*clearButton);
    addAndMakeVisible (editor);
    editor.addListener (this);
    editor.setOpaque (false);
    setOpaque (false);
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor.setFont (juce::Font (17.0f, juce::Font::plain));

    addAndMakeVisible (*menuButton);
    // The menu button reports through buttonClicked(), the clear button through its onClick.
    menuButton->addListener (this);

    editor.setComponentID ("sv_search_entry_text_box");
    setComponentID ("search_box");

    // From here on, changes made to the shared query by anyone reach searchQueryChanged(), not
    // only those made in this box.
    query.addListener (this);

    // Added after the editor's own key listener, so this one is asked first.
    editor.addKeyListener (this);
    editor.setPopupWidth (249);

    // Tag states are plain numbers: 1 is included, 3 is excluded, and 0, passed to setTagState(),
    // takes the tag out of the query. A tag in both lists ends as 3, because the excluded ones are
    // written last.
    for (const auto& tag : query.getIncludedTags())
        tagStates[tag] = 1;

    for (const auto& tag : query.getExcludedTags())
        tagStates[tag] = 3;

    // Nothing has changed yet that would trigger a message, so the first text, chips and
    // placeholder are fetched by a direct call.
    searchQueryChanged();
}

SearchBox::~SearchBox()
{
    // Timers and listeners go first, so that no callback can reach the box while its chips are
    // being deleted. The query outlives the box and must not keep a pointer to it.
    stopTimer (searchBoxTextTimer);
    stopTimer (searchBoxFocusTimer);
    query.removeListener (this);
    editor.removeKeyListener (this);
    editor.removeListener (this);

    // It watches the clear button, which goes after it.
    appearOnMouseOver.reset();
    highlightedChip = nullptr;
    tagChips.clear();
    termChips.clear();
    clearButton.reset();
}

//==============================================================================
void SearchBox::addListener (Listener* listener)
{
    // The list holds plain pointers, so a listener has to remove itself before it is deleted.
    listeners.add (listener);
}

void SearchBox::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void SearchBox::setStyle (const Style& newStyle)
{
    style = newStyle;

    editor.setColour (juce::CaretComponent::caretColourId, juce::Colour (style.caretColour));
    editor.setColour (juce::TextEditor::textColourId, juce::Colour (style.textColour));
    // The colour id reaches only text typed from now on; the text already shown takes it too.
    editor.applyColourToAllText (juce::Colour (style.textColour), true);
    editor.setColour (juce::TextEditor::highlightColourId, juce::Colour (style.highlightColour));
    editor.setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (style.highlightedTextColour));
    // Stays transparent whatever the style says, so that the rounded background drawn in paint()
    // shows behind the text.
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    // The placeholder's colour is handed over together with its text, so a new style has to set
    // both again.
    applyPlaceholder();
    repaint();
}

void SearchBox::setPlaceholderText (const juce::String& text)
{
    placeholderText = text;
    applyPlaceholder();
}

void SearchBox::setHiddenTagUuids (std::vector<juce::Uuid> tags)
{
    hiddenTagUuids = std::move (tags);
    // resized() is what rebuilds the chips. The placeholder comes after it because it depends on
    // whether any chip is left.
    resized();
    applyPlaceholder();
}

void SearchBox::setShowAttributeChips (bool shouldShow)
{
    showAttributeChips = shouldShow;
    resized();
    applyPlaceholder();
}

juce::Button& SearchBox::getMenuButton() noexcept
{
    return *menuButton;
}

juce::Button& SearchBox::getClearButton() noexcept
{
    return *clearButton;
}

void SearchBox::focusEditorSoon()
{
    // Works as a one-shot, because timerCallback() stops the timer. A second call before it fires
    // starts the 50 ms again.
    startTimer (searchBoxFocusTimer, searchBoxFocusDelayMs);
}

//==============================================================================
void SearchBox::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (style.backgroundColour));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
}

// Splits the box into menu button, chips with editor, and clear button. At 300 by 40 the margin is
// 10, the menu button sits at (10, 8), the clear button at (275, 15), and the chips and editor
// share 225 pixels from x = 45.
void SearchBox::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto margin = h / 4;

    const juce::Rectangle<int> inner (margin, 2, juce::jmax (0, w - 2 * margin), juce::jmax (0, h - 4));

    const auto buttonWidth = juce::jmin (30, inner.getWidth());
    // The button keeps its 30 by 24 size in a box too narrow for it and is then centred on the
    // space there is.
    menuButton->setBounds (margin + (buttonWidth - 30) / 2, 2 + (inner.getHeight() - 24) / 2, 30, 24);

    auto rest = inner.withTrimmedLeft (buttonWidth);
    const auto gap = juce::jmin (w > 150 ? 5 : 0, rest.getWidth());
    rest.removeFromLeft (gap);

    const auto clearArea = rest.removeFromRight (juce::jmin (clearAreaWidth, rest.getWidth()));
    clearButton->setBounds (clearArea.getX() + (clearArea.getWidth() - 10) / 2,
                            2 + (inner.getHeight() - 10) / 2, 10, 10);

    // Each layout deletes the chips and makes new ones, so no chip pointer may be kept across a
    // resize or a query change.
    createTermChips();
    layoutTermChips (rest);
}

void SearchBox::createTermChips()
{
    // The keyboard selection survives a rebuild when its tag still has a chip.
    juce::Uuid highlightedTag = juce::Uuid::null();

    // The tag is copied out before the chips are deleted. A null Uuid stands for no selection.
    if (auto* chip = dynamic_cast<TagComponentWithCloseButton*> (highlightedChip.get()))
        highlightedTag = chip->getTag();

    highlightedChip = nullptr;
    tagChips.clear();
    termChips.clear();

    const auto addTermChip = [this] (std::unique_ptr<AdditionalTagComponent> chip)
    {
        // The size is set here because layoutTermChips() only moves chips and reads their widths.
        chip->setSize (chip->getPreferredWidth (searchBoxChipHeight), searchBoxChipHeight);
        addAndMakeVisible (*chip);
        // The array takes over ownership and deletes the chip at the next rebuild.
        termChips.add (chip.release());
    };

    // Term chips are given the query itself and the box does not listen to them, unlike the tag
    // chips, which report back to it. They cannot be selected with the keyboard either.
    if (query.getPropertyAsBool (Ids::useBpm))
        addTermChip (std::make_unique<BpmButtonWithDeleteOption> (&lookAndFeel, &query));

    if (query.getPropertyAsBool (Ids::useReleasedDate))
        addTermChip (std::make_unique<ReleasedDateTagComponent> (&lookAndFeel, &query));

    if (query.getProperty (Ids::similarityOrigin).toString().isNotEmpty())
        addTermChip (std::make_unique<SimilaritySearchTagComponent> (&lookAndFeel, &query));

    if (query.getProperty (Ids::jamahookUuid).toString().isNotEmpty())
        addTermChip (std::make_unique<JamahookSearchTagComponent> (&lookAndFeel, &query));

    if (showAttributeChips)
        for (const auto& attribute : query.getAttributeFilters().getAttributes())
            addTermChip (std::make_unique<AudioAttributeRangeWithDeleteOption> (&lookAndFeel, &query,
                                                                                attribute.attributeId));

    // The map is sorted by Uuid, so chips keep a stable order that does not depend on when a tag
    // was added.
    for (const auto& [tag, state] : tagStates)
    {
        // A hidden tag gets no chip but stays in tagStates and in the query, where it still
        // filters.
        if (std::find (hiddenTagUuids.begin(), hiddenTagUuids.end(), tag) != hiddenTagUuids.end())
            continue;

        auto* chip =
            tagChips.add (std::make_unique<TagComponentWithCloseButton> (&lookAndFeel, tag, state, true));
        chip->setSize (lookAndFeel.getTagTextWidth (tag, searchBoxChipHeight, false) + 18,
                       searchBoxChipHeight);
        chip->addListener (this);
        addAndMakeVisible (chip);

        if (tag == highlightedTag)
        {
            chip->setHighlighted (true);
            highlightedChip = chip;
        }
    }
}

void SearchBox::layoutTermChips (juce::Rectangle<int> area)
{
    // A box of several rows grows around its centre, by half a row per row beyond the first.
    const auto firstRowTop = area.getY() + (area.getHeight() - searchBoxEditorHeight) / 2 -
                             roundHalfToEvenForSearchBox ((numberOfLines - 1) * 12.5);

    // Places chips from left to right and wraps when the next one does not fit. In a width of 200,
    // three chips of 68 pixels end at offsets 70 and 140; the third would need 210, so it starts
    // row two and leaves the offset at 70.
    int lines = 1;
    int offset = 0;

    const auto placeChip = [&] (juce::Component& chip)
    {
        if (offset + chip.getWidth() + searchBoxChipGap > area.getWidth())
        {
            ++lines;
            offset = 0;
        }

        chip.setTopLeftPosition (area.getX() + offset, firstRowTop + (lines - 1) * searchBoxRowPitch);
        offset += chip.getWidth() + searchBoxChipGap;
    };

    // Both groups share one running offset, so the tag chips continue on the row where the term
    // chips stop.
    for (auto* chip : termChips)
        placeChip (*chip);

    for (auto* chip : tagChips)
        placeChip (*chip);

    if (lines != numberOfLines)
    {
        // Stored before the listeners are called: one that resizes the box in reply enters this
        // method again, and the new count must already be known there, or it would be announced
        // again.
        numberOfLines = lines;
        listeners.call ([lines] (Listener& l) { l.numberOfLinesChanged (lines); });
    }

    // The editor gets what is left of the last row. The limit keeps its width from going negative
    // when a chip is wider than the area.
    const auto used = juce::jmin (area.getWidth(), offset);
    editor.setBounds (area.getX() + used, firstRowTop + (lines - 1) * searchBoxRowPitch,
                      area.getWidth() - used, searchBoxEditorHeight);
    // setBounds() calls resized() only when the size changes, so the editor's own layout is
    // requested explicitly here.
    editor.resized();
    editor.repaint();
}

//==============================================================================
void SearchBox::textEditorTextChanged (juce::TextEditor&)
{
    // Only emptied text starts the timer; other edits wait for Return.
    if (editor.getText().isEmpty())
        startTimer (searchBoxTextTimer, searchBoxTextDelayMs);
}

void SearchBox::textEditorReturnKeyPressed (juce::TextEditor&)
{
    const auto text = editor.getText();

    // A link goes to the listeners only. Returning here keeps it out of the query's free text.
    if (acceptsAppLinks && text.startsWith (searchBoxAppLinkPrefix))
    {
        editor.clear();
        listeners.call ([&text] (Listener& l) { l.appLinkEntered (text); });
        editor.hidePopup();
        return;
    }

    editor.acceptCompletion();
    editor.hidePopup();
    // Comes last so that the query receives the text as it stands after the completion was
    // accepted.
    updateQueryText();
}

void SearchBox::buttonClicked (juce::Button* button)
{
    if (button == menuButton.get())
        showSavedSearchesMenu();
}

void SearchBox::timerCallback (int timerId)
{
    if (timerId == searchBoxTextTimer)
    {
        // While the user is in the suggestions, the text is not final yet: look again later.
        if (isFocusInsideSearchPopup (editor.getPopup()))
            return;

        // Stopped before the query is updated, because searchQueryChanged() leaves the editor's
        // text alone while this timer runs.
        stopTimer (searchBoxTextTimer);
        updateQueryText();
    }
    else if (timerId == searchBoxFocusTimer)
    {
        stopTimer (searchBoxFocusTimer);

        // JUCE expects a component to be showing when it takes the focus; a page closed within the
        // delay simply does not get it.
        if (editor.isShowing())
            editor.grabKeyboardFocus();
    }
}

void SearchBox::searchQueryChanged()
{
    // The editor takes the query's free text only when that text changed: a tag that the
    // typeahead adds while the user types must not wipe the words typed so far. While the
    // emptied text waits to reach the query, the query's older text must not come back either.
    const auto queryText = query.getProperty (Ids::string).toString();

    // Passing false sends no change message, so the text does not come back through
    // textEditorTextChanged(). With "kick" in the query and "kick lou" typed, a tag being added
    // leaves the query text at "kick", equal to shownQueryText, and the typed words stay.
    if (!isTimerRunning (searchBoxTextTimer) && queryText != shownQueryText)
        editor.setText (queryText, false);

    shownQueryText = queryText;

    // The order matters: chips are built from the tag states, and the placeholder depends on the
    // chips.
    updateTagStatesFromQuery();
    resized();
    applyPlaceholder();
    // The rebuild may have carried the selection over to a new chip. A query change ends it here,
    // whereas a mere resize keeps it.
    highlightChip (nullptr);
}

void SearchBox::updateTagStatesFromQuery()
{
    std::map<juce::Uuid, int> current;

    for (const auto& tag : query.getIncludedTags())
        current[tag] = 1;

    for (const auto& tag : query.getExcludedTags())
        current[tag] = 3;

    // erase() returns the following iterator, which keeps the loop valid while entries are
    // removed. After both loops tagStates holds exactly the query's tags.
    for (auto it = tagStates.begin(); it != tagStates.end();)
        it = current.count (it->first) == 0 ? tagStates.erase (it) : std::next (it);

    for (const auto& [tag, state] : current)
    {
        // The lookup reports a tag that the catalogue lacks.
        juce::ignoreUnused (tagManager.getTag (tag));
        tagStates[tag] = state;
    }
}

void SearchBox::applyPlaceholder()
{
    // Hidden tags have no chip, so a query with nothing but hidden tags still shows the
    // placeholder.
    const auto hasChips = !tagChips.isEmpty() || !termChips.isEmpty();
    editor.setTextToShowWhenEmpty (hasChips ? juce::String() : placeholderText,
                                   juce::Colour (style.placeholderColour));
}

// Null clears the selection. The previous chip is held weakly, so one deleted by a rebuild reads
// as null and is skipped.
void SearchBox::highlightChip (TagComponentWithCloseButton* chip)
{
    if (auto* previous = dynamic_cast<TagComponentWithCloseButton*> (highlightedChip.get()))
        previous->setHighlighted (false);

    highlightedChip = chip;

    if (chip != nullptr)
        chip->setHighlighted (true);
}

//==============================================================================
void SearchBox::tagCloseButtonClicked (TagComponentWithCloseButton* chip)
{
    // The chip must not be used after this call: the change message leads to a rebuild that
    // deletes it. The same goes for the two handlers below.
    query.setTagState (chip->getTag(), 0);
}

void SearchBox::tagClicked (TagComponentWithCloseButton* chip)
{
    // A click switches between included and excluded: 1 becomes 3, and any other state becomes 1.
    query.setTagState (chip->getTag(), chip->getState() == 1 ? 3 : 1);
}

void SearchBox::tagStateChanged (TagComponentWithCloseButton* chip, int newState)
{
    query.setTagState (chip->getTag(), newState);
}

//==============================================================================
bool SearchBox::keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent)
{
    // Returning false passes the key on, so the editor handles whatever is not claimed here.
    if (originatingComponent != &editor)
        return false;

    auto* highlighted = dynamic_cast<TagComponentWithCloseButton*> (highlightedChip.get());
    const auto caretAtStart = editor.getCaretPosition() == 0;
    const auto keyCode = key.getKeyCode();

    // Backspace works in stages: it first dismisses a completion, then edits text as usual. At the
    // start of the text with nothing selected, one press highlights the last tag chip and the next
    // press removes it.
    if (keyCode == juce::KeyPress::backspaceKey)
    {
        if (editor.dismissCompletion (true))
            return true;

        if (!caretAtStart || !editor.getHighlightedRegion().isEmpty())
            return false;

        if (highlighted != nullptr)
        {
            tagCloseButtonClicked (highlighted);
            return true;
        }

        if (tagChips.isEmpty())
            return false;

        highlightChip (tagChips.getLast());
        return true;
    }

    if (keyCode == juce::KeyPress::deleteKey)
    {
        if (editor.dismissCompletion (true))
            return true;

        if (highlighted == nullptr)
            return false;

        tagCloseButtonClicked (highlighted);
        return true;
    }

    if (keyCode == juce::KeyPress::tabKey)
    {
        // Without a completion, Tab keeps its usual meaning.
        if (!editor.hasCompletion())
            return false;

        editor.acceptCompletion();
        return true;
    }

    if (keyCode == juce::KeyPress::escapeKey)
    {
        if (!editor.dismissCompletion (true))
            return false;

        editor.hidePopup();
        return true;
    }

    if (keyCode == juce::KeyPress::leftKey || keyCode == juce::KeyPress::rightKey)
    {
        // Inside the text the arrows belong to the caret; chips are reached only from position 0.
        if (!caretAtStart)
        {
            editor.dismissCompletion (false);
            return false;
        }

        const auto mods = key.getModifiers();
        const auto plainRight = keyCode == juce::KeyPress::rightKey && !mods.isShiftDown() &&
                                !mods.isCtrlDown() && !mods.isAltDown();

        if (highlighted == nullptr)
        {
            if (plainRight || tagChips.isEmpty())
                return false;

            highlightChip (tagChips.getLast());
            return true;
        }

        // Past either end the selection goes; past the last chip the caret has the text again.
        const auto next = tagChips.indexOf (highlighted) + (plainRight ? 1 : -1);
        // With three chips and the last one selected, index 2, Right gives 3, which is out of
        // range and deselects, while Left gives 1. From index 0, Left gives -1 and deselects too.
        highlightChip (juce::isPositiveAndBelow (next, tagChips.size()) ? tagChips[next] : nullptr);
        return true;
    }

    return false;
}

//==============================================================================
void SearchBox::updateQueryText()
{
    query.setProperty (Ids::string, editor.getText().trim());
}

void SearchBox::clearSearch()
{
    // Copied before query.clear(), which removes what the loops below have to put back.
    const auto attributes = query.getAttributeFilters().getAttributes();
    const auto included = query.getIncludedTags();

    std::vector<juce::Uuid> keptTags;

    // Only hidden tags that are included right now are kept; one that is absent or excluded is not
    // brought in by clearing.
    for (const auto& tag : hiddenTagUuids)
        if (std::find (included.begin(), included.end(), tag) != included.end())
            keptTags.push_back (tag);

    // Words typed but not searched for yet go as well, also when the query has no text to clear.
    editor.setText ({}, false);

    // Tag states, attribute ranges and every property but the places to search and the folder
    // restriction go, announced only when the query narrowed anything.
    query.clear();

    // Without attribute chips the user cannot see or remove a range, so clearing must not
    // remove one either; ranges that cover the whole scale are dropped on the way.
    if (!showAttributeChips)
        for (const auto& attribute : attributes)
            query.setAttributeFilter (attribute.attributeId, attribute.start, attribute.end);

    for (const auto& tag : keptTags)
        query.setTagState (tag, 1);
}

//==============================================================================
juce::PopupMenu SearchBox::createSavedSearchesMenu()
{
    juce::PopupMenu menu;

    if (savedSearches == nullptr)
        return menu;

    const auto& tree = savedSearches->getTree();

    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        // A temporary query is made from the saved tree just to produce the summary view; the
        // box's own query is not touched.
        auto view = SearchQuery (&lookAndFeel, &tagManager, tree.getChild (i)).createViewComponent();

        if (view == nullptr)
            view = std::make_unique<juce::Component>();

        // The position in the store is coded into the item id, so handleSavedSearchesMenuResult()
        // can get it back by subtraction: id 8 is search 2.
        menu.addCustomItem (
            searchBoxFirstSavedSearchId + i,
            std::make_unique<SaveSearchQueryMenuWrapper> (&lookAndFeel, std::move (view), savedSearches, i));
    }

    if (tree.getNumChildren() == 0)
        menu.addItem (searchBoxNoSavedSearchId, "No saved searches", false);

    // An empty query has nothing worth saving, so the item is left out.
    if (query.hasAnyCriteria())
    {
        menu.addSeparator();
        menu.addItem (searchBoxSaveSearchId, "Save current search...");
    }

    return menu;
}

void SearchBox::showSavedSearchesMenu()
{
    if (savedSearches == nullptr)
        return;

    // The menu answers later, when the box may already be gone; the safe pointer then reads as
    // null and the result is dropped.
    juce::Component::SafePointer<SearchBox> safeThis (this);

    createSavedSearchesMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                                             [safeThis] (int result)
                                             {
                                                 if (safeThis != nullptr)
                                                     safeThis->handleSavedSearchesMenuResult (result);
                                             });
}

void SearchBox::handleSavedSearchesMenuResult (int result)
{
    if (savedSearches == nullptr)
        return;

    if (result == searchBoxSaveSearchId)
    {
        // The store tells the user when the file cannot be written; the search stays in the
        // list for this session either way.
        savedSearches->addSearch (query);
    }
    else if (result >= searchBoxFirstSavedSearchId)
    {
        // Zero, from a dismissed menu, matches neither branch.
        loadSavedSearch (result - searchBoxFirstSavedSearchId);
    }
}

void SearchBox::loadSavedSearch (int index)
{
    // A row's delete button may have shortened the list since the menu was built.
    if (savedSearches == nullptr ||
        !juce::isPositiveAndBelow (index, savedSearches->getTree().getNumChildren()))
        return;

    // query is a reference, so this assigns into the shared object instead of pointing the box at
    // another one, and other users of that object see the loaded search.
    query = SearchQuery (&lookAndFeel, &tagManager, savedSearches->getTree().getChild (index));
}

} // namespace svsdk
