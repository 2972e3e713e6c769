/*
 * Runs scripts against OndrelEngine.UI in real script environments and checks the control trees,
 * error texts and object lifetimes that result. A description passed to loadUIfromYAML reaches the
 * factories registered here, which build a constructor function and have it called for the node,
 * so that each box model ends up owned by a script object. The tests then look from both sides:
 * through script text given to evaluate, and through native functions run on the script thread
 * that read the window model. A counter of living box models, shared by all tests of the process,
 * shows what garbage collection has freed. The user interface is installed in the script host
 * before the suite makes its first container.
 */
#include "ui_test_models.h"

#include <oe-shell/scripting/script_test_support.h>
#include <ui/js_ui_wrapper.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>

using namespace oeuitest;
using OndrelEngine::NodeContainer;
using OndrelEngine::testing::evaluate;

namespace
{
// Atomic because models come and go on the script thread while the test thread reads the count.
std::atomic<int> scriptModelsAlive{0};

/** A control model class as the real ones are made: a constructor function whose callback makes
    the model from the description and ties it to the new object. The object also shows the id it
    was made with, for the scripts to check what they found. */
class BoxModel : public TestModel
{
public:
    BoxModel (v8::Local<v8::Object> description, v8::Isolate* isolateToUse)
        : TestModel (description, isolateToUse)
    {
        ++scriptModelsAlive;
    }

    ~BoxModel() override { --scriptModelsAlive; }

    // Needs an object as its first argument, since the cast does not convert other values. The id
    // is copied from that description, so madeWithId shows what the constructor was handed and not
    // what the model stored; without an id it is undefined.
    static void construct (const v8::FunctionCallbackInfo<v8::Value>& info)
    {
        auto* isolate = info.GetIsolate();
        auto context = isolate->GetCurrentContext();
        auto description = info[0].As<v8::Object>();
        auto* model = new BoxModel (description, isolate); // owned by its script object

        // From here on the model lives as long as its script object, and its destructor lowers the
        // counter once that object has been collected.
        model->wrap (info.This());
        info.This()
            ->Set (
                context, v8::String::NewFromUtf8Literal (isolate, "madeWithId"),
                description->Get (context, v8::String::NewFromUtf8Literal (isolate, "id")).ToLocalChecked())
            .Check();
    }

    // Throws before any model exists. The loader puts its own "Failed to create control" message
    // in place of this text, so "no model today" does not reach the calling script.
    static void refuse (const v8::FunctionCallbackInfo<v8::Value>& info)
    {
        info.GetIsolate()->ThrowException (
            v8::String::NewFromUtf8Literal (info.GetIsolate(), "no model today"));
    }
};

// Makes a new function template on every call, so nothing has to be kept per isolate. The common
// interface must be added before GetFunction, because a template may not be changed once a
// function has been made from it.
UiModelBase* makeWith (v8::FunctionCallback callback, v8::Isolate* isolate, const YAML::Node& node)
{
    auto type = v8::FunctionTemplate::New (isolate, callback);
    UiModelBase::initTemplate (isolate, type);
    return constructModelForNode (isolate, type->GetFunction (isolate->GetCurrentContext()).ToLocalChecked(),
                                  node);
}

// The constant exists so that the registration runs during static initialisation, before any test
// loads a description.
const auto boxType =
    ControlTypeRegistry::registerType ("test_script_box", [] (v8::Isolate* isolate, const YAML::Node& node)
                                       { return makeWith (&BoxModel::construct, isolate, node); });
const auto refusingType = ControlTypeRegistry::registerType (
    "test_script_refusing", [] (v8::Isolate* isolate, const YAML::Node& node)
    { return makeWith (&BoxModel::refuse, isolate, node); });

// Gives a script whose result is text either way: "true" for a successful load, or the type and
// text of what was thrown. The type tells a plain string from an Error object, which would begin
// with "object: ".
std::string loading (const std::string& yaml)
{
    return "try { String(OndrelEngine.UI.loadUIfromYAML(" + quoted (yaml) +
           ")) } catch (e) { typeof e + ': ' + e }";
}

/** A description whose root window holds the lines, indented below it. */
std::string inWindow (const std::string& lines)
{
    std::string yaml = "window:\n  ";

    // Every line break gains two spaces, which keeps the nesting inside the lines: "id:
    // main\nchildren:" becomes "window:\n  id: main\n  children:".
    for (const auto character : lines)
        yaml += character == '\n' ? std::string ("\n  ") : std::string (1, character);

    return yaml;
}

// The window itself is the third model; only "a" and "b" are boxes, so the counter rises by two
// for this tree.
const std::string threeBoxes = inWindow ("id: main\nchildren:\n"
                                         "  - {test_script_box: ~, id: a}\n"
                                         "  - {test_script_box: ~, id: b}");

class UiScriptTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { JSUiWrapper::installInScriptHost(); }
};
} // namespace

TEST_F (UiScriptTest, TheEngineObjectCarriesTheUserInterface)
{
    NodeContainer container;

    EXPECT_EQ (
        evaluate (container,
                  "typeof OndrelEngine.UI.loadUIfromYAML + ' ' + typeof OndrelEngine.UI.getControlById"),
        "function function");
    EXPECT_EQ (evaluate (container, "Object.getPrototypeOf(OndrelEngine.UI).constructor.name"),
               "UserInterface");
    // The class name is visible through the prototype, but the constructor is not a global that
    // scripts could call by name.
    EXPECT_EQ (evaluate (container, "typeof UserInterface"), "undefined");
}

TEST_F (UiScriptTest, ALoadedDescriptionsControlsAreFoundById)
{
    NodeContainer container;

    EXPECT_EQ (evaluate (container, loading (threeBoxes)), "true");
    // The comparison with === checks that repeated lookups give the same script object and not a
    // new wrapper. A missing id and a missing argument both give undefined without throwing.
    EXPECT_EQ (evaluate (container,
                         "const ui = OndrelEngine.UI;"
                         "[ui.getControlById('a').madeWithId, ui.getControlById('b').madeWithId,"
                         " ui.getControlById('a') === ui.getControlById('a'),"
                         " typeof ui.getControlById('missing'), typeof ui.getControlById()].join()"),
               "a,b,true,undefined,undefined");

    // The root is the window model, made from "type" and "id" only, as every factory does. Only
    // appended models are entered by id (the window proxy enters its own).
    EXPECT_EQ (onScriptThread (container,
                               [] (v8::Isolate* isolate)
                               {
                                   const auto* window = JSUiWrapper::forIsolate (isolate)->getWindowModel();
                                   return window->getType() + ":" + window->getId() + " with " +
                                          std::to_string (window->getChildren().size());
                               }),
               "windowproxy:main with 2");

    // The description a factory hands the constructor: the node's id as text, or empty.
    EXPECT_EQ (evaluate (container, loading (inWindow (
                                        "children:\n  - {test_script_box: ~, id: 5}\n"
                                        "  - {test_script_box: ~, id: {x: 1}}\n  - {test_script_box: ~}"))),
               "true");
    // The number 5 becomes the text "5", while a map and a missing id both become empty. Two boxes
    // with empty ids loaded together above, so an empty id does not count as taken.
    EXPECT_EQ (onScriptThread (container,
                               [] (v8::Isolate* isolate)
                               {
                                   std::string ids;

                                   for (auto* child :
                                        JSUiWrapper::forIsolate (isolate)->getWindowModel()->getChildren())
                                       ids += "[" + child->getType() + ":" + child->getId() + "]";

                                   return ids;
                               }),
               "[test_script_box:5][test_script_box:][test_script_box:]");
}

TEST_F (UiScriptTest, TheScriptSeesTheLoadersFailuresAsPlainStrings)
{
    struct Case
    {
        const char* name;
        std::string script;
        std::string expected;
    };

    const Case cases[] = {
        {"a taken id",
         loading (inWindow ("children:\n  - {test_script_box: ~, id: a}\n  - {test_script_box: ~, id: a}")),
         "string: Control with ID a already exists"},
        {"an unknown type", loading (inWindow ("children:\n  - {mystery: ~}")),
         "string: Failed to create control from YAML Node: {mystery: ~}"},
        {"a constructor that throws", loading (inWindow ("children:\n  - {test_script_refusing: ~, id: r}")),
         "string: Failed to create control from YAML Node: {test_script_refusing: ~, id: r}"},
        {"a description that is no map", loading ("- test_script_box\n- test_script_box"),
         "string: Malformed YAML, not a map at line 1, column 1"},
        {"an empty description", loading (""), "string: Malformed YAML, not a map"},
        {"text that is no YAML", loading ("test_script_box: [1, 2"),
         "string: Malformed YAML, end of sequence flow not found at line 1, column 1"},
        {"no argument", "try { OndrelEngine.UI.loadUIfromYAML() } catch (e) { typeof e + ': ' + e }",
         "string: loadUIfromYAML failed: Expected exactly 1 string argument (the YAML description)"},
        {"a number", "try { OndrelEngine.UI.loadUIfromYAML(5) } catch (e) { typeof e + ': ' + e }",
         "string: loadUIfromYAML failed: Expected exactly 1 string argument (the YAML description)"},
    };

    // All cases share one environment, so each also checks that the failures before it left the
    // loader usable.
    NodeContainer container;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (evaluate (container, c.script), c.expected);
    }

    // The model with the taken id was appended all the same, and each failure was thrown once.
    EXPECT_EQ (evaluate (container, loading (inWindow (
                                        "children:\n  - {test_script_box: ~, id: a}\n"
                                        "  - {test_script_box: ~, id: a}\n  - {test_script_box: ~, id: c}"))),
               "string: Control with ID a already exists");
    // The count of three includes the box after the duplicate, so a taken id does not end the
    // loading: the rest of the tree is built and the error still reaches the script.
    EXPECT_EQ (onScriptThread (
                   container, [] (v8::Isolate* isolate)
                   { return JSUiWrapper::forIsolate (isolate)->getWindowModel()->getChildren().size(); }),
               3u);
    EXPECT_EQ (evaluate (container, "OndrelEngine.UI.getControlById('c').madeWithId"), "c");

    // A new description replaces the old one with its ids, whenever the old models are collected.
    EXPECT_EQ (evaluate (container, loading (threeBoxes)), "true");
    EXPECT_EQ (evaluate (container, "typeof OndrelEngine.UI.getControlById('c')"), "undefined");
}

TEST_F (UiScriptTest, TheWindowKeepsItsTreeAliveAndAReplacedTreeIsCollected)
{
    NodeContainer container;
    const auto collectGarbage = [&container]
    {
        onScriptThread (container,
                        [] (v8::Isolate* isolate)
                        {
                            // One pass may not be enough: an object that is freed can be what kept
                            // others alive, and those go in a later pass.
                            for (int pass = 0; pass < 4; ++pass)
                                isolate->LowMemoryNotification();

                            // onScriptThread hands the function's result to a promise, so the
                            // function has to return some value.
                            return true;
                        });
    };

    // Models of environments that went before were never collected: the script engine frees no
    // objects when it goes.
    collectGarbage();
    // The counter covers the whole process, so the checks below compare with this baseline. With 4
    // left over from earlier tests they would expect 6, then 5.
    const auto aliveBefore = scriptModelsAlive.load();

    ASSERT_EQ (evaluate (container, loading (threeBoxes)), "true");
    collectGarbage();
    EXPECT_EQ (scriptModelsAlive.load(), aliveBefore + 2) << "the two boxes below the window";
    EXPECT_EQ (evaluate (container, "OndrelEngine.UI.getControlById('b').madeWithId"), "b");

    // A new description replaces the window: the old tree goes, and its ids with it.
    ASSERT_EQ (evaluate (container, loading (inWindow ("children:\n  - {test_script_box: ~, id: z}"))),
               "true");
    collectGarbage();
    // Both old boxes must be gone and only "z" added; a count of three above the baseline would
    // mean that the replaced tree was still held.
    EXPECT_EQ (scriptModelsAlive.load(), aliveBefore + 1);
    EXPECT_EQ (evaluate (container, "typeof OndrelEngine.UI.getControlById('b')"), "undefined");
    EXPECT_EQ (evaluate (container, "OndrelEngine.UI.getControlById('z').madeWithId"), "z");
}

TEST_F (UiScriptTest, EachEnvironmentHasItsOwnUserInterfaceUntilItGoes)
{
    auto first = std::make_unique<NodeContainer>();
    NodeContainer second;

    ASSERT_EQ (evaluate (*first, loading (inWindow ("children:\n  - {test_script_box: ~, id: only_first}"))),
               "true");
    EXPECT_EQ (evaluate (second, "typeof OndrelEngine.UI.getControlById('only_first')"), "undefined");
    // The same id loads here without a clash, so ids are kept per environment.
    EXPECT_EQ (evaluate (second, loading (inWindow ("children:\n  - {test_script_box: ~, id: only_first}"))),
               "true");

    // The address is fetched while the environment runs, because it is needed for the lookup after
    // the stop.
    auto* firstIsolate = onScriptThread (*first, [] (v8::Isolate* isolate) { return isolate; });
    ASSERT_NE (JSUiWrapper::forIsolate (firstIsolate), nullptr);

    // An assertion, as the next check means nothing while the first environment still runs.
    ASSERT_TRUE (first->stop());
    EXPECT_EQ (JSUiWrapper::forIsolate (firstIsolate), nullptr);
    // Stopping one environment must leave the other's models and ids in place.
    EXPECT_EQ (evaluate (second, "OndrelEngine.UI.getControlById('only_first').madeWithId"), "only_first");
}
