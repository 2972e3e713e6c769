#include "sv_export_settings_window.h"

#include <ui/sv_colour_scheme.h>
#include <zel/zel_settings_keys.h>

namespace
{
/** The user area of the main display; empty when there is no display at all. */
juce::Rectangle<int> exportWindowMainUserArea()
{
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->userArea;

    return {};
}

/** The user area of the display that holds most of r; the main one when none does. */
juce::Rectangle<int> exportWindowUserAreaFor (juce::Rectangle<int> r)
{
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (r))
        return display->userArea;

    return exportWindowMainUserArea();
}

/** Sets a label and repaints only when it differs, so a layout pass does not repaint. */
void setExportButtonLabel (juce::Button& button, const juce::String& label)
{
    if (button.getButtonText() != label)
        button.setButtonText (label);
}

constexpr int exportMargin = 16;
constexpr int exportRowHeight = 32;
constexpr int exportRowGap = 9;
} // namespace

//==============================================================================
AuditionFloatingWindow::AuditionFloatingWindow (const juce::String& name, const AuditionExportOptions& optionsToUse)
    : juce::TopLevelWindow (name, false), options (optionsToUse)
{
    setName (name);
    setComponentID (name);
    setOpaque (false);
    setUsingNativeTitleBar (false);
    setDropShadowEnabled (true);
    setAlwaysOnTop (true);
    addToDesktop (getDesktopWindowStyleFlags());
}

juce::Rectangle<int> AuditionFloatingWindow::constrainedTo (juce::Rectangle<int> bounds, juce::Rectangle<int> area)
{
    const auto x = juce::jmax (area.getX(), juce::jmin (bounds.getX(), area.getX() + juce::jmax (0, area.getWidth() - bounds.getWidth())));
    const auto y = juce::jmax (area.getY(), juce::jmin (bounds.getY(), area.getY() + juce::jmax (0, area.getHeight() - bounds.getHeight())));
    return bounds.withPosition (x, y);
}

juce::Rectangle<int> AuditionFloatingWindow::openingBounds (juce::Point<int> stored, juce::Point<int> size,
                                                            juce::Rectangle<int> screenArea,
                                                            juce::Rectangle<int> panelArea)
{
    juce::Rectangle<int> bounds (size.x, size.y);

    if (juce::jmin (stored.x, stored.y) < 0)
        bounds = screenArea.withSizeKeepingCentre (size.x, size.y);
    else
        bounds.setPosition (stored);

    if (!panelArea.contains (bounds))
        bounds = panelArea.withSizeKeepingCentre (size.x, size.y);

    return constrainedTo (bounds, panelArea);
}

void AuditionFloatingWindow::placeAtStoredPosition (int width, int height, juce::Component* panel)
{
    const auto mainArea = exportWindowMainUserArea();
    const auto panelArea = panel != nullptr && panel->isShowing() ? exportWindowUserAreaFor (panel->getScreenBounds())
                                                                  : mainArea;
    setBounds (openingBounds (options.getWindowPosition(), {width, height}, mainArea, panelArea));
}

void AuditionFloatingWindow::constrainToScreen()
{
    setBounds (constrainedTo (getBounds(), exportWindowUserAreaFor (getBounds())));
}

void AuditionFloatingWindow::setSizeKeepingPosition (int width, int height)
{
    setBounds (getX(), getY(), width, height);
    constrainToScreen();
}

void AuditionFloatingWindow::mouseDown (const juce::MouseEvent& e)
{
    dragger.startDraggingComponent (this, e);
}

void AuditionFloatingWindow::mouseDrag (const juce::MouseEvent& e)
{
    dragger.dragComponent (this, e, nullptr);
    moved = true;
}

void AuditionFloatingWindow::mouseUp (const juce::MouseEvent&)
{
    if (!moved)
        return;

    constrainToScreen();
    options.setWindowPosition (getPosition());
    moved = false;
}

//==============================================================================
AuditionTextButton::AuditionTextButton (const juce::String& textToShow, juce::Colour colourToUse, juce::Font fontToUse)
    : juce::Button (textToShow), text (textToShow), colour (colourToUse), font (fontToUse)
{
}

void AuditionTextButton::paintButton (juce::Graphics& g, bool, bool)
{
    g.setColour (colour);
    g.setFont (font);
    g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
AuditionAdvancedOpenButton::AuditionAdvancedOpenButton() : juce::Button ("AuditionShowAdvancedBtn")
{
    setName ("AuditionShowAdvancedBtn");
    setToggleState (false, juce::dontSendNotification);
}

void AuditionAdvancedOpenButton::paintButton (juce::Graphics& g, bool, bool)
{
    auto area = getLocalBounds().toFloat();
    const auto side = juce::jmin (area.getWidth(), area.getHeight());
    const auto square = area.removeFromLeft (side);
    const bool open = getToggleState();

    juce::Path triangle;

    if (open)
        triangle.addTriangle (square.getTopLeft(), square.getTopRight(), square.getBottomLeft().withX (square.getCentreX()));
    else
        triangle.addTriangle (square.getTopLeft(), square.getBottomLeft(), square.getTopRight().withY (square.getCentreY()));

    g.setColour (open ? SvColours::auditionDialogAdvancedOpen : SvColours::auditionDialogAdvancedClosed);
    g.fillPath (triangle);

    area.removeFromLeft (juce::jmin (10.0f, area.getWidth()));
    g.setColour (SvColours::dialogTextSubHeading1);
    g.setFont (juce::Font (16.0f, juce::Font::bold));
    g.drawText ("Advanced Options", area, juce::Justification::centredLeft, true);
}

//==============================================================================
FileChoicePropertyComponent::FolderChooser FileChoicePropertyComponent::makeSystemFolderChooser()
{
    return [] (const juce::File& start, std::function<void (const juce::File&, bool)> done)
    {
        auto chooser = std::make_shared<juce::FileChooser> ("Select folder for exported audio", start, "*");
        chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                              [chooser, done] (const juce::FileChooser& c)
                              {
                                  const auto results = c.getResults();

                                  // An asynchronous chooser gives no result when cancelled.
                                  if (results.isEmpty())
                                      done ({}, false);
                                  else
                                      done (results.getFirst(), true);
                              });
    };
}

FileChoicePropertyComponent::FileChoicePropertyComponent (const juce::String& label,
                                                          const AuditionExportOptions& optionsToUse,
                                                          FolderChooser chooserToUse)
    : juce::PropertyComponent (label, 25), options (optionsToUse),
      chooser (chooserToUse ? std::move (chooserToUse) : makeSystemFolderChooser())
{
    contents = std::make_unique<Contents> (*this);
    addAndMakeVisible (*contents);
}

FileChoicePropertyComponent::~FileChoicePropertyComponent()
{
    *alive = false;
}

void FileChoicePropertyComponent::refresh()
{
    contents->repaint();
}

void FileChoicePropertyComponent::chooseFolder()
{
    const auto start = options.getChooserStartFolder();
    std::weak_ptr<bool> living = alive;

    chooser (start, [this, living, start] (const juce::File& chosen, bool confirmed)
             {
                 const auto stillHere = living.lock();

                 if (stillHere == nullptr || !*stillHere || !confirmed)
                     return;

                 options.storeChosenFolder (chosen, start);
                 refresh();
             });
}

FileChoicePropertyComponent::Contents::Contents (FileChoicePropertyComponent& ownerToUse)
    : owner (ownerToUse), change ("Change", SvColours::dialogExportChangeLink, juce::Font (14.0f, juce::Font::bold))
{
    addAndMakeVisible (change);
    change.onClick = [this] { owner.chooseFolder(); };
}

void FileChoicePropertyComponent::Contents::resized()
{
    auto area = getLocalBounds();
    change.colour = SvColours::dialogExportChangeLink;
    change.setBounds (area.removeFromRight (juce::jmin (area.getWidth(), 60)));
    area.removeFromRight (juce::jmin (area.getWidth(), 2));
    textArea = area;
}

void FileChoicePropertyComponent::Contents::paint (juce::Graphics& g)
{
    g.setColour (SvColours::dialogExportCustomFolderBackground);
    g.fillRoundedRectangle (textArea.toFloat(), 2.0f);

    g.setColour (SvColours::preferencesPropertyEnabledText);
    g.setFont (juce::Font (14.0f));
    g.drawText (owner.options.getShownCustomFolder(), textArea.reduced (4, 0), juce::Justification::centredLeft, true);
}

//==============================================================================
AuditionExportSettingsWindow::AuditionExportSettingsWindow (std::function<void()> closeCallbackToUse,
                                                            const AuditionExportOptions& optionsToUse,
                                                            AuditionExportSession& sessionToUse, juce::Component* panel,
                                                            bool visible,
                                                            FileChoicePropertyComponent::FolderChooser folderChooser)
    : AuditionFloatingWindow ("AuditionExportSettingsWindow", optionsToUse),
      closeCallback (std::move (closeCallbackToUse)), session (sessionToUse)
{
    // The preferences look, with the colours this window paints its rows and bar in.
    lookAndFeel = std::make_unique<SvPreferencesLAF> (labelWidth);
    lookAndFeel->setColour (juce::PropertyComponent::backgroundColourId, SvColours::preferencesPropertyBg);
    lookAndFeel->setColour (juce::ComboBox::backgroundColourId, SvColours::dialogExportCustomFolderBackground);
    lookAndFeel->setColour (juce::ProgressBar::foregroundColourId, SvColours::dialogTextSubHeading1);
    lookAndFeel->setColour (juce::ProgressBar::backgroundColourId, SvColours::dialogExportCustomFolderBackground);
    setLookAndFeel (lookAndFeel.get());

    using namespace SettingsKeys;
    properties.add (new juce::ChoicePropertyComponent (options.getBoundValue (export_preferred_setting), "Export",
                                                       AuditionExportOptions::getModeChoices(),
                                                       AuditionExportOptions::getModeChoiceValues()));
    properties.add (new juce::BooleanPropertyComponent (options.getBoundValue (export_hide_sv),
                                                        "Dragging hides Sonivault", "Enabled"));
    properties.add (new juce::BooleanPropertyComponent (options.getBoundValue (export_show_sv_after),
                                                        "Show Sonivault after drag", "Enabled"));
    properties.add (new juce::BooleanPropertyComponent (options.getBoundValue (export_normalise), "Normalize", "Enabled"));
    properties.add (new juce::BooleanPropertyComponent (options.getBoundValue (export_use_destination_folder),
                                                        "Use custom folder", "Enabled"));
    folderProperty = new FileChoicePropertyComponent ("Custom folder", options, std::move (folderChooser));
    properties.add (folderProperty);

    for (auto* property : properties)
        addChildComponent (property);

    progressBar.setPercentageDisplay (false); // the progress is unknown: the bar only spins
    addChildComponent (progressBar);
    addChildComponent (advancedToggle);
    addChildComponent (closeButton);
    addChildComponent (exportButton);

    advancedToggle.addListener (this);
    exportButton.addListener (this);
    closeButton.addListener (this);

    placeAtStoredPosition (basicWidth, basicHeight, panel);
    updateLayout();
    setVisible (visible);

    session.addListener (this);
    updateExportButton();
}

AuditionExportSettingsWindow::~AuditionExportSettingsWindow()
{
    if (exportRunner != nullptr)
        exportRunner->stop();

    exportRunner.reset();
    session.removeListener (this);
    advancedToggle.removeListener (this);
    exportButton.removeListener (this);
    closeButton.removeListener (this);
    setLookAndFeel (nullptr);
}

void AuditionExportSettingsWindow::setExportRunner (std::unique_ptr<ExportRunner> runner)
{
    if (exportRunner != nullptr)
        exportRunner->stop();

    exportRunner = std::move (runner);
}

juce::String AuditionExportSettingsWindow::getStageText (int stageToName)
{
    switch (stageToName)
    {
        case 1: return "Choose location";
        case 2:
        case 3: return "Purchasing item";
        case 4:
        case 5: return "Downloading high quality files";
        case 6: return "Processing and exporting to file";
        default: return {};
    }
}

void AuditionExportSettingsWindow::setStage (int newStage)
{
    if (stage == newStage)
        return;

    stage = newStage;
    repaint();
}

void AuditionExportSettingsWindow::returnToIdle()
{
    setVisible (true);

    if (exportRunner != nullptr)
        exportRunner->stop();

    setStage (idleStage);
    updateLayout();
}

void AuditionExportSettingsWindow::finish()
{
    if (exportRunner != nullptr)
        exportRunner->stop();

    // The callback may delete this window: nothing may follow it.
    if (auto callback = closeCallback)
        callback();
}

void AuditionExportSettingsWindow::updateLayout()
{
    int width = basicWidth, height = basicHeight;

    if (stage != idleStage)
    {
        closeButton.setVisible (false);
        exportButton.setVisible (false);
        advancedToggle.setVisible (false);
        progressBar.setVisible (true);

        for (auto* property : properties)
            property->setVisible (false);

        width = busyWidth;
        height = busyHeight;
    }
    else
    {
        closeButton.setVisible (true);
        exportButton.setVisible (true);
        advancedToggle.setVisible (true);
        progressBar.setVisible (false);

        const bool advanced = isAdvancedShown();

        for (int i = 0; i < numProperties; ++i)
            properties[i]->setVisible (i < numBasicProperties || advanced);

        if (advanced)
        {
            width = advancedWidth;
            height = advancedHeight;
        }
    }

    // A same-size pass would not call resized(): the busy and idle views share no layout.
    if (getWidth() == width && getHeight() == height)
        resized();

    setSizeKeepingPosition (width, height);
}

void AuditionExportSettingsWindow::updateExportButton()
{
    const bool enabled = session.countTracksInUse() > 0
                         || (session.hasCurrentItem() && session.getCurrentItemState() != ItemActionManager::noItem);
    exportButton.setEnabled (enabled);
}

void AuditionExportSettingsWindow::resized()
{
    const auto w = getWidth(), h = getHeight();

    // Each height is limited by the space left below its top.
    auto heightAt = [h] (int y, int wanted) { return juce::jlimit (0, juce::jmax (0, h - y), wanted); };

    if (stage != idleStage)
    {
        const auto innerWidth = juce::jmax (0, w - 2 * exportMargin);
        int y = 14;
        statusArea = {exportMargin, y, innerWidth, heightAt (y, 18)};
        y = statusArea.getBottom() + 20;
        progressBar.setBounds (exportMargin, y, innerWidth, heightAt (y, 14));
        y = progressBar.getBottom() + 20;
        const auto closeWidth = juce::jmin (innerWidth, 127);
        closeButton.setBounds (exportMargin + innerWidth - closeWidth, y, closeWidth, heightAt (y, 34));
        setExportButtonLabel (closeButton, "CANCEL");
        titleArea = topSeparator = bottomSeparator = {};
        return;
    }

    const auto innerWidth = juce::jmax (0, w - 37);
    int y = 12;
    titleArea = {exportMargin, y, innerWidth, heightAt (y, 22)};
    y = titleArea.getBottom() + 13;
    topSeparator = {exportMargin, y, innerWidth, heightAt (y, 1)};
    y = topSeparator.getBottom() + 18;

    auto placeRow = [&] (juce::Component& row)
    {
        row.setBounds (exportMargin, y, innerWidth, heightAt (y, exportRowHeight));
        y = row.getBottom() + exportRowGap;
    };

    for (int i = 0; i < numBasicProperties; ++i)
        placeRow (*properties[i]);

    y += 22 - exportRowGap;
    advancedToggle.setBounds (exportMargin, y, innerWidth, heightAt (y, 17));
    y = advancedToggle.getBottom();

    if (isAdvancedShown())
    {
        y += 21;

        for (int i = numBasicProperties; i < numProperties; ++i)
            placeRow (*properties[i]);

        y += 32 - exportRowGap;
    }
    else
    {
        y += 35;
    }

    bottomSeparator = {exportMargin, y, innerWidth, heightAt (y, 1)};
    y = bottomSeparator.getBottom() + 13;

    const auto buttonHeight = heightAt (y, 34);
    exportButton.setBounds (exportMargin, y, juce::jmin (innerWidth, 190), buttonHeight);
    const auto closeWidth = juce::jmin (innerWidth, 127);
    closeButton.setBounds (exportMargin + innerWidth - closeWidth, y, closeWidth, buttonHeight);
    setExportButtonLabel (closeButton, "CLOSE");
    statusArea = {};
}

void AuditionExportSettingsWindow::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (SvColours::dialogBg);
    g.fillRoundedRectangle (bounds, 14.0f);
    g.setColour (SvColours::dialogBorder);
    g.drawRoundedRectangle (bounds.reduced (0.5f), 14.0f, 1.0f);

    if (stage == idleStage)
    {
        g.fillRect (topSeparator);
        g.fillRect (bottomSeparator);
        g.setColour (SvColours::dialogTextHeading);
        g.setFont (juce::Font (23.0f));
        g.drawText ("Export Preferences", titleArea, juce::Justification::topLeft, true);
    }
    else
    {
        g.setColour (SvColours::dialogTextBody);
        g.setFont (juce::Font (18.0f));
        g.drawText (getStageText (stage), statusArea, juce::Justification::centredLeft, true);
    }
}

void AuditionExportSettingsWindow::buttonClicked (juce::Button* button)
{
    if (button == &advancedToggle)
    {
        advancedToggle.setToggleState (!advancedToggle.getToggleState(), juce::dontSendNotification);
        updateLayout();
    }
    else if (button == &exportButton)
    {
        if (exportRunner != nullptr)
            exportRunner->start (false);
    }
    else if (button == &closeButton)
    {
        finish();
    }
}

void AuditionExportSettingsWindow::exportSessionChanged()
{
    updateExportButton();
}
