// The custom module libraries of a plugins folder: which entries are taken (and which are refused
// and reported), the listing's order, the names array and what the scan prints, the modules the
// engine's factory makes from them, the host callback of their effects, and rescans that leave
// the code of living modules in place. The libraries are the test forms built beside this program
// and the effect library of the engine tests, copied into a plugins folder of the test's own.

#include <shell/custom_modules.h>

#include <engine/engine_context.h>
#include <engine/module_factory.h>
#include <engine/vst/custom_module_vst.h>

#include "vst/test_effect_probe.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace OndrelEngine;
namespace fs = std::filesystem;

namespace
{
constexpr const char* notLinked = "Could not link DLL";

std::vector<std::string> namesOf (const char* const* names)
{
    std::vector<std::string> list;

    for (; names != nullptr && *names != nullptr; ++names)
        list.emplace_back (*names);

    return list;
}

/** A module made through the engine's factory, deleted as the engine deletes it. */
using ModulePtr = std::unique_ptr<Module>;

/** Stands for one of the engine's own effects. */
struct BuiltInDelay : Module
{
    explicit BuiltInDelay (void* parentObject) : Module (parentObject)
    {
        setupParameters (rows, nullptr, false);
    }
    static constexpr Param rows[] = {moduleTypeRow ("EffectDelay"), endOfParams};
};

class CustomModulesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/custom-modules-XXXXXX";
        ASSERT_NE (::mkdtemp (pattern), nullptr);
        root = pattern;
        plugins = root / "plugins";
        makeFolder (plugins);
    }

    void TearDown() override
    {
        modules().scan (nullptr);
        std::error_code ignored;
        fs::remove_all (root, ignored);
    }

    static CustomModules& modules() { return CustomModules::instance(); }

    static void makeFolder (const fs::path& folder, mode_t mode = 0755)
    {
        fs::create_directories (folder);
        ::chmod (folder.c_str(), mode);
    }

    /** Copies a library into the plugins folder (or a folder inside it) under `name`. */
    fs::path install (const char* library, const fs::path& name, mode_t mode = 0755) const
    {
        const auto target = plugins / name;
        fs::copy_file (library, target, fs::copy_options::overwrite_existing);
        ::chmod (target.c_str(), mode);
        return target;
    }

    /** Scans `folder` (the plugins folder with a trailing "/" by default) and gives what it printed. */
    std::string scan (std::string folder = {})
    {
        if (folder.empty())
            folder = plugins.string() + "/";

        ::testing::internal::CaptureStdout();
        modules().scan (folder.c_str());
        return ::testing::internal::GetCapturedStdout();
    }

    std::string reportOf (const fs::path& library) const
    {
        return library.string() + "\n" + notLinked + "\n";
    }

    fs::path root, plugins;
};

//==============================================================================
TEST_F (CustomModulesTest, ListingPutsFoldersFirstAndSortsCaselesslyWithTheDotLowest)
{
    for (const char* folder : {"b.vst", "A", "c"})
        makeFolder (plugins / folder);

    for (const char* file : {"a-b.dll", "Zed.txt", "a.dll", "B.so", "a b.dll", "A.dll"})
        std::ofstream (plugins / file) << "x";

    // A link to a folder is not followed: it lists among the files.
    fs::create_directory_symlink (plugins / "c", plugins / "Linked");

    std::vector<std::string> listed;

    for (const auto& entry : CustomModules::listFolderSorted (plugins.string()))
        listed.push_back ((entry.isDirectory ? "dir " : "file ") + entry.name);

    const std::vector<std::string> expected = {"dir A",       "dir b.vst",    "dir c",        "file A.dll",
                                               "file a.dll",  "file a b.dll", "file a-b.dll", "file B.so",
                                               "file Linked", "file Zed.txt"};
    EXPECT_EQ (listed, expected);

    EXPECT_TRUE (CustomModules::listFolderSorted ("").empty());
    EXPECT_TRUE (CustomModules::listFolderSorted ((root / "missing").string()).empty());
}

TEST_F (CustomModulesTest, AnEffectIsNamedAfterItsFileWithoutAnExactLibrarySuffix)
{
    const struct
    {
        const char* path;
        const char* typeName;
    } cases[] = {
        {"/p/Wobble.dll", "EffectWobble"},
        {"/p/Wobble.so", "EffectWobble"},
        {"/p/wobble.DLL", "Effectwobble.DLL"},
        {"/p/wobble.So", "Effectwobble.So"},
        {"/p/Wobble.dll.so", "EffectWobble.dll"},
        {"/p/libWobble.so.1", "EffectlibWobble.so.1"},
        {"/p/Grain.vst/Contents/MacOS/Grain", "EffectGrain"},
        {"C:\\p\\Wobble.dll", "EffectWobble"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (CustomModules::effectTypeNameFor (c.path), c.typeName) << c.path;
}

TEST_F (CustomModulesTest, ScanTakesModuleAndEffectLibrariesAndListsTheirNamesInReverse)
{
    install (OE_TEST_GAIN_EFFECT, "Wobble.so");
    install (OE_TEST_MODULES_TOOLS, "Tools.so");

    // Listed Tools.so, Wobble.so; the list runs the other way.
    EXPECT_EQ (scan(), "Scanning custom modules...\nEffectWobble\nModA\nModB\n");

    const auto* names = modules().getModuleNames();
    ASSERT_NE (names, nullptr);
    EXPECT_EQ (namesOf (names), (std::vector<std::string>{"EffectWobble", "ModA", "ModB"}));
    EXPECT_EQ (names[3], nullptr);

    // The same folder without the trailing separator is the same folder: its entries, not those
    // of its parent.
    EXPECT_EQ (scan (plugins.string()), "Scanning custom modules...\nEffectWobble\nModA\nModB\n");
}

TEST_F (CustomModulesTest, TheNamesArrayHoldsNoMoreThanTheFirstPassCounted)
{
    // Its list grows from the counting pass to the filling pass: ModA, then ModA, ModB, ModC.
    install (OE_TEST_MODULES_GROWING, "Growing.so");

    EXPECT_EQ (scan(), "Scanning custom modules...\nModA\n");
    const auto* names = modules().getModuleNames();
    ASSERT_NE (names, nullptr);
    EXPECT_STREQ (names[0], "ModA");
    EXPECT_EQ (names[1], nullptr);
}

TEST_F (CustomModulesTest, EntriesThatAreNoSafeLibraryOfOursAreReportedAndPassedOver)
{
    const struct
    {
        const char* name;
        const char* library; ///< null: a text file
        mode_t mode;
    } cases[] = {
        {"Readme.txt", nullptr, 0644},
        {"Open.so", OE_TEST_MODULES_OTHER, 0777},
        {"Shared.so", OE_TEST_MODULES_OTHER, 0775},
        {"Unversioned.so", OE_TEST_MODULES_UNVERSIONED, 0755},
        {"Newer.so", OE_TEST_MODULES_NEWER, 0755},
        {"CreateOnly.so", OE_TEST_MODULES_CREATE_ONLY, 0755},
    };

    install (OE_TEST_MODULES_TOOLS, "Tools.so");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto path = plugins / c.name;

        if (c.library != nullptr)
            install (c.library, c.name, c.mode);
        else
            std::ofstream (path) << "not a library\n";

        const auto output = scan();
        EXPECT_NE (output.find (reportOf (path)), std::string::npos) << output;
        EXPECT_EQ (namesOf (modules().getModuleNames()), (std::vector<std::string>{"ModA", "ModB"}));

        fs::remove (path);
    }

    // A link to a library is no regular file of the folder, whatever it points at.
    const auto outside = root / "Outside.so";
    fs::copy_file (OE_TEST_MODULES_OTHER, outside);
    ::chmod (outside.c_str(), 0755);
    fs::create_symlink (outside, plugins / "Linked.so");

    const auto output = scan();
    EXPECT_NE (output.find (reportOf (plugins / "Linked.so")), std::string::npos) << output;
    EXPECT_EQ (namesOf (modules().getModuleNames()), (std::vector<std::string>{"ModA", "ModB"}));
}

TEST_F (CustomModulesTest, AFolderOthersMayWriteToGivesNothing)
{
    const auto tools = install (OE_TEST_MODULES_TOOLS, "Tools.so");

    for (const mode_t mode : {0775, 0757, 01777})
    {
        SCOPED_TRACE (mode);
        ::chmod (plugins.c_str(), mode);

        EXPECT_EQ (scan(), reportOf (tools));
        EXPECT_EQ (modules().getModuleNames(), nullptr);
    }
}

TEST_F (CustomModulesTest, BundlesAreLoadedFromTheirInnerLibraryOnlyWhenNoFolderOfThemIsOpen)
{
    makeFolder (plugins / "Grain.vst/Contents/MacOS");
    install (OE_TEST_GAIN_EFFECT, "Grain.vst/Contents/MacOS/Grain");

    // Too short to be a bundle, or not named as one: passed over without a word.
    for (const char* folder : {"vst", ".vst", "Other", "Grain.VST"})
    {
        makeFolder (plugins / folder / "Contents/MacOS");
        install (OE_TEST_GAIN_EFFECT, fs::path (folder) / "Contents/MacOS" / folder);
    }

    EXPECT_EQ (scan(), "Scanning custom modules...\nEffectGrain\n");

    for (const char* folder : {"Grain.vst", "Grain.vst/Contents", "Grain.vst/Contents/MacOS"})
    {
        SCOPED_TRACE (folder);
        ::chmod ((plugins / folder).c_str(), 0777);
        EXPECT_EQ (scan(), reportOf (plugins / "Grain.vst/Contents/MacOS/Grain"));
        EXPECT_EQ (modules().getModuleNames(), nullptr);
        ::chmod ((plugins / folder).c_str(), 0755);
    }
}

TEST_F (CustomModulesTest, PathsLongerThanTheLimitArePassedOver)
{
    // A folder whose path with its separator leaves room for names of a chosen length.
    auto folder = plugins;

    while (folder.string().size() < CustomModules::longestPath - 40)
        folder /= std::string (
            std::min<size_t> (200, CustomModules::longestPath - 40 - folder.string().size()), 'd');

    makeFolder (folder);
    plugins = folder;
    const auto base = folder.string() + "/";
    const auto fitting = std::string (CustomModules::longestPath - base.size() - 3, 'f') + ".so";
    const auto tooLong = std::string (CustomModules::longestPath - base.size() - 2, 'g') + ".so";
    ASSERT_EQ ((base + fitting).size(), CustomModules::longestPath);

    install (OE_TEST_MODULES_TOOLS, fitting);
    install (OE_TEST_MODULES_OTHER, tooLong);
    EXPECT_EQ (scan (base), "Scanning custom modules...\nModA\nModB\n");

    // A folder path past the limit is not read at all.
    auto deeper = folder / std::string (CustomModules::longestPath - base.size() + 1, 'h').substr (0, 200);
    makeFolder (deeper);
    fs::copy_file (OE_TEST_MODULES_TOOLS, deeper / "Tools.so");
    ::chmod ((deeper / "Tools.so").c_str(), 0755);
    ASSERT_GT (deeper.string().size() + 1, CustomModules::longestPath);

    EXPECT_EQ (scan (deeper.string() + "/"), "");
    EXPECT_EQ (modules().getModuleNames(), nullptr);
}

//==============================================================================
TEST_F (CustomModulesTest, TheEnginesFactoryAsksTheLibrariesInListOrder)
{
    install (OE_TEST_MODULES_OTHER, "Other.so");
    install (OE_TEST_MODULES_TOOLS, "Tools.so");
    install (OE_TEST_GAIN_EFFECT, "Wobble.so");
    scan();
    ASSERT_EQ (namesOf (modules().getModuleNames()),
               (std::vector<std::string>{"EffectWobble", "ModA", "ModB", "ModB", "ModC"}));

    int parentObject = 0;

    const struct
    {
        const char* typeName;
        const char* madeBy; ///< null: nothing is made
    } cases[] = {
        {"ModA", "tools"}, {"ModB", "tools"}, // Tools.so stands before Other.so in the list
        {"ModC", "other"}, {"ModZ", nullptr}, {"moda", nullptr},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typeName);
        ModulePtr module (Module::create (c.typeName, &parentObject));

        if (c.madeBy == nullptr)
        {
            EXPECT_EQ (module, nullptr);
            continue;
        }

        ASSERT_NE (module, nullptr);
        EXPECT_EQ (module->parent, &parentObject);
        EXPECT_STREQ (module->getText (0), c.typeName);
        EXPECT_STREQ (module->getText (1), c.madeBy);
    }

    // An effect library makes its own type name only, exactly; each module hosts a record of its
    // own from the entry.
    ModulePtr first (Module::create ("EffectWobble", &parentObject));
    ModulePtr second (Module::create ("EffectWobble", &parentObject));
    auto* firstEffect = dynamic_cast<CustomModuleVST*> (first.get());
    auto* secondEffect = dynamic_cast<CustomModuleVST*> (second.get());
    ASSERT_NE (firstEffect, nullptr);
    ASSERT_NE (secondEffect, nullptr);
    EXPECT_STREQ (firstEffect->pluginTypeName, "EffectWobble");
    EXPECT_NE (firstEffect->plugin, secondEffect->plugin);
    EXPECT_EQ (ModulePtr (Module::create ("Effectwobble", &parentObject)), nullptr);
}

TEST_F (CustomModulesTest, AnEffectWithoutAValidRecordEndsTheSearch)
{
    // Listed Anything.so, Broken.so: Broken (an effect entry beside a lone createModule) comes
    // first in the list and gives a record without the magic.
    install (OE_TEST_MODULES_ANYTHING, "Anything.so");
    install (OE_TEST_MODULES_BAD_EFFECT, "Broken.so");
    EXPECT_EQ (scan(), "Scanning custom modules...\nEffectBroken\nModAny\n");

    int parentObject = 0;
    ModulePtr any (Module::create ("EffectSomethingElse", &parentObject));
    ASSERT_NE (any, nullptr) << "the library behind it makes any type";
    EXPECT_STREQ (any->getText (1), "anything");

    EXPECT_EQ (ModulePtr (Module::create ("EffectBroken", &parentObject)), nullptr);
}

TEST_F (CustomModulesTest, TheEnginesOwnTypesComeBeforeTheLibraries)
{
    ASSERT_TRUE (registerModuleType ("EffectDelay", &createModuleOf<BuiltInDelay>));
    install (OE_TEST_GAIN_EFFECT, "Delay.so");
    EXPECT_EQ (scan(), "Scanning custom modules...\nEffectDelay\n");

    int parentObject = 0;
    ModulePtr delay (Module::create ("EffectDelay", &parentObject));
    unregisterModuleType ("EffectDelay");

    ASSERT_NE (delay, nullptr);
    EXPECT_EQ (dynamic_cast<CustomModuleVST*> (delay.get()), nullptr);

    ModulePtr hosted (Module::create ("EffectDelay", &parentObject));
    EXPECT_NE (dynamic_cast<CustomModuleVST*> (hosted.get()), nullptr)
        << "the library's, once no own type makes it";
}

//==============================================================================
TEST_F (CustomModulesTest, ARescanLeavesTheCodeOfLivingModules)
{
    install (OE_TEST_MODULES_TOOLS, "Tools.so");
    install (OE_TEST_GAIN_EFFECT, "Wobble.so");
    scan();

    int parentObject = 0;
    ModulePtr module (Module::create ("ModA", &parentObject));
    ModulePtr effect (Module::create ("EffectWobble", &parentObject));
    ASSERT_NE (module, nullptr);
    ASSERT_NE (effect, nullptr);

    // The folder empties and is scanned again, twice, then scanned with its libraries back.
    fs::remove (plugins / "Tools.so");
    fs::remove (plugins / "Wobble.so");
    EXPECT_EQ (scan(), "");
    EXPECT_EQ (modules().getModuleNames(), nullptr);
    modules().scan (nullptr);
    EXPECT_EQ (ModulePtr (Module::create ("ModA", &parentObject)), nullptr);

    // Both still run their libraries' code: the module's text lives in its library, the effect
    // answers through its plug-in.
    EXPECT_STREQ (module->getText (1), "tools");
    auto& plugin = *dynamic_cast<CustomModuleVST&> (*effect).plugin;
    EXPECT_EQ (plugin.dispatcher (&plugin, test_effect::askHostVersionOpcode, 0, 0, nullptr, 0.0f), 2400);

    install (OE_TEST_MODULES_TOOLS, "Tools.so");
    EXPECT_EQ (scan(), "Scanning custom modules...\nModA\nModB\n");
    ModulePtr again (Module::create ("ModB", &parentObject));
    ASSERT_NE (again, nullptr);
    EXPECT_STREQ (again->getText (1), "tools");

    module.reset();
    effect.reset();
}

TEST_F (CustomModulesTest, AScanWaitsForTheModuleBeingMade)
{
    install (OE_TEST_MODULES_GATE, "Gate.so");
    scan();

    // The library holds the module's making at the gate until the test opens it.
    std::atomic<int> gate{0};
    std::atomic<bool> opened{false};
    ModulePtr module;
    std::thread maker ([&] { module.reset (Module::create ("ModGate", &gate)); });

    while (gate.load() != 1)
        std::this_thread::yield();

    bool scanEndedFirst = true;
    std::thread scanner (
        [&]
        {
            modules().scan (nullptr);
            scanEndedFirst = !opened.load();
        });

    // Time for a scan that did not wait to end first; one that waits passes however long this is.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    opened = true;
    gate = 2;
    maker.join();
    scanner.join();

    EXPECT_FALSE (scanEndedFirst);
    ASSERT_NE (module, nullptr);
    EXPECT_STREQ (module->getText (1), "gate");
}

//==============================================================================
TEST_F (CustomModulesTest, TheHostCallbackAnswersTheVersionAndTheTransport)
{
    install (OE_TEST_GAIN_EFFECT, "Wobble.so");
    scan();

    EXPECT_EQ (customModuleHostCallback (nullptr, VstHostOpcode::version, 0, 0, nullptr, 0.0f), 2400);
    EXPECT_EQ (customModuleHostCallback (nullptr, VstHostOpcode::getTime, 0, 0, nullptr, 0.0f), 0);

    int parentObject = 0;
    ModulePtr module (Module::create ("EffectWobble", &parentObject));
    auto* effect = dynamic_cast<CustomModuleVST*> (module.get());
    ASSERT_NE (effect, nullptr);
    auto& plugin = *effect->plugin;

    const auto askTime = [&plugin]
    {
        return reinterpret_cast<VstTimeInfo*> (
            plugin.dispatcher (&plugin, test_effect::askHostTimeOpcode, 0, 0, nullptr, 0.0f));
    };

    EXPECT_EQ (plugin.dispatcher (&plugin, test_effect::askHostVersionOpcode, 0, 0, nullptr, 0.0f), 2400);
    EXPECT_EQ (customModuleHostCallback (&plugin, 3, 0, 0, nullptr, 0.0f), 0);

    // Before the module is prepared: its record as made, the valid flags only.
    ASSERT_EQ (askTime(), &effect->timeInfo);
    EXPECT_EQ (effect->timeInfo.flags, 0x2e00);
    EXPECT_EQ (effect->timeInfo.samplePosition, 0.0);

    EngineContext context;
    effect->prepare (context);
    context.sampleClock = 4000000000u;
    context.beatPosition = 17.5;
    context.tempo = 93.0;
    context.barStart = 16.0;
    context.beatsPerBar = 7;
    context.beatUnit = 8;

    const struct
    {
        bool playing;
        int32_t bitsBefore; ///< cycle or recording bits the record holds before the query
        int32_t flags;
    } steps[] = {
        {false, 0, 0x2e00},                             // agrees: nothing changes
        {true, 0, 0x2e03},                              // starts: playing, changed
        {true, 0, 0x2e02},                              // goes on: the change is told once
        {true, 4 | 8, 0x2e0e},                          // agrees: cycle and recording left as they are
        {false, 0, 0x2e01},                             // stops: cycle and recording cleared, changed
        {false, 0, 0x2e00},    {true, 0x10000, 0x2e03}, // bits above the low sixteen go with a change too
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.flags);
        context.playing = step.playing ? 1 : 0;
        effect->timeInfo.flags |= step.bitsBefore;

        const auto* info = askTime();
        ASSERT_EQ (info, &effect->timeInfo);
        EXPECT_EQ (info->flags, step.flags);
    }

    const auto& info = effect->timeInfo;
    EXPECT_EQ (info.samplePosition, 4000000000.0) << "the counter is unsigned";
    EXPECT_EQ (info.ppqPosition, 17.5);
    EXPECT_EQ (info.tempo, 93.0);
    EXPECT_EQ (info.timeSigNumerator, 7);
    EXPECT_EQ (info.timeSigDenominator, 8);

    // The bar start is the script's when it is above 0, else the host's.
    const struct
    {
        double scriptBarStart, barStartPosition;
    } bars[] = {{-1.0, 16.0}, {0.0, 16.0}, {12.0, 12.0}};

    for (const auto& bar : bars)
    {
        context.scriptBarStart = bar.scriptBarStart;
        EXPECT_EQ (askTime()->barStartPosition, bar.barStartPosition) << bar.scriptBarStart;
    }

    // A record that no module holds any longer.
    plugin.hostPointer = 0;
    EXPECT_EQ (customModuleHostCallback (&plugin, VstHostOpcode::getTime, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ (customModuleHostCallback (&plugin, VstHostOpcode::version, 0, 0, nullptr, 0.0f), 2400);
    plugin.hostPointer = reinterpret_cast<intptr_t> (effect);
}
} // namespace
