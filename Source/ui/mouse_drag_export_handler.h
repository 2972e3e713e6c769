#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class CollectionsUtils;
class GenericApi;
class LocalSampleDatabase;
class PurchaseActionManager;
class SimpleMessageManager;
class SvCollections;

//==============================================================================
/**
    Takes result items dragged out of the application to another program: makes sure every file
    is on disk and owned before the operating system's drag starts.
*/
class MouseDragExportHandler
{
public:
    //==============================================================================
    /**
        What the drag-out windows and the item menus reach the rest of the application through:
        a plain record, copied by value into every window and menu action.

        The purchase manager and the collections utility belong to the sample browser; a copy
        that outlives the browser (a menu left open across a log-out) finds them gone, which is
        why they are only handed out while the browser exists.
    */
    struct Context
    {
        /** The web service client, for downloads. */
        GenericApi* api = nullptr;

        /** The user's library. */
        LocalSampleDatabase* database = nullptr;

        /** The application's message bus. */
        SimpleMessageManager* messageBus = nullptr;

        /** The sample browser; it owns purchaseActionManager and collectionsUtils. */
        juce::Component::SafePointer<juce::Component> sampleBrowser;

        /** The browser's purchase manager (not owned). */
        PurchaseActionManager* purchaseActionManager = nullptr;

        /** The browser's collections utility (not owned). */
        CollectionsUtils* collectionsUtils = nullptr;

        /** The user's collections store (not owned; lives while the user is signed in). */
        SvCollections* collections = nullptr;

        /** The application's command manager (not owned; lives as long as the application). */
        juce::ApplicationCommandManager* commandManager = nullptr;

        /** The browser's purchase manager, or nullptr once the browser has gone. */
        PurchaseActionManager* getPurchaseActionManager() const
        {
            return sampleBrowser != nullptr ? purchaseActionManager : nullptr;
        }

        /** The browser's collections utility, or nullptr once the browser has gone. */
        CollectionsUtils* getCollectionsUtils() const
        {
            return sampleBrowser != nullptr ? collectionsUtils : nullptr;
        }
    };

    virtual ~MouseDragExportHandler() = default;
};
