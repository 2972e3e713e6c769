// The models' shared script interface, run through the real script host: accessors, tree
// methods and their error texts, the bounded removal, named callbacks, and the rule that posted
// work reaches a model only while it lives.

#include "ui_test_models.h"

#include <ui/js_ui_wrapper.h>
#include <ui/ui_hierarchy.h>

#include <engine/edition.h>

#include <common/sv_test_support.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>

using namespace oeuitest;
using OndrelEngine::NodeContainer;
using OndrelEngine::testing::evaluate;
using OndrelEngine::testing::eventually;

namespace
{
/** Script helpers of every test: make (description) builds a test model, attempt (f) gives f's
    result as text or what it threw, with its type. */
const std::string prelude =
    "var make = d => OndrelEngine.UI.TestModel(d);"
    "var attempt = f => { try { return String(f()); } catch (e) { return typeof e + ': ' + e; } };"
    "'ready'";

// Every test has its own container and so its own script environment. The test body runs on the
// message thread while scripts run on the container's script thread. Hence evaluate waits without
// delivering messages, and run is for scripts that need the message thread to answer.
class UiModelBaseTest : public ::testing::Test
{
protected:
    // Runs before the first fixture object, and with it the first container, is constructed.
    static void SetUpTestSuite() { JSUiWrapper::installInScriptHost(); }

    // The prelude ends in the expression 'ready', so getting that text back shows that the helpers
    // before it were defined.
    void SetUp() override { ASSERT_EQ (evaluate (container, prelude), "ready"); }

    /** Runs the script while the message thread delivers its tasks (a removal waits for one). */
    std::string run (const std::string& source) { return evaluateDelivering (container, source); }

    /** The model a global of the script holds. */
    UiModelBase* modelNamed (const std::string& name)
    {
        // V8 values may be touched on the script thread alone, so the lookup happens there and
        // hands back a bare pointer. It stays usable as long as the script keeps the model
        // reachable.
        return onScriptThread (
            container,
            [name] (v8::Isolate* isolate)
            {
                auto context = isolate->GetCurrentContext();
                // A var at the top level of a script becomes a property of the global object,
                // which is why the tests declare with var the models they look up here.
                auto value =
                    context->Global()
                        ->Get (context, v8::String::NewFromUtf8 (isolate, name.c_str()).ToLocalChecked())
                        .ToLocalChecked();
                return UiModelBase::fromJs (value);
            });
    }

    NodeContainer container;
};

// The tail of the error texts for model a of the table below. A model without an id leaves a gap
// instead, as in "id:  of type: box" with two blanks.
const std::string suffix = " for control with id: p of type: box";
} // namespace

TEST_F (UiModelBaseTest, TheScriptInterfaceGivesWhatItShouldAndThrowsPlainStrings)
{
    struct Case
    {
        const char* name;
        // A body has to be one that eval can run; the value of its last expression is the result.
        const char* body; // runs with fresh models a (id "p", type "box"), b and c (no id)
        std::string expected;
    };

    const std::string oneObject = "string: Argument Error: Expected exactly 1 object argument" + suffix;
    const std::string twoObjects = "string: Argument Error: Expected exactly 2 object arguments" + suffix;
    // Covers appending a model to itself, to its own descendant and to a second parent. The text
    // names the model whose method was called, so the row with c.appendChild(a) shows c's empty id
    // and not p.
    const std::string invalid = "string: Argument Error: Invalid child" + suffix;
    // -1, and 1 with a single child, are integers and therefore reach the range check. 0.5 and the
    // text '0' are refused earlier, as arguments of the wrong kind.
    const std::string outOfBounds = "string: Argument Error: The index provided is out of bounds" + suffix;
    const std::string indexOrObject =
        "string: Argument Error: Expected exactly 1 Integer argument or 1 object argument" + suffix;
    const std::string listener =
        "string: TypeError: Setting a parameter change listeners requires a string argument (the "
        "name of the parameter) and the listener function." +
        suffix;

    // In the results join turns undefined into an empty text. The remove row reads
    // true,,1,true,0,false: b goes and has no parent, one child is left, index 0 removes c, none
    // is left, and removing b again gives false. Setters take nothing but the boolean true as
    // true, so visible = 1 gives false, whereas a description goes by truthiness, so enabled: 'x'
    // gives true. A taken id throws, yet the model has its parent afterwards.
    const Case cases[] = {
        {"defaults",
         "[a.visible, a.enabled, a.alpha, a.wantsKeyboardFocus, a.clickGrabsKeyboardFocus, a.alwaysOnTop, "
         "a.id, a.parent].join()",
         "true,true,1,false,false,false,p,"},
        {"a number id is no id", "'[' + make({id: 5}).id + ']'", "[]"},
        {"only the boolean true sets a flag",
         "var r = []; a.visible = 1; r.push(a.visible); a.enabled = 'yes'; r.push(a.enabled);"
         "a.alwaysOnTop = true; r.push(a.alwaysOnTop); r.join()",
         "false,false,true"},
        {"a description converts by truthiness and number",
         "var d = make({visible: 0, enabled: 'x', alpha: '0.5', clickGrabsKeyboardFocus: 1});"
         "[d.visible, d.enabled, d.alpha, d.clickGrabsKeyboardFocus].join()",
         "false,true,0.5,true"},
        {"alpha that is no number", "a.alpha = 'half'; a.alpha", "NaN"},
        {"append", "[a.appendChild(b), b.parent === a, a.children.length].join()", "true,true,1"},
        {"append without argument", "attempt(() => a.appendChild())", oneObject},
        {"append a plain object", "attempt(() => a.appendChild({}))", oneObject},
        {"append two", "attempt(() => a.appendChild(b, c))", oneObject},
        {"append itself", "attempt(() => a.appendChild(a)) + '|' + a.children.length", invalid + "|0"},
        {"append an ancestor",
         "a.appendChild(b); b.appendChild(c); attempt(() => c.appendChild(a)) + '|' + a.parent + '|' + "
         "c.children.length",
         "string: Argument Error: Invalid child for control with id:  of type: box|undefined|0"},
        {"append a child of another",
         "c.appendChild(b); attempt(() => a.appendChild(b)) + '|' + (b.parent === c) + '|' + "
         "a.children.length",
         invalid + "|true|0"},
        {"insert before",
         "a.appendChild(b); [a.insertBefore(c, b), a.children.map(m => m === c ? 'c' : 'b')].join()",
         "true,c,b"},
        {"insert before a stranger", "[a.insertBefore(b, c), b.parent, a.children.length].join()",
         "false,,0"},
        {"insert with one argument", "attempt(() => a.insertBefore(b))", twoObjects},
        {"insert before a number", "a.appendChild(b); attempt(() => a.insertBefore(c, 0))", twoObjects},
        {"insert a child's parent", "a.appendChild(b); attempt(() => b.insertBefore(a, c))",
         "string: Argument Error: Invalid child for control with id:  of type: box"},
        {"remove",
         "a.appendChild(b); a.appendChild(c); [a.removeChild(b), b.parent, a.children.length, "
         "a.removeChild(0), "
         "a.children.length, a.removeChild(b)].join()",
         "true,,1,true,0,false"},
        {"remove below zero", "attempt(() => a.removeChild(-1))", outOfBounds},
        {"remove past the end", "a.appendChild(b); attempt(() => a.removeChild(1))", outOfBounds},
        {"remove at a fraction", "a.appendChild(b); attempt(() => a.removeChild(0.5))", indexOrObject},
        {"remove a text", "attempt(() => a.removeChild('0'))", indexOrObject},
        {"remove without argument", "attempt(() => a.removeChild())", indexOrObject},
        {"on", "a.on('x', () => 1)", "true"},
        {"on without listener", "attempt(() => a.on('x'))", listener},
        {"on with an empty name", "attempt(() => a.on('', () => 1))", listener},
        {"on with a number name", "attempt(() => a.on(1, () => 1))", listener},
        {"on with a number listener", "attempt(() => a.on('x', 5))", listener},
        {"children is a new array each time",
         "a.appendChild(b); var k = a.children; k.push(c); [a.children !== a.children, "
         "a.children.length].join()",
         "true,1"},
        {"a taken id",
         "var x = make({id: 'taken'}), y = make({id: 'taken'}); a.appendChild(x);"
         "attempt(() => a.appendChild(y)) + '|' + (y.parent === a)",
         "string: Control with ID taken already exists|true"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The eval is a direct one inside the function, so the body sees the fresh a, b and c.
        // attempt puts typeof in front of what was thrown, and "string: " therefore shows a plain
        // string and not an Error object.
        EXPECT_EQ (
            run (std::string ("(function () { var a = make({type: 'box', id: 'p'}), b = make({type: 'box'}),"
                              " c = make({type: 'box'}); return attempt(() => eval(") +
                 quoted (c.body) + ")); })()"),
            c.expected);
    }
}

TEST_F (UiModelBaseTest, ARemovalThatTheMessageThreadDoesNotReachInTimeGivesFalseAndHappensLater)
{
    // Nothing asks for removal yet, so run is used just to set up the tree a with b and c.
    ASSERT_EQ (run ("var a = make({}), b = make({}), c = make({}); a.appendChild(b); a.appendChild(c); 'ok'"),
               "ok");

    // This thread is the message thread, and it waits for the script here without delivering.
    EXPECT_EQ (evaluate (container, "String(a.removeChild(b))"), "false");
    // b's removal is still waiting, so the list holds b and c and index 1 means c.
    EXPECT_EQ (evaluate (container, "String(a.removeChild(1))"), "true") << "an index names a child: true";
    EXPECT_EQ (evaluate (container, "[b.parent === a, a.children.length].join()"), "true,2");

    // Both waiting removals are carried out now, on this thread.
    svtest::deliverPendingMessages();
    // Two missing parents, no children and a successful append give ",,0,true".
    EXPECT_EQ (evaluate (container, "[b.parent, c.parent, a.children.length, a.appendChild(b)].join()"),
               ",,0,true")
        << "the removals came later, and the child can be appended again";
}

TEST_F (UiModelBaseTest, NamedCallbacksAreLookedUpWhenTheyRunAndTheirThrowsReachTheUncaughtHandler)
{
    // Both listeners are stored under plain names: focusLost throws, text records what it is
    // given.
    ASSERT_EQ (run ("var heard = [], caught = [];"
                    "OndrelEngine.registerUncaughtUIExceptionCallback(t => caught.push(t));"
                    "var a = make({}); a.on('focusLost', () => { throw 'boom'; }); a.on('text', t => "
                    "heard.push(t)); 'ok'"),
               "ok");
    auto* model = modelNamed ("a");
    ASSERT_NE (model, nullptr);

    // A property change reaches the listener stored under the property's name, with the new value
    // as its argument.
    model->onPropertyChanged ("text", "hello");
    model->postJsCallback ("focusLost");
    // No listener has this name. The later checks of heard and caught show that the call leaves no
    // trace in either.
    model->postJsCallback ("nobody");

    // A listener stored after the post but before the task runs is the one called.
    container.runScript ("a.on('late', v => heard.push('late ' + v))", "late.js");
    // The argument is handed to the listener, so heard gains 'late 7'.
    model->postJsCallback ("late", 7);

    // The callbacks run on the script thread some time after the posts, so the result is polled
    // for. The order in heard is the order of the posts.
    EXPECT_TRUE (eventually ([this] { return evaluate (container, "heard.join()") == "hello,late 7"; }))
        << evaluate (container, "heard.join()");
    EXPECT_TRUE (eventually ([this] { return evaluate (container, "caught.length") == "1"; }));
    // Searched for and not compared as a whole, since the handler may be given more text around
    // the thrown value.
    EXPECT_NE (evaluate (container, "caught[0]").find ("boom"), std::string::npos);
}

TEST_F (UiModelBaseTest, PostedWorkReachesAModelOnlyWhileItLives)
{
    ASSERT_EQ (run ("var kept = make({}), dropped = make({}); 'ok'"), "ok");
    auto* kept = modelNamed ("kept");
    auto* dropped = modelNamed ("dropped");
    ASSERT_NE (dropped, nullptr);

    // Atomic because one of the tasks is meant for the script thread while the others are meant
    // for this one.
    std::atomic<int> keptRuns{0}, droppedRuns{0};
    // These two tasks stay queued, as this thread delivers nothing until the dropped model has
    // been collected.
    kept->postToMessageThread ([&keptRuns] (UiModelBase&) { ++keptRuns; });
    dropped->postToMessageThread ([&droppedRuns] (UiModelBase&) { ++droppedRuns; });
    // Taken while the model lives. It may still be asked after the collection, unlike the bare
    // pointer.
    auto reference = dropped->getReference();

    // Collected on the script thread while this (the message) thread delivers nothing; the
    // script-thread task is queued behind the collection, so it finds the model gone too.
    const int aliveBefore = ScriptTestModel::numAlive;
    auto collected = std::make_shared<std::promise<void>>();
    // Holds the script thread inside the task below until the second task is queued behind it.
    // Without this the model could be collected before postToScriptThread is called on it, and
    // that call would go through a dangling pointer.
    auto gate = std::make_shared<std::promise<void>>();
    container.post (
        [collected, opened = gate->get_future().share()]
        {
            opened.wait();
            auto* isolate = v8::Isolate::GetCurrent();
            // The task makes local handles outside any script call, so it needs a scope of its own
            // for them.
            const v8::HandleScope scope (isolate);
            auto context = isolate->GetCurrentContext();
            // Overwriting the global takes away the script's hold on the model, which makes it
            // collectable.
            context->Global()
                ->Set (context, v8::String::NewFromUtf8Literal (isolate, "dropped"), v8::Null (isolate))
                .Check();
            // Asks V8 for a full collection at once instead of waiting for memory to run short.
            isolate->LowMemoryNotification();
            collected->set_value();
        });
    // The closed gate guarantees that dropped is still valid here; once the gate opens it must not
    // be dereferenced again.
    dropped->postToScriptThread ([&droppedRuns] (UiModelBase&) { ++droppedRuns; });
    gate->set_value();
    collected->get_future().wait();
    // The script lets go of just this one model, so a lower count means that it went.
    ASSERT_LT (ScriptTestModel::numAlive, aliveBefore) << "the dropped model was collected";
    ASSERT_FALSE (reference.isAlive());

    svtest::deliverPendingMessages();
    // A round trip through the script thread: tasks run there in order, so the one queued for the
    // dropped model has had its turn before the counters are read.
    evaluate (container, "0");
    EXPECT_EQ (keptRuns, 1);
    EXPECT_EQ (droppedRuns, 0);
    // use tells by its result whether the model was there, so a caller learns that its function
    // did not run.
    EXPECT_FALSE (reference.use ([] (UiModelBase&) {}));
    EXPECT_TRUE (kept->getReference().use ([] (UiModelBase&) {}));
}

TEST_F (UiModelBaseTest, VisibilityChangesBuildAndDeleteControlsAtTheirPlace)
{
    // Lives on this test's stack and ends before the container does, so the window model must let
    // go of it at the end.
    juce::Component editor;
    editor.setVisible (true);

    // The models are created in the isolate, so the YAML is loaded on the script thread; the
    // building of controls afterwards happens on this one.
    auto* window = onScriptThread (
        container,
        [] (v8::Isolate* isolate) -> UiModelBase*
        {
            auto* wrapper = JSUiWrapper::forIsolate (isolate);
            wrapper->loadFromYaml (YAML::Load ("{test_model: ~, id: w, children: [{test_model: ~, id: k1},"
                                               " {test_model: ~, id: k2, alpha: 0.25}]}"),
                                   nullptr);

            // As the window model's own constructor does.
            if (auto* root = wrapper->getWindowModel())
                JSUiWrapper::registerModel (isolate, *root);

            return wrapper->getWindowModel();
        });
    ASSERT_NE (window, nullptr);
    window->setControl (&editor);
    ASSERT_TRUE (UiHierarchy::applyToChildren (*window, editor));

    // Lists the controls in child order, each id followed by a blank, with (off) after one that is
    // disabled.
    const auto shown = [&editor]
    {
        std::string ids;

        for (auto* child : editor.getChildren())
            if (auto* control = dynamic_cast<TestControl*> (child))
                ids += control->model.getId() + (control->isEnabled() ? "" : "(off)") + " ";

        return ids;
    };

    EXPECT_EQ (shown(), "k1 k2 ");
    // JUCE keeps a component's alpha in eight bits: 0.25 becomes 64 / 255, about 0.251, hence the
    // tolerance of one step.
    EXPECT_NEAR (editor.getChildComponent (1)->getAlpha(), 0.25, 1.0 / 255)
        << "a new control applies the common properties";

    run ("var k1 = OndrelEngine.UI.getControlById('k1'); k1.visible = false; 'ok'");
    // The setter's effect on the controls comes through the message queue, so the order is checked
    // after delivery.
    svtest::deliverPendingMessages();
    EXPECT_EQ (shown(), "k2 ");

    // k1 has no control while enabled is changed. The value is kept in the model and shows up when
    // the control is built again.
    run ("k1.enabled = false; k1.visible = true; 'ok'");
    svtest::deliverPendingMessages();
    EXPECT_EQ (shown(), "k1(off) k2 ") << "rebuilt from the model's state, at its place among its siblings";

    // k3 goes in front of k2 in the model list, and its control must land at index 1, between k1
    // and k2, not at the end.
    EXPECT_EQ (run ("var k2 = OndrelEngine.UI.getControlById('k2'), w = k2.parent;"
                    "String(w.insertBefore(make({id: 'k3'}), k2))"),
               "true");
    svtest::deliverPendingMessages();
    EXPECT_EQ (shown(), "k1(off) k3 k2 ");

    // The id is free again as soon as the removal has answered, so looking it up gives undefined.
    EXPECT_EQ (run ("[w.removeChild(k1), String(OndrelEngine.UI.getControlById('k1'))].join()"),
               "true,undefined");
    EXPECT_EQ (shown(), "k3 k2 ") << "the removal deleted the control before it answered";

    // The window's control is the editor, which its host owns: hiding the window deletes nothing.
    run ("w.visible = false; 'ok'");
    svtest::deliverPendingMessages();
    EXPECT_EQ (window->getControl(), &editor);
    EXPECT_EQ (shown(), "k3 k2 ");

    // Backwards, because each deletion takes a child out of the list. Every child left here is a
    // model's control, so no type check is needed.
    for (int index = editor.getNumChildComponents(); --index >= 0;)
        UiHierarchy::deleteControl (editor.getChildComponent (index));

    // The window model lives on in the container after editor is gone and must not keep its
    // address.
    window->setControl (nullptr);
}

namespace
{
/** A test model whose script class has a method that fails in C++, as a reader meeting a YAML
    value of the wrong form does. */
class FailingModel : public ScriptTestModel
{
public:
    using ScriptTestModel::ScriptTestModel;

    static void fail (const v8::FunctionCallbackInfo<v8::Value>& info)
    {
        // The text node is no integer, so yaml-cpp throws inside the guarded function. The guard
        // has to turn that into a script exception, because a C++ exception must not pass through
        // V8's frames.
        UiModelBase::guardCallback (info, [] { juce::ignoreUnused (YAML::Load ("text").as<int>()); });
    }

    // Initialising this static member enters the class during the program's static initialisation,
    // before a test can install the script interface.
    static inline const bool added = ScriptModelClass<FailingModel>::add (
        "FailingModel", "test_failing_model",
        [] (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type)
        {
            // Set on the prototype, so every object of the class finds the method.
            type->PrototypeTemplate()->Set (isolate, "fail",
                                            v8::FunctionTemplate::New (isolate, &FailingModel::fail));
        });
};
} // namespace

TEST_F (UiModelBaseTest, ACppExceptionInANativeCallbackReachesTheScriptAsTheModelsError)
{
    const auto thrown = run ("attempt(() => OndrelEngine.UI.FailingModel({type: 'box', id: 'f'}).fail())");
    // rfind with position 0 looks at the start alone, so 0 means that the text begins with
    // "string: ", that is, a plain string was thrown.
    EXPECT_EQ (thrown.rfind ("string: ", 0), 0u) << thrown;
    // yaml-cpp may put more text in front of "bad conversion", so just the end with the model's id
    // and type is looked for.
    EXPECT_NE (thrown.find ("bad conversion for control with id: f of type: box"), std::string::npos)
        << thrown;
    // The exception must have left the script environment usable.
    EXPECT_EQ (run ("'still running'"), "still running");
}

TEST_F (UiModelBaseTest, TheYamlReaderTakesBooleansAsYamlDecodesThemAndKeepsWhatDoesNotDecode)
{
    struct Case
    {
        const char* name;
        const char* yaml;
        const char* expected; // visible, enabled, alpha, the two focus flags, always-on-top
    };

    // A value that does not decode leaves the default. visible: 0 therefore stays 1 here, whereas
    // the description {visible: 0} in a script gives false. The last row also tries a list and a
    // map where a boolean belongs.
    const Case cases[] = {
        {"defaults", "{test_model: ~}", "1 1 1 0 0 0"},
        {"the spellings of yaml",
         "{test_model: ~, visible: no, enabled: Off, alpha: 0.5, wants_keyboard_focus: Y,"
         " click_grabs_keyboard_focus: TRUE, always_on_top: on}",
         "0 0 0.5 1 1 1"},
        {"what does not decode",
         "{test_model: ~, visible: 0, enabled: maybe, alpha: half, wants_keyboard_focus: [true],"
         " click_grabs_keyboard_focus: {a: 1}}",
         "1 1 1 0 0 0"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The lambda that runs on the script thread takes its own copy of this string.
        const std::string yaml = c.yaml;
        EXPECT_EQ (onScriptThread (container,
                                   [yaml] (v8::Isolate* isolate) -> std::string
                                   {
                                       auto* model = ControlTypeRegistry::create ("test_model", isolate,
                                                                                  YAML::Load (yaml));

                                       if (model == nullptr)
                                           return "no model";

                                       // The flags print as 0 or 1 and alpha in its shortest form,
                                       // so the second row gives "0 0 0.5 1 1 1".
                                       return juce::String::formatted (
                                                  "%d %d %g %d %d %d", model->isVisible(), model->isEnabled(),
                                                  model->getAlpha(), model->getWantsKeyboardFocus(),
                                                  model->getClickGrabsKeyboardFocus(), model->isAlwaysOnTop())
                                           .toStdString();
                                   }),
                   c.expected);
    }
}

TEST (UiModelBasePlayEditionTest, RemovesAChildAtOnceAndHasNoAlwaysOnTop)
{
    // Without the fixture there is no suite setup, so the test installs the interface itself.
    JSUiWrapper::installInScriptHost();

    struct PlayEdition
    {
        // Setting and restoring by scope puts the drum edition back even when an ASSERT leaves the
        // test early. The object is declared before the container, so the container starts and
        // ends within the play edition.
        PlayEdition() { OndrelEngine::setEdition (OndrelEngine::Edition::play); }
        ~PlayEdition() { OndrelEngine::setEdition (OndrelEngine::Edition::drum); }
    } playEdition;

    NodeContainer container;
    ASSERT_EQ (evaluate (container, prelude), "ready");

    // This (the message) thread delivers nothing meanwhile: the removal does not wait for it.
    EXPECT_EQ (evaluate (container,
                         "var a = make({alwaysOnTop: true}), b = make({}); a.appendChild(b);"
                         "['alwaysOnTop' in a, a.removeChild(b), b.parent, a.children.length].join()"),
               "false,true,,0");
    svtest::deliverPendingMessages();
    // b has no parent after the removal and may be appended again.
    EXPECT_EQ (evaluate (container, "String(a.appendChild(b))"), "true");
}

// A script engine that is disposed of collects nothing more: the models a script still holds when
// its environment ends (a tree, detached ones, one its script held on to) are deleted with it, so
// that a host that opens and closes the instrument again and again keeps its memory.
TEST (UiModelBaseLifetime, TheModelsStillAliveGoWithTheirScriptEnvironment)
{
    JSUiWrapper::installInScriptHost();
    // Models from elsewhere in the process may still count, so the test compares with this number
    // and not with zero.
    const auto before = UiModelBase::getNumLiveModels();

    // With several rounds, models left behind by one would raise the count that the next one
    // checks. The ids repeat as well, and must be free in each new environment.
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        NodeContainer container;
        ASSERT_EQ (evaluate (container,
                             "var make = d => OndrelEngine.UI.TestModel(d);"
                             "var root = make({id: 'root'});"
                             "for (var i = 0; i < 5; ++i) { var c = make({}); root.appendChild(c);"
                             "    c.appendChild(make({id: 'leaf' + i})); }"
                             "var loose = [make({}), make({id: 'loose'})];"
                             "'made'"),
                   "made");
        // One root, five children, five leaves and two loose models make 13. The container ends
        // right after this check, at the close of the round.
        EXPECT_EQ (UiModelBase::getNumLiveModels(), before + 13);
    }

    EXPECT_EQ (UiModelBase::getNumLiveModels(), before);
}

TEST_F (UiModelBaseTest, ACallbackTheContainersStopCutsOffIsNoErrorOfTheScripts)
{
    // The endless loop can be ended from outside alone, so the callback is sure to be cut off and
    // not to finish.
    ASSERT_EQ (run ("var caught = [];"
                    "OndrelEngine.registerUncaughtUIExceptionCallback(t => caught.push(t));"
                    "var a = make({}); a.on('spin', () => { for (;;) {} }); 'ok'"),
               "ok");
    auto* model = modelNamed ("a");
    ASSERT_NE (model, nullptr);

    // The script thread takes its tasks in order: once the first has run, the callback runs
    // next (or the stop, coming first, leaves nothing to tell either).
    std::atomic<bool> reachedSpin{false};
    // Marks the moment just before the callback's turn, since the callback itself has no way to
    // report that it started.
    container.post ([&] { reachedSpin = true; });
    model->postJsCallback ("spin");
    ASSERT_TRUE (eventually ([&] { return reachedSpin.load(); }));

    ::testing::internal::CaptureStderr();
    // The limit bounds the wait for the script thread; true means that the container stopped
    // within it.
    EXPECT_TRUE (container.stop (std::chrono::minutes (2)));
    const auto told = ::testing::internal::GetCapturedStderr();

    // After the stop no script can be asked what caught holds, so the check looks at what was
    // written to stderr during it.
    EXPECT_EQ (told, "") << "a stopped callback was described as the script's error";
}
