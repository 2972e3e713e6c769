#pragma once

#include <scripting/script_host.h>

/** Adds the script function "calculateTextWidth" (text, typeface, size, kerning) to the global
    object of the isolate's current context: the width in pixels of the text set in the font that
    makeUiFont gives for the typeface, size and kerning with the UI assets of the isolate's UI
    context. Runs on the script thread; the font is made and measured under the assets' lock, as
    the message thread uses the same fonts. */
void installTextWidthFunction (v8::Isolate* isolate);
