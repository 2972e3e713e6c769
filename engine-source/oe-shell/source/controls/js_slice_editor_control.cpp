/*
 * Feeds mouse and key input on the slice area to one shared gesture handler and passes what comes
 * out to the model. Each editing gesture takes the same path: geometry() measures under the
 * records' lock and releases it, owner.gestures works out an outcome, and settle() turns that into
 * scroll, pinch or edit events for the script. Wheel and magnify input skip the handler and go
 * straight to the model. The outer control paints the grid band and lays the slice area out again
 * when its size or the model's content changes.
 */
#include <controls/js_slice_editor_control.h>

#include <ui/can_scroll_and_zoom.h>

#include <cmath>
#include <mutex>

SliceEditorInner::SliceEditorInner (JSSliceEditorControl& ownerToUse) : owner (ownerToUse) {}

//==============================================================================
void SliceEditorInner::paint (juce::Graphics& g)
{
    auto& model = owner.getModel();
    const auto& records = model.getRecords();
    const std::lock_guard<std::mutex> hold (records.modelLock);
    SliceEditorPainting::paintSliceArea (g, records, model.getModelWidth(), getHeight(), owner.look);
}

// The outcome is taken by value so that its event list can be moved on to the model. A null event,
// as keyPressed passes, means there is no pointer position, so a zoom step is then dropped while
// the edit events still go out.
void SliceEditorInner::settle (SliceEditor::GestureOutcome outcome, const juce::MouseEvent* event)
{
    auto& model = owner.getModel();

    if (outcome.zoomStep && event != nullptr)
    {
        // The drag-to-zoom gesture reports what a wheel or a pinch would; the script zooms.
        const auto codes = modifierCodesOf (event->mods);

        // A scroll step carries its amount as the horizontal delta with a vertical delta of 0; a
        // pinch step passes it as the scale.
        if (outcome.zoomStep->isScroll)
            model.scroll (codes, outcome.zoomStep->amount, 0.0, event->x, event->y);
        else
            model.pinch (codes, outcome.zoomStep->amount, event->x, event->y);
    }

    if (!outcome.events.empty())
        model.postEvents (std::move (outcome.events));
}

void SliceEditorInner::mouseMove (const juce::MouseEvent& event)
{
    settle (owner.gestures.mouseMove (event.x, owner.geometry()), &event);
    repaint();
}

void SliceEditorInner::mouseExit (const juce::MouseEvent& event)
{
    // The play edition's slice area leaves the markers' hover flags as they were.
    if (!UiModelBase::isPlayEdition())
        settle (owner.gestures.mouseExit (owner.geometry()), &event);

    repaint();
}

void SliceEditorInner::mouseDown (const juce::MouseEvent&)
{
    // A press changes nothing: only the script hears of it, through the click mixin.
    if (!UiModelBase::isPlayEdition())
        owner.getModel().sendMouseDown (juce::ModifierKeys::currentModifiers);

    repaint();
}

void SliceEditorInner::mouseDrag (const juce::MouseEvent& event)
{
    // The distance is measured from the press, not from the previous drag event, and rounded to
    // the nearest pixel, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    const auto offset = event.position - event.mouseDownPosition;
    const auto dx = (int)std::lround (offset.x), dy = (int)std::lround (offset.y);
    settle (owner.gestures.mouseDrag (event.x, event.y, dx, dy, owner.geometry()), &event);
    repaint();
}

void SliceEditorInner::mouseUp (const juce::MouseEvent& event)
{
    settle (owner.gestures.mouseUp (event.x, event.y, owner.geometry()), &event);
    repaint();
}

void SliceEditorInner::mouseDoubleClick (const juce::MouseEvent& event)
{
    bool canAdd = false;
    {
        // The flag is copied out in its own scope because geometry() below takes the same lock,
        // and a std::mutex locked twice by one thread is undefined behaviour.
        const auto& records = owner.getModel().getRecords();
        const std::lock_guard<std::mutex> hold (records.modelLock);
        canAdd = records.canAddSlices;
    }

    if (canAdd)
        settle (owner.gestures.doubleClick (event.x, owner.geometry()), &event);

    repaint();
}

void SliceEditorInner::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    // Reported only: the zoom window is the script's to change.
    owner.getModel().scroll (modifierCodesOf (event.mods), wheel.deltaX, wheel.deltaY, event.x, event.y);
}

void SliceEditorInner::mouseMagnify (const juce::MouseEvent& event, float scaleFactor)
{
    owner.getModel().pinch (modifierCodesOf (event.mods), scaleFactor, event.x, event.y);
}

bool SliceEditorInner::keyPressed (const juce::KeyPress& key)
{
    auto outcome = owner.gestures.keyPressed (key, owner.geometry());
    // Copied before the outcome is moved into settle().
    const auto used = outcome.keyUsed;
    settle (std::move (outcome), nullptr);

    if (used)
        repaint();

    // With false, JUCE offers the key to the parent components.
    return used;
}

//==============================================================================
JSSliceEditorControl::JSSliceEditorControl (JSSliceEditorModel& modelToShow, UiAssets* assetsToUse)
    : ControlComponent (modelToShow, assetsToUse), look (assetsToUse),
      gestures (modelToShow.getRecords(), UiModelBase::isPlayEdition()), inner (*this)
{
    if (UiModelBase::isPlayEdition())
    {
        // The play edition's editor has no click reports: the grid band tells the script nothing.
        using ClickHandler = ControlPattern::ClickHandlerPart<JSSliceEditorModel>;
        ClickHandler::clickable = nullptr;
        // A juce::Component is a MouseListener too, so the casts go through the click mixin to
        // name its listener base rather than the control's own.
        juce::Component::removeMouseListener (static_cast<juce::MouseListener*> (static_cast<ClickHandler*> (this)));
    }

    inner.setWantsKeyboardFocus (getWantsKeyboardFocus());
    inner.setMouseClickGrabsKeyboardFocus (getMouseClickGrabsKeyboardFocus());
    inner.setBounds (currentSliceAreaBounds());
    addAndMakeVisible (inner);
    // Registered last, so that a contentChanged() call finds the slice area already laid out and
    // added.
    modelToShow.setSliceListener (this);
}

JSSliceEditorControl::~JSSliceEditorControl()
{
    // Another control may have registered itself since; its registration must survive this one's
    // end.
    if (getModel().getSliceListener() == this)
        getModel().setSliceListener (nullptr);

    detachFromModel();
}

//==============================================================================
juce::Rectangle<int> JSSliceEditorControl::sliceAreaBounds (int width, int height, bool gridEnabled, bool gridAtTop,
                                                           int gridHeight) noexcept
{
    // For a 400 by 200 control with a band of 30, the area is {0, 30, 400, 170} with the grid at
    // the top and {0, 0, 400, 170} with it at the bottom. A disabled grid leaves the whole {0, 0,
    // 400, 200}, whatever its height.
    const auto band = gridEnabled ? gridHeight : 0;
    return {0, gridEnabled && gridAtTop ? band : 0, width, height - band};
}

juce::Rectangle<int> JSSliceEditorControl::currentSliceAreaBounds() const
{
    const auto& records = getModel().getRecords();
    const std::lock_guard<std::mutex> hold (records.modelLock);
    return sliceAreaBounds (getWidth(), getHeight(), records.grid.enabled, records.grid.atTop, records.grid.height);
}

SliceEditor::GestureGeometry JSSliceEditorControl::geometry() const
{
    const auto& model = getModel();
    const auto& records = model.getRecords();
    const auto height = model.getBounds().getHeight();
    const std::lock_guard<std::mutex> hold (records.modelLock);
    return {model.getModelWidth(), height - (records.grid.enabled ? records.grid.height : 0)};
}

void JSSliceEditorControl::paint (juce::Graphics& g)
{
    const auto& records = getModel().getRecords();
    const std::lock_guard<std::mutex> hold (records.modelLock);
    SliceEditorPainting::paintGridBand (g, records, getModel().getModelWidth(), getHeight(), look);
}

void JSSliceEditorControl::resized()
{
    inner.setBounds (currentSliceAreaBounds());
}

void JSSliceEditorControl::contentChanged()
{
    // Setting unchanged bounds triggers no painting in JUCE, so the repaint below is needed for
    // changes that leave the layout alone; it covers the child as well.
    inner.setBounds (currentSliceAreaBounds());
    repaint();
}
