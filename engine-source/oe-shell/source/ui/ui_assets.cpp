/*
 * Loads the interface's pictures, drawables and fonts, and hands out bare pointers into
 * process-wide caches. A picture or drawable load takes the shared lock, resolves the name against
 * the record's folder, tries the double-resolution cache and files when the record is at retina,
 * then falls back to the plain cache and the plain file. UiAssets records are counted: the first
 * puts the built-in pictures in, the last empties the caches, so a pointer from a loader is good
 * only while some record lives. The registry of retina listeners sits under the same lock, but the
 * listeners are called with it released.
 */
#include <ui/ui_assets.h>

#include <oe_ui_pictures.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <charconv>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace
{
/** Everything the records share. Made once and never destroyed: a record may outlive the end of
    main() (a host that unloads late), and the last record empties the caches itself. */
struct SharedAssets
{
    // Recursive, since a thread that took it through UiAssets::getLock may call a loader, which
    // takes it again.
    std::recursive_mutex lock;
    // Live UiAssets records: the step from 0 to 1 fills the caches, the step back to 0 empties
    // them.
    int assetsInstanceCount = 0;
    // Keyed by the text of the name, not by the resolved file, so "knob.png" and "sub/../knob.png"
    // make two entries. The objects live on the heap and keep their address while the map grows.
    std::unordered_map<juce::String, std::unique_ptr<EnhancedImage>> imageCache;
    // Kept apart from the plain pictures because one name can have both: asking for "knob.png" at
    // retina files the "@2x" picture here under "knob.png".
    std::unordered_map<juce::String, std::unique_ptr<EnhancedImage>> retinaImageCache;
    std::unordered_map<juce::String, std::unique_ptr<EnhancedDrawable>> drawableCache;
    std::unordered_map<juce::String, std::unique_ptr<EnhancedDrawable>> retinaDrawableCache;
    // The keys come from makeUiFontKey, so one typeface at two heights is two fonts.
    std::map<std::string, std::unique_ptr<juce::Font>> fontCache;
    // Pointers that are not owned; setRetina calls through them, so a listener has to leave the
    // set before it is destroyed.
    std::unordered_set<RetinaListener*> retinaListeners;
};

SharedAssets& getShared()
{
    // The language runs this initialiser once even when two threads arrive together. Only the
    // pointer is static, so no destructor runs at exit.
    static auto* shared = new SharedAssets();
    return *shared;
}

/** The pictures compiled into the plug-ins, by the names the default interface asks for. */
const std::map<std::string, std::pair<const char*, int>>& getBuiltInImages()
{
    static const std::map<std::string, std::pair<const char*, int>> images{
        {"smooth_knob_medium_png",
         {OeUiPictures::smooth_knob_medium_png, OeUiPictures::smooth_knob_medium_pngSize}},
        {"toggle_switch_2_way_png",
         {OeUiPictures::toggle_switch_2_way_png, OeUiPictures::toggle_switch_2_way_pngSize}},
        {"vertical_slider_png", {OeUiPictures::vertical_slider_png, OeUiPictures::vertical_slider_pngSize}},
    };
    return images;
}

/** The file a name resolves to, when it lies inside the assets folder; a name that leaves it
    (an absolute path, ".." steps past the folder, the empty name) resolves to nothing. */
std::optional<juce::File> resolveInside (const juce::File& folder, const juce::String& name)
{
    // getChildFile also accepts absolute names and ".." steps, so the test is made on the
    // resulting path and not on the text: "sub/../knob.png" stays readable, "../knob.png" does
    // not.
    auto file = folder.getChildFile (name);

    if (!file.isAChildOf (folder))
        return std::nullopt;

    return file;
}

bool isInsideOrIs (const juce::File& file, const juce::File& folder)
{
    // Wider than the test in resolveInside: a folder to search may be the assets folder itself,
    // which isAChildOf does not count as its own child.
    return file == folder || file.isAChildOf (folder);
}

/** The double-resolution file name of a resolved file: "@2x" before its extension, unless its
    stem already ends with it. */
juce::String variantFileName (const juce::File& file)
{
    auto stem = file.getFileNameWithoutExtension();

    if (!stem.endsWith ("@2x"))
        stem << "@2x";

    return stem + file.getFileExtension();
}

/** The folders the image variant is sought in, in order: beside the named file; for a name that
    begins with "assets" in an assets folder, beside the name taken from the folder's parent (only
    while that stays inside the assets folder); the root of the assets folder. */
std::vector<juce::File> imageVariantFolders (const juce::File& folder, const juce::String& name,
                                             const juce::File& resolved)
{
    // The order matters, as EnhancedImage::load takes the first folder whose file decodes.
    std::vector<juce::File> folders{resolved.getParentDirectory()};
    const auto path = folder.getFullPathName();

    if ((path.endsWith ("assets") || path.endsWith ("assets/")) && name.startsWith ("assets"))
    {
        // With the folder "/x/assets" and the name "assets/img/knob.png", the first place is
        // "/x/assets/assets/img" and this one is "/x/assets/img".
        const auto alternative = folder.getParentDirectory().getChildFile (name).getParentDirectory();

        // A name like "assets2/knob.png" also begins with "assets" and would lead to the
        // neighbouring "/x/assets2"; this test drops it.
        if (isInsideOrIs (alternative, folder))
            folders.push_back (alternative);
    }

    // For a name without subfolders this repeats the first entry, which costs no more than a
    // second failed attempt.
    folders.push_back (folder);
    return folders;
}

// std::to_chars ignores the locale, so the decimal sign in a key is a point everywhere: 12.5 gives
// "12.5" and 12 gives "12". Values that agree in six significant digits share a key.
std::string formatKeyNumber (float value)
{
    char text[32]{};
    const auto result = std::to_chars (text, text + sizeof (text) - 1, value, std::chars_format::general, 6);
    // to_chars writes no terminating zero; result.ptr marks where the text ends. Six digits with
    // sign, point and exponent fit the buffer easily.
    return std::string (text, result.ptr);
}

/** Whether FreeType finds a face in the bytes. JUCE's typeface maker on this platform reads the
    face it was given without looking, so bytes without one (an empty or broken file, a file that
    is no font) must never reach it. */
bool holdsFontFace (const juce::MemoryBlock& bytes)
{
    FT_Library library = nullptr;

    // Neither way out leaves a library open: empty bytes return before FreeType is started, and a
    // failed start has nothing to close.
    if (bytes.isEmpty() || FT_Init_FreeType (&library) != 0)
        return false;

    FT_Face face = nullptr;
    // FreeType reads from the caller's memory without copying it, so the bytes must stay in place
    // until the face is released below. Index 0 asks for the first face.
    const auto found = FT_New_Memory_Face (library, static_cast<const FT_Byte*> (bytes.getData()),
                                           (FT_Long)bytes.getSize(), 0, &face) == 0;

    // The face goes before its library, because closing the library also destroys the faces made
    // from it.
    if (found)
        FT_Done_Face (face);

    FT_Done_FreeType (library);
    return found;
}

bool isHexDigit (char c)
{
    // Plain range tests accept a negative char, such as a byte of a UTF-8 sequence where char is
    // signed, and answer false; std::isxdigit has no defined result for one.
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
} // namespace

//==============================================================================
UiAssets::UiAssets (juce::File assetsFolder) : folder (std::move (assetsFolder))
{
    // The lock covers both the test of the count and the filling, so a second record made at the
    // same moment waits until the built-ins are in.
    auto& shared = getShared();
    const std::lock_guard<std::recursive_mutex> guard (shared.lock);

    if (shared.assetsInstanceCount == 0)
    {
        shared.imageCache.clear();
        shared.retinaImageCache.clear();
        shared.drawableCache.clear();
        shared.retinaDrawableCache.clear();
        preloadBuiltIns();
        shared.assetsInstanceCount = 1;
    }
    else
    {
        ++shared.assetsInstanceCount;
    }
}

UiAssets::~UiAssets()
{
    auto& shared = getShared();
    const std::lock_guard<std::recursive_mutex> guard (shared.lock);

    // Clearing deletes the cached objects themselves, so pointers obtained from the loaders end
    // here. While another record lives, nothing is touched.
    if (--shared.assetsInstanceCount == 0)
    {
        shared.imageCache.clear();
        shared.retinaImageCache.clear();
        shared.drawableCache.clear();
        shared.retinaDrawableCache.clear();
        shared.fontCache.clear();
    }
}

std::recursive_mutex& UiAssets::getLock()
{
    return getShared().lock;
}

// Expects the caller to hold the shared lock. The bytes are decoded once as an image and once as a
// drawable, so that both loaders find a built-in in their plain cache before they try a plain file
// of the same name. At retina an "@2x" file is still sought first.
void UiAssets::preloadBuiltIns()
{
    auto& shared = getShared();

    for (const auto& [name, bytes] : getBuiltInImages())
    {
        auto image = std::make_unique<EnhancedImage> (
            juce::ImageFileFormat::loadFrom (bytes.first, (size_t)bytes.second));
        image->retina = name.find ("@2x") != std::string::npos;

        auto drawable = std::make_unique<EnhancedDrawable>();
        drawable->drawable = juce::Drawable::createFromImageData (bytes.first, (size_t)bytes.second);

        const juce::String key (name);
        // Read before the moves below: once the image has been moved into a cache, the local
        // pointer is null.
        const auto retina = image->retina;
        (retina ? shared.retinaImageCache : shared.imageCache)[key] = std::move (image);
        (retina ? shared.retinaDrawableCache : shared.drawableCache)[key] = std::move (drawable);
    }
}

void UiAssets::setRetina (bool newRetina)
{
    // The listeners are called from a copy, because retinaChanged may register or unregister and
    // so change the set while it is being walked.
    std::vector<RetinaListener*> listeners;

    {
        auto& shared = getShared();
        const std::lock_guard<std::recursive_mutex> guard (shared.lock);
        // The flag is compared and stored under the lock that the loaders hold while reading it,
        // so a load sees one value from start to end.
        const auto changed = retina != newRetina;
        retina = newRetina;

        if (!changed)
            return;

        // A listener registered after this copy is not told in this round.
        listeners.assign (shared.retinaListeners.begin(), shared.retinaListeners.end());
    }

    // Told without the lock held, so that a listener may wait for another thread that makes a
    // font; one that an earlier listener removed is no longer told.
    for (auto* listener : listeners)
    {
        {
            auto& shared = getShared();
            const std::lock_guard<std::recursive_mutex> guard (shared.lock);

            // The pointer is only looked up, not followed: a listener that has been unregistered
            // may already be deleted.
            if (shared.retinaListeners.count (listener) == 0)
                continue;
        }

        listener->retinaChanged();
    }
}

//==============================================================================
void RetinaListener::registerListener (RetinaListener* listener)
{
    auto& shared = getShared();
    const std::lock_guard<std::recursive_mutex> guard (shared.lock);
    shared.retinaListeners.insert (listener);
}

// ~RetinaListener does not do this by itself, so the owner of a listener has to call it before the
// listener goes.
void RetinaListener::unregisterListener (RetinaListener* listener)
{
    auto& shared = getShared();
    const std::lock_guard<std::recursive_mutex> guard (shared.lock);
    shared.retinaListeners.erase (listener);
}

//==============================================================================
EnhancedImage::EnhancedImage (juce::Image imageToUse) : image (std::move (imageToUse)) {}

EnhancedImage* EnhancedImage::load (UiAssets& assets, const juce::String& name)
{
    auto& shared = getShared();
    // Held from the first lookup to the insertion. Otherwise two threads could load one name
    // together, and the second would replace, and so delete, an object already handed out.
    const std::lock_guard<std::recursive_mutex> guard (shared.lock);
    // An unresolved name is not refused yet, as the caches are still searched for it; it only
    // rules out reading files.
    const auto resolved = resolveInside (assets.folder, name);

    if (assets.retina)
    {
        const auto cached = shared.retinaImageCache.find (name);

        if (cached != shared.retinaImageCache.end())
            return cached->second.get();

        if (resolved)
        {
            const auto fileName = variantFileName (*resolved);

            for (const auto& place : imageVariantFolders (assets.folder, name, *resolved))
            {
                // A missing or undecodable file gives an invalid picture, and the search moves on
                // to the next folder.
                auto picture = juce::ImageFileFormat::loadFrom (place.getChildFile (fileName));

                if (picture.isValid())
                {
                    // The entry is made only once the picture is known to be valid. operator[]
                    // inserts an empty pointer, which later lookups would otherwise find and
                    // return as null.
                    auto& entry = shared.retinaImageCache[name];
                    entry = std::make_unique<EnhancedImage> (std::move (picture));
                    entry->retina = true;
                    return entry.get();
                }
            }
        }
    }

    // Also reached at retina when no variant was found. The plain picture then keeps its retina
    // flag false, so its pixel size is taken as its size on screen.
    const auto cached = shared.imageCache.find (name);

    if (cached != shared.imageCache.end())
        return cached->second.get();

    if (!resolved)
        return nullptr;

    auto picture = juce::ImageFileFormat::loadFrom (*resolved);

    // A failure leaves no entry behind, so the next request for the name tries the file again.
    if (!picture.isValid())
        return nullptr;

    auto& entry = shared.imageCache[name];
    entry = std::make_unique<EnhancedImage> (std::move (picture));
    return entry.get();
}

//==============================================================================
EnhancedDrawable* EnhancedDrawable::load (UiAssets& assets, const juce::String& name)
{
    auto& shared = getShared();
    // Same locking and same order of search as EnhancedImage::load, over the two drawable caches.
    const std::lock_guard<std::recursive_mutex> guard (shared.lock);
    const auto resolved = resolveInside (assets.folder, name);

    if (assets.retina)
    {
        const auto cached = shared.retinaDrawableCache.find (name);

        if (cached != shared.retinaDrawableCache.end())
            return cached->second.get();

        if (resolved)
        {
            // A null drawable means there is no usable variant, and the plain cache and file below
            // are tried instead.
            if (auto drawable = juce::Drawable::createFromImageFile (
                    resolved->getSiblingFile (variantFileName (*resolved))))
            {
                auto& entry = shared.retinaDrawableCache[name];
                entry = std::make_unique<EnhancedDrawable>();
                entry->retina = true;
                entry->drawable = std::move (drawable);
                return entry.get();
            }
        }
    }

    const auto cached = shared.drawableCache.find (name);

    if (cached != shared.drawableCache.end())
        return cached->second.get();

    if (!resolved)
        return nullptr;

    auto drawable = juce::Drawable::createFromImageFile (*resolved);

    if (drawable == nullptr)
        return nullptr;

    // As with images, the entry is added after the file has been decoded, so that a failed load is
    // not remembered.
    auto& entry = shared.drawableCache[name];
    entry = std::make_unique<EnhancedDrawable>();
    entry->drawable = std::move (drawable);
    return entry.get();
}

//==============================================================================
std::string makeUiFontKey (const std::string& typefaceName, float height, float kerning)
{
    // An empty name is replaced by the default family's name, so both ways of asking for that
    // family share one font. "Arial" at height 12 without kerning gives "Arial;12;0".
    const auto name =
        typefaceName.empty() ? juce::Font::getDefaultSansSerifFontName().toStdString() : typefaceName;
    return name + ";" + formatKeyNumber (height) + ";" + formatKeyNumber (kerning);
}

juce::Font* makeUiFont (UiAssets& assets, const std::string& typefaceName, float height, float kerning)
{
    auto& shared = getShared();
    // The script thread and the message thread both come here; holding the lock from lookup to
    // insertion gives one font per key.
    const std::lock_guard<std::recursive_mutex> guard (shared.lock);
    const auto key = makeUiFontKey (typefaceName, height, kerning);
    const auto cached = shared.fontCache.find (key);

    if (cached != shared.fontCache.end())
        return cached->second.get();

    const auto name = typefaceName.empty() ? juce::Font::getDefaultSansSerifFontName()
                                           : juce::String::fromUTF8 (typefaceName.c_str());
    std::unique_ptr<juce::Font> font;
    // A family name such as "Arial" also resolves to a path in the folder, so the existence of
    // that file decides between a font file and a system family.
    const auto file = resolveInside (assets.folder, name);

    if (file && file->existsAsFile())
    {
        juce::MemoryBlock bytes;

        // A file that holds no font face counts as no file: its name is taken as a family.
        if (file->loadFileAsData (bytes) && holdsFontFace (bytes))
        {
            if (auto typeface = juce::Typeface::createSystemTypefaceFor (bytes.getData(), bytes.getSize()))
            {
                font = std::make_unique<juce::Font> (typeface);
                // A font made from a typeface starts at JUCE's default height, unlike the family
                // constructor below, which is given the height.
                font->setHeight (height);
            }
        }
    }

    // Catches a missing file, a file without a face and a typeface that could not be made, so the
    // result is never null.
    if (font == nullptr)
        font = std::make_unique<juce::Font> (name, height, juce::Font::plain);

    // Set on both kinds of font and before filing: whoever asks for this key shares the object, so
    // changing it later changes it for the others too.
    font->setExtraKerningFactor (kerning);
    auto& entry = shared.fontCache[key];
    entry = std::move (font);
    return entry.get();
}

//==============================================================================
juce::Colour colourFromString (std::string text, bool& understood)
{
    understood = false;

    if (text.empty())
        return {};

    // Transparent black is passed as the fallback and so means that no name matched.
    const auto named =
        juce::Colours::findColourForName (juce::String::fromUTF8 (text.c_str()), juce::Colour());

    if (named != juce::Colour())
    {
        understood = true;
        return named;
    }

    // Short texts are padded on the left, not doubled as in CSS: "F00" becomes "000F00" and then
    // "FF000F00", a dark green and not red.
    if (text == "0")
        text = "FF000000";
    else if (text.size() < 6)
        text.insert (0, 6 - text.size(), '0');

    // "FF8800" becomes "FFFF8800". Seven digits such as "8FF8800" become "F8FF8800", with the
    // alpha F8.
    if (text.size() == 6)
        text.insert (0, "FF");
    else if (text.size() == 7)
        text.insert (0, "F");

    // More than eight digits do not fit 32 bits; the leading ones would be shifted out unnoticed.
    if (text.size() > 8)
        return {};

    juce::uint32 argb = 0;

    for (const auto c : text)
    {
        if (!isHexDigit (c))
            return {};

        // Each digit moves the earlier ones up by four bits, so after eight digits the first two
        // are the alpha byte, in the order juce::Colour takes.
        argb = (argb << 4) | (juce::uint32)juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar)c);
    }

    // Only "00000000" reaches transparent black here: every shorter text gained an opaque alpha.
    understood = true;
    return juce::Colour (argb);
}
