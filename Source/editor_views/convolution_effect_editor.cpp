/*
 * Builds the ToneBox panel and ties its two text buttons and four knobs to one ConvolutionEffect.
 * The buttons keep no copy of the choice: a menu action writes to the effect and repaints, and
 * painting reads the name back from the effect. The menus are asynchronous, so their callbacks
 * reach the button through a weak pointer that turns null when the button is deleted. During
 * playback showModulatedValue() gives drive and mix a second position, held in the knob's look
 * beside its own value, and clearModulatedValue() switches it off.
 */
#include "convolution_effect_editor.h"

#include <editor/effect_modulation.h>
#include <ui/sv_fonts.h>
#include <zel/zel_asset_drawables.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_problem_reporter.h>

namespace
{
const juce::Colour toneBoxOrange{0xfff27f3f};
const juce::Identifier waveshapeId{"waveshape"};

juce::Font segmentFont()
{
    const juce::Font font ("DSEG14 Classic", "Regular", 12.0f);
    // The embedded typeface is preferred; without it the font is looked up by name. A font made
    // from a typeface starts at JUCE's default height, so the height has to be set again.
    auto face = findEmbeddedTypeface (font);
    return face != nullptr ? juce::Font (face).withHeight (12.0f) : font;
}

void paintDisplayText (juce::Graphics& g, const juce::Component& button, const juce::String& text)
{
    g.setColour (toneBoxOrange);
    g.setFont (segmentFont());
    g.drawText (ConvolutionEditor::toDisplayText (text), button.getLocalBounds(),
                juce::Justification::topLeft, false);
}

template <typename Button>
void showMenuFor (Button& button, juce::PopupMenu menu, std::function<void (Button&, int)> onResult)
{
    // showMenuAsync() returns at once, so the callback holds copies and must expect the button to
    // be gone when it runs.
    juce::Component::SafePointer<Button> safeButton (&button);
    menu.showMenuAsync (juce::PopupMenu::Options().withStandardItemHeight (21).withTargetScreenArea (
                            button.getScreenBounds()),
                        [safeButton, onResult] (int result)
                        {
                            // Result 0 means the menu was dismissed. An empty onResult is allowed,
                            // as the waveshape button passes one; calling it unchecked would
                            // throw.
                            if (result != 0 && safeButton != nullptr && onResult)
                                onResult (*safeButton, result);
                        });
}
} // namespace

//==============================================================================
ConvolutionEditor::ConvolutionSlider::ConvolutionSlider (EffectValue& value, juce::UndoManager* undoManagerToUse)
    : EqSlider (value, undoManagerToUse)
{
}

void ConvolutionEditor::ConvolutionSlider::setModulatedValue (float normalisedPosition)
{
    auto& look = getKnobLook();

    // The flag is tested as well because clearing leaves the old position in place: after showing
    // 0.4 and clearing, a new 0.4 must be drawn again. While the arc is visible, a repeated 0.4
    // costs no repaint.
    if (look.hasSecondPosition && look.secondPosition == normalisedPosition)
        return;

    look.secondPosition = normalisedPosition;
    look.hasSecondPosition = true;
    repaint();
}

//==============================================================================
ConvolutionEditor::ImpulseSelector::ImpulseSelector (ConvolutionEffect* effectToUse)
    : juce::Button ({}), effect (effectToUse),
      impulseFolder (getUserImpulsesFolder(),
                     ConvolutionEffect::getImpulsesFolder().getChildFile ("tonebox"), "wav", false, "None",
                     [safeThis = juce::Component::SafePointer<ImpulseSelector> (this)]
                     {
                         // The menu's copy of this action may outlive the button.
                         if (safeThis != nullptr)
                         {
                             safeThis->effect->setImpulseFile ({});
                             safeThis->repaint();
                         }
                     })
{
}

ConvolutionEditor::ImpulseSelector::~ImpulseSelector() = default;

juce::File ConvolutionEditor::ImpulseSelector::getUserImpulsesFolder()
{
    // The data-folder lookup creates the account's folder only; the child is ours to make.
    auto folder = zel::getEnvironmentDataFolder ("impulses", {}, true);

    if (!folder.isDirectory())
        if (const auto result = folder.createDirectory(); result.failed())
            zel::ProblemReporter::report ("Error", "Sonivault failed to create folder " +
                                                       folder.getFullPathName() + ": " +
                                                       result.getErrorMessage());

    return folder;
}

juce::PopupMenu ConvolutionEditor::ImpulseSelector::getMenu()
{
    return impulseFolder.getMenu();
}

void ConvolutionEditor::ImpulseSelector::menuItemChosen (int itemId)
{
    // An id without a preset gives an empty path, and a file may have been deleted since the
    // folder was scanned. Both leave the effect's impulse as it is.
    const juce::File file (impulseFolder.getPresetFile (itemId));

    if (impulseFolder.getPresetFile (itemId).isEmpty() || !file.existsAsFile())
        return;

    effect->setImpulseFile (file);
    repaint();
}

void ConvolutionEditor::ImpulseSelector::paintButton (juce::Graphics& g, bool, bool)
{
    paintDisplayText (g, *this, getImpulseText (*effect));
}

void ConvolutionEditor::ImpulseSelector::clicked()
{
    // The selector arrives as an argument, taken from the checked weak pointer. Capturing this
    // instead would bypass that check.
    showMenuFor<ImpulseSelector> (
        *this, getMenu(), [] (ImpulseSelector& selector, int result) { selector.menuItemChosen (result); });
}

//==============================================================================
ConvolutionEditor::WaveshapeSelector::WaveshapeSelector (ConvolutionEffect* effectToUse)
    : juce::Button ({}), effect (effectToUse)
{
}

juce::PopupMenu ConvolutionEditor::WaveshapeSelector::getMenu()
{
    juce::PopupMenu menu;
    juce::Component::SafePointer<WaveshapeSelector> safeThis (this);

    for (const auto& [mode, name] : effect->waveshapeNames)
    {
        juce::PopupMenu::Item item (name);
        // The mode is copied into the action, because the loop variables are gone by the time an
        // item is picked.
        item.setAction (
            [safeThis, key = mode]
            {
                if (safeThis == nullptr)
                    return;

                safeThis->effect->getState().setProperty (waveshapeId, key, nullptr);
                safeThis->repaint();
            });
        menu.addItem (std::move (item));
    }

    return menu;
}

void ConvolutionEditor::WaveshapeSelector::paintButton (juce::Graphics& g, bool, bool)
{
    paintDisplayText (g, *this, getWaveshapeText (*effect));
}

void ConvolutionEditor::WaveshapeSelector::clicked()
{
    // The items act themselves; a dismissed menu calls nothing.
    showMenuFor<WaveshapeSelector> (*this, getMenu(), {});
}

//==============================================================================
ConvolutionEditor::ConvolutionEditor (ConvolutionEffect& effectToEdit)
    : effect (&effectToEdit), impulseSelector (&effectToEdit), waveshapeSelector (&effectToEdit),
      driveKnob (effectToEdit.drive, effectToEdit.getUndoManager()),
      toneKnob (effectToEdit.tone, effectToEdit.getUndoManager()),
      gainKnob (effectToEdit.gain, effectToEdit.getUndoManager()),
      mixKnob (effectToEdit.mix, effectToEdit.getUndoManager())
{
    // All members exist by now, which matters because setSize() calls resized() at once and that
    // positions every control, even before it is added as a child. The width has to agree with
    // getPreferredWidth().
    JUCE_ASSERT_MESSAGE_THREAD
    setSize (338, 215);

    // Each row binds a knob by reference, so the loop below configures the members themselves. The
    // last column is in the parameter's own units: a reset puts drive at 0.0, mix and tone at 0.5
    // and gain at 1.0.
    const struct
    {
        ConvolutionSlider& knob;
        juce::Colour fill;
        double doubleClickValue;
    } knobs[] = {{driveKnob, juce::Colour (0xfff27f3f), 0.0},
                 {mixKnob, juce::Colour (0xffbec4d8), 0.5},
                 {toneKnob, juce::Colour (0xffbec4d8), 0.5},
                 {gainKnob, juce::Colour (0xffbec4d8), 1.0}};

    for (const auto& k : knobs)
    {
        k.knob.setColour (juce::Slider::trackColourId, toneBoxOrange);
        k.knob.setColour (juce::Slider::rotarySliderFillColourId, k.fill);
        k.knob.setDoubleClickReturnValue (true, k.doubleClickValue, juce::ModifierKeys::altModifier);
    }

    for (auto* child : std::initializer_list<juce::Component*>{&driveKnob, &mixKnob, &toneKnob, &gainKnob,
                                                               &impulseSelector, &waveshapeSelector})
        addAndMakeVisible (child);

    // The result may be null, so paint() tests it before drawing.
    background = zel::loadAssetDrawable ("editor_effects/tonebox", "ToneBox_bg@2x.png");
}

ConvolutionEditor::~ConvolutionEditor() = default;

int ConvolutionEditor::getPreferredWidth() const
{
    return 338;
}

void ConvolutionEditor::showModulatedValue (double regionLength, double position,
                                            const EffectModulationList& modulations)
{
    // The order is the contract with the modulation list: row 0 takes entry 0 (drive) and row 1
    // takes entry 1 (mix). Swapping the rows would show each parameter's modulation on the other
    // knob.
    const std::pair<EffectValue*, ConvolutionSlider*> shown[] = {{&effect->drive, &driveKnob},
                                                                 {&effect->mix, &mixKnob}};

    showModulatedKnobValues (shown, regionLength, position, modulations);
}

void ConvolutionEditor::clearModulatedValue()
{
    // Only the flag is reset, without a repaint. Tone and gain need no reset, since
    // showModulatedValue() never touches them.
    driveKnob.getKnobLook().hasSecondPosition = false;
    mixKnob.getKnobLook().hasSecondPosition = false;
}

juce::String ConvolutionEditor::getImpulseText (const ConvolutionEffect& effect)
{
    // The folder itself stands for no impulse (an empty or a refused name).
    const auto file = effect.getImpulseFile();
    return file == ConvolutionEffect::getImpulsesFolder() ? juce::String ("none")
                                                          : file.getFileNameWithoutExtension();
}

juce::String ConvolutionEditor::getWaveshapeText (const ConvolutionEffect& effect)
{
    // The stored mode may be a number without a name, so the lookup has to allow for a miss.
    const auto found = effect.waveshapeNames.find (effect.getWaveshape());
    return found != effect.waveshapeNames.end() ? found->second : juce::String ("unknown mode");
}

juce::String ConvolutionEditor::toDisplayText (const juce::String& text)
{
    // Only the drawn text is changed, so the getters above still return the real name: "Soft Room"
    // is painted as "5oft Room".
    return text.replaceCharacter ('s', '5').replaceCharacter ('S', '5');
}

void ConvolutionEditor::paint (juce::Graphics& g)
{
    // The fill comes first because the picture may be missing, and because centred placement keeps
    // the picture's proportions and can leave margins uncovered.
    g.fillAll (juce::Colour (0xff0a0a0a));

    if (background != nullptr)
        background->drawWithin (g, getLocalBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
}

void ConvolutionEditor::resized()
{
    // Fixed positions for the 338 x 215 panel, not derived from the current size. The knobs are 79
    // pixels apart (23, 102, 181, 260) and the last ends at 321, so a wider knob or step soon runs
    // out of the panel.
    driveKnob.setBounds (23, 115, 61, 61);
    toneKnob.setBounds (102, 115, 61, 61);
    gainKnob.setBounds (181, 115, 61, 61);
    mixKnob.setBounds (260, 115, 61, 61);
    impulseSelector.setBounds (185, 74, 152, 25);
    waveshapeSelector.setBounds (20, 74, 152, 25);
}
