/*
 * Lists the registry's preset folders as rows in which each can be chosen or reset. The tab binds
 * every row to the registry through callbacks: refresh() pulls the folder text into the folder
 * box, and a change of the box comes back later through filenameComponentChanged() to be stored.
 * That answer does not refresh the row again, so the circle ends there. The look and feel supplies
 * the browse buttons and the layout, so the tab installs it first and announces it again once the
 * rows are in.
 */
#include "sv_preferences_install_locations_tab.h"

#include <import_formats/sv_content_install_registry.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_fonts.h>

namespace
{
constexpr int folderIcon = 0xf07b;
constexpr int resetIcon = 0xf0e2;
constexpr int rowLabelWidth = 130;
constexpr int rowHeight = 40;
constexpr int iconButtonWidth = 40;
constexpr int gapBeforeButton = 10;

/** A folder text as a file: a relative text is taken from the working folder, as the folder box
    itself takes what is typed into it.
*/
juce::File fileForFolderText (const juce::String& text)
{
    // An empty text becomes a null File. With the working folder /home/me, "Presets" becomes
    // /home/me/Presets; juce::File itself expects an absolute path.
    if (text.isEmpty() || juce::File::isAbsolutePath (text))
        return juce::File (text);

    return juce::File::getCurrentWorkingDirectory().getChildFile (text);
}
} // namespace

//==============================================================================
DefaultInstallationFoldersButton::DefaultInstallationFoldersButton (int codePoint, int insetToUse)
    : juce::Button ("Reset"), iconCodePoint (codePoint), inset (insetToUse)
{
    setButtonText ("Reset");
}

void DefaultInstallationFoldersButton::paintButton (juce::Graphics& g, bool, bool)
{
    g.setColour (SvColours::preferencesPropertyBg);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);

    g.setColour (SvColours::preferencesPropertyEnabledText);
    // The reset button at 40 by 30 with inset 8 leaves 24 by 14 for the glyph; a button smaller
    // than its margins gets an empty area, not a negative one.
    const juce::Rectangle<int> glyphArea (inset, inset, juce::jmax (0, getWidth() - 2 * inset),
                                          juce::jmax (0, getHeight() - 2 * inset));
    drawIconGlyph (g, (juce::juce_wchar)iconCodePoint, glyphArea.toFloat(), 1);
}

//==============================================================================
InstallDirsLookAndFeel::InstallDirsLookAndFeel() : SvPreferencesLAF (350)
{
    setColour (juce::ComboBox::backgroundColourId, SvColours::preferencesPropertyBg);
    setColour (juce::ComboBox::textColourId, SvColours::preferencesPropertyDisabledText);
}

juce::Rectangle<int>
InstallDirsLookAndFeel::getPropertyComponentContentPosition (juce::PropertyComponent& component)
{
    return {rowLabelWidth, 1, component.getWidth() - rowLabelWidth - 1, component.getHeight() - 3};
}

juce::Button* InstallDirsLookAndFeel::createFilenameComponentBrowseButton (const juce::String&)
{
    // The filename component takes ownership of the button it is handed.
    return new DefaultInstallationFoldersButton (folderIcon, 7);
}

void InstallDirsLookAndFeel::layoutFilenameComponent (juce::FilenameComponent& component,
                                                      juce::ComboBox* filenameBox, juce::Button* browseButton)
{
    if (filenameBox == nullptr || browseButton == nullptr)
        return;

    // The browse button is placed first because the box's width comes from its left edge: at 300
    // wide the button starts at 260 and the box ends at 250.
    browseButton->setSize (iconButtonWidth, component.getHeight());
    browseButton->setTopLeftPosition (component.getWidth() - browseButton->getWidth(), 0);
    filenameBox->setBounds (0, 0, browseButton->getX() - gapBeforeButton, component.getHeight());
}

//==============================================================================
FilenamePropertyComponent::FilenamePropertyComponent (const juce::String& label)
    : juce::PropertyComponent (label, rowHeight),
      filenameComponent (label, juce::File::getSpecialLocation (juce::File::userDesktopDirectory), true, true,
                         false, {}, {}, {}),
      resetButton (resetIcon, 8)
{
    addAndMakeVisible (content);
    content.addAndMakeVisible (filenameComponent);
    content.addAndMakeVisible (resetButton);
    resetButton.addListener (this);
    filenameComponent.addListener (this);
}

FilenamePropertyComponent::~FilenamePropertyComponent()
{
    filenameComponent.removeListener (this);
    resetButton.removeListener (this);
}

void FilenamePropertyComponent::refresh()
{
    if (getFolderText != nullptr)
        filenameComponent.setCurrentFile (fileForFolderText (getFolderText()), false,
                                          juce::sendNotificationAsync);
}

void FilenamePropertyComponent::filenameComponentChanged (juce::FilenameComponent*)
{
    if (onFolderChosen != nullptr)
        onFolderChosen (filenameComponent.getCurrentFile());
}

void FilenamePropertyComponent::buttonClicked (juce::Button* button)
{
    if (button == &resetButton && onReset != nullptr)
        onReset();
}

void FilenamePropertyComponent::resized()
{
    content.setBounds (getLookAndFeel().getPropertyComponentContentPosition (*this));

    const auto cw = content.getWidth();
    const auto ch = content.getHeight();
    const auto b = juce::jmin (ch, 30);
    const auto m = juce::jmin (cw, iconButtonWidth);
    resetButton.setBounds (cw - m, 0, m, b);

    // Limiting the gap to what is left keeps the width from going below zero. Content 369 wide
    // puts the reset button at 329 and makes the box 319 wide; content 45 wide leaves 5, the gap
    // takes them and the box gets 0.
    auto a = cw - m;
    a -= juce::jmin (a, gapBeforeButton);
    filenameComponent.setBounds (0, 0, a, b);
}

//==============================================================================
SvPreferencesInstallLocationsTab::SvPreferencesInstallLocationsTab (ContentInstallRegistry& registry)
    : laf (std::make_unique<InstallDirsLookAndFeel>())
{
    setLookAndFeel (laf.get());

    addAndMakeVisible (title);
    title.setText ("Preset Installation Folders", juce::dontSendNotification);
    title.setJustificationType (juce::Justification::left);
    title.setFont (juce::Font (20.0f));

    addAndMakeVisible (panel);

    juce::Array<juce::PropertyComponent*> rows;

    for (int i = 0; i < registry.getNumItems(); ++i)
    {
        const auto item = registry.getItem (i);
        auto* row = new FilenamePropertyComponent (item.name.toString() + " " + item.kind + " ");
        auto* registryToUse = &registry;

        // The callbacks keep the registry pointer and the row's index, not the item, so each call
        // reads the folder in force. The registry must therefore keep its order while the rows
        // exist.
        row->getFolderText = [registryToUse, i] { return registryToUse->getItem (i).currentFolder; };
        row->onFolderChosen = [registryToUse, i] (const juce::File& folder)
        { registryToUse->setInstallFolder (i, folder.getFullPathName()); };
        row->onReset = [this, registryToUse, i]
        {
            // The default is stored first because refreshAll() reads the registry again. If the
            // box then shows another path, its change comes back through onFolderChosen, which
            // stores that folder as a full path.
            registryToUse->setInstallFolder (i, registryToUse->getItem (i).defaultFolder);
            panel.refreshAll();
        };

        // Needs getFolderText to be bound already, or it would do nothing.
        row->refresh();
        rows.add (row);
    }

    // The panel takes ownership of the rows. The rows were made before they had this look as
    // their parent's: their folder boxes make their browse buttons again with it.
    panel.addProperties (rows);
    sendLookAndFeelChange();
}

SvPreferencesInstallLocationsTab::~SvPreferencesInstallLocationsTab()
{
    setLookAndFeel (nullptr);
}

void SvPreferencesInstallLocationsTab::resized()
{
    // At 600 by 400 the title is 560 by 30 and the panel starts at y 50 with a height of 330. When
    // little height is left the title takes it and the panel shrinks to nothing.
    const auto w = juce::jmax (0, getWidth() - 40);
    const auto h = juce::jmax (0, getHeight() - 40);
    const auto t = juce::jmin (h, 30);
    title.setBounds (20, 20, w, t);
    panel.setBounds (20, 20 + t, w, h - t);
}
