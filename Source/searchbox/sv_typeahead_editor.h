#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace svsdk
{

class TagLookAndFeel;

//==============================================================================
/**
    A single-line text editor that shows a popup of suggestions under itself while the user
    types.

    The editor owns the popup and places it as a temporary, always-on-top desktop window just
    below its text; keys typed while the popup has the focus come back to the editor. The popup
    closes when another application comes to the front or the keyboard focus moves anywhere but
    the editor and the popup (checked every 200 ms while it is open).

    What the popup holds is up to subclasses, through createTypeaheadPopup().
*/
class BasicTypeaheadEditor : public juce::TextEditor,
                             public juce::TextEditor::Listener,
                             public juce::KeyListener,
                             private juce::Timer
{
public:
    BasicTypeaheadEditor();
    ~BasicTypeaheadEditor() override;

    //==============================================================================
    /** Makes the popup for the current text. The previous popup (or null) is handed over and
        may be reused or dropped; returning null closes the popup.
    */
    virtual std::unique_ptr<juce::Component>
    createTypeaheadPopup (const juce::String& text, std::unique_ptr<juce::Component> previousPopup) = 0;

    /** Called for the Down arrow while a popup is open: subclasses move the keyboard focus into
        it. The default does nothing.
    */
    virtual void moveFocusIntoPopup() {}

    //==============================================================================
    /** Places the open popup under the editor again and brings it to the front. */
    void showPopup();

    /** Closes and deletes the popup. */
    void hidePopup();

    /** The open popup, or null. */
    juce::Component* getPopup() const noexcept { return popup.get(); }

    /** The popup's width; values below 1 make it as wide as the editor. */
    void setPopupWidth (int newWidth);
    int getPopupWidth() const noexcept { return popupWidth; }

    //==============================================================================
    /** @internal */
    void textEditorTextChanged (juce::TextEditor&) override;
    /** @internal */
    using juce::TextEditor::keyPressed;
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    /** @internal */
    void resized() override;

protected:
    /** Runs the popup's focus and foreground checks at once rather than at the next tick. */
    void checkPopupFocus();

    /** True when the focused component is the given one or inside it. */
    static bool isFocusWithin (const juce::Component* component);

    /** Whether this application owns the system's foreground window; the popup closes when it
        does not. Tests replace it to stand for another application coming to the front.
    */
    virtual bool isApplicationInForeground() const;

private:
    class DesktopClickWatcher;

    void timerCallback() override;
    void placePopup();
    void stopWatching();
    void repaintUncoveredArea (juce::Rectangle<int> screenArea);

    std::unique_ptr<juce::Component> popup;
    std::unique_ptr<DesktopClickWatcher> clickWatcher;
    juce::Point<int> lastScreenPosition;
    int popupWidth = 0;
    bool watchingMouse = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BasicTypeaheadEditor)
};

//==============================================================================
/**
    A plain popup list of strings for a BasicTypeaheadEditor: the library sidebars offer tag
    names with it. It is at most ten rows high.
*/
class TypeaheadPopupMenu : public juce::Component, public juce::ListBoxModel
{
public:
    using RowPainter = std::function<void (juce::Graphics&, int width, int height, const juce::String& item,
                                           bool isSelected)>;
    using SelectCallback = std::function<void (const juce::String& item, TypeaheadPopupMenu& popup)>;

    /** The look-and-feel gives the row height and the list colours; it must outlive the popup. */
    explicit TypeaheadPopupMenu (TagLookAndFeel& lookAndFeel);
    ~TypeaheadPopupMenu() override;

    /** Replaces the strings; the popup takes min(items, 10) rows' height. */
    void setItems (const std::vector<juce::String>& newItems);
    const std::vector<juce::String>& getItems() const noexcept { return items; }

    void setOnSelect (SelectCallback callback);
    void setRowPainter (RowPainter painter);

    /** Gives the popup the keyboard focus and selects the first row. */
    void focusFirstItem();

    juce::ListBox& getListBox() noexcept { return listBox; }

    //==============================================================================
    /** @internal */
    int getNumRows() override;
    /** @internal */
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool isSelected) override;
    /** @internal */
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    /** @internal */
    void returnKeyPressed (int lastRowSelected) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void paint (juce::Graphics&) override {}

private:
    void select (int row);

    RowPainter rowPainter;
    SelectCallback onSelect;
    juce::ListBox listBox;
    std::vector<juce::String> items;
    TagLookAndFeel& lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TypeaheadPopupMenu)
};

} // namespace svsdk
