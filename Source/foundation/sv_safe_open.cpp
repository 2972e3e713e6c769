/*
 * Opens a file through xdg-open unless it looks like something that would run, in which case a
 * notice is given and its folder is opened instead. The decision rests on the extension, the
 * execute bits and the first bytes, tried in that order. Launching and notifying go through hooks,
 * whose empty members are filled with defaults before use, so a caller can replace either one.
 */
#include "sv_safe_open.h"

#include <foundation/sv_notify.h>

#include <memory>
#include <thread>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
#include <sys/stat.h>
#endif

namespace
{
/** Extensions of files that the desktop would run rather than show. */
const juce::StringArray& safeOpenRunnableExtensions()
{
    static const juce::StringArray extensions{"desktop",  "sh",   "bash", "zsh", "csh", "ksh", "fish", "py",
                                              "pyw",      "pl",   "rb",   "php", "js",  "jar", "run",  "bin",
                                              "appimage", "exe",  "com",  "bat", "cmd", "msi", "ps1",  "vbs",
                                              "command",  "tool", "app",  "out", "elf", "scr"};
    return extensions;
}

bool safeOpenHasExecutePermission (const juce::File& file)
{
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    struct stat info;

    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return false;

    // One bit out of the three is enough: mode 0644 gives false, 0744 gives true.
    return (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
#else
    juce::ignoreUnused (file);
    return false;
#endif
}

/** "#!" scripts and ELF programs, whatever their name says. */
bool safeOpenStartsLikeProgram (const juce::File& file)
{
    juce::FileInputStream stream (file);

    if (!stream.openedOk())
        return false;

    char start[4] = {};
    const auto numRead = stream.read (start, (int)sizeof (start));

    // The count is checked first because a file may be shorter than the buffer; two bytes are
    // enough for a script, while the ELF mark needs all four.
    if (numRead >= 2 && start[0] == '#' && start[1] == '!')
        return true;

    return numRead == 4 && start[0] == 0x7f && start[1] == 'E' && start[2] == 'L' && start[3] == 'F';
}

// Works on a copy and replaces only empty hooks, so those the caller set are kept.
SafeOpenHooks safeOpenWithDefaults (const SafeOpenHooks& hooks)
{
    auto filled = hooks;

    if (filled.launch == nullptr)
        filled.launch = launchDetachedProcess;

    if (filled.notice == nullptr)
        filled.notice = [] (const juce::String& title, const juce::String& text)
        { SvNotify::getInstance()->notify (0, SvNotify::kindInformation, title, text, 0); };

    return filled;
}

// Calls the launch hook without checking it, so the hooks must already have been through
// safeOpenWithDefaults().
bool safeOpenWithDesktop (const juce::File& target, const SafeOpenHooks& hooks)
{
    return hooks.launch (juce::StringArray{"xdg-open", target.getFullPathName()});
}
} // namespace

//==============================================================================
bool isRunnableFile (const juce::File& file)
{
    const auto target = file.isSymbolicLink() ? file.getLinkedTarget() : file;

    if (target.isDirectory())
        return false;

    // getFileExtension() keeps the dot and the list has none, so ".sh" becomes "sh" here.
    const auto extension = target.getFileExtension().fromFirstOccurrenceOf (".", false, false);
    const auto linkExtension = file.getFileExtension().fromFirstOccurrenceOf (".", false, false);

    // Either name is enough: a link "notes.txt" to "setup.sh" is caught by its target, a link
    // "setup.sh" to "notes" by its own name. Case is ignored, so "EXE" matches too.
    if (safeOpenRunnableExtensions().contains (extension, true) ||
        safeOpenRunnableExtensions().contains (linkExtension, true))
        return true;

    return target.existsAsFile() &&
           (safeOpenHasExecutePermission (target) || safeOpenStartsLikeProgram (target));
}

bool revealInFileManager (const juce::File& file, const SafeOpenHooks& hooks)
{
    if (!file.exists())
        return false;

    const auto folder = file.isDirectory() ? file : file.getParentDirectory();
    return safeOpenWithDesktop (folder, safeOpenWithDefaults (hooks));
}

SafeOpenResult safeOpenFile (const juce::File& file, const SafeOpenHooks& hooks)
{
    if (file == juce::File() || !file.exists())
        return SafeOpenResult::missing;

    const auto filled = safeOpenWithDefaults (hooks);

    if (isRunnableFile (file))
    {
        filled.notice ("Shown in its folder",
                       "\"" + file.getFileName() +
                           "\" could run a program, so it is not opened. Its folder is shown instead.");
        // The notice has already been given at this point, even if opening the folder then fails.
        return safeOpenWithDesktop (file.getParentDirectory(), filled) ? SafeOpenResult::revealedInstead
                                                                       : SafeOpenResult::launchFailed;
    }

    return safeOpenWithDesktop (file, filled) ? SafeOpenResult::opened : SafeOpenResult::launchFailed;
}

bool launchDetachedProcess (const juce::StringArray& command)
{
    if (command.isEmpty())
        return false;

    auto child = std::make_unique<juce::ChildProcess>();

    // With no stream flags the child's output is not piped back, so it cannot stall on a pipe that
    // nobody reads.
    if (!child->start (command, 0))
        return false;

    // The opener usually hands the file on and exits at once; waiting for it on a thread of its
    // own lets the system reap it instead of leaving a zombie, without blocking the caller.
    std::thread ([process = std::move (child)] { process->waitForProcessToFinish (60000); }).detach();
    // Tells only that the process was started; its exit code is not looked at.
    return true;
}
