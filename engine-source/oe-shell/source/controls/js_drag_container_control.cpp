/*
 * Turns mouse movement over the component into a single drag and reports its course to the model.
 * The dragging flag ties the steps together: dragOperationStarted sets it, mouseUp clears it, and
 * movement in between only updates the position. Once the drag leaves the window, the model's
 * settings decide whether it carries files.
 */
#include <controls/js_drag_container_control.h>

JSDragContainerControl::JSDragContainerControl (JSDragContainerModel& modelToShow, UiAssets* assetsToUse)
    : ControlComponent (modelToShow, assetsToUse)
{
}

JSDragContainerControl::~JSDragContainerControl()
{
    // Done here because the overrides of this class are already gone when the base destructor
    // runs.
    detachFromModel();
}

//==============================================================================
void JSDragContainerControl::mouseDrag (const juce::MouseEvent& event)
{
    // The event may be relative to a child: 5 inside a child placed at x = 30 becomes 35 here.
    const auto position = event.getEventRelativeTo (this).getPosition();
    getModel().setDragPosition (position.x, position.y);

    // No threshold of our own: the first movement starts the drag. The second hearing of the
    // event finds it running (the toolkit reports the start before startDragging returns).
    if (!dragging && !isDragAndDropActive())
        startDragging (juce::String::fromUTF8 (getModel().getDragGroup().c_str()), this, juce::ScaledImage(),
                       true);
}

void JSDragContainerControl::mouseUp (const juce::MouseEvent&)
{
    if (!dragging)
        return;

    // Cleared before the model is told, so a second hearing of the same release stops at the check
    // above.
    dragging = false;
    getModel().dragEnded();
}

bool JSDragContainerControl::hitTest (int x, int y)
{
    if (UiModelBase::isPlayEdition())
        return juce::Component::hitTest (x, y);

    return ClickListenerPart::hitTestWithMask (x, y);
}

//==============================================================================
bool JSDragContainerControl::shouldDropFilesWhenDraggedExternally (
    const juce::DragAndDropTarget::SourceDetails&, juce::StringArray& files, bool& canMoveFiles)
{
    const auto settings = getModel().getSettings();

    if (settings.externalDragStartAction.empty() || settings.externallyDraggedFiles.empty())
        return false;

    const auto offer = DragContainerFileOffer::choose (settings.externallyDraggedFiles,
                                                       settings.destinationCanMoveDraggedFiles, exportFolder);

    // Listed paths can all be sifted out, for example a lone relative "b.mid"; files and
    // canMoveFiles then stay untouched.
    if (offer.files.empty())
        return false;

    for (const auto& path : offer.files)
        files.add (juce::String::fromUTF8 (path.c_str()));

    canMoveFiles = offer.canMove;
    return true;
}

void JSDragContainerControl::dragOperationStarted (const juce::DragAndDropTarget::SourceDetails& details)
{
    if (dragging)
        return;

    dragging = true;
    // The description is the group text that mouseDrag gave to startDragging.
    getModel().dragStarted (details.description.toString().toStdString());
}

void JSDragContainerControl::dragOperationEnded (const juce::DragAndDropTarget::SourceDetails&)
{
    // The release reports the end (mouseUp); a drop is reported by its target.
}
