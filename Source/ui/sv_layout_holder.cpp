/*
 * Keeps one overlay component at a time over a host through a safe pointer. Showing records, adds
 * and raises it before the host is laid out; removing hides and forgets it. Source changes go
 * straight to a callback.
 */
#include "sv_layout_holder.h"

LayoutHolder::LayoutHolder (juce::Component& hostToUse, std::function<void()> layOutHostToUse)
    : host (hostToUse), layOutHost (std::move (layOutHostToUse))
{
}

LayoutHolder::~LayoutHolder() = default;

void LayoutHolder::showOverlay (juce::Component* newOverlay)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (newOverlay == nullptr)
        return;

    // One overlay at a time: a notice left behind by its owner must not stay over the new one.
    if (overlay != nullptr && overlay.getComponent() != newOverlay)
        removeOverlay();

    // Set before the host's layout runs below, because that layout asks getOverlay() for the
    // component it has to place.
    overlay = newOverlay;
    overlayName = newOverlay->getName();
    host.addAndMakeVisible (newOverlay);
    newOverlay->toFront (false);

    if (layOutHost != nullptr)
        layOutHost();
}

void LayoutHolder::removeOverlay()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (auto* shown = overlay.getComponent())
        shown->setVisible (false);

    // The name stays, so getOverlayName() still answers for the last overlay shown.
    overlay = nullptr;
}

//==============================================================================
void LayoutHolder::applyLayoutHint (bool) {}

void LayoutHolder::setActiveSources (PageSearchContext* source, bool updateAttributeFilters,
                                     bool updateTagFilterAndRecorder)
{
    if (onActiveSourcesChanged != nullptr)
        onActiveSourcesChanged (source, updateAttributeFilters, updateTagFilterAndRecorder);
}
