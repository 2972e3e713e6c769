#pragma once

#include <controls/control_component.h>
#include <controls/js_drop_zone_model.h>

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The component of a drop zone: an invisible juce::Component that holds the controls of its
    model's children and takes the operating system's file drags. Whether a drag interests it is
    the model's accepted file types' business; the toolkit's enter, move, exit and drop become the
    model's drag reports, with positions in the zone's own coordinates.

    Clicks go to the script through the click handler; outside the play edition a click mask
    decides which points belong to the zone. It draws nothing.

    Message thread.
*/
class JSDropZoneControl : public ControlPattern::ControlComponent<JSDropZoneModel>,
                          public juce::FileDragAndDropTarget
{
public:
    JSDropZoneControl (JSDropZoneModel& model, UiAssets* assets);
    ~JSDropZoneControl() override;

    //==============================================================================
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    //==============================================================================
    bool hitTest (int x, int y) override;

    /** The click mask for the new scale, outside the play edition. */
    void retinaChanged() override;

private:
    using ClickListenerPart = ControlPattern::ClickListenerPart<JSDropZoneModel>;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JSDropZoneControl)
};
