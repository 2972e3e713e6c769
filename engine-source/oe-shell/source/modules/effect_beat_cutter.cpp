/*
 * Plays a stereo bus back as randomly cut slices that follow a swung tempo grid. process finds
 * where the block lies within a pair of steps, works out the sample at which the next step must be
 * decided, and calls nextSlice there. nextSlice copies the running reader into previous and sets
 * up current; the sample loop then records the input, plays the readers and blends them with the
 * dry signal. Lengths derived from parameters are refreshed in setParameter, except that those
 * needing the sample rate wait for prepare.
 */
#include <modules/effect_beat_cutter.h>

#include <engine/edition.h>
#include <engine/engine_context.h>
#include <engine/random.h>
#include <modules/stereo_effect_block.h>

#include <algorithm>
#include <cmath>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;
using PK = ParameterKind;

/** Countdown meaning "no decision in this block". */
constexpr int32_t noDecision = 9999;

/** Floor division and modulo, so that steps before the reference (a song position below 0)
    still find their beat within the mask. */
inline int64_t floorDivide (int64_t value, int64_t divisor) noexcept
{
    // C++ division truncates towards zero, so a negative value with a remainder comes out one too
    // high: -1 / 4 gives 0 and is corrected to -1. The divisor must be positive.
    const int64_t q = value / divisor;
    return (value % divisor != 0 && value < 0) ? q - 1 : q;
}

inline int64_t floorModulo (int64_t value, int64_t divisor) noexcept
{
    return value - floorDivide (value, divisor) * divisor;
}

/** A random byte taken as a chance 0..255/256, against a probability row. */
inline bool drawn (uint32_t byte, double probability) noexcept
{
    // The byte tops out at 255/256, so a probability of 1 hits every time and 0 not once; 0.25
    // hits for bytes 0 to 63.
    return static_cast<double> (byte & 255u) / 256.0 < clampNormalised (probability);
}
} // namespace

// clang-format off
const Param EffectBeatCutter::table[] = {
    moduleTypeRow ("EffectBeatCutter"),
    effectBypassParam,
    effectModsParam,
    {"Grid", nullptr, 0.0, 6.0, 14.0, 0u, 1, PT::Integer, 0,
     "2|2T|4|4T|8|8T|16|16T|32|32T|64|64T|128|128T|256", nullptr},
    {"Swing", "%", -200.0, 0.5, 200.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Grid Per Beat", nullptr, 1.0, 4.0, 8.0, 0u, 1, PT::Integer, 0, nullptr, nullptr},
    {"Beat Mask", nullptr, 0.0, 77777777.0, 77777777.0, 0u, 1, PT::Integer, 0, nullptr, nullptr},
    {"Can Gate", "%", 0.0, 1.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Gate Length", "%", 0.0, 0.7, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Gate Depth", "%", 0.0, 1.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Gate Filter", "%", -100.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Filter Random", "%", 0.0, 0.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Can Repeat", "%", 0.0, 0.25, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Can Reverse", "%", 0.0, 0.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Reverse Offset", "beats", 0.0, 0.1, 1.0, 0u, 1, PT::Normalized, PK::Decimals2, nullptr, nullptr},
    {"Can Repitch", "%", 0.0, 0.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Smooth", "ms", 0.0, 0.25, 10.0, 0u, 1, PT::Normalized, PK::Decimals1, nullptr, nullptr},
    {"Mix", "%", 0.0, 1.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    endOfParams,
};
// clang-format on

EffectBeatCutter::EffectBeatCutter (void* owner) noexcept
    : Effect (owner), playEdition (getEdition() == Edition::play)
{
    // Entries pair with the table's rows by position, grid being index 3 like gridRow, so a new
    // row means changing table, storage and Row together.
    void* storage[] = {nullptr,    nullptr,     nullptr,        &grid,       &swing,      &gridPerBeat,
                       &beatMask,  &canGate,    &gateLength,    &gateDepth,  &gateFilter, &filterRandom,
                       &canRepeat, &canReverse, &reverseOffset, &canRepitch, &smooth,     &mix};
    bindParameters (table, storage);
}

uint32_t EffectBeatCutter::packMask (int32_t mask) noexcept
{
    auto rest = limitRowInteger (mask, 0, 77777777);
    uint32_t packed = 0;

    // The rightmost digit belongs to beat 7.
    for (int32_t beat = 7; beat >= 0; --beat)
    {
        // Taking digits from the right while beat counts down puts the leftmost at beat 0:
        // 10000000 packs to 1, and 00000001 to 1 << 21.
        auto digit = static_cast<uint32_t> (rest % 10);
        rest /= 10;

        if (digit > 7)
            digit -= 8;

        packed |= digit << (3 * beat);
    }

    return packed;
}

double EffectBeatCutter::gridStepLength (int32_t value) noexcept
{
    static constexpr double lengths[] = {2.0,       4.0 / 3.0,  1.0,        2.0 / 3.0,  0.5,
                                         1.0 / 3.0, 0.25,       1.0 / 6.0,  0.125,      1.0 / 12.0,
                                         0.0625,    1.0 / 24.0, 1.0 / 32.0, 1.0 / 48.0, 1.0 / 64.0};
    return lengths[limitRowInteger (value, 0, 14)];
}

bool EffectBeatCutter::setParameter (int32_t row, const ValueRef& ref)
{
    if (!Effect::setParameter (row, ref))
        return false;

    switch (row)
    {
        case gridRow:
        case swingRow:
            updateStepLengths();
            break;
        case beatMaskRow:
            packedMask = packMask (beatMask);
            break;
        case smoothRow:
            if (context != nullptr)
                updateCrossfade();
            break;
        case mixRow:
            mixRamp.target = unitValue (mix);
            break;
        default:
            break;
    }

    return true;
}

void EffectBeatCutter::updateStepLengths() noexcept
{
    stepLength = gridStepLength (grid);
    // Swing 0 makes the first step 1/3 of a grid step, 0.5 a whole one and 1 makes it 5/3. process
    // gives the second step the rest of the pair, so swing does not shift the pairs.
    firstLength = (1.3333333333333333 * clampNormalised (swing) + 0.3333333333333333) * stepLength;
}

void EffectBeatCutter::updateCrossfade() noexcept
{
    const double samples = static_cast<double> (context->sampleRate) * clampNormalised (smooth) * 0.01;
    // The added 1 keeps the divisor below above zero when Smooth is 0. At 48000 Hz a Smooth of
    // 0.25 gives 120 + 1 samples.
    crossfadeLength = 1 + positionToIndex (samples, 0, 1 << 24);
    crossfadeStep = 1.0f / static_cast<float> (crossfadeLength);
}

void EffectBeatCutter::prepare (EngineContext& engineContext)
{
    Effect::prepare (engineContext);
    const int32_t second = positionToIndex (engineContext.sampleRate, 1, 1 << 20);
    tail.counter = -1;
    tail.length = 3 * second;
    line.setSize (6 * second, 2);
    updateCrossfade();
    current = Player{};
    previous = Player{};
    crossfade = 0.0f;
    gated = gateClosed = false;
}

int32_t EffectBeatCutter::wrap (double position) const noexcept
{
    const auto size = static_cast<double> (line.getSize());

    if (!(size > 0.0) || !std::isfinite (position))
        return 0;

    double r = std::fmod (position, size);

    // fmod keeps the sign, so -2 becomes size - 2. A tiny negative remainder can round up to size
    // itself, which the upper limit below catches.
    if (r < 0.0)
        r += size;

    return positionToIndex (r, 0, line.getSize() - 1);
}

void EffectBeatCutter::wake() noexcept
{
    reference = context->beatPosition;
    current = Player{};
    current.position = line.position;
    current.gain = 1.0f;
    crossfade = 0.0f;
    repeatStart = 0;
    gated = gateClosed = false;
    mixRamp.current = mixRamp.target;
}

void EffectBeatCutter::nextSlice (bool closeGate) noexcept
{
    previous = current;
    crossfade = 1.0f;
    // With gain 1, coefficient 1 and low-pass output the filter is transparent: low works out as
    // the sample just read, to within about 1e-8. Gate Depth in amount therefore changes nothing
    // until the gain drops or a gated slice lowers the coefficient.
    current.gain = 1.0f;
    current.coefficient = 1.0f;
    current.highPass = false;
    current.amount = unitValue (gateDepth);
    current.band[0] = current.band[1] = current.low[0] = current.low[1] = 0.0f;
    gateClosed = false;

    if (bypass != 0)
    {
        current.position = line.position;
        current.step = 2;
        repeatCount = 0;
        return;
    }

    // One draw feeds all four decisions through overlapping bytes (shifts 0, 3, 5 and 7), so they
    // are not independent; the last needs bit 14, the top bit of a 15-bit draw. Closing a gate
    // uses up a draw as well.
    const auto r = playEdition ? static_cast<uint32_t> (drawRandom15()) : drawEngineRandom();

    if (closeGate)
    {
        gateClosed = true;

        // Position and step stay, so the slice runs on under the closed gate. The filter then
        // gives about 0 and play leaves 1 - amount of the sound: silence at depth 1.
        if (gated)
            current.gain = 0.0f;

        return;
    }

    const int32_t perBeat = limitRowInteger (gridPerBeat, 1, 8);
    const int64_t beat = floorDivide (stepNumber, perBeat);
    // stepNumber is the step about to begin. With 4 steps a beat, step 5 lies in beat 1, whose
    // digit sits in bits 3..5.
    uint32_t allowed = (packedMask >> (3 * floorModulo (beat, 8))) & 7u;
    const double samplesPerBeat = context->samplesPerBeat;
    // With one step a beat every step would be a first step and could not repeat, so the rule
    // needs at least two.
    const bool firstOfBeat = perBeat >= 2 && floorModulo (stepNumber, perBeat) == 0;
    const bool silentForABeat =
        static_cast<double> (tail.counter) < static_cast<double> (tail.length) - samplesPerBeat;

    if (firstOfBeat || silentForABeat)
        allowed &= playEdition ? static_cast<uint32_t> (mayGate) : ~static_cast<uint32_t> (mayRepeat);

    const int32_t start = wrap (static_cast<double> (line.position) - 2.0);
    current.position = start;
    current.step = 2;

    gated = (allowed & mayGate) != 0 && drawn (r, canGate);

    if (gated)
    {
        // 0..2 from either generator.
        const double u = playEdition
                             ? static_cast<double> (drawRandom15()) / 16383.5
                             : static_cast<double> (drawEngineRandom() & 0x7fffffffu) * (1.0 / 1073741824.0);
        const double g = clampNormalised (gateFilter);
        // Filter Random spreads v from g towards its mirror about 0.5: with g = 0.2 and full
        // randomness, u = 0, 1 and 2 give 0.2, 0.5 and 0.8. At g = 0.5 it does nothing.
        const double v = g + clampNormalised (filterRandom) * (0.5 - g) * u;
        current.highPass = v > 0.5;
        // The low-pass runs from about 59 Hz at v = 0 to 23.9 kHz at 0.5, the high-pass from about
        // 32 Hz just above 0.5 to 13.1 kHz at 1, so the middle of the row filters least.
        const double x = std::exp (current.highPass ? 12.0 * v - 2.52 : 12.0 * v + 4.08) *
                         static_cast<double> (context->samplePeriod);
        current.coefficient = x > 0.25 ? 1.0f : static_cast<float> ((6.2831855 - 9.8 * x) * x);
    }

    const bool repeats = (allowed & mayRepeat) != 0 && drawn (r >> 3, canRepeat);

    // repeatStart stays at the last slice that was not a repeat, so a run of repeats goes back to
    // the same material.
    if (repeats)
    {
        // Odd repeats read one float off, which exchanges left and right.
        current.position =
            playEdition ? previous.position
                        : wrap (static_cast<double> (repeatStart) - static_cast<double> (repeatCount & 1u));
        ++repeatCount;
    }
    else
    {
        repeatStart = start;
        repeatCount = 0;
    }

    if ((allowed & mayReverseOrRepitch) == 0)
        return;

    const bool reverses = drawn (r >> 5, canReverse);

    if (reverses)
    {
        // Higher indices are older, so the offset moves the start into the past and step -2 walks
        // on from there. At 24000 samples a beat, 0.1 beats are 2400 frames, or 4800 floats.
        current.step = -2;
        const double offset = 2.0 * std::trunc (clampNormalised (reverseOffset) * samplesPerBeat);
        current.position = wrap (static_cast<double> (current.position) + offset);
    }

    if (drawn (r >> 7, canRepitch))
    {
        const int32_t speed = ((r & 0x80u) != 0 && (repeats || reverses)) ? 4 : 1;
        current.step = current.step < 0 ? -speed : speed;

        // A forward double-speed slice starts two grid steps back, so that it cannot overtake
        // the present within any step of a pair (a swung step lasts up to five thirds of one).
        if (current.step == 4)
            current.position = wrap (static_cast<double> (line.position) +
                                     2.0 * std::trunc (2.0 * stepLength * samplesPerBeat));
    }
}

void EffectBeatCutter::play (Player& player, float& left, float& right) noexcept
{
    const float* samples = line.getData();
    float io[2] = {samples[player.position], samples[player.position + 1]};

    for (int c = 0; c < 2; ++c)
    {
        const float read = io[c];
        const float hp = player.gain * read - player.band[c] - player.low[c];
        player.band[c] += player.coefficient * hp + 1.0e-8f;
        player.low[c] += player.coefficient * player.band[c];
        io[c] = read + player.amount * ((player.highPass ? hp : player.low[c]) - read);
    }

    left = io[0];
    right = io[1];
    // A step is at most 4 floats and the line at least 6, so a single correction brings the
    // position back into range.
    player.position -= player.step;
    const int32_t size = line.getSize();

    if (player.position < 0)
        player.position += size;
    else if (player.position >= size)
        player.position -= size;
}

void EffectBeatCutter::process (AudioBus& bus, int32_t frames)
{
    bool restart = false;
    const int32_t n = startStereoBlock (*this, tail, bus, frames, restart);

    if (n == 0 || line.getData() == nullptr)
        return;

    if (restart)
        wake();

    // The grid counts from the anchor, else from the bar the host plays in; a stopped host
    // leaves it where it was.
    const auto& engineContext = *context;
    const double song = engineContext.beatPosition;
    const double anchor = engineContext.scriptBarStart;

    if (anchor >= 0.0 && anchor <= song)
        reference = anchor;
    else if (engineContext.playing != 0)
        reference = engineContext.barStart;

    double p = song < reference ? song : song - reference;

    if (!std::isfinite (p))
        p = 0.0;

    const double pair = 2.0 * stepLength;
    // The clamp keeps stepNumber within int64_t. With grid 0.25, swing 0.5 and p = 1.3, pair is
    // 0.5, q is 2 and x is 0.3; the second step is running, so x becomes 0.05 and stepNumber 6.
    const double q = std::clamp (std::floor (p / pair), -4.0e15, 4.0e15);
    double x = p - q * pair;
    double length = firstLength;
    stepNumber = 2 * static_cast<int64_t> (q) + 1;

    if (x >= firstLength)
    {
        stepNumber += 1;
        x -= firstLength;
        length = pair - firstLength;
    }

    // A block that starts on a step boundary can land a rounding error short of it, which would
    // take the slice just begun for the end of the last one and close its gate at once: less
    // than half a sample before the boundary counts as the next step.
    if ((length - x) * engineContext.samplesPerBeat < 0.5)
    {
        const bool wasFirst = (stepNumber & 1) != 0;
        stepNumber += 1;
        x = 0.0;
        length = wasFirst ? pair - firstLength : firstLength;
    }

    // Deciding one cross-fade early lets the new slice be fully in when its step begins: 2400
    // samples left and a fade of 121 give sample 2279. A negative result means that moment has
    // already passed.
    const double untilDecision =
        std::trunc ((length - x) * engineContext.samplesPerBeat) - static_cast<double> (crossfadeLength);
    int32_t due = untilDecision >= 0.0 && untilDecision < noDecision ? static_cast<int32_t> (untilDecision)
                                                                     : noDecision;

    if (!(anchor == lastAnchor))
    {
        lastAnchor = anchor;

        if (anchor >= 0.0)
            due = 0;
    }

    // Tested once a block, so gates close at block starts. The fade must be over because a slice
    // chosen early fades in while x still measures the old step. Close to the next decision the
    // gate stays open, as its own fade would be cut off.
    if (!gateClosed && x / length > clampNormalised (gateLength) && due > crossfadeLength &&
        crossfade <= 0.0f)
        nextSlice (true);

    mixRamp.start (minuteFactor);
    float* left = bus.channelPointers[0];
    float* right = bus.channelPointers[1];

    for (int32_t i = 0; i < n; ++i)
    {
        if (i == due)
            nextSlice (false);

        // Right goes first because writes run downwards, which leaves left at the lower index. The
        // input is recorded before the output replaces it, so slices do not feed back.
        line.push (right[i]);
        line.push (left[i]);
        float l, r;
        play (current, l, r);

        if (crossfade > 0.0f)
        {
            float pl, pr;
            play (previous, pl, pr);
            crossfade = std::max (crossfade - crossfadeStep, 0.0f);
            const float w = (3.0f - 2.0f * crossfade) * crossfade * crossfade;
            l += w * (pl - l);
            r += w * (pr - r);
        }

        mixRamp.current += mixRamp.step;
        left[i] += mixRamp.current * (l - left[i]);
        right[i] += mixRamp.current * (r - right[i]);
    }

    bus.usedMask |= 3u;
}

} // namespace OndrelEngine
