#pragma once

#include "sv_downsampling.h"
#include "sv_running_median.h"
#include "sv_semitone_spectrum.h"
#include "sv_stft.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>
#include <vector>

namespace SvAnalysis
{
/**
    The streaming pitch-content measure of the feature extraction: from a gapless stream of blocks it
    produces, per frame, twelve chroma values (pitch-class strengths from A to Ab), a monophonicity, a
    harmonicity and the shares of energy found at odd and at even harmonics, and appends them to the
    frame series 56 .. 67 and 72 .. 75.

    The stream is reduced by halvings to at most 5512.5 Hz, then a 2048-sample frame is analysed each
    time 128 new reduced samples have arrived, which at 44100 Hz is once per 1024 input samples. The
    first frame needs 1024 reduced samples, so the series lag the input by seven frames until flush()
    catches them up.

    Every buffer is sized by the constructor and prepare(): process() and flush() allocate nothing
    themselves (the series they append to may grow). An analyser belongs to one feature analyser on one
   thread; it has no locks.
*/
class ChromaAnalyser
{
public:
    /** Makes an analyser; call prepare() before the first block. */
    ChromaAnalyser();

    /** Frees the buffers; nothing runs in the background. */
    ~ChromaAnalyser();

    //==============================================================================
    /** Sets the analyser up for a stream of the given rate, blocks of at most maxBlockSize samples and
        numChannels channels, and starts it afresh: the decimator is rebuilt when its factor changes and
        otherwise sized again and cleared (at 5512.5 Hz and below there is none), the ring buffer is
        cleared and the first frame waits for 1024 reduced samples. Throws std::bad_alloc when the memory
        cannot be had.
    */
    void prepare (double sampleRate, int maxBlockSize, int numChannels);

    /** Feeds the next block of the stream, appending one frame to the series for every 128 reduced
        samples completed. Channels are summed, not averaged: the chroma values are relative to the
        frame's strongest one, so the level only matters to the test for a silent frame. The block must
        not be longer, nor have more channels, than prepare() was told, and prepare() must have run.
    */
    void process (const juce::dsp::AudioBlock<const float>& block, FeatureSeriesMap& series);

    /** Feeds silence until series 56 holds as many values as series 5 (the feature extraction's frame
        count), so that every frame of the file has its chroma values, then starts the analyser afresh
        as prepare() left it.
    */
    void flush (FeatureSeriesMap& series);

    /** Feeds 128 reduced samples of silence once (the step flush() repeats), appending a frame when
        one completes. A frame that can hold nothing but silence is appended as zeros without analysis.
    */
    void advanceBySilence (FeatureSeriesMap& series);

    //==============================================================================
    /** The rate the frames are analysed at: the prepared rate divided by the decimation factor. */
    double getEffectiveSampleRate() const noexcept { return effectiveRate; }

    /** The total decimation factor: 1 without a decimator, 8 at 44100 Hz. */
    int getDecimationFactor() const noexcept;

    /** The frame length (2048) and the new samples per frame (128), both at the reduced rate. */
    static constexpr int frameSize = 2048, hopSize = 128;

private:
    //==============================================================================
    double inputRate = 0.0, effectiveRate = 0.0;
    std::unique_ptr<Downsampling<float>> decimator;
    juce::AudioBuffer<float> mixBuffer;

    /** The last frameSize reduced samples; positions from writePosition on are always 0. */
    std::vector<float> ring;
    int writePosition = 0;
    /** How many samples at the end of what the ring holds are known silence. */
    int silentSamples = 0;

    Stft stft;
    SemitoneMapping mapping;
    SemitoneSpectrum noteSpectrum, smoothedSpectrum;
    std::vector<float> peaks;
    RunningMedian floorMedian;

    void write (const float* samples, int numSamples, FeatureSeriesMap& series);
    void analyseFrame (FeatureSeriesMap& series);
    void advanceRing() noexcept;
    void restart() noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChromaAnalyser)
};
} // namespace SvAnalysis
