#pragma once

#include "sv_recent_searches.h"
#include "sv_tag_look_and_feel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace svsdk
{
class TagManager;
}

//==============================================================================
/**
    A popup menu row that shows one recent search as its summary row of chips. The row's index
    counts from the newest search (0).
*/
class RecentSearchQueryMenuWrapper : public juce::PopupMenu::CustomComponent
{
public:
    /** @param painter  not owned; gives the row height and the highlight colour
        @param view     the search's summary view; owned by the row, clicks pass through it
    */
    RecentSearchQueryMenuWrapper (svsdk::TagLookAndFeel* painter, int index, std::unique_ptr<juce::Component> view);
    ~RecentSearchQueryMenuWrapper() override;

    int getIndex() const noexcept { return index; }
    juce::Component* getView() const noexcept { return view.get(); }

    /** @internal */
    void getIdealSize (int& idealWidth, int& idealHeight) override;
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

private:
    svsdk::TagLookAndFeel* painter;
    int index;
    std::unique_ptr<juce::Component> view;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecentSearchQueryMenuWrapper)
};

namespace svsdk
{
//==============================================================================
/**
    A popup menu row that shows one saved search, with a button at its right end that deletes
    the search from the store (which rewrites its file) and closes the menu.
*/
class SaveSearchQueryMenuWrapper : public juce::PopupMenu::CustomComponent, public juce::Button::Listener
{
public:
    /** The cross that deletes a saved search. */
    class DeleteSavedSearchButton : public juce::Button
    {
    public:
        DeleteSavedSearchButton() : juce::Button ({}) {}

        /** @internal */
        void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;
    };

    /** @param store  not owned; must outlive the row
        @param index  the position of the search among the store's children
    */
    SaveSearchQueryMenuWrapper (TagLookAndFeel* painter, std::unique_ptr<juce::Component> view,
                                SavedSearchStore* store, int index);
    ~SaveSearchQueryMenuWrapper() override;

    int getIndex() const noexcept { return index; }
    DeleteSavedSearchButton& getDeleteButton() noexcept { return deleteButton; }
    juce::Component* getView() const noexcept { return view.get(); }

    /** @internal */
    void getIdealSize (int& idealWidth, int& idealHeight) override;
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void buttonClicked (juce::Button* button) override;

private:
    TagLookAndFeel* painter;
    int index;
    DeleteSavedSearchButton deleteButton;
    std::unique_ptr<juce::Component> view;
    SavedSearchStore* store;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaveSearchQueryMenuWrapper)
};
} // namespace svsdk

//==============================================================================
/**
    Builds the menu of recent and saved searches: the ten newest recent searches, newest first,
    then every saved search in store order. With at least one saved search, the two groups get
    the headers "Recent Searches" and "Saved Searches"; otherwise there are no headers at all.
    Choosing a row hands that search's tree to loadSearch.

    @param store  may be null (no saved searches)
*/
juce::PopupMenu buildRecentSearchesMenu (const juce::ValueTree& recentSearches, SavedSearchStore* store,
                                         svsdk::TagLookAndFeel* painter, svsdk::TagManager* catalogue,
                                         std::function<void (const juce::ValueTree&)> loadSearch);

/** Shows that menu asynchronously at the target, closing it when the target is deleted. */
void showRecentSearchesMenu (const juce::ValueTree& recentSearches, SavedSearchStore* store,
                             svsdk::TagLookAndFeel* painter, svsdk::TagManager* catalogue,
                             std::function<void (const juce::ValueTree&)> loadSearch, juce::Component* target);
