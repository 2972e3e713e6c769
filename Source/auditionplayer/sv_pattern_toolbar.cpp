/*
 * Lets the user see, pick and step through the patterns of one track. The drop-down listens to
 * that track as a preset document, so each change notice rewrites its text. Picking a preset
 * travels from the asynchronous menu to handleMenuResult(), which loads the file into the track;
 * the commands and the other buttons go through the command manager instead. Both the toolbar and
 * its drop-down borrow the track and the manager, while the toolbar owns the preset folder that
 * the drop-down refers to.
 */
#include "sv_pattern_toolbar.h"

#include <ui/sv_colour_scheme.h>
#include <ui/sv_custom_icons.h>

namespace
{
constexpr int patternToolbarMenuItemHeight = 21;
constexpr float patternToolbarLitContrast = 0.2f;
constexpr float patternToolbarTriangleSide = 10.0f;

/** The menu ids that belong to command items, which the command manager carries out itself. */
bool patternToolbarIsCommandItem (int result)
{
    // A command item's menu id is its command id, and the menu still reports it to the callback
    // after invoking the command. Without this test such an id would be looked up as a preset.
    return result == 90110 || result == 90111 || result == 90112 || result == 90125;
}
} // namespace

//==============================================================================
AuditionPatternToolbar::PatternMenu::PatternMenu (PresetFolder& folder, juce::ApplicationCommandManager* commandManager)
    : AuditionPlayerToolbarButtonWithDropDown ("AUTO"), presets (folder), commands (commandManager)
{
    // The menu opens on the press, not on the release.
    setTriggeredOnMouseDown (true);
}

AuditionPatternToolbar::PatternMenu::~PatternMenu()
{
    // Unregisters from the followed track, which would otherwise keep a dangling listener.
    setTrack (nullptr);
}

void AuditionPatternToolbar::PatternMenu::setTrack (EditorTrack* newTrack)
{
    if (newTrack == track)
        return;

    // The listener moves with the pointer: it leaves the old track before joining the new one, so
    // at most one track is registered at a time. The qualified call picks the listener list of the
    // preset document.
    if (track != nullptr)
        track->PresetBasedDocument::removeListener (this);

    track = newTrack;

    if (track != nullptr)
        track->PresetBasedDocument::addListener (this);

    refreshText();
}

juce::String AuditionPatternToolbar::PatternMenu::getPatternText (const EditorTrack& t)
{
    // A changed track with the preset "Funk" gives "*Funk"; a changed one without a name gives
    // "*AUTO".
    const auto name = t.getPresetName();
    return (t.hasChangedSinceSaved() ? "*" : "") + (name.isNotEmpty() ? name : juce::String ("AUTO"));
}

void AuditionPatternToolbar::PatternMenu::refreshText()
{
    if (track != nullptr)
        setButtonText (getPatternText (*track));
}

juce::PopupMenu AuditionPatternToolbar::PatternMenu::makeMenu()
{
    presets.rescan();

    if (presets.getPresetFiles().empty())
        presets.rescan();

    juce::PopupMenu menu;

    if (commands != nullptr)
    {
        menu.addCommandItem (commands, resetToAutoCommand);
        menu.addCommandItem (commands, savePatternCommand);
    }

    // JUCE adds no separator to an empty menu, so without a command manager the patterns start at
    // the top.
    menu.addSeparator();

    const auto folderMenu = presets.getMenu();

    // The iterator refers to the menu it walks, so folderMenu has to be a named object that lasts
    // through the loop. Items are copied with their ids, which handleMenuResult() later hands back
    // to the folder.
    for (juce::PopupMenu::MenuItemIterator it (folderMenu); it.next();)
        menu.addItem (it.getItem());

    return menu;
}

void AuditionPatternToolbar::PatternMenu::showMenu()
{
    if (track == nullptr)
        return;

    // The menu can outlast this button, so the callback goes through a pointer that turns null
    // when the button is deleted.
    juce::Component::SafePointer<PatternMenu> safeThis (this);
    makeMenu().showMenuAsync (juce::PopupMenu::Options()
                                  .withTargetComponent (this)
                                  .withStandardItemHeight (patternToolbarMenuItemHeight),
                              [safeThis] (int result)
                              {
                                  if (safeThis != nullptr)
                                      safeThis->handleMenuResult (result);
                              });
}

void AuditionPatternToolbar::PatternMenu::handleMenuResult (int result)
{
    // The track is tested again because it may have been replaced or cleared while the menu was
    // open; the pattern goes to the track followed now.
    if (track != nullptr && !patternToolbarIsCommandItem (result))
    {
        const auto path = presets.getPresetFile (result);

        if (path.isNotEmpty() && !juce::File (path).isDirectory())
            track->loadFromFile (juce::File (path));
    }

    refreshText();
}

void AuditionPatternToolbar::PatternMenu::clicked()
{
    showMenu();
}

void AuditionPatternToolbar::PatternMenu::presetDocumentChanged (PresetBasedDocument*)
{
    refreshText();
}

//==============================================================================
AuditionPatternToolbar::ResetButton::ResetButton() : juce::Button ("RESET") {}

void AuditionPatternToolbar::ResetButton::paintButton (juce::Graphics& g, bool, bool)
{
    g.fillAll (SvColours::editorToolbarBg);
    g.setFont (juce::Font (14.0f, juce::Font::bold));

    // isEnabled() is also false while the toolbar itself is disabled.
    g.setColour (SvColours::editorToolbarFg.withMultipliedAlpha (isEnabled() ? 1.0f : 0.3f));
    g.drawText ("RESET", juce::Rectangle<int> (0, 0, juce::jmax (0, getWidth() - 8), getHeight()),
                juce::Justification::centredRight, true);
}

//==============================================================================
AuditionPatternToolbar::PrevNextButton::PrevNextButton (bool isPrevious) : juce::Button ({}), previous (isPrevious) {}

// The corners lie on a square centred in the button, one pixel larger when lit. In a 40 by 20
// button at rest the square is 10 wide at (15, 5), so the previous triangle has its tip at (15,
// 10) and its other corners at (25, 5) and (25, 15).
juce::Path AuditionPatternToolbar::PrevNextButton::getTriangle (bool isLit) const
{
    const auto side = patternToolbarTriangleSide + (isLit ? 1.0f : 0.0f);
    const auto square = getLocalBounds().toFloat().withSizeKeepingCentre (side, side);

    juce::Path triangle;

    if (previous)
        triangle.addTriangle (square.getX(), square.getCentreY(), square.getRight(), square.getY(),
                              square.getRight(), square.getBottom());
    else
        triangle.addTriangle (square.getRight(), square.getCentreY(), square.getX(), square.getY(), square.getX(),
                              square.getBottom());

    return triangle;
}

void AuditionPatternToolbar::PrevNextButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    g.fillAll (SvColours::editorToolbarBg.contrasting (highlighted ? patternToolbarLitContrast : 0.0f));
    g.setColour (SvColours::editorToolbarFg.withMultipliedAlpha (highlighted ? 0.5f : 0.3f));
    g.fillPath (getTriangle (isToolbarComponentLit (*this)));
}

//==============================================================================
AuditionPatternToolbar::AuditionPatternToolbar (EditorTrack* selectedTrack,
                                                juce::ApplicationCommandManager* commandManager,
                                                std::unique_ptr<PresetFolder> patternPresets)
    : presets (patternPresets != nullptr ? std::move (patternPresets) : createPatternPresetFolder()),
      menu (std::make_unique<PatternMenu> (*presets, commandManager)),
      randomButton ({}, SvCustomIcons::getIconIdForName ("randomize"))
{
    if (commandManager != nullptr)
    {
        // The button then also takes its enabled state from the command, which is what fades RESET
        // in its paintButton().
        resetButton.setCommandToTrigger (commandManager, resetToAutoCommand, true);
        previousButton.setCommandToTrigger (commandManager, previousPatternCommand, true);
        nextButton.setCommandToTrigger (commandManager, nextPatternCommand, true);
        randomButton.setCommandToTrigger (commandManager, randomPatternCommand, true);
    }

    addAndMakeVisible (*menu);
    addAndMakeVisible (title);
    addAndMakeVisible (resetButton);
    addAndMakeVisible (previousButton);
    addAndMakeVisible (nextButton);
    addAndMakeVisible (randomButton);

    menu->setTrack (selectedTrack);
}

AuditionPatternToolbar::~AuditionPatternToolbar()
{
    // Destroys the drop-down first, while the folder it refers to still exists.
    menu.reset();
}

void AuditionPatternToolbar::setTrack (EditorTrack* newTrack)
{
    menu->setTrack (newTrack);
}

void AuditionPatternToolbar::paint (juce::Graphics& g)
{
    // Shows through wherever resized() leaves a gap, which draws the border lines.
    g.fillAll (SvColours::editorToolbarBorders);
}

void AuditionPatternToolbar::resized()
{
    // One column at the right and one row above the lower half stay free for the border. At 200 by
    // 40, w1 is 199: the title takes 100 and RESET 99, both 19 high, and the lower row starts at
    // 20.
    const auto w1 = juce::jmax (0, getWidth() - 1);
    const auto h = getHeight();
    const auto upper = juce::jmax (0, h / 2 - 1);
    const auto lowerTop = h / 2;
    const auto lower = h - h / 2;

    title.setBounds (0, 0, w1 - w1 / 2, upper);
    resetButton.setBounds (w1 - w1 / 2, 0, w1 / 2, upper);

    // The square buttons claim width in the order previous, random, next, and the menu gets the
    // rest. With w1 199 and lower 20 the menu spans 20 to 159; with w1 30 they get 20, 10 and 0
    // and the menu nothing.
    const auto s1 = juce::jmin (w1, lower);
    previousButton.setBounds (0, lowerTop, s1, lower);

    const auto s2 = juce::jmin (w1 - s1, lower);
    randomButton.setBounds (w1 - s2, lowerTop, s2, lower);

    const auto s3 = juce::jmin (w1 - s1 - s2, lower);
    nextButton.setBounds (w1 - s2 - s3, lowerTop, s3, lower);

    menu->setBounds (s1, lowerTop, juce::jmax (0, w1 - s2 - s3 - s1), lower);
}
