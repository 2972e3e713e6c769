/*
 * Estimates the musical key of an audio file. analyse() runs the stages in order: loadForPitch()
 * mixes the audible parts of the file to mono, isTonal() compares the levels of the harmonic and
 * percussive parts of its beginning, and only a tonal sound goes on to a KeyDetector, whose
 * strengths applyKeyDetection() turns into the stored result. An error comes back as text, while
 * an empty string means that the analysis ran through, with or without a key. The result is
 * cleared at the start of each analysis, and the transform, file formats and logger live in Impl
 * and are reused from one analysis to the next.
 */
#include "sv_pitch_analyser.h"

#include "sv_dirty_resampler.h"
#include "sv_spectrogram.h"
#include "sv_stft.h"

#include <foundation/sv_audio_file_extent.h>
#include <foundation/sv_user_audio_formats.h>
#include <foundation/sv_regular_file.h>
#include <foundation/sv_rex_audio_format.h>
#include <foundation/sv_rex_library.h>
#include <foundation/sv_rounding.h>
#include <foundation/z_file_logger.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace SvAnalysis
{
namespace
{
// -64 dB: a chunk that never rises above this is treated as silence and not analysed.
constexpr float pitchSilenceLimit = 0.00063095725f;
// Limits the audio kept after silent chunks are dropped, not the distance read into the file.
constexpr double pitchMaximumReadSeconds = 15.0;
constexpr double pitchPreAnalysisSeconds = 4.0;
constexpr double pitchPreAnalysisMaximumRate = 18000.0;
// Counted in output samples; each pass of the resampler takes this many times the reduction factor
// from the input.
constexpr int pitchResamplerBlock = 1024;
constexpr int pitchKeyDetectorMaximumBlock = 16384;

/** The text after the last path separator, so that both kinds of path log just the name. */
juce::String pitchFileNameOf (const juce::String& path)
{
    // Trailing separators go first, so "/music/kick/" gives "kick" and not an empty name. Without
    // any separator both searches give -1, and the substring from 0 is the whole text.
    const auto trimmed = path.trimCharactersAtEnd ("/\\");
    const auto slash = std::max (trimmed.lastIndexOfChar ('/'), trimmed.lastIndexOfChar ('\\'));
    return trimmed.substring (slash + 1);
}

/** A rate as logged: an integral rate without a fraction. */
juce::String pitchRateText (double rate)
{
    return rate == std::floor (rate) ? juce::String ((juce::int64)rate) : juce::String (rate);
}
} // namespace

//==============================================================================
struct PitchAnalyser::Impl
{
    // isTonal() uses this one object both to take the spectrum and to render the masked spectra
    // back to audio, so both directions share the same settings.
    Impl() : stft (2048, 1024, WindowType::triangular, 0)
    {
        registerUserAudioFormats (formatManager);
        formatManager.registerFormat (new RexAudioFormat(), false); // the manager owns it
    }

    // Declared first so that it is released last, after the formats that may use the library.
    RexLibraryReference rexLibrary;
    juce::AudioFormatManager formatManager;
    Stft stft;

    SvLogger* logger = nullptr;
    bool loggingEnabled = false;

    void log (const juce::String& text)
    {
        if (logger != nullptr && loggingEnabled)
            logger->log (text);
    }
};

PitchAnalyser::PitchAnalyser() : impl (std::make_unique<Impl>()) {}

// Defined here because destroying the owned Impl needs its complete type, which exists only in
// this source.
PitchAnalyser::~PitchAnalyser() = default;

// Keeps only the address and does not take ownership, so the logger must outlive this analyser or
// at least its last logged message.
void PitchAnalyser::setLogger (SvLogger& newLogger)
{
    impl->logger = &newLogger;
    impl->loggingEnabled = true;
}

// An exact, case-sensitive match: "Bb" passes, "bb" and "C3" do not. Each of the seven letters is
// accepted plain, sharp and flat, including spellings such as "E#" and "Cb".
bool PitchAnalyser::isRootNoteName (const juce::String& text)
{
    static const char* const names[] = {"A",  "A#", "Ab", "B",  "B#", "Bb", "C",  "C#", "Cb", "D", "D#",
                                        "Db", "E",  "E#", "Eb", "F",  "F#", "Fb", "G",  "G#", "Gb"};

    for (auto* name : names)
        if (text == name)
            return true;

    return false;
}

// Unlike KeyDetector::getKeyName(), which wraps its argument, a tonic outside 0 to 11 gives an
// empty string here.
juce::String PitchAnalyser::getTonicName (int tonic)
{
    static const char* const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return juce::isPositiveAndBelow (tonic, 12) ? juce::String (names[tonic]) : juce::String();
}

// Uses the codes applyKeyDetection() stores: 1 for major, 2 for minor; 0, for an undecided mode,
// gives an empty text.
juce::String PitchAnalyser::getModeName (int mode)
{
    return mode == 1 ? "Major" : mode == 2 ? "Minor" : "";
}

//==============================================================================
float PitchAnalyser::getRms (const juce::AudioBuffer<float>& buffer) noexcept
{
    if (buffer.getNumChannels() <= 0 || buffer.getNumSamples() <= 0)
        return 0.0f;

    // Summed in double, as a float total would lose small squares over hundreds of thousands of
    // samples. The mean is taken over all channels together: one channel holding 1, 0, 0, 0 gives
    // 0.5.
    double sum = 0.0;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const auto* samples = buffer.getReadPointer (c);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            sum += (double)samples[i] * samples[i];
    }

    return (float)std::sqrt (sum / ((double)buffer.getNumChannels() * buffer.getNumSamples()));
}

bool PitchAnalyser::isWithinMagnitude (const juce::AudioBuffer<float>& buffer, int numSamples,
                                       float limit) noexcept
{
    // Keeps the scan inside the buffer when the caller asks for more. With no channels or no
    // samples to look at, the answer is true.
    const auto count = std::min (numSamples, buffer.getNumSamples());

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const auto* samples = buffer.getReadPointer (c);

        for (int i = 0; i < count; ++i)
            if (!(std::abs (samples[i]) <= limit)) // a value that is not a number is not within
                return false;
    }

    return true;
}

//==============================================================================
juce::String PitchAnalyser::analyse (const juce::String& path)
{
    impl->log ("Analysing pitch of " + pitchFileNameOf (path));
    // Cleared before anything can fail, so an error or an atonal sound does not leave the key of
    // the previous file behind.
    result = {};

    juce::AudioBuffer<float> mono;
    double sampleRate = 0.0;
    const auto error = loadForPitch (path, mono, sampleRate);

    if (error.isNotEmpty())
        return error;

    // Also taken when isTonal() could not get a spectrum or when no audible audio was loaded; like
    // an atonal sound, these return an empty string and leave the cleared result.
    if (!isTonal (mono, sampleRate))
    {
        impl->log ("Sound not tonal, skipping key analysis");
        return {};
    }

    int errorCode = KeyDetector::noError;
    auto detector = KeyDetector::create ((int)sampleRate, 1, errorCode);

    if (detector == nullptr || errorCode != KeyDetector::noError)
    {
        const juce::String text ("Could not create instance of tONaRT!");

        // Goes straight to the logger rather than through log(), so the warning does not depend on
        // loggingEnabled.
        if (impl->logger != nullptr)
            impl->logger->logWarning (text);

        return text;
    }

    // The detector collects samples into its own frames, so this length sets only how many calls
    // are made, not the outcome. The lower bound of 1 keeps the loop below moving forward.
    const auto blockLength =
        std::max (1, std::min (detector->getPreferredBlockLength(), pitchKeyDetectorMaximumBlock));

    for (int start = 0; start < mono.getNumSamples(); start += blockLength)
    {
        const float* channel = mono.getReadPointer (0, start);
        detector->process (&channel, std::min (blockLength, mono.getNumSamples() - start));
    }

    // finish() uses the detector up, so it comes after the last block. The duration passed on is
    // that of the kept mono audio, which is shorter than the file when silence was skipped or the
    // limit was reached.
    applyKeyDetection (detector->finish(), mono.getNumSamples() / sampleRate);
    return {};
}

void PitchAnalyser::applyKeyDetection (const KeyDetection& detection, double loadedSeconds)
{
    result.tonic = detection.best.tonic;
    result.probability = detection.best.probability;
    result.tuningFrequency = detection.tuningFrequency;

    std::vector<float> probabilities;
    float parallelProbability = 0.0f;

    for (const auto& key : detection.evaluated)
    {
        probabilities.push_back (key.probability);
        impl->log ("Evaluated key " + key.name + ", probability = " + juce::String (key.probability));

        // Picks out the parallel key, with the same tonic but the other mode: C minor when C major
        // is best. It is what the mode decision below is measured against.
        if (key.tonic == detection.best.tonic && key.minor != detection.best.minor)
            parallelProbability = key.probability;
    }

    double mean = 0.0, minimum = 0.0, maximum = 0.0, variance = 0.0;

    if (!probabilities.empty())
    {
        // Starts from a real strength and not from 0, since correlations may all lie on one side
        // of it: strengths from 0.2 to 0.6 have a range of 0.4, not 0.6.
        minimum = maximum = probabilities.front();

        for (auto p : probabilities)
        {
            mean += p;
            minimum = std::min (minimum, (double)p);
            maximum = std::max (maximum, (double)p);
        }

        mean /= (double)probabilities.size();

        for (auto p : probabilities)
            variance += (p - mean) * (p - mean);

        // Divides by the full count, as the strengths are the whole set and not a sample of it.
        // One key at 0.9 above 23 keys at 0.1 gives a mean of 0.133, a deviation of 0.160 and so a
        // z of about 4.8, the highest that 24 values can reach.
        variance /= (double)probabilities.size();
    }

    const auto range = maximum - minimum;
    const auto deviation = std::sqrt (variance);
    // Equal probabilities have no spread: the best key then stands no deviation above the rest.
    const auto z = deviation > 0.0 ? (maximum - mean) / deviation : 0.0;
    // Strengths of 0.8 for the best key and 0.5 for its parallel give 1.6. A parallel strength of
    // zero or less gives 0, which also avoids a division by zero.
    const auto ratio =
        parallelProbability > 0.0f ? (double)detection.best.probability / parallelProbability : 0.0;

    impl->log ("Probability stats:");
    impl->log ("   Mean = " + juce::String (mean));
    impl->log ("   Min = " + juce::String (minimum));
    impl->log ("   Max = " + juce::String (maximum));
    impl->log ("   Range = " + juce::String (range));
    impl->log ("   StdDev = " + juce::String (deviation));
    impl->log ("   Max = Mean + StdDev * " + juce::String (z));
    impl->log ("   Major/Minor probability ratio = " + juce::String (ratio));

    // All three must hold: enough spread between strongest and weakest key, a best key that stands
    // out from the mean, and more than a tenth of a second of kept audio. Tonic, mode and
    // probability are stored even when this is false, so whoever reads them has to look at this
    // flag too.
    result.conclusive = range >= minimumProbabilityRange && z > minimumPeakDeviations && loadedSeconds > 0.1;
    result.mode = ratio > minimumModeRatio ? (detection.best.minor ? 2 : 1) : 0;

    if (result.conclusive)
    {
        auto text = "Selected most likely key of " + getTonicName (result.tonic);

        if (result.mode != 0)
            text << " " << getModeName (result.mode);

        impl->log (text + ", probability = " + juce::String (result.probability));
    }
    else
    {
        impl->log ("No conclusive key match found");
    }
}

//==============================================================================
juce::String PitchAnalyser::loadForPitch (const juce::String& path, juce::AudioBuffer<float>& mono,
                                          double& sampleRate)
{
    const auto name = pitchFileNameOf (path);
    impl->log ("Attempting to load file for pitch analysis: " + name);

    // A relative path is resolved against the working directory, and an absolute one passes
    // through getChildFile() unchanged. An empty path is kept apart because it would otherwise
    // resolve to the working directory itself.
    const auto file =
        path.isEmpty() ? juce::File() : juce::File::getCurrentWorkingDirectory().getChildFile (path);

    // Gives things that exist but are neither regular files nor folders their own message. Folders
    // and missing paths fall through to the "file not found" error below.
    if (const auto regular = checkRegularFile (file);
        regular.failed() && file.exists() && !isRealFolder (file))
        return "Error! - " + name + ": " + regular.getErrorMessage();

    if (path.isEmpty() || !file.existsAsFile())
        return "Error! - file not found:" + name;

    const auto reader = createRegularFileReader (impl->formatManager, file);

    // The channel count is divided by below, and the rate sets the read limit and the chunk
    // length, so neither may be zero.
    if (reader == nullptr || reader->sampleRate <= 0.0 || reader->numChannels == 0)
        return "Error! - can't read file: " + name;

    const auto rate = reader->sampleRate;
    const auto fileLength = reader->lengthInSamples;
    // At 44100 Hz this is 661500 samples, or the file's length if that is shorter. A negative
    // length becomes 0, which leaves the mono buffer empty and the sound judged atonal.
    const auto limit = std::max<juce::int64> (
        0, std::min<juce::int64> (fileLength, (juce::int64) (pitchMaximumReadSeconds * rate)));

    // About a quarter second per chunk, a power of two so that the usual rates read 16384 at a time.
    int chunkLength = 128;

    // Doubles until the chunk is at least a quarter of the rate: 44100 / 4 = 11025 gives 16384,
    // and 96000 / 4 = 24000 gives 32768. The loop header does all the work.
    if (rate / 4.0 > 128.0)
        for (chunkLength = 256; chunkLength < rate / 4.0; chunkLength *= 2)
        {
        }

    const auto numChannels = (int)reader->numChannels;
    juce::AudioBuffer<float> chunk;

    try
    {
        chunk.setSize (numChannels, chunkLength);
        mono.setSize (1, (int)limit);
    }
    catch (const std::bad_alloc&)
    {
        return "Error allocating buffers!";
    }

    impl->log ("Reading " + juce::String (limit) + " of " + juce::String (fileLength) + " samples...");

    juce::int64 position = 0;
    int appended = 0, numRead = 0, numSkipped = 0;
    const auto gain = 1.0f / (float)numChannels;

    // The file position advances with every chunk, but appended grows only with the kept ones, so
    // a long silent lead-in does not use up the limit.
    while (position < fileLength && appended < limit)
    {
        const auto count =
            (int)std::min<juce::int64> ({(juce::int64)chunkLength, fileLength - position, limit - appended});
        // Any samples the reader does not write then count as silence instead of repeating the
        // previous chunk.
        chunk.clear();
        reader->read (chunk.getArrayOfWritePointers(), numChannels, position, count);
        position += count;

        // Tested on the separate channels before mixing, so a chunk is kept if one channel is
        // audible, even where the channels would cancel out in the mono mix.
        if (!keepSilentChunks && isWithinMagnitude (chunk, count, pitchSilenceLimit))
        {
            ++numSkipped;

            // Skipped chunks do not fill the output, so only the file's end stops the loop; a
            // reader hands out silence up to the length its header claims, however far that is.
            if (hasHandedOutAllItsAudio (*reader, position))
                break;

            continue;
        }

        // Kept chunks are placed end to end, so positions in the mono audio do not match positions
        // in the file once something was skipped. The stretch is cleared first because setSize()
        // left it uninitialised and the channels are added onto it.
        auto* destination = mono.getWritePointer (0, appended);
        juce::FloatVectorOperations::clear (destination, count);

        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::addWithMultiply (destination, chunk.getReadPointer (c), gain, count);

        appended += count;
        ++numRead;
    }

    impl->log ("   Read " + juce::String (numRead) + " chunks and skipped " + juce::String (numSkipped) +
               " silent chunks.");
    // Shortens the buffer to what was appended, keeping the samples and the existing allocation.
    mono.setSize (1, appended, true, false, true);
    sampleRate = rate;
    return {};
}

//==============================================================================
bool PitchAnalyser::isTonal (const juce::AudioBuffer<float>& mono, double sampleRate)
{
    if (mono.getNumChannels() == 0 || mono.getNumSamples() == 0 || sampleRate <= 0.0)
    {
        impl->log ("Pitch analysis didn't read any valid (or non-silent) audio. Assuming atonal.");
        return false;
    }

    // The smallest whole divisor that brings the rate to 18000 Hz or less: 44100 Hz needs 3 and
    // becomes 14700 Hz, while 16000 Hz keeps 1 and is analysed without resampling.
    int reduction = 1;

    while (sampleRate / reduction > pitchPreAnalysisMaximumRate)
        ++reduction;

    const auto numSamples =
        (int)std::min<double> (pitchPreAnalysisSeconds * sampleRate, mono.getNumSamples());
    auto rate = sampleRate;
    juce::AudioBuffer<float> reduced;
    const juce::AudioBuffer<float>* audio = &mono;
    auto length = numSamples;

    if (reduction >= 2)
    {
        rate = sampleRate / reduction;
        impl->log ("Original sample rate = " + pitchRateText (sampleRate) + "Hz, downsampling to " +
                   pitchRateText (rate) + "Hz for spectral processing.");

        DirtyResampler resampler;
        resampler.setOutputRate (rate, pitchResamplerBlock);
        resampler.setInputRate (sampleRate);

        // Whole output samples only; up to reduction - 1 input samples at the end are left out.
        // Four seconds at 44100 Hz are 176400 samples and give 58800.
        length = numSamples / reduction;
        reduced.setSize (1, length);
        reduced.clear();

        // The resampler reads its input without changing it, so a view of the caller's samples will do.
        auto* source = const_cast<float*> (mono.getReadPointer (0));

        for (int out = 0; out < length; out += pitchResamplerBlock)
        {
            // Input and output advance in step. With a reduction of 3 a full pass turns 3072
            // samples into 1024, and the last pass of those 58800 turns the remaining 1296 into
            // 432. Both buffers are views at an offset, so nothing is copied around the resampler.
            const auto in = out * reduction;
            const auto inputCount = std::min (pitchResamplerBlock * reduction, numSamples - in);
            const auto outputCount = std::min (pitchResamplerBlock, length - out);
            juce::AudioBuffer<float> input (&source, 1, in, inputCount);
            auto* destination = reduced.getWritePointer (0);
            juce::AudioBuffer<float> output (&destination, 1, out, outputCount);
            resampler.process (input, output, outputCount);
        }

        audio = &reduced;
    }

    const juce::dsp::AudioBlock<const float> block (audio->getArrayOfReadPointers(), 1,
                                                    (size_t)audio->getNumSamples());
    // The length goes along separately because without resampling the block spans all the loaded
    // audio, while the pre-analysis covers at most its first four seconds.
    const auto spectrum = impl->stft.spectrogram (block, rate, length);

    if (spectrum.getNumFrames() == 0)
    {
        impl->log ("Error - Couldn't get spectrum for analysis.");
        return false;
    }

    // The lowest bit is set to make both window lengths odd, so that a median has a middle value.
    // At 14700 Hz, 14.36 rounds to 14 and becomes 15 frames, and 16.72 rounds to 17 bins and stays
    // 17.
    const auto medianFrames = roundHalfToEvenInt (rate / 1024.0) | 1;
    const auto medianBins = roundHalfToEvenInt (245760.0 / rate) | 1;
    impl->log ("Performing median filtering with medianFrames = " + juce::String (medianFrames) +
               ", medianBins = " + juce::String (medianBins));

    const auto power = getPowerSpectrogram (spectrum);

    if (power.getNumFrames() == 0)
    {
        impl->log ("Error - Couldn't get processed spectrum for alayisis.");
        return false;
    }

    // Median filtering separates the two kinds of sound: a held tone is steady over time, whereas
    // a hit is brief but spread over many frequencies. Each pass smooths one of them away, and the
    // mask weighs the two outcomes against each other.
    const auto harmonicPower = medianFilter (power, medianFrames, true);
    const auto percussivePower = medianFilter (power, medianBins, false);
    const auto percussiveMask = getSoftMask (harmonicPower, percussivePower);

    // One mask serves both renderings and the flag alone selects the part, so exchanging the flags
    // would turn the level comparison below around.
    const auto harmonic = impl->stft.resynthesise (applyMask (spectrum, percussiveMask, true));
    const auto percussive = impl->stft.resynthesise (applyMask (spectrum, percussiveMask, false));

    if (harmonic.getNumSamples() == 0 || percussive.getNumSamples() == 0)
    {
        impl->log ("Error - Couldn't render spectrum for analysis.");
        return false;
    }

    const auto harmonicLevel = getRms (harmonic);
    const auto percussiveLevel = getRms (percussive);
    impl->log ("   Harmonic level   = " + juce::String (harmonicLevel));
    impl->log ("   Percussive level = " + juce::String (percussiveLevel));

    // The harmonic part may be somewhat weaker and still win: against a percussive level of 0.2 it
    // must exceed 0.15. The comparison is strict, so two silent parts count as not harmonic.
    const auto tonal = harmonicLevel > 0.75f * percussiveLevel;
    impl->log (juce::String ("Pre-analysis determined that sound is ") +
               (tonal ? "harmonic." : "not harmonic."));
    return tonal;
}
} // namespace SvAnalysis
