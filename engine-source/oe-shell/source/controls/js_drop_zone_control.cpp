/*
 * Turns the toolkit's file-drag callbacks into calls on the model: file names are copied into
 * standard strings, and an enter, move, exit or drop is handed on with its coordinates unchanged.
 * The control keeps no drag state, so repeated positions and exits are settled in the model.
 */
#include <controls/js_drop_zone_control.h>

namespace
{
std::vector<std::string> pathsOf (const juce::StringArray& files)
{
    std::vector<std::string> paths;
    paths.reserve ((size_t)files.size());

    for (const auto& file : files)
        paths.push_back (file.toStdString());

    return paths;
}
} // namespace

JSDropZoneControl::JSDropZoneControl (JSDropZoneModel& modelToShow, UiAssets* assetsToUse)
    : ControlComponent (modelToShow, assetsToUse)
{
}

JSDropZoneControl::~JSDropZoneControl()
{
    // Runs while this object is still a complete JSDropZoneControl; in the base's destructor its
    // overrides would no longer be reachable.
    detachFromModel();
}

//==============================================================================
bool JSDropZoneControl::isInterestedInFileDrag (const juce::StringArray& files)
{
    return shownModel.isInterestedIn (pathsOf (files));
}

void JSDropZoneControl::fileDragEnter (const juce::StringArray& files, int x, int y)
{
    shownModel.dragEntered (pathsOf (files), x, y);
}

void JSDropZoneControl::fileDragMove (const juce::StringArray&, int x, int y)
{
    shownModel.setDragPosition (x, y);
}

void JSDropZoneControl::fileDragExit (const juce::StringArray&)
{
    shownModel.dragExited();
}

void JSDropZoneControl::filesDropped (const juce::StringArray& files, int x, int y)
{
    shownModel.filesDropped (pathsOf (files), x, y);
}

//==============================================================================
bool JSDropZoneControl::hitTest (int x, int y)
{
    // The play edition does not consult the mask here, so retinaChanged has none to load there.
    if (UiModelBase::isPlayEdition())
        return juce::Component::hitTest (x, y);

    return ClickListenerPart::hitTestWithMask (x, y);
}

void JSDropZoneControl::retinaChanged()
{
    ControlComponent::retinaChanged();

    if (!UiModelBase::isPlayEdition())
        ClickListenerPart::clickMaskChanged (assets, shownModel.getClickMask());
}
