/*
 * Turns an audio file into numbered feature tracks, gathered frame by frame, and then into a map
 * of summary results. analyseFile() opens the file, checks its length and runs one pass over
 * half-overlapping frames; the summariser then condenses the tracks in three steps. Within a frame
 * the order counts: peak, transients and chroma are measured on the raw samples, after which the
 * frame is windowed in place for level and spectrum. Failure and cancellation come back as a
 * non-empty string. Spectra, detectors and frame buffer are members reused from file to file, so
 * one analyser handles one file at a time.
 */
#include "sv_feature_analyser.h"

#include "sv_analysis_cancellation.h"
#include "sv_block_levels.h"
#include "sv_window_functions.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace SvAnalysis
{
namespace
{
constexpr int analyserFrameLength = 2048;
constexpr int analyserHop = 1024;
constexpr int analyserNumBins = 1024;
// A peak of about -78 dB relative to full scale; quieter frames skip the spectrum and get zeros.
constexpr float analyserSilenceFloor = 1.25e-4f;
constexpr double analyserLongestFileSeconds = 300.0;
constexpr int64_t analyserMaxSamples = 317520000;
// Equals analyserMaxSamples / analyserHop rounded down.
constexpr int analyserMaxSpectralFrames = 310078;

// Seven edges make six bands, tracks 24 to 29, which end right before the MFCC values at 30.
// Another band would run into those, and more than 13 MFCC values would run into the changes at
// 43.
constexpr int firstEnergyBandTrack = 24;
constexpr std::array<float, 7> energyBandEdges{0.0f, 80.0f, 300.0f, 1000.0f, 2500.0f, 8000.0f, 20000.0f};
constexpr int firstMfccValueTrack = 30, firstMfccDeltaTrack = 43;

// A file whose length is a whole number of bars at some common tempo is most likely a loop: the best score
// over the tempos 100 to 199 BPM, 1 for an exact fit, falling to 0 at 10 ms off.
double getLoopAlignmentScore (double duration)
{
    static constexpr int usualBarCounts[] = {1, 2, 4, 8, 16, 24, 32, 40, 48, 64};
    double best = 0.0;

    for (int tempo = 100; tempo < 200; ++tempo)
    {
        // Four beats in seconds: 2 at 120 BPM. A file of 8.005 s is then 4.0025 bars, 0.005 s off
        // a whole bar, and scores 1 - 0.005 * 100 = 0.5 at that tempo.
        const auto bar = 240.0 / tempo;
        const auto bars = std::round (duration / bar);
        auto score = juce::jlimit (0.0, 1.0, 1.0 - std::abs (duration / bar - bars) * bar * 100.0);

        if (std::find (std::begin (usualBarCounts), std::end (usualBarCounts), (int)bars) ==
            std::end (usualBarCounts))
            score *= 0.8;

        best = std::max (best, score);
    }

    return best;
}

// The two detectors share threshold and hold time and differ in band and times. This merely stores
// settings; resetForFile() calls prepare() afterwards for each file.
void configureAnalyserDetector (BandTransientDetector& detector, double lowHz, double highHz, double fastMs,
                                double slowMs)
{
    detector.thresholdDb = -60.0;
    detector.highPassHz = lowHz;
    detector.lowPassHz = highHz;
    detector.timeAMs = fastMs;
    detector.timeBMs = slowMs;
    detector.holdMs = 50.0;
}

// An empty path gives an empty File instead of being resolved against the working directory. An
// absolute path is used as it stands, since getChildFile() accepts one.
juce::File getAnalysedFileForPath (const juce::String& path)
{
    // Relative paths are taken from the working directory, as a command-line tool would.
    return path.isEmpty() ? juce::File() : juce::File::getCurrentWorkingDirectory().getChildFile (path);
}
} // namespace

// The transform gets a rectangular window because runFramePass() multiplies the frame by
// analysisWindow beforehand; a second window would taper it twice.
FeatureAnalyser::FeatureAnalyser()
    : analysisWindow ((size_t)analyserFrameLength), linearFrequencies ((size_t)analyserNumBins),
      logFrequencies ((size_t)analyserNumBins), spectrum ((size_t)analyserNumBins),
      previousSpectrum ((size_t)analyserNumBins), longTermSpectrum ((size_t)analyserNumBins),
      frameTransform (std::make_unique<Stft> (analyserFrameLength, analyserHop, WindowType::rectangular, 0)),
      chromaAnalyser (std::make_unique<ChromaAnalyser>()),
      transientDetector (std::make_unique<BandTransientDetector>()),
      thumpDetector (std::make_unique<BandTransientDetector>()),
      summariser (std::make_unique<FeatureSummariser> (*this, [] { return isAnalysisCancelled(); })),
      melFilters (createMelFilterBank())
{
    fillWindow (analysisWindow.data(), analyserFrameLength, WindowType::hamming, 2);

    for (int k = 0; k < analyserNumBins; ++k)
    {
        // Bin k stands for k + 1 steps of rate / 2048, so 0 Hz is left out and the logarithm never
        // sees 0. The last entry is half the analysis rate. Log frequencies are relative to 1000
        // Hz: 500 Hz gives -0.693.
        const auto frequency = (float)(k + 1) * (float)(analysisSampleRate / analyserFrameLength);
        linearFrequencies[(size_t)k] = frequency;
        logFrequencies[(size_t)k] = std::log (frequency / 1000.0f);
    }

    configureAnalyserDetector (*transientDetector, 2000.0, 20000.0, 1.0, 10.0);
    configureAnalyserDetector (*thumpDetector, 80.0, 150.0, 20.0, 100.0);
}

FeatureAnalyser::~FeatureAnalyser() = default;

//==============================================================================
juce::String FeatureAnalyser::analyseFile (const juce::String& path, AnalysisResultMap& results)
{
    // The summaries are computed from the tracks, so they are needed even when the caller does not
    // want them.
    FeatureSeriesMap tracks;
    return analyseFile (path, results, tracks);
}

juce::String FeatureAnalyser::analyseFile (const juce::String& path, AnalysisResultMap& results,
                                           FeatureSeriesMap& tracks)
{
    tracks.clear();

    // Without a channel count open() does not prepare, so the chain is built once, for this file.
    numChannels = 0;
    const auto file = getAnalysedFileForPath (path);
    const auto openError = open (file);

    if (openError.isNotEmpty())
        return openError;

    const auto& fileReader = *getReader();
    // Rate, block size and channel count have to be in place before prepare(), and the channel
    // count is known only once the reader is open.
    targetSampleRate = analysisSampleRate;
    blockSize = analyserFrameLength;
    numChannels = (int)fileReader.numChannels;
    prepare();

    if (!hasSource())
        return "error reading file";

    // Seconds at the file's own rate, not the analysis rate. Exactly 300 s passes; a longer file
    // returns before any result is stored.
    const auto duration = (double)fileReader.lengthInSamples / fileReader.sampleRate;

    if (duration > analyserLongestFileSeconds)
        return "file too long to analyse " + path;

    // Stored before the frame pass, so the map holds these entries even when the pass is
    // cancelled. Callers have to check the returned string before using the results.
    results[4] = (double)analyserVersion;
    results[0] = file.getFileName();
    results[1] = fileReader.getFormatName();
    results[3] = numChannels;
    results[2] = fileReader.sampleRate;
    results[6] = duration;
    results[5] = getLoopAlignmentScore (duration);

    const auto passResult = runFramePass (tracks);

    if (passResult.isNotEmpty())
        return passResult;

    summariser->summariseLevels (tracks, results);

    // The summariser was given the same cancellation check and its calls are not tested for an
    // outcome here, so the question is asked again after each step.
    if (isAnalysisCancelled())
        return "cancelled";

    summariser->summariseEnvelope (tracks, results);

    if (isAnalysisCancelled())
        return "cancelled";

    summariser->summariseFeatures (tracks, results, longTermSpectrum);

    if (isAnalysisCancelled())
        return "cancelled";

    return {};
}

//==============================================================================
void FeatureAnalyser::resetForFile (int channels)
{
    // previousSpectrum needs no clearing, as its values are not read while this flag is false.
    hasPreviousSpectrum = false;
    std::fill (longTermSpectrum.begin(), longTermSpectrum.end(), 0.0f);

    frameBuffer.setSize (channels, analyserFrameLength, false, false, true);
    frameBuffer.clear();

    const juce::dsp::ProcessSpec spec{analysisSampleRate, (juce::uint32)analyserFrameLength,
                                      (juce::uint32)channels};
    transientDetector->prepare (spec);
    thumpDetector->prepare (spec);
    // Prepared for a hop rather than a full frame, because runFramePass() passes on just the
    // middle 1024 samples.
    chromaAnalyser->prepare (analysisSampleRate, analyserHop, channels);
}

juce::String FeatureAnalyser::runFramePass (FeatureSeriesMap& tracks)
{
    resetForFile (numChannels);

    const auto length = std::min<int64_t> (getLengthInSamples(), analyserMaxSamples);
    const auto shouldStop = [] { return isAnalysisCancelled(); };
    // A view of frameBuffer: it shows whatever the buffer holds at the moment, including the
    // windowed samples later in the loop. The buffer must not be resized while the view is in use.
    const juce::dsp::AudioBlock<const float> frame (frameBuffer);
    // These references are held while other tracks are added through tracks[], so the map has to
    // keep its elements in place.
    auto& peaks = tracks[2];
    auto& transients = tracks[3];
    auto& thumps = tracks[4];
    bool holdsWindowedSamples = false;
    int numSpectralFrames = 0;

    // Frame k starts at 1024 k - 1024, so it is centred on sample 1024 k and the file's first samples are
    // analysed in the middle of a frame, like all others.
    for (int64_t start = -analyserHop; start < length; start += analyserHop)
    {
        if (isAnalysisCancelled())
            return "cancelled";

        // Just the frame at -1024 has leading zeros: 1024 of them, then 1024 samples. At the other
        // end, the frame at 4096 of a 5000-sample signal reads 904 samples and the rest stays
        // silent.
        const auto leadingZeros = (int)juce::jlimit<int64_t> (0, analyserFrameLength, -start);
        const auto numToRead = (int)std::max<int64_t> (
            0, std::min<int64_t> (length - start, analyserFrameLength - leadingZeros));

        // What the read does not overwrite must be silence, not what an earlier frame left there.
        if (holdsWindowedSamples || leadingZeros + numToRead < analyserFrameLength)
        {
            frameBuffer.clear();
            holdsWindowedSamples = false;
        }

        if (numToRead > 0)
        {
            // Each frame is read from its own start: frames overlap, so the reader moves back a hop.
            position = std::max<int64_t> (start, 0);
            seekPending = true;
            readBlock (juce::AudioSourceChannelInfo (&frameBuffer, leadingZeros, numToRead), shouldStop);
        }

        // Cancellation can stop the read partway, so an incomplete frame is dropped here before it
        // is measured.
        if (isAnalysisCancelled())
            return "cancelled";

        // Peak, detectors and chroma need the raw samples, so they come before the window is
        // multiplied into the buffer.
        const auto peak = getPeakAbsolute (frame);
        peaks.push_back (peak);
        transients.push_back (transientDetector->processBlock (frame));
        thumps.push_back (thumpDetector->processBlock (frame));

        // The middle half of consecutive frames joins up into the file without gaps or overlaps.
        chromaAnalyser->process (frame.getSubBlock (analyserHop / 2, analyserHop), tracks);

        if (peak >= analyserSilenceFloor)
        {
            for (int c = 0; c < frameBuffer.getNumChannels(); ++c)
                juce::FloatVectorOperations::multiply (frameBuffer.getWritePointer (c), analysisWindow.data(),
                                                       analyserFrameLength);

            holdsWindowedSamples = true;

            const auto levels = getBlockLevels (frame);
            // The level is that of the windowed frame. It has to be pushed before
            // analyseSpectrum(), which weights the flux by the newest value of track 0.
            tracks[0].push_back (levels.rms);
            tracks[1].push_back (levels.sideRms);

            if (numSpectralFrames < analyserMaxSpectralFrames)
            {
                analyseSpectrum (tracks, frame);
                ++numSpectralFrames;
            }
        }
        else
        {
            // Zeros keep these tracks in step with tracks 2 to 4, which have already received
            // their value for this frame.
            for (int track : {0, 1})
                tracks[track].push_back (0.0f);

            for (int track = 5; track <= 55; ++track)
                tracks[track].push_back (0.0f);
        }
    }

    chromaAnalyser->flush (tracks);
    return {};
}

void FeatureAnalyser::analyseSpectrum (FeatureSeriesMap& tracks,
                                       const juce::dsp::AudioBlock<const float>& frame)
{
    const auto power = frameTransform->powerSpectrum (frame, 2, analysisSampleRate);
    // The copy lets this spectrum outlast the next transform, as it becomes previousSpectrum at
    // the end.
    std::copy (power.values, power.values + analyserNumBins, spectrum.begin());

    SpectrumFrame current = power;
    current.values = spectrum.data();

    const auto shape = getSpectralShape (current, linearFrequencies, logFrequencies);
    const auto energy = shape.total;

    tracks[5].push_back (energy);
    tracks[6].push_back (shape.centroid);
    tracks[7].push_back (shape.spread);
    tracks[8].push_back (shape.slope);
    tracks[9].push_back (shape.bandFlatness);
    tracks[10].push_back (shape.irregularity);
    tracks[11].push_back (shape.entropy);
    tracks[12].push_back (shape.skewness);
    tracks[13].push_back (shape.kurtosis);
    tracks[17].push_back (shape.logCentroid);
    tracks[18].push_back (shape.logSpread);
    tracks[19].push_back (shape.repeatedSlope);
    tracks[20].push_back (shape.logKurtosis);
    tracks[21].push_back (shape.logSkewness);

    // The frequencies below which and above which a quarter of the energy lies.
    const auto lowRollOff = getRollOffFrequency (current, energy * 0.25f, false);
    const auto highRollOff = getRollOffFrequency (current, energy * 0.25f, true);
    tracks[15].push_back (lowRollOff);
    tracks[16].push_back (highRollOff);
    tracks[22].push_back (std::log (lowRollOff / 1000.0f));
    tracks[23].push_back (std::log (highRollOff / 1000.0f));

    for (size_t band = 0; band + 1 < energyBandEdges.size(); ++band)
    {
        // Band 0 covers 0 to 80 Hz and band 5 covers 8000 to 20000 Hz. Energy above that counts in
        // the total but in no band, so the shares can add up to less than 1. A frame without
        // energy gets 0 instead of a division by zero.
        const auto low = energyBandEdges[band];
        const auto high = std::max (low, energyBandEdges[band + 1]);
        const auto share = energy != 0.0f ? getBandSum (current, low, high) / energy : 0.0f;
        tracks[firstEnergyBandTrack + (int)band].push_back (share);
    }

    // Change of spectral shape, counted less in quiet frames where it is mostly noise.
    SpectrumFrame previous = current;
    // Borrows the layout of the current frame and swaps in the values of the last frame that had a
    // spectrum; silent frames in between are passed over.
    previous.values = previousSpectrum.data();
    const auto flux = hasPreviousSpectrum ? getFlux (previous, current) : getDistanceFromFlat (current);
    // An RMS of 0.01 or more gives full weight; 0.002 gives a fifth.
    tracks[14].push_back (flux * std::min (tracks[0].back() * 100.0f, 1.0f));

    const auto mfcc = computeMfcc (applyMelFilterBank (melFilters, current));

    for (size_t k = 0; k < mfcc.size(); ++k)
    {
        auto& values = tracks[firstMfccValueTrack + (int)k];
        // Must be taken before the new value is pushed. The first frame has a change of 0; after a
        // silent frame the previous value is the 0 stored for it.
        const auto change = values.empty() ? 0.0f : mfcc[k] - values.back();
        values.push_back (mfcc[k]);
        tracks[firstMfccDeltaTrack + (int)k].push_back (change);
    }

    // A running sum over the analysed frames, not an average.
    juce::FloatVectorOperations::add (longTermSpectrum.data(), spectrum.data(), analyserNumBins);
    // Comes last because flux, MFCC and the sum above still need both spectra in place. Swapping
    // avoids a copy; the older values now in spectrum are overwritten by the next frame.
    std::swap (previousSpectrum, spectrum);
    hasPreviousSpectrum = true;
}
} // namespace SvAnalysis
