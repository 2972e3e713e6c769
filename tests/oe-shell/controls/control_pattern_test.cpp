// The control pattern through a small real control (sample_control.h): its script class and
// factories, its readers, its notifications and the teardown of its component, run through the
// real script host.

#include "sample_control.h"

#include "../ui/ui_test_models.h"

#include <controls/builtin_controls.h>

#include <common/sv_message_pump.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using oecontrolstest::JSSampleControl;
using oecontrolstest::JSSampleModel;
using OndrelEngine::testing::evaluate;

namespace
{
class ControlPatternTest : public oeuitest::ScriptHostTest
{
protected:
    /** Runs the script and gives its completion value ("threw: …" for an exception). */
    std::string run (const std::string& source) { return oeuitest::evaluateDelivering (container, source); }

    /** Puts the class's constructor into the global "SampleControl" (the class is reached
        through its objects, as scripts reach it). */
    void exposeClass() { ASSERT_EQ (run ("globalThis.SampleControl = OndrelEngine.UI.SampleControl({}).constructor; 'ok'"), "ok"); }
};
} // namespace

//==============================================================================
TEST_F (ControlPatternTest, WrongConstructorCallsThrowTheirTextAndMakeNoModel)
{
    exposeClass();
    const auto before = JSSampleModel::numMade.load();

    struct Case
    {
        const char* call;
        const char* error;
    };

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
        SCOPED_TRACE (entry.call);
        EXPECT_EQ (run (std::string ("(() => { try { ") + entry.call +
                        "; return 'no error'; } catch (e) { return typeof e === 'string' ? e : 'not a string: ' + e; } })()"),
                   entry.error);
    }

    // The program goes on, and none of them left a model behind.
    EXPECT_EQ (run ("1 + 1"), "2");
    EXPECT_EQ (JSSampleModel::numMade.load(), before);
}
