/*
 * Computes the lines of a beat ruler from a visible span, a pixel width and a tempo, with 4 beats
 * in a bar. getSnapLocations() settles on a division and a label spacing, widens that spacing for
 * the real tempo, then walks from the last line at or before the start to just past the end.
 * Changing the tempo or the division only stores it and tells the listeners; no lines are kept, so
 * a listener has to ask for them again. The snapping switch at the end works independently of the
 * grid.
 */
#include "editor_ruler_model.h"

#include <foundation/sv_log_event.h>

#include <cmath>

namespace
{
constexpr int rulerBeatsPerBar = 4;

/** The automatic grid estimates widths as if every beat lasted this long, whatever the tempo. */
constexpr double rulerAutoSecondsPerBeat = 0.3;

/** The automatic grid takes the first division wider than this... */
constexpr double rulerAutoMinimumPixels = 25.0;

/** ...and doubles its label multiple until labelled lines are at least this far apart. */
constexpr double rulerAutoLabelPixels = 60.0;

/** Labelled lines are spread until they are this far apart, or the step reaches its limit. */
constexpr int rulerLabelMinimumPixels = 50;
// Tested before each doubling, so the step runs 1, 2, 4 and so on up to 128, the first power of
// two past the limit.
constexpr int rulerLabelStepLimit = 100;

// Added to beats before a floor or a remainder, so that a line rounded to just under a whole bar
// still counts as that bar.
constexpr double rulerLineEpsilon = 1e-9;
constexpr double rulerLabelTolerance = 1e-5;
} // namespace

//==============================================================================
double GridDivision::getLengthInBeats() const noexcept
{
    switch (kind)
    {
    case bars:
        return (double)rulerBeatsPerBar * n;
    case noteValue:
        // The floating-point 4.0 matters: 1/64 gives 0.0625 beats, where an integer division would
        // give 0. Triplet values work the same way, 1/12 being a third of a beat.
        return 4.0 / n;
    default:
        return 1.0;
    }
}

juce::String GridDivision::getName() const
{
    switch (kind)
    {
    case bars:
        return juce::String (n) + "/1";
    case noteValue:
        return "1/" + juce::String (n);
    default:
        return "None";
    }
}

bool GridDivision::isLabelledLine (double positionInBeats, double divisionBeats, double labelStep) const
{
    // With a division of 0.5 beats, a multiple of 4 and a step of 1, labels fall every 2 beats:
    // beat 6 leaves almost no remainder and is labelled, beat 6.5 leaves 0.5 and is not.
    return std::abs (std::fmod (positionInBeats + rulerLineEpsilon, labelStep * labelMultiple * divisionBeats)) <
           rulerLabelTolerance;
}

//==============================================================================
BeatBarRulerModel::BeatBarRulerModel()
{
    using D = GridDivision;

    // Ordered from shortest to longest, because the automatic grid takes the first entry that is
    // wide enough. The last two flags are "listed" and "automatic": the triplets 1/48, 1/24 and
    // 1/12 can only be chosen by hand, 16 bars and longer only by the automatic grid.
    divisions = {
        {D::noteValue, 64, 16, true, true}, {D::noteValue, 48, 12, true, false}, {D::noteValue, 32, 8, true, true},
        {D::noteValue, 24, 6, true, false}, {D::noteValue, 16, 4, true, true},   {D::noteValue, 12, 6, true, false},
        {D::noteValue, 8, 2, true, true},   {D::noteValue, 4, 4, true, true},    {D::noteValue, 2, 4, true, true},
        {D::bars, 1, 1, true, true},        {D::bars, 2, 1, true, true},         {D::bars, 4, 1, true, true},
        {D::bars, 8, 1, true, true},        {D::bars, 16, 1, false, true},       {D::bars, 32, 1, false, true},
        {D::bars, 64, 1, false, true},      {D::bars, 128, 1, false, true},
    };
}

BeatBarRulerModel::~BeatBarRulerModel()
{
    // Weak references to the model read null from here on, before its members are destroyed.
    masterReference.clear();
}

//==============================================================================
zel::DataViewSnapLocations BeatBarRulerModel::getSnapLocations (int width, double start, double length)
{
    // The division, and how many of its lines lie between labelled ones.
    auto division = fixedDivision;
    auto multiple = (double)fixedDivision.labelMultiple;

    if (autoGrid)
    {
        // The longest division stands unless a shorter one proves wide enough.
        division = divisions.back();
        multiple = division.labelMultiple;

        for (const auto& candidate : divisions)
        {
            if (!candidate.automatic)
                continue;

            // Seconds per division over seconds per pixel. With 32 s across 800 pixels a pixel is
            // 0.04 s, so 1/2 comes to 15 pixels and is passed over, and 1/1 comes to 30 and is
            // taken; its multiple then doubles once, to 2, to bring labels 60 pixels apart.
            const auto estimate = rulerAutoSecondsPerBeat * candidate.getLengthInBeats() / (length / width);

            if (estimate > rulerAutoMinimumPixels)
            {
                division = candidate;
                multiple = candidate.labelMultiple;

                while (multiple * estimate < rulerAutoLabelPixels)
                    multiple *= 2.0;

                break;
            }
        }
    }

    zel::DataViewSnapLocations result;
    // Named before the checks below, so that a result without lines still tells which division is
    // in use.
    result.name = division.getName();

    // With no time per beat, or no span, every line would fall on one time or on none.
    const auto beatsPerSecond = tempo / 60.0;

    // The negated comparisons also reject NaN, which compares false with everything.
    if (!(beatsPerSecond > 0.0) || !std::isfinite (beatsPerSecond) || !(length > 0.0) || !std::isfinite (length) ||
        !std::isfinite (start))
        return result;

    const auto g = division.getLengthInBeats();
    // The last line at or before the start: at 120 beats per minute, a start of 1.3 s is beat 2.6,
    // so one-beat lines begin at beat 2, or 1.0 s.
    const auto firstBeat = std::floor (beatsPerSecond * start / g) * g;

    auto step = 1.0;

    // Unlike the estimate above, this uses the real tempo. Two bars between labels, 800 pixels and
    // 32 s at 300 beats per minute give 40 pixels, so the step becomes 2 and labels come every 16
    // beats.
    while (juce::roundToInt (step * g * multiple * width / (length * beatsPerSecond)) < rulerLabelMinimumPixels &&
           step < rulerLabelStepLimit)
        step *= 2.0;

    // One division more than the span, so that a time near the right edge also has a line after it
    // to snap to.
    const auto end = start + length + g / beatsPerSecond;
    const auto labelInterval = step * multiple * g;
    auto beat = firstBeat;
    auto time = beat / beatsPerSecond;

    for (int i = 0; time < end; ++i)
    {
        if (i == maximumLines)
        {
            LogEvent ({}, Criticality::error, "problem creating ruler grid for editor", "editor_ruler_model", 248)
                .withAdditionalData ("0 0 " + juce::String (tempo) + " " + juce::String (rulerBeatsPerBar) + " " +
                                     juce::String (rulerBeatsPerBar) + " " + juce::String (time) + " " +
                                     juce::String (beat) + " int=" + juce::String (g / beatsPerSecond) + " " +
                                     juce::String (g) + " pix=" + juce::String (width) + " " + juce::String (length))
                .post();
            break;
        }

        zel::DataViewSnapLocation line;
        line.position = time;
        line.major = std::abs (std::fmod (beat + rulerLineEpsilon, labelInterval)) < rulerLabelTolerance;
        line.label = formatBarBeat (beat + rulerLineEpsilon, rulerBeatsPerBar);
        result.locations.add (std::move (line));

        // Counted from the first line rather than summed, so that long spans do not drift.
        beat = firstBeat + (i + 1) * g;
        time = beat / beatsPerSecond;
    }

    return result;
}

std::optional<double> BeatBarRulerModel::getSnapLocation (double, int)
{
    return std::nullopt;
}

//==============================================================================
void BeatBarRulerModel::setTempo (double beatsPerMinute)
{
    tempo = beatsPerMinute;
    sendGridChanged();
}

void BeatBarRulerModel::setAutoGrid()
{
    if (autoGrid)
        return;

    autoGrid = true;
    sendGridChanged();
}

void BeatBarRulerModel::selectDivision (int index)
{
    if (!juce::isPositiveAndBelow (index, (int)divisions.size()))
        return;

    autoGrid = false;
    // Stored as a copy, which setAutoGrid() leaves in place.
    fixedDivision = divisions[(size_t)index];
    sendGridChanged();
}

juce::String BeatBarRulerModel::getGridName() const
{
    return autoGrid ? juce::String ("AUTO") : fixedDivision.getName();
}

//==============================================================================
juce::String BeatBarRulerModel::formatBarBeat (double positionInBeats, int beatsPerBar)
{
    // Without the epsilon, beat 3.9999999999 would read 1.5.00 instead of 2.1.00. The floor below
    // also keeps beats before zero in order: beat -1 reads 0.4.00.
    const auto bars = (positionInBeats + rulerLineEpsilon) / beatsPerBar;
    const auto bar = std::floor (bars);
    return juce::String ((juce::int64)bar + 1) + "." + juce::String (beatsPerBar * (bars - bar) + 1.0, 2);
}

//==============================================================================
void BeatBarRulerModel::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void BeatBarRulerModel::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void BeatBarRulerModel::sendGridChanged()
{
    // Last registered first, under the list's lock; a listener may remove itself while told.
    listeners.call ([] (Listener& l) { l.gridChanged(); });
}

//==============================================================================
void LoopEditorGridSettings::setSnapEnabled (bool shouldBeEnabled)
{
    snapEnabled = shouldBeEnabled;
    listeners.call ([this] (Listener& l) { l.gridSettingsChanged (*this); });
}

void LoopEditorGridSettings::setSnapInvertingModifiers (int modifierFlags)
{
    snapInvertingModifiers = modifierFlags;
    listeners.call ([this] (Listener& l) { l.gridSettingsChanged (*this); });
}

bool LoopEditorGridSettings::isSnapEffective (juce::ModifierKeys held) const noexcept
{
    const auto inverting = (held.getRawFlags() & snapInvertingModifiers) != 0;
    return snapEnabled != inverting;
}
