#include <engine/modulation/mod_source.h>

#include <engine/engine_context.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace OndrelEngine
{

namespace
{
constexpr double maxCurve = 700.0;
constexpr double minCurve = 1.0e-6;

/** A modulated segment time: times below 0.01 are first spread onto 0.0093..0.01 so that the
    exponential law reaches them, and mapped back the same way afterwards (0 below 0.0093). */
double modulatedTime (double time, float input) noexcept
{
    const double spread = time >= 0.01 ? time : 0.07 * time + 0.0093;
    const double scaled = spread * std::exp (7.45228 * static_cast<double> (input));

    if (scaled >= 0.01)
        return scaled;

    return scaled < 0.0093 ? 0.0 : (scaled - 0.0093) * 14.2857;
}
} // namespace

void ModSourceVoiceState::start (const ModSource& newSource, const EngineContext& engineContext) noexcept
{
    source = &newSource;
    context = &engineContext;
    newSource.engineContext = &engineContext;
    value = 0.0f;
    std::fill (std::begin (inputs), std::end (inputs), 0.0f);
    ignoreSustain = false;
    released = false;
    begin();
}

void ModSourceVoiceState::begin() noexcept
{
    if (source == nullptr)
        return;

    const auto& description = *source;
    seenGeneration = description.generation;
    beats = description.syncToBeats != 0;
    finished = false;
    segment = 0;
    position = 0.0;
    duration = 0.0;
    curveFactor = 0.0;
    curveRate = 0.0;

    if (description.segments == nullptr || description.segmentCount <= 0)
    {
        // Nothing to run: the slot rests at 0.
        segmentStart = target = 0.0;
        value = 0.0f;
        finished = true;
        return;
    }

    double phase = 0.0;

    if (description.startPhase != 0.0)
    {
        // An input on the phase (input 1) moves the start point within -1..1.
        const float phaseInput = inputs[1];
        const double factor = phaseInput >= -1.0f && phaseInput <= 1.0f ? 1.0 + phaseInput : 1.0;
        phase = std::fmod (factor * description.startPhase, 1.0);

        if (phase < 0.0)
            phase += 1.0;

        if (description.cycleLength > 0.0)
            phase *= description.cycleLength;
    }

    if (description.retrigger == 0 && context != nullptr)
    {
        const double songTime =
            beats ? context->beatPosition
                  : static_cast<double> (context->sampleClock.load (std::memory_order_relaxed) -
                                         context->preparedClock) *
                        static_cast<double> (context->samplePeriod);
        phase += songTime * description.timeScale;
    }

    if (description.cycleLength > 0.0)
    {
        phase = std::fmod (phase, description.cycleLength);

        if (phase < 0.0)
            phase += description.cycleLength;
    }

    target = pointLevel (0);
    value = static_cast<float> (target);
    enter (0, false);
    position = std::max (0.0, phase);
    moveOn();
    computeValue();
}

void ModSourceVoiceState::advance (double seconds, double beatsElapsed) noexcept
{
    if (source != nullptr)
    {
        if (source->generation != seenGeneration)
            begin();

        if (!finished)
        {
            double speed = source->timeScale;

            if (inputs[0] != 0.0f)
                speed *= std::pow (10.0, static_cast<double> (inputs[0]));

            position += (beats ? beatsElapsed : seconds) * speed;

            if (!(position >= 0.0))
                position = 0.0;

            moveOn();
            computeValue();
        }
    }

    std::fill (std::begin (inputs), std::end (inputs), 0.0f);
}

void ModSourceVoiceState::enterSegment (int32_t index, bool fromCurrentValue) noexcept
{
    if (source == nullptr || source->segments == nullptr || source->segmentCount <= 0)
        return;

    enter (index, fromCurrentValue);
    position = 0.0;
    computeValue();
}

bool ModSourceVoiceState::hasReleaseSection() const noexcept
{
    return source != nullptr && source->sustainSegment < source->loopEndSegment &&
           source->loopEndSegment < source->segmentCount;
}

int32_t ModSourceVoiceState::getReleaseSegment() const noexcept
{
    return source != nullptr ? source->loopEndSegment : 0;
}

bool ModSourceVoiceState::holdsAtSustain() const noexcept
{
    return source != nullptr && source->sustainHolds;
}

float* ModSourceVoiceState::getDestination (int32_t entry) noexcept
{
    if (entry == 0)
        return &value;

    if (entry >= 1 && entry <= ModSource::numInputs)
        return &inputs[entry - 1];

    return nullptr;
}

//==================================================================================================
float ModSourceVoiceState::inputValue (int32_t input) const noexcept
{
    return input >= 0 && input < ModSource::numInputs ? inputs[input] : 0.0f;
}

double ModSourceVoiceState::pointLevel (int32_t point) const noexcept
{
    double level = source->segments[point].level;

    if (point < ModSource::numMappedInputs)
        level += inputValue (source->levelInputs[point]);

    return level;
}

int32_t ModSourceVoiceState::loopStart() const noexcept
{
    return std::clamp (source->sustainSegment, 0, source->segmentCount - 1);
}

void ModSourceVoiceState::enter (int32_t index, bool fromCurrentValue) noexcept
{
    const auto& description = *source;
    finished = false;

    if (index >= description.segmentCount)
    {
        if (description.loopEndSegment < description.segmentCount)
        {
            // Past the last segment without a loop: hold where the last one ended.
            finished = true;
            segment = description.segmentCount;
            segmentStart = target;
            curveFactor = curveRate = duration = 0.0;
            return;
        }

        index = loopStart();
    }

    index = std::max (0, index);
    segment = index;

    const auto& current = description.segments[index];
    double start = fromCurrentValue ? static_cast<double> (value) : target;
    double time = current.time;

    if (index < ModSource::numMappedInputs)
    {
        const float timeInput = inputValue (description.timeInputs[index]);

        if (timeInput != 0.0f)
            time = modulatedTime (time, timeInput);
    }

    duration = time > 0.0 ? time : 0.0;
    target = pointLevel (index + 1);

    // A stored curve of any size stays usable: not a number holds like 0, a huge one is limited
    // where e^curve still fits a double, and a tiny non-zero one, whose e^curve - 1 would round
    // to 0 and divide by it, is a nearly straight line.
    double curve = current.curve;

    if (!(std::abs (curve) <= maxCurve))
        curve = std::isnan (curve) ? 0.0 : std::copysign (maxCurve, curve);
    else if (curve != 0.0 && std::abs (curve) < minCurve)
        curve = std::copysign (minCurve, curve);

    if (description.randomAmount != 0.0f)
    {
        // A random source draws its level anew: the shaped segments glide from where they are to
        // it, the flat ones hold it.
        const double level = 1.0 - description.randomLevel();

        if (curve != 0.0)
        {
            target = level;
            start = static_cast<double> (value);
        }
        else
        {
            start = level;
        }
    }
    else if (description.stopsAtSustain && index == description.sustainSegment && start == 0.0)
    {
        finished = true;
    }

    segmentStart = start;
    curveFactor = curve != 0.0 && !finished ? (target - start) / (std::exp (curve) - 1.0) : 0.0;
    // A duration so short that the rate overflows is passed at once: its shape never shows.
    curveRate = duration > 0.0 ? curve / duration : 0.0;

    if (!std::isfinite (curveRate))
        curveRate = 0.0;
}

void ModSourceVoiceState::moveOn() noexcept
{
    const auto& description = *source;
    const bool releasable = hasReleaseSection();
    int wraps = 0;

    // Every step enters a later segment or wraps; a second wrap ends the walk, and the step limit
    // keeps an odd description (zero-length segments, loop points outside the segments) bounded.
    for (int steps = 4 * (description.segmentCount + 2); !finished && position >= duration; --steps)
    {
        if (steps <= 0)
        {
            position = 0.0;
            break;
        }

        position -= duration;
        const int32_t next = segment + 1;

        if (released && releasable && next == description.sustainSegment)
        {
            enter (description.loopEndSegment, true);
            continue;
        }

        const bool wrapsAround =
            next == description.loopEndSegment ||
            (next >= description.segmentCount && description.loopEndSegment >= description.segmentCount);

        if (!wrapsAround || (ignoreSustain && releasable))
        {
            enter (next, false);
            continue;
        }

        // A loop jumps back to the level its start has; an envelope's sustain goes on from its
        // value.
        if (!description.sustainHolds)
            target = pointLevel (loopStart());

        enter (loopStart(), description.sustainHolds);

        if (++wraps > 1)
        {
            position = 0.0;
            break;
        }
    }
}

void ModSourceVoiceState::computeValue() noexcept
{
    if (finished || curveFactor == 0.0)
    {
        value = static_cast<float> (segmentStart);
        return;
    }

    value = static_cast<float> ((std::exp (position * curveRate) - 1.0) * curveFactor + segmentStart);
}

} // namespace OndrelEngine
