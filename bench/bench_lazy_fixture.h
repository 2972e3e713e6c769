#pragma once

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <memory>

namespace svbench
{
/**
    The fixture shared by a benchmark program's runs, made at its first use in a "library" folder
    under the given one; a fixture whose making failed (its failure text is not empty) skips the
    run with that text and gives null. The fixture type takes the folder and has a `failure` text.
*/
template <typename Fixture>
Fixture* getLazyFixture (std::unique_ptr<Fixture>& holder, const juce::File& folder, benchmark::State& state)
{
    if (holder == nullptr)
    {
        const auto library = folder.getChildFile ("library");
        library.createDirectory();
        holder = std::make_unique<Fixture> (library);
    }

    if (holder->failure.isNotEmpty())
    {
        state.SkipWithError (holder->failure.toRawUTF8());
        return nullptr;
    }

    return holder.get();
}
} // namespace svbench
