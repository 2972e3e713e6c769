#include "sv_standin_windows.h"

#include "sv_build_info.h"

#include <foundation/sv_log_event.h>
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

//==============================================================================
SvAboutContent::SvAboutContent() : juce::Component ("About Sonivault content")
{
    setSize (360, 160);
}

juce::StringArray SvAboutContent::getLines()
{
    return {"Sonivault", juce::String ("Version ") + SONIVAULT_VERSION_STRING};
}

void SvAboutContent::paint (juce::Graphics& g)
{
    const auto lines = getLines();
    auto area = getLocalBounds().reduced (20);

    g.setColour (SvColours::bgBright);
    g.setFont (24.0f);
    g.drawText (lines[0], area.removeFromTop (area.getHeight() / 2), juce::Justification::centredBottom,
                true);
    g.setFont (14.0f);
    g.drawText (lines[1], area, juce::Justification::centredTop, true);
}

SvAboutWindow::SvAboutWindow()
    : juce::DocumentWindow ("About Sonivault", SvColours::bg, juce::DocumentWindow::closeButton, true)
{
    setUsingNativeTitleBar (false);
    setContentOwned (new SvAboutContent(), true);
}

void SvAboutWindow::closeButtonPressed()
{
    if (onClose != nullptr)
        onClose();
}

//==============================================================================
ComponentInspector::ComponentInspector (juce::Component& componentToInspect)
    : juce::Component ("Component Inspector"), inspected (&componentToInspect)
{
}

void ComponentInspector::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white);
    g.setFont (14.0f);
    const auto name = inspected != nullptr ? inspected->getName() : juce::String ("(gone)");
    g.drawFittedText ("Inspecting " + name + "\nThe inspector is not available in this build yet.",
                      getLocalBounds().reduced (10), juce::Justification::topLeft, 4);
}

ComponentDebugger::ComponentDebugger (juce::Component& componentToInspect)
    : juce::DocumentWindow ("Component Debugger", juce::Colours::black, juce::DocumentWindow::allButtons,
                            true),
      inspector (componentToInspect)
{
    inspector.setSize (400, 400);
    setContentNonOwned (&inspector, true);
    setResizable (true, false);
    setAlwaysOnTop (true);
}

ComponentDebugger::~ComponentDebugger()
{
    clearContentComponent();
}

void ComponentDebugger::closeButtonPressed()
{
    if (onClose != nullptr)
        onClose();
}

//==============================================================================
SvPreferencesWindow::SvPreferencesWindow (const AppServices&) : juce::Component ("Preferences")
{
    SV_LOG_EVENT ({}, Criticality::info, "The preferences are not available in this build yet").post();

    addAndMakeVisible (closeButton);
    closeButton.onClick = [this]
    {
        if (onClose != nullptr)
            onClose();
    };
}

void SvPreferencesWindow::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::bg);
    g.setColour (SvColours::bgBright);
    auto area = getLocalBounds().reduced (40);
    g.setFont (24.0f);
    g.drawText ("Preferences", area.removeFromTop (40), juce::Justification::centredLeft, true);
    g.setFont (14.0f);
    g.drawText ("The preferences are not available in this build yet.", area.removeFromTop (30),
                juce::Justification::centredLeft, true);
}

void SvPreferencesWindow::resized()
{
    closeButton.setBounds (40, 130, 100, 28);
}
