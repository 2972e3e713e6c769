#pragma once

#include <ui/sv_reel_logo.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/*
    The header the pack grid and the collection search open with: a large title, the caption
    "Search by name" and one row of a rounded search field, a genre drop-down and a sort
    drop-down. What each drop-down offers is its page's; the look, the geometry and the way the
    menus open are shared here.

    Every colour is read from the scheme when painting, so a scheme edit shows at the next paint.
*/

//==============================================================================
/** The rectangles of the header parts for a given size, as resized() and paint() use them. */
namespace SearchHeaderLayout
{
/** The search field's children. The magnifier and the clear button are the square boxes at both
    ends reduced by 11 on every side; the editor gets what lies between the boxes, possibly nothing.
*/
struct SearchField
{
    juce::Rectangle<int> editor, magnifier, clearButton;
};
SearchField layOutSearchField (int width, int height);

/** A genre drop-down: the choice's text box and the square its arrow glyph is drawn into. */
struct GenreDropDown
{
    juce::Rectangle<int> text, arrowGlyph;
};
GenreDropDown layOutGenreDropDown (int width, int height);

/** A sort drop-down: the direction glyph's rectangle, the choice's text box and the arrow square. */
struct SortDropDown
{
    juce::Rectangle<int> directionGlyph, text, arrowGlyph;
};
SortDropDown layOutSortDropDown (int width, int height);

/** The header: title, caption and the row of three controls. The row is laid out between 800
    and 1300 pixels wide whatever the header's width (a narrower header cuts it off at the right).
*/
struct Header
{
    juce::Rectangle<int> title, caption, searchField, genreDropDown, sortDropDown;
};
Header layOutHeader (int width, int height);
} // namespace SearchHeaderLayout

//==============================================================================
/**
    The headers' search field: a rounded box with a magnifier on the left, the text in the middle
    and a round clear button on the right.

    The owner reaches the inner editor directly (getEditor()) for the text, the placeholder (drawn
    in collectionSearchBarDefaultFg), its listeners and its return-key callback.
*/
class NiceTextEditor : public juce::Component
{
public:
    /** Only paints the magnifier glyph. */
    class MagnifierGlassComponent : public juce::Component
    {
    public:
        void paint (juce::Graphics& g) override;
    };

    /** Empties the field, then calls its onClear. Component name "clear text editor". */
    class ClearTextButton : public juce::Button
    {
    public:
        explicit ClearTextButton (NiceTextEditor& owner);
        void clicked() override;
        void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

    private:
        NiceTextEditor& owner;
    };

    NiceTextEditor();

    juce::TextEditor& getEditor() noexcept { return editor; }
    MagnifierGlassComponent& getMagnifier() noexcept { return magnifier; }
    ClearTextButton& getClearButton() noexcept { return clearButton; }

    /** Called after the clear button has emptied the field (also when it was empty already). */
    std::function<void()> onClear;

    /** Fills the rounded box and gives the editor the scheme's text colour; when that colour has
        changed since the last paint, the text is set again so that what was typed earlier takes it.
    */
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    MagnifierGlassComponent magnifier;
    juce::TextEditor editor;
    ClearTextButton clearButton{*this};
    juce::uint32 lastTextColour = 0; // the text colour last applied to the editor's text

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NiceTextEditor)
};

//==============================================================================
/**
    A header drop-down: a rounded button showing its page's current choice that opens a menu of
    the choices.

    Subclasses read the choice from their page (getChoiceText()) and fill the menu with
    addChoice(). The menu is shown asynchronously at the pointer and watches the button: once
    the button is deleted (its page closed) a choice made in the menu is not acted on.
*/
class SearchHeaderDropDown : public juce::Button
{
public:
    /** When the menu opens: on the press (sort drop-downs, the collection genre drop-down) or,
        like an ordinary button, on the release over the button (the pack genre drop-down).
    */
    enum class Opens
    {
        onPress,
        onRelease
    };

    SearchHeaderDropDown (const juce::String& name, Opens opens);

    /** The text of the current choice, read from the page at every paint. */
    virtual juce::String getChoiceText() const = 0;

    /** The menu of choices; each item carries its own action. */
    juce::PopupMenu buildMenu();

    /** The options the menu is shown with: at the pointer, watching this button for deletion. */
    juce::PopupMenu::Options getMenuOptions();

    /** Shows buildMenu() asynchronously with getMenuOptions(). */
    void clicked() override;

protected:
    /** Adds the page's choices with addChoice(). */
    virtual void addChoices (juce::PopupMenu& menu) = 0;

    /** Adds an item whose action runs only while this button still exists. */
    void addChoice (juce::PopupMenu& menu, const juce::String& itemText, bool ticked,
                    std::function<void()> action);

    /** The rounded background and the arrow glyph in the square given. */
    void paintBackgroundAndArrow (juce::Graphics& g, juce::Rectangle<int> arrowGlyph);

    /** The choice's text in the box, left at the top, with an ellipsis when too long. */
    void paintChoiceText (juce::Graphics& g, juce::Rectangle<int> box);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchHeaderDropDown)
};

/** The genre drop-down's look: the choice's text and the arrow. */
class SearchHeaderGenreDropDown : public SearchHeaderDropDown
{
public:
    using SearchHeaderDropDown::SearchHeaderDropDown;
    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;
};

/** The sort drop-down's look: the direction arrow, the choice's text and the drop-down arrow. */
class SearchHeaderSortDropDown : public SearchHeaderDropDown
{
public:
    using SearchHeaderDropDown::SearchHeaderDropDown;

    /** True when the page sorts in the reversed direction (read at every paint). */
    virtual bool isReversed() const = 0;

    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;
};

//==============================================================================
/**
    What the pack grid's and the collection search's headers share: the title, the caption,
    the search field, the placement of their two drop-downs and the painting. Both are 174 high.

    The reel logo is loaded at construction for the page's background.
*/
class SearchHeaderComponent : public juce::Component, public ReelLogoBackgroundHelper
{
public:
    static constexpr int headerHeight = 174;

    explicit SearchHeaderComponent (const juce::String& title);

    /** The drop-downs the header places; not owned (the subclass holds them), made visible here. */
    void setDropDowns (juce::Component* genre, juce::Component* sort);

    NiceTextEditor& getSearchField() noexcept { return searchField; }
    juce::Label& getCaption() noexcept { return caption; }
    const juce::String& getTitle() const noexcept { return title; }
    juce::Rectangle<int> getTitleArea() const;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::String title;
    juce::Label caption{"caption", "Search by name"};
    NiceTextEditor searchField;
    juce::Component::SafePointer<juce::Component> genreDropDown, sortDropDown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchHeaderComponent)
};
