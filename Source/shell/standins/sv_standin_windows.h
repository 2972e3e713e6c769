#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MainContentComponent;
class SonivaultApi;
class UserContent;

/*
    Stand-ins for the windows and panels of subsystems that are not built yet; see
    sv_standin_services.h for how stand-ins are replaced.
*/

//==============================================================================
/**
    Stand-in for the login window: a user name, a password, "LOG IN" and "WORK OFFLINE".

    Signing in stores the user name and the enciphered password in the options and restarts the
    session; the stand-in cloud client accepts any stored login. Return in the user name field
    moves to the password, Return in the password signs in. Working offline is offered only when
    a login is stored, since without one there is nobody to work as.
*/
class SvLoginWindow  : public juce::Component
{
public:
    explicit SvLoginWindow (MainContentComponent& owner);
    ~SvLoginWindow() override;

    /** Gives the keyboard focus to the first field that needs typing. */
    void focusFirstEmptyField();

    /** Signs in with what the fields hold, or says what is missing. */
    void logIn();

    /** The text shown when a field is empty. */
    static constexpr const char* missingFieldsText = "Please enter your user name and password.";

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

private:
    MainContentComponent& owner;
    juce::Label heading, message;
    juce::TextEditor userNameField, passwordField;
    juce::TextButton logInButton { "Log In" }, offlineButton { "Work Offline" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvLoginWindow)
};

//==============================================================================
/** Stand-in for the overlay holder of the sample browser. */
class LayoutHolder
{
public:
    void showOverlay (juce::Component*) {}
    void closeOverlay() {}
};

/**
    Stand-in for the sample browser: it says who is signed in, on which service, and offers
    "LOG OUT". A sonivault:// address received before it existed is taken up (and dropped) here.
*/
class SampleBrowser  : public juce::Component
{
public:
    explicit SampleBrowser (MainContentComponent& owner);
    ~SampleBrowser() override;

    LayoutHolder& getLayoutHolder() noexcept    { return layoutHolder; }

    /** Saves the workspace before the browser goes; the stand-in has none to save. */
    void prepareForShutdown() {}

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void visibilityChanged() override;
    /** @internal */
    void parentHierarchyChanged() override;

private:
    MainContentComponent& owner;
    LayoutHolder layoutHolder;
    juce::TextButton logOutButton { "Log Out" };
    juce::String signedInText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleBrowser)
};

//==============================================================================
/** Stand-in for the notices shown under the logo while the services start. */
class CopyrightMessageComponent  : public juce::Component
{
public:
    explicit CopyrightMessageComponent (juce::StringArray linesToShow);

    /** The lines the main content component shows during start-up. */
    static juce::StringArray getStartupLines();

    /** @internal */
    void paint (juce::Graphics& g) override;

private:
    juce::StringArray lines;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CopyrightMessageComponent)
};

/** Stand-in for the status-bar panel that offers to log in while working offline. */
class OfflineStatusBarComponent  : public juce::Component
{
public:
    OfflineStatusBarComponent (MainContentComponent& owner, SonivaultApi& api);
    JUCE_DECLARE_NON_COPYABLE (OfflineStatusBarComponent)
};

/** Stand-in for the status-bar panel of the user content scan. */
class UserContentStatusBarComponent  : public juce::Component
{
public:
    explicit UserContentStatusBarComponent (UserContent& userContent);
    JUCE_DECLARE_NON_COPYABLE (UserContentStatusBarComponent)
};
