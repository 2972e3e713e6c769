/*
 * Fills the main window's menus on request: JUCE passes a top-level index, getMenuForIndex() picks
 * the matching make function, and that one returns a newly filled menu. Most entries are command
 * IDs handed to the command manager, so choosing one bypasses this model. The session name and the
 * recent sessions come from the session document, which may be null. The constructor puts the bar
 * on the window around the main content, and the destructor removes it if that window still shows
 * this model.
 */
#include "sv_menu_bar_model.h"

#include "sv_main_content_component.h"

#include <collections/sv_collections.h>
#include <zel/zel_settings_keys.h>

SvMenuBarModel::SvMenuBarModel (const SystemContext& contextToUse, SessionDocument* player)
    : context (contextToUse), auditionPlayer (player)
{
    withSampleMenu = false;

    // The lambda keeps a copy of the store's pointer, so the store must be alive whenever the View
    // menu is built. Without a store the function stays empty, which makeViewMenu() tests before
    // calling it.
    if (context.collections != nullptr)
        findFavouritesCollection = [collections = context.collections]
        { return collections->getUserFavouritesCollectionId(); };

    // The window is held weakly: the browser, and with it this model, may outlive it during the
    // application's shutdown, and a later model must not lose its bar to this one.
    if (context.mainContent != nullptr)
        window = dynamic_cast<juce::DocumentWindow*> (context.mainContent->getTopLevelComponent());

    // Nothing is installed when there is no main content or its top-level component is not a
    // DocumentWindow. The model can still build menus then, and getWindow() returns null.
    if (auto* w = window.getComponent())
        w->setMenuBar (this);
}

SvMenuBarModel::~SvMenuBarModel()
{
    // setMenuBar() wraps a model in a juce::MenuBarComponent, so the cast finds the bar that the
    // constructor made. Comparing the models leaves the bar of a newer SvMenuBarModel on the same
    // window alone.
    if (auto* w = window.getComponent())
        if (auto* bar = dynamic_cast<juce::MenuBarComponent*> (w->getMenuBarComponent()))
            if (bar->getModel() == this)
                w->setMenuBar (nullptr);
}

//==============================================================================
juce::StringArray SvMenuBarModel::getMenuBarNames()
{
    return {"File", "Edit", "Search", "View", "Help"};
}

juce::PopupMenu SvMenuBarModel::getMenuForIndex (int topLevelMenuIndex, const juce::String&)
{
    // The case numbers are positions in getMenuBarNames(), so a name inserted there shifts the
    // cases after it. File, at position 0, is reached through the default.
    switch (topLevelMenuIndex)
    {
        case 1:
            return makeEditMenu();
        case 2:
            return makeSearchMenu();
        case 3:
            return makeViewMenu();
        case 4:
            return makeHelpMenu();
        default:
            return makeFileMenu();
    }
}

void SvMenuBarModel::menuItemSelected (int, int) {}

//==============================================================================
juce::String SvMenuBarModel::getSessionSaveName (const juce::File& sessionFile)
{
    // "beat.v2.svsession" has its last full stop at 7 and gives "beat.v2". A name without one
    // yields -1 and is kept whole, like ".svsession" with 0.
    const auto name = sessionFile.getFileName();
    const auto dot = name.lastIndexOfChar ('.');

    // A name that begins with its last full stop (".svsession") is kept whole.
    const auto shown = dot >= 1 ? name.substring (0, dot) : name;
    return shown.isNotEmpty() ? shown : juce::String ("untitled");
}

juce::String SvMenuBarModel::getRecentSessionText (const juce::File& sessionFile)
{
    const auto name = sessionFile.getFileName();
    // Cuts earlier than getSessionSaveName(): "beat.v2.svsession" becomes "beat". JUCE returns the
    // whole text when no full stop occurs.
    const auto upToFirstDot = name.upToFirstOccurrenceOf (".", false, false);

    // An entry without text could not be told apart from its neighbours.
    return upToFirstDot.isNotEmpty() ? upToFirstDot : name;
}

//==============================================================================
void SvMenuBarModel::addCommand (juce::PopupMenu& menu, juce::CommandID commandID, const juce::String& text)
{
    // Adds nothing for a command that the manager does not know.
    if (context.commandManager != nullptr)
        menu.addCommandItem (context.commandManager, commandID, text);
}

bool SvMenuBarModel::internalFeaturesOn() const
{
    // The pointer is tested first, so a context without options counts as the option being off.
    return context.appOptions != nullptr &&
           (bool)context.appOptions->getValue (SettingsKeys::internal_features);
}

juce::PopupMenu SvMenuBarModel::makeFileMenu()
{
    juce::PopupMenu menu;
    addCommand (menu, 5102, "Your account");
    addCommand (menu, 101, "Logout");
    menu.addSeparator();
    addCommand (menu, 5203, "Add samples");
    menu.addSeparator();
    addCommand (menu, 90125, "New Session");
    addCommand (menu, 90128, "Load Session...");
    menu.addSubMenu ("Load Recent Session", makeRecentSessionsMenu());

    // Without a player, or without a current session, this is a default juce::File. Its empty file
    // name makes the save entry read "untitled".
    const auto session = auditionPlayer != nullptr ? auditionPlayer->getSessionFile() : juce::File();
    addCommand (menu, 90126, "Save Session \"" + getSessionSaveName (session) + "\"");
    addCommand (menu, 90127, "Save Session As...");
    addCommand (menu, 5101, "Preferences");
    menu.addSeparator();
    addCommand (menu, 5115, "Quit");

    if (internalFeaturesOn())
    {
        menu.addSeparator();
        menu.addSubMenu ("Advanced", makeAdvancedMenu());
    }

    return menu;
}

juce::PopupMenu SvMenuBarModel::SessionDocument::makeRecentSessionsMenu()
{
    juce::PopupMenu menu;

    // The action runs after this loop has ended, so it holds its own copy of the file. It also
    // holds this document, which must still exist when the item is chosen.
    for (const auto& file : getRecentSessionFiles())
        menu.addItem (getRecentSessionText (file), [this, file] { openSession (file); });

    return menu;
}

juce::PopupMenu SvMenuBarModel::makeRecentSessionsMenu()
{
    // JUCE shows a submenu without items as inactive, so "Load Recent Session" stays in the File
    // menu but cannot be opened.
    if (auditionPlayer == nullptr)
        return {};

    return auditionPlayer->makeRecentSessionsMenu();
}

juce::PopupMenu SvMenuBarModel::makeAdvancedMenu()
{
    juce::PopupMenu menu;

    // No text is passed here, so JUCE takes the short name from the command's info.
    for (const auto id : {5501, 7011, 106, 107})
        addCommand (menu, id);

    menu.addSeparator();
    menu.addSectionHeader ("Support and debug options");

    for (const auto id : {103, 7026, 109, 108, 111, 135, 136})
        addCommand (menu, id);

    menu.addSeparator();

    for (const auto id : {133, 134, 112})
        addCommand (menu, id);

    return menu;
}

juce::PopupMenu SvMenuBarModel::makeEditMenu()
{
    juce::PopupMenu menu;
    addCommand (menu, 5301, "Undo");
    addCommand (menu, 5302, "Redo");
    menu.addSeparator();

    for (const auto id : {5307, 5308, 5309, 90116})
        addCommand (menu, id);

    return menu;
}

juce::PopupMenu SvMenuBarModel::makeSearchMenu()
{
    juce::PopupMenu menu;
    addCommand (menu, 5120);
    return menu;
}

juce::PopupMenu SvMenuBarModel::makeViewMenu()
{
    juce::PopupMenu menu;
    addCommand (menu, 5404, "Loop editor");
    menu.addSeparator();
    addCommand (menu, 5403, "Show double height rows");
    addCommand (menu, 5123);
    menu.addSeparator();
    addCommand (menu, 7022, "Show tags sidebar");
    addCommand (menu, 5114, "Show audio filter sidebar");
    addCommand (menu, 7019, "Show collections sidebar");
    addCommand (menu, 7020, "Show Elektron sidebar");
    addCommand (menu, 5106, "Show properties sidebar");
    addCommand (menu, 7021, "Show Support sidebar");
    menu.addSeparator();
    addCommand (menu, 5121);
    addCommand (menu, 5122);
    menu.addSeparator();

    // The store is asked again at each build, so the entry follows the collection as it comes and
    // goes. A null ID means that there is none.
    if (findFavouritesCollection != nullptr && !findFavouritesCollection().isNull())
        addCommand (menu, 5109);

    return menu;
}

juce::PopupMenu SvMenuBarModel::makeHelpMenu()
{
    juce::PopupMenu menu;
    addCommand (menu, 143);
    menu.addSeparator();
    addCommand (menu, 132, "Check for Updates");
    addCommand (menu, 139, "Tutorials");
    addCommand (menu, 131, "Get Support");
    addCommand (menu, 7027, "Send Feedback");
    return menu;
}
