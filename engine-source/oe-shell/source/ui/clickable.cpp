/*
 * Supplies the untemplated half of the click mixin: modifier names, cursor lookup, mask drawing
 * and hit testing, and the posting of mouse events and trigger calls to the script. Posted work
 * carries copied strings only; script values are built inside the task, on the script thread.
 * Events and trigger calls go through the same model queue, so a trigger posted before its event
 * also runs before it.
 */
#include <ui/clickable.h>

#include <optional>

std::vector<std::string> modifierNames (juce::ModifierKeys modifiers)
{
    std::vector<std::string> names;

    const auto add = [&names] (bool isDown, const char* name)
    {
        if (isDown)
            names.emplace_back (name);
    };

    // The order of these calls is the order in the script's array: Shift with the left button
    // gives "left", "shift".
    add (modifiers.isLeftButtonDown(), "left");
    add (modifiers.isMiddleButtonDown(), "middle");
    add (modifiers.isRightButtonDown(), "right");
    add (modifiers.isShiftDown(), "shift");
    add (modifiers.isCtrlDown(), "ctrl");
    add (modifiers.isCommandDown(), "command");
    add (modifiers.isAltDown(), "alt");
    return names;
}

const std::map<std::string, juce::MouseCursor::StandardCursorType>& clickCursorTypes()
{
    using C = juce::MouseCursor;

    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::map<std::string, C::StandardCursorType> table{
        {"none", C::NoCursor},
        {"normal", C::NormalCursor},
        {"wait", C::WaitCursor},
        {"IBeam", C::IBeamCursor},
        {"cross hair", C::CrosshairCursor},
        {"copying", C::CopyingCursor},
        {"pointing hand", C::PointingHandCursor},
        {"dragging hand", C::DraggingHandCursor},
        {"left right resize", C::LeftRightResizeCursor},
        {"up down resize", C::UpDownResizeCursor},
        {"up down left right resize", C::UpDownLeftRightResizeCursor},
        {"top edge resize", C::TopEdgeResizeCursor},
        {"bottom edge resize", C::BottomEdgeResizeCursor},
        {"left edge resize", C::LeftEdgeResizeCursor},
        {"right edge resize", C::RightEdgeResizeCursor},
        {"top left corner resize", C::TopLeftCornerResizeCursor},
        {"top right corner resize", C::TopRightCornerResizeCursor},
        {"bottom left corner resize", C::BottomLeftCornerResizeCursor},
        {"bottom right corner resize", C::BottomRightCornerResizeCursor},
    };

    return table;
}

bool findClickCursor (const std::string& name, juce::MouseCursor& cursor)
{
    const auto& table = clickCursorTypes();
    const auto found = table.find (name);

    // The match is case-sensitive: "ibeam" is not found and the caller's cursor stays as it was.
    if (found == table.end())
        return false;

    cursor = juce::MouseCursor (found->second);
    return true;
}

juce::Image drawClickMask (const juce::Drawable& drawable, int width, int height)
{
    // The empty image returned here is not valid, which clickMaskHitTest treats as a hit
    // everywhere.
    if (width <= 0 || height <= 0)
        return {};

    // Opaque and black to begin with: what the drawable leaves unpainted takes clicks.
    juce::Image mask (juce::Image::RGB, width, height, true);
    juce::Graphics g (mask);
    // A square drawable in a 100 by 50 mask is drawn 50 by 50 from x = 25, so the 25-pixel strips
    // on both sides stay black and take clicks.
    drawable.drawWithin (g, juce::Rectangle<float> (0.0f, 0.0f, (float)width, (float)height),
                         juce::RectanglePlacement::centred, 1.0f);
    return mask;
}

bool clickMaskHitTest (bool baseHit, const juce::Image* mask, int x, int y)
{
    if (!baseHit || mask == nullptr)
        return baseHit;

    // The mask keeps the size it was drawn at, so a control that has grown since takes clicks
    // beyond its edge: with a mask 100 wide, x = 100 is already outside.
    if (!mask->isValid() || x < 0 || y < 0 || x >= mask->getWidth() || y >= mask->getHeight())
        return true;

    const auto pixel = mask->getPixelAt (x, y);
    // The match is exact: a smoothed edge pixel of (1, 0, 0) does not take the click.
    return pixel.getRed() == 0 && pixel.getGreen() == 0 && pixel.getBlue() == 0;
}

namespace
{
v8::Local<v8::String> textToJs (v8::Isolate* isolate, const std::string& text)
{
    // The explicit length keeps text after an embedded NUL, which a C string would cut off.
    return v8::String::NewFromUtf8 (isolate, text.data(), v8::NewStringType::kNormal, (int)text.size())
        .ToLocalChecked();
}

/** Posts eventName to the script with one argument that makeArgument builds from the texts on
    the script thread; nothing runs when the script has no such callback. */
template <typename MakeArgument>
void postEventWithTexts (UiModelBase& model, const std::string& eventName, std::vector<std::string> texts,
                         MakeArgument makeArgument)
{
    // The task runs after the caller has returned, so it owns its name and texts instead of
    // referring to them.
    model.postToScriptThread (
        [eventName, texts = std::move (texts), makeArgument] (UiModelBase& target)
        {
            auto* isolate = target.getIsolate();
            // Must be open before the context is fetched, as that call already creates a local
            // handle.
            const v8::HandleScope scope (isolate);
            auto context = isolate->GetCurrentContext();

            // Tested before makeArgument runs, so an event nobody listens to costs no script
            // objects.
            if (!target.hasCallback (eventName) || context.IsEmpty())
                return;

            auto argument = makeArgument (isolate, context, texts);
            target.callJsCallback (eventName, 1, &argument);
        });
}
} // namespace

void postEventWithList (UiModelBase& model, const std::string& eventName, std::vector<std::string> texts)
{
    postEventWithTexts (model, eventName, std::move (texts),
                        [] (v8::Isolate* isolate, v8::Local<v8::Context> context,
                            const std::vector<std::string>& list) -> v8::Local<v8::Value>
                        {
                            // An empty list still reaches the listener, as an array of length 0.
                            auto array = v8::Array::New (isolate, (int)list.size());

                            for (size_t i = 0; i < list.size(); ++i)
                                array->Set (context, (uint32_t)i, textToJs (isolate, list[i])).Check();

                            return array;
                        });
}

void postEventWithFlags (UiModelBase& model, const std::string& eventName, std::vector<std::string> texts)
{
    postEventWithTexts (model, eventName, std::move (texts),
                        [] (v8::Isolate* isolate, v8::Local<v8::Context> context,
                            const std::vector<std::string>& list) -> v8::Local<v8::Value>
                        {
                            auto flags = v8::Object::New (isolate);

                            // Repeated texts collapse into one property, and the order of the list
                            // carries no meaning here.
                            for (const auto& text : list)
                                flags->Set (context, textToJs (isolate, text), v8::True (isolate)).Check();

                            return flags;
                        });
}

void postClickAction (UiModelBase& model, const std::string& name, const std::vector<std::string>* texts)
{
    if (name.empty())
        return;

    // Through the model's own queue, like its events: an action sent while the model's teardown
    // begins reaches the script only while the model still lives, and in order with the events.
    std::optional<std::vector<std::string>> list;

    // Copied because the caller's vector may be a local that is gone when the task runs. The
    // optional keeps null apart from an empty list: null calls the trigger without argument, an
    // empty list calls it with an empty array.
    if (texts != nullptr)
        list = *texts;

    model.postToScriptThread (
        [name, list = std::move (list)] (UiModelBase& target)
        {
            // Looked up when the task runs, not when it is posted, so no host pointer is held
            // while the task waits in the queue.
            auto* context = target.getUiContext();
            auto* host = context != nullptr ? context->getHost() : nullptr;

            if (host == nullptr)
                return;

            if (list.has_value())
                host->callTrigger (name, OndrelEngine::ScriptValue (*list));
            else
                host->callTrigger (name);
        });
}
