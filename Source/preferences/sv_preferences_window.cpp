/*
 * Builds the tabbed preferences panel, keeps it in step with colour and option changes, and sends
 * both ways of closing through one callback. The constructor installs the look and feel and fills
 * the tabs before it registers with the audio keeper and the options; the destructor cuts these
 * links before the members go. A change of the internal option leads back to rebuildTabs(), which
 * deletes the pages, so no pointer to a page may be kept across it. Escape becomes a click on the
 * close button, whose handler queues onClose.
 */
#include "sv_preferences_window.h"

#include "sv_advanced_app_options.h"
#include "sv_app_configuration_options.h"
#include "sv_preferences_install_locations_tab.h"
#include "sv_shortcuts_editor.h"

#include <audition/sv_audio_device_power_saving_supervisor.h>
#include <browser/sv_view_stack.h>
#include <browser/sv_workspace_data.h>
#include <sv_build_info.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_preferences_laf.h>
#include <zel/zel_settings_keys.h>

//==============================================================================
template <typename Page> void SvPreferencesMainTab<Page>::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::preferencesBg);
}

// paint() is defined in this source file only, so other source files can link a tab just for the
// page types instantiated here. A new page type used elsewhere needs its own line.
template class SvPreferencesMainTab<AppConfigurationOptions>;
template class SvPreferencesMainTab<AdvancedAppOptions>;

//==============================================================================
AudioPreferences::AudioPreferences (const SystemContext& servicesToUse)
    : services (servicesToUse),
      selector (*servicesToUse.audioDeviceManager, 0, 0, 0, 2, false, false, true, false)
{
    selector.setColour (juce::Label::textColourId, SvColours::preferencesPropertyEnabledText);
    addAndMakeVisible (selector);
}

void AudioPreferences::resized()
{
    selector.setBounds (getLocalBounds().reduced (20));
}

//==============================================================================
SvPreferencesWindow::CloseButton::CloseButton() : juce::Button ("CLOSE") {}

void SvPreferencesWindow::CloseButton::paintButton (juce::Graphics& g, bool isMouseOver, bool)
{
    const auto area = getLocalBounds().toFloat();
    // A contrast of 0 leaves the colour unchanged, while 0.1 shifts it slightly towards black or
    // white, whichever stands out. The pressed state is ignored and looks like hovering.
    g.setColour (SvColours::preferencesCloseButtonBg.contrasting (isMouseOver ? 0.1f : 0.0f));
    g.fillRoundedRectangle (area, 3.0f);

    g.setColour (SvColours::preferencesCloseButtonFg);
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 13.0f, juce::Font::bold));
    g.drawText ("CLOSE", area, juce::Justification::centred, false);
}

//==============================================================================
SvPreferencesWindow::SvPreferencesWindow (const SystemContext& servicesToUse,
                                          AudioDevicePowerSavingSupervisor* keeperToUse,
                                          const PreferencesPageEnvironment& environmentToUse)
    : services (servicesToUse), keeper (keeperToUse), environment (environmentToUse)
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (services.messageManager != nullptr && services.commandManager != nullptr &&
             services.audioDeviceManager != nullptr);

    // The handler captures this window, so the destructor resets it while the look and feel and
    // the tabs still exist.
    coloursChangedHandler =
        std::make_unique<SimpleHandlerNoContent<SimpleMessageManager::MessageNoContent<3>>> (
            *services.messageManager,
            [this]
            {
                // The colours must change before the notice goes out: sendLookAndFeelChange()
                // makes the window and its children react at once, and in the other order they
                // would pick up the old scheme.
                lookAndFeel->applyPreferencesColours();
                sendLookAndFeelChange();
            });

    setName ("Preferences");

    lookAndFeel = std::make_unique<SvPreferencesLAF> (350);
    // The component does not take ownership, so the member must stay alive for as long as it is
    // set. Children without a look and feel of their own inherit it through their parent.
    setLookAndFeel (lookAndFeel.get());

    addAndMakeVisible (tabs);
    addAndMakeVisible (closeButton);
    closeButton.addListener (this);

    // Escape reaches the window from any child that does not use it itself.
    setWantsKeyboardFocus (true);

    rebuildTabs();

    services.messageManager->post<ViewStack::PagesChangedMessage>();

    // The keeper keeps the device open while it has users, so that the "Audio" tab shows it live.
    if (keeper != nullptr)
        keeper->addUser (this);

    zel::getAppOptions()->addListener (this);
}

SvPreferencesWindow::~SvPreferencesWindow()
{
    // JUCE expects that no component still uses a look and feel when it is deleted, so the window
    // lets go of it before the member is destroyed.
    setLookAndFeel (nullptr);

    // The keeper only compares the address: the removal runs after the window has gone.
    if (keeper != nullptr)
        keeper->removeUser (this);

    // Done before the tabs are destroyed, so that an option written while a page goes down cannot
    // start a rebuild in a half-destroyed window.
    zel::getAppOptions()->removeListener (this);
    coloursChangedHandler.reset();
    closeButton.removeListener (this);

    // The members go next: the close button, the tabs with their pages (the shortcuts tab saves
    // the mappings) and last the look and feel they drew with.
}

//==============================================================================
void SvPreferencesWindow::rebuildTabs()
{
    JUCE_ASSERT_MESSAGE_THREAD

    tabs.clearTabs();

    // The final true in each addTab() call gives the page to the tab component, which deletes it
    // on the next clear or with itself. After a clear, the first tab added becomes the current
    // one, so a rebuild brings the user back to "Options".
    const auto colour = SvColours::preferencesBg;
    tabs.addTab ("Options", colour, new SvPreferencesMainTab<AppConfigurationOptions> (services, environment),
                 true);
    // Both branches add a tab, so "Audio" stays at index 2 and "Keyboard shortcuts" at 3, with or
    // without a registry.
    if (services.contentInstallRegistry != nullptr)
        tabs.addTab ("Install directories", colour,
                     new SvPreferencesInstallLocationsTab (*services.contentInstallRegistry), true);
    else
        tabs.addTab ("Install directories", colour, new juce::Component(), true); // nothing to install into
    tabs.addTab ("Audio", colour, new AudioPreferences (services), true);
    tabs.addTab ("Keyboard shortcuts", colour, new SvShortcutsEditor (*services.commandManager), true);

    // This optional tab comes last, so its presence does not move the others.
    if ((bool)zel::getAppOptions()->getValue (SettingsKeys::internal_features))
        tabs.addTab ("Internal", colour, new SvPreferencesMainTab<AdvancedAppOptions> (services, environment),
                     true);
}

juce::String SvPreferencesWindow::getVersionLine()
{
    return "Sonivault version " + juce::String (SONIVAULT_VERSION_STRING) + " (" + SONIVAULT_BUILD_TAG + ")";
}

//==============================================================================
void SvPreferencesWindow::optionsChanged (const juce::Identifier& key)
{
    if (key == SettingsKeys::internal_features)
        rebuildTabs();
}

void SvPreferencesWindow::buttonClicked (juce::Button* button)
{
    if (button != &closeButton)
        return;

    // After the button has finished its click: the owner deletes the window, button and all.
    juce::MessageManager::callAsync (
        [window = juce::Component::SafePointer<SvPreferencesWindow> (this)]
        {
            // The pointer turns null if the window goes before this call runs. After two quick
            // clicks, the first call may let the owner delete the window, and the second then does
            // nothing.
            if (window != nullptr && window->onClose != nullptr)
                window->onClose();
        });
}

bool SvPreferencesWindow::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() != juce::KeyPress::escapeKey)
        return false;

    // Using the button keeps a single closing path. The click is posted and its handler queues
    // again, so onClose runs well after this key handler has returned.
    closeButton.triggerClick();
    return true;
}

void SvPreferencesWindow::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::preferencesOuterBg);
    g.setColour (SvColours::preferencesVersionText);
    g.setFont (juce::Font());
    // Placed from the window's bottom edge, not the panel's: in a window 1000 high the line starts
    // at 970, while the panel ends at 900.
    g.drawText (getVersionLine(), juce::Rectangle<int> (10, getHeight() - 30, 450, 20),
                juce::Justification::left, false);
}

void SvPreferencesWindow::parentHierarchyChanged()
{
    // Shown over the browser, the window takes the focus, so that Escape reaches it.
    if (isShowing())
        grabKeyboardFocus();
}

void SvPreferencesWindow::resized()
{
    // A width of 1000 puts the panel at x = (1000 - 750) / 2 = 125. A width of 600 would give -75,
    // which is limited to 0, and the panel shrinks to 600. The height works the same way.
    const auto w = getWidth();
    const auto h = getHeight();

    // Centred, but moved back inside when the window is smaller than the panel.
    const juce::Rectangle<int> outer (
        juce::jlimit (0, juce::jmax (0, w - maximumPanelWidth), (w - maximumPanelWidth) / 2),
        juce::jlimit (0, juce::jmax (0, h - maximumPanelHeight), (h - maximumPanelHeight) / 2),
        juce::jmin (w, maximumPanelWidth), juce::jmin (h, maximumPanelHeight));

    // With the full 750x800 panel at 0,0 the tabs get 730x730 at 10,10 and the button 80x30 at
    // 650,750.
    auto panel = outer.reduced (10);
    auto strip = panel.removeFromBottom (50);
    closeButton.setBounds (strip.removeFromRight (100).reduced (10));
    tabs.setBounds (panel);
}

void SvPreferencesWindow::addToWorkspace (WorkspaceData& workspace)
{
    workspace.addUrl ("preferences");
}
