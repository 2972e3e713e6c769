#include <controls/js_drag_container_files.h>

#include <builtins/write_smf_builtin.h>

#include <climits>
#include <cstdlib>
#include <memory>

#include <sys/stat.h>

namespace
{
/** The path with every link and "." or ".." part resolved, or empty when it does not exist. */
std::string realLocation (const std::string& path)
{
    const std::unique_ptr<char, decltype (&std::free)> resolved (::realpath (path.c_str(), nullptr),
                                                                 &std::free);
    return resolved != nullptr ? std::string (resolved.get()) : std::string();
}
} // namespace

bool DragContainerFileOffer::isOfferable (const std::string& path)
{
    struct stat status
    {
    };
    return !path.empty() && path.front() == '/' && ::stat (path.c_str(), &status) == 0 &&
           S_ISREG (status.st_mode);
}

bool DragContainerFileOffer::liesInFolder (const std::string& path, const std::string& folder)
{
    struct stat status
    {
    };

    // A link inside the folder may lead anywhere; moving it would take the link, not the file.
    if (folder.empty() || ::lstat (path.c_str(), &status) != 0 || !S_ISREG (status.st_mode))
        return false;

    const auto file = realLocation (path);
    auto base = realLocation (folder);

    if (file.empty() || base.empty())
        return false;

    if (base.back() != '/')
        base += '/';

    return file.size() > base.size() && file.compare (0, base.size(), base) == 0;
}

DragContainerFileOffer DragContainerFileOffer::choose (const std::vector<std::string>& listed,
                                                       bool moveRequested, const std::string& exportFolder)
{
    DragContainerFileOffer offer;
    auto allInFolder = true;

    for (const auto& path : listed)
    {
        if (!isOfferable (path))
            continue;

        offer.files.push_back (path);
        allInFolder = allInFolder && liesInFolder (path, exportFolder);
    }

    // One move flag covers the whole drag: a single file from outside makes it a copy.
    offer.canMove = moveRequested && allInFolder && !offer.files.empty();
    return offer;
}

std::string DragContainerFileOffer::instrumentExportFolder()
{
    return oe_smf_writer::MIDIFile::getExportFolder();
}
