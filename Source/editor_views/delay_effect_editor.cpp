/*
 * Assembles the delay panel and links its knobs and switches to the effect's values, passing each
 * control the effect's undo manager. The time text is not stored: TimeDisplay listens to the sync
 * and time values, repaints when either changes and asks the effect for the text while painting.
 * During playback showModulatedValue() matches modulation entries to knobs by index, and
 * clearModulatedValue() removes the arcs afterwards. The effect is held by plain pointer and is
 * still used when TimeDisplay is destroyed.
 */
#include "delay_effect_editor.h"

#include <editor/effect_modulation.h>
#include <ui/sv_fonts.h>
#include <zel/zel_asset_drawables.h>

namespace
{
const juce::String delayAssetFolder{"editor_effects/delay"};

juce::Font boldMontserrat (float height)
{
    const juce::Font font ("Montserrat", "Bold", height);
    auto face = findEmbeddedTypeface (font);
    // A font made from a typeface has JUCE's default height, so the requested one is applied
    // again.
    return face != nullptr ? juce::Font (face).withHeight (height) : font;
}
} // namespace

//==============================================================================
DelayEffect::Editor::DelaySlider::DelaySlider (EffectValue* value, bool big, juce::Colour colour,
                                               juce::UndoManager* undoManagerToUse)
    : ImageKnob (value, big, colour, delayAssetFolder, undoManagerToUse)
{
}

//==============================================================================
DelayEffect::Editor::TimeDisplay::TimeDisplay (DelayEffect* effectToShow) : effect (effectToShow)
{
    effect->delaySync.getValueObject().addListener (this);
    effect->time.getValueObject().addListener (this);
}

DelayEffect::Editor::TimeDisplay::~TimeDisplay()
{
    // juce::Value keeps plain pointers to its listeners, so both registrations must end before
    // this object goes.
    effect->delaySync.getValueObject().removeListener (this);
    effect->time.getValueObject().removeListener (this);
}

juce::String DelayEffect::Editor::TimeDisplay::getText() const
{
    return effect->getTimeText();
}

void DelayEffect::Editor::TimeDisplay::valueChanged (juce::Value&)
{
    // Which value changed does not matter, since the text depends on both.
    repaint();
}

void DelayEffect::Editor::TimeDisplay::paint (juce::Graphics& g)
{
    g.setFont (boldMontserrat (18.0f));
    g.setColour (juce::Colour (0xccffffff));
    g.drawText (getText(), getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
DelayEffect::Editor::Editor (DelayEffect& effectToEdit)
    : effect (&effectToEdit), editorColour (effectToEdit.getColour()),
      syncSelector (effectToEdit.delaySync, selectorColour, effectToEdit.getUndoManager()),
      timeKnob (&effectToEdit.time, true, editorColour, effectToEdit.getUndoManager()),
      feedbackKnob (&effectToEdit.feedback, false, editorColour, effectToEdit.getUndoManager()),
      mixKnob (&effectToEdit.mix, false, editorColour, effectToEdit.getUndoManager()),
      highPassKnob (&effectToEdit.cutoffHighPass, false, editorColour, effectToEdit.getUndoManager()),
      lowPassKnob (&effectToEdit.cutoffLowPass, false, editorColour, effectToEdit.getUndoManager()),
      timeDisplay (&effectToEdit),
      modeSelector (effectToEdit.delayMode, selectorColour, effectToEdit.getUndoManager())
{
    // The colours are declared before the controls in the class, so they are initialised before
    // the control constructors receive them. Moving them below the controls would pass on colours
    // not yet set.
    JUCE_ASSERT_MESSAGE_THREAD
    setSize (409, 350);

    // Later children lie on top. The time display follows the time knob because it overlaps the
    // knob's lower edge.
    for (auto* child : std::initializer_list<juce::Component*>{&syncSelector, &timeKnob, &timeDisplay, &feedbackKnob,
                                                               &mixKnob, &modeSelector, &highPassKnob, &lowPassKnob})
        addAndMakeVisible (child);

    background = zel::loadAssetDrawable (delayAssetFolder, "background2x.png");
}

DelayEffect::Editor::~Editor() = default;

int DelayEffect::Editor::getPreferredWidth() const
{
    return 409;
}

void DelayEffect::Editor::showModulatedValue (double regionLength, double position,
                                              const EffectModulationList& modulations)
{
    // The row number is the entry number: 0 is time, 1 feedback, 2 mix. The loop bound has to
    // match the number of rows.
    const std::pair<EffectValue*, DelaySlider*> shown[] = {
        {&effect->time, &timeKnob}, {&effect->feedback, &feedbackKnob}, {&effect->mix, &mixKnob}};

    for (int p = 0; p < 3; ++p)
    {
        auto [value, knob] = shown[p];

        if (const auto* point = modulations.getEntry (p))
        {
            knob->setModulatedValue (value->getModulatedValue (regionLength, position, *point));
        }
        else if (knob->getKnobLook().hasSecondPosition)
        {
            // Reached only while an arc is showing, so a knob without modulation is not repainted
            // on every call. With an entry for time alone, feedback and mix lose their arcs here.
            knob->clearModulatedValue();
            knob->repaint();
        }
    }
}

void DelayEffect::Editor::clearModulatedValue()
{
    // The cutoff knobs are left out because showModulatedValue() never gives them an arc.
    for (auto* knob : {&timeKnob, &feedbackKnob, &mixKnob})
        knob->clearModulatedValue();
}

void DelayEffect::Editor::paint (juce::Graphics& g)
{
    if (background != nullptr)
        background->drawWithin (g, getLocalBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
}

void DelayEffect::Editor::resized()
{
    timeKnob.setBounds (85, 38, bigKnobSize, bigKnobSize);
    feedbackKnob.setBounds (246, 32, smallKnobSize, smallKnobSize);
    mixKnob.setBounds (336, 32, smallKnobSize, smallKnobSize);
    highPassKnob.setBounds (246, 134, smallKnobSize, smallKnobSize);
    lowPassKnob.setBounds (336, 134, smallKnobSize, smallKnobSize);
    syncSelector.setBounds (18, 72, 80, 47);
    modeSelector.setBounds (18, 145, 80, 47);

    // The time knob must be placed first, as the text takes its position from it. The knob's
    // bottom is 38 + 153 = 191, so the text starts at 191 - 20 + 16 = 187 and covers the knob's
    // last 4 pixels.
    const auto textHeight = juce::jmin (timeKnob.getHeight(), 20);
    timeDisplay.setBounds (timeKnob.getX(), timeKnob.getBottom() - textHeight + 16, timeKnob.getWidth(), textHeight);
}
