#pragma once

#include <browser/sv_system_context.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

//==============================================================================
/**
    The menu bar of the main window: "File", "Edit", "Search", "View" and "Help".

    Every entry but two is a command of the command manager, added with
    juce::PopupMenu::addCommandItem(), so its name, default key, greyed state and tick come from
    the command's info and choosing it invokes the command; a command that no registry has
    registered is left out. The two others are submenus: the recent loop editor sessions and, while
    the option internal_features is on, "Advanced".

    The menus are built afresh each time JUCE asks for one, so conditional entries and the session
    name show the state at that moment.

    Made by the sample browser with its services; it installs itself on the window that holds the
    main content component and takes itself off that same window when deleted. Message thread
    only.
*/
class SvMenuBarModel : public juce::MenuBarModel
{
public:
    //==============================================================================
    /** What the menu bar reads of the audition player: the loop editor's session document. */
    class SessionDocument
    {
    public:
        virtual ~SessionDocument() = default;

        /** The file of the current session; a default juce::File when there is none. */
        virtual juce::File getSessionFile() = 0;

        /** The recent-files list of the session document, refreshed first, in list order. */
        virtual juce::Array<juce::File> getRecentSessionFiles() = 0;

        /** Opens the file as the loop editor's session. */
        virtual void openSession (const juce::File& file) = 0;

        /** The "Load Recent Session" submenu: by default one item per recent file, named by
            SvMenuBarModel::getRecentSessionText(), that opens it with openSession().
        */
        virtual juce::PopupMenu makeRecentSessionsMenu();
    };

    //==============================================================================
    /**
        Makes the model and installs it as the menu bar of the top-level juce::DocumentWindow
        that holds context.mainContent, when there is one. The creator then lets the model watch
        the command manager (setApplicationCommandManagerToWatch()).

        @param context         the browser's services: the command manager for every entry, the
                               options and the collections store; kept by copy
        @param auditionPlayer  the session document's owner; null reads as "no session"
    */
    SvMenuBarModel (const SystemContext& context, SessionDocument* auditionPlayer);

    /** Takes the menu bar off the window it was installed on, if that window still exists and
        still shows this model.
    */
    ~SvMenuBarModel() override;

    //==============================================================================
    /** "File", "Edit", "Search", "View", "Help". */
    juce::StringArray getMenuBarNames() override;

    /** 0 File, 1 Edit, 2 Search, 3 View, 4 Help; any other index gives the File menu. */
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;

    /** Nothing: command entries run through the command manager, recent sessions by their own
        actions.
    */
    void menuItemSelected (int menuItemID, int topLevelMenuIndex) override;

    //==============================================================================
    /** The name in the save entry: the file name without its last extension, unless the name
        starts with its only full stop; "untitled" for no file or an empty name.
    */
    static juce::String getSessionSaveName (const juce::File& sessionFile);

    /** The text of a recent session's entry: the file name up to its first full stop; the whole
        name when that would leave nothing.
    */
    static juce::String getRecentSessionText (const juce::File& sessionFile);

    /** The window the model was installed on; null when there was none or it has gone. */
    juce::DocumentWindow* getWindow() const noexcept { return window.getComponent(); }

    /** Replaces where the View menu learns whether the user's favourites collection exists;
        by default the collections store's getUserFavouritesCollectionId(). For tests.
    */
    void setFavouritesCollectionFinder (std::function<juce::Uuid()> finder)
    {
        findFavouritesCollection = std::move (finder);
    }

    /** 1 while the browser's selection holds items, 0 otherwise; the browser keeps it current
        and then asks for the menus to be rebuilt (menuItemsChanged()).
    */
    void setSelectionFlag (int flag) noexcept { selectionFlag = flag; }
    int getSelectionFlag() const noexcept { return selectionFlag; }

private:
    //==============================================================================
    int selectionFlag = 0;
    SystemContext context;
    SessionDocument* auditionPlayer;
    bool withSampleMenu = false; // both places that make the bar leave out the samples menu
    juce::Component::SafePointer<juce::DocumentWindow> window;
    std::function<juce::Uuid()> findFavouritesCollection;

    juce::PopupMenu makeFileMenu();
    juce::PopupMenu makeRecentSessionsMenu();
    juce::PopupMenu makeAdvancedMenu();
    juce::PopupMenu makeEditMenu();
    juce::PopupMenu makeSearchMenu();
    juce::PopupMenu makeViewMenu();
    juce::PopupMenu makeHelpMenu();

    void addCommand (juce::PopupMenu& menu, juce::CommandID commandID, const juce::String& text = {});
    bool internalFeaturesOn() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvMenuBarModel)
};
