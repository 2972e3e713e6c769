/*
 * Draws the plug-in window and refreshes it by polling the processor. Every 50 ms the timer copies
 * the output peaks into the meters and repaints the editor, and each repaint works out the status
 * panel and debug text afresh, so no change notification is needed. The children draw first;
 * paintOverChildren() then lays the debug veil and, last, the status panel over them. The layout
 * is computed in resized() from fixed pixel sizes.
 */
#include "sv_plugin_editor.h"

#include "sv_plugin_processor.h"

#include <zel/zel_data_folders.h>

namespace
{
const juce::Colour accentColour{0xff85d6ff};
const juce::Colour backgroundColour{0xff333333};
const juce::Colour panelColour{0xff1a1a1a};
const juce::Colour statusTextColour{0xffe0e0e0};
const juce::Colour warningTextColour{0xffff0000};
const juce::Colour meterBackgroundColour{0xff000000};
const juce::Colour buttonTextColour{0xff202020};
const juce::Colour debugVeilColour{0xcc000000};

constexpr int editorWidth = 324;
constexpr int editorHeight = 203;

// Black over light colours, white over dark ones.
juce::Colour contrasted (juce::Colour c, float amount)
{
    // The overlay's alpha sets the strength: 0.2 shifts a colour a fifth of the way towards black
    // or white.
    const auto overlay = c.getPerceivedBrightness() < 0.5f ? juce::Colours::white : juce::Colours::black;
    return c.overlaidWith (overlay.withAlpha (amount));
}
} // namespace

//==============================================================================
SonivaultAudioProcessorEditor::BasicImageComponent::BasicImageComponent (const juce::File& pictureFile)
{
    if (pictureFile.existsAsFile())
        drawable = juce::Drawable::createFromImageFile (pictureFile);

    // Without this, the picture would take the clicks on the upper part of the window and the
    // editor's mouseUp() would not see them.
    setInterceptsMouseClicks (false, false);
}

void SonivaultAudioProcessorEditor::BasicImageComponent::paint (juce::Graphics& g)
{
    if (drawable == nullptr)
        return;

    // The box is taller than the component, so a picture that fills the width is cut at the bottom.
    const juce::Rectangle<float> box (0.0f, 0.0f, (float)getWidth(), (float)getHeight() + 25.0f);
    // At the editor's layout the component is 324 x 120 and the box 324 x 145. A picture of 324 x
    // 145 therefore keeps its full width and loses its lowest 25 pixels to the component's
    // clipping.
    drawable->drawWithin (g, box, juce::RectanglePlacement::xMid | juce::RectanglePlacement::yTop, 1.0f);
}

//==============================================================================
void SonivaultAudioProcessorEditor::HorizontalBasicMeter::setLevel (float linearLevel)
{
    // Zero, negative and NaN levels fail the comparison and take the floor, so the logarithm only
    // sees positive input. A level of 1.0 gives 0 dB, 0.5 about -6 dB, and 100.0 gives +40 dB.
    levelDb = linearLevel > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (linearLevel)) : -100.0f;
    repaint();
}

// Two straight segments that meet at 0.75 for -12 dB, so the top 12 dB get a quarter of the bar
// and the 84 dB below share the rest.
float SonivaultAudioProcessorEditor::HorizontalBasicMeter::levelToFraction (float decibels) noexcept
{
    // Written as a negated comparison so that NaN also returns 0 instead of falling through to the
    // formulas.
    if (!(decibels > -96.0f))
        return 0.0f;

    if (decibels > 0.0f)
        return 1.0f;

    // For example, -54 dB gives 0.75 * 42 / 84 = 0.375.
    if (decibels <= -12.0f)
        return 0.75f * (decibels + 96.0f) / 84.0f;

    // For example, -6 dB gives 0.75 + 0.25 * 6 / 12 = 0.875.
    return 0.75f + 0.25f * (decibels + 12.0f) / 12.0f;
}

void SonivaultAudioProcessorEditor::HorizontalBasicMeter::paint (juce::Graphics& g)
{
    g.fillAll (meterBackgroundColour);

    // On the 220 pixel meter, -12 dB fills 165 pixels.
    const int width =
        juce::jlimit (0, getWidth(), juce::roundToInt (levelToFraction (levelDb) * (float)getWidth()));
    // The whole bar changes colour, not just its end, and does so from exactly 0 dB, where it is
    // also full.
    g.setColour (levelDb >= 0.0f ? juce::Colour (0xffff0000) : accentColour);
    g.fillRect (0, 0, width, getHeight());
}

//==============================================================================
SonivaultAudioProcessorEditor::OpenSonivaultButton::OpenSonivaultButton (SonivaultAudioProcessor& p)
    : juce::Button ({}), processor (p)
{
}

juce::URL SonivaultAudioProcessorEditor::OpenSonivaultButton::getTargetUrl() const
{
    return juce::URL ("sonivault://plugin-triggered/" + juce::String (processor.instanceId));
}

void SonivaultAudioProcessorEditor::OpenSonivaultButton::paintButton (juce::Graphics& g, bool isMouseOver,
                                                                      bool)
{
    g.setColour (isMouseOver ? contrasted (accentColour, 0.2f) : accentColour);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 2.0f);

    g.setColour (buttonTextColour);
    g.setFont (juce::Font (12.0f, juce::Font::bold));
    g.drawText ("OPEN APP", getLocalBounds(), juce::Justification::centred, true);
}

void SonivaultAudioProcessorEditor::OpenSonivaultButton::clicked()
{
    // The system picks the program registered for the address's scheme, so this depends on the
    // application having registered it.
    getTargetUrl().launchInDefaultBrowser();
}

//==============================================================================
SonivaultAudioProcessorEditor::SonivaultAudioProcessorEditor (SonivaultAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p),
      background (zel::getAssetFile ("plugin", "background_x1.png")), openButton (p),
      meterLeft (std::make_unique<HorizontalBasicMeter>()),
      meterRight (std::make_unique<HorizontalBasicMeter>()),
      keyboard (std::make_unique<juce::MidiKeyboardComponent> (
          p.keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard))
{
    // The background goes first so that the other children sit on top of it.
    for (auto* child : std::initializer_list<juce::Component*>{&background, meterLeft.get(), meterRight.get(),
                                                               &openButton, keyboard.get()})
        addAndMakeVisible (child);

    setResizable (false, false);
    // Calls resized() straight away, which uses the meters and the keyboard; they must exist by
    // now, as the initialiser list ensures.
    setSize (editorWidth, editorHeight);
    startTimer (50);
}

SonivaultAudioProcessorEditor::~SonivaultAudioProcessorEditor()
{
    // Ends the refresh before the meters that the callback uses are destroyed.
    stopTimer();
}

//==============================================================================
SonivaultAudioProcessorEditor::StatusPanel SonivaultAudioProcessorEditor::getStatusPanel() const
{
    // Checked first, so a missing client hides the corrupt-audio warning even while samples are
    // still being muted.
    if (processor.getNumConnectedClients() <= 0)
        return StatusPanel::notConnected;

    return processor.getCorruptSamplesLeft() > 0 ? StatusPanel::corruptAudio : StatusPanel::none;
}

juce::String SonivaultAudioProcessorEditor::getDebugText() const
{
    // The counters are read one by one, so the values on one line may come from different audio
    // blocks.
    return "DEBUG INFO: " + juce::String (processor.getNumConnectedClients()) + " CLIENTS CONNECTED" +
           " p=" + juce::String (processor.blockCount.load()) +
           " ppq=" + juce::String (processor.ppqPosition.load(), 2) + " version=" + SV_PLUGIN_VERSION_STRING;
}

void SonivaultAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
}

void SonivaultAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    // Painted before the status panel, so the panel stays readable on top of the veil when both
    // are shown.
    if (showDebug)
    {
        g.fillAll (debugVeilColour);
        g.setColour (juce::Colours::white);
        g.setFont (12.0f);
        g.drawMultiLineText (getDebugText(), 10, 20, getWidth() - 20, juce::Justification::left);
    }

    const auto panel = getStatusPanel();

    if (panel == StatusPanel::none)
        return;

    // Taking the keyboard's own bounds keeps the panel exactly over it if the layout changes.
    const auto area = keyboard->getBounds();
    g.setColour (panelColour);
    g.fillRect (area);

    juce::AttributedString text;
    text.setJustification (juce::Justification::centredLeft);
    text.setWordWrap (juce::AttributedString::byWord);

    if (panel == StatusPanel::corruptAudio)
    {
        text.append ("Audio is corrupt. Please contact support \nif this occurs regularly.", juce::Font(),
                     warningTextColour);
    }
    else
    {
        text.append ("Plugin " + juce::String (processor.instanceId), juce::Font().boldened(), accentColour);
        text.append ("\n", juce::Font(), statusTextColour);
        text.append ("Not connected to Sonivault", juce::Font(), statusTextColour);
    }

    // Insets the text by 15 pixels at the sides and 10 above and below; the limits keep a very
    // small keyboard area from giving a negative size.
    const auto textArea =
        juce::Rectangle<int> (area.getX() + 15, area.getY() + 10, juce::jmax (0, area.getWidth() - 30),
                              juce::jmax (0, area.getHeight() - 20));
    text.draw (g, textArea.toFloat());
}

// Stacks the picture, a button strip and the keyboard from top to bottom. At 324 x 203 the picture
// takes 120 pixels and the strip 36, the button sits at (15, 128) with a size of 80 x 20, and the
// keyboard gets the last 47 pixels from y = 156.
void SonivaultAudioProcessorEditor::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    // The meters have fixed places inside the picture area and do not follow the window's size, so
    // a new picture or layout needs these numbers checked.
    meterLeft->setBounds (57, 59, 220, 3);
    meterRight->setBounds (57, 92, 220, 3);

    // The limits here and on the strip make a low window lose the keyboard first, then the strip,
    // without negative heights.
    const int top = juce::jmin (h, 120);
    background.setBounds (0, 0, w, top);

    const int strip = juce::jmin (h - top, 36);
    openButton.setBounds (15, top + 8, juce::jmin (80, juce::jmax (0, w - 30)), juce::jmax (0, strip - 16));

    keyboard->setBounds (0, top + strip, w, h - top - strip);
}

// Receives clicks on the editor's bare area and on the picture, which lets them through; the
// button, meters and keyboard take their own.
void SonivaultAudioProcessorEditor::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isAltDown())
        showDebug = !showDebug;

    repaint();
}

void SonivaultAudioProcessorEditor::updateMeters()
{
    // The same counter drives the corrupt-audio panel, so the meters return to the real peaks once
    // it reaches zero.
    if (processor.getCorruptSamplesLeft() <= 0)
    {
        meterLeft->setLevel (processor.peakLeft.load());
        meterRight->setLevel (processor.peakRight.load());
    }
    else
    {
        // +40 dB pegs both meters red while the output is muted.
        meterLeft->setLevel (100.0f);
        meterRight->setLevel (100.0f);
    }
}

void SonivaultAudioProcessorEditor::timerCallback()
{
    updateMeters();
    // The whole editor is repainted, since the status panel and debug text can change without any
    // child changing.
    repaint();
}
