#pragma once

// What the tests of the push buttons share: a script environment with an engine of its own whose
// UI context records what pads write into the UI note slot, holds the notes a test says the
// engine holds and runs the note-state callbacks when told; the script notes what its trigger
// functions and listeners hear in `heard`; and mouse events through a control's window.

#include <oe-shell/ui/ui_test_models.h>

#include <controls/builtin_controls.h>

#include <ui/ui_assets.h>

#include <engine/edition.h>

#include <common/sv_message_pump.h>
#include <oe-shell/scripting/script_test_support.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace oecontrolstest
{
/** The note state of an engine as the pads see it through their UI context. */
class NoteStateOwner : public oeuitest::EngineUiContextOwner
{
public:
    NoteStateOwner()
    {
        // Three flat pictures for the buttons' states.
        for (const auto& [name, fill] : {std::pair<const char*, const char*> {"normal.svg", "#00ff00"},
                                         {"hover.svg", "#0000ff"},
                                         {"down.svg", "#ffff00"}})
            folder.getChildFile (name).replaceWithText (
                juce::String ("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10' viewBox='0 0 10 10'>"
                              "<rect x='0' y='0' width='10' height='10' fill='") +
                fill + "'/></svg>");

        // A click mask: white (no hit) on the left half, black on the right.
        folder.getChildFile ("mask.svg")
            .replaceWithText ("<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20' viewBox='0 0 40 20'>"
                              "<rect x='0' y='0' width='20' height='20' fill='#ffffff'/>"
                              "<rect x='20' y='0' width='20' height='20' fill='#000000'/></svg>");
    }

    ~NoteStateOwner() override { folder.deleteRecursively(); }

    UiAssets* getUiAssets() override { return &assets; }

    void writeUiNoteSlot (uint32_t word) override { words.push_back (word); }
    uint32_t readUiNoteSlot() const override { return words.empty() ? 0 : words.back(); }

    int addNoteStateCallback (std::function<void()> callback) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        callbacks[++lastHandle] = std::move (callback);
        return lastHandle;
    }

    void removeNoteStateCallback (int handle) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        callbacks.erase (handle);
    }

    bool isNoteHeld (int note) const override { return held.count (note) > 0; }

    /** What the processor does when the engine's notes moved. Message thread. */
    void runNoteStateCallbacks()
    {
        std::vector<std::function<void()>> toRun;
        {
            const std::lock_guard<std::mutex> guard (lock);

            for (const auto& entry : callbacks)
                toRun.push_back (entry.second);
        }

        for (const auto& callback : toRun)
            callback();
    }

    size_t numCallbacks()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return callbacks.size();
    }

    std::vector<uint32_t> words;
    std::set<int> held;

    const juce::File folder = [] {
        auto made = juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getNonexistentChildFile ("button-assets", "", false);
        made.createDirectory();
        return made;
    }();
    UiAssets assets{folder};

private:
    std::mutex lock;
    std::map<int, std::function<void()>> callbacks;
    int lastHandle = 0;
};

struct PlayEditionScope
{
    PlayEditionScope() { OndrelEngine::setEdition (OndrelEngine::Edition::play); }
    ~PlayEditionScope() { OndrelEngine::setEdition (OndrelEngine::Edition::drum); }
};

//==============================================================================
class ButtonScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OndrelControls::registerBuiltInControls();
        container = oeuitest::startEngineScripts (owner);
        ASSERT_EQ (run ("globalThis.ui = OndrelEngine.UI; globalThis.heard = [];"
                        "globalThis.note = (what) => heard.push(what); 'ready'"),
                   "ready");
        ASSERT_NE (owner.context.load(), nullptr);
    }

    void TearDown() override
    {
        controls.clear();
        oeuitest::stopEngineScripts (container, owner);
    }

    std::string run (const std::string& source) { return OndrelEngine::testing::evaluate (*container, source); }

    template <typename Model> Model* load (const std::string& type, const std::string& yaml)
    {
        return oeuitest::loadBox<Model> (*container, type, yaml);
    }

    template <typename Model> Model* box() { return oeuitest::box<Model> (*container); }

    /** The model's control in a window of its own, at the model's bounds' size. */
    template <typename Control, typename Model> Control* show (Model& model)
    {
        controls.emplace_back (model.createControl());
        auto* control = dynamic_cast<Control*> (controls.back().get());

        if (control != nullptr)
        {
            control->setTopLeftPosition (0, 0);
            control->addToDesktop (0);
            control->setVisible (true);
        }

        return control;
    }

    /** What the script heard, once it heard that many. */
    std::string heardAfter (int count)
    {
        const auto counted =
            OndrelEngine::testing::eventually ([&] { return run ("heard.length") == std::to_string (count); });
        const auto text = run ("heard.join(' | ')");
        run ("heard.length = 0");
        return counted ? text : "only: " + text;
    }

    /** One mouse event through the control's window, as the platform layer delivers it. */
    void mouse (juce::Component& control, juce::Point<float> position, juce::ModifierKeys modifiers)
    {
        juce::ModifierKeys::currentModifiers = modifiers;
        time += 20;
        control.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, modifiers,
                                             juce::MouseInputSource::defaultPressure,
                                             juce::MouseInputSource::defaultOrientation, time);
    }

    void press (juce::Component& control) { mouse (control, {5.0f, 5.0f}, juce::ModifierKeys::leftButtonModifier); }
    void release (juce::Component& control) { mouse (control, {5.0f, 5.0f}, {}); }

    /** Moves the pointer away and lets time pass, so that the next press is no double click. */
    void leave (juce::Component& control)
    {
        mouse (control, {-50.0f, -50.0f}, {});
        time += 2000;
        juce::ModifierKeys::currentModifiers = {};
    }

    NoteStateOwner owner;
    std::unique_ptr<OndrelEngine::NodeContainer> container;
    std::vector<std::unique_ptr<juce::Component>> controls;
    static inline juce::int64 time = juce::Time::currentTimeMillis();
};
} // namespace oecontrolstest
