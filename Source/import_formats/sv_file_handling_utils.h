#pragma once

#include <juce_core/juce_core.h>

#include <functional>

class CloudItem;
class ContentInstallRegistry;

//==============================================================================
/**
    Installs downloaded support files into the folders of the synthesizers they belong to, for
    the browser's "Download and Install" and for the results' download job.

    The browser keeps one for its whole life. Installs run on worker threads, and a command's
    install may overlap a download job's: the error texts and the flag that stops installing are
    kept under one lock.
*/
class FileHandlingUtils
{
public:
    /** Downloads an item's file to CloudItem::getFile() on the calling thread; true when the
        file is there afterwards.
    */
    using Downloader = std::function<bool (const CloudItem& item)>;

    /** @param registry   the rows to install by; null installs nothing (every item is of an
                          unknown type). Must outlive this object.
        @param download   fetches an item whose file is missing; empty: nothing is fetched
    */
    FileHandlingUtils (const ContentInstallRegistry* registry, Downloader download);

    //==============================================================================
    /** Clears the error texts and lets installing go on: the start of an install command. */
    void startInstalling();

    /**
        Installs one item: downloads its file when missing, finds its row, checks the file against
        the row's folder and copies it into the sub-folder named after the item's parent folder.
        Does nothing while installing is stopped. An item of no known type stops every later
        call until startInstalling(). Any thread but the message thread (it may download).

        @returns the texts this call added to the errors; empty when it installed or did nothing
    */
    juce::StringArray installContentFile (const CloudItem& item);

    /** Every text added since the last startInstalling(). Any thread. */
    juce::StringArray getInstallErrors() const;

    /** True once an item of no known type was met, until the next startInstalling(). */
    bool isInstallingStopped() const;

    //==============================================================================
    /** True when the item's row names a folder holding a file of the item's name: directly, or
        in the item's pack sub-folder, where installContentFile() puts it. Any thread.
    */
    bool isInstalled (const CloudItem& item) const { return isInstalledIn (registry, item); }

    /** The same over any registry; false for none. */
    static bool isInstalledIn (const ContentInstallRegistry* registry, const CloudItem& item);

    /** The text recorded for an item whose type has no row. */
    static const char* const unknownTypeError;

    /** The error for a document the desktop's opener could not be started for. */
    static const char* const openFailedError;

    //==============================================================================
    /** What openItemWithShell() needs of its surroundings. */
    struct OpenHooks
    {
        /** Fetches a missing file; empty: a missing file cannot be opened. */
        Downloader download;

        /** Hands the file to the desktop's opener. */
        std::function<void (const juce::File& file)> open;

        /** Reports an error to the user; empty: an ERROR event of logAnalyticsEvent(). */
        std::function<void (const juce::String& text)> reportError;
    };

    /**
        Opens an item's document with the desktop's program for it: downloads a missing file
        first, then opens it only when both the item's name and the local file itself have one of
        the permitted document extensions (zel::getOpenableDocumentExtensions(), ignoring case).
        The local file is tested too because the item's stored path may name any file. Worker
        thread (it may download).
    */
    static void openItemWithShell (const CloudItem& item, const OpenHooks& hooks);

private:
    void addError (const juce::String& text, juce::StringArray& added, bool stop);

    const ContentInstallRegistry* registry;
    Downloader download;

    mutable juce::CriticalSection lock; // guards installErrors and stopInstalling
    juce::StringArray installErrors;
    bool stopInstalling = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileHandlingUtils)
};
