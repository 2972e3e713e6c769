#pragma once

#include <account/sv_session_control.h>

#include <api/generic_api.h>
#include <ui/sv_app_status.h>

//==============================================================================
/**
    The leftmost entry of the status strip: hidden while the cloud client reaches the service;
    otherwise a cross with "No Internet Connection", or, when the user chose to work offline,
    "Working Offline" with a "Log In" button that goes back to the login.

    The client's online state arrives through its listener; the work-offline choice is read from
    the session's owner at each change, and "Log In" asks the owner for a new session. Message
    thread only.
*/
class OfflineStatusBarComponent : public AppStatusBarComponent,
                                  public GenericApi::Listener,
                                  public juce::SettableTooltipClient,
                                  private juce::Button::Listener
{
public:
    /** Lists itself first in the status strip and listens to the client. The session's owner,
        the status strip and the client must outlive it.
    */
    OfflineStatusBarComponent (SvSessionControl& session, SvAppStatus& status, GenericApi& api);
    ~OfflineStatusBarComponent() override;

    void onlineStateChanged (bool isOnline) override;

    /** Shows or hides the entry for the current online and work-offline states. */
    void update();

    juce::Rectangle<int> getTextArea (int rowHeight) const override;
    int getPreferredWidth (int rowHeight) const override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::TextButton& getLogInButton() noexcept { return logInButton; }

private:
    void buttonClicked (juce::Button*) override;

    juce::TextButton logInButton{"Log In"};
    SvSessionControl& session;
    GenericApi& api;
    bool online = true;

    static constexpr int buttonRoom = 62, buttonWidth = 60;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OfflineStatusBarComponent)
};
