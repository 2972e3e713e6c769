#include "sv_standin_windows.h"

#include <ui/sv_colour_scheme.h>

//==============================================================================
CopyrightMessageComponent::CopyrightMessageComponent (juce::StringArray linesToShow)
    : lines (std::move (linesToShow))
{
    setInterceptsMouseClicks (false, false);
}

juce::StringArray CopyrightMessageComponent::getStartupLines()
{
    return {juce::String::fromUTF8 ("\xc2\xa9 ") + juce::String (juce::Time::getCurrentTime().getYear()) +
            " Quillhaven. All rights reserved."};
}

void CopyrightMessageComponent::paint (juce::Graphics& g)
{
    g.setColour (SvColours::mainToolbarFg.withAlpha (0.4f));
    g.setFont (12.0f);

    const auto lineHeight = 16;
    auto area = getLocalBounds().withTrimmedTop (juce::jmax (0, getHeight() - lineHeight * lines.size()));

    for (auto& line : lines)
        g.drawText (line, area.removeFromTop (lineHeight), juce::Justification::centred, true);
}

UserContentStatusBarComponent::UserContentStatusBarComponent (UserContent&) {}
