/*
 * Shows a text box model in a juce::TextEditor and reports the user's edits back to it. The model
 * pushes changes in through the listener methods, which copy its values into `shown` or set the
 * text silently, while the editor's own callbacks push typed text, Return and focus loss out.
 * Painting works from `shown`, whereas the input filter and the focus-loss flag ask the model at
 * the moment they are needed. The control registers itself as listener, filter and look and feel,
 * so the destructor has to undo each of these.
 */
#include <controls/js_text_box_control.h>

#include <ui/ui_assets.h>
#include <ui/ui_context.h>

#include <cmath>

namespace
{
/** The colour a text stands for, when it stands for one. */
bool parseColour (const std::string& text, juce::Colour& colour)
{
    // On failure the caller's colour is left alone, so a text that names no colour keeps the one
    // in use.
    bool understood = false;
    const auto parsed = colourFromString (text, understood);

    if (understood)
        colour = parsed;

    return understood;
}

/** Width and height of a text set in the font: the width rounded up, the height cut down. */
juce::Rectangle<int> measure (const juce::Font& font, const std::string& text)
{
    // A width of 41.2 becomes 42, so that the last glyph still fits; a height of 15.8 becomes 15.
    const auto width = (int)std::ceil (font.getStringWidthFloat (juce::String::fromUTF8 (text.c_str())));
    return {0, 0, width, (int)font.getHeight()};
}
} // namespace

//==============================================================================
JSTextBoxControl::JSTextBoxControl (JSTextBoxModel& modelToShow, UiAssets* assetsToUse)
    : ControlComponent (modelToShow, assetsToUse, juce::String(), (juce::juce_wchar)0), model (modelToShow)
{
    addListener (this);
    setLookAndFeel (this);

    // The font and the margins reach the editor's own operations when createControlFor applies
    // the model to the finished control.
    applyProperties();
    setTextFromModel (model.getValues().text);

    // Attached last, so that the model's calls find a control that already has its values and
    // text.
    model.setTextBoxListener (this);
}

JSTextBoxControl::~JSTextBoxControl()
{
    // Nothing may reach the control once it starts to go.
    model.setTextBoxListener (nullptr);
    // The editor must let go of this object as filter and look and feel while it is still whole,
    // since JUCE expects no component to use a look and feel that is being destroyed.
    detachFromModel();

    removeListener (this);
    setInputFilter (nullptr, false);
    setLookAndFeel (nullptr);
}

//==============================================================================
void JSTextBoxControl::applyProperties()
{
    // One copy taken under the model's lock, so everything applied below and painted later belongs
    // to the same state.
    shown = model.getValues();

    parseColour (shown.placeholderColor, placeholderColour);

    juce::Colour colour;

    if (parseColour (shown.highlightTextColor, colour))
        juce::Component::setColour (juce::TextEditor::highlightedTextColourId, colour);

    if (parseColour (shown.highlightColor, colour))
        juce::Component::setColour (juce::TextEditor::highlightColourId, colour);

    if (parseColour (shown.caretColor, colour))
        juce::Component::setColour (juce::CaretComponent::caretColourId, colour);

    // The filter reads the model's rules as each insertion comes, so it is set once here.
    setInputFilter (this, false);

    // The test counts bytes: "*" is applied, a character of several UTF-8 bytes is not. The cast
    // through unsigned char keeps a byte above 127 from turning negative.
    if (shown.passwordCharacter.size() == 1 &&
        (juce::juce_wchar) (unsigned char)shown.passwordCharacter[0] != getPasswordCharacter())
    {
        setPasswordCharacter ((juce::juce_wchar) (unsigned char)shown.passwordCharacter[0]);
        applyFontToAllText (getFont());
    }

    setMultiLine (shown.multiLine, true);
    // Only while Return starts no new line does JUCE call textEditorReturnKeyPressed, so a
    // multi-line box never reports it.
    setReturnKeyStartsNewLine (shown.multiLine);
    setReadOnly (shown.readOnly);
    repaint();
}

void JSTextBoxControl::setHighlightedRegion (int start, int end)
{
    // A reversed pair selects nothing: (5, 2) becomes the empty range at 5.
    juce::TextEditor::setHighlightedRegion ({start, juce::jmax (start, end)});
}

void JSTextBoxControl::setTextFromModel (const std::string& text)
{
    // The false suppresses the change message; otherwise the model's own text would come back
    // through textEditorTextChanged as if typed.
    setText (juce::String::fromUTF8 (text.c_str()), false);
}

juce::String JSTextBoxControl::filterNewText (juce::TextEditor& editor, const juce::String& newInput)
{
    // Taken before the insertion, so the highlighted region is the text that the input would
    // replace.
    const TextBoxEditorState state{editor.getText(), editor.getCaretPosition(),
                                   editor.getHighlightedRegion()};
    return filterTextBoxInsertion (model.getFilterRules(), state, newInput);
}

//==============================================================================
juce::Rectangle<int> JSTextBoxControl::getUnitArea() const
{
    if (shown.unit.empty())
        return {};

    const auto size = measure (getFont(), shown.unit);
    // In a box of 200 by 30, a unit of 20 by 15 lands at x = 200 - 20 - 5 = 175 and y = 15 - 7 =
    // 8.
    return {getWidth() - size.getWidth() - 5, getHeight() / 2 - size.getHeight() / 2, size.getWidth(),
            size.getHeight()};
}

juce::Rectangle<int> JSTextBoxControl::getPlaceholderArea() const
{
    if (shown.placeholder.empty() || !isEmpty())
        return {};

    const auto size = measure (getFont(), shown.placeholder);
    // Sits 4 pixels above the centred position: in a box 30 high, a text 15 high starts at y = 15
    // - 7 - 4 = 4.
    return {4, getHeight() / 2 - size.getHeight() / 2 - 4, size.getWidth(), size.getHeight()};
}

void JSTextBoxControl::paint (juce::Graphics& g)
{
    g.setFont (getFont());

    // A unit takes precedence: while there is one, the placeholder is not drawn, even in an empty
    // box.
    if (!shown.unit.empty())
    {
        // The unit first and the background over it: it shows only where the background lets it.
        g.setColour (textColour);
        g.drawText (juce::String::fromUTF8 (shown.unit.c_str()), getUnitArea(), juce::Justification::centred,
                    true);
        fillTextEditorBackground (g, getWidth(), getHeight(), *this);
    }
    else if (isEmpty() && !shown.placeholder.empty())
    {
        g.setColour (placeholderColour);
        g.drawText (juce::String::fromUTF8 (shown.placeholder.c_str()), getPlaceholderArea(),
                    juce::Justification::centred, true);
    }
    else
    {
        fillTextEditorBackground (g, getWidth(), getHeight(), *this);
    }
}

bool JSTextBoxControl::hitTest (int x, int y)
{
    if (UiModelBase::isPlayEdition())
        return juce::TextEditor::hitTest (x, y);

    return hitTestWithMask (x, y);
}

std::unique_ptr<juce::ComponentTraverser> JSTextBoxControl::createKeyboardFocusTraverser()
{
    return std::make_unique<juce::KeyboardFocusTraverser>();
}

void JSTextBoxControl::fillTextEditorBackground (juce::Graphics& g, int, int, juce::TextEditor&)
{
    // Both JUCE's look-and-feel call and paint end up here, so the background has a single source.
    paintBackground (g, *this);
}

// Left empty so that the outline of LookAndFeel_V2 is not drawn over the model's background.
void JSTextBoxControl::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) {}

//==============================================================================
void JSTextBoxControl::textEditorTextChanged (juce::TextEditor&)
{
    model.setTextFromControl (getText().toStdString());
}

void JSTextBoxControl::textEditorReturnKeyPressed (juce::TextEditor&)
{
    // Reported before the focus is given up, so the model hears of Return ahead of the focus loss
    // that follows from it.
    model.onEnterPressed (getText().toStdString());

    if (juce::Component::getCurrentlyFocusedComponent() != nullptr)
        juce::Component::unfocusAllComponents();
}

void JSTextBoxControl::textEditorFocusLost (juce::TextEditor&)
{
    if (model.getValues().focusLostUpdate)
        model.onFocusLost (getText().toStdString());
}

//==============================================================================
void JSTextBoxControl::fontChanged (UiAssets* assetsToUse, const FontValues& values)
{
    // The base class goes first, because the look read below is the one it keeps.
    ControlComponent::fontChanged (assetsToUse, values);
    const auto& look = static_cast<const FontLook&> (*this);

    if (look.justification != getJustificationType())
        setJustification (look.justification);

    applyFontToAllText (*look.font);
    applyColourToAllText (look.textColour);
    // The calls above restyle the text already there; this colour is the one that text inserted
    // later takes.
    juce::Component::setColour (juce::TextEditor::textColourId, look.textColour);
}

void JSTextBoxControl::marginChanged (const Margins& margins)
{
    applyMargins (margins);
}

void JSTextBoxControl::applyMargins (const Margins& margins)
{
    // BorderSize takes top, left, bottom, right, in that order.
    setBorder (juce::BorderSize<int> (margins.top, margins.left, margins.bottom, margins.right));
}
