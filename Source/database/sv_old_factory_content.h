#pragma once

#include <juce_core/juce_core.h>

class LocalSampleDatabase;

//==============================================================================
/**
    Removes, once per account, the factory content that an older version kept inside the
    library: every item flagged ROFC that does not hang directly below the root, with its tags,
    attributes and audio attributes (thread "sv delete rofc").

    The removal is one transaction, and the marker file "sv5_del_rofc_done" is written only once
    it has been committed: a run that fails or is stopped leaves the library as it was and no
    marker, so the next start tries again. After a removal the library's folder figures are
    counted afresh and the folders that lost items are reported as changed.

    Made and started by the main library while it opens, when the marker is missing; the library
    owns it and must stop it (by deleting it) before its caches go.
*/
class DeleteOldFactoryContent : public juce::Thread
{
public:
    /** @param library  the main library; must outlive this object */
    explicit DeleteOldFactoryContent (LocalSampleDatabase& library);

    /** Stops the thread within the program's limit for stopping threads; a removal in progress
        is rolled back.
    */
    ~DeleteOldFactoryContent() override;

    /** The marker of the account folder. Its existence alone counts. */
    static juce::File getMarkerFile();

    void run() override;

private:
    LocalSampleDatabase& library;

    /** Deletes the rows in one transaction; false when nothing was committed. */
    bool removeOldContent (std::vector<juce::Uuid>& changedFolders);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeleteOldFactoryContent)
};
