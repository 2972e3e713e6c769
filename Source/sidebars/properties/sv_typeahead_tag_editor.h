#pragma once

#include <searchbox/sv_typeahead_editor.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace svsdk
{
class TagLookAndFeel;
}

//==============================================================================
/**
    The one-line box in which the user types a tag name to add it: it completes from a list of
    candidate names its owner gives it and can offer to create a new tag from the typed text.

    After each edit the popup lists, in candidate order, every candidate that contains the text
    (letter case ignored), followed by the create row "create new tag: " + text when the owner's
    can-create test accepts the text. The popup is at most ten rows high; the Down key moves the
    keyboard focus into it. Choosing the create row calls the create action with the typed text
    alone; choosing any other row calls the choose action, which by default puts the row's text
    into the box and acts as if Return had been pressed.

    Message thread only.
*/
class ZTypeaheadEditor : public svsdk::BasicTypeaheadEditor
{
public:
    using RowPainter = svsdk::TypeaheadPopupMenu::RowPainter;
    using ChooseAction = std::function<void (const juce::String& row, int, int)>;
    using CreateAction = std::function<void (const juce::String& name)>;
    using CanCreate = std::function<bool (const juce::String& text)>;

    /** The text that starts the create row; the typed text follows it. */
    static constexpr const char* createRowPrefix = "create new tag: ";

    /** The popup takes its row height and colours from the look-and-feel, which must outlive the
        editor.
    */
    explicit ZTypeaheadEditor (svsdk::TagLookAndFeel& popupStyle);
    ~ZTypeaheadEditor() override;

    //==============================================================================
    /** The names to complete from, in the order the popup lists them. */
    void setCandidates (const juce::StringArray& names);
    const juce::StringArray& getCandidates() const noexcept { return candidates; }

    /** The rows of the popup as last made (the create row included). */
    const juce::StringArray& getMatches() const noexcept { return matches; }

    /** Draws each row of popups made from now on; empty draws them plainly. */
    void setRowPainter (RowPainter painter);

    void setChooseAction (ChooseAction action);
    void setCreateAction (CreateAction action);

    /** The test that decides whether the create row is offered; empty offers it never. */
    void setCanCreate (CanCreate predicate);

    /** What choosing a row does: the create row calls the create action with the text after the
        prefix, any other row the choose action; the popup closes in both cases.
    */
    void handleChosenRow (const juce::String& row, int a, int b);

    //==============================================================================
    /** @internal */
    std::unique_ptr<juce::Component> createTypeaheadPopup (const juce::String& text,
                                                           std::unique_ptr<juce::Component> previousPopup) override;
    /** @internal */
    void moveFocusIntoPopup() override;

private:
    svsdk::TagLookAndFeel& style;
    RowPainter rowPainter;
    juce::StringArray candidates, matches;
    ChooseAction chooseAction;
    CreateAction createAction;
    CanCreate canCreate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTypeaheadEditor)
};
