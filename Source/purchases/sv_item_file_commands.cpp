// The commands on the selected items' records and files: revealing, opening and removing the
// files, downloading them, installing their content, buying them, the fingerprint text and the
// item's page in the store.

#include "sv_item_file_commands.h"

#include "sv_purchase_action_manager.h"

#include <browser/sv_browser_actions.h>
#include <browser/sv_cloud_item_selection_provider.h>
#include <browser/sv_custom_url_handler.h>
#include <browser/sv_items_background_operation.h>
#include <browser/sv_selection_manager.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/sv_database_ids.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_notify.h>
#include <foundation/sv_safe_open.h>
#include <foundation/z_crash_submitter.h>
#include <api/sv_api.h>
#include <import_formats/sv_content_install_registry.h>
#include <import_formats/sv_file_handling_utils.h>
#include <sync/server_queue.h>
#include <sync/server_queue_actions.h>
#include <sync/z_threaded_downloader.h>
#include <zel/zel_app_options.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_settings_keys.h>

#include <filesystem>
#include <mutex>

namespace
{
const char* const fileCommandsLogSource = "sample_browser";

void logFileCommandValue (int line, const juce::String& value)
{
    logAnalyticsValue (fileCommandsLogSource, line, "commandManager", value);
}

//==============================================================================
/**
    Programs are started with their arguments, never through a shell, so no character of a file
    name is ever read as shell syntax. Started processes are kept until they end, so that each is
    waited for and none lingers as a zombie.
*/
struct FileCommandsLauncher
{
    std::mutex lock;
    ItemFileCommands::ProgramLauncher replacement;
    std::vector<std::unique_ptr<juce::ChildProcess>> running;

    static FileCommandsLauncher& get()
    {
        static FileCommandsLauncher instance;
        return instance;
    }

    ItemFileCommands::ProgramLauncher getReplacement()
    {
        const std::lock_guard<std::mutex> sl (lock);
        return replacement;
    }

    /** Starts the program and returns at once: true when it started. */
    bool launch (const juce::StringArray& arguments)
    {
        if (auto custom = getReplacement())
            return custom (arguments);

        const std::lock_guard<std::mutex> sl (lock);

        // isRunning() reaps a process that has ended.
        running.erase (std::remove_if (running.begin(), running.end(), [] (auto& p) { return !p->isRunning(); }),
                       running.end());

        auto process = std::make_unique<juce::ChildProcess>();

        if (!process->start (arguments, 0))
            return false;

        running.push_back (std::move (process));
        return true;
    }

    /** Runs the program to its end: true when it exited with 0 within the time. */
    bool runToEnd (const juce::StringArray& arguments, int timeoutMs)
    {
        if (auto custom = getReplacement())
            return custom (arguments);

        juce::ChildProcess process;

        if (!process.start (arguments, 0))
            return false;

        if (!process.waitForProcessToFinish (timeoutMs))
        {
            process.kill();
            return false;
        }

        return process.getExitCode() == 0;
    }
};

constexpr int fileManagerReplyTimeoutMs = 2000;

/** A file: address whose path has every byte outside the unreserved characters escaped, so that
    no comma splits it into two entries of a D-Bus array and no space ends it.
*/
juce::String makeEscapedFileAddress (const juce::File& file)
{
    juce::String address ("file://");

    for (auto* c = file.getFullPathName().toRawUTF8(); *c != 0; ++c)
    {
        const auto byte = (unsigned char)*c;

        if (juce::CharacterFunctions::isLetterOrDigit ((char)byte) && byte < 0x80)
            address << (char)byte;
        else if (byte == '/' || byte == '-' || byte == '.' || byte == '_' || byte == '~')
            address << (char)byte;
        else
            address << "%" << juce::String::toHexString ((int)byte).paddedLeft ('0', 2).toUpperCase();
    }

    return address;
}

/** Asks the desktop's file manager to show the file selected, waiting for its answer; when no
    file manager answers, the folder is opened instead.
*/
bool showFileInFileManager (const juce::File& file)
{
    auto& launcher = FileCommandsLauncher::get();

    const juce::StringArray showItems{"dbus-send",
                                      "--session",
                                      "--print-reply",
                                      "--reply-timeout=" + juce::String (fileManagerReplyTimeoutMs),
                                      "--dest=org.freedesktop.FileManager1",
                                      "--type=method_call",
                                      "/org/freedesktop/FileManager1",
                                      "org.freedesktop.FileManager1.ShowItems",
                                      "array:string:" + makeEscapedFileAddress (file),
                                      "string:"};

    if (launcher.runToEnd (showItems, fileManagerReplyTimeoutMs + 1000))
        return true;

    return launcher.launch ({"xdg-open", file.getParentDirectory().getFullPathName()});
}

/** Shows a file selected in its folder, or opens a folder itself. */
bool revealFileSelected (const juce::File& file)
{
    auto& launcher = FileCommandsLauncher::get();

    if (file.isDirectory())
        return launcher.launch ({"xdg-open", file.getFullPathName()});

    // A file manager may take seconds to answer, or never: the wait must not hold up the
    // message thread. A test's recording launcher answers at once.
    if (launcher.getReplacement() != nullptr)
        return showFileInFileManager (file);

    return juce::Thread::launch ([file] { showFileInFileManager (file); });
}

/** The file's place with links and ".." resolved as far as the path exists. */
std::filesystem::path resolvedPathOf (const juce::File& file)
{
    std::error_code error;
    auto resolved = std::filesystem::weakly_canonical (std::filesystem::path (file.getFullPathName().toStdString()),
                                                       error);
    return error ? std::filesystem::path() : resolved;
}

/** True when the file lies strictly below the folder, links followed. */
bool isInsideFolder (const juce::File& file, const juce::File& folder)
{
    const auto resolvedFile = resolvedPathOf (file);
    const auto resolvedFolder = resolvedPathOf (folder);

    if (resolvedFile.empty() || resolvedFolder.empty())
        return false;

    const auto relative = resolvedFile.lexically_relative (resolvedFolder);
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

//==============================================================================
/** Installs through the browser's file handling, whose registry says what is installable. */
class FileHandlingInstaller : public ContentFileInstaller
{
public:
    FileHandlingInstaller (std::shared_ptr<FileHandlingUtils> utils, const ContentInstallRegistry* registryToUse)
        : fileHandling (std::move (utils)), registry (registryToUse)
    {
    }

    juce::StringArray installContentFile (const CloudItem& item) override
    {
        return fileHandling->installContentFile (item);
    }

    bool isInstallable (const CloudItem& item) const override
    {
        return registry != nullptr && registry->isInstallable (item);
    }

private:
    std::shared_ptr<FileHandlingUtils> fileHandling;
    const ContentInstallRegistry* registry;
};

/** Downloads an item's file on the calling thread; false without a web API. */
FileHandlingUtils::Downloader makeItemDownloader (GenericApi* api)
{
    return [api] (const CloudItem& item)
    {
        if (api == nullptr)
            return false;

        NonThreadedDownloadTask task (*api);
        return task.download (item);
    };
}
} // namespace

//==============================================================================
ItemFileCommands::ItemFileCommands (const SystemContext& servicesToUse) : services (servicesToUse)
{
}

ItemFileCommands::~ItemFileCommands() = default;

void ItemFileCommands::addTo (CommandCallbacks& table)
{
    table[5305] = [this] { showSelectionInExplorer(); };
    table[5005] = [this] { openSelectedFile(); };
    table[5206] = [this] { deleteDownloadedFiles(); };
    table[5002] = [this] { downloadSelectionInBackground (getSelectionProvider()); };
    table[7002] = [this] { showPackOfSelection(); };
    table[7005] = [this] { copySelectionFingerprints(); };
    table[5006] = [this] { buySelection(); };
    table[5004] = [this]
    {
        logFileCommandValue (__LINE__, "install");
        installSelection();
    };
    table[115] = [this] { getPurchaseActions().buyPoints(); };
    table[7011] = [] { revealInFileBrowser (zel::getUserAppDataFolder()); };
}

CloudItemSelectionProvider* ItemFileCommands::getSelectionProvider() const
{
    return services.selectionManager != nullptr ? services.selectionManager->getSelectionProvider() : nullptr;
}

//==============================================================================
void ItemFileCommands::setFileBrowserLauncherForTests (ProgramLauncher launcher)
{
    auto& launcherState = FileCommandsLauncher::get();
    const std::lock_guard<std::mutex> sl (launcherState.lock);
    launcherState.replacement = std::move (launcher);
}

bool ItemFileCommands::revealInFileBrowser (const juce::File& folder)
{
    if (!folder.isDirectory())
        return false;

    // One argument, the absolute path: a name starting with "-" cannot pass for an option.
    return FileCommandsLauncher::get().launch ({"xdg-open", folder.getFullPathName()});
}

//==============================================================================
void ItemFileCommands::showSelectionInExplorer()
{
    logFileCommandValue (__LINE__, "show in explorer");

    if (auto* provider = getSelectionProvider())
        if (const auto items = provider->getSelectedItems (0); items.size() == 1)
            revealItemFile (items.front());
}

juce::File ItemFileCommands::getExpectedItemFile (const CloudItem& item) const
{
    if (item.isNull())
        return {};

    if (const auto own = item.getFile(); own != juce::File())
        return own;

    // A store result lives in a database of its own: where the file goes is the library's matter.
    if (const auto donor = item.getAttribute (DatabaseIds::donorFile); juce::File::isAbsolutePath (donor))
        return juce::File (donor);

    if (services.localDatabase != nullptr && item.getDatabase() != services.localDatabase)
        if (const auto row = CloudItem::forUuid (*services.localDatabase, item.getUuid()); row.isValid())
            return row.getFile();

    return {};
}

void ItemFileCommands::revealItemFile (const CloudItem& item)
{
    if (const auto own = item.getFile(); own != juce::File() && own.exists())
    {
        juce::MessageManager::callAsync ([own] { revealFileSelected (own); });
        return;
    }

    // The file may arrive before the call runs: the download could be just finishing.
    juce::MessageManager::callAsync (
        [expected = getExpectedItemFile (item)]
        {
            if (expected != juce::File() && expected.exists())
            {
                revealFileSelected (expected);
                return;
            }

            if (auto* notify = SvNotify::getInstance())
                notify->notify (0, SvNotify::kindInformation, "File Does Not Exist",
                                "This file does not yet exist, probably because it or it's contents have not been "
                                "downloaded.",
                                0);
        });
}

//==============================================================================
void ItemFileCommands::openSelectedFile()
{
    logFileCommandValue (__LINE__, "execute");

    auto* provider = getSelectionProvider();

    if (provider == nullptr)
        return;

    FileHandlingUtils::OpenHooks hooks;
    hooks.download = makeItemDownloader (services.apiClient);

    // The opener and its notices belong to the message thread; it still never runs a file.
    hooks.open = [] (const juce::File& file)
    {
        juce::MessageManager::callAsync (
            [file]
            {
                SafeOpenHooks safeHooks;
                safeHooks.launch = [] (const juce::StringArray& command)
                { return FileCommandsLauncher::get().launch (command); };

                if (safeOpenFile (file, safeHooks) == SafeOpenResult::launchFailed)
                    logAnalyticsEvent ("sv_file_handling_utils", __LINE__, Criticality::error,
                                       FileHandlingUtils::openFailedError);
            });
    };

    // Only the first file is opened (inside a folder, the first file below it), downloaded first
    // on the operation's worker when it is missing.
    provider->startItemsBackgroundOperation (
        [hooks] (CloudItem* item)
        {
            if (item != nullptr)
                FileHandlingUtils::openItemWithShell (*item, hooks);
        },
        {}, SvItemsBackgroundOperation::callerFlag, 1);
}

//==============================================================================
juce::File ItemFileCommands::getLibraryLocation() const
{
    if (services.appOptions == nullptr)
        return {};

    const auto location = services.appOptions->getValue (SettingsKeys::libraryLocation).toString();
    return juce::File::isAbsolutePath (location) ? juce::File (location) : juce::File();
}

bool ItemFileCommands::deleteDownloadedFile (const CloudItem& item, const juce::File& libraryLocation)
{
    if (item.isNull() || !item.isValid())
        return false;

    const auto file = item.getFile();
    auto removed = false;

    if (file.existsAsFile())
    {
        // The user's own files are not downloads, and a path the web service gave may point
        // anywhere on the disk: only the library's own copies are ever removed.
        if (item.isUserContent() || libraryLocation == juce::File() || !isInsideFolder (file, libraryLocation))
        {
            SV_LOG_EVENT ({}, Criticality::warning, "not removing " + file.getFullPathName() + ", outside the library")
                .post();
        }
        else
        {
            removed = file.deleteFile();

            if (!removed)
                SV_LOG_EVENT ({}, Criticality::warning, "remove failed for " + file.getFullPathName()).post();
        }
    }

    item.updateLocalFileFlag();
    return removed;
}

void ItemFileCommands::deleteDownloadedFiles()
{
    auto* provider = getSelectionProvider();

    if (provider == nullptr)
        return;

    if (auto* notify = SvNotify::getInstance())
        notify->notify (0, SvNotify::kindHidden, "Removing local copy", "Sample(s) are being removed from your disk.",
                        0);

    provider->startItemsBackgroundOperation (
        [location = getLibraryLocation()] (CloudItem* item)
        {
            if (item != nullptr && !item->isDirectory())
                deleteDownloadedFile (*item, location);
        },
        {}, SvItemsBackgroundOperation::includeFolders, -1);
}

//==============================================================================
void ItemFileCommands::downloadSelectionInBackground (CloudItemSelectionProvider* provider)
{
    auto* queue = services.serverQueue;
    auto* database = services.localDatabase;

    if (provider == nullptr || queue == nullptr || database == nullptr)
        return;

    // Filled on the worker, read by the completion once the worker has ended.
    auto wanted = std::make_shared<std::vector<juce::Uuid>>();

    provider->startItemsBackgroundOperation (
        [wanted, database] (CloudItem* item)
        {
            if (item == nullptr || !item->isValid() || item->getDatabase() != database || item->isDirectory()
                || item->isUserContent() || item->getFile().existsAsFile())
                return;

            item->setLocalFileState (ServerQueueDownloadState::queued);
            wanted->push_back (item->getUuid());
        },
        [wanted, queue, database, bus = services.messageManager]
        {
            if (!wanted->empty())
                queue->addAction (std::make_unique<ServerQueueActionDownloadMultipleItems> (database, *wanted, bus));
        },
        SvItemsBackgroundOperation::callerFlag, -1);
}

//==============================================================================
void ItemFileCommands::showPackOfSelection()
{
    auto* provider = getSelectionProvider();

    if (provider == nullptr)
        return;

    const auto items = provider->getSelectedItems (0);

    if (items.size() != 1 || items.front().isNull() || items.front().getUuid().isNull())
        return;

    const auto& item = items.front();
    const auto productId = item.getProductId();

    if (productId < 0 || services.messageManager == nullptr)
        return;

    launchCustomUrl (*services.messageManager, makeProductLink (productId, item.getUuid()),
                     "General SvBasicReadWriteViewPlugin show_in_store_command");
}

//==============================================================================
juce::String ItemFileCommands::makeFingerprintText (const std::vector<CloudItem>& items)
{
    if (items.size() == 1)
        return items.front().isNull() ? juce::String() : items.front().getAttribute (DatabaseIds::fingerprint);

    if ((int)items.size() > maxFingerprintLines)
        return "Too many items selected.";

    juce::String text;

    for (const auto& item : items)
    {
        juce::String fingerprint;

        if (!item.isNull() && item.getDatabase() != nullptr)
            fingerprint = item.getDatabase()->getAttributeValue (item.getRowId(), DatabaseIds::fingerprint).toString();

        text << "SHA: " << fingerprint << " uuid: " << item.getUuid().toDashedString()
             << " filename: " << item.getName() << "\r\n";
    }

    return text;
}

void ItemFileCommands::copySelectionFingerprints()
{
    if (auto* provider = getSelectionProvider())
        juce::SystemClipboard::copyTextToClipboard (makeFingerprintText (provider->getSelectedItems (0)));
}

//==============================================================================
PurchaseActions& ItemFileCommands::getPurchaseActions()
{
    if (purchaseActionsOverride != nullptr)
        return *purchaseActionsOverride;

    if (services.purchaseActionManager != nullptr)
        return *services.purchaseActionManager;

    if (purchaseManager == nullptr)
        purchaseManager = std::make_unique<PurchaseActionManager> (services, services.layoutHolder);

    return *purchaseManager;
}

void ItemFileCommands::buySelection()
{
    auto* provider = getSelectionProvider();

    if (provider == nullptr)
        return;

    std::vector<CloudItemLite> summaries;

    for (const auto& item : provider->getSelectedItems (0))
        summaries.push_back (CloudItem::collectInfo (item));

    if (!summaries.empty())
        getPurchaseActions().purchaseItems (summaries, juce::Uuid());
}

//==============================================================================
void ItemFileCommands::setContentInstaller (std::shared_ptr<ContentFileInstaller> installer)
{
    contentInstaller = std::move (installer);
}

std::shared_ptr<FileHandlingUtils> ItemFileCommands::getFileHandling()
{
    if (fileHandling == nullptr)
        fileHandling = std::make_shared<FileHandlingUtils> (services.contentInstallRegistry,
                                                            makeItemDownloader (services.apiClient));

    return fileHandling;
}

std::shared_ptr<ContentFileInstaller> ItemFileCommands::getContentInstaller()
{
    if (contentInstaller == nullptr)
        contentInstaller = std::make_shared<FileHandlingInstaller> (getFileHandling(), services.contentInstallRegistry);

    return contentInstaller;
}

std::function<void (const CloudItem&)> ItemFileCommands::makeDownloadedFileInstaller()
{
    // The job may outlive a page, so it holds what it uses.
    return [installer = getContentInstaller(), errors = installErrors] (const CloudItem& item)
    {
        if (!installer->isInstallable (item))
            return;

        if (const auto added = installer->installContentFile (item); !added.isEmpty())
        {
            const juce::ScopedLock sl (errors->lock);
            errors->texts.addArray (added);
        }
    };
}

std::function<bool (const CloudItem&)> ItemFileCommands::makeItemFileDownloader()
{
    return makeItemDownloader (services.apiClient);
}

std::function<bool (const CloudItem&)> ItemFileCommands::makeInstalledCheck()
{
    return [utils = getFileHandling()] (const CloudItem& item) { return utils->isInstalled (item); };
}

bool ItemFileCommands::isItemInstallable (const CloudItem& item)
{
    return getContentInstaller()->isInstallable (item);
}

juce::StringArray ItemFileCommands::getInstallErrors() const
{
    const juce::ScopedLock sl (installErrors->lock);
    return installErrors->texts;
}

juce::String ItemFileCommands::summariseInstallErrors (const juce::StringArray& errors)
{
    juce::StringArray listed;

    for (int i = 0; i < juce::jmin (errors.size(), maxInstallErrorsListed); ++i)
        listed.add (errors[i]);

    auto text = listed.joinIntoString ("; ");

    if (errors.size() > maxInstallErrorsListed)
        text << " and " << (errors.size() - maxInstallErrorsListed) << " further errors";

    return text;
}

void ItemFileCommands::installSelection()
{
    auto* provider = getSelectionProvider();

    if (provider == nullptr)
        return;

    {
        const juce::ScopedLock sl (installErrors->lock);
        installErrors->texts.clear();
    }

    // An item of unknown type stopped installing until now.
    getFileHandling()->startInstalling();

    SvItemsBackgroundOperation::Callbacks operation;

    // The items' failures are collected for the summary.
    operation.perItem = [installer = getContentInstaller(), errors = installErrors] (CloudItem* item)
    {
        if (item == nullptr)
            return;

        if (const auto added = installer->installContentFile (*item); !added.isEmpty())
        {
            const juce::ScopedLock sl (errors->lock);
            errors->texts.addArray (added);
        }
    };

    operation.onComplete = [this] { reportInstallErrors(); };
    provider->startOperationOnSelection (std::move (operation), SvItemsBackgroundOperation::callerFlag);
}

void ItemFileCommands::reportInstallErrors()
{
    // Installed files change what the views show for their items, whatever the outcome.
    if (auto* database = services.localDatabase)
        if (auto* notifier = database->getNotifier())
            notifier->markAllItemsChanged();

    const auto errors = getInstallErrors();

    if (errors.isEmpty())
        return;

    logAnalyticsEvent (fileCommandsLogSource, __LINE__, Criticality::error,
                       "Errors occurred during installation: " + summariseInstallErrors (errors));
}
