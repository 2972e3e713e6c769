#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/**
    How the user-content manager reads folder paths that are to become, or be compared with,
    user-content roots.

    Comparisons are exact: on this system Kick and kick are two folders. A path is compared in
    its resolved form, with links followed and "." and ".." taken out, so that a link to a root
    or to the library folder clashes with the folder itself.

    Pure functions of the file system; any thread.
*/
namespace UcRootPaths
{
/** The real folder or file a path names: links followed, "." and ".." resolved. A null File
    when the path is not absolute or names nothing on disk.
*/
juce::File resolve (const juce::String& path);

/** resolve() of the file, or the file as written when it cannot be resolved (a folder on an
    unplugged drive), so that recorded roots can still be compared.
*/
juce::File resolveOrKeep (const juce::File& file);

/** True for "/" and for anything in the trees /proc, /sys and /dev, which are no sample
    folders and which no watcher or scan should walk.
*/
bool isSystemFolder (const juce::File& resolved);

/**
    A path handed in from outside (another process) checked before anything acts on it: the
    resolved folder when the path is absolute and resolves to an existing folder that is not a
    system folder (isSystemFolder()); otherwise a null File.
*/
juce::File resolveAcceptableFolder (const juce::String& path);
} // namespace UcRootPaths
