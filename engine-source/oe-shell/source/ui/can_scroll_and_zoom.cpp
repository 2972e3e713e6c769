/*
 * Turns the toolkit's modifier state into small integer codes, and codes into the named flags a
 * script reads. The plain integers can be copied into a task for the script thread, where the
 * object is built. A code is just a position in two separate arrays, so both must keep the same
 * order.
 */
#include <ui/can_scroll_and_zoom.h>

std::vector<int> modifierCodesOf (const juce::ModifierKeys& modifiers)
{
    // The index is the code: Shift with the left button gives {0, 3}.
    const bool pressed[] = {modifiers.isLeftButtonDown(), modifiers.isMiddleButtonDown(),
                            modifiers.isRightButtonDown(), modifiers.isShiftDown(),
                            modifiers.isCtrlDown(),       modifiers.isCommandDown(),
                            modifiers.isAltDown()};
    std::vector<int> codes;

    for (int code = 0; code < (int)std::size (pressed); ++code)
        if (pressed[code])
            codes.push_back (code);

    return codes;
}

const char* modifierCodeName (int code) noexcept
{
    static const char* const names[] = {"left", "middle", "right", "shift", "ctrl", "command", "alt"};
    return code >= 0 && code < (int)std::size (names) ? names[code] : nullptr;
}

v8::Local<v8::Object> modifierKeysObject (v8::Isolate* isolate, const std::vector<int>& codes)
{
    auto keys = v8::Object::New (isolate);
    const auto context = isolate->GetCurrentContext();

    // A repeated code sets the same property again, so duplicates do no harm.
    for (const auto code : codes)
        if (const auto* name = modifierCodeName (code))
            keys->Set (context, v8::String::NewFromUtf8 (isolate, name).ToLocalChecked(), v8::True (isolate)).Check();

    return keys;
}
