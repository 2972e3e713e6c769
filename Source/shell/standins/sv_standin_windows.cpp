#include "sv_standin_windows.h"

#include "../sv_main_content_component.h"

#include <ui/sv_colour_scheme.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_settings_keys.h>

//==============================================================================
SampleBrowser::SampleBrowser (MainContentComponent& ownerToUse) : owner (ownerToUse)
{
    setName ("sample browser");

    if (auto* api = owner.getServices().apiClient.get())
        signedInText = "Signed in as " + api->getToken().username;

    if (owner.isWorkingOffline())
        signedInText << " (working offline)";

    const auto server =
        zel::getServerFolderName ((int)owner.getAppOptions().getValue (SettingsKeys::server_selection));

    if (server.isNotEmpty())
        signedInText << " on the " << server << " service";

    // Nothing here follows links yet: an address that arrived early is dropped, not kept forever.
    owner.pendingUrl.clear();

    logOutButton.getProperties().set ("style", "primary");
    logOutButton.setWantsKeyboardFocus (true);
    logOutButton.onClick = [this] { owner.getCommandManager().invokeDirectly (101, false); };
    addAndMakeVisible (logOutButton);
}

SampleBrowser::~SampleBrowser() = default;

void SampleBrowser::visibilityChanged()
{
    // Return logs out as soon as the browser shows.
    if (isShowing())
        logOutButton.grabKeyboardFocus();
}

void SampleBrowser::parentHierarchyChanged()
{
    visibilityChanged();
}

void SampleBrowser::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::pageBg);

    auto area = getLocalBounds().withSizeKeepingCentre (juce::jmin (getWidth(), 600), 160);

    g.setColour (SvColours::searchRowTextFg);
    g.setFont (juce::Font (24.0f, juce::Font::bold));
    g.drawText (signedInText, area.removeFromTop (40), juce::Justification::centred, true);
    g.setFont (juce::Font (16.0f));
    g.drawText ("Every service is running. The sample browser itself comes in a later version.",
                area.removeFromTop (40), juce::Justification::centred, true);
}

void SampleBrowser::resized()
{
    logOutButton.setBounds (getLocalBounds().withSizeKeepingCentre (160, 40).translated (0, 70));

    if (auto* overlay = layoutHolder.getOverlay())
        overlay->setBounds (getLocalBounds());
}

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
