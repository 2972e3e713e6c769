#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <mutex>
#include <string>

//==============================================================================
/**
    One record of the instrument UI's assets: the folder its pictures and fonts are read from, and
    whether pictures are wanted at double resolution ("retina", set while the editor shows on a
    display of scale 2 or 4).

    Everything the loaders below make lives in process-wide caches keyed by the name exactly as
    asked for, so every control asking for one name gets one object. The caches live from the
    construction of the first UiAssets to the destruction of the last: opening and closing the
    editor while its processor lives leaves them alone. The three built-in film strips
    ("smooth_knob_medium_png" 40 x 5120, "toggle_switch_2_way_png" 32 x 64,
    "vertical_slider_png" 16 x 5120) are in the caches from the first construction on.

    A name is resolved against the folder as juce::File::getChildFile does (subfolders, either
    slash), and only a name that resolves inside the folder is read: an absolute name or one whose
    ".." steps leave the folder finds no picture and no font file.

    Threads: the message thread makes and destroys the records and loads pictures; the script
    thread makes fonts to measure text. One lock (getLock) guards the caches, the count of live
    records and the listener registry.
*/
class UiAssets
{
public:
    explicit UiAssets (juce::File assetsFolder);
    ~UiAssets();

    /** Stores the flag; when it differs from the one held before, tells every registered
        RetinaListener afterwards (on this thread, in the registry's order). */
    void setRetina (bool newRetina);

    /** The lock of the caches, the record count and the listener registry. Recursive: a listener
        told of a change loads its pictures again. */
    static std::recursive_mutex& getLock();

    bool retina = false;
    juce::File folder;

private:
    /** Puts the built-in pictures into the caches; the first record's constructor runs it. */
    static void preloadBuiltIns();

    JUCE_DECLARE_NON_COPYABLE (UiAssets)
};

//==============================================================================
/** Told when a UiAssets' retina flag changes, so that it can load its pictures again. */
class RetinaListener
{
public:
    virtual ~RetinaListener() = default;
    virtual void retinaChanged() = 0;

    /** Adds the listener to the process-wide registry (again: no change). */
    static void registerListener (RetinaListener* listener);
    /** Removes it (an absent one: no change). */
    static void unregisterListener (RetinaListener* listener);
};

//==============================================================================
/** A cached picture; `retina` is set for a double-resolution variant, whose size on screen is
    half its pixel size. */
class EnhancedImage
{
public:
    explicit EnhancedImage (juce::Image imageToUse);
    virtual ~EnhancedImage() = default;

    /** The picture of that name: at retina its "@2x" variant first (beside the named file, in
        the alternative folder of a name that begins with "assets", then at the root of the
        assets folder), else the named file or a built-in. Null when none is found; the object
        belongs to the caches. */
    static EnhancedImage* load (UiAssets& assets, const juce::String& name);

    bool retina = false;
    juce::Image image;
};

/** A cached drawable (an SVG document or a picture); `retina` as for EnhancedImage. */
class EnhancedDrawable
{
public:
    EnhancedDrawable() = default;
    virtual ~EnhancedDrawable() = default;

    /** As EnhancedImage::load, except that the "@2x" variant is sought only beside the named
        file. */
    static EnhancedDrawable* load (UiAssets& assets, const juce::String& name);

    bool retina = false;
    std::unique_ptr<juce::Drawable> drawable;
};

//==============================================================================
/** The font of that typeface (a font file in the assets folder, else a system family; empty is
    the default sans-serif), height in pixels and extra kerning factor. Never null; the font
    belongs to the cache, keyed by the name, the height and the kerning (six significant digits,
    as "Arial;12.5;0.05"). */
juce::Font* makeUiFont (UiAssets& assets, const std::string& typefaceName, float height, float kerning);

/** The cache key makeUiFont files a font under. */
std::string makeUiFontKey (const std::string& typefaceName, float height, float kerning);

/** A colour text: a JUCE colour name or 1 to 8 hexadecimal digits (1 to 6 an opaque RRGGBB, 7 an
    alpha of F and the first digit, 8 the full AARRGGBB). `understood` tells whether the text was
    either; otherwise the colour is transparent black. */
juce::Colour colourFromString (std::string text, bool& understood);
