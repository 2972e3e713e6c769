// The parameter objects of a Blob's `parameters`: their "value" and "normValue" read the published
// parameter as it is now and write it, held to its range, telling the engine instance's listener
// (in a plug-in, the processor, which tells the host and the bound controls) as of a change the
// engine made itself; their "name" renames it, telling the listener that names changed, and their
// "label" is its unit.
// The demo kit's volume knob (-24 to 6 dB) and dynamics menu (0 to 2).

#include "script_test_support.h"

#include <engine/oe_parameter.h>
#include <engine/oe_pub.h>
#include <scripting/script_host.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace
{
/** The keys of the parameters the listener was told of, in order. */
struct ChangeLog : OndrelEngine::OEPub::ParameterChangeListener
{
    void parameterChanged (OndrelEngine::OEParameter* parameter) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        keys.push_back (parameter != nullptr ? parameter->key : "(none)");
    }

    void publishedParametersRenamed() override
    {
        const std::lock_guard<std::mutex> guard (lock);
        keys.push_back ("(renamed)");
    }

    std::vector<std::string> take()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return std::exchange (keys, {});
    }

    std::mutex lock;
    std::vector<std::string> keys;
};
} // namespace

TEST (BlobParameters, ValueAndNormValueWriteTheParameterHeldToItsRangeAndTellTheListener)
{
#ifndef OE_DEMO_INSTRUMENTS_DIR
    GTEST_SKIP() << "the demo content is not built here";
#else
    const auto content = std::filesystem::path (OE_DEMO_INSTRUMENTS_DIR) / "Sonivault Ravu" / "Sonivault Ravu_part1.blob";
    ASSERT_TRUE (std::filesystem::exists (content)) << content;

    OndrelEngine::OEPub engine;
    ChangeLog log;
    engine.setParameterChangeListener (&log);

    OndrelEngine::NodeContainer::Options options;
    options.keepAlive = true;
    options.targetEngine = &engine;
    options.mainSource = "globalThis.blob = new Blob('" + content.string() +
                         "');\n"
                         "if (blob.loadInstrument('Demo Kit') !== true) process.exit(3);\n"
                         "globalThis.volume = blob.parameters.find((p) => p.key === 'volume');\n"
                         "globalThis.dynamics = blob.parameters.find((p) => p.key === 'dynamics');\n";
    OndrelEngine::NodeContainer host (options);
    ASSERT_EQ (OndrelEngine::testing::evaluate (host, "typeof volume + typeof dynamics"), "objectobject");
    log.take();

    struct Case
    {
        const char* statement;
        const char* key;
        const char* heard; // the object's value and normValue afterwards
        double plain;      // the engine's parameter afterwards
    };

    const Case cases[] = {
        {"volume.value = -16.5", "volume", "-16.5,0.25", -16.5},
        {"volume.normValue = 0.5", "volume", "-9,0.5", -9.0},
        {"volume.value = 50", "volume", "6,1", 6.0},
        {"volume.normValue = -3", "volume", "-24,0", -24.0},
        {"dynamics.normValue = 1", "dynamics", "2,1", 2.0},
        {"dynamics.value = 0", "dynamics", "0,0", 0.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.statement);
        const std::string object = c.key;
        EXPECT_EQ (OndrelEngine::testing::evaluate (host, std::string (c.statement) + "; [" + object + ".value, " +
                                                              object + ".normValue].join()"),
                   c.heard);
        EXPECT_DOUBLE_EQ (engine.findPublishedParameter (c.key)->getValue(), c.plain);
        EXPECT_EQ (log.take(), (std::vector<std::string>{c.key})) << "the listener is told once";
    }

    // The object reads the parameter as it is now, whoever changed it.
    engine.findPublishedParameter ("volume")->setValue (0.0);
    EXPECT_EQ (OndrelEngine::testing::evaluate (host, "volume.value"), "0");

    // What is no number changes nothing and tells nobody.
    EXPECT_EQ (OndrelEngine::testing::evaluate (
                   host, "try { volume.value = 'loud'; 'written' } catch (e) { String(e.message) }"),
               "A parameter's value must be a finite number");
    EXPECT_EQ (OndrelEngine::testing::evaluate (
                   host, "try { volume.normValue = NaN; 'written' } catch (e) { String(e.message) }"),
               "A parameter's normValue must be a finite number");
    EXPECT_DOUBLE_EQ (engine.findPublishedParameter ("volume")->getValue(), 0.0);
    EXPECT_TRUE (log.take().empty());

    host.runScript ("process.exit(0);\n", "end.js");
    ASSERT_TRUE (host.waitUntilStopped (std::chrono::seconds (60)));
    engine.setParameterChangeListener (nullptr);
#endif
}

TEST (BlobParameters, ANameSetByTheScriptRenamesThePublishedParameter)
{
#ifndef OE_DEMO_INSTRUMENTS_DIR
    GTEST_SKIP() << "the demo content is not built here";
#else
    const auto content = std::filesystem::path (OE_DEMO_INSTRUMENTS_DIR) / "Sonivault Ravu" / "Sonivault Ravu_part1.blob";
    ASSERT_TRUE (std::filesystem::exists (content)) << content;

    OndrelEngine::OEPub engine;
    ChangeLog log;
    engine.setParameterChangeListener (&log);

    OndrelEngine::NodeContainer::Options options;
    options.keepAlive = true;
    options.targetEngine = &engine;
    options.mainSource = "globalThis.blob = new Blob('" + content.string() +
                         "');\n"
                         "if (blob.loadInstrument('Demo Kit') !== true) process.exit(3);\n"
                         "globalThis.named = (key) => blob.parameters.find((p) => p.key === key);\n"
                         "globalThis.volume = named('volume');\n";
    OndrelEngine::NodeContainer host (options);
    ASSERT_EQ (OndrelEngine::testing::evaluate (host, "typeof volume"), "object");
    const auto declared = engine.findPublishedParameter ("volume")->getName();
    log.take();

    struct Case
    {
        const char* statement;
        const char* name;     // the published parameter's name afterwards
        bool told;            // the listener heard that names changed
    };

    // The label is the unit the host writes after a value (the volume's "dB"), not a second name.
    const Case cases[] = {
        {"volume.name = 'Kit Level'", "Kit Level", true},
        {"volume.name = 'Kit Level'", "Kit Level", false}, // the same name again
        {"volume.label = 'Loudness'", "Kit Level", false},
        {"volume.name = 'Loudness'", "Loudness", true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.statement);
        EXPECT_EQ (OndrelEngine::testing::evaluate (host, std::string (c.statement) +
                                                              "; [volume.name, named('volume').name, "
                                                              "named('volume').label, named('volume').unit, "
                                                              "named('volume').key].join()"),
                   std::string (c.name) + "," + c.name + ",dB,dB,volume");
        EXPECT_EQ (engine.findPublishedParameter ("volume")->getName(), c.name);
        EXPECT_EQ (log.take(), c.told ? std::vector<std::string>{"(renamed)"} : std::vector<std::string>{});
    }

    EXPECT_NE (engine.findPublishedParameter ("dynamics")->getName(), "Loudness") << "the others keep theirs";

    // What is no text renames nothing and tells nobody.
    EXPECT_EQ (OndrelEngine::testing::evaluate (host, "try { volume.name = 3; 'written' } catch (e) { String(e.message) }"),
               "A parameter's name must be a text");
    EXPECT_EQ (engine.findPublishedParameter ("volume")->getName(), "Loudness");
    EXPECT_TRUE (log.take().empty());

    // Loading the instrument again publishes its parameters anew, with the names its script declares.
    EXPECT_EQ (OndrelEngine::testing::evaluate (host, "blob.loadInstrument('Demo Kit') + ',' + named('volume').name"),
               "true," + declared);

    host.runScript ("process.exit(0);\n", "end.js");
    ASSERT_TRUE (host.waitUntilStopped (std::chrono::seconds (60)));
    engine.setParameterChangeListener (nullptr);
#endif
}

// A window script sees what the instrument's script declared of its controls: the name the host
// shows (CONTROL_PAR_AUTOMATION_NAME) and the group (PROP_GROUP), beside the key, and the unit
// as both label and unit. A script put in front of the demo kit's by path declares them for its
// knob.
TEST (BlobParameters, TheDeclaredNameAndGroupOfAControlReachTheWindowScript)
{
#ifndef OE_DEMO_INSTRUMENTS_DIR
    GTEST_SKIP() << "the demo content is not built here";
#else
    const auto content =
        std::filesystem::path (OE_DEMO_INSTRUMENTS_DIR) / "Sonivault Ravu" / "Sonivault Ravu_part1.blob";
    ASSERT_TRUE (std::filesystem::exists (content)) << content;

    OndrelEngine::OEPub engine;
    OndrelEngine::NodeContainer::Options options;
    options.keepAlive = true;
    options.targetEngine = &engine;
    options.mainSource = "globalThis.blob = new Blob('" + content.string() +
                         "');\n"
                         "if (blob.loadInstrument('Demo Kit') !== true) process.exit(3);\n"
                         "globalThis.named = (key) => blob.parameters.find((p) => p.key === key);\n";
    OndrelEngine::NodeContainer host (options);
    ASSERT_EQ (OndrelEngine::testing::evaluate (host, "typeof named('volume')"), "object");

    const std::string script =
        "on init\\\\n"
        "  declare persistent session automatable cutoff\\\\n"
        "  ui_knob(cutoff, 0, 100, 1)\\\\n"
        "  set_knob_unit(cutoff, KNOB_UNIT_HZ)\\\\n"
        "  set_control_par_str(get_ui_id(cutoff), CONTROL_PAR_AUTOMATION_NAME, \\\"Filter Cutoff\\\")\\\\n"
        "  set_prop_param(get_ui_id(cutoff), PROP_GROUP, \\\"Filter\\\")\\\\n"
        "end on";
    EXPECT_EQ (
        OndrelEngine::testing::evaluate (
            host, "blob.setStringAtPath('Scripts/0', \"{'Module':'Script', 'Script':'" + script + "'}\")"),
        "true");
    EXPECT_EQ (OndrelEngine::testing::evaluate (
                   host, "const c = named('cutoff'); [c.key, c.name, c.category, c.label, c.unit].join('|')"),
               "cutoff|Filter Cutoff|Filter|Hz|Hz");
    EXPECT_EQ (engine.findPublishedParameter ("cutoff")->getName(), "Filter Cutoff");
    EXPECT_EQ (OndrelEngine::testing::evaluate (host, "named('pan').name + '|' + named('pan').category"),
               "pan|")
        << "a control without a declared name shows its own, and no group";

    host.runScript ("process.exit(0);\n", "end.js");
    ASSERT_TRUE (host.waitUntilStopped (std::chrono::seconds (60)));
#endif
}
