#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class LayoutHolder;

//==============================================================================
/**
    Asks for one line of text inside the sample browser: shown as the browser's overlay, it dims
    the whole browser and draws a centred panel, 600 pixels wide, with a title, an accent rule,
    an explanatory message, a one-line editor and the buttons "CANCEL" and "OK".

    OK and Return close the overlay and then call onConfirm; CANCEL and Escape close it and then
    call onCancel. The text is not checked here: whoever confirms reads it from the editor. The
    dialog belongs to whoever made it; the overlay slot only points at it. Message thread only.
*/
class SvTextEntryDialog : public juce::Component,
                          private juce::Button::Listener,
                          private juce::TextEditor::Listener
{
public:
    /** Builds the dialog and shows it at once as the sample browser's overlay.

        @param overlaySlot  gives the browser's overlay slot, or null once the browser has gone;
                            asked when the dialog opens and when it closes
        @param title        the heading, wrapped into balanced lines no wider than 525 pixels
        @param message      the explanation under the heading; empty for none (then no rule is
                            drawn)
    */
    SvTextEntryDialog (std::function<LayoutHolder*()> overlaySlot, const juce::String& title,
                       const juce::String& message);
    ~SvTextEntryDialog() override;

    /** Called after OK or Return, once the overlay is closed; empty by default. */
    std::function<void()> onConfirm;

    /** Called after CANCEL or Escape, once the overlay is closed; empty by default. */
    std::function<void()> onCancel;

    //==============================================================================
    /** The one-line editor; its component name is "New Folder Name". */
    juce::TextEditor& getTextEditor() noexcept { return textEditor; }

    /** The text in the editor, as typed. */
    juce::String getText() const { return textEditor.getText(); }

    /** "OK", drawn in the primary style. */
    juce::TextButton& getOkButton() noexcept { return okButton; }

    /** "CANCEL", drawn as an alternate button. */
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }

    /** The panel's width: always 600 pixels. */
    float getPanelWidth() const noexcept { return panelWidth; }

    /** The panel's height, fixed at construction: whole pixels of the laid-out title and
        message, plus 183 for the margins, the editor and the buttons.
    */
    float getPanelHeight() const noexcept { return panelHeight; }

    /** The panel as painted, centred in the dialog's bounds; it is cut off, never scaled, in a
        browser narrower than the panel.
    */
    juce::Rectangle<float> getPanelBounds() const;

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

protected:
    /** Puts a proposed text into the editor, telling the editor's listeners, and selects all of
        it so that typing replaces it.
    */
    void setProposedText (const juce::String& text);

private:
    void buttonClicked (juce::Button* button) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;

    void confirm();
    void cancel();
    void closeOverlay();

    static constexpr float panelWidth = 600.0f;

    juce::TextButton okButton{"OK"}, cancelButton{"CANCEL"};
    juce::TextEditor textEditor{"New Folder Name"};
    const juce::String title, message;
    std::function<LayoutHolder*()> overlaySlot;
    juce::Font titleFont, bodyFont;
    juce::TextLayout titleLayout, messageLayout;
    float panelHeight = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvTextEntryDialog)
};
