#pragma once

#include <controls/control_component.h>
#include <controls/js_label_model.h>

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The component of a label: a juce::Label (not editable) that shows its model's text, or its
    format with the bound value put in, in the model's font, colour and justification, inside a
    border made of the model's margins, over the model's background.

    With the stretch flag set, a text too wide for the label is squeezed (down to the toolkit's
    default minimum scale) before it is shortened; without it the text keeps its width and is
    shortened with an ellipsis. Clicks and keys go to the script through the click and key
    handlers; outside the play edition a click mask decides which points belong to the label.

    Message thread.
*/
class JSLabelControl : public ControlPattern::ControlComponent<JSLabelModel, juce::Label>,
                       public JSLabelModel::Listener
{
public:
    JSLabelControl (JSLabelModel& model, UiAssets* assets);
    ~JSLabelControl() override;

    //==============================================================================
    void refreshText() override;
    void applyStretchText() override;

    /** Rebuilds the look, then sets the label's justification, font and text colour. */
    void fontChanged (UiAssets* assets, const FontValues& values) override;

    /** The label's border becomes the margins. */
    void marginChanged (const Margins& margins) override;

    /** The background picture and, outside the play edition, the click mask for the new scale. */
    void retinaChanged() override;

    /** Shown or not, then the text without the parts hidden now (its title, its value). */
    void hiddenPartsChanged (bool isNowShown) override;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    bool hitTest (int x, int y) override;

private:
    using FontPart = ControlPattern::FontPart<JSLabelModel>;
    using BackgroundPart = ControlPattern::BackgroundPart<JSLabelModel>;
    using ClickListenerPart = ControlPattern::ClickListenerPart<JSLabelModel>;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JSLabelControl)
};
