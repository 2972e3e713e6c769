#include <controls/toggle_states.h>

#include <algorithm>

namespace ToggleStates
{
ValueChange planValueChange (bool radioMode, int radioIndex, int radioValue, bool newValue) noexcept
{
    ValueChange change;

    if (!radioMode)
        return change;

    if (newValue && radioIndex != radioValue)
        change.selectsInGroup = true;
    else if (!newValue && radioIndex == radioValue)
        change.refused = true;

    return change;
}

std::optional<bool> followRadioValue (int radioIndex, int radioValue, bool currentValue) noexcept
{
    const auto on = radioIndex == radioValue;

    if (on == currentValue)
        return std::nullopt;

    return on;
}

//==============================================================================
bool LoadedPictures::has (Picture picture) const noexcept
{
    switch (picture)
    {
        case Picture::on:
            return on;
        case Picture::onPressed:
            return onPressed;
        case Picture::onHovered:
            return onHovered;
        case Picture::off:
            return off;
        case Picture::offPressed:
            return offPressed;
        case Picture::offHovered:
            return offHovered;
        case Picture::disabled:
            return disabled;
    }

    return false;
}

Look chooseLook (const LoadedPictures& loaded, bool hasFilmstrip, bool enabled, bool on, bool highlighted,
                 bool down) noexcept
{
    if (!enabled && loaded.disabled)
        return {Look::Mode::picture, Picture::disabled};

    auto pair = std::make_pair (Picture::on, Picture::off);

    if (down && (loaded.onPressed || loaded.offPressed))
        pair = {Picture::onPressed, Picture::offPressed};
    else if (highlighted && (loaded.onHovered || loaded.offHovered))
        pair = {Picture::onHovered, Picture::offHovered};

    if (loaded.has (pair.first) || loaded.has (pair.second))
    {
        const auto wanted = on ? pair.first : pair.second;
        return loaded.has (wanted) ? Look{Look::Mode::picture, wanted} : Look{Look::Mode::nothing, wanted};
    }

    return {hasFilmstrip ? Look::Mode::filmstrip : Look::Mode::colour, Picture::off};
}

//==============================================================================
juce::Rectangle<int> filmstripFrame (int imageWidth, int imageHeight, bool doubleResolution, bool vertical,
                                     bool on, bool inverted) noexcept
{
    const auto length = vertical ? imageHeight : imageWidth;
    const auto frameLength = doubleResolution ? 2 * (length / 4) : length / 2;

    if (frameLength <= 0 || imageWidth <= 0 || imageHeight <= 0)
        return {};

    // The first frame is the on state's unless the strip is inverted.
    const auto frame = (on != inverted) ? 0 : 1;

    if (vertical)
        return {0, frame * frameLength, imageWidth, frameLength};

    return {frame * frameLength, 0, frameLength, imageHeight};
}

std::optional<juce::AffineTransform> picturePlacement (int drawableWidth, int drawableHeight,
                                                       bool doubleResolution, int componentWidth,
                                                       int componentHeight) noexcept
{
    const auto shownWidth = doubleResolution ? drawableWidth / 2 : drawableWidth;
    const auto shownHeight = doubleResolution ? drawableHeight / 2 : drawableHeight;

    if (drawableWidth <= 0 || drawableHeight <= 0 || shownWidth <= 0 || shownHeight <= 0)
        return std::nullopt;

    return juce::AffineTransform::scale ((float)shownWidth / (float)drawableWidth,
                                         (float)shownHeight / (float)drawableHeight)
        .translated ((float)(componentWidth / 2 - shownWidth / 2),
                     (float)(componentHeight / 2 - shownHeight / 2));
}

//==============================================================================
float tickSize (int componentHeight) noexcept
{
    return std::min (0.75f * (float)componentHeight, 15.0f) * 1.1f;
}

juce::Rectangle<int> labelArea (int componentWidth, int componentHeight, bool drawTick, int leftMargin,
                                int rightMargin) noexcept
{
    if (drawTick)
    {
        const auto x = juce::roundToInt (tickSize (componentHeight)) + 10;
        return {x, 0, std::max (0, std::max (0, componentWidth - x) - 2), componentHeight};
    }

    return {leftMargin, 0, std::max (0, std::max (0, componentWidth - leftMargin) - rightMargin),
            componentHeight};
}
} // namespace ToggleStates
