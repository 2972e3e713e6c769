#pragma once

// The library tree over a main library (whose items find their files on disk), with a folder on
// disk for user-content roots, and a stand-in user-content service that records what reaches it.

#include "library_tree_fixture.h"

#include <common/sv_scoped_app_option.h>
#include <database/sv_database_ids.h>
#include <database/sv_user_content_interface.h>

#include <gtest/gtest.h>

namespace svtest
{
/** Records the drops and new roots handed to the user-content service. */
struct RecordingDropService : UserContentInterface
{
    void addToCloudStorage (const juce::Uuid& folder, const std::vector<CloudItemDropEntry>& entries) override
    {
        storageAdds.push_back ({folder, entries});
    }

    void addDraggedIn (const juce::Uuid& folder, const CloudItemDropEntry& entry) override
    {
        draggedIn.push_back ({folder, entry});
    }

    void addNewUserContentRoot (const juce::File& folder) override
    {
        newRoots.add (folder.getFullPathName());
    }

    std::vector<std::pair<juce::Uuid, std::vector<CloudItemDropEntry>>> storageAdds;
    std::vector<std::pair<juce::Uuid, CloudItemDropEntry>> draggedIn;
    juce::StringArray newRoots;
};

class MainLibraryTreeFixture : public LibraryTreeFixture
{
protected:
    MainLibraryTreeFixture() { context.localDatabase = &mainLibrary; }

    /** A row of the main library below a parent given by name ("" for the library root). */
    juce::Uuid addMain (const juce::String& name, const juce::String& parent, bool isDirectory,
                        juce::uint64 flags = 0)
    {
        const juce::Uuid uuid;
        const auto parentUuid = parent.isEmpty() ? SpecialUuids::rootItem : uuids.at (parent);
        EXPECT_TRUE (
            svtest::insertLibraryRow (mainLibrary.getDb(), uuid, parentUuid, name, isDirectory, flags));
        uuids[name] = uuid;
        return uuid;
    }

    /** A user-content root whose folder is a real folder of that name. */
    juce::Uuid addRootOnDisk (const juce::String& name)
    {
        const auto folder = disk / name;
        EXPECT_TRUE (folder.createDirectory().wasOk());
        const auto uuid = addMain (name, {}, true, 0x100);
        mainLibrary.setAttributeValue (CloudItem::forUuid (mainLibrary, uuid).getRowId(),
                                       DatabaseIds::localUserContentRoot, folder.getFullPathName());
        return uuid;
    }

    CloudItem mainItem (const juce::String& name)
    {
        return CloudItem::forUuid (mainLibrary, uuids.at (name));
    }

    LocalSampleDatabase mainLibrary{juce::File(), juce::File(), nullptr, true, nullptr, &notifier};
    TempFolder disk;
    ScopedAppOption internalFeatures{"internal_features", false};
    ScopedAppOption dualView{"user_library_dual_view", false};
};
} // namespace svtest
