#include "sv_plugin_port_file.h"

#include <zel/zel_app_options.h>
#include <zel/zel_data_folders.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const juce::Identifier pluginInfoType{"plugin-info"};

bool writeAll (int fd, const juce::MemoryBlock& bytes)
{
    auto* data = static_cast<const char*> (bytes.getData());
    size_t left = bytes.getSize();

    while (left > 0)
    {
        const auto written = ::write (fd, data, left);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
            return false;

        data += written;
        left -= (size_t)written;
    }

    return true;
}

// Creates the file only when the name is free and fills it; a failed write leaves nothing.
// Returns the open descriptor, or -1.
int createExclusively (const juce::File& target, const juce::MemoryBlock& bytes)
{
    const int fd =
        ::open (target.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

    if (fd < 0)
        return -1;

    if (!writeAll (fd, bytes))
    {
        ::close (fd);
        ::unlink (target.getFullPathName().toRawUTF8());
        return -1;
    }

    return fd;
}

bool identify (const juce::File& f, juce::uint64& device, juce::uint64& inode)
{
    struct stat info
    {
    };

    if (::lstat (f.getFullPathName().toRawUTF8(), &info) != 0)
        return false;

    device = (juce::uint64)info.st_dev;
    inode = (juce::uint64)info.st_ino;
    return true;
}

bool identify (int fd, juce::uint64& device, juce::uint64& inode)
{
    struct stat info
    {
    };

    if (::fstat (fd, &info) != 0)
        return false;

    device = (juce::uint64)info.st_dev;
    inode = (juce::uint64)info.st_ino;
    return true;
}
} // namespace

//==============================================================================
PluginPortFile::~PluginPortFile()
{
    remove();
}

juce::File PluginPortFile::getDefaultFolder()
{
    return zel::getUserAppDataFolder().getChildFile ("plugin-ports");
}

juce::String PluginPortFile::getFileNameForSlot (int slot)
{
    return slot <= 1 ? juce::String ("sv-plugin-info.xml") : "sv-plugin-info" + juce::String (slot) + ".xml";
}

juce::ValueTree PluginPortFile::createInfo (int instanceId, const juce::String& hostDescription, int port,
                                            juce::int64 creationTimeMs)
{
    juce::ValueTree info (pluginInfoType);
    info.setProperty ("name", "Sonivault Plugin " + juce::String (instanceId), nullptr);
    info.setProperty ("daw", hostDescription, nullptr);
    info.setProperty ("port", port, nullptr);
    info.setProperty ("creation-time", creationTimeMs, nullptr);
    return info;
}

bool PluginPortFile::write (const juce::File& folder, const juce::ValueTree& info)
{
    if (attempted)
        return false;

    attempted = true;

    // Another instance may create the folder at the same moment: what counts is that it exists.
    if (!folder.isDirectory())
        folder.createDirectory();

    if (!folder.isDirectory())
        return false;

    const auto bytes = zel::toXmlFileBytes (info);

    // The finished text goes to a private file first and is then hard-linked under the chosen
    // name: link() fails when the name exists, so claiming a name and filling it are one step.
    // The private name has no .xml extension, so readers of the folder never pick it up.
    static std::atomic<int> stagingCounter{0};
    const auto staging = folder.getChildFile (".sv-port-" + juce::String ((int)::getpid()) + "-" +
                                              juce::String (++stagingCounter) + ".tmp");

    if (const int fd = createExclusively (staging, bytes); fd >= 0)
    {
        bool linkUnsupported = false;
        openFile = fd;

        for (int slot = 1; slot <= maxSlots && file == juce::File(); ++slot)
        {
            const auto candidate = folder.getChildFile (getFileNameForSlot (slot));

            if (::link (staging.getFullPathName().toRawUTF8(), candidate.getFullPathName().toRawUTF8()) == 0)
                file = candidate;
            else if (errno != EEXIST)
            {
                linkUnsupported =
                    (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP || errno == EXDEV);
                break;
            }
        }

        ::unlink (staging.getFullPathName().toRawUTF8());

        if (!linkUnsupported)
        {
            if (file != juce::File() && identify (openFile, device, inode))
                return true;

            if (file != juce::File())
                ::unlink (file.getFullPathName().toRawUTF8());

            file = juce::File();
            closeOpenFile();
            return false;
        }

        closeOpenFile();
    }

    // File systems without hard links: claim the name with an exclusive create and fill it.
    for (int slot = 1; slot <= maxSlots; ++slot)
    {
        const auto candidate = folder.getChildFile (getFileNameForSlot (slot));

        if (const int fd = createExclusively (candidate, bytes); fd >= 0)
        {
            file = candidate;
            openFile = fd;

            if (identify (openFile, device, inode))
                return true;

            ::unlink (candidate.getFullPathName().toRawUTF8());
            file = juce::File();
            closeOpenFile();
            return false;
        }

        if (errno != EEXIST)
            return false;
    }

    return false;
}

void PluginPortFile::remove()
{
    if (file == juce::File())
        return;

    juce::uint64 currentDevice = 0, currentInode = 0;

    // The application deletes port files of instances that stop answering; the name may since
    // belong to another instance, whose file must stay.
    if (identify (file, currentDevice, currentInode) && currentDevice == device && currentInode == inode)
        ::unlink (file.getFullPathName().toRawUTF8());

    file = juce::File();
    closeOpenFile();
}

void PluginPortFile::closeOpenFile()
{
    if (openFile >= 0)
        ::close (openFile);

    openFile = -1;
}
