#include "sv_standin_windows.h"

#include "../sv_main_content_component.h"

#include <ui/sv_colour_scheme.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_settings_keys.h>
#include <zel/zel_stored_password.h>

namespace
{
void styleField (juce::TextEditor& field)
{
    field.setFont (juce::Font (18.0f));
    field.setIndents (8, 6);
    field.setSelectAllWhenFocused (true);
}

bool hasStoredLogin (zel::AppOptions& options)
{
    return options.getValue (SettingsKeys::username).toString().isNotEmpty()
        && options.getValue (SettingsKeys::key1).toString().isNotEmpty();
}
} // namespace

//==============================================================================
SvLoginWindow::SvLoginWindow (MainContentComponent& ownerToUse)
    : owner (ownerToUse)
{
    setName ("login");

    heading.setText ("Log in to Sonivault", juce::dontSendNotification);
    heading.setFont (juce::Font (24.0f, juce::Font::bold));
    heading.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (heading);

    message.setJustificationType (juce::Justification::centred);
    message.setFont (juce::Font (15.0f));
    addAndMakeVisible (message);

    auto& options = owner.getAppOptions();

    styleField (userNameField);
    userNameField.setTextToShowWhenEmpty ("User name", juce::Colours::grey);
    userNameField.setText (options.getValue (SettingsKeys::username).toString(), false);
    userNameField.onReturnKey = [this] { passwordField.grabKeyboardFocus(); };
    addAndMakeVisible (userNameField);

    styleField (passwordField);
    passwordField.setPasswordCharacter ((juce::juce_wchar) 0x2022);
    passwordField.setTextToShowWhenEmpty ("Password", juce::Colours::grey);
    passwordField.onReturnKey = [this] { logIn(); };
    addAndMakeVisible (passwordField);

    logInButton.getProperties().set ("style", "primary");
    logInButton.onClick = [this] { logIn(); };
    addAndMakeVisible (logInButton);

    offlineButton.onClick = [this]
    {
        owner.restartSession (true, true);   // deletes this window
    };
    offlineButton.setEnabled (hasStoredLogin (options));
    addAndMakeVisible (offlineButton);

    if (owner.hasLoginFailed())
        message.setText ("The stored login was not accepted. Please log in again.", juce::dontSendNotification);
}

SvLoginWindow::~SvLoginWindow() = default;

void SvLoginWindow::focusFirstEmptyField()
{
    auto& field = userNameField.isEmpty() ? userNameField : passwordField;

    if (field.isShowing())
        field.grabKeyboardFocus();
}

void SvLoginWindow::logIn()
{
    const auto userName = userNameField.getText().trim();
    const auto password = passwordField.getText();

    if (userName.isEmpty() || password.isEmpty())
    {
        message.setText (missingFieldsText, juce::dontSendNotification);
        focusFirstEmptyField();
        return;
    }

    auto& options = owner.getAppOptions();
    options.setValue (SettingsKeys::username, userName);
    options.setValue (SettingsKeys::key1, zel::encipherStoredPassword (password));

    owner.restartSession (true, false);   // deletes this window
}

void SvLoginWindow::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::dialogBg);
    g.setColour (SvColours::dialogBorder);
    g.drawRect (getLocalBounds());
}

void SvLoginWindow::resized()
{
    auto area = getLocalBounds().reduced (40, 30);

    heading.setBounds (area.removeFromTop (40));
    area.removeFromTop (10);
    message.setBounds (area.removeFromTop (30));
    area.removeFromTop (10);

    auto column = area.withSizeKeepingCentre (360, area.getHeight());
    userNameField.setBounds (column.removeFromTop (40));
    column.removeFromTop (12);
    passwordField.setBounds (column.removeFromTop (40));
    column.removeFromTop (24);

    auto buttons = column.removeFromTop (40);
    logInButton.setBounds (buttons.removeFromLeft (170));
    offlineButton.setBounds (buttons.removeFromRight (170));
}

//==============================================================================
SampleBrowser::SampleBrowser (MainContentComponent& ownerToUse)
    : owner (ownerToUse)
{
    setName ("sample browser");

    if (auto* api = owner.getServices().apiClient.get())
        signedInText = "Signed in as " + api->getUserName();

    if (owner.isWorkingOffline())
        signedInText << " (working offline)";

    const auto server = zel::getServerFolderName ((int) owner.getAppOptions().getValue (SettingsKeys::server_selection));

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
}

//==============================================================================
CopyrightMessageComponent::CopyrightMessageComponent (juce::StringArray linesToShow)
    : lines (std::move (linesToShow))
{
    setInterceptsMouseClicks (false, false);
}

juce::StringArray CopyrightMessageComponent::getStartupLines()
{
    return { juce::String::fromUTF8 ("\xc2\xa9 ") + juce::String (juce::Time::getCurrentTime().getYear())
                 + " Quillhaven. All rights reserved." };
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

OfflineStatusBarComponent::OfflineStatusBarComponent (MainContentComponent&, SonivaultApi&) {}

UserContentStatusBarComponent::UserContentStatusBarComponent (UserContent&) {}
