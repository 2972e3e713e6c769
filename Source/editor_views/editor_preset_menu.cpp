/*
 * Keeps one effect preset menu alive for as long as somebody holds a Handle, and turns choices
 * from its pop-up into preset files. Handles count themselves in a holder under a spin lock, the
 * first creating the menu and the last taking it out for deletion. show() builds the pop-up and
 * returns at once; the answer comes later through handleMenuResult(), which rescans or passes a
 * file to the callback.
 */
#include "editor_preset_menu.h"

#include <editor/effect_preset.h>

#include <memory>

//==============================================================================
/** The one shared menu and the count of its handles, guarded by a spin lock. */
struct EditorPresetMenuHolder
{
    juce::SpinLock lock;
    int users = 0;
    EditorPresetMenu* menu = nullptr;

    static EditorPresetMenuHolder& get()
    {
        // A function-local static is initialised once even when several threads ask for it
        // together.
        static EditorPresetMenuHolder holder;
        return holder;
    }
};

EditorPresetMenu::Handle::Handle()
{
    auto& holder = EditorPresetMenuHolder::get();
    const juce::SpinLock::ScopedLockType sl (holder.lock);

    // Creation happens inside the lock, so a second thread can't count itself in and then read a
    // menu that is still null.
    if (++holder.users == 1)
        holder.menu = new EditorPresetMenu();

    menu = holder.menu;
}

EditorPresetMenu::Handle::~Handle()
{
    auto& holder = EditorPresetMenuHolder::get();
    EditorPresetMenu* toDelete = nullptr;

    {
        const juce::SpinLock::ScopedLockType sl (holder.lock);

        // The pointer is taken out under the lock but deleted after it, so no other thread spins
        // while the folder is torn down. Going from two users to one leaves toDelete null, and
        // deleting null does nothing.
        if (--holder.users == 0)
            std::swap (toDelete, holder.menu);
    }

    delete toDelete;
}

int EditorPresetMenu::getNumUsers()
{
    auto& holder = EditorPresetMenuHolder::get();
    const juce::SpinLock::ScopedLockType sl (holder.lock);
    return holder.users;
}

//==============================================================================
namespace
{
juce::File makeEditorPresetUserRoot()
{
    // Runs while the constructor's initialiser list is evaluated, so the directory is created
    // before the PresetFolder receives its path.
    auto root = getUserEffectPresetRoot();
    root.createDirectory();
    return root;
}
} // namespace

EditorPresetMenu::EditorPresetMenu()
    : folder (makeEditorPresetUserRoot(), getFactoryEffectPresetRoot(), effectPresetExtension, true)
{
}

EditorPresetMenu::~EditorPresetMenu()
{
    // JUCE weak references must be cleared before the object goes; a pop-up still open then finds
    // null.
    masterReference.clear();
}

juce::PopupMenu EditorPresetMenu::buildMenu()
{
    auto menu = folder.getMenu();
    menu.addSeparator(); // only follows an item, never another separator
    menu.addItem (refreshItemId, "Refresh", true, false);
    return menu;
}

void EditorPresetMenu::show (juce::Component& targetComponent, ChosenCallback onChosen)
{
    target = &targetComponent;

    // Either the shared menu or the component may be gone when the user answers, and each is
    // watched separately.
    juce::WeakReference<EditorPresetMenu> self (this);
    juce::Component::SafePointer<juce::Component> shownFor (&targetComponent);

    buildMenu().showMenuAsync (juce::PopupMenu::Options().withStandardItemHeight (21),
                               [self, shownFor, onChosen] (int result)
                               {
                                   if (result == 0 || self == nullptr || shownFor == nullptr)
                                       return;

                                   self->handleMenuResult (result, onChosen);
                               });
}

void EditorPresetMenu::handleMenuResult (int result, const ChosenCallback& onChosen)
{
    if (result == 0)
        return;

    if (result == refreshItemId)
    {
        // Only the folder is read again; onChosen is not called.
        folder.rescan();
        return;
    }

    const auto path = folder.getPresetFile (result);

    // An empty path stands for an id without a usable file, and nothing is reported.
    if (path.isNotEmpty() && onChosen != nullptr)
        onChosen (juce::File (path));
}
