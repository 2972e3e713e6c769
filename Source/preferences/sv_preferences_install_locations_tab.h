#pragma once

#include <ui/sv_preferences_laf.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class ContentInstallRegistry;

//==============================================================================
/**
    The square icon buttons of the install folder rows: a rounded box with one glyph of the icon
    font, drawn the same in every state. Its name and text are "Reset" whatever the icon; the text
    is never drawn.
*/
class DefaultInstallationFoldersButton : public juce::Button
{
public:
    /** @param iconCodePoint  a code point of the icon font (style 1)
        @param inset          the glyph's margin inside the button, in pixels
    */
    DefaultInstallationFoldersButton (int iconCodePoint, int inset);

    /** @internal */
    void paintButton (juce::Graphics& g, bool isHighlighted, bool isDown) override;

    int getIconCodePoint() const noexcept { return iconCodePoint; }

private:
    const int iconCodePoint, inset;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DefaultInstallationFoldersButton)
};

//==============================================================================
/**
    The look of the install folders tab: the preferences look with a label column of 130 pixels,
    the folder icon as the folder box's browse button (laid out 40 pixels wide at its right, the
    box ending 10 pixels before it), and the folder box's colours.
*/
class InstallDirsLookAndFeel : public SvPreferencesLAF
{
public:
    InstallDirsLookAndFeel();

    /** (130, 1, width - 131, height - 3). */
    juce::Rectangle<int> getPropertyComponentContentPosition (juce::PropertyComponent& component) override;

    /** A new folder-icon button; the text is ignored. The caller takes ownership. */
    juce::Button* createFilenameComponentBrowseButton (const juce::String& text) override;

    /** The browse button 40 wide at the right edge, the box from 0 to 10 pixels before it. */
    void layoutFilenameComponent (juce::FilenameComponent& component, juce::ComboBox* filenameBox,
                                  juce::Button* browseButton) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstallDirsLookAndFeel)
};

//==============================================================================
/**
    One install folder row: its label, then a folder box with its folder button, then a reset
    button. What it shows and what a choice does come through its callbacks, bound by the tab.
    Message thread only.
*/
class FilenamePropertyComponent : public juce::PropertyComponent,
                                  private juce::FilenameComponentListener,
                                  private juce::Button::Listener
{
public:
    /** @param label  the row's label, also the folder box's name; the row is 40 pixels high */
    explicit FilenamePropertyComponent (const juce::String& label);
    ~FilenamePropertyComponent() override;

    /** The folder in force; refresh() shows it. Empty: refresh() does nothing. */
    std::function<juce::String()> getFolderText;

    /** Told the folder the box shows after the user chose one, and after refresh() changed it
        (asynchronously; only when the shown path changes).
    */
    std::function<void (const juce::File&)> onFolderChosen;

    /** Told when the reset button is pressed. */
    std::function<void()> onReset;

    /** Shows getFolderText() in the folder box, without adding it to the box's recent list. */
    void refresh() override;

    /** @internal */
    void resized() override;

    juce::FilenameComponent& getFilenameComponent() noexcept { return filenameComponent; }
    DefaultInstallationFoldersButton& getResetButton() noexcept { return resetButton; }

private:
    void filenameComponentChanged (juce::FilenameComponent* changed) override;
    void buttonClicked (juce::Button* button) override;

    juce::FilenameComponent filenameComponent;
    DefaultInstallationFoldersButton resetButton;
    juce::Component content; // holds the box and the reset button in the row's control area

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilenamePropertyComponent)
};

//==============================================================================
/**
    The "Install directories" tab of the preferences: under "Preset Installation Folders", one
    row per row of the preset registry, in its order, choosing the folder downloaded presets of
    that synthesizer and kind go to, or resetting it to its default. A choice is stored at once.

    Building the tab stores every row's folder in its normalised form (the folder box tells its
    path once it shows it), unless that folder is the desktop the box starts with. Message thread
    only.
*/
class SvPreferencesInstallLocationsTab : public juce::Component
{
public:
    /** @param registry  the rows and their folders; must outlive the tab */
    explicit SvPreferencesInstallLocationsTab (ContentInstallRegistry& registry);

    /** Clears the tab's look and feel before its children and its own look go. */
    ~SvPreferencesInstallLocationsTab() override;

    /** @internal */
    void resized() override;

    juce::Label& getTitle() noexcept { return title; }
    juce::PropertyPanel& getPanel() noexcept { return panel; }

private:
    std::unique_ptr<InstallDirsLookAndFeel> laf; // before the children: it outlives them
    juce::Label title;
    juce::PropertyPanel panel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvPreferencesInstallLocationsTab)
};
