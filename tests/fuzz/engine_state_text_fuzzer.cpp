// The engine's state text (an instrument's module tree) as content and saved sessions hand it
// over: any text is read into a tree or refused; a tree read is written, and once saved, what is
// written reads back into a tree that writes the same text again.

#include "sv_fuzz_input.h"

#include <engine/containers/container_types.h>
#include <engine/engine_text.h>
#include <engine/instrument.h>
#include <engine/state_text.h>

#include <cstdio>
#include <memory>
#include <string>

using fuzzinput::require;
using namespace OndrelEngine;

namespace
{
struct TextDeleter
{
    void operator() (char* text) const { freeText (text); }
};

using OwnedText = std::unique_ptr<char, TextDeleter>;

std::string write (Module& module)
{
    std::size_t length = 0;
    const OwnedText text (writeModuleTree (&module, &length));
    require (text != nullptr);
    return std::string (text.get(), length);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The reader explains every refusal on the standard output, one line each.
    std::freopen ("/dev/null", "w", stdout);

    // The types an instrument is made of, as an engine instance registers them.
    registerContainerTypes();
    Instrument::registerType();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const std::string text (reinterpret_cast<const char*> (data), size);

    // The tokenizer on its own, as the readers of lists use it: it always comes to an end.
    const char* cursor = text.c_str();

    for (size_t tokens = 0; tokens <= size; ++tokens)
    {
        const char* before = cursor;
        const auto token = nextToken (cursor);
        require (cursor >= before && cursor <= text.c_str() + size);

        if (token.kind == StateToken::String)
        {
            std::string unescaped (token.length + 1, '\0');
            require (unescapeText (unescaped.data(), token.start, token.length) <= token.length);
        }

        if (token.kind == StateToken::End)
            break;
    }

    const std::unique_ptr<Module> root (readModuleTree (text.c_str(), nullptr));

    if (root == nullptr)
        return 0;

    // The first save may hold less than the text read: line ends become line feeds and other
    // control characters are dropped, and what a script's compile says of its text follows. So
    // the promise is of a save: it reads back into a tree that writes the same text again.
    const auto written = write (*root);
    const std::unique_ptr<Module> again (readModuleTree (written.c_str(), nullptr));
    require (again != nullptr);
    const auto saved = write (*again);
    const std::unique_ptr<Module> third (readModuleTree (saved.c_str(), nullptr));
    require (third != nullptr);
    require (write (*third) == saved);
    return 0;
}
