#pragma once

#include "sv_preferences_page_environment.h"

#include <browser/sv_system_context.h>

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    The "Library folder" row: a button showing the folder where downloaded samples are stored
    ("libraryLocation"). A click first shows what the folder is for; after OK the user picks a
    folder, which is checked (not a file, no overlap with a user-content root), created when
    missing and then written. Nothing of the old folder is moved or removed. A refused choice
    leaves the option as it was and is reported to the user. Message thread.
*/
class LibraryButtonClickedProperty : public juce::ButtonPropertyComponent
{
public:
    /** The question shown before choosing. */
    static const juce::String helpText;

    LibraryButtonClickedProperty (const SystemContext& services, const PreferencesPageEnvironment& environment);
    ~LibraryButtonClickedProperty() override;

    /** The current library folder. */
    juce::String getButtonText() const override;

    /** Asks first; the answer is handled only while the row exists. */
    void buttonClicked() override;

    /** Lets the user pick the folder, then checks and writes it (useChosenFolder()). */
    void chooseLibraryFolder();

    /** The checks and the write for a chosen folder; a null File (cancelled) changes nothing.
        @returns true when the option was written
    */
    bool useChosenFolder (const juce::File& chosen);

private:
    static void reportError (const juce::String& text);

    SystemContext services;
    PreferencesPageEnvironment environment;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LibraryButtonClickedProperty)
    JUCE_DECLARE_NON_COPYABLE (LibraryButtonClickedProperty)
};

//==============================================================================
/**
    The "Default image" row: the image shown for a user-content folder without one of its own
    ("defaultUcImage"). Without an image the button reads "Click to select" and lets the user
    pick a JPEG or PNG file, which is checked and copied into the account's data folder as
    "default_image" with its extension; with one, a thumbnail sits left of the button, which
    reads "Clear" and empties the option (the copy stays on disk). Message thread.
*/
class UcFolderImageButtonClickedProperty : public juce::PropertyComponent
{
public:
    /** The thumbnail square and the button. */
    class Inner : public juce::Component
    {
    public:
        explicit Inner (UcFolderImageButtonClickedProperty& owner);

        /** Sets the button's text and loads the thumbnail again. */
        void refreshImage();

        juce::TextButton& getButton() noexcept { return button; }
        const juce::Image& getThumbnail() const noexcept { return thumbnail; }

        /** @internal */
        void paint (juce::Graphics&) override;
        /** @internal */
        void resized() override;

    private:
        UcFolderImageButtonClickedProperty& owner;
        juce::Image thumbnail;
        juce::TextButton button;
    };

    UcFolderImageButtonClickedProperty (const SystemContext& services, const PreferencesPageEnvironment& environment);
    ~UcFolderImageButtonClickedProperty() override;

    /** True when a default image is chosen. */
    static bool hasDefaultUcImage();

    /** Clears the image when there is one, else lets the user choose one. */
    void buttonClicked();

    /** Lets the user pick the image, then checks, copies and writes it (useChosenImage()). */
    void chooseDefaultImage();

    /** The checks, the copy and the write for a chosen file; a null File (cancelled) changes
        nothing. @returns true when the option was written
    */
    bool useChosenImage (const juce::File& chosen);

    Inner& getInner() noexcept { return inner; }

    /** @internal */
    void refresh() override;

private:
    static void reportError (const juce::String& text);

    SystemContext services;
    PreferencesPageEnvironment environment;
    Inner inner;

    JUCE_DECLARE_WEAK_REFERENCEABLE (UcFolderImageButtonClickedProperty)
    JUCE_DECLARE_NON_COPYABLE (UcFolderImageButtonClickedProperty)
};
