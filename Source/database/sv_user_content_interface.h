#pragma once

#include <juce_core/juce_core.h>

#include <vector>

//==============================================================================
/** One thing dropped onto a library folder. */
struct CloudItemDropEntry
{
    /** The dropped library item; the null uuid for a file or folder dragged in from outside. */
    juce::Uuid uuid = juce::Uuid::null();

    /** The full path of the dropped file or folder. */
    juce::String path;

    bool isFolder = false;
};

//==============================================================================
/**
    The service that brings the user's own files into the library, as the library sees it.

    The user-content service implements it. It is built on the library, so the library cannot
    name it; a folder that things are dropped onto hands them on through this
    (CloudItem::dropItems).
*/
class UserContentInterface
{
public:
    UserContentInterface() = default;
    virtual ~UserContentInterface() = default;

    /** Adds the dropped things to the cloud-storage folder with the given uuid. Any thread. */
    virtual void addToCloudStorage (const juce::Uuid& targetFolder,
                                    const std::vector<CloudItemDropEntry>& entries) = 0;

    /** Starts bringing one dropped thing into the user-content folder with the given uuid, on
        the service's own threads. Any thread; returns at once.
    */
    virtual void addDraggedIn (const juce::Uuid& targetFolder, const CloudItemDropEntry& entry) = 0;

    /** Checks a folder dropped from disk and, when it may be one, adds it as a new user-content
        root. Message thread. The default adds nothing: a service that keeps no roots.
    */
    virtual void addNewUserContentRoot (const juce::File& folder) { juce::ignoreUnused (folder); }

private:
    JUCE_DECLARE_NON_COPYABLE (UserContentInterface)
};
