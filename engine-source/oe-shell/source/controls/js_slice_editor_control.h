#pragma once

#include <controls/control_component.h>
#include <controls/js_slice_editor_model.h>
#include <controls/slice_editor_gestures.h>
#include <controls/slice_editor_painting.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class JSSliceEditorControl;

//==============================================================================
/**
    The slice area of the slice editor: everything but the grid band. It paints the lanes'
    centre lines, the slices with their modulation bars, the markers and the area selection, and
    hands every pointer and key event to the editor's gesture handler.

    A press is reported to the script as "mouseDown" through the click mixin and changes nothing;
    drags, releases, double clicks and Delete edit the records; the wheel and the trackpad's
    magnify gesture are only reported ("scroll", "pinch"), the zoom window being the script's to
    change. Message thread only.
*/
class SliceEditorInner : public juce::Component
{
public:
    explicit SliceEditorInner (JSSliceEditorControl& ownerToUse);

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void mouseMagnify (const juce::MouseEvent& event, float scaleFactor) override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    /** Sends the outcome's events to the script and repaints when it asks to; the gesture
        handler has released the lock by then. */
    void settle (SliceEditor::GestureOutcome outcome, const juce::MouseEvent* event);

    JSSliceEditorControl& owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliceEditorInner)
};

//==============================================================================
/**
    The component of the slice editor (YAML type "slice_editor", script class "SliceEditor"):
    the grid band, painted by the control itself, and the slice area, its one child, over the
    rest. Pointer events over the band reach only the click mixin; they edit nothing.

    Both paints hold the records' lock for their whole duration, so a script-thread change of
    geometry shows whole or not at all; the script side holds it only while it stores and
    recomputes and never waits for this thread under it. Painting reads the pixel positions the
    rules cached and maps no value itself. An editor without a finite scale (an audio length or
    width of 0, a zoom window of no width) shows only its grid band and ignores gestures.

    The slice area follows the model's size and the grid's position, height and enabled flag,
    so a grid the script enables later takes its band from the slice area. Message thread only.
*/
class JSSliceEditorControl : public ControlPattern::ControlComponent<JSSliceEditorModel>,
                             public JSSliceEditorModel::Listener
{
public:
    JSSliceEditorControl (JSSliceEditorModel& modelToShow, UiAssets* assetsToUse);
    ~JSSliceEditorControl() override;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Anything drawn changed: lays the slice area out again and repaints the whole control. */
    void contentChanged() override;

    //==============================================================================
    /** The slice area (the control's only child). */
    SliceEditorInner& getSliceArea() noexcept { return inner; }

    /** Where the slice area lies in a control of the model's size: the height left by the
        grid band while the grid is enabled, below a band at the top or above one at the bottom. */
    static juce::Rectangle<int> sliceAreaBounds (int width, int height, bool gridEnabled, bool gridAtTop,
                                                 int gridHeight) noexcept;

    /** The model's width and the slice area's height, which the gestures and the paint of the
        slice area measure with. Takes the lock: the caller must not hold it. */
    SliceEditor::GestureGeometry geometry() const;

private:
    friend class SliceEditorInner;

    /** The bounds of the slice area for the model's current size and grid. */
    juce::Rectangle<int> currentSliceAreaBounds() const;

    SliceEditorPainting::Look look;
    SliceEditor::Gestures gestures;
    SliceEditorInner inner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JSSliceEditorControl)
};
