/*
 * Checks how UI pictures, drawables, fonts and colours are found by name, cached and refreshed
 * when the retina flag changes. The fixture writes real PNG files into a temporary folder, each
 * with its own width, and the tests recognise a loaded picture by that width. UiAssets objects
 * carry the folder and the flag, while the caches behind them are shared and last from the first
 * such object to the last. Tests that expect a fresh read therefore depend on when these objects
 * are created and destroyed. Retina listeners are registered globally, so each test takes its own
 * out again before they go out of scope.
 */
#include <ui/ui_assets.h>

#include <common/sv_test_support.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

namespace
{
/** A plug-in's resource folder in a temporary place: "assets" inside it is the assets folder.
    Each picture written gets a width of its own, so a loaded picture tells which file it came
    from. */
class UiAssetsTest : public ::testing::Test
{
protected:
    // Only names the path; the folder comes into being when a picture is first written into it or
    // a test creates it.
    juce::File assetsFolder() const { return root / "assets"; }

    /** Writes a PNG at a path relative to the resource folder and returns its width. */
    int writePicture (const juce::String& relativePath)
    {
        // Widths count up from 100, above those of the built-in pictures (16, 32 and 40), so a
        // test file cannot be mistaken for a built-in one.
        const auto width = nextWidth++;
        writePictureOfWidth (root.get().getChildFile (relativePath), width);
        return width;
    }

    // Takes the file and the width from the caller, so the lookup test can write into a folder of
    // its own for each row.
    static void writePictureOfWidth (const juce::File& file, int width)
    {
        // Only the width identifies the picture; the height of 3 just keeps the file small.
        juce::Image picture (juce::Image::ARGB, width, 3, true);
        picture.clear (picture.getBounds(), juce::Colours::orange);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        // A juce::FileOutputStream on an existing file writes at its end. Without the deletion, a
        // replaced picture would still begin with the old data and load with the old width.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, out));
    }

    svtest::TempFolder root;
    int nextWidth = 100;
};

/** Counts its calls and notes the flag it saw at each. */
struct CountingListener : RetinaListener
{
    // Without an object to watch, only the calls are counted and "seen" stays empty.
    explicit CountingListener (const UiAssets* assetsToWatch = nullptr) : watched (assetsToWatch) {}

    void retinaChanged() override
    {
        // Counted before onChange runs, so a call still counts when the callback changes the
        // registrations.
        ++calls;

        // Reading the flag from inside the callback shows whether the new value was stored before
        // the listeners were told.
        if (watched != nullptr)
            seen.push_back (watched->retina);

        // Calling an empty std::function throws, so listeners without a callback skip this.
        if (onChange)
            onChange();
    }

    // Not owned; the object must outlive the notifications this listener receives.
    const UiAssets* watched;
    int calls = 0;
    std::vector<bool> seen;
    std::function<void()> onChange;
};

//==============================================================================
// Which file each loader finds for a name, with the retina flag set or not. The files are given
// relative to the resource folder; "@" as expected file means the built-in picture.
struct LookupCase
{
    const char* description;
    // Files written before the lookup. Those ending in ".txt" get plain text, the others a PNG
    // whatever their name.
    std::vector<const char*> files;
    const char* name;
    // The flag asked for. The two flags below are those of the result, which stay false when the
    // normal picture has to stand in for a variant that is not there.
    bool retina;
    const char* expectedImage; // nullptr: no picture
    bool expectedImageRetina;
    const char* expectedDrawable; // nullptr: no drawable
    bool expectedDrawableRetina;
};

// clang-format off
const std::vector<LookupCase> lookupCases {
    { "plain, both present", { "assets/knob.png", "assets/knob@2x.png" }, "knob.png", false,
      "assets/knob.png", false, "assets/knob.png", false },
    { "retina, both present", { "assets/knob.png", "assets/knob@2x.png" }, "knob.png", true,
      "assets/knob@2x.png", true, "assets/knob@2x.png", true },
    { "retina without a variant falls back", { "assets/knob.png" }, "knob.png", true,
      "assets/knob.png", false, "assets/knob.png", false },
    { "a stem ending in @2x is its own variant", { "assets/knob@2x.png" }, "knob@2x.png", true,
      "assets/knob@2x.png", true, "assets/knob@2x.png", true },
    { "a stem ending in @2x, plain", { "assets/knob@2x.png" }, "knob@2x.png", false,
      "assets/knob@2x.png", false, "assets/knob@2x.png", false },
    { "subfolder name, variant only at the root", { "assets/buttons/play.png", "assets/play@2x.png" },
      "buttons/play.png", true, "assets/play@2x.png", true, "assets/buttons/play.png", false },
    { "assets/ name: variant beside the named file first",
      { "assets/assets/buttons/play.png", "assets/assets/buttons/play@2x.png", "assets/buttons/play@2x.png",
        "assets/play@2x.png" },
      "assets/buttons/play.png", true, "assets/assets/buttons/play@2x.png", true,
      "assets/assets/buttons/play@2x.png", true },
    { "assets/ name: then in the alternative folder",
      { "assets/assets/buttons/play.png", "assets/buttons/play@2x.png", "assets/play@2x.png" },
      "assets/buttons/play.png", true, "assets/buttons/play@2x.png", true, "assets/assets/buttons/play.png", false },
    { "assets/ name: then at the root", { "assets/assets/buttons/play.png", "assets/play@2x.png" },
      "assets/buttons/play.png", true, "assets/play@2x.png", true, "assets/assets/buttons/play.png", false },
    { "assets/ name: the normal picture only under the assets folder", { "assets/buttons/play.png" },
      "assets/buttons/play.png", false, nullptr, false, nullptr, false },
    { "built-in, whatever the folder holds", { "assets/vertical_slider_png" }, "vertical_slider_png", false,
      "@", false, "@", false },
    { "built-in, retina without a variant", {}, "vertical_slider_png", true, "@", false, "@", false },
    { "built-in, retina with a variant file", { "assets/vertical_slider_png@2x" }, "vertical_slider_png", true,
      "assets/vertical_slider_png@2x", true, "assets/vertical_slider_png@2x", true },
    { "missing", { "assets/other.png" }, "knob.png", true, nullptr, false, nullptr, false },
    { "a file that is no picture", { "assets/notes.txt" }, "notes.txt", false, nullptr, false, nullptr, false },
    { "parent steps that stay inside", { "assets/knob.png" }, "buttons/../knob.png", false,
      "assets/knob.png", false, "assets/knob.png", false },
    // Names that leave the assets folder read nothing there, however they are spelt.
    { "parent step out of the folder", { "secret.png" }, "../secret.png", false, nullptr, false, nullptr, false },
    { "parent step out, retina", { "secret.png", "secret@2x.png" }, "../secret.png", true,
      nullptr, false, nullptr, false },
    { "out through an assets/ name", { "secret.png", "secret@2x.png" }, "assets/../../secret.png", true,
      nullptr, false, nullptr, false },
    { "the alternative folder outside is never searched", { "assets/assetsx/play.png", "assetsx/play@2x.png" },
      "assetsx/play.png", true, "assets/assetsx/play.png", false, "assets/assetsx/play.png", false },
    { "alternative folder above the assets folder", { "assets/play.png", "play@2x.png" }, "assets/../play.png",
      true, "assets/play.png", false, "assets/play.png", false },
};
// clang-format on

TEST_F (UiAssetsTest, EachLoaderFindsTheFileItsNameAndFlagSelect)
{
    for (const auto& row : lookupCases)
    {
        SCOPED_TRACE (row.description);
        // A new folder for each row, so the files of one row cannot answer the lookup of another.
        const svtest::TempFolder place;
        // Maps each written file to its width, which turns the file expected by a row into a
        // number to compare.
        std::map<juce::String, int> widths;

        for (const auto* file : row.files)
        {
            // Such a file exists but cannot be decoded, which must end like a missing one: with
            // null.
            if (juce::String (file).endsWith (".txt"))
            {
                ASSERT_TRUE (place.get().getChildFile (file).create());
                ASSERT_TRUE (place.get().getChildFile (file).replaceWithText ("no picture"));
                continue;
            }

            const auto width = nextWidth++;
            writePictureOfWidth (place.get().getChildFile (file), width);
            widths[file] = width;
        }

        // Lives for one row only. When it goes, the caches go with it, which matters because many
        // rows ask for the same name, such as "knob.png", with different files.
        UiAssets assets (place / "assets");
        assets.setRetina (row.retina);

        // 16 is the width of "vertical_slider_png", the only built-in picture the table uses. For
        // other names at() throws if a row expects a file that it does not list.
        const auto widthOf = [&widths] (const char* expected)
        { return juce::String (expected) == "@" ? 16 : widths.at (expected); };

        // The result belongs to the cache and is not deleted here.
        auto* image = EnhancedImage::load (assets, row.name);

        if (row.expectedImage == nullptr)
        {
            EXPECT_EQ (image, nullptr);
        }
        else
        {
            ASSERT_NE (image, nullptr);
            EXPECT_EQ (image->image.getWidth(), widthOf (row.expectedImage));
            EXPECT_EQ (image->retina, row.expectedImageRetina);
        }

        auto* drawable = EnhancedDrawable::load (assets, row.name);

        if (row.expectedDrawable == nullptr)
        {
            EXPECT_EQ (drawable, nullptr);
        }
        else
        {
            ASSERT_NE (drawable, nullptr);
            ASSERT_NE (drawable->drawable, nullptr);
            // The drawable's bounds are floating point, hence the cast of the expected width.
            EXPECT_EQ (drawable->drawable->getDrawableBounds().getWidth(),
                       (float)widthOf (row.expectedDrawable));
            EXPECT_EQ (drawable->retina, row.expectedDrawableRetina);
        }
    }
}

TEST_F (UiAssetsTest, AbsoluteNamesAreReadOnlyInsideTheAssetsFolder)
{
    // Both the normal file and its variant lie outside the folder, so each round of the loop has a
    // real file that must not be returned.
    writePicture ("secret.png");
    writePicture ("secret@2x.png");
    const auto insideWidth = writePicture ("assets/knob.png");
    UiAssets assets (assetsFolder());
    const auto outside = (root / "secret.png").getFullPathName();
    const auto inside = (root / "assets/knob.png").getFullPathName();

    for (const auto retina : {false, true})
    {
        SCOPED_TRACE (retina ? "retina" : "plain");
        assets.setRetina (retina);
        EXPECT_EQ (EnhancedImage::load (assets, outside), nullptr);
        EXPECT_EQ (EnhancedDrawable::load (assets, outside), nullptr);

        auto* image = EnhancedImage::load (assets, inside);
        ASSERT_NE (image, nullptr);
        // The picture inside has no variant, so the same width is expected with the retina flag
        // set.
        EXPECT_EQ (image->image.getWidth(), insideWidth);
        EXPECT_NE (EnhancedDrawable::load (assets, inside), nullptr);
    }

    // A font file named by its absolute path outside the folder is not read either: the name
    // is taken as a family.
    const juce::File inter ("/usr/share/fonts/opentype/inter/Inter-Regular.otf");
    // The test needs this system font and stops here if it is not installed.
    ASSERT_TRUE (inter.copyFileTo (root / "outside.otf"));
    const auto fontPath = (root / "outside.otf").getFullPathName();
    // The typeface name shows what happened: had the file been read, it would be the name of the
    // face and not the path.
    EXPECT_EQ (makeUiFont (assets, fontPath.toStdString(), 14.0f, 0.0f)->getTypefaceName(), fontPath);
}

TEST_F (UiAssetsTest, WithoutAnAssetsFolderOnlyTheBuiltInsAreFound)
{
    // A plug-in without a resource folder has an invalid assets folder: no name resolves (the
    // names of an invalid folder would otherwise lead to the file system's root).
    UiAssets assets{juce::File()};
    // The name is relative and would lead to a file below the root if it were joined to an empty
    // folder path.
    EXPECT_EQ (EnhancedImage::load (assets, "etc/hostname"), nullptr);
    EXPECT_EQ (EnhancedDrawable::load (assets, "etc/hostname"), nullptr);
    EXPECT_NE (EnhancedImage::load (assets, "smooth_knob_medium_png"), nullptr);
    // The path would name a real font file below the root. Getting the text back as the typeface
    // name shows that it was used as a family.
    EXPECT_EQ (makeUiFont (assets, "usr/share/fonts/opentype/inter/Inter-Regular.otf", 14.0f, 0.0f)
                   ->getTypefaceName(),
               "usr/share/fonts/opentype/inter/Inter-Regular.otf");
}

TEST_F (UiAssetsTest, BuiltInFilmStripsAreThereFromTheFirstRecordOn)
{
    const struct
    {
        const char* name;
        int width, height;
    } builtIns[]{{"smooth_knob_medium_png", 40, 5120},
                 {"toggle_switch_2_way_png", 32, 64},
                 {"vertical_slider_png", 16, 5120}};

    // No picture is written in this test, so what is found cannot come from the folder.
    UiAssets assets (assetsFolder());

    for (const auto& builtIn : builtIns)
    {
        SCOPED_TRACE (builtIn.name);
        auto* image = EnhancedImage::load (assets, builtIn.name);
        ASSERT_NE (image, nullptr);
        EXPECT_EQ (image->image.getWidth(), builtIn.width);
        EXPECT_EQ (image->image.getHeight(), builtIn.height);
        // Built-in pictures come without a retina variant, so the result is marked as a normal
        // one.
        EXPECT_FALSE (image->retina);

        auto* drawable = EnhancedDrawable::load (assets, builtIn.name);
        ASSERT_NE (drawable, nullptr);
        ASSERT_NE (drawable->drawable, nullptr);
        EXPECT_EQ (drawable->drawable->getDrawableBounds().toNearestInt(),
                   juce::Rectangle<int> (builtIn.width, builtIn.height));
    }
}

TEST_F (UiAssetsTest, CachedPicturesAreTheSameObjectsAndSurviveTheirFiles)
{
    writePicture ("assets/knob.png");
    const auto retinaWidth = writePicture ("assets/knob@2x.png");
    UiAssets assets (assetsFolder());

    // The four loads fill four separate entries: the normal picture and its variant, each as an
    // image and as a drawable.
    auto* normal = EnhancedImage::load (assets, "knob.png");
    auto* normalDrawable = EnhancedDrawable::load (assets, "knob.png");
    assets.setRetina (true);
    auto* variant = EnhancedImage::load (assets, "knob.png");
    auto* variantDrawable = EnhancedDrawable::load (assets, "knob.png");
    ASSERT_NE (normal, nullptr);
    ASSERT_NE (variant, nullptr);
    EXPECT_NE (normal, variant);
    EXPECT_EQ (variant->image.getWidth(), retinaWidth);

    // Once cached, a name is not read again: back and forth gives the same two objects even
    // after the files are gone.
    ASSERT_TRUE (assetsFolder().getChildFile ("knob.png").deleteFile());
    // With both files gone, a load that went back to the disk would return null, so the equal
    // pointers below can only come from the cache.
    ASSERT_TRUE (assetsFolder().getChildFile ("knob@2x.png").deleteFile());
    assets.setRetina (false);
    EXPECT_EQ (EnhancedImage::load (assets, "knob.png"), normal);
    EXPECT_EQ (EnhancedDrawable::load (assets, "knob.png"), normalDrawable);
    assets.setRetina (true);
    EXPECT_EQ (EnhancedImage::load (assets, "knob.png"), variant);
    EXPECT_EQ (EnhancedDrawable::load (assets, "knob.png"), variantDrawable);

    // The key is the name as asked for: another spelling of the same file is another entry.
    writePicture ("assets/knob.png");
    // The retina flag is still set, but the variant file is gone, so this loads the normal file
    // just written. It is stored under "./knob.png" and leaves the entry for "knob.png" untouched.
    EXPECT_NE (EnhancedImage::load (assets, "./knob.png"), nullptr);
    EXPECT_NE (EnhancedImage::load (assets, "./knob.png"), normal);
}

TEST_F (UiAssetsTest, MissesAreNotRemembered)
{
    UiAssets assets (assetsFolder());
    assets.setRetina (true);

    // Asked twice on purpose: the first miss must not leave anything behind that answers the
    // second, or the load after the file has appeared.
    EXPECT_EQ (EnhancedImage::load (assets, "late.png"), nullptr);
    EXPECT_EQ (EnhancedImage::load (assets, "late.png"), nullptr);
    EXPECT_EQ (EnhancedDrawable::load (assets, "late.png"), nullptr);

    const auto width = writePicture ("assets/late.png");
    auto* image = EnhancedImage::load (assets, "late.png");
    ASSERT_NE (image, nullptr);
    EXPECT_EQ (image->image.getWidth(), width);
    // The retina picture was asked for, but only the normal file exists, so the result says that
    // it is not a variant.
    EXPECT_FALSE (image->retina);
    EXPECT_NE (EnhancedDrawable::load (assets, "late.png"), nullptr);

    // The variant that comes later is found too: the fallback was not stored as the variant.
    const auto retinaWidth = writePicture ("assets/late@2x.png");
    auto* variant = EnhancedImage::load (assets, "late.png");
    ASSERT_NE (variant, nullptr);
    // Had the fallback been stored as the answer for the retina flag, this would still be the
    // width of the normal file.
    EXPECT_EQ (variant->image.getWidth(), retinaWidth);
    EXPECT_TRUE (variant->retina);
}

TEST_F (UiAssetsTest, CachesLiveFromTheFirstRecordToTheLast)
{
    writePicture ("assets/knob.png");
    // Held by a pointer so that the test can choose the moment at which the last object goes.
    auto processorAssets = std::make_unique<UiAssets> (assetsFolder());
    const auto firstWidth = EnhancedImage::load (*processorAssets, "knob.png")->image.getWidth();
    const auto* firstFont = makeUiFont (*processorAssets, "", 14.0f, 0.0f);

    // An editor opening and closing while the processor lives leaves the caches alone.
    const auto replacedWidth = writePicture ("assets/knob.png");
    {
        // A second object for the same folder shares the caches. It gets the old picture of width
        // 100, although the file on disk is now 101 wide.
        UiAssets editorAssets (assetsFolder());
        EXPECT_EQ (EnhancedImage::load (editorAssets, "knob.png")->image.getWidth(), firstWidth);
    }
    // The editor's object is gone by now, but the processor's still lives, so picture and font are
    // the cached ones.
    EXPECT_EQ (EnhancedImage::load (*processorAssets, "knob.png")->image.getWidth(), firstWidth);
    EXPECT_EQ (makeUiFont (*processorAssets, "", 14.0f, 0.0f), firstFont);

    // After the last record a new first one reads everything afresh and has the built-ins again.
    processorAssets.reset();
    UiAssets next (assetsFolder());
    // The file is read again and gives the width of the replaced picture. The pointers taken
    // before the reset are not used any more.
    EXPECT_EQ (EnhancedImage::load (next, "knob.png")->image.getWidth(), replacedWidth);
    EXPECT_NE (EnhancedImage::load (next, "toggle_switch_2_way_png"), nullptr);
}

//==============================================================================
TEST_F (UiAssetsTest, FontKeysWriteSixSignificantDigits)
{
    // A key is the name, the height and the kerning joined by semicolons. Numbers keep six
    // significant digits, so 12.34567 becomes 12.3457 and 1234567 becomes 1.23457e+06. An empty
    // name is written as "<Sans-Serif>".
    const struct
    {
        const char* name;
        float height, kerning;
        const char* key;
    } cases[]{
        {"Arial", 14.0f, 0.0f, "Arial;14;0"},
        {"Arial", 12.5f, 0.05f, "Arial;12.5;0.05"},
        {"Arial", 14.0f, 0.00001f, "Arial;14;1e-05"},
        {"Arial", 12.34567f, 0.0f, "Arial;12.3457;0"},
        {"Arial", 100000.0f, -0.25f, "Arial;100000;-0.25"},
        {"Arial", 1234567.0f, 0.0f, "Arial;1.23457e+06;0"},
        {"", 14.0f, 0.0f, "<Sans-Serif>;14;0"},
    };

    for (const auto& row : cases)
        EXPECT_EQ (makeUiFontKey (row.name, row.height, row.kerning), row.key) << row.key;
}

TEST_F (UiAssetsTest, FontsAreSharedByKey)
{
    UiAssets assets (assetsFolder());

    auto* sans = makeUiFont (assets, "", 14.0f, 0.0f);
    ASSERT_NE (sans, nullptr);
    EXPECT_EQ (sans->getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    // Equal keys give the same object, so comparing pointers is enough. The explicit
    // "<Sans-Serif>" in the next check leads to the same key as the empty name.
    EXPECT_EQ (makeUiFont (assets, "", 14.0f, 0.0f), sans);
    EXPECT_EQ (makeUiFont (assets, "<Sans-Serif>", 14.0f, 0.0f), sans);

    auto* near = makeUiFont (assets, "Arial", 12.34567f, 0.05f);
    // Both heights are written as 12.3457, so the second request gets the font made for the first.
    EXPECT_EQ (makeUiFont (assets, "Arial", 12.34568f, 0.05f), near);
    EXPECT_NE (makeUiFont (assets, "Arial", 12.5f, 0.05f), near);
    // Only the key is rounded. The font keeps the height it was first asked for, 12.34567, and
    // serves later requests that share its key with that height.
    EXPECT_FLOAT_EQ (near->getHeight(), 12.34567f);
    EXPECT_FLOAT_EQ (near->getExtraKerningFactor(), 0.05f);
}

TEST_F (UiAssetsTest, FontNamesPickAFileInsideTheFolderElseAFamily)
{
    const juce::File inter ("/usr/share/fonts/opentype/inter/Inter-Regular.otf");
    // Several cases are built from this system font, so without it the test ends here.
    ASSERT_TRUE (inter.existsAsFile());
    ASSERT_TRUE (assetsFolder().createDirectory());
    ASSERT_TRUE (assetsFolder().getChildFile ("fonts").createDirectory());
    ASSERT_TRUE (inter.copyFileTo (assetsFolder().getChildFile ("fonts/face.otf")));
    ASSERT_TRUE (inter.copyFileTo (root / "outside.otf"));
    ASSERT_TRUE (assetsFolder().getChildFile ("broken.ttf").replaceWithText ("no font here"));
    ASSERT_TRUE (assetsFolder().getChildFile ("empty.ttf").create());
    juce::MemoryBlock truncated;
    ASSERT_TRUE (inter.loadFileAsData (truncated));
    // Keeps the first 200 bytes, which gives a file that starts like a real font but holds no
    // complete face.
    truncated.setSize (200);
    ASSERT_TRUE (assetsFolder()
                     .getChildFile ("truncated.otf")
                     .replaceWithData (truncated.getData(), truncated.getSize()));

    UiAssets assets (assetsFolder());

    const struct
    {
        const char* name;
        // For a font read from a file this is the name of the face, here "Inter". For a name taken
        // as a family it is the name itself, which is how the cases tell the two ways apart.
        const char* typeface;
    } cases[]{
        {"fonts/face.otf", "Inter"},
        {"DejaVu Sans", "DejaVu Sans"},
        {"fonts", "fonts"},                   // a folder is no font file
        {"broken.ttf", "broken.ttf"},         // nor is a file without a face,
        {"empty.ttf", "empty.ttf"},           // an empty one
        {"truncated.otf", "truncated.otf"},   // or a cut one
        {"../outside.otf", "../outside.otf"}, // outside the assets folder: never read
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        // A font comes back in each case, also for a file that cannot be used. Height and kerning
        // must be applied both to faces from files and to families.
        auto* font = makeUiFont (assets, row.name, 20.0f, 0.1f);
        ASSERT_NE (font, nullptr);
        EXPECT_EQ (font->getTypefaceName(), row.typeface);
        EXPECT_FLOAT_EQ (font->getHeight(), 20.0f);
        EXPECT_FLOAT_EQ (font->getExtraKerningFactor(), 0.1f);
    }
}

//==============================================================================
TEST_F (UiAssetsTest, ColourTexts)
{
    // Up to six hex digits are filled with zeros on the left and made opaque, so "F" gives
    // ff00000f. Seven digits get a leading f, so "1234567" gives f1234567, and eight are taken as
    // they are, alpha first. Spaces around a colour name are ignored, but around hex digits they
    // make the text invalid.
    const struct
    {
        const char* text;
        juce::uint32 argb;
        bool understood;
    } cases[]{
        {"", 0x00000000, false},
        {"red", 0xffff0000, true},
        {"RED", 0xffff0000, true},
        {"  red ", 0xffff0000, true},
        {"cornflowerblue", 0xff6495ed, true},
        {"0", 0xff000000, true},
        {"F", 0xff00000f, true},
        {"FFF", 0xff000fff, true},
        {"12345", 0xff012345, true},
        {"ff8000", 0xffff8000, true},
        {"000000", 0xff000000, true},
        {"1234567", 0xf1234567, true},
        {"80FF0000", 0x80ff0000, true},
        {"80ff00aa", 0x80ff00aa, true},
        {"00000000", 0x00000000, true},
        {"0000000", 0xf0000000, true},
        {"#FF0000", 0x00000000, false},
        {"0xFF0000", 0x00000000, false},
        {" FF0000", 0x00000000, false},
        {"FF0000 ", 0x00000000, false},
        {"123456789", 0x00000000, false},
        {"GG", 0x00000000, false},
        {"not a colour", 0x00000000, false},
    };

    for (const auto& row : cases)
    {
        // Starts as the opposite of what is expected, so a call that does not write the flag fails
        // the check.
        bool understood = !row.understood;
        const auto colour = colourFromString (row.text, understood);
        // A text that is not understood gives 0, the same colour as the valid "00000000". Only the
        // flag tells the two apart.
        EXPECT_EQ (colour.getARGB(), row.argb) << "'" << row.text << "'";
        EXPECT_EQ (understood, row.understood) << "'" << row.text << "'";
    }
}

//==============================================================================
TEST_F (UiAssetsTest, RetinaListenersHearChangesOnlyAfterTheStore)
{
    UiAssets processorAssets (assetsFolder());
    UiAssets editorAssets (assetsFolder());
    // Both listeners watch the processor's object, also when the editor's flag is the one that
    // changes.
    CountingListener first (&processorAssets), second (&processorAssets);
    // Registered twice, but the counts below expect one call for each change, so the second
    // registration adds nothing.
    RetinaListener::registerListener (&first);
    RetinaListener::registerListener (&first);
    RetinaListener::registerListener (&second);

    // The flag is false from the start, so this is no change and nobody is told.
    processorAssets.setRetina (false);
    EXPECT_EQ (first.calls, 0);

    processorAssets.setRetina (true);
    EXPECT_EQ (first.calls, 1);
    EXPECT_EQ (second.calls, 1);
    EXPECT_EQ (first.seen, std::vector<bool>{true});

    processorAssets.setRetina (true);
    EXPECT_EQ (first.calls, 1);

    // The editor sets both flags: each change reaches every listener once.
    editorAssets.setRetina (true);
    // Listeners are not tied to one object, so a change of the editor's flag reaches them as well.
    EXPECT_EQ (first.calls, 2);
    EXPECT_EQ (second.calls, 2);

    // Removing a listener that is no longer registered has no effect.
    RetinaListener::unregisterListener (&second);
    RetinaListener::unregisterListener (&second);
    processorAssets.setRetina (false);
    EXPECT_EQ (first.calls, 3);
    EXPECT_EQ (second.calls, 2);
    // The middle entry comes from the editor's change: the processor's flag, the one being
    // watched, was already true and stayed so.
    EXPECT_EQ (first.seen, (std::vector<bool>{true, true, false}));

    RetinaListener::unregisterListener (&first);
    // This is a real change, from false to true, so the unchanged count shows that the listener
    // was removed.
    processorAssets.setRetina (true);
    EXPECT_EQ (first.calls, 3);
}

TEST_F (UiAssetsTest, AListenerRemovedByAnotherIsNotTold)
{
    UiAssets assets (assetsFolder());
    // Each listener removes the other when it is told. The order of the calls is left open:
    // whichever comes first, the other must be skipped, although it was registered when the change
    // began.
    CountingListener a, b;
    a.onChange = [&b] { RetinaListener::unregisterListener (&b); };
    b.onChange = [&a] { RetinaListener::unregisterListener (&a); };
    RetinaListener::registerListener (&a);
    RetinaListener::registerListener (&b);

    assets.setRetina (true);
    // The sum is 1 in either order. A round over a fixed copy of the list, without asking again
    // who is still registered, would give 2.
    EXPECT_EQ (a.calls + b.calls, 1);

    // One of the two is still registered, and which one depends on the order, so both are removed
    // before they go out of scope.
    RetinaListener::unregisterListener (&a);
    RetinaListener::unregisterListener (&b);
}

TEST_F (UiAssetsTest, AListenerReloadsItsPictureWhenTold)
{
    writePicture ("assets/knob.png");
    const auto retinaWidth = writePicture ("assets/knob@2x.png");
    UiAssets assets (assetsFolder());
    CountingListener listener;
    EnhancedImage* reloaded = nullptr;
    // Does what a control would do: it asks for its picture again from inside the notification.
    // This gives the variant only because the new flag is stored before the listeners are told.
    listener.onChange = [&] { reloaded = EnhancedImage::load (assets, "knob.png"); };
    RetinaListener::registerListener (&listener);

    assets.setRetina (true);
    // No waiting is needed, as the listeners are called before setRetina() returns.
    ASSERT_NE (reloaded, nullptr);
    EXPECT_EQ (reloaded->image.getWidth(), retinaWidth);
    EXPECT_TRUE (reloaded->retina);

    // The callback refers to local variables, so the listener must not be told after this test has
    // ended.
    RetinaListener::unregisterListener (&listener);
}
} // namespace
