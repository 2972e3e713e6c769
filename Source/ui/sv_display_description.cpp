/*
 * Summarises the displays as text and a scale: each user area becomes "x y width height", joined
 * by semicolons, as in "0 0 1920 1040;1920 0 1280 1024".
 */
#include "sv_display_description.h"

#include <juce_gui_basics/juce_gui_basics.h>

SvAnalyticsManager::DisplayDescription describeDisplays()
{
    SvAnalyticsManager::DisplayDescription description;
    const auto& displays = juce::Desktop::getInstance().getDisplays();

    juce::StringArray areas;

    for (auto& area : displays.getRectangleList (true))
        areas.add (juce::String (area.getX()) + " " + juce::String (area.getY()) + " " +
                   juce::String (area.getWidth()) + " " + juce::String (area.getHeight()));

    description.userAreas = areas.joinIntoString (";");

    // Without a primary display, mainScale keeps the value the description was created with.
    if (auto* main = displays.getPrimaryDisplay())
        description.mainScale = main->scale;

    return description;
}
