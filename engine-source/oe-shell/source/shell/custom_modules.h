#pragma once

#include <engine/custom_module_interface.h>
#include <engine/module_factory.h>
#include <engine/vst/vst_effect_record.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

/** Makes modules by type name for the engine, beyond its built-in types. */
class CustomModuleFactory
{
public:
    virtual ~CustomModuleFactory() = default;

    /** A new module of the type, built with `parent` and owned by the caller, or null. */
    virtual OndrelEngine::Module* createModule (const char* typeName, void* parent) = 0;
};

//==============================================================================
/** The module types of the native libraries in the plug-in's own "plugins" folder: module libraries
    (the exports of engine/custom_module_interface.h, of this interface version) and VST 2.4 effect
    libraries ("VSTPluginMain", "main_macho" or "main"), each effect library one type "Effect" +
    its file name without a final ".dll" or ".so".

    These libraries run as native code in the host, so only what the plug-in's owner put there is
    loaded: regular files (not links) and the inner library of ".vst" bundles, where neither the
    file nor any folder holding it inside the plugins folder (the plugins folder included) is
    writable by group or others. Everything else, and every library that turns out to export
    neither interface, is reported on the standard output with its path and "Could not link DLL";
    a library that loaded is then unloaded.

    A library that is taken stays loaded for the rest of the process: modules made from it may
    live in other plug-in instances across any number of rescans. One object per process
    (`instance`); scans and module creation hold one lock, so a scan never changes the list under
    a module being made. */
class CustomModules : public CustomModuleFactory
{
public:
    ~CustomModules() override;

    /** The process-wide object, made on first use (from any thread). */
    static CustomModules& instance();

    //==============================================================================
    /** Forgets the libraries of the previous scan, then takes those of `folder` (a path, normally
        with a trailing "/"; null only forgets). The folder's entries are tried in the order of
        `listFolderSorted`; the list of taken libraries runs the other way, and so does the names
        array. When at least one library was taken it prints "Scanning custom modules..." and each
        type name on a line of its own, and makes this object the engine's custom module factory
        (which it stays, also when a later scan takes nothing). A folder or library path longer
        than 1,023 bytes is passed over. */
    virtual void scan (const char* folder);

    /** The type names of the last scan in list order, ended by a null pointer; null before a scan
        that took a library and after one that took none. Valid until the next scan. */
    virtual const char* const* getModuleNames();

    /** Walks the list from its head: a module library's "createModule" answer when it is not null;
        for the effect library whose type name equals `typeName` exactly, a hosted effect around a
        fresh record from its entry, or null at once when the entry gives none or a record the
        effect module refuses. Null when no library makes the type. */
    OndrelEngine::Module* createModule (const char* typeName, void* parent) override;

    //==============================================================================
    /** One folder entry of `listFolderSorted`. */
    struct FolderEntry
    {
        std::string name;
        bool isDirectory = false;
    };

    /** The entries of `folder` other than "." and "..": directories first, then files, each group
        ascending by name compared without regard to ASCII letter case, with "." lower than any
        other character ("a.dll" before "a-b.dll"); names equal in that order keep their byte
        order. Links count as files. Empty for an empty path or a folder that cannot be read. */
    static std::vector<FolderEntry> listFolderSorted (const std::string& folder);

    /** The type name of the effect library at `libraryPath`: "Effect" and what follows its last "/"
        or "\", without a final ".dll" or ".so" (exact case: "wobble.DLL" gives "Effectwobble.DLL"). */
    static std::string effectTypeNameFor (const std::string& libraryPath);

    /** The longest folder or library path taken, in bytes. */
    static constexpr size_t longestPath = 1023;

private:
    CustomModules();

    /** One library the last scan took. */
    struct Library
    {
        void* handle = nullptr;
        OndrelEngine::ListModulesFunction listModules = nullptr;
        OndrelEngine::CreateModuleFunction createModule = nullptr;
        OndrelEngine::VstPluginEntry effectEntry = nullptr;
        std::string typeName; ///< "Effect" + name for an effect library; empty for a module library
    };

    /** The engine's view: one entry that makes modules itself, so that each of the engine's walks
        is one locked call of createModule. */
    struct EngineRegistry : OndrelEngine::CustomModuleRegistry
    {
        explicit EngineRegistry (CustomModules& owner) : modules (owner) {}

        int32_t getNumEntries() const override { return 1; }
        const char* getEntryName (int32_t) const override { return nullptr; }
        OndrelEngine::Module* createModule (int32_t, const char* typeName, void* parent) override;
        OndrelEngine::Module* createPluginModule (int32_t, const char*, void*) override { return nullptr; }

        CustomModules& modules;
    };

    /** Loads and checks the library at `path`; false (after reporting it) when it is not taken. */
    bool takeLibrary (const std::string& path, const std::vector<std::string>& foldersToCheck);

    /** Counts and collects the type names of the list, at most `limit` of them. */
    void collectNames (std::vector<const char*>* out, size_t& count, size_t limit) const;

    std::mutex lock;                ///< held by scan, getModuleNames and createModule
    std::vector<Library> libraries; ///< the list, the most recently taken first
    std::vector<const char*> names; ///< the names array with its null entry; empty when none
    std::vector<void*> keptHandles; ///< every library ever taken, never unloaded
    EngineRegistry engineRegistry{*this};
    bool isActive = false;
};

/** The host callback handed to the effect libraries. Request 1 (version) answers 2400, also without
    an effect. Request 7 (time) fills the hosting effect module's time record from the transport of
    the engine it was prepared for and answers the record's address: position, tempo, bar start
    (the script's bar position when it is above 0), time signature, and the flags: when the
    record's playing bit differs from the transport, the low four bits become playing and
    "changed"; when it agrees, "changed" is cleared. Any other request, or an effect that no module
    holds, answers 0. */
intptr_t customModuleHostCallback (OndrelEngine::VstEffectRecord* effect, int32_t opcode, int32_t index,
                                   intptr_t value, void* ptr, float opt);
