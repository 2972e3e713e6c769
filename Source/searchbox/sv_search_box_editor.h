#pragma once

#include "sv_search_box_word_list.h"
#include "sv_typeahead_editor.h"
#include <svsdk/sv_tag_state_holder.h>

#include <memory>
#include <vector>

namespace svsdk
{

class ProductInformationProvider;
class SearchBoxMenu;
class SearchQuery;
class TagLookAndFeel;
class TagManager;

//==============================================================================
/**
    The search box's text field. While the user types it completes tag names inline (the rest of
    the best name is appended and selected) and opens a popup of suggestions grouped by category:
    tags to include (or to exclude after a "-"), products, bpm ranges and text searches. Choosing
    a suggestion changes the query and empties the text.

    Names and aliases (plural forms, "HipHop" for "Hip-Hop" and so on) come from the tags of the
    tag state cache and their ancestors. Every box over the same cache shares one list, which is
    rebuilt on another thread whenever the cache changes; until the new one is installed the box
    completes from the previous one.
*/
class SearchBoxEditor : public BasicTypeaheadEditor
{
public:
    /** The inline completion being shown: word (a leading "-" marks an exclude), the characters
        of word already typed (the "-" included), and where in the text the word begins.
    */
    struct Completion
    {
        juce::String word;
        int typedLength = 0;
        int start = 0;

        bool isFullyTyped() const noexcept { return word.length() == typedLength; }
        bool operator== (const Completion& other) const noexcept;
        bool operator!= (const Completion& other) const noexcept { return !operator== (other); }
    };

    /** Everything passed in must outlive the editor; productProvider may be null.
        @param autoComplete the option "auto_find_tags_in_search" (inline completion on or off)
    */
    SearchBoxEditor (TagStateCache& tagStateCache, SearchQuery& query,
                     ProductInformationProvider* productProvider, TagLookAndFeel& lookAndFeel,
                     TagManager& tagManager, juce::Value autoComplete);
    ~SearchBoxEditor() override;

    //==============================================================================
    /** Clears the inline completion. With removeText, its appended characters (the selection)
        are cut from the text; the result is true when characters were removed.
    */
    bool dismissCompletion (bool removeText);

    /** Adds the completed tag to the query (included, or excluded for a "-" word) and removes
        the word from the text. False when there is nothing to accept, the tag is unknown, or
        the query has the tag in that state already.
    */
    bool acceptCompletion();

    /** True while an inline completion is shown. */
    bool hasCompletion() const noexcept { return completion.word.isNotEmpty(); }
    const Completion& getCompletion() const noexcept { return completion; }

    bool isAutoCompleteEnabled() const;
    void setAutoCompleteEnabled (bool shouldBeEnabled);

    /** The tag of a name or alias (any case), or the null uuid. */
    juce::Uuid uuidForWord (const juce::String& word) const;

    /** The query's state of a tag: 1 included, 3 excluded, 0 absent. */
    int getTagState (const juce::Uuid& tag) const;

    /** The best completion of the text from start on, over the names and aliases. */
    Completion findCompletion (const juce::String& text, int start) const;

    /** The names and aliases that can be suggested, in code-point order. */
    std::vector<juce::String> getWords() const;

    /** The names and aliases that inline completion chooses from, in the order they were met.
        Valid until the next list is installed.
    */
    const juce::StringArray& getCompletionWords() const noexcept { return getWordList().getCompletionWords(); }

    /** The word list in use, shared with the other boxes over the same cache. */
    std::shared_ptr<const SearchBoxWordList> getWordListPointer() const noexcept { return wordSource->getWordList(); }

    /** True when the word list in use was built from the cache's present tags; false while a
        rebuild after a change is under way. For tests and benchmarks, which wait for it.
    */
    bool isWordListCurrent() const { return wordSource->isWordListCurrent(); }

    /** The open suggestion menu, or null. */
    SearchBoxMenu* getMenu() const;

    //==============================================================================
    /** @internal */
    std::unique_ptr<juce::Component>
    createTypeaheadPopup (const juce::String& text, std::unique_ptr<juce::Component> previousPopup) override;
    /** @internal */
    void moveFocusIntoPopup() override;
    /** @internal */
    void mouseDown (const juce::MouseEvent& e) override;

private:
    const SearchBoxWordList& getWordList() const noexcept { return *wordSource->getWordList(); }
    void setCompletion (const Completion& newCompletion);
    bool isTagInWantedState (const juce::String& word) const;
    void hidePopupSoon();
    void pressReturn();

    Completion completion;
    int previousTextLength = 0;

    SearchQuery& query;
    ProductInformationProvider* productProvider;
    TagLookAndFeel& lookAndFeel;
    TagManager& tagManager;
    juce::Value autoComplete;
    std::shared_ptr<SearchBoxWordSource> wordSource;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchBoxEditor)
};

} // namespace svsdk
