#pragma once

#include <ui/z_keyboard_buttons.h>

#include <svsdk/sv_tag_state_holder.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

namespace svsdk
{
class SearchQuery;
class TagManager;
} // namespace svsdk

//==============================================================================
/**
    Chooses a musical key for a search: a one-octave keyboard picks the root note and two text
    buttons pick "Major" or "Minor". Every choice is the include state of a tag in the query: the
    catalogue's key tag has one child per note, named "C" to "B", and the two modes have tags of
    their own.

    This is a controller, not a component: the owner adds getKeyboard(), getMajorButton() and
    getMinorButton() to itself and lays them out. The query's tag states are mirrored back onto
    the keys and buttons whenever they change, whoever changed them.

    A note whose tag the catalogue lacks is reported once, when the selector is made; clicking
    its key does nothing and leaves the key as it was. A mode button shows its tag's inclusion as
    its toggle state.

    Message thread only.
*/
class KeySelectionComponents : public juce::TextEditor::Listener,
                               private svsdk::TagStateHolder::Listener,
                               private ZKeyboardButtons::Listener,
                               private juce::Button::Listener
{
public:
    //==============================================================================
    /** One mode button: toggleable, remembering its tag's state (0 none, 1 included, 2 excluded). */
    class MajorMinorButton : public juce::Button
    {
    public:
        explicit MajorMinorButton (const juce::String& text);

        /** Stores the tag's state; the button shows an included tag as toggled on. Repaints when
            the state changes.
        */
        void setTagState (int newState);

        int getTagState() const noexcept { return tagState; }

        /** @internal */
        void paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown) override;

    private:
        int tagState = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MajorMinorButton)
    };

    //==============================================================================
    /** Makes the keyboard and the buttons, maps the notes to the catalogue's key tags and shows
        the query's current states. Both must outlive the selector.
    */
    KeySelectionComponents (svsdk::TagManager& tagManager, svsdk::SearchQuery& query);
    ~KeySelectionComponents() override;

    /** When on, at most one key is selected at a time and the two modes exclude each other. */
    void setSingleKeyMode (bool shouldBeSingleKey) noexcept { singleKeyMode = shouldBeSingleKey; }
    bool isSingleKeyMode() const noexcept { return singleKeyMode; }

    ZKeyboardButtons& getKeyboard() noexcept { return keyboard; }
    MajorMinorButton& getMajorButton() noexcept { return majorButton; }
    MajorMinorButton& getMinorButton() noexcept { return minorButton; }

    /** The tag of a note (0 is C), or a null uuid when the catalogue has none. */
    juce::Uuid getTagForNote (int note) const;

    /** The note of a key tag, or -1. */
    int getNoteForTag (const juce::Uuid& tag) const;

    /** The names the key tags must have, note 0 to 11. */
    static const juce::StringArray& getNoteNames();

    //==============================================================================
    /** Handles a click of the Major or Minor button. */
    void buttonClicked (juce::Button* button) override;

    /** Handles a click of a key; the keyboard has already toggled the key's look to newState. */
    void keyboardKeyClicked (int note, int newState);

    /** Shows the query's tag states on the keys and the buttons. */
    void tagStatesChanged() override;

private:
    void keyboardButtonClicked (int note) override;
    void mapNotesToKeyTags (svsdk::TagManager& tagManager);
    void toggleMode (const juce::Uuid& tag, const juce::Uuid& otherTag);
    static int lookForTagState (int state) noexcept;

    svsdk::SearchQuery& query;
    juce::Colour keyColours[4];
    ZKeyboardButtons keyboard{keyColours};
    MajorMinorButton majorButton{"Major"};
    MajorMinorButton minorButton{"Minor "};
    bool singleKeyMode = false;
    std::map<int, juce::Uuid> indexToTag;
    std::map<juce::Uuid, int> tagToIndex;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeySelectionComponents)
};
