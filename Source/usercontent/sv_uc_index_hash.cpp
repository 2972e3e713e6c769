#include "sv_uc_index_hash.h"

#include <foundation/sv_log_event.h>

#include <juce_cryptography/juce_cryptography.h>

#include <cstring>
#include <stdexcept>

#include <dirent.h>
#include <sys/stat.h>

namespace
{
constexpr int hashEntryBufferSize = 16384;

// Bounds one read() call, so a folder with an absurd number of entries cannot keep the worker
// inside one call for ever; the countdown runs from this value to 0 inclusive.
constexpr int hashReadStepBudget = 24000000;
} // namespace

//==============================================================================
/** One folder of the walk, open for reading its entries. */
class IndexHashStream::OpenFolder
{
public:
    explicit OpenFolder (const juce::String& folderPath)
        : prefix (juce::File::addTrailingSeparator (folderPath)), dir (::opendir (folderPath.toRawUTF8()))
    {
    }

    ~OpenFolder()
    {
        if (dir != nullptr)
            ::closedir (dir);
    }

    const juce::String prefix;
    DIR* const dir;

    JUCE_DECLARE_NON_COPYABLE (OpenFolder)
};

IndexHashStream::IndexHashStream (const juce::File& folderToList, bool useReportedTypesToUse)
    : entryBuffer ((size_t)hashEntryBufferSize), folder (folderToList.getFullPathName()),
      useReportedTypes (useReportedTypesToUse)
{
    // A missing folder would list as empty, and the hash of an empty listing is a valid hash: a
    // root whose drive is gone would then look like an emptied tree.
    if (!folderToList.isDirectory())
        throw std::runtime_error ("not a folder: " + folder.toStdString());

    openFolders.push_back (std::make_unique<OpenFolder> (folder));
}

IndexHashStream::~IndexHashStream() = default;

bool IndexHashStream::loadNextEntry()
{
    // Depth first, each folder's entries in the order the file system gives them and each folder
    // entered right after its own entry, as juce's recursive directory iterator walks: the
    // listing, and so the digest, is the one earlier versions stored.
    while (!openFolders.empty())
    {
        auto& current = *openFolders.back();
        auto* entry = current.dir != nullptr ? ::readdir (current.dir) : nullptr;

        if (entry == nullptr)
        {
            openFolders.pop_back();
            continue;
        }

        const auto name = juce::String (juce::CharPointer_UTF8 (entry->d_name));

        if (name.containsOnly ("."))
            continue;

        // No separator conversion: on this system '\' is an ordinary name character, and turning
        // it into '/' would give "a\b" and the folder "a" holding "b" the same listing.
        const auto path = current.prefix + name;

        // Links to folders are listed but not entered: a link back up the tree would make the
        // walk endless, and a link elsewhere would hash content that is not below the root.
        const int type = useReportedTypes ? (int)entry->d_type : (int)DT_UNKNOWN;
        bool isFolder = type == DT_DIR;

        if (type == DT_UNKNOWN)
        {
            struct stat info;
            isFolder = ::lstat (path.toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode);
        }

        if (isFolder)
            openFolders.push_back (std::make_unique<OpenFolder> (path));

        auto* bytes = static_cast<juce::CharPointer_UTF8::CharType*> (entryBuffer.getData());
        entryLength = juce::jmax (1, (int)path.copyToUTF8 (bytes, (size_t)hashEntryBufferSize));
        entryReadPosition = 0;
        return true;
    }

    return false;
}

int IndexHashStream::read (void* destination, int maxBytesToRead)
{
    if (maxBytesToRead < 1)
        return 0;

    auto* out = static_cast<char*> (destination);
    int delivered = 0;

    for (int budget = hashReadStepBudget; budget >= 0; --budget)
    {
        // Stopping is how shutdown gets the worker back within its grace period, even in the
        // middle of a huge tree; the caller checks the same signal before using the hash.
        if (juce::Thread::currentThreadShouldExit())
            return 0;

        if (entryReadPosition < entryLength)
        {
            const auto count = juce::jmin (entryLength - entryReadPosition, maxBytesToRead - delivered);
            std::memcpy (out + delivered,
                         static_cast<const char*> (entryBuffer.getData()) + entryReadPosition, (size_t)count);
            entryReadPosition += count;
            position += count;
            delivered += count;

            if (delivered == maxBytesToRead)
                return delivered;
        }
        else if (!loadNextEntry())
        {
            exhausted = true;
            return delivered;
        }
    }

    LogEvent (
        {}, Criticality::error,
        "IndexHashStream::read() - maxIterations exceeded - one folder contained more than 24 million files",
        __FILE__, __LINE__)
        .withAdditionalData (folder)
        .post();
    return 0;
}

//==============================================================================
juce::String generateHashForDirectory (const juce::File& folder)
{
    juce::String problem;

    try
    {
        IndexHashStream listing (folder);
        return juce::SHA256 (listing).toHexString();
    }
    catch (const std::exception& e)
    {
        problem = "generateHashForDirectory exception: " + juce::String (e.what());
    }
    catch (const char* text)
    {
        problem = "generateHashForDirectory exception(str): " + juce::String (text);
    }
    catch (const juce::String& text)
    {
        problem = "generateHashForDirectory exception(str): " + text;
    }
    catch (...)
    {
        problem = "generateHashForDirectory exception (uncatchable)";
    }

    // An empty hash makes the scanner scan the tree in full and store no hash for it.
    LogEvent ({}, Criticality::info, problem, __FILE__, __LINE__).post();
    return {};
}
