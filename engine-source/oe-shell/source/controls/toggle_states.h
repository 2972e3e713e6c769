#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

/**
    The toggle's decisions that depend on nothing but numbers and flags: what a value change does
    in a radio group, which picture or filmstrip frame shows a state, and where the colour mode's
    tick box and label go. The model and the component apply them; they are kept apart so that
    each rule can be checked on its own.
*/
namespace ToggleStates
{
//==============================================================================
/** What a value change asks of the model beyond storing the value. */
struct ValueChange
{
    /** The group's selected toggle cannot be switched off: nothing changes, nothing is posted. */
    bool refused = false;

    /** The toggle becomes the group's selection: the radio value takes the radio index, which is
        written through the radio binding and posted as "radio_value". */
    bool selectsInGroup = false;
};

/** The change that switching a toggle to newValue makes. Outside radio mode every change is a
    plain one; in radio mode switching on a toggle that is not the selected one selects it, and
    switching off the selected one is refused. */
ValueChange planValueChange (bool radioMode, int radioIndex, int radioValue, bool newValue) noexcept;

/** What a toggle of a group does when the group's bound radio value or its own index changes:
    the new on state when it differs from the current one (it is on exactly when its index is the
    radio value), nothing when it already matches. */
std::optional<bool> followRadioValue (int radioIndex, int radioValue, bool currentValue) noexcept;

//==============================================================================
/** The seven state pictures of a toggle, in the order the model names them. */
enum class Picture
{
    on,
    onPressed,
    onHovered,
    off,
    offPressed,
    offHovered,
    disabled
};

/** Which of the seven pictures loaded. */
struct LoadedPictures
{
    bool on = false, onPressed = false, onHovered = false;
    bool off = false, offPressed = false, offHovered = false;
    bool disabled = false;

    bool has (Picture picture) const noexcept;
};

/** What the toggle draws over its background. */
struct Look
{
    enum class Mode
    {
        picture,   ///< the picture below, centred at its own size
        nothing,   ///< the state's picture of the chosen pair is missing: the background alone
        filmstrip, ///< a frame of the filmstrip, stretched over the toggle
        colour     ///< a fill, the tick box and the label
    };

    Mode mode = Mode::colour;
    Picture picture = Picture::off;

    bool operator== (const Look& other) const noexcept
    {
        return mode == other.mode && (mode != Mode::picture || picture == other.picture);
    }
};

/** The look of a state. A disabled toggle shows its disabled picture when it has one. Otherwise a
    pair of pictures is chosen: the pressed pair while down when either of it loaded, else the
    hovered pair while highlighted when either of it loaded, else the plain pair; when either
    picture of the chosen pair loaded, the state's one shows (or nothing when it is the one
    missing). Without pictures the filmstrip shows when there is one, else the colour mode. */
Look chooseLook (const LoadedPictures& loaded, bool hasFilmstrip, bool enabled, bool on, bool highlighted,
                 bool down) noexcept;

//==============================================================================
/** The part of a filmstrip image that shows a state. The image holds two frames of equal size,
    the first (the on state's) above the second, or left of it when the strip is horizontal;
    inverted swaps them. A double-resolution image's frame length is rounded down to an even
    number of pixels, so that both frames start on a whole pixel of the half-size picture.
    @returns the source rectangle, empty when the image is too small to hold two frames */
juce::Rectangle<int> filmstripFrame (int imageWidth, int imageHeight, bool doubleResolution, bool vertical,
                                     bool on, bool inverted) noexcept;

/** How a state picture of drawableWidth x drawableHeight sits in a toggle of componentWidth x
    componentHeight: at its own size (half of it for a double-resolution picture), never
    stretched, centred on whole pixels.
    @returns the transform to draw the picture with, or nothing for a picture without area (or
             one that halving leaves without area), which would need a division by zero */
std::optional<juce::AffineTransform> picturePlacement (int drawableWidth, int drawableHeight,
                                                       bool doubleResolution, int componentWidth,
                                                       int componentHeight) noexcept;

//==============================================================================
/** The side of the colour mode's tick box for a toggle of this height: three quarters of the
    height, at most 15, and a tenth more. */
float tickSize (int componentHeight) noexcept;

/** Where the colour mode's label goes: right of the tick box when it is drawn (10 pixels after
    it, 2 short of the right edge), else between the left and the right margin; always the full
    height. Never of negative width. */
juce::Rectangle<int> labelArea (int componentWidth, int componentHeight, bool drawTick, int leftMargin,
                                int rightMargin) noexcept;

//==============================================================================
/** Four colours, one for each combination of on/off and highlighted. */
struct StateColours
{
    juce::Colour on, off, onHighlighted, offHighlighted;

    juce::Colour forState (bool isOn, bool highlighted) const noexcept
    {
        if (highlighted)
            return isOn ? onHighlighted : offHighlighted;

        return isOn ? on : off;
    }
};
} // namespace ToggleStates
