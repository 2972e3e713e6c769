#pragma once

#include <browser/sv_system_context.h>
#include <database/cloud_item.h>
#include <ui/application_commands.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class CloudItemSelectionProvider;
class ContentFileInstaller;
class FileHandlingUtils;
class PurchaseActionManager;

//==============================================================================
/**
    The browser's commands on the selected items' records and files: "Show in Explorer" (5305),
    "Open" (5005), "Delete downloaded file(s)" (5206), "Download in background" (5002), "Show
    pack" (7002), "Copy Fingerprint / SHA to clipboard" (7005), "Buy..." (5006), "Download and
    Install" (5004), the buying of points (115) and "Show the user's data folder" (7011).

    It also keeps what the results views share with these commands: the purchase manager the
    browser hands out in its services record (when the record has none), the content installer,
    the file handling and the errors of the current install.

    The sample browser makes one and adds its commands to its own table. The commands walk the
    browser's current selection with its background operations; they read the services record
    as it is when they run, so the record (and the overlay slot it names, where the purchase
    dialogs show) must outlive this object. Message thread, but for what is said otherwise.
*/
class ItemFileCommands
{
public:
    explicit ItemFileCommands (const SystemContext& services);
    ~ItemFileCommands();

    /** Adds the commands, each on the browser's current selection. */
    void addTo (CommandCallbacks& table);

    //==============================================================================
    /** Starts a program with an argument list; false when it could not be started. */
    using ProgramLauncher = std::function<bool (const juce::StringArray& arguments)>;

    /** Replaces the way files and folders are shown in the system file browser, process-wide;
        an empty function restores the real one ("xdg-open", or the file manager's D-Bus
        service). Only tests set it, so that nothing is really opened.
    */
    static void setFileBrowserLauncherForTests (ProgramLauncher launcher);

    /** Opens an existing folder in the system file browser; false when it is no folder or the
        program did not start.
    */
    static bool revealInFileBrowser (const juce::File& folder);

    //==============================================================================
    /** "Show in Explorer": with exactly one item selected, shows its file in the system file
        manager (revealItemFile); any other selection does nothing.
    */
    void showSelectionInExplorer();

    /** Shows one item's file in the file manager, from a call posted to the message thread: the
        file itself when it is there; otherwise the place it would be downloaded to, when that
        exists by the time the call runs; otherwise the notice "File Does Not Exist".
    */
    void revealItemFile (const CloudItem& item);

    /** The place an item's file has or would have on disk: its own file, or, for an item of
        another database (a store result), the file of the library's row of the same uuid. No
        file when neither is known.
    */
    juce::File getExpectedItemFile (const CloudItem& item) const;

    /** "Open": the first selected item's file goes to the desktop's opener on the message thread;
        a file that could run as a program is shown in the file manager instead, with a notice.
        A file that is not on disk yet is not opened ("Could not download item").
    */
    void openSelectedFile();

    /** "Delete downloaded file(s)": removes the downloaded files of the selection (folders with
        what is below them) and records that they are gone.
    */
    void deleteDownloadedFiles();

    /** Removes one item's downloaded file and updates its local-file flag. Only a file inside the
        library location is ever removed: user content and a place named by an item's attributes
        may lie anywhere. Answers whether a file was removed. Any thread.
    */
    static bool deleteDownloadedFile (const CloudItem& item, const juce::File& libraryLocation);

    /** The library location of the application options, or no file when it is not absolute. */
    juce::File getLibraryLocation() const;

    /** "Download in background": one multi-item download of the selection's files that are not
        on disk yet, queued on the server queue.
    */
    void downloadSelectionInBackground (CloudItemSelectionProvider* provider);

    /** "Show pack": with exactly one selected item that has a uuid and a product, follows the
        store link of the item within its product.
    */
    void showPackOfSelection();

    /** "Copy Fingerprint / SHA to clipboard". */
    void copySelectionFingerprints();

    /** The clipboard text of the command above for these items: one item's fingerprint alone,
        one line per item for 2 to maxFingerprintLines items, or "Too many items selected.".
    */
    static juce::String makeFingerprintText (const std::vector<CloudItem>& items);
    static constexpr int maxFingerprintLines = 49;

    /** "Buy...": every selected item's summary goes to the purchase manager. */
    void buySelection();

    /** "Download and Install": installs each selected item's content in a background
        operation; its errors (and those of downloads that install while it runs) are summarised
        in the log once it has ended.
    */
    void installSelection();

    /** What the results menu asks before it offers "Download and Install". */
    bool isItemInstallable (const CloudItem& item);

    /** The log text of an install's errors: the first maxInstallErrorsListed joined by "; ",
        then " and N further errors" for the rest. Empty for no errors.
    */
    static juce::String summariseInstallErrors (const juce::StringArray& errors);
    static constexpr int maxInstallErrorsListed = 6;

    /** The errors of the last "Download and Install". */
    juce::StringArray getInstallErrors() const;

    //==============================================================================
    /** Who buys: the services' purchase manager, else the own PurchaseActionManager (made on
        first use, with the services' overlay slot for its dialogs). A manager given here (tests)
        goes first; null goes back.
    */
    PurchaseActions& getPurchaseActions();
    void setPurchaseActions (PurchaseActions* actions) { purchaseActionsOverride = actions; }

    /** The own purchase manager; null until first used. */
    PurchaseActionManager* getPurchaseActionManager() const noexcept { return purchaseManager.get(); }

    /** Who installs content: the installer over the services' preset registry unless another
        is given here (tests). Null goes back to it.
    */
    void setContentInstaller (std::shared_ptr<ContentFileInstaller> installer);
    std::shared_ptr<ContentFileInstaller> getContentInstaller();

    /** The installing and opening of downloaded files; made on first use. */
    std::shared_ptr<FileHandlingUtils> getFileHandling();

    /** Installs an item whose download has just finished, when it is installable; its errors
        join those of the current install. The results' download job calls it on a pool thread.
    */
    std::function<void (const CloudItem&)> makeDownloadedFileInstaller();

    /** Downloads an item's file on the calling thread (the results' download job, on a pool
        thread), recording its local file; true when the file is there.
    */
    std::function<bool (const CloudItem&)> makeItemFileDownloader();

    /** True when the item's install folder holds its file (the results' "INSTALLED" label). */
    std::function<bool (const CloudItem&)> makeInstalledCheck();

private:
    CloudItemSelectionProvider* getSelectionProvider() const;
    void reportInstallErrors();

    /** The texts an install collects, shared with the jobs that add to them. */
    struct InstallErrorList
    {
        juce::CriticalSection lock;
        juce::StringArray texts; // guarded by lock
    };

    const SystemContext& services;
    std::unique_ptr<PurchaseActionManager> purchaseManager; // made on first use
    PurchaseActions* purchaseActionsOverride = nullptr;
    std::shared_ptr<ContentFileInstaller> contentInstaller; // shared with a running install
    std::shared_ptr<FileHandlingUtils> fileHandling;        // message thread makes it; shared with jobs
    std::shared_ptr<InstallErrorList> installErrors = std::make_shared<InstallErrorList>();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ItemFileCommands)
};
