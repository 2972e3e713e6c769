// The local search expression language as a user's or a peer's search text reaches it: the text
// compiled (tokens, implicit ANDs, postfix order, one node per term, regular expressions on PCRE2
// with its limits) without a tag catalogue or a library, then matched against an item whose name,
// extension and flags come from the input. Input: the text, then one line each for the name, the
// extension and the flags, each read as the local API reads a peer's text.

#include "search_expressions_stand_ins.h"
#include "sv_fuzz_input.h"

#include <local_api/sv_local_api_text.h>
#include <search/z_search.h>

using fuzzinput::require;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const auto fields = fuzzinput::fieldsOf (data, size, 4);
    const auto text = LocalApiText::fromUtf8Bytes (fields[0]);

    const auto tokens = ZSearchString::tokenize (text);
    const auto withAnds = ZSearchString::insertImplicitAnds (tokens);
    require (withAnds.size() >= tokens.size() && withAnds.size() <= juce::jmax (0, 2 * tokens.size() - 1));
    ZSearchString::toPostfix (withAnds);

    ZSearchString expression (nullptr, nullptr);
    expression.setText (text);
    const auto compiled = expression.compile (nullptr, nullptr);

    require (compiled == (expression.getRoot() != nullptr));
    require (compiled != (expression.getRootKind() == ZSearchString::RootKind::none));

    if (!compiled)
        return 0;

    searchfuzz::item.name = LocalApiText::fromUtf8Bytes (fields[1]);
    searchfuzz::item.extension = LocalApiText::fromUtf8Bytes (fields[2]);
    searchfuzz::item.syncFlags = (juce::uint64)juce::String (fields[3]).getLargeIntValue();
    searchfuzz::item.userContent = (searchfuzz::item.syncFlags & 1) != 0;

    const auto first = expression.getRoot()->matches (CloudItem());
    require (expression.getRoot()->matches (CloudItem()) == first);
    return 0;
}
