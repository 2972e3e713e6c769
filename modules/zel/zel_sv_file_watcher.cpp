#include "zel_sv_file_watcher.h"

#include "zel_problem_reporter.h"

#include <system_error>

namespace zel
{

namespace
{
juce::String fromSystem (const std::string& text)
{
    return juce::String::fromUTF8 (text.data(), (int)text.size());
}

/** A folder's path joined with a name below it; the name may be empty for the folder itself. */
juce::String joinPath (const std::string& folder, const std::string& name)
{
    if (name.empty())
        return fromSystem (folder);

    // Only the file system's root ends with a separator here.
    return fromSystem (!folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name);
}

void reportScanProblem (const juce::String& folder, const juce::String& explanation)
{
    ProblemReporter::report ("Error", "Problem scanning folder: " + folder + "\n" + explanation);
}
} // namespace

//==============================================================================
SvFileWatcherLinux::SvFileWatcherLinux() = default;

SvFileWatcherLinux::~SvFileWatcherLinux() = default;

juce::String SvFileWatcherLinux::toWatchedFolder (const juce::String& path)
{
    auto folder = path.replaceCharacter ('\\', '/');

    // "/Samples/" and "/Samples" must be one folder, and reported paths must not contain "//".
    while (folder.length() > 1 && folder.endsWithChar ('/'))
        folder = folder.dropLastCharacters (1);

    return folder;
}

int SvFileWatcherLinux::addFolderWatch (const juce::String& path)
{
    const auto folder = toWatchedFolder (path);

    // juce::File only takes absolute paths; a relative one would be watched relative to
    // whatever the working folder happens to be.
    if (!folder.startsWithChar ('/') || !juce::File (folder).isDirectory())
        return notAFolderOrFailed;

    try
    {
        watcher.addFolderWatch (folder.toStdString(), this);
        return watching;
    }
    catch (const FW::FileNotFoundException&)
    {
        reportScanProblem (folder,
                           "This may be to do with invalid characters in the folder name. "
                           "Ensure that the folder filename is valid for Linux and restart Sonivault.");
        return folderNotFound;
    }
    catch (const FW::AccessDeniedException&)
    {
        reportScanProblem (folder, "Access to this folder is denied. "
                                   "Once permissions are corrected you will need to restart sonivault.");
        return accessDenied;
    }
    catch (const FW::WatchLimitException&)
    {
        // The client retries later; the user could do nothing about it now.
        return watchLimitReached;
    }
    catch (const FW::UnknownFolderWatchException& e)
    {
        reportScanProblem (folder, "The system error given was " +
                                       juce::String (std::generic_category().message (e.getErrorCode())));
        return notAFolderOrFailed;
    }
    catch (const std::exception& e)
    {
        // Out of memory and the like: exceptions end at this layer.
        reportScanProblem (folder, "The system error given was " + juce::String (e.what()));
        return notAFolderOrFailed;
    }
}

void SvFileWatcherLinux::removeFolderWatch (const juce::String& path)
{
    // Also for folders that are gone: a folder moved elsewhere keeps its watch on Linux, and
    // would otherwise go on reporting under its old name.
    watcher.removeFolderWatch (toWatchedFolder (path).toStdString());
}

void SvFileWatcherLinux::processEvents()
{
    watcher.processEvents();
}

//==============================================================================
void SvFileWatcherLinux::onFileAction (FW::WatchID, const std::string& folder, const std::string& fileName,
                                       FW::Action action)
{
    // On Linux '\' is an ordinary character in a name, so names are passed on untouched.
    const auto fullPath = joinPath (folder, fileName);

    switch (action)
    {
        case FW::Action::added:
            deliver (SvFileWatcherCallback::added, {}, fullPath);
            break;

        case FW::Action::deleted:
            deliver (SvFileWatcherCallback::deleted, fullPath, {});
            break;

        case FW::Action::modified:
            deliver (SvFileWatcherCallback::modified, fullPath, {});
            break;

        case FW::Action::unspecified:
            deliver (SvFileWatcherCallback::unspecifiedChange, fullPath, {});
            break;

        case FW::Action::renamed:
            jassertfalse; // renames arrive through onFileRenamed()
            break;
    }
}

void SvFileWatcherLinux::onFileRenamed (FW::WatchID, const std::string& folder,
                                        const std::string& oldFileName, const std::string& newFileName)
{
    deliver (SvFileWatcherCallback::renamed, joinPath (folder, oldFileName), joinPath (folder, newFileName));
}

void SvFileWatcherLinux::deliver (int kind, const juce::String& path, const juce::String& newPath)
{
    if (auto* listener = getCallback())
        listener->fileSystemChanged (kind, path, newPath);
}

//==============================================================================
SvFileWatcherHolder::SvFileWatcherHolder (std::unique_ptr<SvFileWatcherBase> watcherToUse)
    : watcher (watcherToUse != nullptr ? std::move (watcherToUse) : std::make_unique<SvFileWatcherLinux>())
{
}

SvFileWatcherHolder::~SvFileWatcherHolder()
{
    folders.clear();
    watcher.reset();
}

int SvFileWatcherHolder::addFolder (const juce::String& path)
{
    const auto folder = path.replaceCharacter ('\\', '/');
    folders.addIfNotAlreadyThere (folder);
    return watcher->addFolderWatch (folder);
}

void SvFileWatcherHolder::removeFolder (const juce::File& folder)
{
    // juce::File drops trailing separators, so "/Samples/" given to addFolder() matches too.
    for (int i = folders.size(); --i >= 0;)
        if (juce::File::isAbsolutePath (folders[i]) && juce::File (folders[i]) == folder)
        {
            watcher->removeFolderWatch (folders[i]);
            folders.remove (i);
        }
}

} // namespace zel
