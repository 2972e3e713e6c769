#pragma once

#include "module_test_kit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace module_kit
{
/** The three inputs every module's reference outputs are made from: 4096 frames at 48 kHz. */
inline constexpr int goldenFrames = 4096;
inline constexpr double goldenRate = 48000.0;

struct GoldenInput
{
    const char* name; ///< the file name's part: "impulse", "sine440", "noise"
    InputKind kind;
};

inline constexpr GoldenInput goldenInputs[] = {
    {"impulse", InputKind::impulse}, {"sine440", InputKind::sine}, {"noise", InputKind::noise}};

/** Checks `output` against tests/engine/golden/<name>.wav within 1e-5. With OE_GOLDEN_WRITE=1 in
    the environment the file is written instead (a new or deliberately changed reference; the
    commit that adds it says why). */
inline void expectGolden (const std::string& name, const std::vector<std::vector<float>>& output)
{
    const std::string path = std::string (OE_GOLDEN_DIR) + "/" + name + ".wav";
    const char* write = std::getenv ("OE_GOLDEN_WRITE");

    if (write != nullptr && std::string (write) == "1")
    {
        EXPECT_TRUE (writeWav (path, output, goldenRate)) << path;
        return;
    }

    const auto difference = compareWithReference (path, output);
    EXPECT_TRUE (difference.empty()) << difference;
}
} // namespace module_kit
