#pragma once

#include <database/cloud_item.h>

#include <juce_core/juce_core.h>

#include <set>

class LocalSampleDatabase;
class SvLogger;

//==============================================================================
/**
    Brings one thing dropped onto a user-content folder into that folder: a file or folder from
    disk is copied there (the file watchers and scans record it later), a library item is copied
    with its database record and tags at once, a library folder with everything below it.

    Items not fully on disk are refused with a notice before anything is copied. A folder is
    never copied into itself or a folder below it (the copy would go on without end), and a
    walk over folders on disk never follows a folder link back into a folder it is copying.

    A clashing name gets the next free number in brackets before the extension, "kick(2).wav",
    so the copy keeps an extension that audio programs recognise. Names are compared exactly,
    as the file system does.

    Runs on the user-content manager's job pool; each run uses its own database connection and
    retires it at the end. The pool deletes the job when it has finished.
*/
class UCDraggedFileAdd : public juce::ThreadPoolJob
{
public:
    /** @param targetUuid  the folder the thing was dropped on
        @param sourceUuid  the dragged library item; the null uuid for a path from disk
        @param sourcePath  the dropped file or folder (read when sourceUuid is null)
        @param value       handed over by the manager; not read here
        @param database    the library; must outlive the job
        @param log         the "User Content" channel the errors are also written to; may be null
    */
    UCDraggedFileAdd (const juce::Uuid& targetUuid, const juce::Uuid& sourceUuid,
                      const juce::String& sourcePath, int value, LocalSampleDatabase& database,
                      SvLogger* log = nullptr);
    ~UCDraggedFileAdd() override;

    /** Copies the thing; finishes in every case. */
    JobStatus runJob() override;

    //==============================================================================
    /** Copies a file or folder from disk into the target's folder, under a free name. */
    void addFileFromDisk (const CloudItem& target, const juce::File& source);

    /** Copies a library item (a file, or a folder with what is below it) with its record. */
    void copyItemIntoFolder (const CloudItem& target, const CloudItem& source);

    /** The folder case of copyItemIntoFolder(): merges into a folder of the same name. */
    void copyFolderIntoFolder (const CloudItem& target, const CloudItem& source);

    /** True when the item's file is on disk and, for a folder, every item below it is too. */
    static bool isFullyLocal (const CloudItem& item);

    /** isFullyLocal() of the item with that uuid; true for the null uuid. */
    bool isFullyLocalByUuid (const juce::Uuid& uuid) const;

    /** Where a copy of the source goes in the folder: the source's own name when free, else
        the first free "name(2).ext", "name(3).ext", ... (a folder keeps its whole name as the
        stem: "Drums.v2(2)").
    */
    static juce::File getFreeDestination (const juce::File& folder, const juce::File& source);

    /** Copies a folder from disk, following no folder link into a folder already being copied
        (or one the copy lies in). False when something could not be copied.
    */
    static bool copyFolderWithoutLoops (const juce::File& source, const juce::File& destination);

    /** True when the place is the folder or lies below it, also through links on either side. */
    static bool isInsideOrSame (const juce::File& place, const juce::File& folder);

    //==============================================================================
    /** The notice of items not yet downloaded. */
    static constexpr const char* downloadTitle = "Download Items";
    static constexpr const char* downloadText =
        "You will need to download all these items prior to moving them to User Content.";

    /** The notice of a folder dropped into itself or a folder below it. */
    static constexpr const char* selfCopyTitle = "Cannot copy a folder into itself";
    static constexpr const char* selfCopyText =
        "A folder cannot be copied or moved into itself or into a folder inside it. Nothing was copied.";

private:
    void postError (const juce::String& message, const juce::String& filename,
                    const juce::String& additionalData = {}, const juce::Uuid& uuid = juce::Uuid::null());
    void refuseSelfCopy (const juce::String& path);
    void copyItemIntoFolder (const CloudItem& target, const CloudItem& source, std::set<juce::Uuid>& visited);
    void copyFolderIntoFolder (const CloudItem& target, const CloudItem& source,
                               std::set<juce::Uuid>& visited);
    void notifyChanged (const juce::Uuid& uuid);
    static bool isFullyLocal (const CloudItem& item, std::set<juce::Uuid>& visited);
    static juce::File getFolderOf (const CloudItem& target);

    const juce::Uuid targetUuid, sourceUuid;
    const juce::String sourcePath;
    const int value;
    LocalSampleDatabase& database;
    SvLogger* const log;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UCDraggedFileAdd)
};
