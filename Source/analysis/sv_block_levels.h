#pragma once

#include <juce_dsp/juce_dsp.h>

/** The level measurements of one block of audio. */
struct BlockLevels
{
    /** The largest absolute sample of all channels. */
    float peak = 0.0f;
    /** The root mean square over all samples of all channels. */
    float rms = 0.0f;
    /** The root mean square of the difference of the first two channels; 0 for fewer than two. */
    float sideRms = 0.0f;
};

/** Measures the block's levels; a block without channels or samples measures (0, 0, 0).
    Throws SvAnalysis::BadDataException when none of the three levels is finite, which a block
    of one channel never triggers because its side level is 0. */
BlockLevels getBlockLevels (const juce::dsp::AudioBlock<const float>& block);

/** The largest absolute sample over all channels, never below the smallest positive normal
    float, which is also the result for a block without channels or samples. */
float getPeakAbsolute (const juce::dsp::AudioBlock<const float>& block) noexcept;
