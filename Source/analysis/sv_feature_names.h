#pragma once

#include <juce_core/juce_core.h>

#include <map>

namespace SvAnalysis
{
/** The id of one per-file analysis feature; its value is stored and read by classifiers under it. */
using AnalysisFeatureId = int;

/** How many features the extraction computes; ids run from 0 to numAnalysisFeatures - 1. */
constexpr int numAnalysisFeatures = 226;

/**
    The name of every feature id, 0 to 225. Classifier meta files name their inputs by these texts,
    so they must never change. Built on first use, once even when analysis threads race for it.
*/
const std::map<AnalysisFeatureId, juce::String>& featureNames();

/** The exact inverse of featureNames(): every name once, with its id. Built on first use, once. */
const std::map<juce::String, AnalysisFeatureId>& featureIdsByName();

/** Returns the name of a feature id. @throws std::out_of_range for an id outside 0..225. */
const juce::String& getFeatureName (AnalysisFeatureId id);

/**
    Looks a feature up by its exact, case-sensitive name.
    @returns true and sets id when the name is known; false, leaving id untouched, otherwise.
*/
bool tryGetFeatureId (const juce::String& name, AnalysisFeatureId& id);
} // namespace SvAnalysis
