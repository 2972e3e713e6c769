#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

/**
    The application's SVG pictograms, loaded once and kept under small negative identifiers
    (-999 to -880) so that buttons, trees and toolbars can draw an icon by identifier in any
    colour.

    The icons are files named after the icon (case kept) with the extension ".svg", in the asset
    folder's "icons" sub-folder for the first set and "icons_v5" for the second. A few names occur
    in both sets (and "jh_ying" twice in the second): every registration keeps its own identifier
    and drawable, and the name lookup answers with the identifier registered last.

    The shared instance is made by the first getInstance() call and deleted at shutdown with the
    other juce::DeletedAtShutdown objects. Nothing is loaded or removed after construction, so the
    icons are read without a lock; read them on the message thread.
*/
class SvCustomIcons : public juce::DeletedAtShutdown
{
public:
    //==============================================================================
    /** Loads every icon from the installed asset folder (zel::getAssetsFolder()).

        Applications do not call this: getInstance() makes the one shared instance. An icon whose
        file is missing or unreadable gets no drawable and posts one warning log event
        "could not load icon" carrying the file's full path; the others load regardless.
    */
    SvCustomIcons();

    /** Loads every icon from the "icons" and "icons_v5" sub-folders of the given folder.

        An instance made this way is private to its owner (tests and tools): getInstance() and
        getIconIdForName() never see it, and destroying it leaves the shared instance alone.
        Like every juce::DeletedAtShutdown, it is deleted at the JUCE shutdown if it still exists
        then: its owner must destroy it before that, or leave it to the shutdown entirely.
    */
    explicit SvCustomIcons (const juce::File& assetsFolder);

    /** Forgets the shared instance when this is it, so getInstance() answers null from then on. */
    ~SvCustomIcons() override;

    //==============================================================================
    /**
        The shared instance, created by the first call (which loads all icons on the calling
        thread, under a process-wide lock; other threads wait for it).

        Returns null to a call made from inside the construction, and after the instance has been
        deleted at shutdown: at most one instance is ever created per run, so code that may run
        during shutdown must check the result.
    */
    static SvCustomIcons* getInstance();

    /** The identifier registered under the name, compared without regard to case; 0 when the
        name is not registered or there is no shared instance (see getInstance()).
    */
    static int getIconIdForName (const juce::String& name);

    /** Like getIconIdForName(), for this instance: the identifier of the name's last
        registration, ignoring case, or 0.
    */
    int findIconId (const juce::String& name) const;

    //==============================================================================
    /**
        Draws an icon centred within the area at opacity 1, its canvas (the SVG's view box, so
        including the icon's own margins) scaled to fit the area with its aspect ratio kept.

        @param colour  replaces the icon's black (0xff000000) in a copy of the drawable, so the
                       stored icon keeps its colours; null draws the icon's own colours
        An identifier without a drawable (unknown, or its file failed to load) draws nothing.
    */
    void drawIcon (juce::Graphics& g, int iconId, juce::Rectangle<float> area,
                   const juce::Colour* colour) const;

    /** The icon's drawable, or null when the identifier is unknown or its file failed to load.
        Draw a copy (createCopy()) when its colours are to change: the drawable is shared.
    */
    std::shared_ptr<const juce::Drawable> getDrawable (int iconId) const;

    /** The identifiers registered, loaded or not, in ascending order. */
    juce::Array<int> getIconIds() const;

    /** The file an icon is loaded from: folder 1 selects "icons_v5", any other value "icons". */
    juce::File getIconFile (const juce::String& name, int folder) const;

private:
    //==============================================================================
    const juce::File assetsFolder;
    std::map<int, std::shared_ptr<juce::Drawable>> drawables; // an icon that failed to load maps to null
    std::map<juce::String, int> namesToIds;                   // keys in lower case

    /** Loads one icon and records its name (replacing an earlier registration of the name). */
    void loadCustomIcon (int iconId, const juce::String& name, int folder);

    void registerAllIcons();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvCustomIcons)
};
