#include "sv_system_context_maker.h"

#include "sv_main_content_component.h"

SystemContext makeSystemContext (MainContentComponent& content)
{
    auto& s = content.getServices();

    SystemContext c;
    c.apiClient = s.apiClient.get();
    c.tagLookAndFeel = s.tagLookAndFeel.get();
    c.tagManager = s.tagManager.get();
    c.commandManager = &content.getCommandManager();
    c.appStatus = &content.getAppStatus();
    c.audioDeviceManager = &content.getAudioDeviceManager();
    c.serverQueue = s.serverQueue.get();
    c.appOptions = &content.getAppOptions();
    c.history = s.history.get();
    c.productDatabase = s.productDatabase.get();
    c.messageManager = &content.getMessageBus();
    c.localDatabase = s.localDatabase.get();
    c.accountInformation = s.accountInformation.get();
    c.archiveDatabase = s.archiveDatabase.get();
    c.previewDownloadAgent = s.previewDownloadAgent.get();
    c.previewLinkCache = s.previewLinkCache.get();
    c.userContent = s.userContent.get();
    c.backupManager = s.backupManager.get();
    c.pendingUrl = &content.pendingUrl;
    c.localApi = s.localApi.get();
    c.undoManager = &content.getUndoManager();
    c.itemNotifier = s.itemNotifier.get();
    c.waveformPreviewCache = s.waveformPreviewCache.get();
    c.threadPool = &content.getThreadPool();
    c.collections = s.collections.get();
    c.advancedProductDatabase = s.advancedProductDatabase.get();
    c.packFavourites = s.packFavourites.get();
    c.elektronDeviceManager = s.elektronDeviceManager.get();
    c.mainContent = &content;
    c.mainContentComponent = &content;
    c.tagShortcuts = s.tagShortcuts.get();
    c.remotePreviewPlayerManager = s.remotePreviewPlayerManager.get();
    c.contentInstallRegistry = &content.getContentInstallRegistry();
    return c;
}
