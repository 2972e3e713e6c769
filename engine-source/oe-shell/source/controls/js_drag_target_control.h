#pragma once

#include <controls/control_component.h>
#include <controls/js_drag_target_model.h>

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The component of a drag target: draws nothing (its children's controls are what shows) and
    takes drags whose group text equals the model's group. A drop from a drag container hands the
    container model's content at that moment to the model; a matching drag from any other source
    is shown over the target but its drop does nothing. It keeps no drag state: every question is
    answered from the model's texts as they are then.

    Message thread.
*/
class JSDragTargetControl : public ControlPattern::ControlComponent<JSDragTargetModel>,
                            public juce::DragAndDropTarget
{
public:
    JSDragTargetControl (JSDragTargetModel& model, UiAssets* assets);
    ~JSDragTargetControl() override;

    //==============================================================================
    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;
    bool hitTest (int x, int y) override;

private:
    using ClickListenerPart = ControlPattern::ClickListenerPart<JSDragTargetModel>;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JSDragTargetControl)
};
