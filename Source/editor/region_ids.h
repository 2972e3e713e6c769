#pragma once

// The names in a region's value tree, apart from the region classes, so that the readers of
// stored tracks can use them without the regions' audio.

#include <juce_core/juce_core.h>

//==============================================================================
/** The value-tree types and properties that every region shares. */
namespace RegionIds
{
inline const juce::Identifier sequence{"sequence"};
inline const juce::Identifier region{"region"};
inline const juce::Identifier effectregion{"effectregion"};
inline const juce::Identifier playbackPosition{"playbackPosition"};
inline const juce::Identifier length{"length"};
inline const juce::Identifier muted{"muted"};
} // namespace RegionIds

//==============================================================================
/** The properties of a "region" tree beyond those every region has. */
namespace AudioRegionIds
{
inline const juce::Identifier sourceUuid{"sourceUuid"};
inline const juce::Identifier startOffset{"startOffset"};
inline const juce::Identifier volume{"volume"};
inline const juce::Identifier fadeInSeconds{"fadeInSeconds"};   // in beats, despite the name
inline const juce::Identifier fadeOutSeconds{"fadeOutSeconds"}; // in beats, despite the name
inline const juce::Identifier pitch{"pitch"};
inline const juce::Identifier reversed{"reversed"};
} // namespace AudioRegionIds
