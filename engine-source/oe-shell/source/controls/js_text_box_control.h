#pragma once

#include <controls/control_component.h>
#include <controls/js_text_box_model.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>

//==============================================================================
/**
    The text box's component: a juce::TextEditor that is its own input filter and its own look
    and feel, drawn over the model's background, with the placeholder 4 pixels from the left
    while it is empty and the unit 5 pixels from the right.

    Typing and pasting pass the filter (filterTextBoxInsertion with the model's rules as they are
    when the key arrives); text from the script or a binding is shown as it is. Every change the
    user makes goes to the model (setTextFromControl); Return in a single-line box reports
    "enterPressed" and gives the focus up, and the focus loss reports "focusLost" while the model
    asks for it.

    Message thread only. Its destructor detaches it from the model before anything else goes.
*/
class JSTextBoxControl : public ControlPattern::ControlComponent<JSTextBoxModel, juce::TextEditor>,
                         public juce::TextEditor::Listener,
                         public juce::TextEditor::InputFilter,
                         public juce::LookAndFeel_V2,
                         public JSTextBoxModel::Listener
{
public:
    /** Applies the model, then attaches to it. */
    JSTextBoxControl (JSTextBoxModel& modelToShow, UiAssets* assetsToUse);
    ~JSTextBoxControl() override;

    //==============================================================================
    void applyProperties() override;
    using juce::TextEditor::setHighlightedRegion;
    void setHighlightedRegion (int start, int end) override;
    void setTextFromModel (const std::string& text) override;

    juce::String filterNewText (juce::TextEditor& editor, const juce::String& newInput) override;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    bool hitTest (int x, int y) override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    void fillTextEditorBackground (juce::Graphics& g, int width, int height,
                                   juce::TextEditor& editor) override;
    void drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;

    void textEditorTextChanged (juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void textEditorFocusLost (juce::TextEditor& editor) override;

    void fontChanged (UiAssets* assetsToUse, const FontValues& values) override;
    void marginChanged (const Margins& margins) override;

    //==============================================================================
    /** The parsed placeholder colour (transparent black until one parses). */
    juce::Colour getPlaceholderColour() const noexcept { return placeholderColour; }

    /** The place the unit is drawn in, for the current unit and font; empty without a unit. */
    juce::Rectangle<int> getUnitArea() const;

    /** The place the placeholder is drawn in; empty without a placeholder or with text. */
    juce::Rectangle<int> getPlaceholderArea() const;

private:
    void applyMargins (const Margins& margins);

    JSTextBoxModel& model;
    /** The values as the last applyProperties found them: what painting uses. */
    JSTextBoxModel::Values shown;
    juce::Colour placeholderColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JSTextBoxControl)
};
