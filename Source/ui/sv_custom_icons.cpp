/*
 * Loads a fixed table of SVG files into two maps, one from identifier to drawable and one from
 * lower-case name to identifier, and draws icons from them. The constructor fills both maps by
 * walking the table; after that they are only read. The shared instance is made on demand and its
 * state is kept outside the object, so requests made during its construction or after its deletion
 * get null. Drawing looks up the identifier, works on a copy and scales its canvas into the target
 * area.
 */
#include "sv_custom_icons.h"

#include <foundation/sv_log_event.h>
#include <zel/zel_data_folders.h>

namespace
{
/** The folder selectors of loadCustomIcon(). */
constexpr int icons = 0, iconsV5 = 1;

struct IconRegistration
{
    // The key of the drawables map: were an identifier listed twice, the later entry's drawable
    // would replace the earlier one.
    int iconId;
    const char* name;
    int folder;
};

/** Every icon, in registration order. The order matters where a name repeats: the name lookup
    keeps the last one.
*/
const IconRegistration registrations[] = {
    {-999, "arrow_big_down", icons},
    {-998, "arrow_big_up", icons},
    {-995, "arrow_small_down", icons},
    {-994, "arrow_small_up", icons},
    {-997, "arrow_left", icons},
    {-996, "arrow_right", icons},
    {-991, "cart", icons},
    {-901, "save", icons},
    {-904, "randomize", icons},
    {-990, "cart_big", icons},
    {-989, "cloud", icons},
    {-988, "cloudOutline", icons},
    {-987, "connected", icons},
    {-985, "disk", icons},
    {-984, "download", icons},
    {-982, "favourite", icons},
    {-909, "pause", icons},
    {-908, "play", icons},
    {-907, "point_bg", icons},
    {-906, "point_text", icons},
    {-898, "speaker_1", icons},
    {-897, "speaker_2", icons},
    {-896, "speaker_3", icons},
    {-895, "speaker_off", icons},
    {-894, "status_off", icons},
    {-893, "status_on", icons},
    {-890, "updates", icons},
    {-889, "upload", icons},
    {-888, "user", icons},
    {-892, "tick-black", icons},
    {-983, "ellipsis", icons},
    {-912, "own-local", icons},
    {-911, "own-local-error", icons},
    {-910, "own-remote", icons},
    {-981, "folder-outline", icons},
    {-887, "volume_tool", icons},
    {-905, "pointer_tool", icons},
    {-913, "mute_tool", icons},
    {-977, "help-toolbar-icon", icons},
    {-899, "slip_tool", icons},
    {-900, "scissors_tool", icons},
    {-884, "zoom_out", icons},
    {-885, "zoom_in", icons},
    {-886, "zoom_fit", icons},
    {-902, "reset", icons},
    {-992, "bounce", icons},
    {-914, "lock", icons},
    {-891, "undo", icons},
    {-903, "redo", icons},
    {-986, "detach", icons},
    {-993, "attach", icons},
    {-980, "help-docs", icons},
    {-979, "help-forum", icons},
    {-978, "help-support", icons},
    {-976, "help-video", icons},
    {-937, "pin", iconsV5},
    {-936, "pitch", iconsV5},
    {-975, "ai", iconsV5},
    {-974, "arrow_down", iconsV5},
    {-973, "arrow_left", iconsV5},
    {-972, "arrow_right", iconsV5},
    {-971, "arrow_sort_down", iconsV5},
    {-970, "arrow_sort_up", iconsV5},
    {-969, "arrow_up", iconsV5},
    {-968, "breadcrumbs_left", iconsV5},
    {-967, "breadcrumbs_right", iconsV5},
    {-966, "checkmark", iconsV5},
    {-965, "cloud", iconsV5},
    {-952, "playlist_v3", iconsV5},
    {-964, "connect", iconsV5},
    {-963, "detach", iconsV5},
    {-962, "disk", iconsV5},
    {-961, "disk_cloud", iconsV5},
    {-960, "drag", iconsV5},
    {-959, "edit", iconsV5},
    {-958, "editor", iconsV5},
    {-957, "exclusive", iconsV5},
    {-956, "export", iconsV5},
    {-955, "extension", iconsV5},
    {-954, "favs_off", iconsV5},
    {-953, "favs_on", iconsV5},
    {-921, "first_steps", iconsV5},
    {-951, "free", iconsV5},
    {-950, "fx", iconsV5},
    {-949, "history", iconsV5},
    {-947, "home", iconsV5},
    {-948, "info", iconsV5},
    {-946, "loop", iconsV5},
    {-945, "loupe", iconsV5},
    {-944, "loupe_01", iconsV5},
    {-943, "loupe_02", iconsV5},
    {-942, "loupe_03", iconsV5},
    {-941, "menu", iconsV5},
    {-940, "minimize_top", iconsV5},
    {-939, "more", iconsV5},
    {-938, "oneshot", iconsV5},
    {-935, "plus", iconsV5},
    {-934, "point", iconsV5},
    {-933, "randomize", iconsV5},
    {-923, "reverse", iconsV5},
    {-932, "sidebar", iconsV5},
    {-931, "sonic", iconsV5},
    {-930, "sonic_coloured", iconsV5},
    {-929, "status_disk", iconsV5},
    {-928, "suggestions", iconsV5},
    {-922, "support", iconsV5},
    {-927, "tick", iconsV5},
    {-926, "user", iconsV5},
    {-925, "view_list", iconsV5},
    {-920, "watch", iconsV5},
    {-924, "wave", iconsV5},
    {-919, "jh_ying", iconsV5},
    {-918, "jh_rythmic", iconsV5},
    {-917, "jh_harmonic", iconsV5},
    {-916, "jh_ying", iconsV5},
    {-915, "jh_spiral", iconsV5},
    {-883, "minimize_1px", iconsV5},
    {-882, "maximize_1px", iconsV5},
    {-881, "close_1px", iconsV5},
    {-880, "elektron", iconsV5},
};

//==============================================================================
/** The shared instance's life: it is made at most once, so code that runs during shutdown
    gets null instead of a second set of icons.
*/
enum class InstanceState
{
    notCreated,
    // Set before the constructor runs, so a nested getInstance() neither starts a second
    // construction nor receives a half-filled instance.
    constructing,
    alive,
    // Final: nothing leaves this state, so a late getInstance() cannot start loading again.
    deleted
};

juce::CriticalSection& getInstanceLock()
{
    // A function-local static is initialised on first use, and thread-safely, so the lock is ready
    // even if another static object's constructor asks for it.
    static juce::CriticalSection lock;
    return lock;
}

/** The area an icon was drawn on: the view box of an SVG, else what the drawing covers. */
juce::Rectangle<float> getIconCanvas (const juce::Drawable& drawable)
{
    if (auto* composite = dynamic_cast<const juce::DrawableComposite*> (&drawable))
        if (!composite->getContentArea().isEmpty())
            return composite->getContentArea();

    return drawable.getDrawableBounds();
}

// Both guarded by getInstanceLock().
SvCustomIcons* sharedInstance = nullptr;
InstanceState instanceState = InstanceState::notCreated;
} // namespace

//==============================================================================
SvCustomIcons::SvCustomIcons() : SvCustomIcons (zel::getAssetsFolder()) {}

SvCustomIcons::SvCustomIcons (const juce::File& folder) : assetsFolder (folder)
{
    registerAllIcons();
}

SvCustomIcons::~SvCustomIcons()
{
    const juce::ScopedLock sl (getInstanceLock());

    // An instance built directly by its owner fails this test, so deleting it leaves the shared
    // state as it was.
    if (sharedInstance == this)
    {
        // Pointer and state change under the same lock, so getInstance() on another thread sees
        // both old or both new values. Pointers handed out earlier are not cleared and must not be
        // used from here on.
        sharedInstance = nullptr;
        instanceState = InstanceState::deleted;
    }
}

//==============================================================================
SvCustomIcons* SvCustomIcons::getInstance()
{
    // The lock is re-entrant: a call from inside the constructor gets through and sees
    // "constructing", while other threads wait here until the icons are loaded.
    const juce::ScopedLock sl (getInstanceLock());

    if (instanceState == InstanceState::notCreated)
    {
        instanceState = InstanceState::constructing;
        // Owned by juce::DeletedAtShutdown, which deletes it when the application shuts down.
        sharedInstance = new SvCustomIcons();
        instanceState = InstanceState::alive;
    }

    // During construction sharedInstance is still null as well, since it is assigned only once the
    // constructor has returned.
    return instanceState == InstanceState::alive ? sharedInstance : nullptr;
}

int SvCustomIcons::getIconIdForName (const juce::String& name)
{
    // If this is the first request for the instance, every icon is loaded before the name is
    // looked up.
    if (auto* instance = getInstance())
        return instance->findIconId (name);

    return 0;
}

int SvCustomIcons::findIconId (const juce::String& name) const
{
    // Keys were lowered when stored, so "Cloud" is searched as "cloud". That name is registered as
    // -989 and later as -965, and the answer is -965.
    const auto found = namesToIds.find (name.toLowerCase());
    // 0 can stand for "not found" because the registered identifiers are all negative.
    return found != namesToIds.end() ? found->second : 0;
}

//==============================================================================
void SvCustomIcons::drawIcon (juce::Graphics& g, int iconId, juce::Rectangle<float> area,
                              const juce::Colour* colour) const
{
    const auto drawable = getDrawable (iconId);

    // Null covers both an unknown identifier and one whose file failed to load.
    if (drawable == nullptr)
        return;

    // The stored drawable is shared by every caller, so the colour goes onto a copy.
    const auto copy = drawable->createCopy();

    if (colour != nullptr)
        copy->replaceColour (juce::Colours::black, *colour);

    // Fitting the picture's canvas (an SVG's view box) rather than its ink keeps the icons of a set
    // in proportion: a small dot stays smaller than a large one, and speaker_1 no wider than speaker_3.
    const auto canvas = getIconCanvas (*copy);

    if (canvas.isEmpty())
        return;

    const juce::RectanglePlacement centred (juce::RectanglePlacement::centred);
    // The smaller of the two side ratios sets the scale, enlarging as well as reducing: a 24 by 24
    // canvas in a 48 by 12 area is scaled by 0.5 to 12 by 12, with 18 units left free on either
    // side.
    copy->draw (g, 1.0f, centred.getTransformToFit (canvas, area));
}

std::shared_ptr<const juce::Drawable> SvCustomIcons::getDrawable (int iconId) const
{
    const auto found = drawables.find (iconId);
    return found != drawables.end() ? found->second : nullptr;
}

juce::Array<int> SvCustomIcons::getIconIds() const
{
    juce::Array<int> ids;

    for (const auto& entry : drawables)
        ids.add (entry.first);

    return ids;
}

juce::File SvCustomIcons::getIconFile (const juce::String& name, int folder) const
{
    // The name keeps its case here, unlike in the lookup, because file systems can be
    // case-sensitive: "cloudOutline" is read from "cloudOutline.svg".
    return assetsFolder.getChildFile (folder == iconsV5 ? "icons_v5" : "icons").getChildFile (name + ".svg");
}

//==============================================================================
void SvCustomIcons::registerAllIcons()
{
    // The table lists the first set before the second, so a name found in both resolves to the
    // second set: "disk" gives -962, not -985.
    for (const auto& r : registrations)
        loadCustomIcon (r.iconId, r.name, r.folder);
}

void SvCustomIcons::loadCustomIcon (int iconId, const juce::String& name, int folder)
{
    const auto file = getIconFile (name, folder);

    std::shared_ptr<juce::Drawable> drawable (juce::Drawable::createFromImageFile (file));
    // Stored even when null: getIconIds() then still lists the identifier, while drawIcon()
    // returns without drawing.
    drawables[iconId] = drawable;
    // Recorded whatever the loading gave, so a name can resolve to an identifier that draws
    // nothing even if an earlier registration of that name did load.
    namesToIds[name.toLowerCase()] = iconId;

    if (drawable == nullptr)
        SV_LOG_EVENT ({}, Criticality::warning, "could not load icon")
            .withAdditionalData (file.getFullPathName())
            .post();
}
