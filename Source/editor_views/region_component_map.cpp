#include "region_component_map.h"

RegionComponentMap::~RegionComponentMap()
{
    // The regions that are still there live on without the map: it must stop listening first.
    for (auto& [region, component] : components)
        const_cast<EditorRegion*> (region)->removeListener (this);

    components.clear();
}

RegionComponent* RegionComponentMap::find (const EditorRegion& region) const
{
    const auto found = components.find (&region);
    return found != components.end() ? found->second.get() : nullptr;
}

RegionComponent* RegionComponentMap::getOrMake (EditorRegion& region, RegionSequenceEditor& lane)
{
    if (auto* existing = find (region))
        return existing;

    auto made = RegionComponent::create (region, lane);

    if (made == nullptr)
        return nullptr;

    auto* raw = made.get();
    components.emplace (&region, std::move (made));
    region.addListener (this);
    return raw;
}

void RegionComponentMap::regionNeedsRepaint (EditorRegion& region)
{
    if (auto* component = find (region))
        component->repaint();
}

void RegionComponentMap::regionBeingDeleted (EditorRegion& region)
{
    region.removeListener (this);

    // Taken out of the map before it is deleted, so that nothing its deletion sets off (leaving
    // the lane, the lane's callbacks) finds it in the map half gone.
    const auto found = components.find (&region);

    if (found == components.end())
        return;

    const auto component = std::move (found->second);
    components.erase (found);
}
