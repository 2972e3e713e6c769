#pragma once

#include <controls/control_component.h>
#include <controls/js_trigger_laf.h>
#include <controls/js_trigger_model.h>

//==============================================================================
/**
    The trigger's component: a text button drawn by its own JSTriggerLaF from the model's values
    (text, pictures, focus outline, background and border colours, font). A click (press and
    release over the button) posts the model's action to the script thread as a trigger call
    that holds copies only, so it runs even when the model has gone by then; the click mixin's
    callbacks ("mouseDown", "mouseUp", "click" …) go their own way beside it.

    Points on white pixels of the click mask do not hit (drum edition); the play edition has
    neither the mask nor key handling.
*/
class JSTriggerControl : public ControlPattern::ControlComponent<JSTriggerModel, juce::TextButton>,
                         public JSTriggerModel::Listener
{
public:
    JSTriggerControl (JSTriggerModel& modelToShow, UiAssets* assetsToUse);
    ~JSTriggerControl() override;

    //==============================================================================
    /** Applies the text, the focus outline, the border geometry and the dumb flag, then reloads
        the pictures. Message thread. */
    void triggerChanged() override;

    /** Loads the three state pictures and renders the click mask again, then repaints. */
    void reloadImages();

    void retinaChanged() override;
    void coloursChanged (UiAssets* assetsToUse, bool shouldRepaint) override;
    void fontChanged (UiAssets* assetsToUse, const FontValues& values) override;

    bool hitTest (int x, int y) override;
    void colourChanged() override;

    /** The look the button draws with. */
    JSTriggerLaF& getLook() noexcept { return look; }

private:
    /** The button's listener that turns a click into the action's trigger call. */
    struct ClickToAction : public juce::Button::Listener
    {
        explicit ClickToAction (JSTriggerModel& modelToUse) : model (modelToUse) {}
        void buttonClicked (juce::Button*) override;
        JSTriggerModel& model;
    };

    /** The background's radius and border width as the look's corner and inset. */
    void applyBorderGeometry();

    JSTriggerLaF look;
    ClickToAction clickToAction;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JSTriggerControl)
};
