/*
 * Checks the script function calculateTextWidth against the width that the font from makeUiFont
 * gives natively, and checks the texts it throws when it refuses a call. The fixture copies a font
 * file into a temporary assets folder; a UiContext created on the script thread reaches those
 * assets through its owner. Calls are run as script text by measure. A context has to exist before
 * a measurement can succeed, and both tests destroy it on the script thread while its owner and
 * container are still alive.
 */
#include "ui_test_models.h"

#include <oe-shell/scripting/script_test_support.h>
#include <ui/js_ui_wrapper.h>
#include <ui/ui_assets.h>
#include <ui/ui_context.h>

#include <common/sv_test_support.h>

#include <gtest/gtest.h>

#include <future>

using OndrelEngine::NodeContainer;
using OndrelEngine::testing::evaluate;

namespace
{
/** A processor as far as the UI context asks it for its UI assets. */
struct AssetsOwner : oeuitest::StubUiContextOwner
{
    explicit AssetsOwner (UiAssets* assetsToGive) : assets (assetsToGive) {}

    UiAssets* getUiAssets() override { return assets; }

    // Borrowed from whoever builds the owner; null stands for an owner without assets.
    UiAssets* assets;
};

/** Runs a function on the container's script thread and waits for it. */
void runOnScriptThread (NodeContainer& container, std::function<void (v8::Isolate*)> function)
{
    std::promise<void> done;
    container.post (
        [&]
        {
            function (v8::Isolate::GetCurrent());
            done.set_value();
        });
    ASSERT_EQ (done.get_future().wait_for (std::chrono::seconds (60)), std::future_status::ready);
}

class UiTextWidthTest : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite, so the wrapper is installed before either test
    // builds its NodeContainer.
    static void SetUpTestSuite() { JSUiWrapper::installInScriptHost(); }

    void SetUp() override
    {
        // The font has to be installed on the machine. A failed assertion here ends SetUp and the
        // test body is not run.
        const juce::File inter ("/usr/share/fonts/opentype/inter/Inter-Regular.otf");
        ASSERT_TRUE (inter.existsAsFile());
        ASSERT_TRUE ((folder / "assets").createDirectory());
        ASSERT_TRUE (inter.copyFileTo (folder / "assets/face.otf"));
    }

    /** The script's answer for the call, as a number text or the thrown text. */
    std::string measure (NodeContainer& container, const std::string& arguments)
    {
        // The arguments are pasted in as script source, so the caller writes the quotes around
        // strings. A refused call comes back as text starting with "thrown: ", on which std::stod
        // throws, so a refusal cannot pass for a width.
        return evaluate (container, "try { String(calculateTextWidth(" + arguments +
                                        ")) } catch (e) { 'thrown: ' + e }");
    }

    // The order of these three matters: assets is built from the folder's path and owner from the
    // address of assets.
    svtest::TempFolder folder;
    UiAssets assets{folder / "assets"};
    AssetsOwner owner{&assets};
};
} // namespace

TEST_F (UiTextWidthTest, MeasuresTheTextInTheFontMakeUiFontGives)
{
    NodeContainer container;
    runOnScriptThread (container,
                       [this] (v8::Isolate* isolate) { UiContext::create (isolate, &owner, nullptr); });

    const struct
    {
        const char* text;
        const char* typeface;
        float size, kerning;
    } cases[]{
        {"Hello", "", 14.0f, 0.0f},          {"Hello", "", 28.0f, 0.0f},
        {"Hello", "", 14.0f, 0.2f},          {"Hello", "face.otf", 14.0f, 0.0f},
        {"Grüße", "face.otf", 12.5f, 0.05f}, {"", "face.otf", 14.0f, 0.0f},
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (std::string (row.text) + " in " + row.typeface);
        const auto expected = makeUiFont (assets, row.typeface, row.size, row.kerning)
                                  ->getStringWidthFloat (juce::String::fromUTF8 (row.text));
        // std::to_string writes six decimals: 0.2f goes to the script as 0.200000 while the
        // expected width uses the float itself, one reason to compare with a tolerance.
        const auto answer =
            measure (container, "'" + std::string (row.text) + "', '" + row.typeface + "', " +
                                    std::to_string (row.size) + ", " + std::to_string (row.kerning));
        EXPECT_NEAR (std::stod (answer), expected, 1.0e-4);
    }

    // The font file is what measures, not a family of that name; the size and kerning count.
    const auto width = [&] (const std::string& arguments)
    { return std::stod (measure (container, arguments)); };
    EXPECT_NE (width ("'Hello', 'face.otf', 14, 0"), width ("'Hello', '', 14, 0"));
    EXPECT_NEAR (width ("'Hello', '', 28, 0"), 2.0 * width ("'Hello', '', 14, 0"), 0.5);
    // Five letters with 0.2 pixels added to each would gain 1 pixel, so a gain above 5 shows that
    // the kerning counts for more than plain pixels.
    EXPECT_GT (width ("'Hello', '', 14, 0.2"), width ("'Hello', '', 14, 0") + 5.0);
    EXPECT_EQ (width ("'', '', 14, 0"), 0.0);

    runOnScriptThread (container, [] (v8::Isolate* isolate) { UiContext::destroy (isolate); });
}

TEST_F (UiTextWidthTest, RefusesOtherFormsAndScriptsWithoutUserInterfaceAssets)
{
    NodeContainer container;
    const std::string formError = "thrown: calculateTextWidth failed: Expected (text, typeface, size, "
                                  "kerning): two strings and two finite numbers";

    const struct
    {
        const char* arguments;
        std::string expected;
    } cases[]{
        {"'Hello', '', 14", formError},
        {"'Hello', '', 14, 0, 1", formError},
        {"5, '', 14, 0", formError},
        {"'Hello', null, 14, 0", formError},
        {"'Hello', '', '14', 0", formError},
        {"'Hello', '', 14, undefined", formError},
        {"'Hello', '', NaN, 0", formError},
        {"'Hello', '', 14, Infinity", formError},
        {"'Hello', '', 14, 0", "thrown: calculateTextWidth failed: No user interface assets"},
    };

    // No UI context exists while these rows run. The malformed calls still get the form error, so
    // the arguments are checked before the assets are looked for; the last row is well formed and
    // gets that far.
    for (const auto& row : cases)
        EXPECT_EQ (measure (container, row.arguments), row.expected) << row.arguments;

    // A UI context whose owner has no assets yet is no better.
    AssetsOwner withoutAssets (nullptr);
    runOnScriptThread (container,
                       [&] (v8::Isolate* isolate) { UiContext::create (isolate, &withoutAssets, nullptr); });
    EXPECT_EQ (measure (container, "'Hello', '', 14, 0"),
               "thrown: calculateTextWidth failed: No user interface assets");
    // The context was created with a pointer to withoutAssets, a local, so it is destroyed before
    // that goes out of scope.
    runOnScriptThread (container, [] (v8::Isolate* isolate) { UiContext::destroy (isolate); });
}
