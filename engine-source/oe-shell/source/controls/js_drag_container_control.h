#pragma once

#include <controls/control_component.h>
#include <controls/js_drag_container_files.h>
#include <controls/js_drag_container_model.h>

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The component of a drag container: draws nothing (the controls of its children are what the
    user sees) and starts a drag at the first drag movement over it. The drag's description is the
    group text at that moment; drag targets of that group read the content from the model at the
    drop. A drag that leaves the window becomes a file drag of the listed files when the model
    names a start action, sifted by DragContainerFileOffer.

    The click handler still reports presses, double clicks, enters and exits; a release reports
    the end of a drag only. Every mouse event reaches the operations here twice (as the component
    and as its own click handler), so each step does its work once.

    Message thread.
*/
class JSDragContainerControl : public ControlPattern::ControlComponent<JSDragContainerModel>,
                               public juce::DragAndDropContainer
{
public:
    JSDragContainerControl (JSDragContainerModel& model, UiAssets* assets);
    ~JSDragContainerControl() override;

    //==============================================================================
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    bool hitTest (int x, int y) override;

    //==============================================================================
    /** The sifted files of the model when it names a start action and lists files; else no
        file drag. */
    bool shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails& details,
                                               juce::StringArray& files, bool& canMoveFiles) override;
    void dragOperationStarted (const juce::DragAndDropTarget::SourceDetails& details) override;
    void dragOperationEnded (const juce::DragAndDropTarget::SourceDetails& details) override;

    /** Whether a drag from here runs (from its start until the release that follows it). */
    bool isDragging() const noexcept { return dragging; }

    /** Where the move rule looks for the instrument's export folder; the instrument's own unless
        told (tests give a folder of their own). */
    void setExportFolder (std::string folder) { exportFolder = std::move (folder); }

private:
    using ClickListenerPart = ControlPattern::ClickListenerPart<JSDragContainerModel>;

    bool dragging = false;
    std::string exportFolder = DragContainerFileOffer::instrumentExportFolder();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JSDragContainerControl)
};
