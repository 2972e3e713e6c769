// The "timeline" page: a ruler and a marker bar over a track of two channels of generated data
// along ten seconds, with value axes beside the channels and an overview strip below, all on one
// axis with undo, snapping to the ruler's ticks and a play cursor.

#include "gallery_page.h"

#include <zel/gui/zel_data_channel.h>
#include <zel/gui/zel_data_overview.h>
#include <zel/gui/zel_data_track_view.h>
#include <zel/gui/zel_markers.h>
#include <zel/gui/zel_ruler.h>

#include <cmath>
#include <optional>
#include <set>

namespace
{
constexpr double timelineLength = 10.0; // seconds
constexpr int axisWidth = 48;

/** Seconds: a labelled major tick at a round step that leaves room for its label, and four minor
    ticks between two major ones.
*/
class SecondsRulerModel : public zel::DataViewRulerModel
{
public:
    zel::DataViewSnapLocations getSnapLocations (int width, double visibleStart,
                                                 double visibleLength) override
    {
        constexpr double minimumMajorSpacing = 80.0; // pixels
        const auto pixelsPerSecond = width / visibleLength;
        auto step = 0.001;

        // Takes the first step whose major ticks stand at least 80 pixels apart, so the list must
        // stay in ascending order. 600 pixels for 6 seconds is 100 per second: 0.5 gives 50 and is
        // passed over, 1.0 gives 100 and ends the loop. If none is wide enough, step keeps 10.0.
        for (const auto candidate :
             {0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0})
        {
            step = candidate;

            if (candidate * pixelsPerSecond >= minimumMajorSpacing)
                break;
        }

        const auto minorStep = step / 5.0;
        // Just enough decimals to write the step: 0.05 gives 1.3, rounded up to 2, and steps of 1
        // or more give 0. The small subtraction keeps a logarithm a hair above a whole number from
        // adding a needless digit.
        const auto decimals = juce::jmax (0, (int)std::ceil (-std::log10 (step) - 1.0e-9));
        zel::DataViewSnapLocations result;
        result.name = "seconds";

        // Ticks are counted in minor steps from zero, not from the left edge, so they keep their
        // times while the view scrolls. For 1.03 to 7.03 seconds with a minor step of 0.2, first
        // is 6 (1.2 s) and last is 35 (7.0 s).
        const auto first = (juce::int64)std::ceil (visibleStart / minorStep);
        const auto last = (juce::int64)std::floor ((visibleStart + visibleLength) / minorStep);

        for (auto i = first; i <= last; ++i)
        {
            const bool major = i % 5 == 0;
            const auto position = (double)i * minorStep;
            result.locations.add ({position, major, major ? juce::String (position, decimals) + " s" : ""});
        }

        return result;
    }

    // The ruler offers its own ticks for snapping; the model snaps to tenths for other callers.
    std::optional<double> getSnapLocation (double position, int direction) override
    {
        constexpr double tenth = 0.1;
        const auto scaled = position / tenth;
        // A negative direction looks left, a positive one right, and zero takes the nearest: 3.27
        // becomes 3.2, 3.3 and 3.3.
        const auto index = direction < 0   ? std::floor (scaled)
                           : direction > 0 ? std::ceil (scaled)
                                           : std::round (scaled);
        return index * tenth;
    }
};

/** A named, draggable position. */
class GalleryMarker : public zel::DataViewMarker
{
public:
    GalleryMarker (zel::DataViewMarkerModel& owner, juce::String name, double at)
        : zel::DataViewMarker (&owner, true, false), model (owner), label (std::move (name)), position (at)
    {
    }

    juce::String getLabel() override { return label; }
    double getPosition() override { return position; }

    // The message goes out after the new position is stored, so whoever reacts to it reads the new
    // value. It is sent even when the position is unchanged.
    void setPosition (double newPosition) override
    {
        position = newPosition;
        model.sendMarkersChanged();
    }

private:
    zel::DataViewMarkerModel& model;
    juce::String label;
    double position;
};

/** Markers added by a click or the menu, numbered in order. */
class GalleryMarkerModel : public zel::DataViewMarkerModel
{
public:
    GalleryMarkerModel()
    {
        for (const auto at : {1.5, 2.5, 4.75, 6.2})
            addMarker (at);
    }

    void markerChanged (zel::DataViewMarker&) override {}
    void markerDoubleClicked (zel::DataViewMarker&) override {}

    void addMarker (double position) override
    {
        // Each marker lives on the heap, so the raw pointers handed out by getMarkersInRange stay
        // valid when the vector grows.
        markers.push_back (
            std::make_unique<GalleryMarker> (*this, "Marker " + juce::String (++numMade), position));
        sendMarkersChanged();
    }

    std::set<zel::DataViewMarker*> getMarkersInRange (zel::DataViewController& controller) override
    {
        std::set<zel::DataViewMarker*> inRange;

        for (auto& marker : markers)
            if (controller.getVisibleRange().contains (marker->getPosition()))
                inRange.insert (marker.get());

        return inRange;
    }

private:
    std::vector<std::unique_ptr<GalleryMarker>> markers;
    int numMade = 0;
};

/** A channel computed from a function of time, sampled a few times per pixel column. */
class GeneratedChannel : public zel::DataChannelSource
{
public:
    GeneratedChannel (std::function<float (double)> valueAtTime, double lowest, double highest,
                      juce::String unit, bool asLines)
        : valueAt (std::move (valueAtTime)), minimum (lowest), maximum (highest), unitName (std::move (unit)),
          lines (asLines)
    {
    }

    // Adds one column per pixel to the end of columns, without clearing what is already there.
    // Each column holds the lowest and highest of eight samples spread evenly from its left edge;
    // a ninth would be the next column's first.
    void fillColumns (std::vector<zel::DataChannelColumn>& columns, int numColumns, double start,
                      double unitsPerPixel) override
    {
        constexpr int samplesPerColumn = 8;

        for (int i = 0; i < numColumns; ++i)
        {
            const auto columnStart = start + i * unitsPerPixel;
            auto lower = std::numeric_limits<float>::max();
            auto upper = std::numeric_limits<float>::lowest();

            for (int s = 0; s < samplesPerColumn; ++s)
            {
                const auto value = valueAt (columnStart + unitsPerPixel * s / samplesPerColumn);
                lower = juce::jmin (lower, value);
                upper = juce::jmax (upper, value);
            }

            // The second half of the timeline is a different take: another colour.
            const auto colour = columnStart < timelineLength / 2 ? 0xff5fb4e6u : 0xffe6a35fu;
            columns.push_back ({lower, upper, colour});
        }
    }

    bool drawAsLines (double) override { return lines; }
    int getVersion() override { return 1; }
    juce::String getUnitName() override { return unitName; }
    double getMaximum() override { return maximum; }
    double getMinimum() override { return minimum; }

private:
    std::function<float (double)> valueAt;
    double minimum, maximum;
    juce::String unitName;
    bool lines;
};

// A burst that starts anew every 2.5 seconds: the envelope falls from 1 to about 0.05 before fmod
// wraps. A slow swell scales the 55 Hz sine by 0.2 to 1.0, so the result stays within the -1 to 1
// given to the channel. Outside the timeline it is 0.
float waveformAt (double t)
{
    if (t < 0.0 || t > timelineLength)
        return 0.0f;

    const auto envelope = std::exp (-std::fmod (t, 2.5) * 1.2);
    return (float)(envelope * std::sin (juce::MathConstants<double>::twoPi * 55.0 * t) *
                   (0.6 + 0.4 * std::sin (t * 1.7)));
}

// Swings at most 160 either way around 440, so between 280 and 600, inside the 250 to 650 the page
// gives this channel.
float pitchAt (double t)
{
    return (float)(440.0 + 120.0 * std::sin (t * 2.1) + 40.0 * std::sin (t * 7.3));
}

/** The overview strip, drawing the waveform's outline under the frame. */
class WaveformOverview : public zel::DataViewOverview
{
public:
    using zel::DataViewOverview::DataViewOverview;

    void paintBackground (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff1d1c1b));
        g.setColour (juce::Colour (0xff5fb4e6).withAlpha (0.6f));
        const auto middle = getHeight() / 2.0f;

        for (int x = 0; x < getWidth(); ++x)
        {
            // One sample per pixel column, its size drawn evenly above and below the middle. As
            // waveformAt stays within -1 to 1, the line never leaves the strip.
            const auto t = pixelToPosition (x);
            const auto level = std::abs (waveformAt (t)) * middle;
            g.drawVerticalLine (x, middle - level, middle + level);
        }
    }
};

class TimelinePage : public juce::Component
{
public:
    TimelinePage()
        : waveform (waveformAt, -1.0, 1.0, "level", false), pitch (pitchAt, 250.0, 650.0, "Hz", true),
          cursors (controller), ruler (controller, rulerModel),
          markerBar (controller, markerModel,
                     zel::DataViewMarkerBar::rightClickOpensMenu |
                         zel::DataViewMarkerBar::doubleClickAddsMarker |
                         zel::DataViewMarkerBar::altClickAddsMarker),
          track (controller, &cursors), overview (controller)
    {
        controller.setUndoManager (&undoManager);
        controller.useFineMinimumLength();
        controller.setOverscrollAfter (0.05);
        controller.setRangeEnd (timelineLength);
        controller.setVisibleRange (1.0, 7.0);
        controller.setRuler (&ruler);
        controller.addSnapLocationProvider (&ruler);

        // The order of these two calls matters: resized() looks the channels up by index, 0 for
        // the waveform and 1 for the pitch. The axes are built from the channels returned here, so
        // they cannot be made in the initialiser list.
        auto& waveformChannel = track.addChannel (&waveform);
        auto& pitchChannel = track.addChannel (&pitch);
        waveformAxis = std::make_unique<zel::DataChannelVerticalAxis> (waveformChannel);
        pitchAxis = std::make_unique<zel::DataChannelVerticalAxis> (pitchChannel);

        auto& playPosition = cursors.getCursor (0);
        playPosition.setColour (juce::Colour (0xffffd24a));
        playPosition.setPosition (3.25);

        juce::Range<double> selected (4.0, 5.5);
        controller.getSelection().setRange (selected, true);

        addAndMakeVisible (ruler);
        addAndMakeVisible (markerBar);
        addAndMakeVisible (track);
        addAndMakeVisible (*waveformAxis);
        addAndMakeVisible (*pitchAxis);
        addAndMakeVisible (overview);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff262524)); }

    void resized() override
    {
        auto area = getLocalBounds().reduced (8);
        overview.setBounds (area.removeFromBottom (48).withTrimmedLeft (axisWidth));
        area.removeFromBottom (8);
        auto axes = area.removeFromLeft (axisWidth);
        ruler.setBounds (area.removeFromTop (28));
        markerBar.setBounds (area.removeFromTop (18));
        track.setBounds (area);

        // Each axis stands beside its channel, at the channel's height.
        for (auto* axis : {waveformAxis.get(), pitchAxis.get()})
        {
            const auto* channel = axis == waveformAxis.get() ? track.getChannel (0) : track.getChannel (1);
            // A channel's y counts from the top of the track, so the track's own top is added: 8
            // of margin, 28 of ruler and 18 of marker bar put a channel at y 0 at 54. The axis is
            // 4 pixels narrower than its strip to leave a gap.
            axis->setBounds (axes.getX(), area.getY() + channel->getY(), axisWidth - 4, channel->getHeight());
        }
    }

private:
    // Members are built in this order and destroyed in reverse. The controller must come before
    // the cursors, ruler, marker bar, track and overview that take it in their constructors, and
    // the models before the views given them. The axes follow the track, so they go before its
    // channels do.
    GeneratedChannel waveform, pitch;
    juce::UndoManager undoManager;
    zel::DataViewController controller;
    zel::DataViewCursors cursors;
    SecondsRulerModel rulerModel;
    GalleryMarkerModel markerModel;
    zel::DataViewRuler ruler;
    zel::DataViewMarkerBar markerBar;
    zel::DataTrackView track;
    std::unique_ptr<zel::DataChannelVerticalAxis> waveformAxis, pitchAxis;
    WaveformOverview overview;
};

const GalleryPage::Registration timelinePage ("timeline", [] { return std::make_unique<TimelinePage>(); });
} // namespace
