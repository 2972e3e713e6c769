#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

class AdvancedProductDatabase;
class ArchiveDatabase;
class BackupManager;
class CloudItemNotifier;
class ElektronDeviceManager;
class LocalApi;
class LocalSampleDatabase;
class MainContentComponent;
class PreviewDownloadAgent;
class PreviewDownloadLinkCache;
class ProductInformationDatabase;
class RemotePreviewPlayerManager;
class ServerQueue;
class SimpleMessageManager;
class SonivaultApi;
class SvAccountInformation;
class SvAppStatus;
class SvCollections;
class SvHistory;
class SvPackFavourites;
class SvTagLookAndFeel;
class SvThreadPool;
class TagShortcutMap;
class UserContent;
class WaveformPreviewCache;

namespace svsdk
{
class TagManager;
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
    component's own members and from its service slots as they are then. A slot that is empty at
    that moment reads null here. Every service named here outlives the browser: the agents that
    own them are shut down after the user-interface agent.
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

    /** The record for the component's members and its service slots as they are now. */
    static SystemContext fromMainContent (MainContentComponent& mainContent);
};
