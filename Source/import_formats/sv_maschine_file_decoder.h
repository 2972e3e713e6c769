#pragma once

#include "sv_ravu_kit.h"

#include <database/cloud_item.h>
#include <foundation/z_file_logger.h>

#include <atomic>
#include <functional>

//==============================================================================
/**
    Converts Maschine group files (".mxgrp") of the user's library into drum kits (".svdk"):
    each ".wav" reference found in a group file is looked up in the library by file and folder
    name and fills one pad, at most 16. Kits go to the folder "SonivaultDrumkits" on the desktop,
    named after their group; a notification sums up a run and the details go to the log channel
    "SVDK generator".

    A run is started on the message thread; its items are converted on the items operation's
    worker thread and the summary is shown on the message thread once that has ended. One run at
    a time: a run asked for while one is under way changes nothing.
*/
class MaschineFileDecoder
{
public:
    /** Starts the items operation over the current selection with these two callbacks (the
        per-item one on the operation's thread, the completion on the message thread); false when
        it was refused. The library page hands in its selection's operation.
    */
    using StartItemsOperation =
        std::function<bool (std::function<void (CloudItem*)> perItem, std::function<void()> onComplete)>;

    /** @param desktopFolder  where the kits' folder is made; the user's desktop unless given */
    explicit MaschineFileDecoder (std::function<juce::File()> desktopFolder = {});

    /** One conversion run over the selection. Message thread. */
    void convertSelection (const StartItemsOperation& startOperationOnSelection);

    /** The item is valid and its file extension is exactly "mxgrp". */
    static bool isMaschineGroup (const CloudItem& item);

    /** The kit of one group item: a pad per reference found, named after the group. */
    RavuKit convertGroup (const CloudItem& groupItem);

    /** The ".wav" references stored in a group file, in file order, duplicates included; empty
        when the file cannot be read.
    */
    static juce::StringArray findWavReferences (const juce::File& file);

    /** Fills one pad with the library item a reference names ("folders/Folder/File.wav"). */
    void convertPad (const CloudItem& groupItem, const juce::String& reference, RavuKitPad& pad);

    /** The kit file's name for a group item's name (the extension replaced by "svdk"), always a
        single name inside the kits' folder: separators become "_"; empty when no such name is
        left.
    */
    static juce::String getKitFileName (const juce::String& groupName);

    /** The folder kits are written to. */
    juce::File getOutputFolder() const;

    /** The current or last run's counts. */
    int getConvertedCount() const noexcept { return convertedCount; }
    int getIssueCount() const noexcept { return issueCount; }
    bool isRunning() const noexcept { return running; }

    SvDebugLogger& getLog() noexcept { return log; }

private:
    void convertItem (const CloudItem& item, const juce::File& folder);
    void showSummary();

    std::function<juce::File()> desktopFolder;
    std::atomic<int> convertedCount{0};
    std::atomic<int> issueCount{0};
    std::atomic<bool> running{false};
    SvDebugLogger log{"SVDK generator"};

    JUCE_DECLARE_NON_COPYABLE (MaschineFileDecoder)
};
