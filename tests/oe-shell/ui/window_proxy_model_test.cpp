// The window model through the real script host: the root "window" of a description and the
// values it gives, the loader's texts, the "Window" class as scripts meet it, the editor's link
// (notifications posted one each, reading the model when they run, none once the model went), and
// the scale the editor writes back into a bound value and the script's "uiScale" callback.

#include "ui_test_models.h"

#include <common/sv_message_pump.h>
#include <oe-shell/scripting/script_test_support.h>
#include <ui/control_type_registry.h>
#include <ui/js_ui_wrapper.h>
#include <ui/window_proxy_model.h>

#include <engine/edition.h>

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

// A namespace of its own: the folder's test files compile as one unit.
namespace windowmodeltest
{
using OndrelEngine::NodeContainer;
using OndrelEngine::testing::evaluate;

using oeuitest::quoted;

std::string loading (const std::string& yaml)
{
    return "try { String(OndrelEngine.UI.loadUIfromYAML(" + quoted (yaml) +
           ")) } catch (e) { typeof e + ': ' + e }";
}

/** The five values of the window a script reaches under the name. */
std::string readWindow (const std::string& window)
{
    return "(w => [w.width, w.height, w.uiScale, w.uiScaleMin, w.uiScaleMax].join())(" + window + ")";
}

const std::string mainWindow = "OndrelEngine.UI.getControlById('main')";

/** A control type of the tests' own, which makes no model: a window node naming it names two. */
const auto boxType = ControlTypeRegistry::registerType (
    "test_window_box", [] (v8::Isolate*, const YAML::Node&) { return static_cast<UiModelBase*> (nullptr); });

/** Runs a native function on the container's script thread and gives its answer. The message
    thread is not run meanwhile, so what the script posts to it waits for the test. */
template <typename Function> auto onScriptThread (NodeContainer& container, Function function)
{
    auto answer = oeuitest::postToScriptThread (container, function);
    EXPECT_EQ (answer.wait_for (std::chrono::seconds (60)), std::future_status::ready);
    return answer.get();
}

/** The window model that a script expression gives, or null. */
WindowProxyModel* windowFrom (NodeContainer& container, const std::string& expression)
{
    return onScriptThread (
        container,
        [expression] (v8::Isolate* isolate) -> WindowProxyModel*
        {
            auto context = isolate->GetCurrentContext();
            v8::Local<v8::Script> script;
            v8::Local<v8::Value> value;

            if (!v8::Script::Compile (context,
                                      v8::String::NewFromUtf8 (isolate, expression.c_str()).ToLocalChecked())
                     .ToLocal (&script) ||
                !script->Run (context).ToLocal (&value))
                return nullptr;

            return dynamic_cast<WindowProxyModel*> (UiModelBase::fromJs (value));
        });
}

void collectGarbage (NodeContainer& container)
{
    onScriptThread (container,
                    [] (v8::Isolate* isolate)
                    {
                        for (int pass = 0; pass < 4; ++pass)
                            isolate->LowMemoryNotification();

                        return true;
                    });
}

/** Runs the message loop until what was posted to it so far is handled: its queue delivers in
    order, so a call posted now runs after it. */
void settle()
{
    auto handled = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([handled] { *handled = true; });
    EXPECT_TRUE (svtest::pumpMessagesUntil ([handled] { return *handled; }));
}

/** An editor's link as the tests see it: what the window held each time it was told. */
struct WindowLog : WindowProxyModel::Listener
{
    explicit WindowLog (WindowProxyModel& windowToWatch) : window (windowToWatch) {}

    void windowChanged() override
    {
        heard.push_back (std::to_string (window.getWidth()) + "x" + std::to_string (window.getHeight()) +
                         "@" + juce::String (window.getUiScale()).toStdString());
    }

    void windowModelGoing() override { heard.push_back ("going"); }

    WindowProxyModel& window;
    std::vector<std::string> heard;
};

class WindowProxyModelTest : public oeuitest::ScriptHostTest
{
};

TEST_F (WindowProxyModelTest, TheWindowNodeGivesTheWindowItsValues)
{
    const struct
    {
        const char* keys; // under "window:", beside "id: main"
        const char* expected;
    } cases[]{
        {"", "640,480,1,1,1"},
        {"width: 800\n  height: 600\n  ui_scale: 1.5\n  ui_scale_min: 0.5\n  ui_scale_max: 2",
         "800,600,1.5,0.5,2"},
        {"width: -3\n  height: +12", "-3,12,1,1,1"},
        // A size that is not wholly a 32-bit integer keeps the default.
        {"width: 800.5", "640,480,1,1,1"},
        {"width: wide\n  height: [1, 2]", "640,480,1,1,1"},
        {"width: 4294967296\n  height: 0x20", "640,480,1,1,1"},
        {"width: 800px\n  height: ''", "640,480,1,1,1"},
        // A scale that reads as no number keeps the default; any number is stored as it is.
        {"ui_scale: big\n  ui_scale_min: {a: 1}", "640,480,1,1,1"},
        {"ui_scale: 0\n  ui_scale_min: -1\n  ui_scale_max: 1e1", "640,480,0,-1,10"},
        {"ui_scale: .inf\n  ui_scale_min: .nan", "640,480,Infinity,NaN,1"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.keys);
        ASSERT_EQ (evaluate (container, loading (std::string ("window:\n  id: main\n  ") + c.keys)), "true");
        EXPECT_EQ (evaluate (container, readWindow (mainWindow)), c.expected);
    }

    // A window without any key, also without a value, is the default window.
    for (const auto* description : {"window:", "window: {}", "window: ~\nother: 1"})
    {
        SCOPED_TRACE (description);
        ASSERT_EQ (evaluate (container, loading (description)), "true");
        EXPECT_EQ (onScriptThread (container,
                                   [] (v8::Isolate* isolate)
                                   {
                                       auto* window = dynamic_cast<WindowProxyModel*> (
                                           JSUiWrapper::forIsolate (isolate)->getWindowModel());
                                       return window == nullptr
                                                  ? std::string ("none")
                                                  : window->getType() + " " +
                                                        std::to_string (window->getWidth()) + "x" +
                                                        std::to_string (window->getHeight());
                                   }),
                   "windowproxy 640x480");
    }
}

TEST_F (WindowProxyModelTest, TheLoaderBuildsTheRootWindowOrSaysWhyNot)
{
    ASSERT_EQ (evaluate (container, loading ("window:\n  id: main\n  width: 700")), "true");
    EXPECT_EQ (evaluate (container, "[typeof OndrelEngine.UI.Window, typeof Window, " + mainWindow +
                                        ".constructor.name, typeof " + mainWindow + ".on].join()"),
               "undefined,undefined,Window,function");

    // A script-made window holds its id, so a description's window of that id is no window.
    ASSERT_EQ (evaluate (container,
                         "globalThis.spare = new (" + mainWindow + ".constructor)({id: 'taken'}); 'made'"),
               "made");

    const struct
    {
        const char* name;
        const char* yaml;
        const char* expected;
    } cases[]{
        {"no window", "button: ~\nid: main", "string: Loading UI failed: No window"},
        {"a window that is no map", "window: 5", "string: Malformed YAML, not a map at line 1, column 9"},
        {"a description that is no map", "- window", "string: Malformed YAML, not a map at line 1, column 1"},
        {"a window of a taken id", "window:\n  id: taken", "string: Control with ID taken already exists"},
        {"a window that names another type too", "window:\n  test_window_box: ~",
         "string: Failed to create control from YAML Node: test_window_box: ~\nwindowproxy: ~"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (evaluate (container, loading (c.yaml)), c.expected);
    }

    // Without a window the old one stays; a window that fails leaves none, and the script host
    // goes on.
    EXPECT_EQ (evaluate (container, loading ("button: ~")), "string: Loading UI failed: No window");
    EXPECT_EQ (onScriptThread (container, [] (v8::Isolate* isolate)
                               { return JSUiWrapper::forIsolate (isolate)->getWindowModel() == nullptr; }),
               true);
    EXPECT_EQ (evaluate (container, "typeof " + mainWindow + " + ' ' + spare.width"), "undefined 640");
    EXPECT_EQ (evaluate (container, loading ("window:\n  id: main")), "true");
    EXPECT_EQ (evaluate (container, mainWindow + ".width"), "640");
}

TEST_F (WindowProxyModelTest, ConstructingAWindowThrowsItsTextsAsStrings)
{
    ASSERT_EQ (evaluate (container, loading ("window:\n  id: main")), "true");

    const struct
    {
        const char* construction; // W is the window's class
        const char* expected;
    } cases[]{
        {"new W()", "string: Argument Error: Expected exactly 1 Object arguments"},
        {"new W({}, {})", "string: Argument Error: Expected exactly 1 Object arguments"},
        {"W({})", "string: Argument Error: Expected exactly 1 Object arguments"},
        {"new W(5)", "string: Type Error: Expected exactly 1 Object argument"},
        {"new W('window')", "string: Type Error: Expected exactly 1 Object argument"},
        {"new W({id: 'main'})", "string: Control with ID main already exists"},
        {"new W({id: 'other'}).width", "640"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.construction);
        EXPECT_EQ (evaluate (container, "{ const W = " + mainWindow + ".constructor; try { String(" +
                                            c.construction + ") } catch (e) { typeof e + ': ' + e } }"),
                   c.expected);
    }
}

TEST_F (WindowProxyModelTest, AScriptsValuesAreStoredUncheckedAndEachPostsOneWindowChange)
{
    ASSERT_EQ (evaluate (container, loading ("window:\n  id: main\n  ui_scale_max: 2")), "true");
    auto* window = windowFrom (container, mainWindow);
    ASSERT_NE (window, nullptr);
    WindowLog log (*window);
    window->setWindowListener (&log);

    const struct
    {
        const char* assignment; // to w, the window
        const char* expected;
    } cases[]{
        {"w.width = 700.9", "700,480,1,1,2"},
        {"w.width = '701'", "701,480,1,1,2"},
        {"w.height = 'tall'", "701,0,1,1,2"},
        {"w.uiScale = 3", "701,0,3,1,2"},
        {"w.uiScale = -2", "701,0,-2,1,2"},
        {"w.uiScaleMin = '0.5'; w.uiScaleMax = null", "701,0,-2,0.5,0"},
        {"w.uiScale = {}", "701,0,NaN,0.5,0"},
    };

    size_t posted = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.assignment);
        EXPECT_EQ (evaluate (container, "{ const w = " + mainWindow + "; " + c.assignment + "; " +
                                            readWindow ("w") + " }"),
                   c.expected);

        // One change each, however many came before; each tells what the window holds when it runs.
        posted += std::string (c.assignment).find (';') != std::string::npos ? 2 : 1;
        EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return log.heard.size() == posted; }));
    }

    // Two changes in a row are two notifications, each reading the values as they are then.
    log.heard.clear();
    ASSERT_EQ (evaluate (container, "{ const w = " + mainWindow +
                                        "; w.width = 300; w.height = 200; w.uiScale = 1.5; 'set' }"),
               "set");
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return log.heard.size() == 3; }));
    EXPECT_EQ (log.heard, (std::vector<std::string>{"300x200@1.5", "300x200@1.5", "300x200@1.5"}));

    window->setWindowListener (nullptr);
}

TEST_F (WindowProxyModelTest, ANotificationDoesNothingOnceItsWindowIsGone)
{
    ASSERT_EQ (evaluate (container, loading ("window:\n  id: main")), "true");
    ASSERT_EQ (evaluate (container,
                         "globalThis.spare = new (" + mainWindow + ".constructor)({id: 'spare'}); 'made'"),
               "made");
    auto* spare = windowFrom (container, "spare");
    ASSERT_NE (spare, nullptr);
    WindowLog log (*spare);
    spare->setWindowListener (&log);

    // Posted while the window lives, run after it went: the message thread is not run meanwhile.
    ASSERT_EQ (evaluate (container, "spare.width = 10; spare = null; 'dropped'"), "dropped");
    collectGarbage (container);
    ASSERT_EQ (evaluate (container, "typeof OndrelEngine.UI.getControlById('spare')"), "undefined")
        << "the window was not collected";

    settle();
    EXPECT_TRUE (log.heard.empty());
}

TEST_F (WindowProxyModelTest, TheKeyboardFocusFlagsAreSetOutsideThePlayEdition)
{
    const auto edition = OndrelEngine::getEdition();

    for (const auto& [playEdition, expected] :
         {std::pair (false, "true,true"), std::pair (true, "false,false")})
    {
        SCOPED_TRACE (playEdition);
        OndrelEngine::setEdition (playEdition ? OndrelEngine::Edition::play : OndrelEngine::Edition::drum);
        ASSERT_EQ (evaluate (container, loading ("window:\n  id: main")), "true");
        EXPECT_EQ (evaluate (container, "(w => [w.wantsKeyboardFocus, w.clickGrabsKeyboardFocus].join())(" +
                                            mainWindow + ")"),
                   expected);
    }

    OndrelEngine::setEdition (edition);
}

TEST_F (WindowProxyModelTest, TheEditorsScaleReachesTheBoundValueAndTheScript)
{
    ASSERT_EQ (evaluate (container,
                         "_registerBinding('demo', 'scale', 1.5); _registerBinding('demo', 'width', 800);"
                         "globalThis.wrote = []; globalThis.heard = [];"
                         "_registerTriggerFunction({}, 'demo', 'scale', v => wrote.push(v)); 'ok'"),
               "ok");
    ASSERT_EQ (
        evaluate (container, loading ("window:\n  id: main\n  ui_scale&: demo.scale\n  width&: demo.width")),
        "true");
    ASSERT_EQ (
        evaluate (container, mainWindow + ".on('uiScale', s => heard.push(s)); " + readWindow (mainWindow)),
        "800,480,1.5,1,1")
        << "the bound values are read once at once";

    auto* window = windowFrom (container, mainWindow);
    ASSERT_NE (window, nullptr);
    WindowLog log (*window);
    window->setWindowListener (&log);

    // What the binding's registration posted.
    settle();
    log.heard.clear();

    // A script's own value goes nowhere else; a change of any bound value re-reads all five.
    EXPECT_EQ (evaluate (container, mainWindow + ".uiScale = 3; _updateBinding('demo', 'width', 900); " +
                                        readWindow (mainWindow)),
               "900,480,1.5,1,1");
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return log.heard.size() == 2; }));
    EXPECT_EQ (log.heard.back(), "900x480@1.5");

    // The editor's scale is written through the binding and handed to the script's callback,
    // which reads the scale when it runs.
    auto release = std::make_shared<std::promise<void>>();
    container.post ([waitFor = release->get_future().share()] { waitFor.wait(); });
    window->setUiScale (1.25);
    window->setUiScale (2.0);
    release->set_value();

    EXPECT_TRUE (OndrelEngine::testing::eventually (
        [this] { return evaluate (container, "heard.join() + ' ' + wrote.join()") == "2,2 1.25,2"; }));
    EXPECT_EQ (evaluate (container, readWindow (mainWindow)), "900,480,2,1,1");

    window->setWindowListener (nullptr);
}
} // namespace windowmodeltest
