#pragma once

#include "editor_region_component.h"

#include <memory>
#include <unordered_map>

class RegionSequenceEditor;

//==============================================================================
/**
    The components one lane shows its regions with, by region: the lane owns the map, the map
    owns the components, and the regions know nothing of either.

    A region's component is made on first asking and lives no longer than its region: the map
    listens to every region it holds a component for, and when the region is deleted (told
    first thing in the region's destructor, also for a region that no sequence holds, such as a
    drag's snapshot) the component is deleted there and then and leaves its lane. So a region
    removed or deleted while the lane paints or a tool drags leaves no component behind that
    could still reach it. When the map goes first, its components go with it and it stops
    listening to their regions, which live on without it.

    The map also passes a region's requests to repaint on to its component. Message thread only.
*/
class RegionComponentMap : private EditorRegion::Listener
{
public:
    RegionComponentMap() = default;
    ~RegionComponentMap() override;

    /** The region's component, or null while none was made. */
    RegionComponent* find (const EditorRegion& region) const;

    /** The region's component, made by RegionComponent::create() for the lane on the first
        call. Null for a region of a kind that has none.
    */
    RegionComponent* getOrMake (EditorRegion& region, RegionSequenceEditor& lane);

    /** How many components the map holds. */
    int size() const noexcept { return (int) components.size(); }

private:
    void regionChanged (EditorRegion&) override {}
    void regionNeedsRepaint (EditorRegion& region) override;
    void regionBeingDeleted (EditorRegion& region) override;

    std::unordered_map<const EditorRegion*, std::unique_ptr<RegionComponent>> components;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RegionComponentMap)
};
