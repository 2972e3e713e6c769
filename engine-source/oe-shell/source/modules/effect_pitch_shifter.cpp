/*
 * Shifts pitch with a phase vocoder followed by resampling. process feeds windowed input,
 * decimated where needed, into staggered analysis slots; each full slot becomes magnitudes and
 * phases, and the newest three frames are kept. Synthesis slots rebuild frames from them with
 * continuous phases, and process reads their overlapped sum at a variable rate, which sets the
 * pitch, then mixes it with the dry signal. Formant shaping and pitch correction run only in the
 * full edition. prepare must run first, as rates, bin limits and slot positions are derived there.
 */
#include <modules/effect_pitch_shifter.h>

#include <modules/effect_side_input.h>
#include <modules/stereo_effect_block.h>

#include <engine/audio/mix_gains.h>
#include <engine/dsp/fft_holder.h>
#include <engine/edition.h>
#include <engine/engine_context.h>
#include <engine/instrument.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;
using PK = ParameterKind;

/** ln 2 / 12: a semitone as a natural logarithm of the ratio. */
constexpr float semitone = 0.057762265f;
constexpr double semitoneDouble = 0.0577622652053833;
constexpr float pi = 3.14159265f;
constexpr float twoPi = 6.28318531f;
/** 1 / sqrt (6 × 1024): the analysis and synthesis windows over four overlaps and the inverse
    transform's factor 1024 then multiply to 1. */
constexpr float windowScale = 0.01275776f;

// Used for both the allocation and ArrayDeleter; aligned new and delete must be given the same
// alignment.
constexpr std::align_val_t arrayAlignment{64};
} // namespace

// clang-format off
// The rows both editions list first.
#define OE_PITCH_SHIFTER_SHARED_ROWS                                                                  \
    moduleTypeRow ("EffectPitchShifter"),                                                             \
    effectBypassParam,                                                                                \
    effectModsParam,                                                                                  \
    {"Shift L", "semi", -12.0, 0.5, 12.0, 0u, 1, PT::Normalized, PK::Decimals2, nullptr, nullptr},    \
    {"Shift R", "semi", -12.0, 0.5, 12.0, 0u, 1, PT::Normalized, PK::Decimals2, nullptr, nullptr},    \
    {"Link L+R", nullptr, 0.0, 1.0, 1.0, 0u, 1, PT::Integer, PK::Switch, "Off|On", nullptr},          \
    {"Freeze", nullptr, 0.0, 0.0, 1.0, 0u, 1, PT::Integer, PK::Switch, "Off|On", nullptr},            \
    {"Range", nullptr, 0.0, 0.0, 3.0, 0u, 1, PT::Integer, 0, "20 kHz|10 kHz|7 kHz|5 kHz", nullptr},   \
    {"Dry", "dB", -100.0, 0.0, 0.0, 0u, 1, PT::Normalized, PK::Fader, nullptr, nullptr},              \
    {"Wet", "dB", -100.0, 1.0, 0.0, 0u, 1, PT::Normalized, PK::Fader, nullptr, nullptr},              \
    {"Mix", "%", 0.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr}

// "Scale Correction" is one row with twelve integers, one per pitch class. All of them start at 1,
// which updateScale treats as no correction.
const Param EffectPitchShifter::table[] = {
    OE_PITCH_SHIFTER_SHARED_ROWS,
    {"Formant Shift", "semi", -24.0, 0.5, 24.0, 0u, 1, PT::Normalized, PK::Decimals2, nullptr, nullptr},
    {"Formant Tracking", "%", 0.0, 1.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Tuning Correction", "%", 0.0, 0.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Scale Correction", nullptr, 0.0, 1.0, 1.0, 0u, 12, PT::Integer, 0, nullptr, nullptr},
    {"Correction Speed", "%", 0.0, 0.75, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    endOfParams,
};

// The shared rows come first here too, so their row numbers agree in both tables and setParameter
// can serve both with one switch.
const Param EffectPitchShifter::playTable[] = {
    OE_PITCH_SHIFTER_SHARED_ROWS,
    {"Test", nullptr, 0.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::Decimals2, nullptr, nullptr},
    endOfParams,
};

#undef OE_PITCH_SHIFTER_SHARED_ROWS
// clang-format on

void EffectPitchShifter::ArrayDeleter::operator() (float* p) const noexcept
{
    ::operator delete[] (p, arrayAlignment);
}

EffectPitchShifter::EffectPitchShifter (void* parentObject) noexcept
    : Effect (parentObject), playEdition (getEdition() == Edition::play)
{
    instrument = owningInstrument (*this);

    // A failed allocation of the transform or of the arrays leaves a null pointer. process then
    // returns at once and leaves the bus as it was.
    try
    {
        fft = std::make_unique<FftHolder> (frameSize);
    }
    catch (const std::bad_alloc&)
    {
        fft.reset();
    }

    memory.reset (
        static_cast<float*> (::operator new[] (sizeof (float) * arrayFloats, arrayAlignment, std::nothrow)));

    // The order must match table. scale is passed as an array because its row has twelve values.
    void* storage[] = {nullptr,
                       nullptr,
                       nullptr,
                       &shiftLeft,
                       &shiftRight,
                       &link,
                       &freeze,
                       &range,
                       &dry,
                       &wet,
                       &mix,
                       &formantShift,
                       &formantTracking,
                       &tuningCorrection,
                       scale,
                       &correctionSpeed};
    void* playStorage[] = {nullptr, nullptr, nullptr, &shiftLeft, &shiftRight, &link,
                           &freeze, &range,  &dry,    &wet,       &mix,        &test};

    if (playEdition)
        bindParameters (playTable, playStorage);
    else
        bindParameters (table, storage);

    if (memory != nullptr)
    {
        float* p = memory.get();
        std::fill_n (p, arrayFloats, 0.0f);
        // One block holds everything: the window, then the synthesis phases with left at even and
        // right at odd indices, then the 32 frame buffers.
        window = p;
        synthesisPhases = p + frameSize;

        // The window is applied once on input and once on output. The squares of (1 - cos) over
        // four overlaps add up to 6, and 6 / 6144 × 1024 gives 1.
        for (int i = 0; i < frameSize; ++i)
            window[i] = (1.0f - std::cos (twoPi * static_cast<float> (i) / frameSize)) * windowScale;

        // Frame buffers: per analysis slot four (two inputs, two spectra), then per analysis slot
        // two magnitude/phase arrays, then each channel's four synthesis frames.
        float* frames = p + 2 * frameSize;
        auto frame = [frames] (int index) { return frames + index * frameSize; };

        for (int s = 0; s < overlaps; ++s)
        {
            for (int c = 0; c < 2; ++c)
            {
                // Indices 0 to 15 are inputs and spectra, 16 to 23 magnitude/phase arrays, 24 to
                // 31 synthesis frames. Slot 3 of the right channel gets 13, 15, 23 and 31.
                analysis[s].input[c] = frame (4 * s + c);
                analysis[s].spectrum[c] = frame (4 * s + 2 + c);
                analysis[s].polar[c] = frame (16 + 2 * s + c);
                channels[c].slots[s].frame = frame (24 + 4 * c + s);
            }
        }
    }

    std::fill (std::begin (scaleOffsets), std::end (scaleOffsets), 0.0f);
    allowedNotes = 12;
}

EffectPitchShifter::~EffectPitchShifter()
{
    freeTexts();
}

//==============================================================================
bool EffectPitchShifter::setParameter (int32_t row, const ValueRef& ref)
{
    if (!Effect::setParameter (row, ref))
        return false;

    // Rows without a case need no derived value, since the code that uses them reads the member
    // directly.
    switch (row)
    {
        case shiftLeftRow:
            updateShift (0);

            // With the link on, the right shift is an offset on top of the left one, so it has to
            // be worked out again too.
            if (limitRowInteger (link, 0, 1) == 1)
                updateShift (1);
            break;
        case shiftRightRow:
        case linkRow:
            updateShift (1);
            break;
        case freezeRow:
            // A count of 1 makes just the next frame of each channel restart from the analysed
            // phases, as the carried ones belong to the frozen sound.
            if (limitRowInteger (freeze, 0, 1) == 0)
                channels[0].resetCounter = channels[1].resetCounter = 1;
            break;
        case rangeRow:
            updateRange();
            break;
        case dryRow:
        case wetRow:
            updateGains();
            break;
        case mixRow:
            // wetFactor is filled in through the second argument, so this has to run before
            // updateGains.
            dryFactor = mixGains (unitValue (mix), wetFactor);
            updateGains();
            break;
        case scaleCorrectionRow:
            // updateCorrectionActive reads the note count that updateScale sets, so the order
            // matters.
            updateScale();
            updateCorrectionActive();
            break;
        case correctionSpeedRow:
        {
            const float speed = unitValue (correctionSpeed);
            // The fourth power gives fine control at slow speeds: 0.75 becomes about 0.32 of the
            // remaining gap per synthesis frame, and 1 closes it at once.
            speedFactor = speed * speed * speed * speed;
            updateCorrectionActive();
            break;
        }
        case tuningCorrectionRow:
            updateCorrectionActive();
            break;
        default:
            break;
    }

    return true;
}

void EffectPitchShifter::updateGains() noexcept
{
    const float d = unitValue (dry);
    const float w = unitValue (wet);
    // Square-law fader: a row value of 0.5 gives a gain of 0.25, about -12 dB, before the mix
    // factor.
    dryGain.target = d * d * dryFactor;
    wetGain.target = w * w * wetFactor;
}

void EffectPitchShifter::updateScale() noexcept
{
    bool allowed[12];
    allowedNotes = 0;

    for (int i = 0; i < 12; ++i)
    {
        allowed[i] = limitRowInteger (scale[i], 0, 1) == 1;
        allowedNotes += allowed[i] ? 1 : 0;
    }

    for (int i = 0; i < 12; ++i)
    {
        scaleOffsets[i] = 0.0f;

        // No note or all twelve allowed means no scale, so the offsets stay zero. With only 0, 4
        // and 7 allowed, note 2 moves by -2 (a tie) and note 6 by +1.
        if (allowedNotes == 0 || allowedNotes == 12 || allowed[i])
            continue;

        // The lower neighbour is tried first, so it wins a tie.
        for (int s = 1; s < 12; ++s)
        {
            if (allowed[(i - s + 12) % 12])
            {
                scaleOffsets[i] = static_cast<float> (-s);
                break;
            }

            if (allowed[(i + s) % 12])
            {
                scaleOffsets[i] = static_cast<float> (s);
                break;
            }
        }
    }
}

void EffectPitchShifter::updateCorrectionActive() noexcept
{
    // The remainder excludes both 0 and 12 allowed notes. At a speed near zero the multiplier
    // would hardly move, so correction counts as off.
    correctionActive = (clampNormalised (tuningCorrection) > 0.001 || allowedNotes % 12 != 0) &&
                       clampNormalised (correctionSpeed) > 0.001;
}

void EffectPitchShifter::updateRange() noexcept
{
    if (context == nullptr)
        return;

    // Counts whole multiples of 44 kHz: 48 kHz gives 1 and 96 kHz gives 2. Range 1 at 96 kHz then
    // decimates by 3, for an analysis rate of 32 kHz.
    const double fromRate =
        std::floor (std::clamp (static_cast<double> (context->sampleRate) / 44000.0, 0.0, 60.0));
    decimation = std::max (1, limitRowInteger (range, 0, 3) + static_cast<int32_t> (fromRate));
    // The cutoff is half the decimated rate, as a fraction of the full rate. The right filter
    // takes over the same coefficients.
    channels[0].crossover.setCutoff (0.5f / static_cast<float> (decimation));
    channels[1].crossover.copyCoefficients (channels[0].crossover);
    // Stream rates depend on the decimation, so both shifts must be refreshed after it changes.
    updateShift (0);
    updateShift (1);
}

void EffectPitchShifter::updateShift (int channel) noexcept
{
    if (context == nullptr)
        return;

    const float left = 24.0f * unitValue (shiftLeft) - 12.0f;
    float shift = left;

    // Linked, a left shift of +3 and a right row of +2 make the right channel +5; unlinked, it is
    // +2.
    if (channel == 1)
        shift = limitRowInteger (link, 0, 1) == 1 ? left + 24.0f * unitValue (shiftRight) - 12.0f
                                                  : 24.0f * unitValue (shiftRight) - 12.0f;

    auto& ch = channels[channel];
    const float ratio = std::exp (shift * semitone);
    ch.shift = shift;
    // Stream samples consumed per output sample: an octave up without decimation reads two for
    // each one written.
    ch.streamRate = ratio / static_cast<float> (decimation);

    // Above this many bins the shifted stream would pass 44 kHz.
    const double bins = 4.5056e7 / (static_cast<double> (context->sampleRate) * ratio);
    // The limit is an array index with two floats per bin, hence even. At 48 kHz, an octave up
    // allows 469 bins and a limit of 938; without a shift the whole frame is used.
    ch.binLimit = bins < 512.0 ? 2 * static_cast<int32_t> (std::max (bins, 0.0)) : frameSize;
}

double EffectPitchShifter::tuningOctaves() const noexcept
{
    if (instrument == nullptr)
        return 0.0;

    const double t = instrument->getTuneOctaves();
    // A non-finite tuning counts as none, so that it can't spread into the note grid of
    // correctPitch.
    return std::isfinite (t) ? t : 0.0;
}

//==============================================================================
void EffectPitchShifter::prepare (EngineContext& engineContext)
{
    Effect::prepare (engineContext);
    tail.counter = -1;
    tail.length = tailLength;

    instrument = owningInstrument (*this);

    // Needs the context, so it comes after the base class's prepare.
    updateRange();
    // With 1, the first input sample after this is already passed on to the analysis.
    countdown = 1;

    for (auto& ch : channels)
    {
        ch.crossover.clearState();
        ch.resetCounter = resetFrames();
        ch.readPosition = 0.0f;
        std::fill (std::begin (ch.history), std::end (ch.history), 0.0f);
        ch.multiplier = 1.0f;

        // The slots start one hop apart, so one of them wraps per hop and their windows overlap
        // evenly. Slot 0 is nearest its end and wraps first.
        for (int s = 0; s < overlaps; ++s)
            ch.slots[s].position = (overlaps - 1 - s) * hopSize;
    }

    for (int s = 0; s < overlaps; ++s)
        analysis[s].fill = (overlaps - 1 - s) * hopSize;

    // Clears from the phases to the end of the block; the window lies before them and keeps its
    // values.
    if (memory != nullptr)
        std::fill (synthesisPhases, memory.get() + arrayFloats, 0.0f);

    oldest = previous = newest = 0;
}

//==============================================================================
void EffectPitchShifter::feedAnalysis (float left, float right) noexcept
{
    // Each sample goes into every slot at that slot's own window position. As the slots are
    // staggered, one transform falls due per hop.
    for (auto& slot : analysis)
    {
        const float w = window[slot.fill];
        slot.input[0][slot.fill] = w * left;
        slot.input[1][slot.fill] = w * right;

        if (++slot.fill >= frameSize)
            analyseFrame (slot);
    }
}

void EffectPitchShifter::analyseFrame (AnalysisSlot& slot) noexcept
{
    // Only the indices rotate; the frames stay in place. synthesiseFrame reads the three newest
    // analyses through them, so this precedes the work on the new frame.
    const auto index = static_cast<int32_t> (&slot - analysis);
    oldest = previous;
    previous = newest;
    newest = index;
    slot.fill = 0;

    for (int c = 0; c < 2; ++c)
    {
        // The filled buffer becomes the spectrum and is transformed in place. The old spectrum
        // buffer takes the next input, which overwrites all of it.
        std::swap (slot.input[c], slot.spectrum[c]);
        float* spectrum = slot.spectrum[c];
        float* polar = slot.polar[c];
        fft->forward (spectrum);
        polar[0] = spectrum[0];
        polar[1] = 0.0f;

        // the phases as e^(−iωt) gives them, whichever sign the edition's transform keeps
        const float imaginarySign = fft->isConjugated() ? -1.0f : 1.0f;

        for (int k = 1; k < numBins; ++k)
        {
            const float re = spectrum[2 * k];
            const float im = imaginarySign * spectrum[2 * k + 1];
            polar[2 * k] = std::sqrt (re * re + im * im);
            polar[2 * k + 1] = std::atan2 (im, re);
        }
    }

    // Runs once the polar data is complete and changes magnitudes only, so later peak picking sees
    // the shaped spectrum.
    if (!playEdition)
        shapeFormants();
}

void EffectPitchShifter::shapeFormants() noexcept
{
    const auto shiftRow = unitValue (formantShift);
    const auto tracking = unitValue (formantTracking);

    if (tracking >= 0.999f && shiftRow >= 0.499f && shiftRow <= 0.501f)
        return;

    // The row spans ±2 octaves as a logarithm: 0 gives a factor of 4, 0.5 gives 1 and 1 gives a
    // quarter.
    const float cf = 1.3862944f - 2.7725887f * shiftRow;
    const float d = 1.0f - tracking;
    float h[2];

    // h is where each bin looks up the envelope. An octave up with zero tracking gives h = 2: bin
    // 100 takes the envelope of bin 200 and, once resampled, sounds where bin 200 was. Full
    // tracking drops the pitch term, so formants move with the pitch.
    for (int c = 0; c < 2; ++c)
        h[c] = std::exp ((std::log (channels[c].multiplier) + channels[c].shift * semitone) * d + cf);

    if (std::abs (h[0] - 1.0f) <= 0.001f && std::abs (h[1] - 1.0f) <= 0.001f)
        return;

    // The envelope of both channels: a one-pole smoother run down from the top bin over the
    // magnitudes weighted by their bin number, then up again over the result.
    const float* left = analysis[newest].polar[0];
    const float* right = analysis[newest].polar[1];
    // Stronger decimation makes bins narrower, so the smoother has to reach across more of them.
    const float coefficient = 0.4f / static_cast<float> (decimation);
    float* e = envelope;
    // The small constant here and in the loop keeps the envelope above zero, because it is a
    // divisor below.
    e[numBins - 1] = std::abs (left[2 * (numBins - 1)]) + std::abs (right[2 * (numBins - 1)]) + 1.0e-8f;

    for (int k = numBins - 2; k >= 1; --k)
    {
        const float x = static_cast<float> (k) * (std::abs (left[2 * k]) + std::abs (right[2 * k])) + 1.0e-8f;
        e[k] = e[k + 1] + (x - e[k + 1]) * coefficient;
    }

    // An h below 1 can make a low bin look up bin 0, which the loops don't fill.
    e[0] = e[1];

    for (int k = 2; k < numBins; ++k)
        e[k] = e[k - 1] + (e[k] - e[k - 1]) * coefficient;

    for (int c = 0; c < 2; ++c)
    {
        if (std::abs (h[c] - 1.0f) <= 0.001f)
            continue;

        // Each bin takes the envelope found at h times its frequency in place of its own; the
        // source position walks in 16.16 fixed point.
        float* polar = analysis[newest].polar[c];
        const auto step = static_cast<int64_t> (static_cast<double> (h[c]) * 65536.0);
        int64_t p = step;
        float a = 1.0f;
        int b = 1;

        for (; b < numBins && (p >> 16) < numBins; ++b, p += step)
        {
            const auto source = static_cast<int> (p >> 16);

            // While the source is the bin itself, the previous ratio is kept, which is 1 until the
            // first differing bin.
            if (source != b)
                a = e[source] / e[b];

            polar[2 * b] *= a;
        }

        // Past the top of the envelope the last ratio goes on. With 512 bins and h = 2, bins from
        // 256 up use the ratio of bin 255.
        for (; b < numBins; ++b)
            polar[2 * b] *= a;
    }
}

//==============================================================================
void EffectPitchShifter::synthesiseFrame (SynthesisSlot& slot, int channel) noexcept
{
    auto& ch = channels[channel];
    // The slot starts a new frame; nextStreamSample applies the output window as it reads it.
    slot.position = 0;
    float* out = slot.frame;
    const float* m0 = analysis[newest].polar[channel];
    const float* m1 = analysis[previous].polar[channel];
    const float* m2 = analysis[oldest].polar[channel];
    const int32_t limit = std::clamp (ch.binLimit, 0, frameSize);
    // The flag is taken before the halving, so a counter of 1 still resets one frame, and 16
    // resets five: 16, 8, 4, 2, 1.
    const bool resetFrame = ch.resetCounter != 0;
    ch.resetCounter /= 2;

    if (playEdition)
    {
        synthesiseOlderFrame (out, channel, resetFrame, limit);
        ch.multiplier = 1.0f;
        std::fill (out + limit, out + frameSize, 0.0f);
        fft->inverseUnscaled (out);
        return;
    }

    int32_t numPeaks = 0;

    // On a plateau the last bin counts as the peak: 1, 3, 3, 1 gives the second 3. Silence has no
    // peak, as 0 > 0 fails. The bounds keep both neighbours inside the limit.
    for (int32_t i = 2; i < limit - 2; i += 2)
        if (m0[i] >= m0[i - 2] && m0[i] > m0[i + 2])
            peaks[numPeaks++] = i;

    if (numPeaks == 0 || limit <= 4)
    {
        // Without a peak there are no regions to carry phases for, so the analysed spectrum is
        // used as it is, without formant shaping.
        std::copy_n (analysis[newest].spectrum[channel], limit, out);
        ch.multiplier = 1.0f;
    }
    else
    {
        out[0] = m0[0];
        out[1] = 0.0f;

        if (correctionActive)
            correctPitch (channel, numPeaks);
        else
            ch.multiplier = 1.0f;

        // Each peak owns the bins up to half-way to the next one; a region whose peak has just
        // risen (or every region of a reset frame) restarts from the analysed phases, the others
        // advance their phases by the analysis' phase step.
        float* phases = synthesisPhases + channel;
        // the synthesised bins go back in the sign of the edition's transform
        const float imaginarySign = fft->isConjugated() ? -1.0f : 1.0f;
        int32_t start = 2;

        for (int32_t r = 0; r < numPeaks; ++r)
        {
            // Averages the two peak indices and rounds down to an even one: 20 and 30 give 24, so
            // bin 12 already belongs to the upper peak. The last region runs to the limit.
            const int32_t end = r + 1 < numPeaks ? (peaks[r] + peaks[r + 1]) / 4 * 2 : limit;
            const int32_t peak = peaks[r];
            // Compares the peak's bin over three analyses: under 32 % two frames ago, about 10 dB
            // lower, and still rising.
            const bool onset = m2[peak] < 0.32f * m0[peak] && m1[peak] < m0[peak];

            for (int32_t i = start; i < end; i += 2)
            {
                float phi = m0[i + 1];

                // The lowest possible sum is -3π, so adding two turns keeps the argument of fmod
                // positive. When a fast stream renders one analysis twice, the phase still moves
                // on by a hop's step, so partials stay continuous.
                if (!(resetFrame || onset))
                    phi = std::fmod (phi + phases[i] - m1[i + 1] + 2.0f * twoPi, twoPi);

                phases[i] = phi;
                out[i] = m0[i] * std::cos (phi);
                out[i + 1] = imaginarySign * m0[i] * std::sin (phi);
            }

            start = std::max (start, end);
        }
    }

    // Frames are reused, so bins above the limit would otherwise keep samples of the last one. The
    // missing inverse scale is part of the window.
    std::fill (out + limit, out + frameSize, 0.0f);
    fft->inverseUnscaled (out);
}

void EffectPitchShifter::synthesiseOlderFrame (float* out, int channel, bool resetFrame,
                                               int32_t limit) noexcept
{
    const float* m0 = analysis[newest].polar[channel];
    const float* m1 = analysis[previous].polar[channel];
    float* phases = synthesisPhases + channel;
    // the synthesised bins go back in the sign of the edition's transform
    const float imaginarySign = fft->isConjugated() ? -1.0f : 1.0f;
    const auto write = [&] (int32_t i, float phi)
    {
        out[i] = m0[i] * std::cos (phi);
        out[i + 1] = imaginarySign * m0[i] * std::sin (phi);
    };

    // With a limit of 0 the caller's fill clears these two values as well.
    if (limit >= 2)
    {
        out[0] = m0[0];
        out[1] = 0.0f;
    }

    // A reset frame sounds every bin at its analysed phase; after it only the bins louder than
    // both neighbours sound, at the phase the bin has carried so far. Every bin's phase moves on
    // by the analysis' phase step, so a bin that becomes a peak later fits the ones before it.
    for (int32_t i = 2; i < limit; i += 2)
    {
        const float step = m0[i + 1] - m1[i + 1];

        if (resetFrame)
        {
            write (i, m0[i + 1]);
            // Here the stored phase is the one for the next frame, whereas synthesiseFrame stores
            // the phase it has just written.
            phases[i] = std::fmod (m0[i + 1] + step + 2.0f * twoPi, twoPi);
            continue;
        }

        // Both comparisons are strict, so a plateau gives no peak; the first test keeps the upper
        // neighbour inside the limit.
        const bool peak = i + 2 < limit && m0[i] > m0[i - 2] && m0[i] > m0[i + 2];

        if (peak)
            write (i, phases[i]);
        else
            out[i] = out[i + 1] = 0.0f;

        phases[i] = std::fmod (phases[i] + step + 2.0f * twoPi, twoPi);
    }
}

void EffectPitchShifter::correctPitch (int channel, int32_t numPeaks) noexcept
{
    auto& ch = channels[channel];
    const float* m0 = analysis[newest].polar[channel];
    const float* m1 = analysis[previous].polar[channel];

    // The strongest of the first twenty peaks, its frequency refined from the phase step between
    // the last two analyses (a hop advances bin k by k quarter turns).
    int32_t f = peaks[0];
    float strongest = m0[f];

    // Peaks are in ascending order, so the first twenty are the lowest. Equal magnitudes keep the
    // lower one.
    for (int32_t j = 1; j < std::min (numPeaks, 20); ++j)
    {
        if (m0[peaks[j]] > strongest)
        {
            f = peaks[j];
            strongest = m0[f];
        }
    }

    const auto k = static_cast<float> (f / 2);
    // A quarter turn beyond the expected advance is one bin. For k = 10 and an extra π/4,
    // deviation is 3π/4 and t becomes 10.5.
    const float deviation = std::fmod (m1[f + 1] + k * (0.5f * pi) - m0[f + 1] + pi, twoPi);
    // std::max returns its first argument when that is NaN, so the check below still sees it. The
    // floor of 0.5 keeps the logarithm defined.
    float t = std::max (k - (deviation - pi) * (2.0f / pi), 0.5f);

    // Phases of a non-finite input leave the correction where it is.
    if (!std::isfinite (t))
        return;

    // A lower peak of at least 1 % may be a fundamental below the strongest partial: try the
    // divisors whose partials below the strongest one hold the most energy.
    int32_t o = f;

    // The search ends at f at the latest, so o equals f when no lower peak is strong enough.
    for (int32_t j = 0; j < numPeaks; ++j)
    {
        if (m0[peaks[j]] >= 0.01f * strongest)
        {
            o = peaks[j];
            break;
        }
    }

    if (o < f)
    {
        // o is a two-floats-per-bin index, so 2t / (o - 1) is slightly above the ratio of the
        // bins. Strongest at bin 30 and lowest at bin 10 give 60 / 19, so divisors 2 and 3 are
        // tried.
        const int32_t n = std::min (static_cast<int32_t> (2.0f * t / static_cast<float> (o - 1)), 20);
        // A divisor must beat 1 % of the strongest peak to count at all; otherwise t stays
        // undivided.
        float best = 0.01f * strongest;
        int32_t divisor = 1;

        for (int32_t l = 2; l <= n; ++l)
        {
            float sum = 0.0f;

            for (int32_t m = 1; m < l; ++m)
            {
                // For t = 30 and l = 3 this adds up bins 10, 11, 20 and 21. The cap leaves room
                // for the bin after it.
                const int32_t bin = std::min (
                    static_cast<int32_t> (static_cast<float> (m) * t / static_cast<float> (l)), numBins - 2);
                sum += m0[2 * bin] + m0[2 * bin + 2];
            }

            // Strictly greater, so equal sums keep the smaller divisor.
            if (sum > best)
            {
                best = sum;
                divisor = l;
            }
        }

        t /= static_cast<float> (divisor);
    }

    // One bin spans the analysis rate (the rate over the decimation) over the frame length.
    const double frequency = static_cast<double> (context->sampleRate) / decimation * t / frameSize;
    // 17.31234 is 12 / ln 2, so notes count in semitones: 440 Hz gives 69.
    const double note = std::log (frequency) * 17.31234 - 36.3763;

    if (!std::isfinite (note))
        return;

    if (meter != nullptr)
    {
        // The meter shows the detected pitch class as a fraction of an octave, before tuning and
        // shift: note 69 gives 9 / 12 = 0.75.
        const double cls = std::fmod (note, 12.0);
        meterValue = (cls < 0.0 ? cls + 12.0 : cls) / 12.0;
    }

    // The note grid follows the instrument's tuning: e - 0.5 is the tuning's offset from the
    // nearest semitone.
    const double grid = 12.0 * tuningOctaves() + 120.5;
    // No tuning gives e = 0.5 and an offset of 0; 0.3 semitones up gives 0.8 and +0.3.
    const double e = grid - std::floor (grid);
    // The shift is included, so correction aims at the note that will sound and not at the one
    // played.
    const double w = note - (e - 0.5) + static_cast<double> (ch.shift);
    // Rounded, not truncated: a low tone shifted far down lies below note 0.
    const double q = std::floor (w + 0.5);
    // fmod keeps the sign of its input: note -1 gives -1, which the next line turns into class 11.
    auto cls = static_cast<int32_t> (std::fmod (q, 12.0));
    cls = cls < 0 ? cls + 12 : cls;
    // Combines the move to an allowed note with the pull to the note's centre. At w = 69.3, full
    // correction and no scale offset the exponent is -0.3 semitones, a factor of about 0.983.
    const auto target = static_cast<float> (std::exp (
        scaleOffsets[cls] * semitoneDouble + (q - w) * clampNormalised (tuningCorrection) * semitoneDouble));
    // Closes only a part of the gap per synthesised frame, so fast pitch jumps are smoothed.
    ch.multiplier += (target - ch.multiplier) * speedFactor;
}

float EffectPitchShifter::nextStreamSample (int channel) noexcept
{
    float sum = 0.0f;

    for (auto& slot : channels[channel].slots)
    {
        // Overlap-add of the staggered frames. A slot that reaches its end is refilled at once, so
        // the next read starts at its position 0.
        sum += window[slot.position] * slot.frame[slot.position];

        if (++slot.position >= frameSize)
            synthesiseFrame (slot, channel);
    }

    return sum;
}

//==============================================================================
void EffectPitchShifter::process (AudioBus& bus, int32_t frames)
{
    const MeterShownAtEnd shown (*this, &meterValue, 1);

    const int32_t n = effectBlockLength (frames);

    if (context == nullptr || n == 0 || bus.channels < 2 || memory == nullptr || fft == nullptr)
        return;

    // The tail rule, except that a frozen shifter keeps sounding: its silent blocks do not count.
    const bool frozen = limitRowInteger (freeze, 0, 1) == 1;
    // A frozen shifter stops the analysis, and the synthesis goes on rendering the last frames;
    // bypass lets the analysis run on.
    const bool analysing = !frozen || bypass != 0;
    // Taken before the counter is refilled below, or the start of a new sound would go unnoticed.
    const bool wasIdle = tail.counter < 0;

    // Signal on either channel refills the tail. The silent block that takes the counter below
    // zero is still rendered; the next one returns early.
    if ((bus.usedMask & 3u) != 0)
        tail.counter = tail.length;
    else if (tail.counter < 0)
        return;
    else if (analysing)
        tail.counter -= n;

    float* left = bus.channelPointers[0];
    float* right = bus.channelPointers[1];

    if (wasIdle)
    {
        dryGain.current = dryGain.target;
        wetGain.current = wetGain.target;
        auto& l = channels[0];
        auto& r = channels[1];

        for (auto& ch : channels)
        {
            ch.resetCounter = resetFrames();
            ch.multiplier = 1.0f;
        }

        // Brings the right channel to the left one's stream position, so both start in step.
        for (int s = 0; s < overlaps; ++s)
            r.slots[s].position = l.slots[s].position;

        r.readPosition = l.readPosition;
    }

    if (analysing)
    {
        if (decimation <= 1)
        {
            for (int32_t i = 0; i < n; ++i)
                feedAnalysis (left[i], right[i]);

            // The filters are not used at this rate; clearing them lets a later change of range
            // start from zero.
            channels[0].crossover.clearState();
            channels[1].crossover.clearState();
        }
        else
        {
            for (int32_t i = 0; i < n; ++i)
            {
                // The filter has to run on every input sample, including those the countdown
                // drops.
                const float lowLeft = channels[0].crossover.tick (left[i] + 1.0e-8f);
                const float lowRight = channels[1].crossover.tick (right[i] + 1.0e-8f);

                // With a decimation of 3 the counter passes 3, 2, 1 and lets every third sample
                // through.
                if (countdown-- <= 1)
                {
                    countdown = decimation;
                    feedAnalysis (0.5f * lowLeft, 0.5f * lowRight);
                }
            }
        }
    }

    dryGain.start (minuteFactor);
    wetGain.start (minuteFactor);

    auto& l = channels[0];
    auto& r = channels[1];
    // Read once per block, so a multiplier changed by a frame synthesised below takes effect in
    // the next block.
    float rates[2] = {l.multiplier * l.streamRate, r.multiplier * r.streamRate};

    // Two channels at one rate are kept on one stream position: a drift (after the rates
    // differed) is pulled in by reading the right channel slightly faster or slower.
    if (rates[0] == rates[1] &&
        (l.readPosition != r.readPosition || l.slots[0].position != r.slots[0].position))
    {
        float d = (static_cast<float> (l.slots[0].position) - l.readPosition) -
                  (static_cast<float> (r.slots[0].position) - r.readPosition);

        // Positions repeat every 1024 samples. Left at 1000 and right at 10 give 990, which really
        // means the right channel is 34 ahead, so d becomes -34.
        if (d > 512.0f)
            d -= 1024.0f;
        else if (d < -512.0f)
            d += 1024.0f;

        // A lead of 100 samples changes the right channel's speed by 2 %. Within a tenth of a
        // sample and at equal slot positions, the read position is simply copied.
        if (std::abs (d) >= 0.1f || l.slots[0].position != r.slots[0].position)
            rates[1] *= 1.0f + 0.0002f * d;
        else
            r.readPosition = l.readPosition;
    }

    float* samples[2] = {left, right};

    for (int32_t i = 0; i < n; ++i)
    {
        dryGain.current += dryGain.step;
        wetGain.current += wetGain.step;

        for (int c = 0; c < 2; ++c)
        {
            auto& ch = channels[c];
            ch.readPosition -= rates[c];

            // Draws as many stream samples as the rate calls for, none or several, and leaves the
            // position above 0 and at most 1.
            while (ch.readPosition <= 0.0f)
            {
                const float s = nextStreamSample (c);
                ch.history[3] = ch.history[2];
                ch.history[2] = ch.history[1];
                ch.history[1] = ch.history[0];
                ch.history[0] = s;
                ch.readPosition += 1.0f;
            }

            // Four-point Lagrange interpolation between the middle two samples, v from the
            // newer of them.
            const float v = ch.readPosition;
            // The weights add up to 1. v = 0 returns history[1], and v = 0.5 gives -0.0625,
            // 0.5625, 0.5625 and -0.0625.
            const float w0 = -v * (v - 1.0f) * (v - 2.0f) * (1.0f / 6.0f);
            const float w1 = (v + 1.0f) * (v - 1.0f) * (v - 2.0f) * 0.5f;
            const float w2 = -(v + 1.0f) * v * (v - 2.0f) * 0.5f;
            const float w3 = (v + 1.0f) * v * (v - 1.0f) * (1.0f / 6.0f);
            const float shifted =
                w0 * ch.history[0] + w1 * ch.history[1] + w2 * ch.history[2] + w3 * ch.history[3];
            // Overwrites the input in place, which is why the whole block is fed to the analysis
            // before this loop.
            samples[c][i] = dryGain.current * samples[c][i] + wetGain.current * shifted;
        }
    }

    bus.usedMask |= 3u;
}

} // namespace OndrelEngine
