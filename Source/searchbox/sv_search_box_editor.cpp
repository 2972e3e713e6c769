/*
 * Turns what is typed into the search box into changes of the query. createTypeaheadPopup drives
 * the work: it first settles the inline completion for the text, then fills a SearchBoxMenuData
 * with suggestions whose actions edit the query and the text. Finding, showing, accepting and
 * dismissing a completion share the completion field, whose start says where in the text the word
 * begins. previousTextLength records the length last seen, so that typing can be told from
 * deleting. Names are looked up in the word list shared by the boxes over one cache.
 */
#include "sv_search_box_editor.h"

#include "sv_search_box_menu.h"
#include "sv_tag_look_and_feel.h"
#include <svsdk/sv_product_information_provider_interface.h>

#include <svsdk/sv_ids.h>
#include <svsdk/sv_search_query.h>
#include <svsdk/sv_tag_manager.h>


#include <sstream>

namespace svsdk
{

namespace
{
/** The text editor posts this command to tell its listeners that Return was pressed. */
constexpr int searchBoxEditorReturnKeyCommand = 0x10003002;

// An index outside the text gives 0, which is no letter, digit, space or dash, so callers can look
// at the neighbours of a match without checking the ends of the text first.
juce::juce_wchar searchBoxEditorCharAt (const juce::String& text, int index)
{
    if (index < 0 || index >= text.length())
        return 0;

    return text[index];
}

bool searchBoxEditorIsLetterOrDigit (juce::juce_wchar c)
{
    return juce::CharacterFunctions::isLetterOrDigit (c);
}

/** True when word occurs in text from start on with neither a letter nor a digit right before or
    right after it; case is ignored.
*/
bool searchBoxEditorContainsWholeWord (const juce::String& text, int start, const juce::String& word)
{
    if (word.isEmpty())
        return false;

    // A rejected occurrence does not end the search. With "bass" in "bassline bass", index 0 fails
    // because an "l" follows, and index 9 succeeds because it has a space before it and the end of
    // the text after it.
    for (int index = text.indexOfIgnoreCase (juce::jmax (0, start), word); index >= 0;
         index = text.indexOfIgnoreCase (index + 1, word))
    {
        const auto before = searchBoxEditorCharAt (text, index - 1);
        const auto after = searchBoxEditorCharAt (text, index + word.length());

        if (!searchBoxEditorIsLetterOrDigit (before) && !searchBoxEditorIsLetterOrDigit (after))
            return true;
    }

    return false;
}

/** A number as an output stream writes a double by default (six significant digits). */
juce::String searchBoxEditorNumberText (double value)
{
    // 120.0 becomes "120" and 127.5 stays "127.5", so the labels carry no trailing zeros.
    std::ostringstream stream;
    stream << value;
    return juce::String (stream.str());
}

juce::String searchBoxEditorQuoted (const juce::String& text)
{
    return "\"" + text + "\"";
}
} // namespace

//==============================================================================
bool SearchBoxEditor::Completion::operator== (const Completion& other) const noexcept
{
    // Case is ignored so that setCompletion takes the same word in other capitals for the
    // completion already shown.
    return typedLength == other.typedLength && start == other.start && word.equalsIgnoreCase (other.word);
}

//==============================================================================
SearchBoxEditor::SearchBoxEditor (TagStateCache& cache, SearchQuery& queryToEdit,
                                  ProductInformationProvider* products, TagLookAndFeel& tagLookAndFeel,
                                  TagManager& catalogue, juce::Value autoCompleteOption)
    : query (queryToEdit), productProvider (products), lookAndFeel (tagLookAndFeel),
      tagManager (catalogue), autoComplete (autoCompleteOption),
      wordSource (SearchBoxWordSource::forCache (cache, tagLookAndFeel, catalogue))
{
}

SearchBoxEditor::~SearchBoxEditor() = default;

//==============================================================================
juce::Uuid SearchBoxEditor::uuidForWord (const juce::String& word) const
{
    return getWordList().uuidForWord (word);
}

int SearchBoxEditor::getTagState (const juce::Uuid& tag) const
{
    // uuidForWord gives the null uuid for an unknown word, so such words count as absent without
    // the query being asked.
    if (tag.isNull())
        return 0;

    const auto state = query.getTagState (tag);
    // Other states the query may hold are reported as absent; callers need to handle just
    // included, excluded and 0.
    return state == TagStateHolder::includedState || state == TagStateHolder::excludedState ? state : 0;
}

std::vector<juce::String> SearchBoxEditor::getWords() const
{
    return getWordList().getWords();
}

SearchBoxMenu* SearchBoxEditor::getMenu() const
{
    // Null also when the open popup is of another type.
    return dynamic_cast<SearchBoxMenu*> (getPopup());
}

bool SearchBoxEditor::isAutoCompleteEnabled() const
{
    return (bool)autoComplete.getValue();
}

void SearchBoxEditor::setAutoCompleteEnabled (bool shouldBeEnabled)
{
    // A juce::Value shares its source with the one passed to the constructor, so this changes the
    // option for everyone who refers to it.
    autoComplete = shouldBeEnabled;

    // Switching off takes the appended letters out at once. Switching on shows nothing until the
    // text is next examined.
    if (!shouldBeEnabled)
        dismissCompletion (true);
}

//==============================================================================
SearchBoxEditor::Completion SearchBoxEditor::findCompletion (const juce::String& text, int start) const
{
    if (start < 0 || start >= text.length())
        return {{}, 0, start};

    // createTypeaheadPopup passes the position of a space to try the word after it. Stepping over
    // the space makes the returned start point at the word itself: for "warm ba" and 4 it becomes
    // 5.
    if (text[start] == ' ')
        ++start;

    const bool exclude = searchBoxEditorCharAt (text, start) == '-';
    // The typed part runs to the end of the text and not to the next space, so that names
    // containing spaces can be completed.
    const auto typed = text.substring (start + (exclude ? 1 : 0));
    const juce::String prefix (exclude ? "-" : "");
    const int extra = exclude ? 1 : 0;

    if (typed.isEmpty())
        return {{}, 0, start};

    const auto key = typed.toLowerCase();
    const auto& completionWords = getWordList().getCompletionWords();
    const auto& lowerCaseCompletionWords = getWordList().getLowerCaseCompletionWords();
    int best = -1;

    // An exact match wins at once; otherwise the shortest name beginning with the typed part is
    // taken, and the earlier one among equals because the length test is strict. The cheap length
    // test comes first to spare most prefix comparisons.
    for (int i = 0; i < lowerCaseCompletionWords.size(); ++i)
    {
        const auto& candidate = lowerCaseCompletionWords.getReference (i);

        // The typed length equals the word's length here, the "-" counted in both, so the
        // completion is fully typed and setCompletion appends nothing.
        if (candidate == key)
            return {prefix + completionWords[i], completionWords[i].length() + extra, start};

        if ((best < 0 || candidate.length() < lowerCaseCompletionWords.getReference (best).length()) &&
            candidate.startsWith (key))
            best = i;
    }

    if (best < 0)
        return {{}, 0, start};

    // The "-" counts as a typed character: "-ba" completed to "Bass" gives the word "-Bass" with a
    // typed length of 3, leaving "ss" to append.
    return {prefix + completionWords[best], typed.length() + extra, start};
}

// An unknown word has state 0, which equals neither wanted state, so the answer for it is false.
bool SearchBoxEditor::isTagInWantedState (const juce::String& word) const
{
    const bool exclude = word.startsWithChar ('-');
    const auto tag = uuidForWord (exclude ? word.substring (1) : word);
    return getTagState (tag) == (exclude ? TagStateHolder::excludedState : TagStateHolder::includedState);
}

void SearchBoxEditor::setCompletion (const Completion& newCompletion)
{
    // Without this return, the rest of a completion already on show would be appended to the text
    // a second time.
    if (newCompletion == completion)
        return;

    const auto& word = newCompletion.word;
    // An empty word passes this test, so that an empty completion can be stored together with its
    // start.
    const bool namesATag =
        word.isEmpty() || !uuidForWord (word.startsWithChar ('-') ? word.substring (1) : word).isNull();

    // A word whose tag is unknown is never shown: accepting it could add no tag.
    if (isAutoCompleteEnabled() && namesATag && !isTagInWantedState (word))
    {
        completion = newCompletion;
    }
    else
    {
        // The start is kept, so the next text is still examined from the same position.
        completion.word = {};
        completion.typedLength = 0;
    }

    // For "ba" completed to "Bass" at 0 the text becomes "bass" with characters 2 to 4 selected.
    // The typed letters keep their case, and the next key replaces the selection. Passing false
    // keeps the change from being announced as typing.
    if (hasCompletion() && !completion.isFullyTyped())
    {
        const auto selectionStart = completion.start + completion.typedLength;
        setText (getText() + completion.word.substring (completion.typedLength), false);
        setHighlightedRegion (
            {selectionStart, juce::jmax (selectionStart, completion.start + completion.word.length())});
    }

    repaint();
}

bool SearchBoxEditor::dismissCompletion (bool removeText)
{
    if (!hasCompletion())
        return false;

    completion.word = {};
    completion.typedLength = 0;

    // The appended letters stay in the field as ordinary text; just the completion is forgotten.
    if (!removeText)
        return false;

    // The appended letters are found through the selection, so it must be read before setText
    // changes it. When it is empty the text stays the same and the result is false.
    const auto range = getHighlightedRegion();
    const auto text = getText();
    const auto remaining = text.substring (0, range.getStart()) + text.substring (range.getEnd());

    setText (remaining, false);
    setHighlightedRegion ({range.getStart(), range.getStart()});
    setCaretPosition (range.getStart());
    // The next character typed has to count as growth compared with the shortened text, or
    // createTypeaheadPopup would not complete the word again.
    previousTextLength = remaining.length();

    return !range.isEmpty();
}

bool SearchBoxEditor::acceptCompletion()
{
    if (!hasCompletion())
        return false;

    const bool exclude = completion.word.startsWithChar ('-');
    // The word list knows names without the "-", which is part of the completion's word alone.
    const auto tag = uuidForWord (exclude ? completion.word.substring (1) : completion.word);
    const int wanted = exclude ? TagStateHolder::excludedState : TagStateHolder::includedState;

    // A null uuid names no tag; the query would refuse it, so the text stays as it is.
    if (tag.isNull() || getTagState (tag) == wanted)
        return false;

    query.setTagState (tag, wanted);

    const auto text = getText();
    // The cut spans the whole completed word, and the remaining parts are joined by one space:
    // accepting "bass" in "warm bass pad" leaves "warm pad". With nothing before the word, no
    // leading space is added.
    const auto before = text.substring (0, completion.start).trim();
    const auto after = text.substring (completion.start + completion.word.length()).trim();

    setText (before + (before.isNotEmpty() ? " " : "") + after, true);
    // The start goes back to 0 as well, since the old position no longer fits the shortened text.
    completion = {};
    return true;
}

//==============================================================================
void SearchBoxEditor::mouseDown (const juce::MouseEvent& e)
{
    // The appended letters have to go before the click is handled, so that the caret is placed in
    // the text the user typed.
    dismissCompletion (true);
    BasicTypeaheadEditor::mouseDown (e);
}

void SearchBoxEditor::moveFocusIntoPopup()
{
    if (auto* menu = getMenu())
        menu->selectFirstItem();
}

void SearchBoxEditor::hidePopupSoon()
{
    // The popup runs the action that hides it; it is deleted once the action has returned.
    juce::MessageManager::callAsync (
        [safeThis = juce::Component::SafePointer<SearchBoxEditor> (this)]
        {
            // The editor may have been deleted by the time the message is delivered; the safe
            // pointer is null then.
            if (safeThis != nullptr)
                safeThis->hidePopup();
        });
}

void SearchBoxEditor::pressReturn()
{
    // Delivered at once rather than posted, so the listeners read the text that was just set and
    // act before the popup goes. The text editor keeps this handler private; it is public in
    // juce::Component.
    static_cast<juce::Component&> (*this).handleCommandMessage (searchBoxEditorReturnKeyCommand);
}

// Works in two stages: the completion is settled from the start and length left by the previous
// call, then a new menu is built. The result is null when the text is empty or when a finished
// word has just been accepted as a tag.
std::unique_ptr<juce::Component>
SearchBoxEditor::createTypeaheadPopup (const juce::String& text,
                                       std::unique_ptr<juce::Component> previousPopup)
{
    previousPopup.reset();

    if (text.isEmpty())
    {
        dismissCompletion (true);
        hidePopup();

        // The next word starts from nothing: without this, words shorter than the last text
        // would never be completed.
        previousTextLength = 0;
        return nullptr;
    }

    // Read before setCompletion can move the start to another word, so the menu's mode follows the
    // word that was being edited.
    const bool excludeWord = searchBoxEditorCharAt (text, completion.start) == '-';
    auto menu = std::make_unique<SearchBoxMenu> (lookAndFeel);

    const auto found = findCompletion (text, completion.start);
    bool tookAnotherWord = false;

    if (found.word.isEmpty())
    {
        // This is how a space accepts a tag. Once "bass" is fully typed, "bass " matches no name,
        // "bass" still stands as a whole word, and the tag is added. If a name such as "Bass Drum"
        // exists, the lookup succeeds instead and the completion goes on. Typing "bassx" fails the
        // whole-word test.
        if (hasCompletion() && completion.isFullyTyped() &&
            searchBoxEditorContainsWholeWord (text, completion.start, completion.word) && acceptCompletion())
            return nullptr;

        // Tries the text from its beginning and then from each space, until indexOfChar gives -1.
        // For "warm ba" the lookups are "warm ba" and then "ba". A word whose tag is already in
        // the wanted state is passed over, so that later words get their turn.
        for (int n = 0; n >= 0; n = text.indexOfChar (n + 1, ' '))
        {
            const auto candidate = findCompletion (text, n);

            if (candidate.word.isNotEmpty() && !isTagInWantedState (candidate.word))
            {
                setCompletion (candidate);
                tookAnotherWord = true;
                break;
            }
        }
    }

    // The word at the stored start is only completed while it grows; the completion of another
    // word that was just taken is kept.
    if (text.length() > previousTextLength && !text.endsWithChar (' ') && !tookAnotherWord)
        setCompletion (found);

    // Has to follow the comparison above. After deleting from "bas" to "ba" the length has not
    // grown, so the completion at the stored start is not appended again.
    previousTextLength = text.length();

    auto suggestionText = text.trimEnd();
    SearchBoxMenuData data;

    // modeState is the state that choosing a tag normally gives it. The tags that match are sorted
    // into sections later, by their root tag.
    const auto addTagSuggestions = [&] (int modeState)
    {
        const int oppositeState = modeState == TagStateHolder::excludedState ? TagStateHolder::includedState
                                                                             : TagStateHolder::excludedState;

        const auto key = suggestionText.toLowerCase();
        const auto wordList = wordSource->getWordList(); // held while the menu is filled

        for (const auto& [word, lowerCase, tag] : wordList->getSuggestableWords())
        {
            if (tag.isNull())
                continue;

            const auto state = getTagState (tag);
            int newState = modeState;

            // A tag already in the mode's state is offered the other way round: when including, an
            // included tag becomes a suggestion to exclude it. Such tags skip the text match
            // below.
            if (state == modeState)
            {
                newState = oppositeState;
            }
            else if (key.isNotEmpty())
            {
                const auto index = lowerCase.indexOf (key);

                if (index < 0)
                    continue;

                // A match must begin a word of the name: "hop" is accepted in "hip-hop" but not in
                // "shop". The test for index 0 is needed because the character before the name
                // reads as 0, which is neither a space nor a dash.
                const auto before = searchBoxEditorCharAt (lowerCase, index - 1);

                if (index > 0 && before != ' ' && before != '-')
                    continue;
            }

            // The score is the share of the name that was typed, less 1 when the name does not
            // begin with it, so names with the text at the front rank first. Case counts here.
            // "Ba" gives "Bass" 2/4 = 0.5 and "Sub Bass" 2/8 - 1 = -0.75.
            const auto score = (double)suggestionText.length() / (double)word.length() -
                               (word.startsWith (suggestionText) ? 0.0 : 1.0);

            // A tag can arrive under its name and several aliases; addTagItem keeps the first one,
            // so a tag gets at most one row. The action runs after this function has returned,
            // hence the captures by value.
            data.addTagItem (tagManager.getRootTag (tag), tag, word,
                             newState == TagStateHolder::excludedState, score,
                             [this, tag, newState] (const SearchBoxMenuData::MenuData&)
                             {
                                 query.setTagState (tag, newState);
                                 setText ({}, true);
                             });
        }
    };

    if (excludeWord)
    {
        suggestionText = suggestionText.substring (1);
        addTagSuggestions (TagStateHolder::excludedState);
    }
    else
    {
        addTagSuggestions (TagStateHolder::includedState);

        // Needs at least three characters. Up to three products get rows of their own, and one
        // more row for the whole result follows when something was found.
        if (productProvider != nullptr && suggestionText.length() > 2)
        {
            const auto ids = productProvider->findProducts (suggestionText, 500);

            for (size_t i = 0; i < ids.size() && i < 3; ++i)
            {
                const auto id = ids[i];
                data.addItem (SearchBoxMenuData::productsSection, productProvider->getProductTitle (id),
                              SearchBoxMenuItem::productKind,
                              [this, id] (const SearchBoxMenuData::MenuData&)
                              {
                                  clear();
                                  query.setProperty (Ids::string, juce::String());
                                  productProvider->selectProduct (id);
                                  hidePopupSoon();
                              });
            }

            if (!ids.empty())
                data.addItem (SearchBoxMenuData::productsSection,
                              "All products matching " + searchBoxEditorQuoted (suggestionText),
                              SearchBoxMenuItem::productKind,
                              [this, suggestionText] (const SearchBoxMenuData::MenuData&)
                              {
                                  // The action holds its own copy of the search text, because the
                                  // field is emptied before the provider is called.
                                  setText ({}, true);
                                  productProvider->showProductsMatching (suggestionText);
                              });
        }

        // The untrimmed text is tested, so a space or a letter anywhere rules out the bpm rows.
        if (text.containsOnly ("0123456789.-"))
        {
            const auto x = text.getDoubleValue();

            for (const double tolerance : {0.0, 2.0, 5.0})
            {
                const auto low = x - tolerance;
                const auto high = x + tolerance;

                // Both ends of the range must lie within 10 to 999. For 12, the exact row and the
                // range 10 to 14 are offered, while 7 to 17 is left out.
                if (low < 10.0 || high > 999.0)
                    continue;

                const auto label = searchBoxEditorNumberText (x) + " bpm" +
                                   (tolerance == 0.0 ? juce::String (" exactly")
                                                     : " +/- " + searchBoxEditorNumberText (tolerance));

                data.addItem (SearchBoxMenuData::bpmSection, label, SearchBoxMenuItem::bpmKind,
                              [this, low, high] (const SearchBoxMenuData::MenuData&)
                              {
                                  clear();
                                  query.setProperty (Ids::useBpm, true);
                                  query.setProperty (Ids::maxBpm, high);
                                  query.setProperty (Ids::minBpm, low);
                                  // The menu may have taken the focus through selectFirstItem, so
                                  // it is given back to the text field.
                                  grabKeyboardFocus();
                                  hidePopupSoon();
                              });
            }
        }

        data.addItem (SearchBoxMenuData::advancedSection,
                      "Files in folders containing " + searchBoxEditorQuoted (suggestionText),
                      SearchBoxMenuItem::plainKind,
                      [this, suggestionText] (const SearchBoxMenuData::MenuData&)
                      {
                          dismissCompletion (false);
                          // Typing drums searches for "folder:drums", with the quotes included.
                          // The text must be in place before pressReturn, which delivers the
                          // command immediately.
                          setText (searchBoxEditorQuoted ("folder:" + suggestionText), true);
                          pressReturn();
                          hidePopupSoon();
                      });

        data.addItem (SearchBoxMenuData::advancedSection,
                      "Files containing " + searchBoxEditorQuoted (suggestionText),
                      SearchBoxMenuItem::plainKind,
                      [this] (const SearchBoxMenuData::MenuData&)
                      {
                          dismissCompletion (false);
                          pressReturn();
                          hidePopupSoon();
                      });

        data.addToggleItem (
            "Auto-complete tags",
            [this] (const SearchBoxMenuData::MenuData&)
            {
                // The menu stays open after this row is chosen, so it is repainted to show the new
                // tick, which is read from the option at each call.
                setAutoCompleteEnabled (!isAutoCompleteEnabled());

                if (auto* openPopup = getPopup())
                    openPopup->repaint();
            },
            [this] { return isAutoCompleteEnabled(); });
    }

    // The rows must be built before setMenuData, which copies the data and sizes the menu by its
    // rows. The 10 pixels added below are the menu's margins of 5 above and below.
    data.buildRows();
    menu->setMenuData (data);
    menu->setSize (menu->getWidth(), data.numRows() * SearchBoxMenu::rowHeight + 10);
    menu->repaint();

    return menu;
}

} // namespace svsdk
