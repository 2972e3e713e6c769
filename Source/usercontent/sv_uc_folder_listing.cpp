/*
 * Sorts the entries of one folder into subfolders and files for the scanner, asking the file
 * system about a single entry only where its reported type leaves a question open.
 * listFolderForScan() gives each entry a mode, from the reported type or from lstat(), and that
 * mode picks the list it joins. Sizes and times are no part of this pass: lookAtFiles() adds them
 * afterwards, through lookAtFile(). readFolderIdentity() stands apart and gives the key by which a
 * folder is recognised when another path leads to it.
 */
#include "sv_uc_folder_listing.h"

#include <dirent.h>
#include <sys/stat.h>

namespace
{
/** How juce::File::isDirectory() sees a mode: the folder bit alone, which a socket and a block
    device have too.
*/
bool juceTakesForFolder (mode_t mode)
{
    // In octal the folder bit is 040000. A block device (060000) and a socket (0140000) contain it
    // too, while a plain file (0100000) and a link (0120000) do not.
    return (mode & S_IFDIR) != 0;
}

UcFolderListing::Kind kindOfMode (mode_t mode)
{
    return S_ISREG (mode) ? UcFolderListing::Kind::regular : UcFolderListing::Kind::special;
}
} // namespace

UcFolderListing listFolderForScan (const juce::File& folder, bool useReportedTypes)
{
    UcFolderListing listing;
    const auto folderPath = juce::File::addTrailingSeparator (folder.getFullPathName());
    auto* dir = ::opendir (folder.getFullPathName().toRawUTF8());

    if (dir == nullptr)
        return listing;

    // Sockets and block devices in the order met; they join the files last, the last first.
    std::vector<UcFolderListing::File> specialFolders;

    while (auto* entry = ::readdir (dir))
    {
        const auto name = juce::String (juce::CharPointer_UTF8 (entry->d_name));

        if (name.containsOnly ("."))
            continue;

        // The path is absolute already and its last part is the name as read, so it needs no
        // parsing.
        const auto file = juce::File::createFileWithoutCheckingPath (folderPath + name);
        const int type = useReportedTypes ? (int)entry->d_type : (int)DT_UNKNOWN;
        bool isLink = type == DT_LNK;
        mode_t mode = 0;

        switch (type)
        {
            case DT_DIR:
                mode = S_IFDIR;
                break;
            case DT_REG:
                mode = S_IFREG;
                break;
            case DT_FIFO:
                mode = S_IFIFO;
                break;
            case DT_CHR:
                mode = S_IFCHR;
                break;
            case DT_SOCK:
                mode = S_IFSOCK;
                break;
            case DT_BLK:
                mode = S_IFBLK;
                break;
            case DT_LNK:
                break;
            default:
            {
                // lstat() does not follow links, so a link of unreported type is still seen as one
                // and takes the link branch below.
                struct stat info;

                if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
                {
                    // The entry is kept as gone rather than dropped, so the scanner can count it
                    // among the files it passed over. The continue goes on with the next entry of
                    // the folder, past the sorting below.
                    listing.files.push_back ({file, UcFolderListing::Kind::gone});
                    continue;
                }

                isLink = S_ISLNK (info.st_mode);
                mode = info.st_mode;
                break;
            }
        }

        if (isLink)
        {
            // Only a link to a real folder is a folder; one to anything else is a link among
            // the files, wherever juce would have put it.
            struct stat target;
            const bool reachable = ::stat (file.getFullPathName().toRawUTF8(), &target) == 0;

            if (reachable && S_ISDIR (target.st_mode))
                listing.subfolders.add (file);
            else if (reachable && juceTakesForFolder (target.st_mode))
                specialFolders.push_back ({file, UcFolderListing::Kind::link});
            else
                listing.files.push_back ({file, UcFolderListing::Kind::link});

            continue;
        }

        // S_ISDIR compares the whole type field, so it has to be asked before the looser bit test,
        // which real folders pass as well.
        if (S_ISDIR (mode))
            listing.subfolders.add (file);
        else if (juceTakesForFolder (mode))
            specialFolders.push_back ({file, UcFolderListing::Kind::special});
        else
            listing.files.push_back ({file, kindOfMode (mode)});
    }

    ::closedir (dir);

    // Met as A, B, these entries are appended as B, A.
    listing.files.insert (listing.files.end(), specialFolders.rbegin(), specialFolders.rend());

    return listing;
}

bool readFolderIdentity (const juce::String& path, UcFolderIdentity& identity)
{
    struct stat info;

    if (::stat (path.toRawUTF8(), &info) != 0)
        return false;

    // Written only on success: after a false return the caller's identity is as it was.
    identity = {(juce::uint64)info.st_dev, (juce::uint64)info.st_ino};
    return true;
}

std::optional<UcFolderListing::Look> lookAtFile (const juce::String& path)
{
    struct stat info;

    if (::stat (path.toRawUTF8(), &info) != 0)
        return std::nullopt;

    // The look succeeds for a pipe or a device too, so callers must check isRegular before
    // treating the path as a sound file. The time is in whole seconds.
    return UcFolderListing::Look{S_ISREG (info.st_mode), (juce::int64)info.st_size, (juce::int64)info.st_mtime};
}

void lookAtFiles (UcFolderListing& listing)
{
    for (auto& entry : listing.files)
        if (entry.kind == UcFolderListing::Kind::regular)
            entry.look = lookAtFile (entry.file.getFullPathName());
}
