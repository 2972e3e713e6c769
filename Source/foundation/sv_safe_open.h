#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/**
    Opening the user's files with the programs the desktop chooses, without ever running one.

    A file is handed to xdg-open as one argument of a child process, never through a shell, so no
    character of its name can act as a command. A file that could run something when "opened"
    (it may be executed, starts with "#!", is a ".desktop" launcher, or has a script or program
    extension) is not handed over: its folder is shown in the file manager instead and the user is
    told why.
*/
struct SafeOpenHooks
{
    /** Starts a program: the first element is the program, every further one a single argument.
        Answers whether it started. Empty: a detached juce::ChildProcess.
    */
    std::function<bool (const juce::StringArray& command)> launch;

    /** Tells the user something. Empty: an information notice of SvNotify. */
    std::function<void (const juce::String& title, const juce::String& text)> notice;
};

/** How safeOpenFile() ended. */
enum class SafeOpenResult
{
    opened,          // handed to the desktop's opener
    revealedInstead, // a runnable file: its folder was shown and the user told
    missing,         // no such file or folder: nothing was started
    launchFailed     // the opener could not be started
};

/** True for a file that may run code when opened: executable, "#!" script, ".desktop" launcher,
    or a script or program by its extension (any case). Symbolic links are followed. Folders are
    never runnable.
*/
bool isRunnableFile (const juce::File& file);

/** Opens a file or folder with the desktop's opener, or, for a runnable file, shows its folder
    with a notice. Reads the disk; message thread (the notice is a window).
*/
SafeOpenResult safeOpenFile (const juce::File& file, const SafeOpenHooks& hooks = {});

/** Shows the file's folder (a folder itself) in the file manager, by xdg-open of the folder.
    Answers whether the opener started; false when nothing exists there.
*/
bool revealInFileManager (const juce::File& file, const SafeOpenHooks& hooks = {});

/** Starts the program with its arguments as a child process whose output is discarded, without
    waiting for it; finished children are reaped at the next call. Any thread.
*/
bool launchDetachedProcess (const juce::StringArray& command);
