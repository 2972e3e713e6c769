#pragma once

#include <juce_data_structures/juce_data_structures.h>

//==============================================================================
/**
    The port file of one plug-in instance: an XML file in the "plugin-ports" folder of the
    per-user data folder that tells the application which loopback port the instance listens on.

    Files are named "sv-plugin-info.xml", then "sv-plugin-info2.xml", "sv-plugin-info3.xml" and
    so on; an instance takes the lowest free name. Instances in several hosts start at the same
    time, so a name is claimed with an exclusive link of a finished file: two instances can never
    take one name, and a reader never sees a half-written file.

    The object keeps its file open and removes it only while that very file (same device and
    inode) is still in place, so an instance never deletes a file another instance has since
    created under the same name. Keeping it open matters: a deleted file's inode number is free
    for reuse as soon as nobody holds it.
*/
class PluginPortFile
{
public:
    PluginPortFile() = default;

    /** Removes the file if this object still owns it. */
    ~PluginPortFile();

    //==============================================================================
    /** The folder that holds the port files of every instance on this machine. */
    static juce::File getDefaultFolder();

    /** The file name for a slot: 1 gives "sv-plugin-info.xml", n > 1 "sv-plugin-info<n>.xml". */
    static juce::String getFileNameForSlot (int slot);

    /** The "plugin-info" tree written into the file, with name, daw, port and creation-time
        in this order.
    */
    static juce::ValueTree createInfo (int instanceId, const juce::String& hostDescription, int port,
                                       juce::int64 creationTimeMs);

    //==============================================================================
    /**
        Writes the tree into the lowest free file name of the folder, creating the folder when it
        is missing. Call it once; a second call does nothing and returns false.

        @returns true when the file was written and is now owned by this object; false when the
                 folder could not be created, no free name was found among the first few
                 thousand, or writing failed (nothing is left behind then).
    */
    bool write (const juce::File& folder, const juce::ValueTree& info);

    /** Deletes the file if it is still the one this object wrote. Safe to call more than once. */
    void remove();

    /** The file written, or a default File when nothing was written. */
    juce::File getFile() const { return file; }

    /** The most slots tried before giving up; stale files of crashed hosts can pile up. */
    static constexpr int maxSlots = 10000;

private:
    juce::File file;
    juce::uint64 device = 0, inode = 0;
    int openFile = -1;
    bool attempted = false;

    void closeOpenFile();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginPortFile)
};
