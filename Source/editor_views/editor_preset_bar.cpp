/*
 * Drives an effect's preset buttons and writes preset files. A click either pops up a menu, whose
 * result arrives later in handleMenuResult(), or steps to a neighbouring preset through
 * stepPreset(). Both ways of loading open an undo step before they touch the effect. Saving goes
 * from the dialog to saveTo(), which replaces an existing file through replaceEffectPresetFile()
 * and leaves a new one to the effect. The effect pointer turns null once the effect is deleted, so
 * code that runs after a menu or dialog checks it again.
 */
#include "editor_preset_bar.h"

#include <editor/effect_preset.h>
#include <foundation/sv_notify.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_fonts.h>
#include <zel/zel_app_options.h>

#include <cstdio>

//==============================================================================
juce::Colour getEffectFrameButtonColour (const juce::Button& button, juce::Colour base, bool highlighted)
{
    auto colour = base;
    const auto* parent = button.getParentComponent();

    // Dimming scales the alpha the colour already has, so a translucent base stays in proportion:
    // alpha 200 becomes 60. A disabled parent dims the button even when the button itself is
    // enabled.
    if (! button.isEnabled() || (parent != nullptr && ! parent->isEnabled()))
        colour = colour.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (colour.getAlpha() * 0.3f)));

    // A fully transparent colour is left alone, since it marks something that should not be drawn
    // at all.
    if (highlighted && ! colour.isTransparent())
        colour = colour.brighter (0.1f);

    return colour;
}

//==============================================================================
EditorEffectMenuBarPresetButtons::IconButton::IconButton (juce::juce_wchar codePoint)
    : juce::Button ({}), glyph (codePoint)
{
}

// The pressed state is ignored, so a button held down looks the same as one under the mouse.
void EditorEffectMenuBarPresetButtons::IconButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    g.setColour (getEffectFrameButtonColour (*this, SvColours::effectsTitleFg, highlighted));
    drawIconFontGlyph (g, glyph, getLocalBounds().toFloat());
}

//==============================================================================
namespace
{
const juce::Identifier presetBarPresetNameId { "_presetname" };
const juce::Identifier presetBarPresetFileId { "_presetfile" };

void notifyPresetBarError (const juce::String& title, const juce::String& message)
{
    // Without a notifier instance the message is dropped; saveTo() still returns its error text to
    // the caller.
    if (auto* notify = SvNotify::getInstance())
        notify->notify (0, SvNotify::kindError, title, message, 0);
}
} // namespace

EditorEffectMenuBarPresetButtons::EditorEffectMenuBarPresetButtons (EditorEffect& effectToShow)
    : effect (&effectToShow)
{
    menuButton.addListener (this);
    previousButton.addListener (this);
    nextButton.addListener (this);
    // Listening to the effect is what delivers effectDeleted(), which the null checks on the
    // effect pointer rely on, and presetSaved(), which refreshes this bar's own folder.
    effect->addListener (this);

    addAndMakeVisible (menuButton);
    addAndMakeVisible (previousButton);
    addAndMakeVisible (nextButton);
}

EditorEffectMenuBarPresetButtons::~EditorEffectMenuBarPresetButtons()
{
    // The pointer is already null when the effect went first, so a deleted effect is never asked
    // to drop its listener.
    if (effect != nullptr)
        effect->removeListener (this);

    fileChooser.reset();
}

//==============================================================================
EditorEffectMenuBarPresetButtons::Layout EditorEffectMenuBarPresetButtons::computeLayout (int w, int h)
{
    Layout layout;
    // Negative sizes count as zero, which keeps every later subtraction at or above zero.
    w = juce::jmax (0, w);
    h = juce::jmax (0, h);

    // The menu button takes a square at the left, or the whole width when the bar is narrower than
    // it is high. The arrows share what is left: each gap takes up to 3 pixels and each arrow up
    // to the bar's height, first come, first served. For 100 x 20 the cells are 0-20, 23-43 and
    // 46-66. For 30 x 20 the first arrow gets 7 pixels and the second none.
    const auto m = juce::jmin (w, h);
    layout.menu = { 0, 0, m, h };

    auto left = w - m;
    const auto firstGap = juce::jmin (3, left);
    left -= firstGap;
    const auto firstSize = juce::jmax (0, juce::jmin (left, h));
    left -= firstSize;
    const auto secondGap = juce::jmin (3, left);
    left -= secondGap;
    const auto secondSize = juce::jmax (0, juce::jmin (left, h));

    // The arrows reach 2 pixels past their cells on every side: their glyphs are drawn small.
    layout.previous = { m + firstGap - 2, -2, firstSize + 4, h + 4 };
    // With 100 x 20 this gives x 44, y -2 and 24 x 24. A cell squeezed to zero width still yields
    // a button 4 pixels wide.
    layout.next = { m + firstGap + firstSize + secondGap - 2, -2, secondSize + 4, h + 4 };
    return layout;
}

void EditorEffectMenuBarPresetButtons::resized()
{
    const auto layout = computeLayout (getWidth(), getHeight());
    menuButton.setBounds (layout.menu);
    previousButton.setBounds (layout.previous);
    nextButton.setBounds (layout.next);
}

//==============================================================================
PresetFolder& EditorEffectMenuBarPresetButtons::getPresetFolder()
{
    // Made once and then kept, so the folders are looked up only on the first call. With the
    // effect already gone, both paths stay empty Files and the menu code still gets a valid
    // object.
    if (presetFolder == nullptr)
    {
        juce::File user, factory;

        if (effect != nullptr)
        {
            user = getUserEffectPresetFolder (*effect);
            factory = getFactoryEffectPresetFolder (*effect);
        }

        presetFolder = std::make_unique<PresetFolder> (user, factory, effectPresetExtension, true);
    }

    return *presetFolder;
}

juce::PopupMenu EditorEffectMenuBarPresetButtons::buildMenu()
{
    juce::PopupMenu menu;
    // The save item's id shares one number space with the preset ids in the sub-menu, because a
    // single result handler receives both.
    menu.addItem (saveItemId, "Save preset...", true, false);
    menu.addSubMenu ("Load", getPresetFolder().getMenu());
    return menu;
}

void EditorEffectMenuBarPresetButtons::buttonClicked (juce::Button* button)
{
    getPresetFolder();

    if (button == &menuButton)
    {
        // The menu is asynchronous and may be answered after the bar is deleted, for instance
        // along with its effect's frame. The SafePointer turns null then and the result is
        // dropped.
        juce::Component::SafePointer<EditorEffectMenuBarPresetButtons> safeThis (this);

        buildMenu().showMenuAsync (juce::PopupMenu::Options()
                                       .withTargetComponent (this)
                                       .withTargetScreenArea (getScreenBounds())
                                       .withStandardItemHeight (21),
                                   [safeThis] (int result)
                                   {
                                       if (safeThis != nullptr)
                                           safeThis->handleMenuResult (result);
                                   });
    }
    else if (button == &nextButton)
    {
        stepPreset (1);
    }
    else if (button == &previousButton)
    {
        stepPreset (-1);
    }
}

void EditorEffectMenuBarPresetButtons::stepPreset (int delta)
{
    if (effect == nullptr)
        return;

    // The neighbour is found from the file the effect names as its current preset, not from a
    // position kept here, so stepping stays right after a load or save made elsewhere.
    const auto path = getPresetFolder().getAdjacentPresetFile (effect->getPresetFile(), delta);

    // An empty path means there is nothing to step to; checking it first avoids opening an undo
    // step for no change.
    if (path.isNotEmpty())
    {
        beginLoadStep();
        effect->loadPreset (path); // stepping past a vanished file just stays where it is
    }
}

// Callers must have checked that the effect is not null, and must call this before loadPreset(),
// so that the load's changes fall into the new step.
void EditorEffectMenuBarPresetButtons::beginLoadStep()
{
    // A load rewrites the whole state through the undo manager: without a step of its own one
    // Undo would also take back the edit made before it.
    if (auto* undo = effect->getUndoManager())
        undo->beginNewTransaction ("load preset");
}

void EditorEffectMenuBarPresetButtons::handleMenuResult (int result)
{
    if (result == 0)
        return;

    if (result == saveItemId)
    {
        openSaveDialog();
        return;
    }

    // The save branch comes before this check because openSaveDialog() makes its own.
    if (effect == nullptr)
        return;

    beginLoadStep();
    const auto error = effect->loadPreset (getPresetFolder().getPresetFile (result));

    if (error.isNotEmpty())
        notifyPresetBarError ("Error loading preset", error);
}

//==============================================================================
void EditorEffectMenuBarPresetButtons::showSaveChooser (const juce::File& folder,
                                                        std::function<void (const juce::File&)> onChosen)
{
    // An installed chooser takes over completely, and no native dialog is created.
    if (saveChooser != nullptr)
    {
        saveChooser (folder, std::move (onChosen));
        return;
    }

    // The chooser has to stay alive while its dialog is open, hence the member. Opening another
    // dialog destroys the previous chooser.
    fileChooser = std::make_unique<juce::FileChooser> ("Save Preset", folder, "*.preset", true);
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting,
                              [onChosen] (const juce::FileChooser& chooser) { onChosen (chooser.getResult()); });
}

void EditorEffectMenuBarPresetButtons::openSaveDialog()
{
    if (effect == nullptr)
        return;

    const auto folder = getUserEffectPresetFolder (*effect);

    // The user folder may not exist before the first save; createDirectory() also succeeds when it
    // is already there. If it fails, no dialog opens.
    if (! folder.createDirectory())
        return;

    juce::Component::SafePointer<EditorEffectMenuBarPresetButtons> safeThis (this);

    showSaveChooser (folder,
                     [safeThis] (const juce::File& chosen)
                     {
                         if (safeThis == nullptr || chosen == juce::File())
                             return;

                         // The effect can be deleted while the dialog is open even though the bar
                         // survives, so the check made before opening is not enough.
                         if (safeThis->effect == nullptr)
                         {
                             notifyPresetBarError ("Error Saving Preset", "Effect has been removed.");
                             return;
                         }

                         safeThis->saveTo (chosen);
                     });
}

juce::String EditorEffectMenuBarPresetButtons::saveTo (const juce::File& file)
{
    if (effect == nullptr)
    {
        notifyPresetBarError ("Error Saving Preset", "Effect has been removed.");
        return "Effect has been removed.";
    }

    juce::String error;

    // Only an existing file needs the staged replacement, as there is an old preset to lose. Both
    // branches return an error text that is empty on success.
    if (file.existsAsFile())
        error = replaceEffectPresetFile (*effect, file, presetWriter);
    else
        error = effect->savePreset (file.getFullPathName());

    // The rescan runs after a failure too, so the shared menu follows whatever is on disk. This
    // bar's own folder is a separate object, rescanned in presetSaved().
    sharedPresetFolder->getFolder().rescan();

    if (error.isNotEmpty())
        notifyPresetBarError ("Error Saving Preset", error);

    return error;
}

//==============================================================================
void EditorEffectMenuBarPresetButtons::effectDeleted (EditorEffect* deleted)
{
    // The pointer is only compared, never followed, and other effects' deletions change nothing.
    if (deleted == effect)
        effect = nullptr;
}

void EditorEffectMenuBarPresetButtons::presetSaved (EditorEffect*)
{
    // A folder not made yet needs no rescan; creating it here would only bring the work forward.
    if (presetFolder != nullptr)
        presetFolder->rescan();
}

//==============================================================================
juce::String replaceEffectPresetFile (EditorEffect& effect, const juce::File& file, const EffectPresetWriter& writer)
{
    const auto failure = "Save failed to " + file.getFullPathName();
    // Staging in the same directory keeps the rename on one file system. "Echo.preset" is staged
    // as ".Echo.preset.saving".
    const auto staging = file.getSiblingFile ("." + file.getFileName() + ".saving");

    // A leftover from an interrupted save is removed first; if it cannot be, the save stops with
    // the old preset untouched.
    if (staging.exists() && ! staging.deleteFile())
        return failure;

    // What savePreset() would write: the state naming the preset it is saved as.
    auto tree = effect.getState().createCopy();
    // These go onto a deep copy without an undo manager, so a write that fails leaves neither a
    // new preset name nor an undo entry in the effect.
    tree.setProperty (presetBarPresetNameId, file.getFileNameWithoutExtension(), nullptr);
    tree.setProperty (presetBarPresetFileId, file.getFullPathName(), nullptr);

    const auto written = writer != nullptr ? writer (staging, tree) : zel::writeXmlFile (staging, tree);
    auto replaced = false;

    // The old file is touched only after a successful write, and the JUCE move runs only if
    // rename() reports failure.
    if (written.wasOk())
    {
        // rename() replaces the old file in one step; where it cannot, JUCE's move does it.
        replaced = std::rename (staging.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) == 0
                   || staging.moveFileTo (file);
    }

    if (! replaced)
    {
        staging.deleteFile();
        effect.callListeners ([&effect] (EditorEffect::Listener& l) { l.presetSaved (&effect); });
        return failure;
    }

    // A ValueTree is a handle to shared data, so setting properties on this one changes the effect
    // itself. It happens only now that the file is in place.
    auto state = effect.getState();
    state.setProperty (presetBarPresetNameId, file.getFileNameWithoutExtension(), effect.getUndoManager());
    state.setProperty (presetBarPresetFileId, file.getFullPathName(), effect.getUndoManager());
    effect.callListeners ([&effect] (EditorEffect::Listener& l) { l.presetSaved (&effect); });
    return {};
}
