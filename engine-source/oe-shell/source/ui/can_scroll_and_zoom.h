#pragma once

#include <ui/ui_model_base.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

//==============================================================================
/** The codes of the pressed mouse buttons and modifier keys, in this order: left button 0,
    middle 1, right 2, Shift 3, Ctrl 4, command 5, Alt 6. Where the toolkit's command flag is the
    Ctrl key (Linux, Windows) a held Ctrl gives both 4 and 5. */
std::vector<int> modifierCodesOf (const juce::ModifierKeys& modifiers);

/** The name a modifier code stands for in a script's "modifierKeys" object ("left", "middle",
    "right", "shift", "ctrl", "command", "alt"), or null for a code outside 0 to 6. */
const char* modifierCodeName (int code) noexcept;

/** A script object with one property set to true for every code in the list that has a name;
    other codes add nothing. Script thread, inside a handle scope and a context. */
v8::Local<v8::Object> modifierKeysObject (v8::Isolate* isolate, const std::vector<int>& codes);

//==============================================================================
/**
    The scroll and zoom mixin of a control model M (the slice editor's): mouse-wheel movements
    and the trackpad's magnify gesture reach the script as the events "scroll" and "pinch", which
    the script listens to with the model's "on".

    The control calls scroll or pinch on the message thread with the codes of the event's
    modifiers (modifierCodesOf), the deltas or the scale factor exactly as the toolkit gave them,
    and the event's whole-number position. Each call posts one task to the script thread, which
    builds the event object and calls the listener; nothing is merged and nothing comes back. A
    task that finds its model gone does nothing.

        scroll: {dx, dy, mouseX, mouseY, modifierKeys}
        pinch:  {scaleFactor, mouseX, mouseY, modifierKeys}

    modifierKeys holds one property set to true per code present, named as modifierCodeName
    names it. The play edition's events have no mouseX and mouseY.

    The mixin has no values, no description or options keys and no bindings. The control derives
    from Listener, which the mixin never calls.
*/
template <typename M> class CanScrollAndZoom
{
public:
    /** The control's side; the mixin tells it nothing. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
    };

    CanScrollAndZoom() = default;

    /** Posts a "scroll" event. Message thread; returns at once. */
    void scroll (const std::vector<int>& modifierCodes, double dx, double dy, double mouseX, double mouseY)
    {
        model().postToScriptThread (
            [modifierCodes, dx, dy, mouseX, mouseY] (UiModelBase& base)
            { sendEvent (base, "scroll", {{"dx", dx}, {"dy", dy}}, mouseX, mouseY, modifierCodes); });
    }

    /** Posts a "pinch" event. Message thread; returns at once. */
    void pinch (const std::vector<int>& modifierCodes, double scaleFactor, double mouseX, double mouseY)
    {
        model().postToScriptThread (
            [modifierCodes, scaleFactor, mouseX, mouseY] (UiModelBase& base)
            { sendEvent (base, "pinch", {{"scaleFactor", scaleFactor}}, mouseX, mouseY, modifierCodes); });
    }

private:
    struct NamedNumber
    {
        const char* name;
        double value;
    };

    M& model() noexcept { return static_cast<M&> (*this); }

    /** Builds the event object (the numbers, the position outside the play edition, then the
        modifiers, in this order) and calls the model's listener of that name. Script thread. */
    static void sendEvent (UiModelBase& base, const char* name, std::initializer_list<NamedNumber> numbers,
                           double mouseX, double mouseY, const std::vector<int>& modifierCodes)
    {
        auto* isolate = base.getIsolate();
        const v8::HandleScope scope (isolate);
        const auto context = isolate->GetCurrentContext();

        if (context.IsEmpty())
            return;

        auto event = v8::Object::New (isolate);
        const auto set = [&] (const char* key, v8::Local<v8::Value> value)
        { event->Set (context, v8::String::NewFromUtf8 (isolate, key).ToLocalChecked(), value).Check(); };

        for (const auto& number : numbers)
            set (number.name, v8::Number::New (isolate, number.value));

        if (!UiModelBase::isPlayEdition())
        {
            set ("mouseX", v8::Number::New (isolate, mouseX));
            set ("mouseY", v8::Number::New (isolate, mouseY));
        }

        set ("modifierKeys", modifierKeysObject (isolate, modifierCodes));

        v8::Local<v8::Value> argument = event;
        base.callJsCallback (name, 1, &argument);
    }

    CanScrollAndZoom (const CanScrollAndZoom&) = delete;
    CanScrollAndZoom& operator= (const CanScrollAndZoom&) = delete;
};
