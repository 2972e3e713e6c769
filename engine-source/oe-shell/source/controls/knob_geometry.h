#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <string>

/**
    The arithmetic of the knob and the slider, kept apart from the component so that it can be
    checked without a display: where a value sits in its range, which filmstrip frame shows it and
    where that frame lies in the strip, how far the rotated image turns, where the thumb goes, and
    what a filmstrip's settings come to once its image is known.

    Everything here is defensive about the values a script or a description may hand over: an
    empty range, a value outside the range, a not-a-number or a frame size of 0 never divide by
    zero and never cut outside an image; they give "nothing to draw" instead.
*/
namespace KnobGeometry
{
/** Where the value lies in its range: (value - min) / (max - min), then 1 - that when inverted.
    Not clamped, so a value outside the range gives a proportion outside 0..1. An empty range
    (min equal to max) or a result that is not a finite number counts as 0 before the inversion. */
float proportion (double value, double min, double max, bool inverted);

/** The filmstrip frame that shows proportion p of count frames: floor (count x p), at most
    count - 1. A proportion below 0 (a value below the minimum) gives -1, which is drawn as
    nothing; so do a count below 1 and a proportion that is not finite. */
int frameIndex (int count, float p);

/** The part of the strip's image that holds frame index, in image pixels: frames stacked top to
    bottom (vertical) are cut at (0, index x frameHeight, the image's width, frameHeight), side
    by side ones at (index x frameWidth, 0, frameWidth, the image's height); the frame sizes are
    doubled for a double-resolution image. Nothing for a negative index, a frame size below 1,
    or a frame that does not lie wholly inside the image. */
std::optional<juce::Rectangle<int>> frameArea (int index, bool vertical, int frameWidth, int frameHeight,
                                               juce::Rectangle<int> imageBounds, bool retina);

/** The angle in radians that the rotated image shows for proportion p: minRotation +
    (maxRotation - minRotation) x p degrees. */
float rotationAngle (float minRotation, float maxRotation, float p);

/** The top-left corner of the thumb for proportion p on the track (the slider bounds): along a
    vertical track from the bottom (p = 0) to the top (p = 1), its middle on the value's place;
    along a horizontal one from left to right. thumbSize is the thumb's size on screen. */
juce::Point<int> thumbPosition (juce::Rectangle<int> track, juce::Point<double> thumbSize, bool vertical, float p);

/** The track a thumb of that length (along the direction) travels on: the default area with its
    start moved in by half the thumb and its length shortened by the whole thumb along the
    direction; across the direction it keeps the default. */
juce::Rectangle<int> thumbTrack (juce::Rectangle<int> defaultArea, int componentLength, double thumbLength,
                                 bool vertical);

//==============================================================================
/** A knob's filmstrip settings as its model holds them. */
struct Filmstrip
{
    std::string direction; // "vertical", "horizontal" or empty (decided from the image)
    bool vertical = false;
    int count = -1;
    int frameWidth = -1;
    int frameHeight = -1;

    /** Whether a strip with these settings can be drawn: a count and both frame sizes above 0. */
    bool isDrawable() const noexcept { return count > 0 && frameWidth > 0 && frameHeight > 0; }

    bool operator== (const Filmstrip& other) const
    {
        return direction == other.direction && vertical == other.vertical && count == other.count &&
               frameWidth == other.frameWidth && frameHeight == other.frameHeight;
    }
};

/** What the settings come to on an image of logical size width x height (its pixel size, halved
    for a double-resolution image):
    - with a count above 0 and no direction, the direction is "horizontal" for an image wider
      than high, else "vertical", and the flag follows it;
    - with a count above 0 the frames divide the image along the direction (integer division)
      and take its whole size across it;
    - with no count, an image as wide as one frame is a vertical strip of height / frame height
      frames, any other a horizontal one of width / frame width frames; a frame size of 0 leaves
      the count as it is rather than divide by it.
    The result may still not be drawable (isDrawable). */
Filmstrip deriveFilmstrip (Filmstrip settings, int width, int height);

/** The size a knob takes from its frame: the frame width when its own width is 0, the frame
    height when its own height is 0, its own size otherwise. Nothing (keep the bounds) when
    neither size is taken from the frame, or when a size taken from it is not above 0. */
std::optional<juce::Point<int>> sizeFromFrame (juce::Point<int> ownSize, const Filmstrip& strip);

//==============================================================================
/** The range handed to the toolkit's slider, which needs a lower end below or at the upper one,
    finite ends and an interval of at least 0: the two ends in order, a negative or not-finite
    interval as 0 (continuous). Nothing when an end is not finite: the slider keeps its range. */
struct SliderRange
{
    double start = 0.0;
    double end = 100.0;
    double interval = 0.0;
};

std::optional<SliderRange> sliderRange (double min, double max, double stepSize);
} // namespace KnobGeometry
