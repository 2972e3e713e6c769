/*
 * Turns polled levels into what a level meter draws: marker and fill rectangles for bars, or a
 * frame number for a filmstrip. poll stores the newest levels and marks rises; paintChannel or
 * filmstripFrame then maps the stored level with mapLevelmeterValue and moves the peak state on.
 * Falling and holding therefore advance per paint, so a paint has side effects, and poll must keep
 * asking for repaints while a marker falls.
 */
#include <controls/js_levelmeter_ballistics.h>

#include <algorithm>
#include <cmath>

namespace
{
/** Truncates towards zero; a level far beyond the range gives a length no int holds, so the
    result stays within a range every rectangle operation can take. */
int toPixels (double value)
{
    constexpr double limit = 1.0e8;
    return (int)std::clamp (value, -limit, limit);
}

juce::Rectangle<int> pixelRectangle (double x, double y, double width, double height)
{
    return {toPixels (x), toPixels (y), toPixels (width), toPixels (height)};
}
} // namespace

//==============================================================================
double mapLevelmeterValue (double level, const LevelmeterScale& scale, bool clampFirst)
{
    const auto range = scale.maxValue - scale.minValue;

    // NaN compares unequal to 0, so a NaN range is caught by the isfinite test. A reversed range
    // passes: level 2 with min 10 and max 0 gives 0.8.
    if (!(range != 0.0) || !std::isfinite (range))
        return std::nan ("");

    auto x = (level - scale.minValue) / range;

    if (clampFirst)
        x = x >= 0.0 ? std::min (x, 1.0) : 0.0;

    // With the default factors a fraction of 0.5 becomes ln (0.51) x 0.21714 + 1, about 0.854, and
    // 0 becomes about 0. An unclamped fraction of -0.01 or less has no finite logarithm, which
    // paintChannel tests for.
    if (scale.logScale)
        x = x >= scale.rampUpFactor ? 1.0 : std::log (x + 0.01) * scale.rampDownFactor + 1.0;

    return x;
}

LevelmeterFilmstripLayout layOutLevelmeterFilmstrip (int pictureWidth, int pictureHeight, int count,
                                                     int frameWidth, int frameHeight, bool vertical)
{
    LevelmeterFilmstripLayout layout;

    if (count > 0)
    {
        layout.count = count;
        layout.vertical = vertical;
        layout.frameWidth = vertical ? pictureWidth : pictureWidth / count;
        layout.frameHeight = vertical ? pictureHeight / count : pictureHeight;
        return layout;
    }

    layout.frameWidth = frameWidth;
    layout.frameHeight = frameHeight;
    // A 40 x 400 picture with 40 x 20 frames is vertical and holds 20 of them; a remainder is
    // dropped.
    layout.vertical = pictureWidth == frameWidth;
    const auto along = layout.vertical ? frameHeight : frameWidth;

    // Without a frame size along the strip there is nothing to count frames by.
    if (along > 0)
        layout.count = (layout.vertical ? pictureHeight : pictureWidth) / along;

    return layout;
}

//==============================================================================
bool LevelmeterBallistics::poll (const std::vector<double>& values, bool peakHold)
{
    const auto used = std::min (values.size(), (size_t)numChannels);
    auto repaint = false;

    for (size_t i = 0; i < used; ++i)
    {
        // The comparison needs the level of the last poll, so this loop has to run before the next
        // one overwrites shown.
        auto& channel = channels[i];

        // A rise, or a value that does not compare, starts a new peak.
        if (!(channel.shown >= values[i]))
        {
            // The hold state is shared by both channels, while phase 1 means that this channel's
            // marker sits at its level and has not begun to fall.
            newPeak = true;
            holdElapsed = 0.0;
            channel.phase = 1.0;
            channel.peak = 0.0;
            channel.speed = 0.0;
        }
    }

    for (size_t i = 0; i < used; ++i)
    {
        auto& channel = channels[i];
        const auto falling = peakHold && channel.phase != 0.0 && channel.phase != 1.0;

        if (values[i] != channel.shown || falling)
        {
            channel.shown = values[i];
            repaint = true;
        }
    }

    return repaint;
}

LevelmeterChannelDrawing LevelmeterBallistics::paintChannel (int channelIndex, juce::Rectangle<int> bounds,
                                                             juce::Point<int> componentSize,
                                                             const LevelmeterBarSettings& s)
{
    LevelmeterChannelDrawing drawing;

    if (channelIndex < 0 || channelIndex >= numChannels)
        return drawing;

    auto& channel = channels[(size_t)channelIndex];
    const auto x = mapLevelmeterValue (channel.shown, s.scale, false);
    const auto e = x * (s.vertical ? componentSize.y : componentSize.x);

    if (!std::isfinite (e))
        return drawing;

    const double bx = bounds.getX(), by = bounds.getY(), bw = bounds.getWidth(), bh = bounds.getHeight();
    const double t = s.indicatorThickness;
    // The peak is in pixels here, whereas filmstripFrame keeps a fraction of the meter in the same
    // field.
    channel.peak = std::max (channel.peak, e);

    if (channel.phase > 0.0)
    {
        if (s.peakHold && channel.phase != 1.0)
        {
            const auto p = channel.phase * channel.peak;
            drawing.marker = s.vertical ? pixelRectangle (bx, s.inverted ? p : bh - p, bw, t)
                                        : pixelRectangle (s.inverted ? std::abs (bw - p) : std::abs (p), by, t, bh);
        }
        else if (!s.peakHold && s.positionIndicator && !s.vertical)
        {
            // A 200 pixel wide meter showing the section 0.25 to 0.75 has a scale width of 400, so
            // x = 0.5 with thickness 1 lands at 200 - 100 - 1 - 1 = 98. The lower bound keeps an
            // empty section from dividing by zero.
            const auto scaleWidth =
                componentSize.x / std::max (s.visibleSectionEnd - s.visibleSectionStart, 1.0e-9);
            drawing.marker =
                pixelRectangle (scaleWidth * x - s.visibleSectionStart * scaleWidth - t - 1.0, by, t, bh);
        }
        else
        {
            drawing.marker = s.vertical
                                 ? pixelRectangle (bx, s.inverted ? e - t - 1.0 : bh - e, bw, t)
                                 : pixelRectangle (s.inverted ? std::abs (bw - e - t - 1.0) : e - t - 1.0, by, t, bh);
        }

        if (s.peakHold)
        {
            // The fall accelerates: phase goes 1, 0.999, 0.997, 0.994 and drops below 0 at the
            // 45th paint if the cap allows a speed of 0.045.
            channel.speed = std::min (channel.speed + 0.001, s.maxRampDownSpeed);
            channel.phase -= channel.speed;

            if (channel.phase < 0.0)
            {
                // poll no longer counts a channel at phase 0 as falling, so the paint that removes
                // the marker has to be asked for here.
                channel.phase = 0.0;
                drawing.repaintAgain = true;
            }
        }
    }

    if (s.fillArea && !s.positionIndicator)
    {
        const auto fillX = (!s.vertical && s.inverted) ? std::abs (bw - e + t) : bx;
        const auto fillY = (s.vertical && !s.inverted) ? t + bh - (double)toPixels (e) : by;
        drawing.fill = pixelRectangle (fillX, fillY, s.vertical ? bw : std::abs (e), s.vertical ? std::abs (e) : bh);
    }

    return drawing;
}

std::vector<juce::Rectangle<int>> LevelmeterBallistics::channelBounds (juce::Point<int> size, bool stereo,
                                                                       bool vertical)
{
    const auto w = size.x, h = size.y;

    if (!stereo)
        return {{0, 0, w, h}};

    if (vertical)
        return {{0, 0, w / 2 - 1, h}, {w / 2 + 1, 0, w / 2 - 1, h}};

    return {{0, 0, w, h / 2 - 1}, {0, h / 2 + 1, w, h / 2 - 1}};
}

std::optional<int> LevelmeterBallistics::filmstripFrame (int count, const LevelmeterScale& scale, bool peakHold,
                                                         double maxRampDownSpeed)
{
    if (count <= 0)
        return std::nullopt;

    auto x = mapLevelmeterValue (channels[0].shown, scale, true);

    if (!std::isfinite (x))
        return std::nullopt;

    // The default speed of 0.1 gives 200 ms, which is ten paints.
    const auto holdTime = maxRampDownSpeed > 0.0 ? timerPeriodMs / maxRampDownSpeed : 0.0;

    if (newPeak)
    {
        newPeak = false;
        channels[0].peak = x;
    }

    if (peakHold && !(holdElapsed >= holdTime))
    {
        x = channels[0].peak;
        holdElapsed += timerPeriodMs;
    }

    // 64 frames and x = 0.5 give 31.5 + 0.5, so frame 32.
    const auto frame = (int)((float)(count - 1) * x + 0.5);

    // A ramp-down factor of the script's may map below the first frame.
    return std::clamp (frame, 0, count - 1);
}
