#include "custom_modules.h"

#include <engine/custom_module_interface.h>
#include <engine/engine_context.h>
#include <engine/vst/custom_module_vst.h>

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace OndrelEngine;

namespace
{
constexpr const char* effectEntryNames[] = {"VSTPluginMain", "main_macho", "main"};

/** Bits that let someone other than the owner change what is there. */
constexpr mode_t writableByOthers = S_IWGRP | S_IWOTH;

bool endsWith (const std::string& text, const char* suffix)
{
    const auto length = std::strlen (suffix);
    return text.size() > length && text.compare (text.size() - length, length, suffix) == 0;
}

/** A folder whose entries only its owner can replace. `followLink`: the folder may be reached
    through a link (the plugins folder itself); the folders inside a bundle may not. */
bool isSafeFolder (const std::string& path, bool followLink)
{
    struct stat info
    {
    };

    if ((followLink ? ::stat (path.c_str(), &info) : ::lstat (path.c_str(), &info)) != 0)
        return false;

    return S_ISDIR (info.st_mode) && (info.st_mode & writableByOthers) == 0;
}

/** A regular file (not a link, whose target could be anywhere) that only its owner can change. */
bool isSafeFile (const std::string& path)
{
    struct stat info
    {
    };
    return ::lstat (path.c_str(), &info) == 0 && S_ISREG (info.st_mode) &&
           (info.st_mode & writableByOthers) == 0;
}

void reportNotLinked (const std::string& path)
{
    std::printf ("%s\n%s\n", path.c_str(), "Could not link DLL");
}

/** The byte a name sorts by: ASCII letters in lower case, "." below every other character. */
unsigned char sortByte (char c)
{
    if (c == '.')
        return 0x1f;

    const auto byte = static_cast<unsigned char> (c);
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char> (byte - 'A' + 'a') : byte;
}

bool sortsBefore (const std::string& a, const std::string& b)
{
    const auto shorter = std::min (a.size(), b.size());

    for (size_t i = 0; i < shorter; ++i)
    {
        const auto x = sortByte (a[i]);
        const auto y = sortByte (b[i]);

        if (x != y)
            return x < y;
    }

    if (a.size() != b.size())
        return a.size() < b.size();

    // Equal in the caseless order ("A.dll" and "a.dll"): the byte order keeps the listing the
    // same whatever order the file system hands the names out in.
    return a < b;
}

/** The count of names in a library's "listModules" answer, at most `limit`. */
size_t countNames (const char* const* list, size_t limit)
{
    size_t count = 0;

    if (list != nullptr)
        while (count < limit && list[count] != nullptr)
            ++count;

    return count;
}
} // namespace

//==============================================================================
CustomModules::CustomModules() = default;

CustomModules::~CustomModules()
{
    if (isActive)
        setCustomModuleRegistry (nullptr);

    // The kept libraries stay loaded: modules made from them may still be destroyed after this.
}

CustomModules& CustomModules::instance()
{
    static CustomModules modules;
    return modules;
}

//==============================================================================
void CustomModules::scan (const char* folder)
{
    const std::lock_guard<std::mutex> guard (lock);

    // The previous scan's records go; their libraries stay loaded (see keptHandles).
    libraries.clear();
    names.clear();

    if (folder == nullptr)
        return;

    std::string folderPath (folder);

    if (folderPath.empty() || folderPath.size() > longestPath)
        return;

    // Library paths are the folder's own entries whether or not the path ends with a separator.
    std::string base = folderPath;

    if (base.back() != '/' && base.back() != '\\')
        base += '/';

    const auto listedFolder = base.substr (0, base.size() - 1);

    for (const auto& entry : listFolderSorted (folderPath))
    {
        if (entry.isDirectory)
        {
            if (!endsWith (entry.name, ".vst") || entry.name.size() <= 4)
                continue;

            const auto bundle = base + entry.name;
            const auto stem = entry.name.substr (0, entry.name.size() - 4);
            const auto path = bundle + "/Contents/MacOS/" + stem;

            if (path.size() <= longestPath)
                takeLibrary (path, {listedFolder, bundle, bundle + "/Contents", bundle + "/Contents/MacOS"});
        }
        else
        {
            const auto path = base + entry.name;

            if (path.size() <= longestPath)
                takeLibrary (path, {listedFolder});
        }
    }

    if (libraries.empty())
    {
        std::fflush (stdout);
        return;
    }

    std::printf ("Scanning custom modules...\n");

    // Two passes as the names array is built, each asking every module library once: the second
    // never takes more names than the first counted, whatever a library answers the second time.
    size_t count = 0;
    collectNames (nullptr, count, SIZE_MAX);
    names.reserve (count + 1);
    size_t filled = 0;
    collectNames (&names, filled, count);
    names.push_back (nullptr);

    for (const auto* name : names)
        if (name != nullptr)
            std::printf ("%s\n", name);

    std::fflush (stdout);

    if (!isActive)
    {
        setCustomModuleRegistry (&engineRegistry);
        isActive = true;
    }
}

bool CustomModules::takeLibrary (const std::string& path, const std::vector<std::string>& foldersToCheck)
{
    bool safe = isSafeFile (path);

    for (size_t i = 0; i < foldersToCheck.size() && safe; ++i)
        safe = isSafeFolder (foldersToCheck[i], i == 0);

    if (!safe)
    {
        reportNotLinked (path);
        return false;
    }

    // Every symbol bound now: a library missing one is refused here rather than failing later.
    void* handle = ::dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
    {
        reportNotLinked (path);
        return false;
    }

    Library library;
    library.handle = handle;

    const auto version =
        reinterpret_cast<ModuleInterfaceVersionFunction> (::dlsym (handle, moduleInterfaceVersionExport));
    const auto list = reinterpret_cast<ListModulesFunction> (::dlsym (handle, listModulesExport));
    const auto create = reinterpret_cast<CreateModuleFunction> (::dlsym (handle, createModuleExport));

    if (version != nullptr && list != nullptr && create != nullptr &&
        version() == customModuleInterfaceVersion)
    {
        library.listModules = list;
        library.createModule = create;
    }
    else
    {
        for (const auto* entryName : effectEntryNames)
        {
            if (auto* entry = ::dlsym (handle, entryName))
            {
                library.effectEntry = reinterpret_cast<VstPluginEntry> (entry);
                break;
            }
        }

        if (library.effectEntry == nullptr)
        {
            reportNotLinked (path);
            ::dlclose (handle);
            return false;
        }

        library.typeName = effectTypeNameFor (path);
    }

    // One reference of each library is kept for the process; loading it again (a rescan) added
    // another, which goes back at once.
    if (std::find (keptHandles.begin(), keptHandles.end(), handle) != keptHandles.end())
        ::dlclose (handle);
    else
        keptHandles.push_back (handle);

    libraries.insert (libraries.begin(), std::move (library));
    return true;
}

void CustomModules::collectNames (std::vector<const char*>* out, size_t& count, size_t limit) const
{
    for (const auto& library : libraries)
    {
        if (count >= limit)
            return;

        if (library.effectEntry != nullptr)
        {
            if (out != nullptr)
                out->push_back (library.typeName.c_str());

            ++count;
            continue;
        }

        const char* const* list = library.listModules();
        const auto taken = countNames (list, limit - count);

        if (out != nullptr)
            out->insert (out->end(), list, list + taken);

        count += taken;
    }
}

const char* const* CustomModules::getModuleNames()
{
    const std::lock_guard<std::mutex> guard (lock);
    return names.empty() ? nullptr : names.data();
}

Module* CustomModules::createModule (const char* typeName, void* parent)
{
    if (typeName == nullptr)
        return nullptr;

    const std::lock_guard<std::mutex> guard (lock);

    for (const auto& library : libraries)
    {
        if (library.createModule != nullptr)
        {
            if (auto* module = library.createModule (typeName, parent))
                return module;

            continue;
        }

        // Each module hosts a record of its own, from a fresh call of the entry.
        if (library.typeName == typeName)
            return CustomModuleVST::create (typeName, parent,
                                            library.effectEntry (&customModuleHostCallback));
    }

    return nullptr;
}

Module* CustomModules::EngineRegistry::createModule (int32_t, const char* typeName, void* parent)
{
    return modules.createModule (typeName, parent);
}

//==============================================================================
std::vector<CustomModules::FolderEntry> CustomModules::listFolderSorted (const std::string& folder)
{
    std::vector<FolderEntry> entries;

    if (folder.empty())
        return entries;

    auto* search = ::opendir (folder.c_str());

    if (search == nullptr)
        return entries;

    const auto prefix = folder.back() == '/' || folder.back() == '\\' ? folder : folder + "/";

    while (const auto* found = ::readdir (search))
    {
        const std::string name (found->d_name);

        if (name == "." || name == "..")
            continue;

        // A link is not followed: it lists as a file, which the scan then refuses.
        struct stat info
        {
        };
        const bool isDirectory = ::lstat ((prefix + name).c_str(), &info) == 0 && S_ISDIR (info.st_mode);
        entries.push_back ({name, isDirectory});
    }

    ::closedir (search);

    std::sort (entries.begin(), entries.end(),
               [] (const FolderEntry& a, const FolderEntry& b)
               {
                   if (a.isDirectory != b.isDirectory)
                       return a.isDirectory;

                   return sortsBefore (a.name, b.name);
               });

    return entries;
}

std::string CustomModules::effectTypeNameFor (const std::string& libraryPath)
{
    auto stem = libraryPath;

    // Only the exact suffixes: content names its types after the Windows library, and the Linux
    // build of the same library meets that name.
    if (endsWith (stem, ".dll"))
        stem.resize (stem.size() - 4);
    else if (endsWith (stem, ".so"))
        stem.resize (stem.size() - 3);

    const auto separator = stem.find_last_of ("/\\");
    return "Effect" + (separator == std::string::npos ? stem : stem.substr (separator + 1));
}

//==============================================================================
intptr_t customModuleHostCallback (VstEffectRecord* effect, int32_t opcode, int32_t, intptr_t, void*, float)
{
    if (opcode == VstHostOpcode::version)
        return vstHostVersion;

    if (effect == nullptr || effect->hostPointer == 0 || opcode != VstHostOpcode::getTime)
        return 0;

    auto* module = reinterpret_cast<CustomModuleVST*> (effect->hostPointer);
    auto& info = module->timeInfo;

    // Before the module is prepared there is no transport: the record is answered as it stands.
    if (const auto* transport = module->context)
    {
        info.samplePosition = static_cast<double> (transport->sampleClock.load (std::memory_order_relaxed));
        info.ppqPosition = transport->beatPosition;
        info.tempo = transport->tempo;
        info.barStartPosition =
            transport->scriptBarStart > 0.0 ? transport->scriptBarStart : transport->barStart;
        info.timeSigNumerator = transport->beatsPerBar;
        info.timeSigDenominator = transport->beatUnit;

        const bool playing = transport->playing != 0;
        const bool recordPlaying = (info.flags & VstTimeFlags::transportPlaying) != 0;

        if (playing != recordPlaying)
            info.flags = (info.flags & 0xfff0) | (playing ? VstTimeFlags::transportPlaying : 0) |
                         VstTimeFlags::transportChanged;
        else
            info.flags &= ~VstTimeFlags::transportChanged;
    }

    return reinterpret_cast<intptr_t> (&info);
}
