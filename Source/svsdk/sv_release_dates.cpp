#include "sv_release_dates.h"

#include <cmath>

namespace svsdk
{

namespace
{
constexpr std::int64_t millisPerDay = 86400000;

bool isGregorianLeapYear (int year) noexcept
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth (int year, int zeroBasedMonth) noexcept
{
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

    if (zeroBasedMonth == 1 && isGregorianLeapYear (year))
        return 29;

    return lengths[juce::jlimit (0, 11, zeroBasedMonth)];
}

std::int64_t localMillis (int year, int zeroBasedMonth, int day, int hours, int minutes, int seconds,
                          int millis)
{
    return juce::Time (year, zeroBasedMonth, day, hours, minutes, seconds, millis, true).toMilliseconds();
}

const char* const monthAbbreviations[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

const ReleaseDatePreset* findPresetFor (std::int64_t timeMs, std::int64_t nowMs)
{
    for (auto& preset : getReleaseDatePresets())
        if (preset.contains (timeMs, nowMs))
            return &preset;

    return nullptr;
}
} // namespace

//==============================================================================
bool ReleaseDatePreset::contains (std::int64_t timeMs, std::int64_t nowMs) const
{
    // Both window ends are whole local days, so a release earlier today and one on the first
    // day of the window count alike, whatever the time of day now.
    const auto windowStart = localDayContaining (nowMs - (std::int64_t)days * millisPerDay).first;
    const auto windowEnd = localDayContaining (nowMs).second;
    return timeMs >= windowStart && timeMs <= windowEnd;
}

const std::array<ReleaseDatePreset, 2>& getReleaseDatePresets()
{
    static const std::array<ReleaseDatePreset, 2> presets{
        {{30, &localDayContaining}, {365, &localMonthContaining}}};
    return presets;
}

//==============================================================================
ReleaseTimeRange localDayContaining (std::int64_t timeMs)
{
    const juce::Time t (timeMs);
    const auto year = t.getYear(), month = t.getMonth(), day = t.getDayOfMonth();
    return {localMillis (year, month, day, 0, 0, 0, 0), localMillis (year, month, day, 23, 59, 59, 999)};
}

ReleaseTimeRange localMonthContaining (std::int64_t timeMs)
{
    const juce::Time t (timeMs);
    const auto year = t.getYear(), month = t.getMonth();
    return {localMillis (year, month, 1, 0, 0, 0, 0),
            localMillis (year, month, daysInMonth (year, month), 23, 59, 59, 999)};
}

ReleaseTimeRange localYearContaining (std::int64_t timeMs)
{
    const auto year = juce::Time (timeMs).getYear();
    return {localMillis (year, 0, 1, 0, 0, 0, 0), localMillis (year, 11, 31, 23, 59, 59, 0)};
}

//==============================================================================
ReleaseTimeRange releaseDateRange (std::int64_t timeMs)
{
    return releaseDateRange (timeMs, juce::Time::currentTimeMillis());
}

ReleaseTimeRange releaseDateRange (std::int64_t timeMs, std::int64_t nowMs)
{
    if (auto* preset = findPresetFor (timeMs, nowMs))
        return preset->periodContaining (timeMs);

    return localYearContaining (timeMs);
}

juce::String releaseDateLabel (std::int64_t timeMs)
{
    return releaseDateLabel (timeMs, juce::Time::currentTimeMillis());
}

juce::String releaseDateLabel (std::int64_t timeMs, std::int64_t nowMs)
{
    const juce::Time t (timeMs);
    const auto& presets = getReleaseDatePresets();
    const juce::String month (monthAbbreviations[juce::jlimit (0, 11, t.getMonth())]);

    if (presets[0].contains (timeMs, nowMs))
        return juce::String (t.getDayOfMonth()) + " " + month + " " + juce::String (t.getYear());

    // The month labels run over whole calendar months: from the first of the month a year ago
    // to the last day of this month, so that every day of a month reads the same.
    if (timeMs >= localMonthContaining (nowMs - (std::int64_t)presets[1].days * millisPerDay).first
        && timeMs <= localMonthContaining (nowMs).second)
        return month + " " + juce::String (t.getYear());

    return juce::String (t.getYear());
}

//==============================================================================
std::int64_t releaseTimeForPosition (double position)
{
    return releaseTimeForPosition (position, juce::Time::currentTimeMillis());
}

namespace
{
struct ReleaseScalePoint
{
    double position, seconds;
};

using ReleaseScale = std::array<ReleaseScalePoint, 7>;

ReleaseScale makeReleaseScale (std::int64_t nowMs)
{
    // The scale works in whole seconds. They are held as doubles: a float carries only 24 bits,
    // which rounds today's times to 128-second steps and can move "now" past midnight, turning
    // the end of today into the end of the year once the release period is looked up.
    const double nowSeconds = (double)(nowMs / 1000);
    const double daySeconds = 86400.0;

    return {{{0.0, (double)(localMillis (2005, 1, 1, 0, 0, 0, 0) / 1000)},
             {0.5, nowSeconds - 365.0 * daySeconds},
             {0.6, nowSeconds - 180.0 * daySeconds},
             {0.7, nowSeconds - 90.0 * daySeconds},
             {0.8, nowSeconds - 30.0 * daySeconds},
             {0.9, nowSeconds - 7.0 * daySeconds},
             {1.0, nowSeconds}}};
}
} // namespace

std::int64_t releaseTimeForPosition (double position, std::int64_t nowMs)
{
    const auto points = makeReleaseScale (nowMs);

    // Stored positions come from saved searches and addresses, so anything may arrive here.
    const double p = position > 0.0 ? juce::jmin (position, 1.0) : 0.0;

    double seconds = points[6].seconds;

    for (size_t i = 1; i < points.size(); ++i)
    {
        if (p <= points[i].position)
        {
            const auto& a = points[i - 1];
            const auto& b = points[i];
            const double proportion = (p - a.position) / (b.position - a.position);
            seconds = a.seconds + (b.seconds - a.seconds) * proportion;
            break;
        }
    }

    return (std::int64_t)seconds * 1000;
}

double releaseDateTimeToPosition (std::int64_t seconds)
{
    return releaseDateTimeToPosition (seconds, juce::Time::currentTimeMillis());
}

double releaseDateTimeToPosition (std::int64_t seconds, std::int64_t nowMs)
{
    const auto points = makeReleaseScale (nowMs);
    const auto t = (double)seconds;

    for (size_t i = 1; i < points.size(); ++i)
    {
        if (t <= points[i].seconds)
        {
            const auto& a = points[i - 1];
            const auto& b = points[i];

            if (t == b.seconds)
                return b.position; // the presets land on the points exactly

            return a.position + (t - a.seconds) / (b.seconds - a.seconds) * (b.position - a.position);
        }
    }

    return 1.0;
}

} // namespace svsdk
