/*
 * Draws the piano keys and turns mouse presses into words for the UI note slot. Painting walks the
 * keys laid out from the model's measures and picks each fill and outline from twelve parsed
 * colours, which refreshColours fills again when the model notifies. The mouse handlers share two
 * pieces of state: hoverPoint, which paint tests against the key outlines, and playedNote, which
 * stays set from the first sounding press until the release.
 */
#include <controls/js_midi_keyboard_control.h>

#include <controls/midi_keyboard_layout.h>

#include <ui/ui_assets.h>
#include <ui/ui_context.h>

JSMIDIKeyboardControl::JSMIDIKeyboardControl (JSMIDIKeyboardModel& modelToShow, UiAssets* assetsToUse)
    : ControlComponent (modelToShow, assetsToUse, juce::String(), juce::String())
{
    // A colour whose text cannot be parsed on the first read stays transparent.
    colours.fill (juce::Colour());
    // Registered before the first read, so a colour stored after that read finds a listener to
    // notify.
    getModel().setKeyboardListener (this);
    refreshColours();
}

JSMIDIKeyboardControl::~JSMIDIKeyboardControl()
{
    // Cleared only while it is still this control: another one may have registered since, and
    // would lose its updates.
    if (getModel().getKeyboardListener() == this)
        getModel().setKeyboardListener (nullptr);

    detachFromModel();

    // No release reaches a keyboard that goes while a key is held: its note would sound on.
    if (playedNote >= 0)
        writeNoteSlot (MidiKeyboardLayout::noteWord (playedNote, 0));
}

//==============================================================================
void JSMIDIKeyboardControl::refreshColours()
{
    for (int i = 0; i < JSMIDIKeyboardModel::numColours; ++i)
    {
        bool understood = false;
        const auto parsed =
            colourFromString (getModel().getColourText ((JSMIDIKeyboardModel::Colour)i), understood);

        // A text that is no colour keeps the colour that was there.
        if (understood)
            colours[(size_t)i] = parsed;
    }

    repaint();
}

void JSMIDIKeyboardControl::noteStateChanged()
{
    repaint();
}

//==============================================================================
void JSMIDIKeyboardControl::paint (juce::Graphics& g)
{
    ControlPattern::BackgroundPart<JSMIDIKeyboardModel>::paintBackground (g, *this);

    auto& model = getModel();
    const auto measures = model.getMeasures();
    auto* context = model.getUiContext();
    const auto outlineWidth = model.getOutlineWidth();
    const auto keyColoursShown = isEnabled() && !model.areKeyColoursDisabled() && context != nullptr;
    const auto hovering = hoverPoint != juce::Point<int> (-1, -1);
    // Path::contains flattens the outline's curves to the tolerance: a tolerance of 0 would ask
    // for an endless refinement.
    const auto tolerance = outlineWidth > 0 ? (float)outlineWidth : juce::Path::defaultToleranceForTesting;

    MidiKeyboardLayout::Key key;

    for (MidiKeyboardLayout::KeyWalker walker (measures, (float)getWidth()); walker.next (key);)
    {
        const auto isMidiNote = key.note >= 0 && key.note <= 127;
        const auto note = (int)key.note;
        const auto held = isMidiNote && context != nullptr && context->isNoteHeld (note);
        const auto hovered = hovering && key.outline.contains (hoverPoint.toFloat(), tolerance);
        // The colour order is fill then outline, three states each, with black starting at 0 and
        // white at 6. A held white key has state 2, so it fills with 6 + 2 = 8 (whitePressed) and
        // outlines with 6 + 3 + 2 = 11 (whiteOutlinePressed). Held wins over hovered.
        const auto first = key.black ? JSMIDIKeyboardModel::black : JSMIDIKeyboardModel::white;
        const auto state = held ? 2 : hovered ? 1 : 0;

        std::optional<uint32_t> keyColour;
        auto active = held;

        if (keyColoursShown && isMidiNote)
        {
            keyColour = context->keyColourOf (note);
            active = active || context->isKeySelected (note);
        }

        g.setColour (
            MidiKeyboardLayout::keyFill (colours[(size_t)(first + state)], key.black, keyColour, active));
        g.fillPath (key.outline);

        if (outlineWidth > 0)
        {
            g.setColour (colours[(size_t)(first + 3 + state)]);
            g.strokePath (key.outline,
                          juce::PathStrokeType ((float)outlineWidth, juce::PathStrokeType::mitered,
                                                juce::PathStrokeType::butt));
        }
    }
}

//==============================================================================
void JSMIDIKeyboardControl::mouseMove (const juce::MouseEvent& event)
{
    hoverPoint = event.getPosition();
    repaint();
}

void JSMIDIKeyboardControl::mouseExit (const juce::MouseEvent&)
{
    // The same value that paint compares with to know that no key is hovered.
    hoverPoint = {-1, -1};
    repaint();
}

void JSMIDIKeyboardControl::mouseDown (const juce::MouseEvent& event)
{
    mouseDrag (event);
}

void JSMIDIKeyboardControl::mouseDrag (const juce::MouseEvent& event)
{
    if (!isEnabled())
        return;

    const auto measures = getModel().getMeasures();

    // Comparing with playedNote keeps a drag inside one key from writing again, so the velocity is
    // the one at the point where the mouse entered the key.
    if (const auto press = MidiKeyboardLayout::keyAt (measures, event.x, event.y);
        press.has_value() && press->note != playedNote)
    {
        // A key of no height has no velocity: the press plays nothing and the note that sounds
        // keeps sounding, as beyond the range.
        if (const auto velocity = MidiKeyboardLayout::velocityOf (measures, *press, event.y); velocity > 0)
        {
            playedNote = (int)press->note;
            writeNoteSlot (MidiKeyboardLayout::noteWord (press->note, velocity));
        }
    }

    hoverPoint = event.getPosition();
    repaint();
}

void JSMIDIKeyboardControl::mouseUp (const juce::MouseEvent&)
{
    // There is no isEnabled test here: a keyboard disabled during a press must still end its note.
    if (playedNote < 0)
        return;

    writeNoteSlot (MidiKeyboardLayout::noteWord (playedNote, 0));
    playedNote = -1;
}

void JSMIDIKeyboardControl::writeNoteSlot (uint32_t word)
{
    if (auto* context = getModel().getUiContext())
        context->writeUiNoteSlot (word);
}
