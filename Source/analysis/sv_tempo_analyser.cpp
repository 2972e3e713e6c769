/*
 * Estimates the tempo, rhythmic grid and swing of an audio file, or decides that it is a one-shot.
 * After open, analyse extracts onset times and then tries sources of candidate tempos in turn: the
 * caller's hint, the tempo of a REX loop, numbers in the path together with the file's duration,
 * and finally the onsets themselves. Candidates meet in testCandidates, where they are matched
 * against the onsets and scored; the best score is kept across those calls, so later sources must
 * beat earlier ones. Path numbers get a last say in checkAliases, which can swap the winner for a
 * multiple or fraction of it.
 */
#include "sv_tempo_analyser.h"

#include "sv_onset_tracker.h"

#include <foundation/sv_audio_file_extent.h>
#include <foundation/sv_user_audio_formats.h>
#include <foundation/sv_regular_file.h>
#include <foundation/sv_rex_audio_format.h>
#include <foundation/sv_rex_library.h>
#include <foundation/sv_rounding.h>
#include <foundation/z_file_logger.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace
{
// Loop lengths in bars of four beats. They yield tempos from the duration and also mark which
// lengths getDurationFit rewards.
constexpr std::array<int, 11> tempoLoopLengths{1, 2, 4, 8, 16, 32, 48, 64, 80, 96, 128};

constexpr int tempoBlockSize = 1024;
constexpr int tempoPreRollBlocks = 4;
// Length of the silence fed to the tracker before the file. Onset positions include it, so it is
// subtracted again when they become seconds.
constexpr juce::int64 tempoPreRollFrames = tempoBlockSize * tempoPreRollBlocks;
constexpr float tempoSilenceLevel = 0.001f;
constexpr int tempoTrackerMode = 1;
constexpr double tempoTrackerParameter = 30.0;

constexpr float tempoShortestLoop = 1.0f;
constexpr float tempoLongestLoop = 600.0f;
// Bounds, both included, for tempos taken from the path, the duration or the onsets. A hint or a
// REX tempo is tested without them.
constexpr int tempoLowest = 40, tempoHighest = 240;

constexpr int tempoKernelSize = 64;
constexpr float tempoKernelRange = 0.5f, tempoKernelGain = 1.0f, tempoKernelCentre = 0.0f,
                tempoKernelSigma = 0.0625f;
constexpr float tempoHitDistance = 0.0625f;

/** Nearest integer, exact halves away from zero. */
int roundTempoAwayFromZero (double value) noexcept
{
    const auto rounded = std::round (value);

    // Written as a negated test so that NaN, which fails both comparisons, also ends up as 0 and
    // never reaches the cast.
    if (!(rounded > (double)std::numeric_limits<int>::min() &&
          rounded < (double)std::numeric_limits<int>::max()))
        return 0;

    return (int)rounded;
}

juce::String tempoText (double tempo)
{
    return juce::String ((float)tempo);
}

juce::String percentText (double fraction)
{
    return juce::String (roundHalfToEvenInt (fraction * 100.0));
}

/** The onset weight of a distance from the grid: a Gaussian of 1/16 beat over half a beat. */
const std::array<float, tempoKernelSize>& getTempoKernel()
{
    // Built on the first call and shared by all analysers; initialisation of a local static is
    // thread-safe.
    static const auto table = []
    {
        std::array<float, tempoKernelSize> t{};

        for (int i = 0; i < tempoKernelSize; ++i)
        {
            const auto e = (float)i * tempoKernelRange / (float)tempoKernelSize;
            t[(size_t)i] = std::exp (-(e * e) / (2.0f * tempoKernelSigma * tempoKernelSigma));
        }

        return t;
    }();

    return table;
}
} // namespace

std::vector<float> TempoAnalyser::getGridPositions (int gridType, int swingPercent)
{
    // Positions are fractions of a beat. Full swing moves the off-beats onto triplet places: 1/8
    // goes from 0.5 to 0.667, and 1/16 from 0.25 and 0.75 to 0.333 and 0.833. The triplet grids
    // ignore swing. The order within a list does not matter, as correlate takes the nearest
    // position.
    const auto x = (float)swingPercent * 0.01f;

    switch (gridType)
    {
        case 2:
            return {0.0f, 0.5f + x / 6.0f};
        case 3:
            return {0.0f, 0.5f, 0.25f + x / 12.0f, 0.75f + x / 12.0f};
        case 4:
            return {0.0f, 1.0f / 3.0f, 2.0f / 3.0f};
        case 5:
            return {0.0f, 1.0f / 6.0f, 1.0f / 3.0f, 0.5f, 2.0f / 3.0f, 5.0f / 6.0f};
        default:
            return {0.0f};
    }
}

namespace
{
/** The REX loop reader behind a reader, when it has a tempo worth using. A tempo that is not
    above zero would turn the loop into a tempo of 0 or less, so such a loop counts as any file. */
const RexLoopReader* getRexLoopWithTempo (const juce::AudioFormatReader* reader)
{
    auto* loop = dynamic_cast<const RexLoopReader*> (reader);

    if (loop == nullptr || !std::isfinite (loop->getTempo()) || loop->getTempo() <= 0.0)
        return nullptr;

    return loop;
}
} // namespace

//==============================================================================
bool TempoEvaluation::isConclusive() const noexcept
{
    // A conclusive result ends the grid search in evaluate and spares analyse the onset shortlist.
    // The first test holds for any tempo; a slightly weaker correlation counts only without misses
    // and inside the tempo range.
    return correlation >= 1.0f || (misses == 0 && correlation >= 0.9875f && tempo >= (float)tempoLowest &&
                                   tempo <= (float)tempoHighest);
}

//==============================================================================
struct TempoAnalyser::Impl
{
    struct FilenameCandidate
    {
        int bpm = 0;
        bool hasBpmSuffix = false;
    };

    // Declared first so that it is released last, after the reader that may use the library.
    RexLibraryReference rexLibrary;
    juce::AudioFormatManager formatManager;
    std::unique_ptr<juce::AudioFormatReader> reader;

    float soundingLength = 0.0f;
    // Highest score accepted in this run. It outlives a single testCandidates call so that groups
    // of candidates compete with each other.
    float bestScore = 0.0f;
    float centre = 120.0f, sharpness = 1.0f;
    std::vector<FilenameCandidate> filenameCandidates;
    // Every tempo evaluated in this run. testCandidates uses the list to skip repeats, and
    // getEvaluation to reuse results.
    std::vector<TempoEvaluation> evaluations;

    // Kept from one file to the next and reused when the format matches; trackerValid tells
    // whether it was created successfully.
    std::unique_ptr<OnsetTracker> tracker;
    bool trackerValid = false;
};

TempoAnalyser::TempoAnalyser() : impl (std::make_unique<Impl>())
{
    setWeighting (120.0f, 1.0f);

    registerUserAudioFormats (impl->formatManager);
    impl->formatManager.registerFormat (new RexAudioFormat(), false); // the manager owns it
}

TempoAnalyser::~TempoAnalyser()
{
    // The reader goes before the REX library reference it may depend on.
    impl->reader.reset();
}

void TempoAnalyser::setLogger (SvLogger* newLogger)
{
    // Setting a logger also turns verbose output off, so verbosity has to be chosen afterwards.
    logger = newLogger;
    verbose = false;
}

void TempoAnalyser::log (const juce::String& text) const
{
    if (logger != nullptr)
        logger->log (text);
}

void TempoAnalyser::logVerbose (const juce::String& text) const
{
    if (logger != nullptr && verbose)
        logger->log (text);
}

void TempoAnalyser::logWarning (const juce::String& text) const
{
    if (logger != nullptr)
        logger->logWarning (text);
}

void TempoAnalyser::setWeighting (float centreBpm, float tolerance)
{
    logVerbose ("Tempo analysis weighting set: bpm centre = " + tempoText (centreBpm) +
                " tolerance = " + percentText (tolerance) + "%");
    impl->centre = centreBpm;
    // Chosen so that the weight is exactly 0.5 at a ratio of 1.5 * (tolerance + 1) to the centre.
    // With centre 120, tolerance 0 gives half weight at 80 and 180 bpm, and tolerance 1 at 40 and
    // 360.
    impl->sharpness = 1.0f / std::log (1.5f * (juce::jlimit (0.0f, 1.0f, tolerance) + 1.0f));
}

float TempoAnalyser::getTempoWeight (float tempo) const noexcept
{
    // The logarithm treats half and double tempo alike, and the fourth power keeps the curve flat
    // near the centre before it drops. The weight reaches 0 where x to the fourth is 2, which at
    // tolerance 0 and centre 120 is near 74 and 194 bpm.
    const auto x = impl->sharpness * std::log (tempo / impl->centre);
    return juce::jlimit (0.0f, 1.0f, 1.0f - 0.5f * (x * x * x * x));
}

float TempoAnalyser::getSoundingLength() const noexcept
{
    return impl->soundingLength;
}

juce::AudioFormatManager& TempoAnalyser::getFormatManager() noexcept
{
    return impl->formatManager;
}

juce::String TempoAnalyser::getFormatName() const
{
    return impl->reader != nullptr ? impl->reader->getFormatName() : juce::String();
}

juce::String TempoAnalyser::getGridName (int gridType)
{
    switch (gridType)
    {
        case 1:
            return "1/4";
        case 2:
            return "1/8";
        case 3:
            return "1/16";
        case 4:
            return "1/8 triplet";
        case 5:
            return "1/16 triplet";
        default:
            return "None";
    }
}

void TempoAnalyser::clearRunState()
{
    // Onsets and sounding length are not touched here; open and analyseOnsets reset those
    // themselves.
    result = {};
    done = false;
    impl->bestScore = 0.0f;
    impl->filenameCandidates.clear();
    impl->evaluations.clear();
}

//==============================================================================
juce::String TempoAnalyser::open (const juce::String& newPath)
{
    clearRunState();
    log ("processing: " + newPath);
    path = newPath;

    // A failed open must not leave the previous file behind, to be analysed under the new path.
    impl->reader.reset();
    numChannels = 0;
    lengthInSamples = 0;
    sampleRate = 0.0f;
    duration = 0.0f;
    onsets.clear();
    impl->soundingLength = 0.0f;

    // A relative path becomes an empty File and so ends in the "cannot find file" error, rather
    // than being resolved against the working directory.
    const auto file = juce::File::isAbsolutePath (newPath) ? juce::File (newPath) : juce::File();

    // A named pipe would wait for a writer for ever. (juce takes a socket for a folder, so this
    // is asked before existsAsFile().)
    if (const auto regular = checkRegularFile (file);
        regular.failed() && file.exists() && !isRealFolder (file))
    {
        const auto error = newPath + ": " + regular.getErrorMessage();
        logWarning (error);
        return error;
    }

    if (newPath.isEmpty() || !file.existsAsFile())
    {
        const auto error = "cannot find file " + newPath;
        logWarning (error);
        return error;
    }

    impl->reader = createRegularFileReader (impl->formatManager, file);

    if (impl->reader == nullptr)
    {
        const auto error = "cannot read " + newPath;
        logWarning (error);
        return error;
    }

    numChannels = (int)impl->reader->numChannels;
    lengthInSamples = impl->reader->lengthInSamples;
    sampleRate = (float)impl->reader->sampleRate;
    duration = (float)lengthInSamples / sampleRate;
    return {};
}

juce::String TempoAnalyser::analyse (int hintBpm)
{
    clearRunState();
    logVerbose ("Starting tempo analysis (full phase)");

    if (impl->reader == nullptr)
    {
        const juce::String error ("Trying to start tempo analysis without opening a file first!");
        logWarning (error);
        return error;
    }

    // A short file is a normal outcome: no error, done is set and the result stays cleared. A file
    // that is too long returns an error instead and leaves done false.
    if (duration < tempoShortestLoop)
    {
        log ("Sound duration below minimum loop length, assumed one-shot");
        done = true;
        return {};
    }

    if (duration > tempoLongestLoop)
    {
        const juce::String error ("Sound duration above maximum loop length, skipping tempo analysis");
        log (error);
        return error;
    }

    analyseOnsets();

    if (onsets.empty())
        logVerbose ("No onsets found");
    else
        logVerbose (juce::String ((int)onsets.size()) + " onsets found");

    const auto* rexLoop = getRexLoopWithTempo (impl->reader.get());

    // An accepted hint skips every other source. A rejected one stays in the list of evaluations,
    // so the same tempo is not scored again when it turns up later in this run.
    if (!(hintBpm >= 1 && testCandidates ({hintBpm})))
    {
        logVerbose ("Attempting to extract BPM from metadata");

        if (rexLoop != nullptr)
        {
            // The fraction is cut off for the test, as candidates are whole numbers: 93.75 is
            // tested as 93. The exact value is put back at the end if the loop read without
            // failure.
            const auto rexTempo = (int)rexLoop->getTempo();

            if (!testCandidates ({rexTempo}))
            {
                // Without support from the onsets the REX tempo is taken anyway, with grid, swing
                // and correlation at their defaults.
                result = {};
                result.valid = 1;
                result.tempo = (float)rexTempo;
            }
        }
        else
        {
            analyseFilenameAndDuration();

            // Numbers from the path and the duration may already have settled the matter; the
            // costly scan over every tempo runs only when they have not.
            if (!result.isConclusive())
            {
                logVerbose ("Attempting to extract BPM from note onsets");
                testCandidates (getOnsetShortlist());
            }
        }
    }

    if (result.valid != 0)
    {
        // Has an effect only if the path was searched, since the list of path numbers is empty
        // after an accepted hint or for a REX loop.
        checkAliases();
        log ("Loop selected, with a certainty of " + percentText (result.correlation) + "%");
        log ("tempo=" + tempoText (result.tempo) + "bpm, groove=" + getGridName (result.grid) +
             ", swing=" + juce::String (result.swing));
    }
    else
    {
        log ("Didn't find loop, selecting one-shot");
    }

    done = true;

    // Asked after all reading is done, because a failure may show up while the onsets are
    // analysed. The loop's own tempo then replaces even an accepted hint, while grid and swing
    // keep what the onsets gave.
    if (rexLoop != nullptr && !rexLoop->hasFailed())
    {
        result.valid = 1;
        result.correlation = 1.0f;
        result.tempo = (float)rexLoop->getTempo();
    }

    return {};
}

//==============================================================================
void TempoAnalyser::analyseOnsets()
{
    onsets.clear();
    impl->soundingLength = 0.0f;
    impl->filenameCandidates.clear();
    result = {};
    done = false;
    impl->evaluations.clear();
    logVerbose ("Analysing onsets...");

    auto* reader = impl->reader.get();

    if (reader == nullptr)
    {
        log ("error reading file (no AudioFormatReader): " + path);
        return;
    }

    const auto trackerRate = roundHalfToEvenInt (sampleRate);
    auto& tracker = impl->tracker;

    if (impl->trackerValid && tracker != nullptr && tracker->getNumChannels() == numChannels &&
        tracker->getSampleRate() == trackerRate && tracker->getMode() == tempoTrackerMode)
    {
        // This resets the tracker object for a new stream; the call in the other branch is the
        // smart pointer's reset and destroys it.
        tracker->reset();
    }
    else
    {
        tracker.reset();
        impl->trackerValid = false;

        // Without channels no tracker is made, so the run ends below with the warning and no
        // onsets.
        if (numChannels > 0)
            tracker = std::make_unique<OnsetTracker> (trackerRate, numChannels, tempoTrackerMode,
                                                      tempoTrackerParameter);

        impl->trackerValid = tracker != nullptr && tracker->isValid();
    }

    if (!impl->trackerValid)
    {
        logWarning ("Could not create instance of aufTAKT!");
        return;
    }

    juce::AudioBuffer<float> block (numChannels, tempoBlockSize);
    block.clear();

    // Silence ahead of the file lets a sound at its very first sample appear to the tracker as a
    // rise from nothing.
    for (int i = 0; i < tempoPreRollBlocks; ++i)
        tracker->process (block.getArrayOfReadPointers(), tempoBlockSize);

    // Sound and silence over every fed frame of the file, padding included, channel by channel.
    bool silent = true;
    // soundStart is the first loud sample and is set once. silenceStart moves each time sound
    // turns quiet, so in the end it marks where the last sound stopped.
    juce::int64 soundStart = -1, silenceStart = 0;
    const auto numBlocks = lengthInSamples / tempoBlockSize + 1; // a whole last block adds one of zeros
    bool dataEnded = false;

    for (juce::int64 b = 0; b < numBlocks; ++b)
    {
        const auto start = b * tempoBlockSize;
        const auto available =
            (int)juce::jlimit ((juce::int64)0, (juce::int64)tempoBlockSize, lengthInSamples - start);

        block.clear();

        // Once the file has run out the reader would only hand out silence: that is fed without
        // asking it (a decoder past its data can be slow to say so, block after block).
        if (available > 0 && !dataEnded)
        {
            reader->read (&block, 0, available, start, true, true);
            // An all-zero block alone may be a pause in the music, so the reader must also report
            // that its audio has run out before reading stops.
            dataEnded = block.getMagnitude (0, available) == 0.0f &&
                        hasHandedOutAllItsAudio (*reader, start + available);
        }

        for (int i = 0; i < tempoBlockSize; ++i)
        {
            for (int c = 0; c < numChannels; ++c)
            {
                const auto magnitude = std::abs (block.getSample (c, i));

                // A magnitude exactly at the level changes neither state.
                if (magnitude > tempoSilenceLevel)
                {
                    if (soundStart < 0)
                        soundStart = start + i;

                    silent = false;
                }
                else if (magnitude < tempoSilenceLevel && !silent)
                {
                    silent = true;
                    silenceStart = start + i;
                }
            }
        }

        tracker->process (block.getArrayOfReadPointers(), tempoBlockSize);
    }

    // The zero padding in the last block guarantees an end even for a file that is loud up to its
    // last sample. At 44100 Hz, sound from frame 4410 until quiet at 88200 gives 1.9 s. A file
    // that is never loud keeps 0.
    if (soundStart >= 0 && silent)
        impl->soundingLength = (float)(silenceStart - soundStart) / sampleRate;

    // The tracker has to be told that the input is over before its onsets are collected. If it
    // failed, the list stays empty and the run goes on without onsets.
    tracker->inputComplete();

    if (tracker->hasFailed())
        return;

    for (const auto position : tracker->getOnsets())
        onsets.push_back ((float)(position - tempoPreRollFrames) / sampleRate);
}

void TempoAnalyser::analyseFilenameAndDuration()
{
    logVerbose ("Attempting to extract BPM from file name/duration");

    std::vector<float> durationCandidates;

    for (const auto bars : tempoLoopLengths)
    {
        // One bar lasts 240 / tempo seconds. A file of 8 s gives 30, 60, 120 and 240 bpm for 1, 2,
        // 4 and 8 bars, of which 60, 120 and 240 are within range.
        const auto tempo = 240.0f * (float)bars / duration;

        if (tempo >= (float)tempoLowest && tempo <= (float)tempoHighest)
        {
            logVerbose ("Shortlisted candidate from file duration: " + tempoText (tempo) + "bpm");
            durationCandidates.push_back (tempo);
        }
    }

    auto& filenameCandidates = impl->filenameCandidates;
    // The whole path is searched, so numbers in folder names count as well.
    const auto text = path.toUTF32();
    const auto length = (int)text.length();
    juce::int64 run = 0;
    bool inRun = false;

    for (int i = 0; i < length; ++i)
    {
        const auto c = text[i];

        if (c >= '0' && c <= '9')
        {
            // Capping the run keeps a very long row of digits from overflowing; the capped value
            // is far out of range and is dropped.
            run = juce::jmin ((juce::int64)std::numeric_limits<int>::max(), run * 10 + (c - '0'));
            inRun = true;
            continue;
        }

        if (!inRun)
            continue;

        // A run is judged at the first character after it, which in a file name is usually a
        // separator, a letter or the dot of the extension.
        if (run >= tempoLowest && run <= tempoHighest)
        {
            auto suffixStart = i;

            // One separator may stand between number and suffix, so "120bpm", "120 BPM" and
            // "120_bpm" all count as marked.
            if (c == ' ' || c == '-' || c == '.' || c == '_')
                ++suffixStart;

            juce::String suffix;

            for (int k = suffixStart; k < juce::jmin (length, suffixStart + 3); ++k)
                suffix += juce::String::charToString (text[k]);

            const auto hasBpmSuffix = suffix.toLowerCase() == "bpm";
            logVerbose ("Shortlisted candidate from filename: " + tempoText ((double)run) +
                        "bpm, hasBpmSuffix= " + (hasBpmSuffix ? "1" : "0"));
            filenameCandidates.push_back ({(int)run, hasBpmSuffix});
        }

        run = 0;
        inRun = false;
    }

    if (!filenameCandidates.empty())
    {
        std::vector<int> matched;
        int best = 0;
        auto bestDistance = std::numeric_limits<float>::max();

        for (const auto& candidate : filenameCandidates)
        {
            for (const auto tempo : durationCandidates)
            {
                const auto distance = std::abs ((float)candidate.bpm - tempo);

                // A path number within half a bpm of a duration tempo is strong evidence. A file
                // of 8.01 s with 120 in its name matches, as four bars give 119.85. A number
                // matched twice is harmless, because testCandidates skips repeats.
                if (distance < 0.5f)
                {
                    logVerbose ("Found candidate from filename+length: " + tempoText (candidate.bpm) +
                                " bpm");
                    matched.push_back (candidate.bpm);
                }

                if (distance < bestDistance)
                {
                    bestDistance = distance;
                    best = candidate.bpm;
                }
            }
        }

        if (!matched.empty())
        {
            // False can mean too few onsets, a score that is too low, or a tempo already rejected
            // as the hint. In each case the closest path number is taken, and its correlation of 1
            // makes it conclusive, so the onset shortlist is skipped.
            if (!testCandidates (matched))
            {
                log ("No onset match, assuming " + tempoText (best) + "bpm based on filename+length match");
                result = {};
                result.valid = 1;
                result.correlation = 1.0f;
                result.tempo = (float)best;
                impl->bestScore = 1.0f;
            }
            else if (impl->bestScore < 1.0f)
            {
                // Raises the bar for what follows: if this result is not conclusive, a tempo from
                // the onset shortlist must score above 1 to replace it.
                impl->bestScore = 1.0f;
            }

            return;
        }
    }

    // No number agrees with the duration, so both kinds are tested on the onsets alone. Path
    // numbers go first and thereby win an exact tie in score.
    std::vector<int> candidates;

    for (const auto& candidate : filenameCandidates)
    {
        logVerbose ("Found candidate in filename: " + tempoText (candidate.bpm) + " bpm");
        candidates.push_back (candidate.bpm);
    }

    for (const auto tempo : durationCandidates)
    {
        const auto rounded = roundHalfToEvenInt (tempo);
        logVerbose ("Found candidate in file duration: " + tempoText (rounded) + " bpm");
        candidates.push_back (rounded);
    }

    testCandidates (candidates);
}

std::vector<int> TempoAnalyser::getOnsetShortlist()
{
    std::vector<int> shortlist;

    if (onsets.size() < 4)
        return shortlist;

    const std::vector<float> templates[] = {
        getGridPositions (4, 0),  getGridPositions (2, 0),   getGridPositions (3, 0),
        getGridPositions (3, 50), getGridPositions (3, 100), getGridPositions (5, 0),
    };

    constexpr int numTempos = tempoHighest - tempoLowest + 1;
    std::array<float, numTempos> strengths{};

    for (int t = tempoLowest; t <= tempoHighest; ++t)
    {
        auto& strength = strengths[(size_t)(t - tempoLowest)];

        // A coarse scan with 16 onsets and 16 phases, as it runs six templates for each of 201
        // tempos. Tempos that stand out are measured again in full by evaluate.
        for (const auto& positions : templates)
            strength = std::max (strength, correlate (onsets, (float)t, positions, 16, 16).weight);
    }

    double sum = 0.0;

    for (const auto s : strengths)
        sum += s;

    const auto mean = sum / numTempos;
    double squares = 0.0;

    for (const auto s : strengths)
        squares += ((double)s - mean) * ((double)s - mean);

    // A tempo must stand 1.8 standard deviations above the average, so onsets that fit every tempo
    // about equally well produce few or no candidates.
    const auto threshold = mean + 1.8 * std::sqrt (squares / numTempos);
    const auto soundingLength = impl->soundingLength;

    for (int t = tempoLowest; t <= tempoHighest; ++t)
    {
        const auto strength = strengths[(size_t)(t - tempoLowest)];

        // Requires more than three beats of sound and at least one onset per bar on average: at
        // 120 bpm that means over 1.5 s, and four onsets for 8 s. The first test also ensures that
        // the division which follows is not by zero.
        if (soundingLength > 3.0f * 60.0f / (float)t &&
            (float)onsets.size() / (soundingLength * (float)t / 240.0f) >= 1.0f &&
            (double)strength > threshold && getTempoWeight ((float)t) > 0.0f)
        {
            logVerbose ("Shortlisted candidate from onsets: " + tempoText (t) + " bpm, strength " +
                        percentText (strength) + "%");
            shortlist.push_back (t);
        }
    }

    return shortlist;
}

//==============================================================================
TempoAnalyser::Correlation TempoAnalyser::correlate (const std::vector<float>& onsetTimes, float tempo,
                                                     const std::vector<float>& positions, int phaseSteps,
                                                     int onsetLimit)
{
    // Only the earliest onsets are used, up to the limit, so the cost stays bounded for dense or
    // long files.
    const auto numUsed = (int)juce::jmin ((size_t)juce::jmax (0, onsetLimit), onsetTimes.size());

    if (positions.empty())
        return {0.0f, numUsed};

    if (numUsed == 0)
        return {0.0f, 0};

    const auto numPositions = positions.size();
    std::vector<float> differences ((size_t)numUsed * numPositions);

    for (int i = 0; i < numUsed; ++i)
    {
        const auto beats = onsetTimes[(size_t)i] * tempo / 60.0f;
        const auto phase = beats - std::floor (beats);

        for (size_t p = 0; p < numPositions; ++p)
        {
            const auto d = phase - positions[p];
            // Wraps the difference to -0.5 .. 0.5 beat, so an onset just before a beat is close to
            // it. At 120 bpm an onset at 0.76 s is beat 1.52, phase 0.52: 0.02 from position 0.5
            // and -0.48 from position 0.
            differences[(size_t)i * numPositions + p] = d - std::round (d);
        }
    }

    const auto& kernel = getTempoKernel();

    // Averages the kernel weight of each onset's distance to its nearest grid position, and counts
    // as hits the onsets within 1/16 beat.
    const auto measure = [&] (int& hits)
    {
        float sum = 0.0f;
        hits = 0;

        for (int i = 0; i < numUsed; ++i)
        {
            auto distance = std::numeric_limits<float>::max();

            for (size_t p = 0; p < numPositions; ++p)
                distance = std::min (distance, std::abs (differences[(size_t)i * numPositions + p]));

            const auto offset = std::abs (distance - tempoKernelCentre) * (float)tempoKernelSize;

            // Keeps the table index in bounds whatever the distance is.
            if (offset < (float)tempoKernelSize)
                sum += tempoKernelGain * kernel[(size_t)offset];

            if (distance <= tempoHitDistance)
                ++hits;
        }

        return sum / (float)numUsed;
    };

    int bestHits = 0;
    auto best = measure (bestHits);
    const auto step = 1.0f / (float)juce::jmax (1, phaseSteps);

    // The file need not start on a beat, so the grid is tried at evenly spaced phases across one
    // beat. The shifts add up from round to round, and each wraps back at half a beat, so the
    // differences need not be computed anew.
    for (int k = 1; k < phaseSteps; ++k)
    {
        for (auto& d : differences)
        {
            d += step;

            if (d > 0.5f)
                d -= 1.0f;
        }

        int hits = 0;
        const auto weight = measure (hits);

        // The strict comparison keeps the earliest of equal phases. The miss count belongs to the
        // phase with the best weight, which need not be the one with the fewest misses.
        if (weight > best)
        {
            best = weight;
            bestHits = hits;
        }
    }

    return {best, numUsed - bestHits};
}

TempoEvaluation TempoAnalyser::evaluate (int tempo) const
{
    TempoEvaluation evaluation;
    evaluation.valid = 1;
    evaluation.tempo = (float)tempo;
    // Onsets per beat, with the number of beats rounded up so that the divisor is at least 1 for a
    // positive tempo and duration.
    evaluation.density = (float)onsets.size() / std::ceil ((float)tempo * duration / 60.0f);

    // Grids run from coarse to fine. The 1/16 grid without swing contains the 1/8 grid, which
    // contains the 1/4 grid, so a finer one fits at least as well; the strict comparison and the
    // early exit let the simpler grid win when it already fits.
    for (int grid = 1; grid <= 5; ++grid)
    {
        for (int swing = 0; swing <= (grid == 3 ? 100 : 0); swing += 10)
        {
            const auto found = correlate (onsets, (float)tempo, getGridPositions (grid, swing), 100, 48);

            if (found.weight > evaluation.correlation)
            {
                evaluation.correlation = found.weight;
                evaluation.grid = grid;
                evaluation.swing = swing;
                evaluation.misses = found.misses;
            }
        }

        if (evaluation.isConclusive())
            break;
    }

    return evaluation;
}

const TempoEvaluation& TempoAnalyser::getEvaluation (int tempo)
{
    for (const auto& evaluation : impl->evaluations)
        if (evaluation.tempo == (float)tempo)
            return evaluation;

    impl->evaluations.push_back (evaluate (tempo));
    // The reference points into the vector and is valid until the next evaluation is added, so
    // callers should copy it at once.
    return impl->evaluations.back();
}

float TempoAnalyser::getDurationFit (float tempo) const noexcept
{
    const auto bar = 240.0 / tempo;
    const auto twoBeats = 120.0 / tempo;

    const auto bars = [bar] (double length) { return roundHalfToEven (length / bar); };
    const auto error = [bar, &bars] (double length)
    {
        const auto off = length - bars (length) * bar;
        return off * off;
    };

    const auto d = (double)duration, s = (double)impl->soundingLength;
    // Rewards a total or sounding length very near a whole number of bars, whichever fits better:
    // 0.03 s off still gives about 0.61, 0.1 s off almost nothing.
    const auto g = std::max (std::exp (-555.55554 * error (s)), std::exp (-555.55554 * error (d)));
    double u = 0.0;

    for (const auto n : tempoLoopLengths)
    {
        // A second, much wider reward for bar counts in the table. The error is at most half a
        // bar, so it lies between about 0.61 and 1, or is 0 for other counts.
        if (bars (d) == n)
            u = std::max (u, std::exp (-error (d) / (2.0 * twoBeats * twoBeats)));

        if (bars (s) == n)
            u = std::max (u, std::exp (-error (s) / (2.0 * twoBeats * twoBeats)));
    }

    // The factor runs from 1 to 1.15. A file of exactly 8 s at 120 bpm is four bars, earns both
    // rewards in full and gets 1.15.
    return (float)(1.0 + 0.075 * (g + u));
}

bool TempoAnalyser::testCandidates (const std::vector<int>& candidates)
{
    // Fewer than four onsets say too little about a tempo, so nothing is evaluated and the current
    // result stays.
    if (candidates.empty() || onsets.size() < 4)
        return false;

    bool accepted = false;

    for (const auto tempo : candidates)
    {
        // A tempo below 1 cannot be tested: its beat would be endless.
        if (tempo < 1)
            continue;

        const auto alreadyTested = std::any_of (impl->evaluations.begin(), impl->evaluations.end(),
                                                [tempo] (auto& e) { return e.tempo == (float)tempo; });

        if (alreadyTested)
            continue;

        impl->evaluations.push_back (evaluate (tempo));
        // Taken as a copy, so it does not depend on the vector staying where it is.
        const auto evaluation = impl->evaluations.back();

        // Triplet grids are marked down slightly, so a straight grid wins when both fit about
        // equally well.
        const auto gridFactor = evaluation.grid == 4 ? 0.975f : (evaluation.grid == 5 ? 0.95f : 1.0f);
        auto filenameFactor = 1.0f;

        for (const auto& candidate : impl->filenameCandidates)
        {
            if (candidate.bpm == roundHalfToEvenInt (evaluation.tempo))
            {
                // The first equal number in the path decides the bonus. The list is still empty
                // when a hint or a REX tempo is tested, so those get none.
                filenameFactor = candidate.hasBpmSuffix ? 1.15f : 1.1f;
                break;
            }
        }

        const auto score = getDurationFit (evaluation.tempo) * getTempoWeight (evaluation.tempo) *
                           evaluation.correlation * gridFactor * filenameFactor;

        // The score must beat everything accepted so far in the run as well as the minimum. The
        // return value reports whether result was replaced, not whether a tempo was merely tested.
        if (score > impl->bestScore && score >= minScore)
        {
            impl->bestScore = score;
            result = evaluation;
            accepted = true;
        }

        logVerbose ("Tested candidate " + tempoText (tempo) + " bpm, correlation=" +
                    percentText (evaluation.correlation) + "%, groove: " + getGridName (evaluation.grid) +
                    ", swing=" + juce::String (evaluation.swing) + ", score =" + juce::String (score));
    }

    return accepted;
}

void TempoAnalyser::checkAliases()
{
    const auto tempo = (double)result.tempo;
    const auto& candidates = impl->filenameCandidates;
    const auto selected = roundHalfToEvenInt (tempo);

    for (const auto& candidate : candidates)
        if (candidate.bpm == selected)
            return;

    // Computed once from the original tempo, so replacing the result inside the loop does not move
    // the targets.
    const int aliases[] = {
        roundTempoAwayFromZero (tempo / 4.0), roundTempoAwayFromZero (tempo / 3.0),
        roundTempoAwayFromZero (tempo / 2.0), roundTempoAwayFromZero (tempo * 2.0),
        roundTempoAwayFromZero (tempo * 3.0), roundTempoAwayFromZero (tempo * 4.0),
    };

    for (const auto& candidate : candidates)
    {
        for (const auto alias : aliases)
        {
            const auto g = candidate.bpm;

            // Allows one bpm of difference for rounding. With 60 selected and 120 in the path,
            // twice 60 matches and the evaluation of 120 becomes the result without passing the
            // score test. The search continues, so the last match wins.
            if (alias == g || alias == g + 1 || g == alias + 1)
            {
                log ("Selected tempo was " + tempoText (selected) + "BPM, but alias of " + tempoText (g) +
                     "BPM found in file name.");
                result = getEvaluation (g);
            }
        }
    }
}
