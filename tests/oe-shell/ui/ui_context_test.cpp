// The UI context's parameter access: what a bound control reads of an instrument parameter, how
// its edits reach the parameter, and how parameter changes reach the bound properties, exactly
// once each.

#include "ui_test_models.h"

#include <oe-shell/engine/row_script.h>
#include <oe-shell/scripting/script_test_support.h>
#include <ui/js_ui_wrapper.h>
#include <ui/ui_context.h>

#include <engine/oe_parameter.h>
#include <engine/oe_pub.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <future>
#include <variant>
#include <vector>

using namespace oeuitest;
using engine_test::controlRow;
using engine_test::RowScript;
using OndrelEngine::OEParameter;
using OndrelEngine::Param;
using PT = OndrelEngine::ParameterType;

namespace
{
/** The published parameters of the tests, by index (the parameter id). */
enum Id : int32_t
{
    stepsReserved,   // integer 0 to 10, 11 steps, "reserved" in its name
    stepsPlain,      // the same without it
    oneStepReserved, // integer 3 to 3: one step
    textParameter,
    fourValues,
    bipolar, // real -12 to 12, default 0
    inverted,
    fourIndices, // four integers -1 to 40, each at -1
    numIds
};

constexpr int32_t idWithoutEntry = 99;

/** An instrument whose one script publishes the parameters above, and a processor's side of the
    UI context over them: entries by id and name, the dirty flag, the host parameter's writes and
    gestures as a record. */
class TestOwner : public UiContextOwner
{
public:
    explicit TestOwner (bool exposeToHost = false)
    {
        engine.loadInstrumentState ("{ 'Module':'Instrument', 'Voice Groups':[{'Module':'VoiceGroup'}] }");
        RowScript::addTo (
            *engine.getInstrument(),
            {controlRow ("reserved steps", PT::Integer, 0, 5, 10),
             controlRow ("plain steps", PT::Integer, 0, 5, 10),
             controlRow ("reserved single", PT::Integer, 3, 3, 3), controlRow ("Caption", PT::Text, 0, 0, 0),
             controlRow ("Levels", PT::Real, 0, 0.25, 1, 0, nullptr, nullptr, 4),
             controlRow ("Pan", PT::Real, -12, 0, 12), controlRow ("Depth", PT::Real, 10, 10, -10),
             controlRow ("Indices", PT::Integer, -1, -1, 40, 0, nullptr, nullptr, 4)});
        engine.rebuildPublishedParameters();

        for (const auto& parameter : engine.getPublishedParameters())
        {
            auto entry = std::make_unique<ParameterEntry>();
            entry->parameter = parameter.get();
            entry->processor = this;
            parameter->automatable = exposeToHost;

            // Never dereferenced here: the owner is the one who reaches the host parameter.
            if (exposeToHost)
                entry->hostParameter = reinterpret_cast<AudioProcessorParameterExposed*> (entry.get());

            byName[parameter->key] = entry.get();
            entries[parameter->index] = std::move (entry);
        }

        instrumentList.push_back (&engine);
    }

    OEParameter& parameter (int32_t id) { return *entries.at (id)->parameter; }
    ParameterEntry& entry (int32_t id) { return *entries.at (id); }

    ParameterEntry* getParameterEntry (int32_t id) override
    {
        const auto found = entries.find (id);
        return found != entries.end() ? found->second.get() : nullptr;
    }

    ParameterEntry* findParameterEntry (const std::string& name) override
    {
        const auto found = byName.find (name);
        return found != byName.end() ? found->second : nullptr;
    }

    void setParametersDirty (bool dirty) override { parametersDirty = dirty; }
    bool areParametersDirty() const override { return parametersDirty; }

    void setHostParameterValue (ParameterEntry& changed, float normalisedValue) override
    {
        // As the host parameter does: the engine written, the change counted.
        hostWrites.push_back (normalisedValue);
        changed.parameter->setNormalizedValue (normalisedValue);
        ++changed.changeCount;
    }

    void beginHostGesture (ParameterEntry& changed) override { gestures.push_back ("begin " + changed.parameter->key); }
    void endHostGesture (ParameterEntry& changed) override { gestures.push_back ("end " + changed.parameter->key); }
    const std::vector<OndrelEngine::OEPub*>& getInstruments() const override { return instrumentList; }
    UiAssets* getUiAssets() override { return nullptr; }
    void uiContextChanged (UiContext* context) override { attached = context; }

    OndrelEngine::OEPub engine;
    std::map<int32_t, std::unique_ptr<ParameterEntry>> entries;
    std::map<std::string, ParameterEntry*> byName;
    std::vector<OndrelEngine::OEPub*> instrumentList;
    bool parametersDirty = false;
    std::vector<float> hostWrites;
    std::vector<std::string> gestures;
    UiContext* attached = nullptr;
};

/** What the bound properties' callbacks were told, in order. */
struct CallbackLog
{
    ParameterBinding::ChangeCallback callbackFor (const std::string& model)
    {
        return [this, model] (std::vector<std::string> names)
        {
            const std::lock_guard<std::mutex> guard (lock);

            for (const auto& name : names)
                calls.push_back (model + "." + name);

            if (names.empty())
                calls.push_back (model + ".<none>");
        };
    }

    std::vector<std::string> take()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return std::exchange (calls, {});
    }

    std::mutex lock;
    std::vector<std::string> calls;
};

class UiContextTest : public ::testing::Test
{
protected:
    UiContextTest() : context (UiContext::create (isolate, &owner, nullptr)) {}
    ~UiContextTest() override { UiContext::destroy (isolate); }

    /** A model's property table with one property bound to each id, named after the id. */
    UiPropertyTable tableBoundTo (const std::vector<int32_t>& ids)
    {
        UiPropertyTable table;

        for (const auto id : ids)
            table["p" + std::to_string (id)] = UiProperty::forParameter (&context, id);

        return table;
    }

    void bind (UiPropertyTable& table, const std::string& model)
    {
        std::vector<std::string> names;

        for (const auto& [name, property] : table)
            names.push_back (name);

        ASSERT_TRUE (UiContext::bindProperties (context, table, names, log.callbackFor (model)));
        log.take(); // the call at registration
    }

    v8::Isolate* const isolate = fakeIsolate (5);
    TestOwner owner;
    UiContext& context;
    CallbackLog log;
};
} // namespace

TEST_F (UiContextTest, WhatAControlReadsOfAParameter)
{
    struct Case
    {
        int32_t id;
        int32_t interval;
        double minimum, maximum;
        bool inverted;
        UiPropertyValue value;
    };

    // A step interval needs steps and "reserved" in the name; one step has no interval (the
    // division by its steps - 1 would be by zero). A text parameter's value is its text, one
    // with several values their list in range, any other its value in range.
    const Case cases[] = {
        {stepsReserved, 1, 0, 10, false, 5.0},
        {stepsPlain, -1, 0, 10, false, 5.0},
        {oneStepReserved, -1, 3, 3, false, 3.0},
        {textParameter, -1, 0, 0, false, std::string (" ")},
        {fourValues, -1, 0, 1, false, std::vector<double>{0.25, 0.25, 0.25, 0.25}},
        {bipolar, -1, -12, 12, false, 0.0},
        {inverted, -1, 10, -10, true, 10.0},
        {fourIndices, -1, -1, 40, false, std::vector<double>{-1.0, -1.0, -1.0, -1.0}},
        {idWithoutEntry, -1, 0, 0, false, 0.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("id " + std::to_string (c.id));
        EXPECT_EQ (context.parameterInterval (c.id), c.interval);
        EXPECT_EQ (context.parameterRange (c.id), std::make_pair (c.minimum, c.maximum));
        EXPECT_EQ (context.isParameterInverted (c.id), c.inverted);
        EXPECT_EQ (context.parameterValue (c.id), c.value);
        EXPECT_EQ (context.parameterLabel (c.id), "");
    }

    EXPECT_EQ (context.parameterValueText (bipolar), owner.parameter (bipolar).getTextForValue (0.5));
    EXPECT_EQ (context.findParameter ("pan"), &owner.entry (bipolar));
    EXPECT_EQ (context.findParameter ("Pan"), nullptr) << "names are the lower-case keys";
}

TEST_F (UiContextTest, AnIdWithoutEntryChangesNothingAndFailsNothing)
{
    context.resetParameterToDefault (idWithoutEntry);
    context.beginParameterGesture (idWithoutEntry);
    context.setParameterValue (idWithoutEntry, 1.0);
    context.endParameterGesture (idWithoutEntry);
    context.parameterChanged (idWithoutEntry);

    EXPECT_FALSE (owner.parametersDirty);
    EXPECT_TRUE (owner.gestures.empty());
    EXPECT_TRUE (owner.hostWrites.empty());
    EXPECT_TRUE (context.parameterValueNames (idWithoutEntry).empty());
    EXPECT_EQ (context.parameterValueText (idWithoutEntry), "");
    EXPECT_FALSE (context.isParameterExposed (idWithoutEntry));
}

TEST_F (UiContextTest, OneChangeReachesEveryBoundPropertyOnceInRegistrationOrder)
{
    auto first = tableBoundTo ({bipolar});
    auto second = tableBoundTo ({bipolar, stepsPlain});
    bind (first, "first");
    bind (second, "second");

    ++owner.entry (bipolar).changeCount;
    context.pollParameterChanges();
    EXPECT_EQ (log.take(), (std::vector<std::string>{"first.p5", "second.p5"}));

    context.pollParameterChanges();
    EXPECT_TRUE (log.take().empty()) << "a second poll without a new change calls no one";

    // A model that goes takes its bindings with it.
    context.unbindModel (first);
    ++owner.entry (bipolar).changeCount;
    ++owner.entry (stepsPlain).changeCount;
    context.pollParameterChanges();
    EXPECT_EQ (log.take(), (std::vector<std::string>{"second.p1", "second.p5"}));
}

TEST_F (UiContextTest, APollGoesOnPastABoundIdWhoseParameterIsGone)
{
    // The id in the middle lost its entry (the parameters were rebuilt) but is still bound.
    auto table = tableBoundTo ({stepsReserved, textParameter, inverted});
    bind (table, "m");
    owner.byName.erase (owner.parameter (textParameter).key);
    owner.entries.erase (textParameter);

    ++owner.entry (stepsReserved).changeCount;
    ++owner.entry (inverted).changeCount;
    context.pollParameterChanges();

    EXPECT_EQ (log.take(), (std::vector<std::string>{"m.p0", "m.p6"}));
}

TEST_F (UiContextTest, AChangeReportedOffTheMessageThreadWaitsForThePoll)
{
    auto table = tableBoundTo ({bipolar});
    bind (table, "m");

    // The engine reports on its own threads and counts after the call; a second change before
    // the poll would otherwise be delivered there.
    std::thread engineThread (
        [this]
        {
            for (int change = 0; change < 2; ++change)
            {
                context.parameterChanged (bipolar);
                ++owner.entry (bipolar).changeCount;
            }
        });
    engineThread.join();

    EXPECT_TRUE (log.take().empty());

    context.pollParameterChanges();
    EXPECT_EQ (log.take(), (std::vector<std::string>{"m.p5"}));
}

TEST_F (UiContextTest, AControlsEditSetsTheParameterAndReachesItsBindingsAtOnce)
{
    struct Case
    {
        bool exposed;
        std::vector<float> expectedHostWrites;
        bool expectedDirty;
    };

    // Through the host parameter when the host sees the parameter, else directly, marking the
    // parameters dirty.
    const Case cases[] = {{true, {0.75f}, false}, {false, {}, true}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.exposed ? "exposed" : "not exposed");
        const auto otherIsolate = fakeIsolate (6);
        TestOwner processor (c.exposed);
        auto& edited = UiContext::create (otherIsolate, &processor, nullptr);
        UiPropertyTable table{{"value", UiProperty::forParameter (&edited, bipolar)}};
        ASSERT_TRUE (UiContext::bindProperties (edited, table, {"value"}, log.callbackFor ("m")));
        log.take();
        const auto countBefore = processor.entry (bipolar).changeCount.load();

        edited.setParameterValue (bipolar, 6.0);

        EXPECT_EQ (processor.hostWrites, c.expectedHostWrites);
        EXPECT_EQ (processor.parametersDirty, c.expectedDirty);
        EXPECT_DOUBLE_EQ (processor.parameter (bipolar).getNormalizedValue(), 0.75);
        EXPECT_EQ (processor.entry (bipolar).changeCount.load(), countBefore + 1);
        EXPECT_EQ (log.take(), (std::vector<std::string>{"m.value"}));

        edited.pollParameterChanges();
        EXPECT_TRUE (log.take().empty()) << "the edit was delivered already";

        edited.beginParameterGesture (bipolar);
        edited.endParameterGesture (bipolar);
        const auto expectedGestures = c.exposed ? std::vector<std::string>{"begin pan", "end pan"}
                                                : std::vector<std::string>();
        EXPECT_EQ (processor.gestures, expectedGestures);
        UiContext::destroy (otherIsolate);
    }
}

TEST_F (UiContextTest, BindingPropertiesRegistersTheNamesTheTableHolds)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> names;
        bool expectedResult;
        std::vector<std::string> expectedFirstCall;
    };

    // A trailing "!" marks a name as required and is not part of it; a missing optional name is
    // passed over, a missing required one refuses without calling back.
    const Case cases[] = {
        {"all present", {"value!", "colour"}, true, {"m.value", "m.colour"}},
        {"an optional name missing", {"missing", "value"}, true, {"m.value"}},
        {"nothing found", {"missing"}, true, {"m.<none>"}},
        {"a required name missing", {"value", "missing!"}, false, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        UiPropertyTable table{{"value", UiProperty::forParameter (&context, stepsPlain)},
                              {"colour", UiProperty (UiPropertyValue (std::string ("FF000000")))}};

        EXPECT_EQ (UiContext::bindProperties (context, table, c.names, log.callbackFor ("m")), c.expectedResult);
        EXPECT_EQ (log.take(), c.expectedFirstCall);
        context.unbindModel (table);
    }
}

TEST_F (UiContextTest, APropertyBoundToAParameterReadsAndWritesThroughTheContext)
{
    auto stepped = UiProperty::forParameter (&context, stepsReserved);
    auto plain = UiProperty::forParameter (&context, stepsPlain);
    auto pan = UiProperty::forParameter (&context, bipolar);
    auto depth = UiProperty::forParameter (&context, inverted);

    EXPECT_EQ (stepped.getDouble (-1.0), 5.0);
    EXPECT_EQ (stepped.getInt (-1), 5);
    EXPECT_EQ (stepped.parameterInterval (0.1), 1.0);
    EXPECT_EQ (plain.parameterInterval (0.1), 0.1) << "no interval: the caller's step";
    EXPECT_TRUE (depth.isParameterInverted (false));
    EXPECT_FALSE (pan.isParameterInverted (true));
    EXPECT_EQ (pan.getUnitText ("dB"), "");
    EXPECT_EQ (pan.getDisplayText ("d"), owner.parameter (bipolar).getTextForValue (0.5));

    // Without value names a parameter reads as a list holding its own text.
    EXPECT_EQ (plain.getStrings ({"d"}), (std::vector<std::string>{"5.000000"}));

    // Writes go to the parameter in its own units; of a list, one value takes the newest entry.
    pan.setDouble (-6.0);
    EXPECT_DOUBLE_EQ (owner.parameter (bipolar).getNormalizedValue(), 0.25);
    pan.setDoubles ({12.0, -12.0});
    EXPECT_DOUBLE_EQ (owner.parameter (bipolar).getNormalizedValue(), 0.0);
    pan.setString ("12");
    EXPECT_DOUBLE_EQ (owner.parameter (bipolar).getNormalizedValue(), 1.0) << "a text stands for its value";

    stepped.setInt (10);
    EXPECT_EQ (stepped.getDouble (-1.0), 10.0);
    stepped.resetToDefault();
    EXPECT_EQ (stepped.getDouble (-1.0), 5.0);

    auto gone = UiProperty::forParameter (&context, idWithoutEntry);
    EXPECT_EQ (gone.getValue(), UiPropertyValue (0.0));
    gone.setDouble (1.0);
    EXPECT_FALSE (gone.isAutomatable());
}

// A control's list (a tag browser's picks) reaches its parameter as the parameter reads it back:
// one value takes the newest entry, several take the list from their first on with -1 where it
// ends, and what reaches no value is dropped. Each write reaches the bindings once, also one
// that changed nothing, so that they read back what the value holds.
TEST_F (UiContextTest, AListReachesAParameterAsItReadsBack)
{
    struct Case
    {
        int32_t id;
        std::vector<double> list;
        UiPropertyValue expected;
        int bindingCalls;
        bool dirty;
    };

    const Case cases[] = {
        {bipolar, {3.0, -6.0}, -6.0, 1, true},
        {bipolar, {}, -6.0, 0, false}, // nothing to pass on
        {fourIndices, {14.0, 2.0}, std::vector<double>{14.0, 2.0, -1.0, -1.0}, 1, true},
        {fourIndices, {0.0, 1.0, 29.0, 3.0, 4.0, 5.0}, std::vector<double>{0.0, 1.0, 29.0, 3.0}, 1, true},
        {fourIndices, {0.0, 1.0, 29.0, 3.0}, std::vector<double>{0.0, 1.0, 29.0, 3.0}, 1, false},
        {fourIndices, {}, std::vector<double>{-1.0, -1.0, -1.0, -1.0}, 1, true},
        {fourValues, {0.5}, std::vector<double>{0.5, -1.0, -1.0, -1.0}, 1, true},
        {idWithoutEntry, {1.0}, 0.0, 0, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("id " + std::to_string (c.id) + ", " + std::to_string (c.list.size()) + " entries");
        auto table = tableBoundTo ({c.id});
        bind (table, "m");
        owner.parametersDirty = false;

        table.begin()->second.setDoubles (c.list);
        EXPECT_EQ (context.parameterValue (c.id), c.expected);
        EXPECT_EQ ((int)log.take().size(), c.bindingCalls);
        EXPECT_EQ (owner.parametersDirty, c.dirty);
        context.unbindModel (table);
    }
}

TEST_F (UiContextTest, ContextsAreFoundByTheirIsolateOnly)
{
    EXPECT_EQ (UiContext::forIsolate (isolate), &context);
    EXPECT_EQ (owner.attached, &context) << "the owner learns of its context";
    EXPECT_EQ (&context.instruments(), &owner.instrumentList);

    // Asking for an isolate without one leaves no entry behind: it is still unknown afterwards.
    for (int ask = 0; ask < 2; ++ask)
        EXPECT_EQ (UiContext::forIsolate (fakeIsolate (7)), nullptr);

    UiContext::destroy (isolate);
    EXPECT_EQ (UiContext::forIsolate (isolate), nullptr);
    EXPECT_EQ (owner.attached, nullptr);
    UiContext::create (isolate, &owner, nullptr); // for the fixture to destroy
}

//==============================================================================
namespace
{
/** A script environment whose UI context belongs to the test's owner, and the parameter values
    posted to its script thread. */
class UiContextScriptTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { JSUiWrapper::installInScriptHost(); }

    UiContextScriptTest()
    {
        UiContextOwner::registerForEngine (&owner.engine, &owner);
        OndrelEngine::NodeContainer::Options options;
        options.targetEngine = &owner.engine;
        container = std::make_unique<OndrelEngine::NodeContainer> (std::move (options));

        auto* host = waitForHost();

        if (host == nullptr)
            return;

        container->post (
            [this, host]
            {
                host->setParameterValueHandler (
                    [this] (const std::string& name, float value)
                    {
                        const std::lock_guard<std::mutex> guard (postedLock);
                        posted.push_back (name + "=" + std::to_string (value));
                    });
            });
        OndrelEngine::testing::evaluate (*container, "0"); // the handler is set once this answers
    }

    ~UiContextScriptTest() override
    {
        container.reset();
        UiContextOwner::registerForEngine (&owner.engine, nullptr);
    }

    OndrelEngine::ScriptHostContext* waitForHost()
    {
        OndrelEngine::testing::eventually ([this] { return container->isRunning(); });
        return container->getHostContext();
    }

    std::vector<std::string> takePosted()
    {
        const std::lock_guard<std::mutex> guard (postedLock);
        return std::exchange (posted, {});
    }

    /** Waits until the script thread has drained what was posted so far. */
    std::vector<std::string> takePostedOnceDrained (size_t expected)
    {
        OndrelEngine::testing::eventually (
            [&]
            {
                const std::lock_guard<std::mutex> guard (postedLock);
                return posted.size() >= expected;
            });
        return takePosted();
    }

    TestOwner owner;
    std::unique_ptr<OndrelEngine::NodeContainer> container;
    std::mutex postedLock;
    std::vector<std::string> posted;
    CallbackLog log;
};
} // namespace

TEST_F (UiContextScriptTest, TheScriptsContextBelongsToTheProcessorWhoseEngineItLoadsInto)
{
    ASSERT_NE (owner.attached, nullptr);
    EXPECT_EQ (owner.attached->getOwner(), &owner);
    EXPECT_EQ (owner.attached->getHost(), container->getHostContext());

    container.reset();
    EXPECT_EQ (owner.attached, nullptr) << "the context goes with the script environment";
}

TEST_F (UiContextScriptTest, AResetPostsTheDefaultAtOnceAndTheBindingsFollowAtThePoll)
{
    ASSERT_NE (owner.attached, nullptr);
    auto& context = *owner.attached;
    UiPropertyTable table{{"value", UiProperty::forParameter (&context, stepsReserved)}};
    ASSERT_TRUE (UiContext::bindProperties (context, table, {"value"}, log.callbackFor ("m")));
    log.take();

    owner.parameter (stepsReserved).setNormalizedValue (1.0);
    context.resetParameterToDefault (stepsReserved);

    EXPECT_EQ (takePostedOnceDrained (1), (std::vector<std::string>{"reserved_steps=0.500000"}));
    EXPECT_TRUE (owner.parametersDirty);
    EXPECT_DOUBLE_EQ (owner.parameter (stepsReserved).getNormalizedValue(), 0.5);
    EXPECT_TRUE (log.take().empty()) << "the bindings wait for the poll";

    context.pollParameterChanges();
    EXPECT_EQ (log.take(), (std::vector<std::string>{"m.value"}));
    EXPECT_EQ (takePostedOnceDrained (1), (std::vector<std::string>{"reserved_steps=0.500000"}))
        << "the poll posts the value a second time";
    context.unbindModel (table);
}

TEST_F (UiContextScriptTest, TheDirtyCallbackHearsEachChangeOfTheFlag)
{
    ASSERT_NE (owner.attached, nullptr);
    EXPECT_EQ (OndrelEngine::testing::evaluate (
                   *container, "globalThis.heard = [];"
                               "OndrelEngine.setParametersDirtyCallback(function (d) { heard.push(d); });"
                               "OndrelEngine.setParametersDirty(true);"
                               "String(OndrelEngine.areParametersDirty())"),
               "true");
    EXPECT_TRUE (owner.parametersDirty);

    // The owner decides what is a change; the context carries each one to the script's callback.
    owner.attached->postParametersDirty (false);
    owner.attached->postParametersDirty (true);
    EXPECT_TRUE (OndrelEngine::testing::eventually (
        [this] { return OndrelEngine::testing::evaluate (*container, "heard.join()") == "false,true"; }));
}

TEST_F (UiContextScriptTest, ScriptBindingsAndTriggerCallsGoThroughTheScriptHost)
{
    ASSERT_NE (owner.attached, nullptr);
    auto& context = *owner.attached;
    ASSERT_EQ (OndrelEngine::testing::evaluate (
                   *container, "_registerBinding('osc', 'level', 0.5); globalThis.got = [];"
                               "_registerTriggerFunction({}, 'osc', 'level',"
                               " v => got.push(Array.isArray(v) ? '[' + v.join('|') + ']' : v)); 'ok'"),
               "ok");

    UiPropertyTable table{{"level", UiProperty::forScriptBinding (&context, "osc", "level")},
                          {"unknown", UiProperty::forScriptBinding (&context, "osc", "nothing")}};

    // Script bindings are registered on the script thread, where the script host keeps them.
    const auto onScriptThread = [this] (std::function<bool()> work)
    {
        auto done = std::make_shared<std::promise<bool>>();
        auto answer = done->get_future();
        container->post ([done, work] { done->set_value (work()); });
        return answer.get();
    };

    EXPECT_TRUE (onScriptThread ([&] { return UiContext::bindProperties (context, table, {"level"}, log.callbackFor ("m")); }));
    EXPECT_EQ (log.take(), (std::vector<std::string>{"m.level", "m.level"}))
        << "the binding's current value at registration, then the names found";
    EXPECT_FALSE (onScriptThread ([&] { return UiContext::bindProperties (context, table, {"unknown"}, log.callbackFor ("x")); }));
    EXPECT_TRUE (log.take().empty());

    OndrelEngine::testing::evaluate (*container, "_updateBinding('osc', 'level', 0.8)");
    EXPECT_EQ (log.take(), (std::vector<std::string>{"m.level"}));
    EXPECT_EQ (table["level"].getDouble (-1.0), 0.8);

    // Writes and trigger calls reach the function registered under the binding's name.
    table["level"].setDouble (0.3);
    context.postBindingText ("osc.level", "hi");
    context.postBindingValue ("", 1.0);
    context.postTriggerCall ("osc.level", std::vector<std::string>{"a", "b"});
    EXPECT_TRUE (OndrelEngine::testing::eventually (
        [this] { return OndrelEngine::testing::evaluate (*container, "got.join()") == "0.3,hi,[a|b]"; }));

    onScriptThread ([&] { context.unbindModel (table); return true; });
    OndrelEngine::testing::evaluate (*container, "_updateBinding('osc', 'level', 0.9)");
    EXPECT_TRUE (log.take().empty()) << "an unbound model hears nothing more";
}

TEST_F (UiContextScriptTest, AModelsBoundCommonPropertiesFollowTheirSources)
{
    ASSERT_NE (owner.attached, nullptr);
    owner.parameter (bipolar).setNormalizedValue (0.75); // 6, not 0

    // The bound value differs from the description's plain one and takes effect at once; an
    // unknown script binding leaves its property at the plain value.
    EXPECT_EQ (evaluateDelivering (*container,
                                   "_registerBinding('osc', 'level', 0.5);"
                                   "var m = OndrelEngine.UI.TestModel({visible: false, 'visible&': 'instrument.pan',"
                                   " 'alpha&': 'osc.level', enabled: false, 'enabled&': 'osc.none'});"
                                   "[m.visible, m.alpha, m.enabled].join()"),
               "true,0.5,false");

    owner.attached->setParameterValue (bipolar, 0.0);
    EXPECT_EQ (evaluateDelivering (*container, "_updateBinding('osc', 'level', 0.25); [m.visible, m.alpha].join()"),
               "false,0.25")
        << "a parameter change and a script binding change reach the fields";

    EXPECT_EQ (evaluateDelivering (*container,
                                   "try { OndrelEngine.UI.TestModel({type: 'box', 'value&': 'instrument.nothing',"
                                   " 'visible&': 'instrument.pan'}).visible } catch (e) { typeof e + ': ' + e }"),
               "string: Tried to bind to instrument property nothing but it doesn't exist. for control with id:  of "
               "type: box")
        << "the failure reaches the script as a plain string";

    // The same through a YAML node, as the loader reads one.
    owner.attached->setParameterValue (bipolar, 3.0);
    EXPECT_TRUE (onScriptThread (*container,
                                 [] (v8::Isolate* isolate)
                                 {
                                     auto* model = ControlTypeRegistry::create (
                                         "test_model", isolate, YAML::Load ("{test_model: ~, visible: no, visible&: instrument.pan}"));
                                     return model != nullptr && model->isVisible();
                                 }));
}

TEST_F (UiContextScriptTest, NoBindingCallbackReachesAModelOnceItsTeardownBegan)
{
    ASSERT_NE (owner.attached, nullptr);
    auto& context = *owner.attached;
    std::atomic<int> callbacks{0}, lateCallbacks{0};
    std::atomic<bool> modelsDone{false};

    // The script thread makes models bound to a parameter and lets them go, while this (the
    // message) thread changes the parameter, which calls the bindings here.
    container->post (
        [&]
        {
            auto* isolate = v8::Isolate::GetCurrent();

            for (int round = 0; round < 3000; ++round)
            {
                auto tornDown = std::make_shared<std::atomic<bool>> (false);
                TestModel model (isolate, "box", "m" + std::to_string (round));
                model.bindProperty ("visible", "instrument.pan");
                model.bindProperties ({"visible"},
                                      [tornDown, &callbacks, &lateCallbacks] (UiModelBase&)
                                      {
                                          ++callbacks;

                                          if (tornDown->load())
                                              ++lateCallbacks;
                                      });
                model.beginTeardown();
                tornDown->store (true);
            }

            modelsDone = true;
        });

    for (int change = 0; !modelsDone && change < 1000000; ++change)
        context.setParameterValue (bipolar, (double)(change % 2));

    EXPECT_TRUE (OndrelEngine::testing::eventually ([&] { return modelsDone.load(); }));
    EXPECT_GE (callbacks, 3000) << "each registration's first call at least";
    EXPECT_EQ (lateCallbacks, 0);
}
