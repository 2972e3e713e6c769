/*
 * Reduces numbered per-frame tracks to single figures stored by attribute id, in three stages that
 * pass data on through the shared track and result maps. The level stage stores the peak as
 * attribute 21, the envelope stage derives its thresholds from it and stores the start time as
 * attribute 8, and the feature stage turns that time into the frame where periodicity is measured.
 * Track 5 supplies the weights for the means and deviations. A missing track reads as empty and a
 * missing attribute as 0, so a stage run out of order gives different figures rather than an
 * error.
 */
#include "sv_feature_summaries.h"

#include "sv_feature_series.h"
#include "sv_series_statistics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace SvAnalysis
{
namespace
{
constexpr double summarySampleRate = 44100.0;
// In frames, not samples: 2048 frames span about 47.6 s, and the 1024 that are transformed about
// 23.8 s.
constexpr int periodicityWindowLength = 2048;
constexpr int periodicityTransformLength = 1024;
// Two analysis frames of samples, so a search covers the frame before a coarse time and the frame
// after it.
constexpr int sampleSearchLength = 2048;
// Compared with the loud level, not the peak itself: at a loud share of 0.4, a peak of 3.125e-4 or
// less counts as silence.
constexpr float summarySilenceFloor = 1.25e-4f;
constexpr float summaryLoudShare = 0.4f;
constexpr float summaryPresenceShare = 0.004f;
constexpr float transientReferenceFloor = 0.003981071f; // -48 dB
// Scales a natural-log entropy over twelve classes so that an even spread gives 1.
constexpr float inverseLogOfTwelve = 0.4024296f;

// The shared empty vector lets callers hold a reference even when the track is absent; returning a
// temporary here would leave that reference dangling.
const std::vector<float>& getSummaryTrack (const FeatureSeriesMap& tracks, int track)
{
    static const std::vector<float> none;
    const auto found = tracks.find (track);
    return found != tracks.end() ? found->second : none;
}

double getSummaryAttribute (const AnalysisResultMap& results, AnalysisFeatureId id)
{
    const auto found = results.find (id);
    return found != results.end() ? (double)found->second : 0.0;
}

// Adds in double precision, unlike the single-precision getSum, so small values in long tracks are
// not rounded away as the total grows.
double sumOfTrack (const std::vector<float>& values)
{
    double sum = 0.0;

    for (auto v : values)
        sum += v;

    return sum;
}

// Lets a track shorter than the one being looped over count as continuing with zeros.
float trackValueAt (const std::vector<float>& values, size_t index)
{
    return index < values.size() ? values[index] : 0.0f;
}

// Called before results are stored, so a NaN or infinity ends the stage instead of reaching the
// result map.
void throwBadValueUnlessFinite (std::initializer_list<float> values)
{
    for (auto v : values)
        if (!std::isfinite (v))
            throw std::runtime_error ("bad value");
}

// Ties a track number to the three attribute ids its statistics are stored under, so the writing
// loops can run over tables.
struct SummaryStatisticIds
{
    int track;
    AnalysisFeatureId mean, deviation, periodicity;
};

// The spectral tracks in the order their attributes are written.
constexpr std::array<SummaryStatisticIds, 18> spectralStatisticIds{{{15, 62, 63, 64},
                                                                    {16, 65, 66, 67},
                                                                    {6, 33, 34, 35},
                                                                    {7, 36, 37, 38},
                                                                    {8, 39, 40, 41},
                                                                    {12, 42, 43, 44},
                                                                    {13, 45, 46, 47},
                                                                    {9, 48, 49, 50},
                                                                    {10, 51, 52, 53},
                                                                    {11, 54, 55, 56},
                                                                    {14, 57, 58, 59},
                                                                    {22, 83, 84, 85},
                                                                    {23, 86, 87, 88},
                                                                    {17, 68, 69, 70},
                                                                    {18, 71, 72, 73},
                                                                    {19, 74, 75, 76},
                                                                    {21, 77, 78, 79},
                                                                    {20, 80, 81, 82}}};

// Track 71 comes before 70 here, and the ids do not rise with the track numbers, so a row cannot
// be derived from its neighbour.
constexpr std::array<SummaryStatisticIds, 4> chromaShapeStatisticIds{
    {{68, 196, 200, 204}, {69, 195, 199, 203}, {71, 198, 202, 206}, {70, 197, 201, 205}}};

constexpr std::array<SummaryStatisticIds, 4> harmonicStatisticIds{
    {{72, 211, 212, 213}, {73, 214, 215, 216}, {74, 217, 218, 219}, {75, 220, 221, 222}}};

// Timing attributes and the attribute each is the logarithm of, in the order they are written.
constexpr std::array<std::pair<AnalysisFeatureId, AnalysisFeatureId>, 7> logarithmIds{
    {{14, 6}, {15, 7}, {18, 10}, {19, 11}, {16, 8}, {17, 9}, {20, 12}}};

// Tracks 56 to 67 are inputs, one per chroma class; 68 to 71 are computed from them in
// summariseChroma.
constexpr int summaryFirstChromaTrack = 56;
constexpr int chromaMinimumTrack = 68, chromaMaximumTrack = 69, chromaDeviationTrack = 70,
              chromaEntropyTrack = 71;
constexpr int summaryFirstBandTrack = 24, summaryNumBands = 6;
// The ranges adjoin: coefficients fill tracks 30 to 42, their changes 43 to 55, and chroma starts
// at 56. Changing the count would make them overlap or leave a gap.
constexpr int summaryFirstMfccTrack = 30, summaryFirstMfccChangeTrack = 43, summaryNumMfccs = 13;
} // namespace

FeatureSummariser::FeatureSummariser (AnalysisFileReader& fileReader, std::function<bool()> shouldStopToUse)
    : reader (fileReader), shouldStop (std::move (shouldStopToUse)),
      periodicityTransform (periodicityTransformLength, periodicityTransformLength, WindowType::rectangular,
                            0)
{
    // getPeriodicity never copies more than this many values, so refilling the window needs no
    // further allocation.
    periodicityWindow.reserve (periodicityWindowLength);
}

FeatureSummariser::~FeatureSummariser() = default;

//==============================================================================
void FeatureSummariser::summariseLevels (FeatureSeriesMap& tracks, AnalysisResultMap& results)
{
    const auto& rms = getSummaryTrack (tracks, 0);

    // Attribute 21 then stays unwritten by this stage; if nothing else has set it, the envelope
    // stage reads a peak of 0 and takes its silent branch.
    if (rms.empty())
        return;

    const auto& side = getSummaryTrack (tracks, 1);
    // The best average of five frames (about 0.12 s) serves as the loudness, so one isolated loud
    // frame does not set the reference alone.
    const auto maximumRms = getPeakMovingAverage (rms);
    const auto rmsSum = sumOfTrack (rms);

    results[24] = maximumRms;
    results[23] = rmsSum != 0.0 ? rmsSum / (double)rms.size() : 0.0;
    results[21] = getMaximum (getSummaryTrack (tracks, 2));

    double sideSum = 0.0, loudRms = 0.0, loudSide = 0.0, weightedIndex = 0.0;
    // With a maximum of 0.5, frames above 0.2 count as loud and the rest as quiet.
    const auto loudLevel = summaryLoudShare * maximumRms;

    for (size_t k = 0; k < rms.size(); ++k)
    {
        const auto s = trackValueAt (side, k);
        sideSum += s;
        weightedIndex += (double)k * rms[k];

        if (rms[k] > loudLevel)
        {
            loudRms += rms[k];
            loudSide += s;
        }
    }

    // If every frame is loud, both totals add the same values in the same order, so the difference
    // is exactly 0 and the quiet ratio falls back to 0.
    const auto quietRms = rmsSum - loudRms, quietSide = sideSum - loudSide;
    results[26] = rmsSum != 0.0 ? sideSum / rmsSum : 0.0;
    results[27] = loudRms != 0.0 ? loudSide / loudRms : 0.0;
    results[28] = quietRms != 0.0 ? quietSide / quietRms : 0.0;

    // The RMS-weighted mean frame index, in seconds. For RMS values 0, 1, 1 it is 3 / 2 = 1.5
    // frames, about 0.035 s.
    const auto centroid = rmsSum != 0.0 ? weightedIndex / rmsSum * featureSecondsPerFrame : 0.0;
    const auto duration = getSummaryAttribute (results, 6);
    results[12] = centroid;
    results[13] = duration != 0.0 ? centroid / duration : 0.0;

    // Transient strength is judged against the sound's own loudness, but a near-silent sound must
    // not turn its noise floor into strong transients.
    const auto reference = std::max (maximumRms, transientReferenceFloor);
    // Indexing creates a missing track as an empty one. Its maximum is then the smallest normal
    // float, not 0, and its periodicity 0.
    auto& transients = tracks[3];
    auto& thumps = tracks[4];
    scaleByReciprocal (transients, reference);
    scaleByReciprocal (thumps, reference);

    // The start time is not known yet, so the whole track counts from its first frame.
    results[29] = getMaximum (transients);
    results[30] = getPeriodicity (transients, 0);
    results[31] = getMaximum (thumps);
    results[32] = getPeriodicity (thumps, 0);
}

//==============================================================================
void FeatureSummariser::summariseEnvelope (const FeatureSeriesMap& tracks, AnalysisResultMap& results)
{
    const auto peak = (float)getSummaryAttribute (results, 21);
    // Since the shares are 0.4 and 0.004, the loud level is 100 times the presence level, so a
    // frame that is loud is also present.
    const auto loudLevel = summaryLoudShare * peak;
    const auto presenceLevel = summaryPresenceShare * peak;

    if (loudLevel <= summarySilenceFloor)
    {
        for (auto id : {8, 9, 7, 10, 11})
            results[id] = 0.0;

        return;
    }

    const auto& rms = getSummaryTrack (tracks, 0);

    // Gives the indices of the first and last frame above a level, or -1 twice. The levels derive
    // from track 2's maximum but are tested against track 0, so there may be no such frame.
    auto findFrames = [&rms] (float level)
    {
        const auto above = [level] (float v) { return v > level; };
        const auto first = std::find_if (rms.begin(), rms.end(), above);

        if (first == rms.end())
            return std::make_pair (-1, -1);

        const auto last = std::find_if (rms.rbegin(), rms.rend(), above);
        // A reverse iterator's distance to rend is its index plus one: with five frames and the
        // last hit at index 3 the distance is 4, hence the subtraction.
        return std::make_pair ((int)(first - rms.begin()), (int)(rms.rend() - last) - 1);
    };

    // These values stand when no frame exceeds the presence level: the sound then runs from 0 to
    // the full duration in attribute 6.
    double start = 0.0, end = getSummaryAttribute (results, 6), attack = 0.0, decay = 0.0;
    const auto present = findFrames (presenceLevel);

    if (present.first >= 0)
    {
        start = findSampleTime (present.first * featureSecondsPerFrame, presenceLevel, true);
        end = findSampleTime (present.second * featureSecondsPerFrame, presenceLevel, false);
    }

    const auto loud = findFrames (loudLevel);

    if (loud.first >= 0)
    {
        const auto attackEnd = findSampleTime (loud.first * featureSecondsPerFrame, loudLevel, true);
        const auto decayStart = findSampleTime (loud.second * featureSecondsPerFrame, loudLevel, false);
        // Each edge is refined by its own search, which may fall back to the coarse time, so the
        // differences are held at 0 or above.
        attack = std::max (0.0, attackEnd - start);
        decay = std::max (0.0, end - decayStart);
    }

    results[8] = start;
    results[9] = end;
    results[7] = end - start;
    results[10] = attack;
    results[11] = decay;
}

double FeatureSummariser::findSampleTime (double coarseTime, float threshold, bool forward)
{
    // Frame 10 lies at 0.2322 s, so its search starts at frame 9, 0.2090 s. Near the beginning of
    // the file the block starts at 0 instead.
    const auto blockStart = std::max (coarseTime - featureSecondsPerFrame, 0.0);

    if (shouldStop != nullptr && shouldStop())
        return 0.0;

    if (reader.numChannels <= 0)
        return coarseTime;

    searchBlock.setSize (reader.numChannels, sampleSearchLength, false, false, true);
    // The buffer keeps its allocation between searches, so without clearing, samples the read
    // leaves unwritten could be mistaken for sound from an earlier search.
    searchBlock.clear();

    // The position is in samples at 44100 Hz and must be set, with the seek flag, before the read.
    reader.position = (int64_t)std::llround (blockStart * summarySampleRate);
    reader.seekPending = true;
    reader.readBlock (juce::AudioSourceChannelInfo (&searchBlock, 0, sampleSearchLength), shouldStop);

    // Asked again because the read polls the same callback and may have stopped early, leaving a
    // block that must not be searched.
    if (shouldStop != nullptr && shouldStop())
        return 0.0;

    // One channel above the threshold is enough, so a sound present on one side alone still marks
    // the edge.
    auto isAbove = [this, threshold] (int i)
    {
        for (int c = 0; c < searchBlock.getNumChannels(); ++c)
            if (std::abs (searchBlock.getSample (c, i)) > threshold)
                return true;

        return false;
    };

    for (int n = 0; n < sampleSearchLength; ++n)
    {
        // The backward search visits index 2047 first, so its first hit is the last loud sample of
        // the block. With a block start of 0.2090 s, a hit at index 1100 gives about 0.2339 s.
        const auto i = forward ? n : sampleSearchLength - 1 - n;

        if (isAbove (i))
            return blockStart + i / summarySampleRate;
    }

    return coarseTime;
}

//==============================================================================
void FeatureSummariser::summariseFeatures (FeatureSeriesMap& tracks, AnalysisResultMap& results,
                                           std::vector<float>& longTermSpectrum)
{
    const auto& weights = getSummaryTrack (tracks, 5);
    const auto totalEnergy = sumOfTrack (weights);

    // The spectrum is changed in place, so running this stage twice on the same data would divide
    // it twice.
    for (auto& v : longTermSpectrum)
        v = totalEnergy != 0.0 ? (float)(v / totalEnergy) : 0.0f;

    // Rounds down so the frame containing the start is included: 0.5 s is 21.53 frames, giving
    // frame 21.
    const auto startFrame = (int)std::floor (getSummaryAttribute (results, 8) * featureFramesPerSecond);

    results[22] = getPeriodicity (getSummaryTrack (tracks, 2), startFrame);
    results[25] = getPeriodicity (getSummaryTrack (tracks, 0), startFrame);

    // Attributes are stored as the loops proceed, so the table order decides which are already
    // present if a later track throws.
    for (const auto& ids : spectralStatisticIds)
        writeStatistics (tracks, ids.track, startFrame, results, ids.mean, ids.deviation, ids.periodicity);

    summariseChroma (tracks, startFrame, results);

    for (const auto& ids : harmonicStatisticIds)
        writeStatistics (tracks, ids.track, startFrame, results, ids.mean, ids.deviation, ids.periodicity);

    // Band 2, for example, reads track 26 and writes attributes 91, 97 and 103.
    for (int i = 0; i < summaryNumBands; ++i)
        writeStatistics (tracks, summaryFirstBandTrack + i, startFrame, results, 89 + i, 95 + i, 101 + i);

    for (int m = 0; m < summaryNumMfccs; ++m)
    {
        writeStatistics (tracks, summaryFirstMfccTrack + m, startFrame, results, 107 + m, 120 + m, 133 + m);

        // How much a coefficient moves from frame to frame: the weighted RMS of its changes.
        const auto change = std::sqrt (
            getSpreadSquared (getSummaryTrack (tracks, summaryFirstMfccChangeTrack + m), weights, 0.0f));
        // This value bypasses writeStatistics, so it needs its own check.
        throwBadValueUnlessFinite ({change});
        results[146 + m] = change;
    }

    for (const auto& [id, source] : logarithmIds)
        results[id] = std::log10 (getSummaryAttribute (results, source) + 0.001);
}

void FeatureSummariser::summariseChroma (FeatureSeriesMap& tracks, int startFrame, AnalysisResultMap& results)
{
    // Smoothing first keeps single-frame pitch glitches out of every chroma figure below.
    for (int i = 0; i < 12; ++i)
    {
        // Smooths the stored track itself, so the per-frame loop below reads smoothed values too.
        applyMedianSmoothing (tracks[summaryFirstChromaTrack + i]);
        writeStatistics (tracks, summaryFirstChromaTrack + i, startFrame, results, 159 + i, 171 + i, 183 + i);
    }

    // The derived tracks take the length of the weights in track 5, which the weighted statistics
    // require to match.
    const auto numFrames = getSummaryTrack (tracks, 5).size();
    auto& minima = tracks[chromaMinimumTrack];
    auto& maxima = tracks[chromaMaximumTrack];
    auto& deviations = tracks[chromaDeviationTrack];
    auto& entropies = tracks[chromaEntropyTrack];

    for (auto* track : {&minima, &maxima, &deviations, &entropies})
        track->resize (numFrames);

    for (size_t f = 0; f < numFrames; ++f)
    {
        std::array<float, 12> chroma{};
        float sum = 0.0f, positiveSum = 0.0f;

        for (int i = 0; i < 12; ++i)
        {
            chroma[(size_t)i] = trackValueAt (getSummaryTrack (tracks, summaryFirstChromaTrack + i), f);
            sum += chroma[(size_t)i];

            // Entropy needs positive shares because the logarithm is undefined otherwise, so
            // negative values enter the mean but not this sum.
            if (chroma[(size_t)i] > 0.0f)
                positiveSum += chroma[(size_t)i];
        }

        minima[f] = getMinimumOfTwelve (chroma);
        maxima[f] = getMaximumOfTwelve (chroma);
        // One class at 1 and the others at 0 give a variance of 1/12 and a deviation of about
        // 0.289.
        deviations[f] = std::sqrt (getVarianceOfTwelve (chroma, sum / 12.0f));

        // A frame without pitch content counts as spread evenly over the twelve classes.
        float entropy = 1.0f;

        if (positiveSum != 0.0f)
        {
            entropy = 0.0f;

            for (auto v : chroma)
                if (v > 0.0f)
                {
                    const auto q = v / positiveSum;
                    // A single active class gives 0. Two equal ones have shares of 0.5, giving
                    // 0.693 here and about 0.279 after scaling.
                    entropy -= q * std::log (q);
                }

            entropy *= inverseLogOfTwelve;
        }

        entropies[f] = entropy;
    }

    // Must follow the frame loop, which fills the four tracks read here.
    for (const auto& ids : chromaShapeStatisticIds)
        writeStatistics (tracks, ids.track, startFrame, results, ids.mean, ids.deviation, ids.periodicity);

    std::array<float, 12> periodicities{};

    // Reads back the twelve periodicities that writeStatistics stored at the top of this method.
    for (int i = 0; i < 12; ++i)
        periodicities[(size_t)i] = (float)getSummaryAttribute (results, 183 + i);

    float sum = 0.0f;

    for (auto v : periodicities)
        sum += v;

    const auto mean = sum / 12.0f;
    results[208] = getMinimumOfTwelve (periodicities);
    // Unlike getMaximumOfTwelve, this gives exactly 0 when none of the classes repeats.
    results[209] = *std::max_element (periodicities.begin(), periodicities.end());
    results[207] = mean;
    results[210] = std::sqrt (getVarianceOfTwelve (periodicities, mean));
}

//==============================================================================
FeatureSummariser::WeightedStatistics
FeatureSummariser::getWeightedStatistics (const std::vector<float>& track, const std::vector<float>& weights)
{
    WeightedStatistics statistics;
    statistics.mean = getCentroid (track, weights);
    // The spread is taken around the mean just computed, so the mean has to come first.
    statistics.standardDeviation = std::sqrt (getSpreadSquared (track, weights, statistics.mean));
    return statistics;
}

void FeatureSummariser::writeStatistics (const FeatureSeriesMap& tracks, int track, int startFrame,
                                         AnalysisResultMap& results, AnalysisFeatureId meanId,
                                         AnalysisFeatureId deviationId, AnalysisFeatureId periodicityId)
{
    const auto& values = getSummaryTrack (tracks, track);
    const auto statistics = getWeightedStatistics (values, getSummaryTrack (tracks, 5));

    // A track that never moves cannot repeat; skipping the transform also keeps it cheap.
    const auto periodicity =
        statistics.standardDeviation == 0.0f ? 0.0f : getPeriodicity (values, startFrame);

    // Checked before the first assignment, so a track stores its three figures together or none of
    // them.
    throwBadValueUnlessFinite ({statistics.mean, statistics.standardDeviation, periodicity});

    results[meanId] = statistics.mean;
    results[deviationId] = statistics.standardDeviation;
    results[periodicityId] = periodicity;
}

float FeatureSummariser::getPeriodicity (const std::vector<float>& track, int startFrame)
{
    const auto n = (int)track.size();

    if (n == 0)
        return 0.0f;

    // Long tracks are judged from where the sound starts, but always on a full window.
    const auto start =
        n >= periodicityWindowLength ? juce::jlimit (0, n - periodicityWindowLength, startFrame) : 0;
    // For 3000 values and start frame 1500 the start moves back to 952 and the count is 2048; for
    // 500 values they are 0 and 500.
    const auto count = std::min (n - start, periodicityWindowLength);

    periodicityWindow.assign (track.begin() + start, track.begin() + start + count);

    SeriesStatistics statistics;
    computeSeriesStatistics (statistics, periodicityWindow);

    if (statistics.range == 0.0f)
        return 0.0f;

    // Without this, a track's constant level would add to the total power and hide its movement.
    // The mean is that of the whole window, not just the transformed part.
    for (auto& v : periodicityWindow)
        v -= statistics.mean;

    const auto* values = periodicityWindow.data();
    // AudioBlock takes an array of channel pointers, so the address of the local pointer serves as
    // a one-channel array. Passing the frame rate as the sample rate lets the bands below be given
    // in Hz.
    const auto length = (size_t)std::min (count, periodicityTransformLength);
    const auto power = periodicityTransform.powerSpectrum (
        juce::dsp::AudioBlock<const float> (&values, 1, length), 1, featureFramesPerSecond);

    const auto total = getTotal (power);

    // Movement confined to the part of the window beyond the transform leaves nothing to measure.
    if (!(total > 0.0f))
        return 0.0f;

    const auto bandSum = getBandSum (power, 1.0f, 12.0f);
    const auto entropy = getBandEntropy (power, 1.0f, 12.0f);
    // If 0.6 of the power lies in the band and its entropy is 0.25, the result is 0.75 * 0.6 =
    // 0.45.
    return (1.0f - entropy) * bandSum / total;
}
} // namespace SvAnalysis
