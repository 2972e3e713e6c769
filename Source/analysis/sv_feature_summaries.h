#pragma once

#include "sv_analysis_file_reader.h"
#include "sv_feature_names.h"
#include "sv_semitone_spectrum.h"
#include "sv_stft.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <vector>

namespace SvAnalysis
{
/** The per-file descriptors of an analysis, by feature id: doubles, except the file name and format
    (strings) and the channel count (int).
*/
using AnalysisResultMap = std::map<AnalysisFeatureId, juce::var>;

/** Analysis frames per second: one frame every 1024 samples at 44100 Hz. */
constexpr double featureFramesPerSecond = 44100.0 / 1024.0;

/** Seconds from one analysis frame to the next. */
constexpr double featureSecondsPerFrame = 1024.0 / 44100.0;

//==============================================================================
/**
    Turns the per-frame tracks of a feature analysis into the file's descriptors: level statistics and
    stereo width, envelope timing, and for every spectral, energy-band, MFCC, chroma and harmonic track
    an energy-weighted mean, a deviation and a periodicity.

    The three stages run in order on the same tracks, each after the one before; the feature analyser
    checks for cancellation between them. Periodicity measures how much of a track's movement repeats
    at 1 to 12 Hz, the range of rhythmic pulses, which tells loops from one-shots.

    A summariser belongs to one analyser on one thread; it owns its transform and scratch space and
    locks nothing.
*/
class FeatureSummariser
{
public:
    /** Makes a summariser whose envelope timing refines frame times with samples read from
        fileReader (which must outlive it and be prepared for 44100 Hz) and which polls shouldStop
        before and after each such read.
    */
    FeatureSummariser (AnalysisFileReader& fileReader, std::function<bool()> shouldStop);

    /** Releases the transform and scratch space; the file reader is not touched. */
    ~FeatureSummariser();

    //==============================================================================
    /** Level statistics from tracks 0 to 4 into attributes 12, 13, 21, 23, 24 and 26 to 32.

        Divides tracks 3 and 4 in place by the maximum RMS (at least -48 dB), so the transient figures
        compare sounds of different loudness. Attribute 6 (the duration) must already be present for
        the normalised temporal centroid. Writes nothing when track 0 is empty.
    */
    void summariseLevels (FeatureSeriesMap& tracks, AnalysisResultMap& results);

    /** Envelope timing from track 0 and attribute 21 into attributes 7 to 11: where the sound starts
        and ends, and how long it takes to reach and leave its loud part.

        Frame times are refined to the sample by reading the file around them; a read given up because
        shouldStop answered true gives the time 0, and the caller is expected to report the analysis as
        cancelled.
    */
    void summariseEnvelope (const FeatureSeriesMap& tracks, AnalysisResultMap& results);

    /** The weighted statistics of every feature track, the chroma summaries and the logarithmic
        timing attributes. Divides longTermSpectrum in place by the total of track 5 (zeros when that
        is 0), smooths the chroma tracks 56 to 67 in place and fills tracks 68 to 71.

        Attributes 6 to 12 should be present (missing ones count as 0).
        @throws std::runtime_error "bad value" when a mean, deviation or periodicity is not finite,
                "container size mismatch" or "vector size mismatch" when a track's length differs from
                track 5's; the attributes written until then stay in results.
    */
    void summariseFeatures (FeatureSeriesMap& tracks, AnalysisResultMap& results,
                            std::vector<float>& longTermSpectrum);

    //==============================================================================
    /** How strongly a track repeats at 1 to 12 Hz, from 0 (not at all) up to 1.

        Looks at up to 2048 values from startFrame, moved back so that the window ends at the track's
        end when it would run past it (so for tracks shorter than 2048 values the start does not
        matter). Of the window's mean-free values, the first 1024 are transformed; the result is the
        share of their power in the 1 to 12 Hz band times one minus the band's normalised entropy, so
        a single clear pulse rate scores high and noise low. An empty or constant track gives 0.
    */
    float getPeriodicity (const std::vector<float>& track, int startFrame);

private:
    //==============================================================================
    struct WeightedStatistics
    {
        float mean = 0.0f, standardDeviation = 0.0f;
    };

    WeightedStatistics getWeightedStatistics (const std::vector<float>& track,
                                              const std::vector<float>& weights);

    /** Writes the mean, deviation and periodicity of a track under three ids. */
    void writeStatistics (const FeatureSeriesMap& tracks, int track, int startFrame,
                          AnalysisResultMap& results, AnalysisFeatureId meanId, AnalysisFeatureId deviationId,
                          AnalysisFeatureId periodicityId);

    /** The time of the first (or last) sample above threshold in the 2048 samples from one frame
        before coarseTime; coarseTime when there is none, 0 when the read was given up. */
    double findSampleTime (double coarseTime, float threshold, bool forward);

    void summariseChroma (FeatureSeriesMap& tracks, int startFrame, AnalysisResultMap& results);

    AnalysisFileReader& reader;
    std::function<bool()> shouldStop;
    Stft periodicityTransform;
    std::vector<float> periodicityWindow;
    juce::AudioBuffer<float> searchBlock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FeatureSummariser)
};
} // namespace SvAnalysis
