#pragma once

#include "preset_folder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

//==============================================================================
/**
    The effect preset folder of every effect type (user presets in "loop_editor_presets" of the
    account's data folder, factory presets in "presets" of the asset folder "loop_editor54"),
    with the pop-up menu the effects dock adds effects from.

    One object is shared by everyone who holds a Handle: the first handle creates it, the last
    one released deletes it, so a folder changed on disk while nobody used it is read afresh.
    Handles may be taken and released on any thread; the folder and its menu are used on the
    message thread only.
*/
class EditorPresetMenu
{
public:
    /** The item id of "Refresh"; preset ids start at PresetFolder::firstItemId. */
    static constexpr int refreshItemId = 1;

    //==============================================================================
    /** A share of the process-wide menu, held while it is alive. */
    class Handle
    {
    public:
        Handle();
        ~Handle();

        EditorPresetMenu& operator*() const noexcept { return *menu; }
        EditorPresetMenu* operator->() const noexcept { return menu; }
        EditorPresetMenu* get() const noexcept { return menu; }

    private:
        EditorPresetMenu* menu = nullptr;
        JUCE_DECLARE_NON_COPYABLE (Handle)
    };

    /** How many handles are held now. */
    static int getNumUsers();

    //==============================================================================
    using ChosenCallback = std::function<void (const juce::File&)>;

    /**
        Pops up the folder's menu, a separator and "Refresh", asynchronously. The choice is handled
        later by handleMenuResult(), and not at all when this object or the target component
        has gone by then.
    */
    void show (juce::Component& target, ChosenCallback onChosen);

    /** The menu show() pops up: the folder's menu (scanned when still empty), then "Refresh". */
    juce::PopupMenu buildMenu();

    /** What a choice does: "Refresh" rescans; a preset id whose file still exists calls onChosen
        with that file; 0 (dismissed) and anything else do nothing.
    */
    void handleMenuResult (int result, const ChosenCallback& onChosen);

    PresetFolder& getFolder() noexcept { return folder; }

private:
    EditorPresetMenu();
    ~EditorPresetMenu();

    friend class Handle;
    friend struct EditorPresetMenuHolder;

    juce::Component::SafePointer<juce::Component> target;
    PresetFolder folder;

    JUCE_DECLARE_WEAK_REFERENCEABLE (EditorPresetMenu)
    JUCE_DECLARE_NON_COPYABLE (EditorPresetMenu)
};
