#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

/**
    The commands one part of the user interface offers (menu items, keyboard shortcuts, toolbar
    buttons), declared in one place and registered with the application's single
    juce::ApplicationCommandManager, so that JUCE's menus, key mappings and toolbars find them.

    A component that offers commands derives from this class or owns one, and adds each command
    once, at construction, with addCommand(). The menu bar then refers to commands by identifier
    only.

    Several registries may add the same identifier. The manager keeps the first registration's
    info for menus and key mappings, and each registry performs its own copy, so the command runs
    in whichever target the manager reaches first along the chain of command targets.

    Message thread only.
*/
class ApplicationCommands : public juce::ApplicationCommandTarget
{
public:
    /** Creates an empty registry whose commands go into the given category unless addCommand()
        names one. The manager must outlive this object.
    */
    ApplicationCommands (juce::ApplicationCommandManager& manager, const juce::String& defaultCategory);

    /** Deletes the infos and the icons this registry owns. The commands stay registered with the
        manager: if the manager's first command target, or another target's next target, points
        at this object, the owner must clear that pointer first.
    */
    ~ApplicationCommands() override;

    //==============================================================================
    /**
        Adds a command, or replaces the one this registry already has under that identifier (its
        info, callback and icon).

        @param commandID    the command's identifier; must not be 0.
        @param shortName    the name shown in menus and in the key-mapping editor; must not be empty.
        @param icon         an optional drawable for toolbars, taken over by this registry.
        @param callback     what perform() runs. Without one the command is added disabled.
        @param keyCode      the default key's JUCE key code, or -1 for no default key. Give letters
                            in lower case: JUCE compares them regardless of case.
        @param modifiers    the default key's juce::ModifierKeys flags.
        @param category     the command's category; empty means this registry's default category.
        @param description  the longer description; empty means the short name.

        The manager learns about the command only if it has no command with that identifier yet:
        it keeps the first registration, so replacing a command here changes what this registry
        reports and performs, not the manager's default keys.
    */
    void addCommand (juce::CommandID commandID, const juce::String& shortName,
                     std::unique_ptr<juce::Drawable> icon, std::function<void()> callback, int keyCode = -1,
                     int modifiers = 0, const juce::String& category = {},
                     const juce::String& description = {});

    /**
        Offers another registry's command with a callback of this registry's own: short name,
        description and category come from the other registry, the icon is shared with it, and
        the command is disabled when the callback is empty.

        Default keys are not copied and nothing is registered with the manager: the other
        registry's registration stands. The other registry must outlive this one, since its icon
        is not copied. An identifier the other registry never added is ignored.
    */
    void copyCommand (juce::CommandID commandID, const ApplicationCommands& other,
                      std::function<void()> callback);

    /** Removes a command from this registry (its info, callback and icon entry) and from the
        manager, so that menus and key mappings no longer offer it. An icon it owned stays alive
        until the registry goes, as another registry may share it. An identifier never added is
        ignored.
    */
    void removeCommand (juce::CommandID commandID);

    /** Enables or disables a command and, when that changes its state, tells the manager, which
        refreshes menus and buttons asynchronously. An identifier never added is ignored.
    */
    void setActive (juce::CommandID commandID, bool active);

    /** Ticks or unticks a command and tells the manager, even when the tick did not change.
        An identifier never added is ignored.
    */
    void setTicked (juce::CommandID commandID, bool ticked);

    /** Sets the target that commands this registry does not have fall through to (nullptr for
        none). JUCE follows this chain, so it must not lead back to this object, and the target
        must outlive this object or be cleared first.
    */
    void setNextCommandTarget (juce::ApplicationCommandTarget* newNextTarget) noexcept
    {
        nextTarget = newNextTarget;
    }

    /** The command's icon, owned by this registry or by the registry it was copied from;
        nullptr when the command has none or was never added.
    */
    juce::Drawable* getCommandIcon (juce::CommandID commandID) const;

    /** The manager this registry registers its commands with. */
    juce::ApplicationCommandManager& getCommandManager() const noexcept { return manager; }

    //==============================================================================
    /** The target set with setNextCommandTarget(); none at construction. */
    juce::ApplicationCommandTarget* getNextCommandTarget() override;

    /** The identifiers of this registry's commands in ascending order. */
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;

    /** Copies this registry's info for the command into the result, including the current
        disabled and ticked flags; leaves the result alone for an identifier never added.
    */
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;

    /** Runs the command's callback, if there is one. Always answers true (handled), so JUCE
        does not look further along the chain once it has chosen this target. The callback may
        delete this registry.
    */
    bool perform (const InvocationInfo& info) override;

private:
    juce::ApplicationCommandTarget* nextTarget = nullptr;
    juce::ApplicationCommandManager& manager;
    juce::String defaultCategory;
    std::vector<std::unique_ptr<juce::Drawable>> ownedIcons;
    std::map<juce::CommandID, std::unique_ptr<juce::ApplicationCommandInfo>> infos;
    std::map<juce::CommandID, juce::Drawable*> icons; // not owning: see ownedIcons and copyCommand()
    std::map<juce::CommandID, std::function<void()>> callbacks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ApplicationCommands)
};

//==============================================================================
/**
    The parts of the user interface that add commands, each to a registry of its own. Each has a
    default category (getDefaultCategory()); the library trees and library browsers, the launch
    page and the home page share "SONIVAULT" with the main content component and the sample
    browser.
*/
enum class CommandOwner
{
    mainContent,
    sampleBrowser,
    libraryTree,
    libraryBrowser,
    userLibraryBrowser,
    launchPage,
    homePage,
    auditionPlayer,
    loopEditor,
    searchResultsView,
    productSearchGrid,
    collectionSearchGrid
};

/** The category an owner's registry is made with, e.g. "PLAYER" for the audition player. */
juce::String getDefaultCategory (CommandOwner owner);

/** One command as its owner adds it. */
struct CommandDescription
{
    juce::CommandID commandID;
    juce::String shortName;
    int keyCode = -1;                   // -1: no default key
    int modifiers = 0;                  // juce::ModifierKeys flags of the default key
    juce::juce_wchar iconCodePoint = 0; // a glyph of the embedded icon font; 0: no icon
    juce::String category;              // empty: the registry's default category
    juce::String description;           // empty: the short name
};

/** The commands an owner adds at construction, in the order it adds them. Empty for owners
    whose commands are all made elsewhere (copied, or built from runtime names).
*/
const std::vector<CommandDescription>& getOwnerCommands (CommandOwner owner);

/** Callbacks by command identifier, as an owner hands them to addOwnerCommands(). */
using CommandCallbacks = std::map<juce::CommandID, std::function<void()>>;

/** Makes the drawable for an icon glyph; the owner decides the colour (the audition player and
    the library browsers use commandIconLightGrey).
*/
using CommandIconMaker = std::function<std::unique_ptr<juce::Drawable> (juce::juce_wchar codePoint)>;

/** The colour (ARGB) the audition player and the library browsers draw their command icons in. */
constexpr juce::uint32 commandIconLightGrey = 0xffd3d3d3;

/**
    Adds all of an owner's commands (getOwnerCommands()) to its registry, then any key the owner
    adds after registration ("Erase" in the loop editor also answers Delete).

    A command with no callback in the map is added disabled, so commands whose actions are not
    built yet still show in menus and the key-mapping editor. Icons are made only when a maker is
    given. A callback for an identifier the owner does not add is a programming error and is
    ignored.
*/
/** True for a key an owner adds after registering its commands (see addOwnerCommands()): it
    belongs to the program, not to the user, so saved key changes leave it out.
*/
bool isLaterKey (juce::CommandID commandID, const juce::KeyPress& key);

/** Gives the registered commands their keys of isLaterKey() again: restoring saved keys over
    the default ones drops them, as they are no default keys.
*/
void addLaterKeys (juce::KeyPressMappingSet& mappings);

void addOwnerCommands (ApplicationCommands& registry, CommandOwner owner, const CommandCallbacks& callbacks,
                       const CommandIconMaker& makeIcon = nullptr);

//==============================================================================
/** The category of the page stack's "Show ... sidebar" commands, given explicitly when adding them. */
const juce::String& getSidebarsCategory();

/** The identifiers the sample browser's page stack hands to its sidebars, one per sidebar, in order. */
const std::array<juce::CommandID, 8>& getSidebarCommandIDs();

/** The short name of a sidebar's command: "Show " + the sidebar's name + " sidebar". */
juce::String getSidebarCommandName (const juce::String& sidebarName);
