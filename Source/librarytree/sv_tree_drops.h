#pragma once

#include <database/cloud_item.h>
#include <database/sv_user_content_interface.h>

#include <juce_core/juce_core.h>

#include <vector>

//==============================================================================
/** The counts of what was dropped onto a library folder, against that folder. */
struct DropSummary
{
    int newFolders = 0;     // folder entries with a null uuid (folders from disk)
    int libraryFolders = 0; // folder entries with a uuid
    int folders = 0;
    int newFiles = 0;     // file entries with a null uuid
    int libraryFiles = 0; // file entries with a uuid
    int files = 0;
    int libraryItems = 0;
    int newItems = 0;

    /** Library entries whose cloud-storage and user-content flags both equal the target's. */
    int moves = 0;

    /** Library entries that differ from the target in either flag, and every new item. */
    int copies = 0;

    bool operator== (const DropSummary& other) const;
};

/** A question the tree asks about a drop: title, text and button captions. Two-button questions
    are asked with OK and Cancel and leave the captions empty.
*/
struct DropQuestion
{
    juce::String title, text;
    juce::String firstButton, secondButton, thirdButton;
};

/** The texts of the drop questions, apart from asking them. */
namespace TreeDropTexts
{
/** The copy-or-move question for a cloud-storage or user-content target. */
DropQuestion copyOrMove (bool targetIsCloudStorage, const juce::String& targetName,
                         const DropSummary& summary);

/** The three-button question for folders from disk dropped onto such a target. */
DropQuestion droppedFolderAction (bool targetIsCloudStorage, const juce::String& targetName,
                                  const DropSummary& summary);

/** The offer to add folders from disk as user content, for any other target. */
DropQuestion addFoldersAsUserContent();

/** The notice for a folder dropped into itself or a folder below it. */
DropQuestion folderIntoItself();

/** The alert width of the dropped-folder question. */
constexpr int droppedFolderWidth = 650;
} // namespace TreeDropTexts

/**
    True when one of the entries is a folder that holds the target: the target itself, or a
    folder above it, by uuid for library folders and by path on disk for both kinds (a library
    folder's files lie in its folder, and a folder from disk may be a library folder's). Copying
    such a folder into the target would copy its own copy again, without end.

    Paths are compared exactly, as the file system does (case matters).
*/
bool dropPutsFolderInsideItself (const CloudItem& target, const std::vector<CloudItemDropEntry>& entries);
