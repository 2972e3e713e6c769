#pragma once

#include <browser/sv_system_context.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

//==============================================================================
/**
    What the option pages read from the machine and the user at the moment they are built or
    clicked, as functions, so that a test can answer for the keyboard, the displays, the account
    and the choosers. An empty function is filled with the real one by withDefaults().
*/
struct PreferencesPageEnvironment
{
    /** Whether Alt is held down right now (the keyboard's real-time state). */
    std::function<bool()> isAltDown;

    /** The bounding rectangle of every display's user area (the screen less task bars). */
    std::function<juce::Rectangle<int>()> getDisplaysUserArea;

    /** Whether the signed-in account has beta features ("beta_features" is "true"). */
    std::function<bool()> hasBetaFeatures;

    /** The chooser's answer: the first chosen file, or a null File when the user cancelled. */
    using ChooserCallback = std::function<void (const juce::File&)>;

    /** Lets the user pick a folder (title, start); answers through the callback, on the message
        thread, later or at once.
    */
    std::function<void (const juce::String&, const juce::File&, ChooserCallback)> chooseFolder;

    /** Lets the user pick one file to open (title, start, patterns such as "*.jpg;*.png"). */
    std::function<void (const juce::String&, const juce::File&, const juce::String&, ChooserCallback)> chooseFile;

    /** Saves the current workspace as the user's default layout (the sample browser's "user"
        workspace); false when it could not. Empty: there is no browser to save.
    */
    std::function<bool()> saveUserWorkspace;

    /** How a folder path relates to the user-content roots (UserContent::findRootOverlap):
        0 unrelated, 1 a root, 2 inside one, 3 containing one.
    */
    std::function<int (const juce::String&)> findRootOverlap;

    /** The signed-in account's data folder, created when missing. */
    std::function<juce::File()> getAccountFolder;

    /** This environment with every empty function but saveUserWorkspace replaced by the real one:
        the modifier keys, JUCE's displays, the services' account record, JUCE's file choosers
        and the account folder of the options' user.
    */
    PreferencesPageEnvironment withDefaults (const SystemContext& services) const;
};
