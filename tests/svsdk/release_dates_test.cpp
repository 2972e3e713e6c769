// The release-date scale: slider positions to times, the periods around a time, and their labels.
// Every case runs against a fixed "now" in local time.

#include <svsdk/sv_release_dates.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Months shift down by one because juce::Time counts them from 0, and the final true reads the
// fields as local time, so expected values follow the time zone of the machine running the tests.
// Omitted time fields mean midnight: local (2026, 3, 7) is the first moment of that day.
juce::int64 local (int year, int month, int day, int hours = 0, int minutes = 0, int seconds = 0,
                   int millis = 0)
{
    // month as on a calendar, 1 to 12
    return juce::Time (year, month - 1, day, hours, minutes, seconds, millis, true).toMilliseconds();
}

// The 345 milliseconds make rounding visible: the slider tests expect 15:30:12 exactly, which
// differs from this value.
const juce::int64 now = local (2026, 3, 7, 15, 30, 12, 345);
// A fixed 24 hours in milliseconds, so subtracting it steps by elapsed time, not by calendar date;
// across a clock change the local time of day shifts.
constexpr juce::int64 day = 86400000;
} // namespace

TEST (ReleaseDates, PeriodsFollowTheLocalCalendar)
{
    struct Case
    {
        const char* what;
        svsdk::ReleaseTimeRange actual, expected;
    };

    // A range names its last moment, not the start of the next period. Days and months end at
    // millisecond 999, but a year ends at 23:59:59 with no milliseconds. The February rows walk
    // through the leap rule: 2024 divides by 4 and 2000 by 400, giving 29 days, while 2100 divides
    // by 100 but not by 400, giving 28.
    const Case cases[] = {
        {"day",
         svsdk::localDayContaining (local (2026, 3, 7, 15, 30)),
         {local (2026, 3, 7), local (2026, 3, 7, 23, 59, 59, 999)}},
        {"day at its first moment",
         svsdk::localDayContaining (local (2026, 3, 7)),
         {local (2026, 3, 7), local (2026, 3, 7, 23, 59, 59, 999)}},
        {"leap February",
         svsdk::localMonthContaining (local (2024, 2, 10)),
         {local (2024, 2, 1), local (2024, 2, 29, 23, 59, 59, 999)}},
        {"common February",
         svsdk::localMonthContaining (local (2023, 2, 10)),
         {local (2023, 2, 1), local (2023, 2, 28, 23, 59, 59, 999)}},
        {"February of a fourth century",
         svsdk::localMonthContaining (local (2000, 2, 10)),
         {local (2000, 2, 1), local (2000, 2, 29, 23, 59, 59, 999)}},
        {"February of another century",
         svsdk::localMonthContaining (local (2100, 2, 10)),
         {local (2100, 2, 1), local (2100, 2, 28, 23, 59, 59, 999)}},
        {"April",
         svsdk::localMonthContaining (local (2025, 4, 30, 23)),
         {local (2025, 4, 1), local (2025, 4, 30, 23, 59, 59, 999)}},
        {"December",
         svsdk::localMonthContaining (local (2025, 12, 1)),
         {local (2025, 12, 1), local (2025, 12, 31, 23, 59, 59, 999)}},
        {"year ends on a whole second",
         svsdk::localYearContaining (local (2005, 2, 1)),
         {local (2005, 1, 1), local (2005, 12, 31, 23, 59, 59)}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (c.actual, c.expected);
    }
}

TEST (ReleaseDates, TheRangeOfATimeNarrowsToTheDayOrMonthWhenItIsRecent)
{
    // Now is 7 March 2026: the day window opens on 5 February 2026 (30 days back), the month
    // window on 7 March 2025 (365 days back); both close at the end of today.
    struct Case
    {
        const char* what;
        juce::int64 time;
        svsdk::ReleaseTimeRange expected;
        const char* label;
    };

    // The label's month window covers whole months (1 March 2025 to 31 March 2026), wider than
    // the range's window, which starts on the day 365 days back.
    const svsdk::ReleaseTimeRange today{local (2026, 3, 7), local (2026, 3, 7, 23, 59, 59, 999)};

    // Rows sit on both sides of a boundary, one millisecond apart: 5 February 2026 00:00 gets its
    // own day, the moment before it gets all of February. Tomorrow lies past the close of both
    // range windows, so its range is the whole of 2026, yet its label is still "Mar 2026" because
    // the label's month window runs to 31 March.
    const Case cases[] = {
        {"earlier today", local (2026, 3, 7, 1), today, "7 Mar 2026"},
        {"later today", local (2026, 3, 7, 23, 59, 59, 999), today, "7 Mar 2026"},
        {"first moment of the day window",
         local (2026, 2, 5),
         {local (2026, 2, 5), local (2026, 2, 5, 23, 59, 59, 999)},
         "5 Feb 2026"},
        {"just before the day window",
         local (2026, 2, 5) - 1,
         {local (2026, 2, 1), local (2026, 2, 28, 23, 59, 59, 999)},
         "Feb 2026"},
        {"first moment of the month window",
         local (2025, 3, 7),
         {local (2025, 3, 1), local (2025, 3, 31, 23, 59, 59, 999)},
         "Mar 2025"},
        {"just before the month window",
         local (2025, 3, 7) - 1,
         {local (2025, 1, 1), local (2025, 12, 31, 23, 59, 59)},
         "Mar 2025"},
        {"just before the label's month window",
         local (2025, 3, 1) - 1,
         {local (2025, 1, 1), local (2025, 12, 31, 23, 59, 59)},
         "2025"},
        {"long ago", local (2005, 2, 1), {local (2005, 1, 1), local (2005, 12, 31, 23, 59, 59)}, "2005"},
        {"tomorrow", local (2026, 3, 8), {local (2026, 1, 1), local (2026, 12, 31, 23, 59, 59)}, "Mar 2026"},
        {"next month", local (2026, 4, 1), {local (2026, 1, 1), local (2026, 12, 31, 23, 59, 59)}, "2026"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Range and label are checked apart because they can disagree: the last millisecond of 6
        // March 2025 has the range of the whole year but the label "Mar 2025".
        EXPECT_EQ (svsdk::releaseDateRange (c.time, now), c.expected);
        EXPECT_EQ (svsdk::releaseDateLabel (c.time, now), c.label);
    }
}

TEST (ReleaseDates, PresetsAreTriedDayBeforeMonth)
{
    // The index is the order of trial, so the narrower window has to come first; with the two
    // swapped, the 365-day preset would claim recent times and the day range would never be
    // reached.
    const auto& presets = svsdk::getReleaseDatePresets();
    EXPECT_EQ (presets[0].days, 30);
    EXPECT_EQ (presets[1].days, 365);

    // A time inside both windows takes the day.
    const auto tenDaysAgo = now - 10 * day;
    // Ten days back is 25 February 2026, which both presets contain, so the range below can be a
    // single day only if the first match wins.
    EXPECT_TRUE (presets[0].contains (tenDaysAgo, now));
    EXPECT_TRUE (presets[1].contains (tenDaysAgo, now));
    EXPECT_EQ (svsdk::releaseDateRange (tenDaysAgo, now), svsdk::localDayContaining (tenDaysAgo));
}

TEST (ReleaseDates, SliderPositionsMapThroughTheSevenPoints)
{
    // The same moment as now without its 345 milliseconds, since the scale yields whole seconds.
    const auto nowSecond = local (2026, 3, 7, 15, 30, 12);

    struct Case
    {
        double position;
        juce::int64 expected;
    };

    // The upper half of the slider covers the last 365 days and the lower half everything back to
    // 1 February 2005. Positions outside 0 to 1 are held at the nearest end, and NaN, which
    // compares false with every number, has to land on the earliest time.
    const Case cases[] = {
        {0.0, local (2005, 2, 1)},
        {0.5, nowSecond - 365 * day},
        {0.6, nowSecond - 180 * day},
        {0.7, nowSecond - 90 * day},
        {0.75, nowSecond - 60 * day},
        {0.8, nowSecond - 30 * day},
        {0.9, nowSecond - 7 * day},
        {1.0, nowSecond},
        {-0.5, local (2005, 2, 1)},
        {3.0, nowSecond},
        {std::numeric_limits<double>::quiet_NaN(), local (2005, 2, 1)},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.position);
        EXPECT_EQ (svsdk::releaseTimeForPosition (c.position, now), c.expected);
    }

    // Whole seconds everywhere, and later positions never give earlier times.
    juce::int64 previous = std::numeric_limits<juce::int64>::min();

    // Steps of 0.01 also reach positions between the table's points. Equal neighbours are allowed,
    // and the minimum starting value lets the first step pass.
    for (int i = 0; i <= 100; ++i)
    {
        const auto time = svsdk::releaseTimeForPosition (i / 100.0, now);
        EXPECT_EQ (time % 1000, 0);
        EXPECT_GE (time, previous);
        previous = time;
    }
}

TEST (ReleaseDates, TheTopOfTheScaleStaysInsideToday)
{
    // Just before midnight "now" must not be rounded into tomorrow: the range would become the
    // whole year.
    const auto lateNow = local (2026, 3, 7, 23, 59, 59, 900);
    // Rounding 23:59:59.900 to the nearest second would give 8 March 00:00:00; dropping the
    // fraction gives 23:59:59, still on 7 March.
    const auto top = svsdk::releaseTimeForPosition (1.0, lateNow);

    EXPECT_EQ (svsdk::releaseDateRange (top, lateNow), svsdk::localDayContaining (lateNow));
}

TEST (ReleaseDates, TimesMapBackToSliderPositions)
{
    // The time argument of releaseDateTimeToPosition is in seconds, while its now argument stays
    // in milliseconds, hence the division here and in the rows below.
    const auto nowSecond = local (2026, 3, 7, 15, 30, 12) / 1000;
    const juce::int64 daySeconds = 86400;

    struct Case
    {
        juce::int64 seconds;
        double position;
    };

    // The last row is a day in the future and is held at 1.0, the top of the scale.
    const Case cases[] = {
        {local (2005, 2, 1) / 1000, 0.0},   {nowSecond - 365 * daySeconds, 0.5}, {nowSecond - 60 * daySeconds, 0.75},
        {nowSecond - 30 * daySeconds, 0.8}, {nowSecond - 7 * daySeconds, 0.9},   {nowSecond, 1.0},
        {nowSecond + daySeconds, 1.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.position);
        EXPECT_DOUBLE_EQ (svsdk::releaseDateTimeToPosition (c.seconds, now), c.position);
    }

    // The two directions agree all along the scale.
    for (int i = 0; i <= 20; ++i)
    {
        const auto time = svsdk::releaseTimeForPosition (i / 20.0, now);
        // The tolerance absorbs the cut to whole seconds. Between 0.9 and 1.0 the scale spans 7
        // days, or 604800 seconds, so one second averages about 1.7e-7 of the slider, well under
        // 1e-6.
        EXPECT_NEAR (svsdk::releaseDateTimeToPosition (time / 1000, now), i / 20.0, 1e-6);
    }
}
