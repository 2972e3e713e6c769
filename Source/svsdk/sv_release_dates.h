#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <utility>

namespace svsdk
{

/** A span of time in milliseconds since 1970-01-01 UTC: first is the start, second the end, both
    inclusive.
*/
using ReleaseTimeRange = std::pair<std::int64_t, std::int64_t>;

//==============================================================================
/**
    One preset of the release-date scale: a recent window, measured in whole local days back from
    today, inside which release times are shown and searched at a finer grain than the calendar
    year.

    The release-date scale tries the presets in the order of getReleaseDatePresets() and falls
    back to the calendar year when none applies.
*/
struct ReleaseDatePreset
{
    /** Length of the window in days: it starts at the beginning of the local day that lies this
        many times 24 hours before now, and ends at the end of the current local day.
    */
    int days;

    /** The period that the preset uses for a time inside its window (a local day or a local month). */
    ReleaseTimeRange (*periodContaining) (std::int64_t timeMs);

    /** True when timeMs lies inside this preset's window as seen at nowMs (both ends included). */
    bool contains (std::int64_t timeMs, std::int64_t nowMs) const;
};

/** The presets, in the order they are tried: {30 days: the local day}, {365 days: the local month}. */
const std::array<ReleaseDatePreset, 2>& getReleaseDatePresets();

//==============================================================================
/** The local day containing a time: 00:00:00.000 to 23:59:59.999 local time. */
ReleaseTimeRange localDayContaining (std::int64_t timeMs);

/** The local calendar month containing a time: the 1st at 00:00:00.000 to the last day (28, 29, 30
    or 31; February has 29 days in Gregorian leap years) at 23:59:59.999 local time.
*/
ReleaseTimeRange localMonthContaining (std::int64_t timeMs);

/** The local calendar year containing a time: 1 January 00:00:00 to 31 December 23:59:59 local
    time, both whole seconds (the end has no .999, unlike the day and month periods).
*/
ReleaseTimeRange localYearContaining (std::int64_t timeMs);

//==============================================================================
/** The release period that contains a moment, as the release-date search uses it: the local day
    when the moment lies within the last 30 days, else the local month when it lies within the
    last 365 days, else the local calendar year. Uses the current time as now.
*/
ReleaseTimeRange releaseDateRange (std::int64_t timeMs);

/** As releaseDateRange (timeMs), with an explicit now (milliseconds since the epoch), so that a
    caller holding one clock reading gets results consistent with it.
*/
ReleaseTimeRange releaseDateRange (std::int64_t timeMs, std::int64_t nowMs);

/** The text of a release time as chips and sidebars show it: "7 Mar 2026" within the last 30
    days (from the start of the local day 30 days ago to the end of today), "Mar 2026" from the
    first of the local month 365 days ago to the end of the current month, otherwise the year
    alone ("2005"). The day window is that of releaseDateRange; the month window covers whole
    months. Uses the current time as now.
*/
juce::String releaseDateLabel (std::int64_t timeMs);

/** As releaseDateLabel (timeMs), with an explicit now. */
juce::String releaseDateLabel (std::int64_t timeMs, std::int64_t nowMs);

//==============================================================================
/** The release time of a release-date slider position, in milliseconds since the epoch (always
    whole seconds).

    The scale runs through seven points: 0.0 is 1 February 2005 00:00:00 local time, 0.5 is now
    minus 365 days, 0.6 now minus 180 days, 0.7 now minus 90 days, 0.8 now minus 30 days, 0.9 now
    minus 7 days and 1.0 is now; positions between points are interpolated linearly. Positions
    below 0 read as 0 and above 1 as 1; a position that is not a number reads as 0.
    Uses the current time as now.
*/
std::int64_t releaseTimeForPosition (double position);

/** As releaseTimeForPosition (position), with an explicit now. */
std::int64_t releaseTimeForPosition (double position, std::int64_t nowMs);

/** The release-date slider position of a time given in whole seconds since the epoch: the
    inverse of releaseTimeForPosition() on the same seven points. Times after now give 1; times
    before 1 February 2005 give positions below 0, which callers limit to the slider.
    Uses the current time as now.
*/
double releaseDateTimeToPosition (std::int64_t seconds);

/** As releaseDateTimeToPosition (seconds), with an explicit now. */
double releaseDateTimeToPosition (std::int64_t seconds, std::int64_t nowMs);

} // namespace svsdk
