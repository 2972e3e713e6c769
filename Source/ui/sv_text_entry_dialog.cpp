#include "sv_text_entry_dialog.h"

#include "sv_colour_scheme.h"
#include "sv_full_screen_dialog.h"
#include "sv_layout_holder.h"
#include "sv_look_and_feel.h"

namespace
{
juce::Font makeTextEntryFont (float height)
{
    // The embedded face is known to the look and feel only, not to the system by its name.
    auto face =
        juce::LookAndFeel::getDefaultLookAndFeel().getTypefaceForFont (juce::Font ("Roboto", height, 0));
    return juce::Font (face).withHeight (height);
}

juce::TextLayout layOutTextEntryText (const juce::String& text, const juce::Font& font, juce::Colour colour,
                                      float maxWidth)
{
    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::topLeft);
    attributed.append (text, font, colour);

    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (attributed, maxWidth);
    return layout;
}
} // namespace

//==============================================================================
SvTextEntryDialog::SvTextEntryDialog (std::function<LayoutHolder*()> overlaySlotToUse, const juce::String& titleToUse,
                                      const juce::String& messageToUse)
    : title (titleToUse), message (messageToUse), overlaySlot (std::move (overlaySlotToUse)), titleFont (makeTextEntryFont (20.0f)),
      bodyFont (makeTextEntryFont (17.0f))
{
    setName ("SvTextEntryDialog");

    titleLayout = layOutTextEntryText (title, titleFont, SvColours::dialogTextHeading, panelWidth - 75.0f);
    messageLayout = layOutTextEntryText (message, bodyFont, SvColours::dialogTextBody, panelWidth - 47.0f);
    panelHeight = std::floor (titleLayout.getHeight()) + std::floor (messageLayout.getHeight()) + 183.0f;

    setPrimaryButtonStyle (okButton);

    for (auto* button : {&okButton, &cancelButton})
    {
        button->getProperties().set ("button_type", "svDialog");
        button->addListener (this);
        addAndMakeVisible (button);
    }

    textEditor.addListener (this);
    textEditor.setFont (bodyFont);
    textEditor.setMultiLine (false);
    addAndMakeVisible (textEditor);

    if (auto* holder = overlaySlot != nullptr ? overlaySlot() : nullptr)
        holder->showOverlay (this);
}

SvTextEntryDialog::~SvTextEntryDialog()
{
    okButton.removeListener (this);
    cancelButton.removeListener (this);
    textEditor.removeListener (this);
}

//==============================================================================
juce::Rectangle<float> SvTextEntryDialog::getPanelBounds() const
{
    return {((float)getWidth() - panelWidth) / 2.0f, ((float)getHeight() - panelHeight) / 2.0f, panelWidth,
            panelHeight};
}

void SvTextEntryDialog::setProposedText (const juce::String& text)
{
    textEditor.setText (text, true);
    textEditor.selectAll();
}

void SvTextEntryDialog::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::bg.withAlpha (0.5f));

    const auto panel = getPanelBounds();
    g.setColour (SvColours::dialogBg);
    g.fillRect (panel);
    g.setColour (SvColours::dialogBorder);
    g.drawRect (panel, 1.0f);

    const auto x = panel.getX(), y = panel.getY();
    const auto titleHeight = juce::jmin (titleLayout.getHeight(), panelHeight - 15.0f);
    titleLayout.draw (g, {x + 20.0f, y + 15.0f, 580.0f, titleHeight});

    if (message.isEmpty())
        return;

    const auto ruleTop = y + 15.0f + titleHeight + 7.0f;
    g.setColour (SvColours::accent);
    g.fillRect (juce::Rectangle<float> (x + 19.0f, ruleTop, 562.0f, 2.0f));

    const auto messageTop = ruleTop + 2.0f + 14.0f;
    const auto messageHeight = juce::jmin (messageLayout.getHeight(), panel.getBottom() - messageTop);
    messageLayout.draw (g, {x + 20.0f, messageTop, panelWidth - 47.0f, juce::jmax (0.0f, messageHeight)});
}

void SvTextEntryDialog::resized()
{
    const auto height = juce::roundToInt (panelHeight);
    const auto panelLeft = (getWidth() - (int)panelWidth) / 2;
    const auto panelTop = (getHeight() - height) / 2;
    const auto contentLeft = panelLeft + 23;

    const auto buttonTop = panelTop + height - 53;
    cancelButton.setBounds (contentLeft, buttonTop, 269, 30);
    okButton.setBounds (cancelButton.getRight() + 15, buttonTop, 270, 30);
    textEditor.setBounds (contentLeft, panelTop + height - 106, 554, 30);

    // Whatever the layout was for, the proposed text stays ready to be typed over.
    textEditor.grabKeyboardFocus();
    textEditor.selectAll();
}

//==============================================================================
void SvTextEntryDialog::buttonClicked (juce::Button* button)
{
    if (button == &okButton)
        confirm();
    else if (button == &cancelButton)
        cancel();
}

void SvTextEntryDialog::textEditorReturnKeyPressed (juce::TextEditor&)
{
    confirm();
}

void SvTextEntryDialog::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    cancel();
}

void SvTextEntryDialog::confirm()
{
    // The overlay goes first, and the callback is called from a copy: it may delete this dialog.
    closeOverlay();

    if (auto callback = onConfirm)
        callback();
}

void SvTextEntryDialog::cancel()
{
    closeOverlay();

    if (auto callback = onCancel)
        callback();
}

void SvTextEntryDialog::closeOverlay()
{
    if (auto* holder = overlaySlot != nullptr ? overlaySlot() : nullptr)
        if (holder->getOverlay() == this)
            holder->removeOverlay();
}
