#include "sv_cover_images.h"

// Placeholder until the covers are composed.
juce::String makeAutomaticCollectionCover (const SystemContext&, const juce::Uuid&)
{
    return {};
}
