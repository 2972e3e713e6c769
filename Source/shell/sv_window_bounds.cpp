/*
 * Works out where the main window opens and how it snaps to a screen side. At the start, the
 * stored text is parsed, the result is checked against the displays, and the default takes over
 * when it fails. For snapping, the side found under the mouse and the width from the option
 * together give the bounds. Nothing here keeps state.
 */
#include "sv_window_bounds.h"

namespace WindowBounds
{

juce::Rectangle<int> getDefault (juce::Rectangle<int> area)
{
    // An area of 1920 x 1040 at 0, 0 gives 1824 x 988 at 48, 26.
    const auto width = juce::roundToInt (0.95 * area.getWidth());
    const auto height = juce::roundToInt (0.95 * area.getHeight());
    return {area.getX() + (area.getWidth() - width) / 2, area.getY() + (area.getHeight() - height) / 2, width,
            height};
}

juce::Rectangle<int> parse (const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens (text, ",; \t\r\n", {});
    // A comma followed by a space leaves an empty token, which would shift the later numbers by
    // one place.
    tokens.removeEmptyStrings();

    auto number = [&tokens] (int index) { return tokens[index].getIntValue(); };
    return {number (0), number (1), number (2), number (3)};
}

bool isPositionUsable (juce::Point<int> topLeft, const juce::Array<juce::Rectangle<int>>& userAreas)
{
    for (auto area : userAreas)
    {
        // In an area of 1920 x 1040 at 0, 0, corners up to 1889, 1009 pass. The jmin keeps a tiny
        // area from getting a negative size.
        const auto trimmed = area.withTrimmedRight (juce::jmin (30, area.getWidth()))
                                 .withTrimmedBottom (juce::jmin (30, area.getHeight()));

        if (trimmed.contains (topLeft))
            return true;
    }

    return false;
}

juce::Rectangle<int> chooseStartBounds (juce::Rectangle<int> saved, juce::Rectangle<int> defaultBounds,
                                        const juce::Array<juce::Rectangle<int>>& userAreas)
{
    // Text that could not be read parses to a size of 0 and so ends at the default; exactly 200 is
    // refused too.
    if (isPositionUsable (saved.getPosition(), userAreas) && saved.getWidth() > 200 &&
        saved.getHeight() > 200)
        return saved;

    return defaultBounds;
}

juce::Rectangle<int> fitIntoUserArea (juce::Rectangle<int> window, juce::Rectangle<int> area)
{
    if (area.isEmpty())
        return window;

    const auto width = juce::jmin (window.getWidth(), area.getWidth());
    const auto height = juce::jmin (window.getHeight(), area.getHeight());

    // The size is cut first, so the upper limit cannot fall below the lower one. A 1200 x 800
    // window at 1000, 500 in a 1920 x 1040 area at 0, 0 moves to 720, 240.
    return {juce::jlimit (area.getX(), area.getRight() - width, window.getX()),
            juce::jlimit (area.getY(), area.getBottom() - height, window.getY()), width, height};
}

SnapSide getSnapSide (juce::Point<int> mouse, const juce::Array<juce::Rectangle<int>>& userAreas,
                      int& displayIndex)
{
    auto side = SnapSide::none;
    displayIndex = -1;

    for (int i = 0; i < userAreas.size(); ++i)
    {
        const auto area = userAreas.getReference (i);
        const int leftWidth = juce::jmin (area.getWidth(), (int)(0.02 * area.getWidth()));
        const int rest = area.getWidth() - leftWidth;
        // Both widths are cut to whole pixels: 1920 gives 38 on the left and, from the remaining
        // 1882, 37 on the right.
        const int rightWidth = juce::jmin (rest, (int)(0.02 * rest));

        const auto leftZone = area.withWidth (leftWidth);
        const auto rightZone = area.withLeft (area.getRight() - rightWidth).expanded (1);

        if (leftZone.contains (mouse))
        {
            // The loop goes on after a match, since the extra pixel of a right zone can lie in the
            // next display's left zone.
            side = SnapSide::left;
            displayIndex = i;
        }
        else if (rightZone.contains (mouse))
        {
            side = SnapSide::right;
            displayIndex = i;
        }
    }

    return side;
}

int getSnapWidth (int percentOfDisplay, int userAreaWidth)
{
    // 50 % of 1920 gives 960, while 25 % of 1280 gives 320 and is raised to 370.
    return juce::jmax (minimumWidth, (int)(percentOfDisplay * userAreaWidth * 0.01));
}

juce::Rectangle<int> getSnappedBounds (SnapSide side, juce::Rectangle<int> area, int snapWidth)
{
    switch (side)
    {
        case SnapSide::left:
            return {area.getX(), area.getY(), snapWidth, area.getHeight()};
        case SnapSide::right:
            return {area.getRight() - snapWidth, area.getY(), snapWidth, area.getHeight()};
        case SnapSide::none:
            break;
    }

    // Without a side the result is an empty rectangle.
    return {};
}

} // namespace WindowBounds
