#pragma once

// The script environment the slice editor's tests share: a script host over an engine of its
// own, the editor's class registered, and a listener that counts the repaints asked for.

#include "../ui/ui_test_models.h"

#include <controls/builtin_controls.h>
#include <controls/js_slice_editor_model.h>

#include <common/sv_message_pump.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

namespace sliceeditortest
{
/** The control's side of the model: counts the repaints that reach the message thread. */
struct CountingListener : JSSliceEditorModel::Listener
{
    void contentChanged() override { ++repaints; }

    int repaints = 0;
};

class SliceEditorScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OndrelControls::registerBuiltInControls();
        container = oeuitest::startEngineScripts (owner);
        ASSERT_EQ (run ("globalThis.ui = OndrelEngine.UI; globalThis.heard = []; 'ready'"), "ready");
    }

    void TearDown() override
    {
        for (auto* model : listened)
            model->setSliceListener (nullptr);

        oeuitest::stopEngineScripts (container, owner);
    }

    /** Runs a script, delivering the message thread's tasks meanwhile. */
    std::string run (const std::string& source) { return oeuitest::evaluateDelivering (*container, source); }

    /** Runs a statement and gives what it threw as "type: text", or "ok". */
    std::string thrown (const std::string& statement)
    {
        return run ("try { " + statement + "; 'ok' } catch (e) { typeof e + ': ' + e }");
    }

    /** The editor the expression makes, kept as the global "box". */
    JSSliceEditorModel* make (const std::string& expression = "ui.SliceEditor({})")
    {
        run ("globalThis.box = " + expression + "; 0");
        return oeuitest::box<JSSliceEditorModel> (*container);
    }

    JSSliceEditorModel* load (const std::string& yaml)
    {
        return oeuitest::loadBox<JSSliceEditorModel> (*container, "slice_editor", yaml);
    }

    /** Waits until every task posted for the model's script thread so far has run: one more
        goes through the same queue, behind them. */
    void runPostedScriptTasks (JSSliceEditorModel& model)
    {
        auto done = std::make_shared<std::promise<void>>();
        auto ran = done->get_future();
        model.postToScriptThread ([done] (UiModelBase&) { done->set_value(); });
        svtest::pumpMessagesUntil ([&ran] { return ran.wait_for (std::chrono::seconds (0)) == std::future_status::ready; },
                                   60000);
    }

    /** Delivers what was posted to the message thread so far. */
    void deliverMessages() { svtest::pumpMessagesUntil ([] { return false; }, 50); }

    void listenTo (JSSliceEditorModel& model, CountingListener& listener)
    {
        model.setSliceListener (&listener);
        listened.push_back (&model);
    }

    oeuitest::EngineUiContextOwner owner;
    std::unique_ptr<OndrelEngine::NodeContainer> container;
    std::vector<JSSliceEditorModel*> listened;
};
} // namespace sliceeditortest
