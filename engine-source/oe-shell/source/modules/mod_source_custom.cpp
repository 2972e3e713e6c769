#include <modules/mod_source_custom.h>

#include <cmath>
#include <iterator>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;

constexpr double curveLimit = 1.0e9;

/** A header value as stored (any number) truncated to an index of 0..high. */
int32_t headerIndex (double value, int32_t high) noexcept
{
    return positionToIndex (std::trunc (value), 0, high);
}
} // namespace

// clang-format off
const Param ModSourceCustom::table[] = {
    moduleTypeRow ("ModSourceCustom"),
    ModSource::nameParam,
    ModSource::modRoutingsParam,
    {"Sync", nullptr, 0.0, 0.0, 1.0, 0, 1, PT::Integer, ParameterKind::Switch, "sec|beats", nullptr},
    {"Curve", nullptr, -curveLimit, 0.0, curveLimit, 0, curveElements, PT::Real, 18, nullptr, nullptr},
    endOfParams,
};
// clang-format on

ModSourceCustom::ModSourceCustom (void* owner) noexcept : ModSource (owner)
{
    segments = points;

    // "Level 1" .. "Level 4" (inputs 1, 3, 5, 7) shift the first point's level and the targets
    // of segments 0..2; "Time 1" .. "Time 4" (inputs 2, 4, 6, 8) scale the times of segments 0..3.
    const int32_t levels[numMappedInputs] = {1, 3, 5, 7, noInput};
    const int32_t times[numMappedInputs] = {2, 4, 6, 8, noInput};

    for (int32_t i = 0; i < numMappedInputs; ++i)
    {
        levelInputs[i] = levels[i];
        timeInputs[i] = times[i];
    }

    void* storage[] = {nullptr, &name, &routings, &syncToBeats, curve};
    setupParameters (table, storage, true);

    // A rise, a fall to the sustain at 0.5 held while the note is, a release to 0.
    const double initial[] = {3, 1, 2, 0, 0.25, 0.01, 1, 0.5, -5, 0.5, 0.5, -5, 0, 0.5, -5};

    for (int32_t i = 0; i < static_cast<int32_t> (std::size (initial)); ++i)
        curve[i] = initial[i];

    for (int32_t element = firstPointElement; element < curveElements; ++element)
        updatePointValue (element);

    updateHeader();
}

ModSourceCustom::~ModSourceCustom()
{
    segments = nullptr;
}

void ModSourceCustom::updateHeader() noexcept
{
    // A stored count beyond the 16 segments the points hold would read past them; the loop
    // points stay within the count.
    const int32_t count = headerIndex (curve[countElement], maxSegments);
    const int32_t loopStart = headerIndex (curve[loopStartElement], count);
    const int32_t loopEnd = headerIndex (curve[loopEndElement], count);
    segmentCount = count;
    sustainSegment = loopStart;
    loopEndSegment = loopEnd;
    sustainHolds = loopStart < loopEnd && loopEnd < count;
}

void ModSourceCustom::updatePointValue (int32_t element) noexcept
{
    // Stored values of any size stay within the row's range, NaN reading 0.
    const double value = curve[element];
    const double limited = value >= -curveLimit ? (value <= curveLimit ? value : curveLimit)
                                                : (value < -curveLimit ? -curveLimit : 0.0);
    auto& point = points[(element - firstPointElement) / 3];

    switch ((element - firstPointElement) % 3)
    {
        case 0:
            point.level = limited;
            break;
        case 1:
            point.time = limited;
            break;
        default:
            point.curve = limited;
            break;
    }
}

bool ModSourceCustom::setParameter (int32_t row, const ValueRef& ref)
{
    if (!ModSource::setParameter (row, ref))
        return false;

    if (row == syncRow)
    {
        // Seconds and beats do not mix: the voices start again.
        ++generation;
    }
    else if (row == curveRow)
    {
        if (ref.slot < firstPointElement)
            updateHeader();
        else
            updatePointValue (ref.slot);
    }

    return true;
}

} // namespace OndrelEngine
