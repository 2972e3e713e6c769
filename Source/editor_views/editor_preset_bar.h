#pragma once

#include "editor_preset_menu.h"
#include "preset_folder.h"

#include <editor/editor_effect.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** Writes a value tree's XML to a file; the failure text in the result. */
using EffectPresetWriter = std::function<juce::Result (const juce::File&, const juce::ValueTree&)>;

/**
    Saves an effect as a preset over an existing file: the new preset is written beside it (a
    hidden ".<name>.saving" file) and renamed over the old one only once complete, so a failed
    write keeps the old preset. On success "_presetname" and "_presetfile" name the file
    (through the effect's undo manager). presetSaved reaches the effect's listeners either way.

    @param writer  the file writer; zel::writeXmlFile when empty
    @returns an error text, empty on success: "Save failed to <path>"
*/
juce::String replaceEffectPresetFile (EditorEffect& effect, const juce::File& file, const EffectPresetWriter& writer);

//==============================================================================
/**
    The preset buttons in an effect's frame: a menu button ("Save preset..." and a "Load"
    sub-menu of the effect type's presets) and the previous and next buttons, which step
    through those presets in menu order.

    The effect type's preset folder is made on the first click of any button. The bar holds a
    share of the process-wide effect preset menu while it lives, so the folder scan is shared
    with the effects dock.

    Saving over an existing preset writes the new file beside it first and replaces the old one
    only once the new one is complete: a failed write leaves the old preset as it was.

    Message thread only. The bar forgets its effect when the effect is deleted.
*/
class EditorEffectMenuBarPresetButtons : public juce::Component,
                                         public juce::Button::Listener,
                                         public EditorEffect::Listener
{
public:
    /** The item id of "Save preset..." in the menu. */
    static constexpr int saveItemId = 1;

    explicit EditorEffectMenuBarPresetButtons (EditorEffect& effect);
    ~EditorEffectMenuBarPresetButtons() override;

    //==============================================================================
    /** A button that draws one glyph of the icon font in effectsTitleFg. */
    class IconButton : public juce::Button
    {
    public:
        explicit IconButton (juce::juce_wchar codePoint);
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        juce::juce_wchar getCodePoint() const noexcept { return glyph; }

    private:
        juce::juce_wchar glyph;
    };

    //==============================================================================
    /** Where the three buttons go in a bar of that size. */
    struct Layout
    {
        juce::Rectangle<int> menu, previous, next;
    };
    static Layout computeLayout (int width, int height);

    //==============================================================================
    /**
        Asks where to save: starts in the folder, offers "*.preset", warns before overwriting,
        and calls back with the chosen file, or with a default File when cancelled. The default
        shows the native chooser where there is one and JUCE's own otherwise.
    */
    using SaveChooser = std::function<void (const juce::File& startFolder, std::function<void (const juce::File&)> onChosen)>;
    void setSaveChooser (SaveChooser chooser) { saveChooser = std::move (chooser); }

    /** What writes a preset file over an existing one (zel::writeXmlFile when empty). */
    void setPresetWriter (EffectPresetWriter writer) { presetWriter = std::move (writer); }

    /** The menu result handler: 0 nothing, 1 the save dialog, any other a preset id to load,
        which is one undo step.
    */
    void handleMenuResult (int result);

    /** The save dialog: asks for a file, then saves the effect there (saveTo()). */
    void openSaveDialog();

    /**
        Saves the effect as the preset file, replacing an existing file only after the new one
        was written completely, then rescans the shared effect preset menu. Shows "Error Saving
        Preset" for a failure.
        @returns the error text, empty on success
    */
    juce::String saveTo (const juce::File& file);

    /** The menu button's pop-up: "Save preset..." and the "Load" copy of the folder's menu. */
    juce::PopupMenu buildMenu();

    /** The effect type's preset folder, made when still missing. */
    PresetFolder& getPresetFolder();

    /** Loads the preset delta places from the effect's current one as one undo step; nothing
        without an effect.
    */
    void stepPreset (int delta);

    EditorEffect* getEffect() const noexcept { return effect; }
    IconButton& getMenuButton() noexcept { return menuButton; }
    IconButton& getPreviousButton() noexcept { return previousButton; }
    IconButton& getNextButton() noexcept { return nextButton; }

    //==============================================================================
    /** @internal */
    void resized() override;
    /** @internal */
    void buttonClicked (juce::Button*) override;
    /** @internal */
    void effectDeleted (EditorEffect*) override;
    /** @internal */
    void presetSaved (EditorEffect*) override;
    /** @internal */
    void effectParametersChanged (EditorEffect*) override {}

private:
    void showSaveChooser (const juce::File& folder, std::function<void (const juce::File&)> onChosen);
    void beginLoadStep();

    EditorEffect* effect = nullptr;
    IconButton menuButton { (juce::juce_wchar) 0xF0C9 };
    IconButton nextButton { (juce::juce_wchar) 0xF105 };
    IconButton previousButton { (juce::juce_wchar) 0xF104 };
    std::unique_ptr<PresetFolder> presetFolder;
    EditorPresetMenu::Handle sharedPresetFolder;
    SaveChooser saveChooser;
    EffectPresetWriter presetWriter;
    std::unique_ptr<juce::FileChooser> fileChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorEffectMenuBarPresetButtons)
};

/** Fills a button's colour rules shared by the frame's small buttons: alpha × 0.3 when the
    button or its parent is disabled, brightened by 0.1 under the mouse (unless transparent).
*/
juce::Colour getEffectFrameButtonColour (const juce::Button& button, juce::Colour base, bool highlighted);
