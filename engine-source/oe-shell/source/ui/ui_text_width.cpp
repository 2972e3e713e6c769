#include <ui/ui_text_width.h>

#include <ui/ui_assets.h>
#include <ui/ui_context.h>

#include <cmath>

namespace
{
void calculateTextWidth (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    OndrelEngine::runNativeCallback (
        info,
        [&info]
        {
            auto* isolate = info.GetIsolate();

            const auto scriptContext = isolate->GetCurrentContext();
            const auto isFiniteNumber = [&] (v8::Local<v8::Value> value)
            { return value->IsNumber() && std::isfinite (value->NumberValue (scriptContext).FromJust()); };

            // A height of NaN would reach the font and every width measured with it.
            if (info.Length() != 4 || !info[0]->IsString() || !info[1]->IsString() ||
                !isFiniteNumber (info[2]) || !isFiniteNumber (info[3]))
                return OndrelEngine::throwScriptString (
                    isolate, "calculateTextWidth failed: Expected (text, typeface, size, kerning): two "
                             "strings and two finite numbers");

            auto* context = UiContext::forIsolate (isolate);
            auto* assets = context != nullptr ? context->getAssets() : nullptr;

            if (assets == nullptr)
                return OndrelEngine::throwScriptString (
                    isolate, "calculateTextWidth failed: No user interface assets");

            const v8::String::Utf8Value text (isolate, info[0]);
            const v8::String::Utf8Value typeface (isolate, info[1]);
            const auto size = (float)info[2]->NumberValue (scriptContext).FromJust();
            const auto kerning = (float)info[3]->NumberValue (scriptContext).FromJust();
            double width = 0.0;

            {
                const std::lock_guard<std::recursive_mutex> guard (UiAssets::getLock());
                const auto* font =
                    makeUiFont (*assets, std::string (*typeface, (size_t)typeface.length()), size, kerning);
                width = font->getStringWidthFloat (juce::String::fromUTF8 (*text, text.length()));
            }

            info.GetReturnValue().Set (width);
        });
}
} // namespace

void installTextWidthFunction (v8::Isolate* isolate)
{
    const v8::HandleScope handleScope (isolate);
    auto context = isolate->GetCurrentContext();
    auto function =
        v8::FunctionTemplate::New (isolate, &calculateTextWidth)->GetFunction (context).ToLocalChecked();
    context->Global()
        ->Set (context, v8::String::NewFromUtf8Literal (isolate, "calculateTextWidth"), function)
        .Check();
}
