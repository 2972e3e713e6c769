#pragma once

#include "sv_analysis_file_reader.h"
#include "sv_band_transient_detector.h"
#include "sv_chroma_analyser.h"
#include "sv_feature_summaries.h"
#include "sv_mel_filter_bank.h"
#include "sv_semitone_spectrum.h"
#include "sv_stft.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace SvAnalysis
{
//==============================================================================
/**
    Turns one audio file into about two hundred descriptors for the taggers and classifiers: file
    facts, level and envelope timing, stereo width, transient and low "thump" strength, spectral
    shape, six energy bands, thirteen MFCCs, twelve chroma values and harmonic measures, each
    summarised over the file by an energy-weighted mean, a deviation and a periodicity.

    The file is read at 44100 Hz whatever its own rate, in frames of 2048 samples every 1024 samples;
    the first frame starts 1024 samples before the file so that frame k is centred on sample 1024 k.
    Frames whose peak is below 1.25e-4 count as silence and get no spectral analysis. Files longer
    than 300 s are refused.

    Analysing polls isAnalysisCancelled() around every frame read and between the summary stages, so
    a thread or pool job that is asked to stop gets "cancelled" back promptly.

    An analyser belongs to one thread and analyses any number of files in turn, reusing the buffers
    and transforms it made in its constructor; nothing in it is locked.
*/
class FeatureAnalyser : public AnalysisFileReader
{
public:
    /** The value written as "Analyser version"; results of older versions are recomputed. */
    static constexpr float analyserVersion = 0.21f;

    /** The rate every file is analysed at. */
    static constexpr double analysisSampleRate = 44100.0;

    /** Builds the window, transforms, chroma analyser, mel filters, detectors and frequency tables.
        @throws std::bad_alloc when the memory cannot be had.
    */
    FeatureAnalyser();

    /** Releases the transforms, detectors and open file; must not run while analyseFile() is running
        on another thread, which the one-thread ownership rules out anyway. */
    ~FeatureAnalyser();

    //==============================================================================
    /** Analyses the file at path and writes its descriptors into results (inserting or overwriting;
        nothing is removed).

        Returns the empty text on success, or: the reader's open error (the file name followed by
        " not found", or "couldn't open file " and the name), "error reading file" when the file cannot
        be read at the analysis rate, "file too long to analyse " followed by the path, or "cancelled".
        The attributes written before a failure stay in results; a cancelled analysis has at least the
        file facts (ids 0 to 6).

        @throws BadDataException when a frame's levels are all non-finite, std::runtime_error "bad
                value" when a summary is not finite, and the spectral exceptions of the summaries;
                the caller turns them into the item's error.
    */
    juce::String analyseFile (const juce::String& path, AnalysisResultMap& results);

    /** The same analysis, leaving the frame tracks in tracks (cleared first) for callers that want
        the per-frame values too: track 0 the frame RMS, 2 the frame peak, 5 the spectral energy, 56 to
        67 the chroma values, and so on; every track the analysis fills has one value per frame.
    */
    juce::String analyseFile (const juce::String& path, AnalysisResultMap& results, FeatureSeriesMap& tracks);

    //==============================================================================
    /** The mean power spectrum of the last analysed file's frames (1024 bins, bin k at (k + 1) x
        44100 / 2048 Hz): the frames' spectra summed, so louder frames count more, and divided by the
        total energy once the summaries have run. Valid until the next analysis.
    */
    const std::vector<float>& getLongTermSpectrum() const noexcept { return longTermSpectrum; }

private:
    //==============================================================================
    juce::String runFramePass (FeatureSeriesMap& tracks);
    void analyseSpectrum (FeatureSeriesMap& tracks, const juce::dsp::AudioBlock<const float>& frame);
    void resetForFile (int channels);

    juce::AudioBuffer<float> frameBuffer;
    std::vector<float> analysisWindow;
    std::vector<float> linearFrequencies, logFrequencies;
    std::vector<float> spectrum, previousSpectrum, longTermSpectrum;
    bool hasPreviousSpectrum = false;

    std::unique_ptr<Stft> frameTransform;
    std::unique_ptr<ChromaAnalyser> chromaAnalyser;
    std::unique_ptr<BandTransientDetector> transientDetector, thumpDetector;
    std::unique_ptr<FeatureSummariser> summariser;
    MelFilterBank melFilters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FeatureAnalyser)
};
} // namespace SvAnalysis
