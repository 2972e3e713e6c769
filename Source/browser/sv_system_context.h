#pragma once

#include <foundation/sv_app_services.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

class AdvancedProductDatabase;
class AuditionPlayer;
class CollectionsUtils;
class EditorRenderThreadInterface;
class LayoutHolder;
class PurchaseActions;
class RecentSearchRecorder;
class ArchiveDatabase;
class BackupManager;
class CloudItemNotifier;
class ContentInstallRegistry;
class ElektronDeviceManager;
class LocalApi;
class LocalSampleDatabase;
class MainContentComponent;
class PreviewDownloadAgent;
class PreviewDownloadLinkCache;
class ProductInformationDatabase;
class RemotePreviewPlayerManager;
class ServerQueue;
class SelectionManager;
class SimpleMessageManager;
class SonivaultApi;
class SvAccountInformation;
class SvAppStatus;
class SvCollections;
class SvHistory;
class SvItemsBackgroundOperationManager;
class SvPackFavourites;
class SvTagLookAndFeel;
class SvThreadPool;
class TagShortcutMap;
class UserContent;
class WaveformPreviewCache;

namespace svsdk
{
class TagManager;
class TagStateCache;
}

namespace zel
{
class AppOptions;
}

//==============================================================================
/**
    The services the sample browser works with, as it holds them from its creation and hands them
    to its child views, dialogs and helpers: references only, none owned.

    Filled once, when the user-interface agent makes the browser, from the main content
    component's own members and from its service slots as they are then (see
    makeSystemContext()). A slot that is empty at that moment reads null here. Every service
    named here outlives the browser: the agents that own them are shut down after the
    user-interface agent.

    The browser then adds what it owns itself (its overlay slot, its purchase and collection
    helpers, its audition player's render thread) to the copy it hands to its views; those are
    reached only while the browser exists, which is what the accessors at the end check.
*/
struct SystemContext
{
    SonivaultApi* apiClient = nullptr;
    SvTagLookAndFeel* tagLookAndFeel = nullptr;
    svsdk::TagManager* tagManager = nullptr;
    juce::ApplicationCommandManager* commandManager = nullptr;
    SvAppStatus* appStatus = nullptr;
    juce::AudioDeviceManager* audioDeviceManager = nullptr;
    ServerQueue* serverQueue = nullptr;
    zel::AppOptions* appOptions = nullptr;
    SvHistory* history = nullptr;
    ProductInformationDatabase* productDatabase = nullptr;
    SimpleMessageManager* messageManager = nullptr;
    LocalSampleDatabase* localDatabase = nullptr;
    SvAccountInformation* accountInformation = nullptr;
    ArchiveDatabase* archiveDatabase = nullptr;
    PreviewDownloadAgent* previewDownloadAgent = nullptr;
    PreviewDownloadLinkCache* previewLinkCache = nullptr;
    UserContent* userContent = nullptr;
    BackupManager* backupManager = nullptr;

    /** The main content component's pending address: the browser takes it up and clears it. */
    juce::String* pendingUrl = nullptr;

    LocalApi* localApi = nullptr;
    juce::UndoManager* undoManager = nullptr;
    CloudItemNotifier* itemNotifier = nullptr;
    WaveformPreviewCache* waveformPreviewCache = nullptr;
    SvThreadPool* threadPool = nullptr;
    SvCollections* collections = nullptr;
    AdvancedProductDatabase* advancedProductDatabase = nullptr;
    SvPackFavourites* packFavourites = nullptr;
    ElektronDeviceManager* elektronDeviceManager = nullptr;
    MainContentComponent* mainContent = nullptr;
    TagShortcutMap* tagShortcuts = nullptr;
    RemotePreviewPlayerManager* remotePreviewPlayerManager = nullptr;

    /** The synthesizer rows and install folders (owned by the main content component). */
    ContentInstallRegistry* contentInstallRegistry = nullptr;

    //==============================================================================
    /** The sample browser, once it has added its own parts below; null before and after. */
    juce::Component::SafePointer<juce::Component> sampleBrowser;

    /** The browser's overlay slot (owned by the browser). */
    LayoutHolder* layoutHolder = nullptr;

    /** The browser's purchase manager (owned by the browser). */
    PurchaseActions* purchaseActionManager = nullptr;

    /** The browser's collections helper (owned by the browser). */
    CollectionsUtils* collectionsUtils = nullptr;

    /** The render thread of the browser's audition player (owned by the player). */
    EditorRenderThreadInterface* editorRenderThread = nullptr;

    /** The searches the user recently worked with (owned by the browser); its pages' tag
        suggestions add the genres used most there. Null while the browser has none.
    */
    RecentSearchRecorder* recentSearches = nullptr;

    /** The tags the browser's search boxes and tag filter offer: those its library and the store
        use (owned by the browser, kept up to date by its available-tags updater). Null while the
        browser has none; a page then offers the whole catalogue.
    */
    svsdk::TagStateCache* availableTags = nullptr;

    /** The browser's background operations on items (owned by the browser): the results pages
        run the item commands on their selection there. Null while the browser has none; a page
        made without it cannot start those commands.
    */
    SvItemsBackgroundOperationManager* itemOperations = nullptr;

    /** The browser's selection manager (owned by its page stack): the current library
        selection, which drags described as "cloudItemSelection" stand for.
    */
    SelectionManager* selectionManager = nullptr;

    /** The browser's audition player (owned by the browser). */
    AuditionPlayer* auditionPlayer = nullptr;

    /** The main content component as a plain component, for what only needs its window (the
        page stack hides the sidebar in a narrow main window); null when there is none.
    */
    juce::Component::SafePointer<juce::Component> mainContentComponent;

    /** The browser's overlay slot, or nullptr once the browser has gone. */
    LayoutHolder* getLayoutHolder() const { return sampleBrowser != nullptr ? layoutHolder : nullptr; }

    /** The browser's purchase manager, or nullptr once the browser has gone. */
    PurchaseActions* getPurchaseActionManager() const
    {
        return sampleBrowser != nullptr ? purchaseActionManager : nullptr;
    }

    /** The browser's collections helper, or nullptr once the browser has gone. */
    CollectionsUtils* getCollectionsUtils() const
    {
        return sampleBrowser != nullptr ? collectionsUtils : nullptr;
    }

    /** The audition player's render thread, or nullptr once the browser has gone. */
    EditorRenderThreadInterface* getEditorRenderThread() const
    {
        return sampleBrowser != nullptr ? editorRenderThread : nullptr;
    }

    /** The browser's selection manager, or nullptr once the browser has gone. */
    SelectionManager* getSelectionManager() const
    {
        return sampleBrowser != nullptr ? selectionManager : nullptr;
    }

    /** The browser's audition player, or nullptr once the browser has gone. */
    AuditionPlayer* getAuditionPlayer() const { return sampleBrowser != nullptr ? auditionPlayer : nullptr; }

    /** What a page's tiles and buttons reach by themselves: the web API, the library, the pool,
        the options, the history, the tag catalogue, the message bus and the product catalogue.
    */
    AppServices getTileServices() const;
};
