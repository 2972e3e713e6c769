#pragma once

#include <zel/zel_app_options.h>

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    The stored export options: how sounds leave the audition panel, the custom export folder
    and where the export windows open.

    A thin view of the application options (by default zel::getAppOptions()); nothing is kept
    here, so every read sees the latest stored value and every write is stored at once.
    Message thread only.
*/
class AuditionExportOptions
{
public:
    /** @param options  the store to read and write; null uses zel::getAppOptions() */
    explicit AuditionExportOptions (zel::AppOptions* options = nullptr);

    /** The store this view reads; may be null when the application has none. */
    zel::AppOptions* getStore() const noexcept { return store; }

    //==============================================================================
    /** The export mode 1-5; anything stored outside that range reads as 1 (Current Mix). */
    int getPreferredMode() const;
    void setPreferredMode (int mode);

    bool getHideWhileDragging() const;
    bool getShowAfterDrag() const;
    bool getNormalise() const;
    bool getUseCustomFolder() const;

    /** The stored custom folder text; may be empty. */
    juce::String getCustomFolder() const;
    void setCustomFolder (const juce::String& path);

    /** The folder last chosen in the export-to-location file chooser; may be empty. */
    juce::String getLastDirectedFolder() const;
    void setLastDirectedFolder (const juce::String& path);

    /** The library location's "_exported" sub-folder; none without a library location. */
    juce::File getDefaultCustomFolder() const;

    /** The text the custom-folder row shows: the stored folder, or the default one when the
        stored text is empty.
    */
    juce::String getShownCustomFolder() const;

    /** The stored window corner; a negative coordinate (the default -1) means "centre". */
    juce::Point<int> getWindowPosition() const;
    void setWindowPosition (juce::Point<int> topLeft);

    /** A juce::Value bound to the option: property components write through it, and each write
        is stored in the options at once. Invalid without a store.
    */
    juce::Value getBoundValue (const juce::Identifier& key) const;

    //==============================================================================
    /** The choices of the "Export" row, in menu order, and the modes they store. */
    static juce::StringArray getModeChoices();
    static juce::Array<juce::var> getModeChoiceValues();

    /** Where the custom-folder chooser starts: the stored folder when it names an existing
        directory, else the default custom folder.
    */
    juce::File getChooserStartFolder() const;

    /** What a confirmed custom-folder choice stores, given the chooser's first result (none
        when it gave none) and where it started: a file that is not a directory is replaced by
        the starting folder; the rest is kept as chosen.
    */
    static juce::File resolveChosenFolder (const juce::File& chosen, const juce::File& startFolder);

    /** Stores a confirmed custom-folder choice (see resolveChosenFolder()): the folder is
        created when it does not exist (a failure is logged and the path stored anyway).
        Returns the stored folder.
    */
    juce::File storeChosenFolder (const juce::File& chosen, const juce::File& startFolder);

private:
    juce::var read (const juce::Identifier& key) const;
    void write (const juce::Identifier& key, const juce::var& value);

    zel::AppOptions* store = nullptr;
};
