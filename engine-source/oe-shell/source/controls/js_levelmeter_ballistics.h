#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <optional>
#include <vector>

//==============================================================================
/** How a level becomes the fraction of the meter it fills. */
struct LevelmeterScale
{
    double minValue = 0.0;
    double maxValue = 0.0;
    bool logScale = true;
    double rampUpFactor = 0.989;
    double rampDownFactor = 0.21714;
};

/** The fraction of the meter the level fills: (level - min) / (max - min), on a log scale 1 from
    the ramp-up factor on and 1 + ramp-down factor x ln (fraction + 0.01) below it. clampFirst
    holds the fraction to 0..1 before the log mapping (a fraction that is not >= 0 becomes 0), as
    the filmstrip wants. NaN when the range is empty (min equal to max): such a meter shows
    nothing. */
double mapLevelmeterValue (double level, const LevelmeterScale& scale, bool clampFirst);

//==============================================================================
/** What one paint of the bars needs of the model. */
struct LevelmeterBarSettings
{
    LevelmeterScale scale;
    bool vertical = true;
    bool inverted = false;
    bool peakHold = true;
    bool fillArea = true;
    bool positionIndicator = false;
    int indicatorThickness = 1;
    double maxRampDownSpeed = 0.1;
    double visibleSectionStart = 0.0;
    double visibleSectionEnd = 1.0;
};

/** What one channel draws: the marker in the peak colour, then the fill in the level colour. */
struct LevelmeterChannelDrawing
{
    std::optional<juce::Rectangle<int>> marker;
    std::optional<juce::Rectangle<int>> fill;
    /** The falling marker just went out: one more paint clears it. */
    bool repaintAgain = false;
};

/** The frame layout of a filmstrip picture (logical pixels). */
struct LevelmeterFilmstripLayout
{
    int frameWidth = 0;
    int frameHeight = 0;
    int count = 0;
    bool vertical = true;

    /** Whether a frame can be cut out: a positive count and frame size. */
    bool isDrawable() const noexcept { return count > 0 && frameWidth > 0 && frameHeight > 0; }
};

/** The frames of a picture w x h: a positive count splits it along the direction; a count of 0 or
    less derives count and direction from the frame size given (vertical when the frame is as wide
    as the picture). A frame size that cannot be divided by (0 or less) gives no frames. */
LevelmeterFilmstripLayout layOutLevelmeterFilmstrip (int pictureWidth, int pictureHeight, int count,
                                                     int frameWidth, int frameHeight, bool vertical);

//==============================================================================
/**
    The moving part of a level meter: per channel (two at most) the level shown, the peak and the
    falling marker's phase and speed, and the filmstrip's peak hold. poll is the 20 ms timer's
    step, paintBars and filmstripFrame are what a paint draws; the clock is the number of calls,
    so a test drives it by calling them.
*/
class LevelmeterBallistics
{
public:
    static constexpr int numChannels = 2;
    /** The poll interval, in milliseconds. */
    static constexpr int timerPeriodMs = 20;

    struct Channel
    {
        double shown = 0.0;
        double phase = 0.0;
        double peak = 0.0;
        double speed = 0.0;
    };

    /** Takes the values of one poll (one a channel; those past the two channels are not read).
        A value above the one shown starts a new peak. @returns whether to repaint */
    bool poll (const std::vector<double>& values, bool peakHold);

    /** One paint of channel (0 or 1) into bounds within a component of componentSize; moves
        the falling marker on. */
    LevelmeterChannelDrawing paintChannel (int channel, juce::Rectangle<int> bounds,
                                           juce::Point<int> componentSize,
                                           const LevelmeterBarSettings& settings);

    /** The channels' rectangles within a component of that size: side by side (vertical) or one
        above the other (horizontal) in stereo, the whole component in mono. */
    static std::vector<juce::Rectangle<int>> channelBounds (juce::Point<int> componentSize, bool stereo,
                                                            bool vertical);

    /** One paint of a filmstrip of count frames: the frame to show, or nothing while the range
        is empty. With peak hold the frame of the peak stays for 20 ms / maximum ramp-down speed
        of paints after a rise. */
    std::optional<int> filmstripFrame (int count, const LevelmeterScale& scale, bool peakHold,
                                       double maxRampDownSpeed);

    const Channel& getChannel (int channel) const { return channels[(size_t)channel]; }

private:
    std::array<Channel, numChannels> channels{};
    double holdElapsed = 0.0;
    bool newPeak = false;
};
