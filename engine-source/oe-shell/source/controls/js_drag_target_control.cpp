/*
 * Answers JUCE's drag and drop questions from the target's model and, on a drop, fetches the
 * content from the source container's model and passes it on.
 */
#include <controls/js_drag_target_control.h>

#include <controls/js_drag_container_control.h>

JSDragTargetControl::JSDragTargetControl (JSDragTargetModel& modelToShow, UiAssets* assetsToUse)
    : ControlComponent (modelToShow, assetsToUse)
{
}

JSDragTargetControl::~JSDragTargetControl()
{
    detachFromModel();
}

//==============================================================================
bool JSDragTargetControl::isInterestedInDragSource (const SourceDetails& details)
{
    // The description is compared as text, so a numeric description 5 matches the group "5".
    return getModel().acceptsGroup (details.description.toString().toStdString());
}

void JSDragTargetControl::itemDropped (const SourceDetails& details)
{
    if (!isInterestedInDragSource (details))
        return;

    // The content does not travel with the drag: it is the source container's at the drop.
    auto* source = dynamic_cast<JSDragContainerControl*> (details.sourceComponent.get());

    // Null covers both a source of another type and one deleted during the drag, since
    // sourceComponent is a weak reference.
    if (source == nullptr)
        return;

    getModel().dropped (source->getModel().getDragContent());
}

bool JSDragTargetControl::hitTest (int x, int y)
{
    // JUCE also uses hit tests to find what lies under a drag, so this choice affects drops as
    // well as clicks.
    if (UiModelBase::isPlayEdition())
        return juce::Component::hitTest (x, y);

    return ClickListenerPart::hitTestWithMask (x, y);
}
