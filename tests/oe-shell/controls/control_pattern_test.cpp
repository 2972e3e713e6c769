// The control pattern through a small real control (sample_control.h): its script class and
// factories, its readers, its notifications and the teardown of its component, run through the
// real script host.

#include "every_mixin_control.h"
#include "sample_control.h"

#include "../ui/ui_test_models.h"

#include <controls/builtin_controls.h>

#include <engine/edition.h>

#include <common/sv_message_pump.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using oecontrolstest::JSEveryMixinControl;
using oecontrolstest::JSEveryMixinModel;
using oecontrolstest::JSSampleChildModel;
using oecontrolstest::JSSampleControl;
using oecontrolstest::JSSampleModel;
using OndrelEngine::testing::evaluate;

namespace
{
// Each test drives one script host through the container kept by the base fixture. Tests that
// count deliveries must choose their helper with care: run lets message-thread tasks through while
// the script works, whereas runQuietly leaves them queued until deliverPosted or another pumping
// call lets them out.
class ControlPatternTest : public oeuitest::ScriptHostTest
{
protected:
    /** Runs the script and gives its completion value ("threw: …" for an exception). */
    std::string run (const std::string& source) { return oeuitest::evaluateDelivering (container, source); }

    /** Runs the script without delivering the message thread's tasks meanwhile (a burst of
        posts piles up until the test pumps). */
    std::string runQuietly (const std::string& source) { return evaluate (container, source); }

    /** Delivers every message-thread task posted so far. */
    static void deliverPosted()
    {
        // The marker is posted behind the tasks already waiting, so once it has run they have run
        // too. A task posted by one of those tasks may land behind the marker and is not waited
        // for. The flag is shared with the lambda because the wait can give up first, and the
        // marker would then run after this function has returned.
        auto delivered = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([delivered] { *delivered = true; });
        // ASSERT_TRUE leaves only this helper when it fails. The calling test goes on and fails
        // again at its own checks.
        ASSERT_TRUE (svtest::pumpMessagesUntil ([delivered] { return delivered->load(); }));
    }

    /** Makes a sample control from the options and keeps it as the global "box". */
    JSSampleModel* makeBox (const std::string& options = "{}")
    {
        // EXPECT is used because the ASSERT macros return without a value and so do not compile in
        // a function that returns one. Callers therefore check the returned pointer themselves
        // before they use it.
        EXPECT_EQ (run ("globalThis.box = OndrelEngine.UI.SampleControl(" + options + "); 'ok'"), "ok");
        return oeuitest::box<JSSampleModel> (container);
    }

    /** Puts the class's constructor into the global "SampleControl" (the class is reached
        through its objects, as scripts reach it). */
    void exposeClass()
    {
        // This makes one throwaway sample control to get at its constructor, so a test that
        // compares model counts has to call it before it takes its starting count.
        ASSERT_EQ (run ("globalThis.SampleControl = OndrelEngine.UI.SampleControl({}).constructor; 'ok'"),
                   "ok");
    }
};
} // namespace

//==============================================================================
TEST_F (ControlPatternTest, WrongConstructorCallsThrowTheirTextAndMakeNoModel)
{
    exposeClass();
    // Taken after exposeClass, whose own object would otherwise show up as a difference at the end
    // of the test.
    const auto before = JSSampleModel::numMade.load();

    struct Case
    {
        const char* call;
        const char* error;
    };

    // The constructor and the factory word their refusals differently. The constructor reports a
    // wrong number of arguments, and also a call without new, as an Argument Error, even when the
    // one argument is a proper object. A single argument of the wrong type is a Type Error. The
    // factory gives the Type Error even when it gets no argument at all.
    const Case cases[] = {
        {"new SampleControl()", "Argument Error: Expected exactly 1 Object arguments"},
        {"new SampleControl({}, {})", "Argument Error: Expected exactly 1 Object arguments"},
        {"SampleControl({})", "Argument Error: Expected exactly 1 Object arguments"},
        {"new SampleControl(5)", "Type Error: Expected exactly 1 Object argument"},
        {"new SampleControl('text')", "Type Error: Expected exactly 1 Object argument"},
        {"OndrelEngine.UI.SampleControl()", "Type Error: Expected exactly 1 Object argument"},
        {"OndrelEngine.UI.SampleControl(5)", "Type Error: Expected exactly 1 Object argument"},
    };

    for (const auto& entry : cases)
    {
        // The call runs inside a function that turns each outcome into text. The thrown value has
        // to be a plain string: an Error object would come back with the prefix "not a string: "
        // and fail the comparison, and a call that throws nothing gives "no error".
        SCOPED_TRACE (entry.call);
        EXPECT_EQ (run (std::string ("(() => { try { ") + entry.call +
                        "; return 'no error'; } catch (e) { return typeof e === 'string' ? e : 'not a "
                        "string: ' + e; } })()"),
                   entry.error);
    }

    // The program goes on, and none of them left a model behind.
    EXPECT_EQ (run ("1 + 1"), "2");
    EXPECT_EQ (JSSampleModel::numMade.load(), before);
}

//==============================================================================
TEST_F (ControlPatternTest, TheConstructorReadsTypeAndIdTheFactoryEveryOwnOption)
{
    exposeClass();
    // join writes undefined, null and the empty string alike as nothing, so "t|0||0|" means id t,
    // value 0, no caption, x 0 and no background colour, without telling an unset text from an
    // empty one.
    const auto read = "[c.id, c.value, c.caption, c.x, c.backgroundColor].join('|')";

    struct Case
    {
        const char* made;
        const char* expected;
    };

    // The same options give different objects on the two routes. With new, only the id comes
    // through: value 1, x 5 and the colour red are dropped and the defaults show. Through the
    // factory all five show, as "u|1|c|5|red". In the third case Object.assign copies only the id
    // onto an object whose prototype holds value 3 and x 7, so both stay 0.
    const Case cases[] = {
        {"new SampleControl({id: 't', type: 'sample_control', value: 1, caption: 'c', x: 5, backgroundColor: "
         "'red'})",
         "t|0||0|"},
        {"OndrelEngine.UI.SampleControl({id: 'u', value: 1, caption: 'c', x: 5, backgroundColor: 'red'})",
         "u|1|c|5|red"},
        // Inherited options are no options.
        {"OndrelEngine.UI.SampleControl(Object.assign(Object.create({value: 3, x: 7}), {id: 'v'}))",
         "v|0||0|"},
        {"OndrelEngine.UI.SampleControl({})", "|0||0|"},
    };

    for (const auto& entry : cases)
    {
        SCOPED_TRACE (entry.made);
        EXPECT_EQ (run (std::string ("(() => { const c = ") + entry.made + "; return " + read + "; })()"),
                   entry.expected);
    }
}

TEST_F (ControlPatternTest, AFactoryWhoseConstructionFailsMakesNoModelAndTheProgramGoesOn)
{
    // The script's own catch adds "threw ", so the expected text proves both that the exception
    // left the factory and that it carried the plain value "refused".
    EXPECT_EQ (run ("try { String(OndrelEngine.UI.RefusingControl({id: 'r'})) } catch (e) { 'threw ' + e }"),
               "threw refused");

    // The registry reports the same failure as a null pointer instead of a script exception, so
    // whoever creates controls this way has to test the result. In the YAML the type is a key
    // without a value, which is why the loader's message below shows it as "refusing_control: ~".
    const auto made = oeuitest::onScriptThread (container,
                                                [] (v8::Isolate* isolate)
                                                {
                                                    return ControlTypeRegistry::create (
                                                        "refusing_control", isolate,
                                                        YAML::Load ("{refusing_control: , id: r}"));
                                                });
    EXPECT_EQ (made, nullptr);

    // The loader names the node that made nothing.
    EXPECT_EQ (run ("try { OndrelEngine.UI.loadUIfromYAML('window:\\n  children:\\n    - "
                    "refusing_control:\\n      id: r\\n'); "
                    "'loaded' } catch (e) { String(e).split('\\n')[0] }"),
               "Failed to create control from YAML Node: refusing_control: ~");
    EXPECT_EQ (run ("1 + 1"), "2");
}

TEST_F (ControlPatternTest, AClassExtendingAnotherHasItsInterfaceAndItsMixins)
{
    exposeClass();
    // instanceof compares against the constructor exposeClass stored, so it holds only if the
    // child's prototype chain runs through the parent class. The other entries mix the child's own
    // option, extra, with ones the parent also takes, such as value, x and backgroundColor, to
    // show that the child's factory applies them all.
    EXPECT_EQ (run ("(() => { const c = OndrelEngine.UI.SampleChild({id: 'k', value: 2, extra: 4, x: 3, "
                    "backgroundColor: 'blue'}); return [c instanceof SampleControl, c.constructor.name, "
                    "c.value, c.extra, "
                    "c.x, c.backgroundColor, typeof c.setBounds, typeof c.border, typeof c.on, "
                    "c.id].join('|'); })()"),
               "true|SampleChild|2|4|3|blue|function|object|function|k");

    auto* child = oeuitest::onScriptThread (container,
                                            [] (v8::Isolate* isolate)
                                            {
                                                auto* made = ControlTypeRegistry::create (
                                                    "sample_child", isolate,
                                                    YAML::Load ("{sample_child: , id: y, value: 6, x: 2}"));
                                                // The cast gives null both when nothing was made and
                                                // when the registry made a model of another class,
                                                // so the single ASSERT below covers both.
                                                return dynamic_cast<JSSampleChildModel*> (made);
                                            });
    ASSERT_NE (child, nullptr);
    EXPECT_EQ (child->getValue(), 6.0);
    EXPECT_EQ (child->getBounds().getX(), 2);
    EXPECT_EQ (child->getType(), "sample_child");
}

//==============================================================================
TEST_F (ControlPatternTest, TheYamlReaderStopsAtTheFirstFailingStep)
{
    struct Case
    {
        const char* yaml;
        const char* error;    // what the next native call throws; empty: nothing
        const char* expected; // value|x|backgroundColor
    };

    // The order of the reading steps shows in the results. In the first case all three values
    // arrive as "2|5|red". In the second, "loud" is no number, so x 5 and the colour red are never
    // applied and the model keeps "0|0|", although both of those were well formed.
    const Case cases[] = {
        {"{sample_control: , id: a, value: 2, x: 5, background_color: red}", "", "2|5|red"},
        // The own keys fail: neither the bounds nor the background are read.
        {"{sample_control: , id: b, value: loud, x: 5, background_color: red}",
         "threw: value must be a number for control with id: b of type: sample_control", "0|0|"},
        {"{sample_control: , id: c, value: [1, 2], x: 5}",
         "threw: value must be a number for control with id: c of type: sample_control", "0|0|"},
    };

    for (const auto& entry : cases)
    {
        SCOPED_TRACE (entry.yaml);
        auto* model = oeuitest::loadBox<JSSampleModel> (container, "sample_control", entry.yaml);
        ASSERT_NE (model, nullptr); // the model is made all the same

        // The kept error is thrown as the next native call of the user interface returns.
        const auto first = run ("box.value; 'none'");
        // The text may go on after the message, so only its first line is compared. Without a line
        // break find gives npos and substr keeps the whole text. An empty error in the table means
        // the script ends normally with "none".
        EXPECT_EQ (first.substr (0, first.find ('\n')), *entry.error != 0 ? entry.error : "none");
        // This also checks that the kept error is thrown once only: were it still pending, this
        // call would give a "threw: " text instead of the values.
        EXPECT_EQ (run ("[box.value, box.x, box.backgroundColor].join('|')"), entry.expected);
    }

    // Through the loader the error reaches the script, with the model it belongs to.
    EXPECT_EQ (run ("try { OndrelEngine.UI.loadUIfromYAML('window:\\n  children:\\n    - sample_control:\\n  "
                    "    id: d\\n"
                    "      value: loud\\n'); 'loaded' } catch (e) { String(e) }"),
               "value must be a number for control with id: d of type: sample_control");
}

TEST_F (ControlPatternTest, ScriptArraysAreReadWholeOrNotAtAll)
{
    struct Case
    {
        const char* value;
        const char* numbers; // what the reader leaves, joined
        const char* texts;
        const char* thrown; // empty: nothing
    };

    // Elements are converted as script does it: true and null become 1 and 0 as numbers but "true"
    // and "null" as texts. An object with a length and indices is still no array. In the last case
    // the first element converts well and the second throws, and the old contents must survive, so
    // a reader may replace the target only after the last element has been converted.
    const Case cases[] = {
        {"[1, '2', 3.5]", "1,2,3.5", "1,2,3.5", ""},
        {"[]", "", "", ""},
        {"[true, null]", "1,0", "true,null", ""},
        {"5", "9", "old", "TypeError: Expected an array"},
        {"'1,2'", "9", "old", "TypeError: Expected an array"},
        {"({length: 2, 0: 1, 1: 2})", "9", "old", "TypeError: Expected an array"},
        {"[1, {valueOf() { throw 'bad' }, toString() { throw 'bad' }}]", "9", "old", "bad"},
    };

    for (const auto& entry : cases)
    {
        SCOPED_TRACE (entry.value);
        const auto source = std::string ("(") + entry.value + ")";
        // The V8 handles are valid only inside this lambda on the script thread, so the results go
        // back as ordinary strings and are compared outside it.
        const auto answer = oeuitest::onScriptThread (
            container,
            [source] (v8::Isolate* isolate)
            {
                auto context = isolate->GetCurrentContext();
                const auto value =
                    v8::Script::Compile (context,
                                         v8::String::NewFromUtf8 (isolate, source.c_str()).ToLocalChecked())
                        .ToLocalChecked()
                        ->Run (context)
                        .ToLocalChecked();
                // These starting values make an untouched target visible. "9" and "old" in the
                // table mean that the reader left its target alone, while empty text for [] means
                // that it replaced the contents with nothing.
                std::vector<double> numbers{9.0};
                std::vector<std::string> texts{"old"};
                std::string thrown;

                for (int reader = 0; reader < 2; ++reader)
                {
                    // A TryCatch for each pass keeps the exception of the number reader from being
                    // taken for one of the text reader. Both are expected to throw the same text,
                    // so one variable serves for the two.
                    v8::TryCatch tryCatch (isolate);
                    const auto replaced = reader == 0
                                              ? ControlPattern::readJsNumberArray (isolate, value, numbers)
                                              : ControlPattern::readJsStringArray (isolate, value, texts);

                    if (tryCatch.HasCaught())
                    {
                        v8::String::Utf8Value text (isolate, tryCatch.Exception());
                        thrown = *text;
                    }

                    // The reader's result and the exception must agree: true means the target was
                    // replaced, false means an exception is waiting for the caller to pass on.
                    EXPECT_EQ (replaced, !tryCatch.HasCaught());
                }

                juce::StringArray shownNumbers;

                for (const auto number : numbers)
                    shownNumbers.add (juce::String (number));

                juce::StringArray shownTexts;

                for (const auto& text : texts)
                    shownTexts.add (text);

                return std::vector<std::string>{shownNumbers.joinIntoString (",").toStdString(),
                                                shownTexts.joinIntoString (",").toStdString(), thrown};
            });

        EXPECT_EQ (answer[0], entry.numbers);
        EXPECT_EQ (answer[1], entry.texts);
        EXPECT_EQ (answer[2], entry.thrown);
    }

    // Through an accessor: the error reaches the script and the value stays.
    makeBox();
    // The caught value is put into a global because the catch variable ends with its block. It
    // must be a real TypeError object here, unlike the plain strings thrown for wrong constructor
    // calls.
    EXPECT_EQ (run ("box.numbers = [4, 5]; try { box.numbers = 7 } catch (e) { globalThis.caught = e } "
                    "[caught instanceof TypeError, caught.message, box.numbers.join()].join('|')"),
               "true|Expected an array|4,5");
}

//==============================================================================
TEST_F (ControlPatternTest, ANotificationRunsAtOnceOnTheMessageThreadAndIsPostedFromOthers)
{
    auto* model = makeBox ("{caption: 'first'}");
    ASSERT_NE (model, nullptr);
    // The caller owns the component that createControl returns, while the model only refers to it.
    // Being declared after the model pointer in the test body, it is destroyed before the fixture
    // takes its container down.
    std::unique_ptr<juce::Component> component (model->createControl());
    auto& control = dynamic_cast<JSSampleControl&> (*component);
    EXPECT_EQ (control.shownCaption, "first");

    model->setCaption ("here", true);
    EXPECT_EQ (control.shownCaption, "here"); // before any message was delivered

    // The join makes sure the notification has been posted before the check. The old caption is
    // still shown because nothing has pumped messages since, and the control may be touched only
    // on the message thread.
    std::thread other ([model] { model->setCaption ("there", true); });
    other.join();
    EXPECT_EQ (control.shownCaption, "here");
    deliverPosted();
    EXPECT_EQ (control.shownCaption, "there");

    // Each posted notification carries the caption of its moment.
    std::thread several (
        [model]
        {
            model->setCaption ("one", true);
            model->setCaption ("two", true);
        });
    several.join();
    // Read after the join but before pumping, so neither of the two posts is in it yet. Unlike
    // value changes, captions are not merged: both posts are delivered in their order, which
    // leaves "two" on show.
    const auto before = control.captionDeliveries;
    deliverPosted();
    EXPECT_EQ (control.captionDeliveries, before + 2);
    EXPECT_EQ (control.shownCaption, "two");
}

TEST_F (ControlPatternTest, ABurstOfChangesReachesTheControlOnceWithTheLastValue)
{
    auto* model = makeBox();
    ASSERT_NE (model, nullptr);
    std::unique_ptr<juce::Component> component (model->createControl());
    auto& control = dynamic_cast<JSSampleControl&> (*component);

    // Run without pumping so that no delivery can fall into the middle of the loop and split the
    // burst. The first change posts a task, and the other 49 find it pending and add none. The
    // value is read when the task runs, hence one delivery showing 50.
    ASSERT_EQ (runQuietly ("for (let i = 1; i <= 50; ++i) box.value = i; 'ok'"), "ok");
    deliverPosted();
    EXPECT_EQ (control.valueDeliveries, 1);
    EXPECT_EQ (control.shownValue, 50.0);

    // The delivery cleared the flag: the next change posts again.
    ASSERT_EQ (runQuietly ("box.value = 7; 'ok'"), "ok");
    deliverPosted();
    EXPECT_EQ (control.valueDeliveries, 2);
    EXPECT_EQ (control.shownValue, 7.0);
}

TEST_F (ControlPatternTest, AControlThatWentHearsNothingAndALaterOneShowsWhatChangedMeanwhile)
{
    auto* model = makeBox ("{id: 'gone', caption: 'a', x: 1, y: 2, width: 30, height: 40}");
    ASSERT_NE (model, nullptr);

    {
        // The block's end destroys the control while both notifications of the other thread are
        // still in the queue. Pumping inside the block would deliver them to a living control and
        // lose the case under test.
        std::unique_ptr<juce::Component> component (model->createControl());
        EXPECT_EQ (model->getControl(), component.get());
        EXPECT_EQ (component->getBounds(), juce::Rectangle<int> (1, 2, 30, 40));
        EXPECT_EQ (JSSampleControl::numAlive, 1);

        // Posted while the control lives, run after it went: they find no listener.
        std::thread other (
            [model]
            {
                model->setCaption ("late", true);
                model->notifyValueChanged();
            });
        other.join();
    }

    deliverPosted();

    EXPECT_EQ (JSSampleControl::numAlive, 0);
    EXPECT_EQ (model->getControl(), nullptr);
    // Each mixin keeps a listener pointer of its own, so the teardown has to clear every one
    // checked here. One that was left set would point to a destroyed control and be called by the
    // changes that follow.
    EXPECT_EQ (model->getListener(), nullptr);
    EXPECT_EQ (model->getSampleListener(), nullptr);
    EXPECT_EQ (model->HasBounds::getBoundsListener(), nullptr);
    EXPECT_EQ (model->HasBackground::getBackgroundListener(), nullptr);
    EXPECT_EQ (model->Clickable::getClickListener(), nullptr);

    // Changes while no control exists reach nobody (and nothing breaks).
    EXPECT_EQ (
        run ("box.value = 3; box.caption = 'b'; box.setBounds(5, 6, 70, 80); box.backgroundColor = 'red'; "
             "box.visible = false; box.alpha = 0.5; 'ok'"),
        "ok");
    deliverPosted();

    // The new control takes its state from the model as it is made, not from earlier
    // notifications. That is why value 3 and caption "b" are on show while valueDeliveries is
    // still 0.
    std::unique_ptr<juce::Component> later (model->createControl());
    auto& control = dynamic_cast<JSSampleControl&> (*later);
    EXPECT_EQ (control.shownValue, 3.0);
    EXPECT_EQ (control.shownCaption, "b");
    EXPECT_EQ (later->getBounds(), juce::Rectangle<int> (5, 6, 70, 80));
    EXPECT_FALSE (later->isVisible());
    // For example, 0.5 of 255 is 127.5, which can only be kept as 127 or 128. Read back, these
    // give about 0.498 or 0.502, both within the tolerance.
    EXPECT_NEAR (later->getAlpha(), 0.5f, 0.01f); // the toolkit keeps alpha in 8 bits
    EXPECT_EQ (control.backgroundColour, juce::Colours::red);
    EXPECT_EQ (control.valueDeliveries, 0);
}

TEST_F (ControlPatternTest, AControlDeletesTheControlsOfItsChildModelsAndKeepsItsOwnParts)
{
    auto* parent = makeBox ("{id: 'parent'}");
    ASSERT_EQ (
        run ("globalThis.kid = OndrelEngine.UI.SampleControl({id: 'kid'}); box.appendChild(kid); 'ok'"),
        "ok");
    // Looked up on the script thread by its id. The cast gives null if the id is unknown or
    // belongs to a model of another class.
    auto* kid =
        oeuitest::onScriptThread (container,
                                  [] (v8::Isolate* isolate)
                                  {
                                      auto* wrapper = JSUiWrapper::forIsolate (isolate);
                                      return dynamic_cast<JSSampleModel*> (wrapper->getControlById ("kid"));
                                  });
    ASSERT_NE (kid, nullptr);

    // Held as a raw pointer because the test deletes it by hand below and then looks at what is
    // left.
    auto* parentControl = parent->createControl();
    juce::Component ownPart;
    // The part lives on the stack, so the teardown must not delete the child components wholesale.
    // Only controls that belong to child models are the parent's to delete, and this part is
    // merely detached.
    parentControl->addAndMakeVisible (ownPart);
    // Makes the controls for the models already appended, which is why the script appends kid
    // first. The count of 2 below is the parent and kid, since ownPart is a plain component.
    ASSERT_TRUE (UiHierarchy::applyToChildren (*parent, *parentControl));
    ASSERT_NE (kid->getControl(), nullptr);
    EXPECT_EQ (JSSampleControl::numAlive, 2);

    delete parentControl;
    EXPECT_EQ (JSSampleControl::numAlive, 0);
    EXPECT_EQ (kid->getControl(), nullptr);
    EXPECT_EQ (parent->getControl(), nullptr);
    EXPECT_EQ (ownPart.getParentComponent(), nullptr);
}

//==============================================================================
TEST_F (ControlPatternTest, PostedCallbacksAreLookedUpWhenTheyRunWithACopyOfTheirValue)
{
    auto* model = makeBox ("{id: 'poster'}");
    ASSERT_NE (model, nullptr);
    // note writes down the type with the value, so an integer sent as a boolean would show. Being
    // declared at the top level of the script, it stays visible to the later scripts that register
    // it again.
    ASSERT_EQ (run ("globalThis.heard = []; const note = v => heard.push(typeof v + ':' + (Array.isArray(v) "
                    "? '[' + v + ']' : v));"
                    "for (const name of ['int', 'bool', 'double', 'array']) box.on(name, note); 'ok'"),
               "ok");

    // From another thread, as a control posts them; the values are copies taken at the post.
    std::thread other (
        [model]
        {
            std::vector<double> numbers{1.0, 2.5};
            model->postJsCallback ("int", 3);
            model->postJsCallback ("bool", true);
            model->postJsCallbackValue ("double", 2.5);
            model->postJsCallbackArray ("array", numbers);
            // Changed after the post and before the callback has to see it: the script must still
            // hear [1,2.5], without the 9. The next post names an event nobody listens to, and it
            // must leave no entry and not disturb the others.
            numbers.push_back (9.0);
            model->postJsCallback ("nobody", 1);
        });
    other.join();
    EXPECT_EQ (run ("heard.join(' ')"), "number:3 boolean:true number:2.5 object:[1,2.5]");

    // The name is looked up when the task runs: a callback registered after the post, before the
    // task ran, is the one called.
    EXPECT_EQ (oeuitest::onScriptThread (container,
                                         [model] (v8::Isolate* isolate)
                                         {
                                             // This lambda occupies the script thread, so the
                                             // posted task cannot run before it returns. By then
                                             // the script below has registered "late", and the
                                             // value 1.5 arrives although no callback had that
                                             // name at the time of the post.
                                             model->postJsCallbackValue ("late", 1.5);
                                             auto context = isolate->GetCurrentContext();
                                             v8::Script::Compile (
                                                 context, v8::String::NewFromUtf8Literal (
                                                              isolate, "box.on('late', note); heard = []"))
                                                 .ToLocalChecked()
                                                 ->Run (context)
                                                 .ToLocalChecked();
                                             return true;
                                         }),
               true);
    EXPECT_EQ (run ("heard.join(' ')"), "number:1.5");

    // A callback that throws goes to the uncaught-exception handler; the next one still runs.
    ASSERT_EQ (
        run ("globalThis.reported = []; OndrelEngine.registerUncaughtUIExceptionCallback(t => "
             "reported.push(t.split('\\n')[0])); box.on('int', () => { throw 'broken' }); heard = []; 'ok'"),
        "ok");
    model->postJsCallback ("int", 1);
    model->postJsCallback ("bool", false);
    // The report and the second callback arrive at moments the test does not control, so it pumps
    // until there are two entries in all. The comparison after it tells which they are: one report
    // and one value heard.
    EXPECT_TRUE (
        svtest::pumpMessagesUntil ([this] { return run ("reported.length + heard.length") == "2"; }));
    EXPECT_EQ (run ("reported.join() + '|' + heard.join()"), "broken|boolean:false");
}

TEST (ControlPatternWithoutScriptHost, PostsOfAModelWithoutScriptHostQueueNothing)
{
    // A model of an isolate that no script host runs: every post finds no queue and returns.
    oeuitest::TestModel model (oeuitest::fakeIsolate (41), "sample_control", "alone");
    // One call for each kind of value, so that every form of posting used here meets the missing
    // queue. The last check shows that none of them made a script host for the isolate as a side
    // effect.
    model.postJsCallback ("any");
    model.postJsCallback ("any", 1);
    model.postJsCallback ("any", true);
    model.postJsCallbackValue ("any", 1.5);
    model.postJsCallbackValue ("any", OndrelEngine::ScriptValue (std::string ("text")));
    model.postJsCallbackArray ("any", {1.0, 2.0});
    EXPECT_EQ (OndrelEngine::ScriptHostContext::forIsolate (model.getIsolate()), nullptr);
}

//==============================================================================
TEST_F (ControlPatternTest, TheBackgroundIsPaintedInsetWithTheFocusColourOnlyForTheControlItself)
{
    auto* model = makeBox ("{width: 40, height: 40, backgroundColor: 'FF0000FF', cornerRadius: 4, "
                           "border: {width: 8, color: 'FFFF0000', focusColor: 'FF00FF00'}}");
    ASSERT_NE (model, nullptr);
    std::unique_ptr<juce::Component> component (model->createControl());
    auto& control = *component;

    // The image starts fully transparent, so a pixel with alpha 0 was not painted at all. The
    // points sampled at the middle of the edges lie clear of the rounded corners.
    const auto snapshot = [&control]
    {
        juce::Image image (juce::Image::ARGB, 40, 40, true);
        juce::Graphics g (image);
        control.paintEntireComponent (g, true);
        return image;
    };

    const auto fill = 0xff0000ffu;
    const auto border = 0xffff0000u;
    const auto focus = 0xff00ff00u;

    {
        const auto image = snapshot();
        EXPECT_EQ (image.getPixelAt (20, 20).getARGB(), fill);
        // The outline is 8 wide and centred 4 in: it covers 0..8 at the middle of each edge.
        EXPECT_EQ (image.getPixelAt (1, 20).getARGB(), border);
        EXPECT_EQ (image.getPixelAt (7, 20).getARGB(), border);
        EXPECT_EQ (image.getPixelAt (20, 38).getARGB(), border);
        EXPECT_EQ (image.getPixelAt (9, 20).getARGB(), fill);
    }

    // The fill alone: inset by a quarter of the border width (2 px) on every side.
    ASSERT_EQ (run ("box.border.color = '00000000'; 'ok'"), "ok");
    deliverPosted();

    {
        const auto image = snapshot();
        EXPECT_EQ (image.getPixelAt (1, 20).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (20, 0).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (2, 20).getARGB(), fill);
        EXPECT_EQ (image.getPixelAt (37, 20).getARGB(), fill);
        EXPECT_EQ (image.getPixelAt (38, 20).getAlpha(), 0);
    }

    // The border has to be visible again, since the focus checks below tell the two states apart
    // by its colour.
    ASSERT_EQ (run ("box.border.color = 'FFFF0000'; 'ok'"), "ok");
    deliverPosted();

    // Focus: on screen, the control itself, then a child of it.
    juce::Component child;
    child.setWantsKeyboardFocus (true);
    control.setWantsKeyboardFocus (true);
    control.addAndMakeVisible (child);
    // The child sits in the lower right and does not cover the pixel at (1, 20) that the focus
    // checks read.
    child.setBounds (30, 30, 5, 5);
    control.setVisible (true);
    // A component can take the keyboard focus only when it is showing on the desktop, so this and
    // setVisible come before the grab.
    control.addToDesktop (0);

    control.grabKeyboardFocus();

    // Some displays, such as those of machines without a window manager, never hand out the focus.
    // The skip returns from the test here, and the destructors then detach the child before the
    // control itself goes.
    if (!control.hasKeyboardFocus (false))
        GTEST_SKIP() << "the display gives no keyboard focus";

    EXPECT_EQ (snapshot().getPixelAt (1, 20).getARGB(), focus);

    child.grabKeyboardFocus();
    ASSERT_TRUE (child.hasKeyboardFocus (false));
    // Asked with true, the control counts its child's focus as its own, yet the border must go
    // back to its ordinary colour. The painting therefore has to depend on the focus of the
    // control alone, without its children.
    EXPECT_TRUE (control.hasKeyboardFocus (true));
    EXPECT_EQ (snapshot().getPixelAt (1, 20).getARGB(), border);

    control.removeChildComponent (&child);
    control.removeFromDesktop();
}

TEST_F (ControlPatternTest, EachDeliveryRunsAtOnceOrPostsAsItsEditionSays)
{
    auto* model = makeBox();
    ASSERT_NE (model, nullptr);

    using ControlPattern::Delivery;

    struct Case
    {
        Delivery delivery;
        OndrelEngine::Edition edition;
        bool atOnce;       // from the message thread
        int coalescedRuns; // of three notifications from another thread
    };

    // Only the second mode depends on the edition. In the play edition it posts even from the
    // message thread and does not merge, so three notifications run three times. The other modes
    // merge the three into one run in both editions.
    const Case cases[] = {
        {Delivery::directOnMessageThread, OndrelEngine::Edition::drum, true, 1},
        {Delivery::directOnMessageThread, OndrelEngine::Edition::play, true, 1},
        {Delivery::postedInPlayEdition, OndrelEngine::Edition::drum, true, 1},
        {Delivery::postedInPlayEdition, OndrelEngine::Edition::play, false, 3},
        {Delivery::alwaysPosted, OndrelEngine::Edition::drum, false, 1},
        {Delivery::alwaysPosted, OndrelEngine::Edition::play, false, 1},
    };

    // The edition is global and would carry over into later tests. A destructor resets it to drum
    // however the test is left, also by a failed ASSERT.
    struct EditionRestored
    {
        ~EditionRestored() { OndrelEngine::setEdition (OndrelEngine::Edition::drum); }
    } restored;

    for (const auto& entry : cases)
    {
        SCOPED_TRACE (std::to_string ((int)entry.delivery) + " in edition " +
                      std::to_string ((int)entry.edition));
        OndrelEngine::setEdition (entry.edition);
        auto runs = std::make_shared<std::atomic<int>> (0);
        const auto count = [runs] (UiModelBase&) { ++*runs; };

        ControlPattern::notifyControl (*model, count, entry.delivery);
        EXPECT_EQ (runs->load(), entry.atOnce ? 1 : 0);
        deliverPosted();
        // The total must be 1 in every mode: a notification that ran at once must not be posted as
        // well, and one that was posted must run once only.
        EXPECT_EQ (runs->load(), 1);

        ControlPattern::CoalescedNotification coalesced;
        *runs = 0;
        std::thread other (
            [&]
            {
                for (int i = 0; i < 3; ++i)
                    coalesced.notify (*model, count, entry.delivery);
            });
        // All three notifications are made before any message is pumped, so the merged count is
        // exact. Nothing has run yet in any mode, because the caller was not the message thread.
        other.join();
        EXPECT_EQ (runs->load(), 0);
        deliverPosted();
        EXPECT_EQ (runs->load(), entry.coalescedRuns);
        EXPECT_FALSE (coalesced.isPending());
    }
}

TEST_F (ControlPatternTest, AControlOfEveryMixinAppliesAttachesAndDetachesEachOfThem)
{
    // The single number given as margin sets the sides, which the script reads back as margin.left
    // 5. The options are given when the object is made, so the control created later has to take
    // them from the model.
    ASSERT_EQ (run ("globalThis.box = OndrelEngine.UI.EveryMixinControl({x: 3, y: 4, width: 50, height: 60, "
                    "margin: 5, fontSize: 21, textAlign: 'top left', mouseCursorType: 'cross hair', "
                    "keyPressAction: 'a.b', "
                    "midiLearn: {enabled: false}, backgroundColor: 'red'}); "
                    "[typeof box.border, typeof box.margin, typeof box.midiLearn, box.fontSize, "
                    "box.margin.left].join()"),
               "object,object,object,21,5");
    auto* model = oeuitest::box<JSEveryMixinModel> (container);
    ASSERT_NE (model, nullptr);
    EXPECT_FALSE (model->isMidiLearnEnabled());

    {
        std::unique_ptr<juce::Component> component (model->createControl());
        auto& control = dynamic_cast<JSEveryMixinControl&> (*component);
        EXPECT_EQ (component->getBounds(), juce::Rectangle<int> (3, 4, 50, 60));
        EXPECT_EQ (control.shownMargins.left, 5);
        EXPECT_EQ (control.backgroundColour, juce::Colours::red);
        EXPECT_EQ (control.justification, juce::Justification (juce::Justification::topLeft));
        // This shows only that some cursor other than the default was set, not which one.
        EXPECT_NE (component->getMouseCursor(), juce::MouseCursor());
        EXPECT_EQ (model->getListener(), &control);
        EXPECT_EQ (model->HasMargin::getMarginListener(), &control);
        EXPECT_EQ (model->HasFont::getFontListener(), &control);
        EXPECT_EQ (model->Clickable::getClickListener(), &control);

        // A margin change from the script reaches it.
        ASSERT_EQ (run ("box.margin.left = 9; 'ok'"), "ok");
        deliverPosted();
        EXPECT_EQ (control.shownMargins.left, 9);
    }

    EXPECT_EQ (model->getControl(), nullptr);
    EXPECT_EQ (model->getListener(), nullptr);
    EXPECT_EQ (model->HasBounds::getBoundsListener(), nullptr);
    EXPECT_EQ (model->HasBackground::getBackgroundListener(), nullptr);
    EXPECT_EQ (model->HasMargin::getMarginListener(), nullptr);
    EXPECT_EQ (model->HasFont::getFontListener(), nullptr);
    EXPECT_EQ (model->Clickable::getClickListener(), nullptr);

    // Each of these changes would call a listener if one were left. With the control gone, they
    // must find none and still go through without an exception.
    ASSERT_EQ (run ("box.margin.left = 2; box.fontSize = 30; box.setBounds(1, 1, 5, 5); 'ok'"), "ok");
    deliverPosted();
}

TEST_F (ControlPatternTest, ControlsWithIdsLoadFromADescriptionAndATakenIdIsRefused)
{
    EXPECT_EQ (
        run (
            "OndrelEngine.UI.loadUIfromYAML('window:\\n  children:\\n    - sample_control:\\n      id: one\\n"
            "    - sample_control:\\n      id: two\\n'); "
            "[OndrelEngine.UI.getControlById('one').id, OndrelEngine.UI.getControlById('two').id].join()"),
        "one,two");

    // A script's own control under a taken id is refused as it is appended.
    EXPECT_EQ (
        run ("try { OndrelEngine.UI.getControlById('one').appendChild(OndrelEngine.UI.SampleControl({id: "
             "'two'})); "
             "'appended' } catch (e) { String(e) }"),
        "Control with ID two already exists");
}

//==============================================================================
// The play edition's build of some models lacks a mixin that the drum edition's has: the script
// objects of those models show none of its properties there.
TEST (ControlPatternEditions, EachEditionsObjectsShowOnlyTheMixinsItsModelsCarry)
{
    struct Case
    {
        OndrelEngine::Edition edition;
        const char* factory;
        const char* shown; // mouseCursorType, clickMask, keyPressAction, consumeEvent
    };

    using OndrelEngine::Edition;
    // Waveform and SliceEditor lose both mouse properties in the play edition and have no key
    // properties in either. Trigger and Pad keep only the cursor there, while TextBox keeps the
    // cursor and keyPressAction. A model that gains or loses a mixin in one edition needs its row
    // changed here.
    const Case cases[] = {
        {Edition::drum, "Waveform", "true,true,false,false"},
        {Edition::drum, "SliceEditor", "true,true,false,false"},
        {Edition::drum, "Trigger", "true,true,true,true"},
        {Edition::drum, "Pad", "true,true,true,true"},
        {Edition::drum, "TextBox", "true,true,true,true"},
        {Edition::play, "Waveform", "false,false,false,false"},
        {Edition::play, "SliceEditor", "false,false,false,false"},
        {Edition::play, "Trigger", "true,false,false,false"},
        {Edition::play, "Pad", "true,false,false,false"},
        {Edition::play, "TextBox", "true,false,true,false"},
    };

    struct EditionRestored
    {
        ~EditionRestored() { OndrelEngine::setEdition (OndrelEngine::Edition::drum); }
    } restored;

    // Has to come before the first container, whose script host builds the control classes as it
    // starts.
    OndrelControls::installInScriptHost();

    for (const auto edition : {Edition::drum, Edition::play})
    {
        // The classes are built when a script host starts, for the edition that runs then.
        OndrelEngine::setEdition (edition);
        // Made anew for each edition, after the edition is set, and gone at the end of the pass.
        // Changing the edition under a running host would leave its classes as they were built.
        OndrelEngine::NodeContainer container;

        for (const auto& c : cases)
        {
            if (c.edition != edition)
                continue;

            SCOPED_TRACE (std::string (c.factory) + (edition == Edition::play ? " in the play edition" : ""));
            // The in operator also finds accessors on the prototype, where a class keeps them, and
            // it tells a property that does not exist from one that is merely undefined.
            EXPECT_EQ (oeuitest::evaluateDelivering (
                           container, std::string ("(made => ['mouseCursorType', 'clickMask', 'keyPressAction', "
                                                   "'consumeEvent'].map(name => name in made).join())(OndrelEngine.UI.") +
                                          c.factory + "({}))"),
                       c.shown);
        }
    }
}
