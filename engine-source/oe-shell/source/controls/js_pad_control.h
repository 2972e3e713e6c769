#pragma once

#include <controls/js_pad_model.h>
#include <controls/js_trigger_control.h>

//==============================================================================
/**
    The pad's component: the trigger's, plus the note. A press posts the click mixin's
    "mouseDown" and "click" callbacks, shows the button down and writes the note and velocity
    into the UI note slot; the release finishes the button's click (which runs the action) and
    writes the note with velocity 0, without a "mouseUp". The toolkit hands one press to the
    component and to its own mouse listener: only the first of each pair acts.

    While the model is lit the button stays down, also after a release.
*/
class JSPadControl : public JSTriggerControl, public JSPadModel::Listener
{
public:
    JSPadControl (JSPadModel& modelToShow, UiAssets* assetsToUse);
    ~JSPadControl() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void buttonStateChanged() override;
    void padStateChanged (bool lit) override;

    /** Whether no press is in progress. */
    bool isReleased() const noexcept { return released; }

private:
    void writeNoteSlot (int word);

    JSPadModel& padModel;
    bool released = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JSPadControl)
};
