/*
 * Turns mouse presses on a pad into click callbacks and note words, and keeps the button drawn
 * down while the model is lit. The released flag pairs a press with one release, so a repeated
 * mouseDown or mouseUp does nothing. The destructor withdraws the control from the model only if
 * it is still the listener set there.
 */
#include <controls/js_pad_control.h>

#include <ui/ui_context.h>

//==============================================================================
JSPadControl::JSPadControl (JSPadModel& modelToShow, UiAssets* assetsToUse)
    : JSTriggerControl (modelToShow, assetsToUse), padModel (modelToShow)
{
    padModel.setPadListener (this);

    if (padModel.isLit())
        setState (juce::Button::buttonDown);
    else if (isMouseOver())
        setState (juce::Button::buttonOver);
}

JSPadControl::~JSPadControl()
{
    if (padModel.getPadListener() == this)
        padModel.setPadListener (nullptr);
}

//==============================================================================
void JSPadControl::mouseDown (const juce::MouseEvent& event)
{
    if (!released)
        return;

    released = false;
    auto* clickHandler = ControlPattern::ClickHandlerPart<JSTriggerModel>::clickable;

    if (clickHandler != nullptr)
        clickHandler->sendMouseDown (juce::ModifierKeys::currentModifiers);

    juce::Button::mouseDown (event);

    // A pad's click is its press.
    if (clickHandler != nullptr)
        clickHandler->sendClick (juce::ModifierKeys::currentModifiers);

    writeNoteSlot (padModel.pressWord());
}

void JSPadControl::mouseUp (const juce::MouseEvent& event)
{
    if (released)
        return;

    released = true;
    juce::Button::mouseUp (event);
    writeNoteSlot (padModel.releaseWord());
}

void JSPadControl::buttonStateChanged()
{
    // Called after the button has changed its state, so a release that drew a lit pad up is turned
    // back here. Setting the state it already has sends no further change, which ends the
    // recursion.
    if (padModel.isLit())
        setState (juce::Button::buttonDown);
    else if (isMouseOver() && getState() == juce::Button::buttonNormal)
        setState (juce::Button::buttonOver);
}

void JSPadControl::padStateChanged (bool lit)
{
    setState (lit ? juce::Button::buttonDown : juce::Button::buttonNormal);
}

void JSPadControl::writeNoteSlot (int word)
{
    if (word < 0)
        return;

    if (auto* context = padModel.getUiContext())
        context->writeUiNoteSlot (static_cast<uint32_t> (word));
}
