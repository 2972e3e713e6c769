/*
 * Turns an export request into WAV or copied files on disk and returns their paths.
 * makeDefaultExportRequest() fills a request from the stored options, preparing the chosen folder
 * on the way; exportFileToLocation() then settles the folder and hands over to one exporter by
 * mode. The mix is written here, while separate tracks are written by the track objects, which
 * receive the folder, the name and whether a file may be replaced. Original items are copied
 * through a temporary file beside the target. A destination that cannot be used gives way to the
 * "_exported" folder of the library.
 */
#include "editor_session_export.h"

#include "editor_action_manager.h"

#include <editor/cloud_item_lite_db.h>
#include <foundation/sv_regular_file.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

namespace
{
// Fixed source name and lines, so that the usage statistics group these records whatever the
// build.
const char* const exportRecordSource = "Source/editor_action_manager";

const char* const chooseAnotherFolder = "\nChoose a different folder under Advanced Options.";

zel::AppOptions* exportOptions()
{
    return zel::getAppOptions();
}

// Without application options this gives a void var, which reads as 0, false or an empty text, so
// callers convert the result without checking it first.
juce::var exportOption (const juce::Identifier& key)
{
    auto* options = exportOptions();
    return options != nullptr ? options->getValue (key) : juce::var();
}

/** A File for a stored path; none for an empty or relative text (which juce::File refuses). */
juce::File fileForStoredPath (const juce::String& path)
{
    if (path.isEmpty() || !juce::File::isAbsolutePath (path))
        return {};

    return juce::File (path);
}

/** The track can be written out on its own: it has its audio, is not being rebuilt, has
    regions and is heard.
*/
bool isExportableTrack (const EditorTrack& track)
{
    return track.getSourceAudio() != nullptr && !track.isAwaitingNewSource()
           && track.getSequence().getNumRegions() > 0 && !track.isMuted();
}
} // namespace

//==============================================================================
LogEvent SessionExport::makeNoMixRecord()
{
    LogEvent record ({}, Criticality::error, "Could not generate audio output", exportRecordSource, 962);
    record.withAdditionalData ("EditorSessionActionManager::exportFileToLocation");
    return record;
}

LogEvent SessionExport::makeCannotSaveRecord (const juce::File& target, const juce::String& error)
{
    LogEvent record ({}, Criticality::error, "Cannot save file", exportRecordSource, 990);
    record.withFilename (target.getFullPathName()).withAdditionalData (error);
    return record;
}

LogEvent SessionExport::makeNonMovableFileRecord (const juce::File& path)
{
    return LogEvent ({}, Criticality::error,
                     "There is a non-movable file at the export location: " + path.getFullPathName()
                         + chooseAnotherFolder,
                     exportRecordSource, 252);
}

LogEvent SessionExport::makeFolderNotCreatedRecord (const juce::File& path)
{
    return LogEvent ({}, Criticality::error,
                     "Could not create export folder at: " + path.getFullPathName() + chooseAnotherFolder,
                     exportRecordSource, 262);
}

// "/music/take.one.flac" gives "take.one_multitrack.wav", as only the last extension is dropped.
// An empty or relative path leaves the base empty, and the name is then just "_multitrack.wav".
juce::String SessionExport::makeMixFileName (const juce::String& firstSourcePath)
{
    const auto base = fileForStoredPath (firstSourcePath).getFileNameWithoutExtension();
    return base + "_multitrack.wav";
}

// The first file bears the chosen name unchanged and later ones get their number appended: "Stem",
// "Stem2", "Stem3". An empty name stays empty for any n, so that no file ends up being called just
// "2".
juce::String SessionExport::makeSeparateFileName (const juce::String& chosenName, int n)
{
    if (chosenName.isEmpty())
        return {};

    return n <= 1 ? chosenName : chosenName + juce::String (n);
}

bool SessionExport::moveFileWithoutReplacing (const juce::File& source, const juce::File& target)
{
    if (!source.exists() || target.exists())
        return false;

   #if JUCE_LINUX
    // The kernel refuses to replace anything that appeared at the target meanwhile.
    if (renameat2 (AT_FDCWD, source.getFullPathName().toRawUTF8(), AT_FDCWD,
                   target.getFullPathName().toRawUTF8(), RENAME_NOREPLACE) == 0)
        return true;

    // EINVAL comes from a file system that does not support the flag and ENOSYS from a kernel
    // without the call; these two go on to the plain move below. Any other error is final, among
    // them EEXIST for a taken target and EXDEV for a target on another file system.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
   #endif

    // The target is tested again because juce::File::moveFileTo() deletes an existing file at the
    // destination before it moves.
    return !target.exists() && source.moveFileTo (target);
}

bool SessionExport::copyFileBesideThenMove (const juce::File& source, const juce::File& target)
{
    // Copying a named pipe would wait for a writer for ever, and a device may never end.
    if (target.exists() || !isRegularFile (source))
        return false;

    // The temporary file lies in the target's own folder, so the last step is a rename within one
    // file system and a half-written copy does not appear under the target's name. Its destructor
    // deletes what is left when the copy or the move fails.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    if (!source.copyFileTo (temporary.getFile()))
        return false;

    return moveFileWithoutReplacing (temporary.getFile(), target);
}

//==============================================================================
juce::String EditorSessionActionManager::getExportModeName (int mode)
{
    switch (mode)
    {
        case ExportMode::currentMix: return "Current Mix";
        case ExportMode::originalFile: return "Original File";
        case ExportMode::processedCurrentTrack: return "Processed Current Track";
        case ExportMode::processedSeparateFiles: return "Processed Separate Files";
        case ExportMode::originalSeparateFiles: return "Original Separate Files";
        default: return "Unknown Action";
    }
}

// An empty File when no absolute library path is stored. The folder is only named here, not
// created.
juce::File EditorSessionActionManager::getDefaultExportLocation()
{
    const auto library = fileForStoredPath (exportOption (SettingsKeys::libraryLocation).toString());
    return library == juce::File() ? juce::File() : library.getChildFile ("_exported");
}

// Creates a missing destination, but unlike prepareExportFolder() it leaves a file found at that
// path where it is and falls back to the default location. No record is posted for the fallback.
juce::File EditorSessionActionManager::resolveExportFolder (const ExportRequest& request)
{
    const auto folder = fileForStoredPath (request.destinationFolder);

    if (folder == juce::File() || (folder.exists() && !folder.isDirectory()))
        return getDefaultExportLocation();

    if (!folder.exists() && !folder.createDirectory().wasOk())
        return getDefaultExportLocation();

    return folder;
}

bool EditorSessionActionManager::prepareExportFolder (const juce::File& folder)
{
    if (folder != juce::File() && folder.existsAsFile())
    {
        // The user's file is kept under a free numbered name, never deleted or replaced.
        const auto aside = folder.getNonexistentSibling (true);

        if (!SessionExport::moveFileWithoutReplacing (folder, aside))
        {
            SessionExport::makeNonMovableFileRecord (folder).post();
            return false;
        }
    }

    // Also creates the folder whose path was freed by moving a file aside just above. A directory
    // that is already there passes untouched, and an empty File fails with a record.
    if (folder == juce::File() || !folder.exists())
    {
        if (folder == juce::File() || !folder.createDirectory().wasOk())
        {
            SessionExport::makeFolderNotCreatedRecord (folder).post();
            return false;
        }
    }

    return true;
}

ExportRequest EditorSessionActionManager::makeDefaultExportRequest()
{
    // The last destination that could not be prepared: it is not tried again (nor its failure
    // logged again) until something exists at that path. Message thread only.
    static juce::String lastFailedFolder;

    ExportRequest request;
    request.mode = (int)exportOption (SettingsKeys::export_preferred_setting);
    // The caller has to set an item for the current-track mode: exportCurrentTrack() returns
    // nothing for a null uuid.
    request.itemUuid = juce::Uuid::null();
    request.normalise = (bool)exportOption (SettingsKeys::export_normalise);
    // The default stands unless the chosen folder is prepared successfully below, so a failed
    // destination still leaves a usable request.
    request.destinationFolder = getDefaultExportLocation().getFullPathName();
    request.fileName = {};

    const auto chosen = exportOption (SettingsKeys::export_destination_folder).toString();

    if ((bool)exportOption (SettingsKeys::export_use_destination_folder) && chosen.isNotEmpty())
    {
        const auto folder = fileForStoredPath (chosen);

        // If "/mnt/disk/out" failed last time and is still missing, the test is false and the
        // default is kept silently. A different path, or something appearing at the same one, lets
        // it be tried again.
        if (chosen != lastFailedFolder || folder.exists())
        {
            // A relative path arrives as an empty File and stops at the first test, so it is
            // remembered as failed without a record being posted.
            if (folder != juce::File() && prepareExportFolder (folder))
            {
                request.destinationFolder = folder.getFullPathName();
                // Forgetting the failure lets this folder be created again should it disappear
                // later; otherwise it would be skipped as the last failed one.
                lastFailedFolder = {};
            }
            else
            {
                lastFailedFolder = chosen;
            }
        }
    }

    return request;
}

//==============================================================================
juce::Array<juce::File> EditorSessionActionManager::exportFileToLocation (const ExportRequest& request)
{
    // Resolved before the mode is looked at, so a missing destination folder is created even when
    // the mode is unknown and nothing is exported.
    const auto folder = resolveExportFolder (request);

    switch (request.mode)
    {
        case ExportMode::currentMix: return exportMix (request, folder);
        case ExportMode::originalFile: return exportOriginalFile (request, folder);
        case ExportMode::processedCurrentTrack: return exportCurrentTrack (request, folder);
        case ExportMode::processedSeparateFiles: return exportSeparateFiles (request, folder, true);
        case ExportMode::originalSeparateFiles: return exportSeparateFiles (request, folder, false);
        default: return {};
    }
}

juce::Array<juce::File> EditorSessionActionManager::exportMix (const ExportRequest& request, const juce::File& folder)
{
    // The output gain is passed only for a mix that is not normalised.
    const auto mix = request.normalise ? session.getNormalisedMix() : session.getMixWithGain (outputGain);

    if (mix == nullptr)
    {
        SessionExport::makeNoMixRecord().post();
        return {};
    }

    const bool named = request.fileName.isNotEmpty();
    juce::File target;

    if (named)
    {
        // The extension is added whatever the name holds: "Mix" becomes "Mix.wav", and "Mix.wav"
        // becomes "Mix.wav.wav".
        target = folder.getChildFile (request.fileName + ".wav");
    }
    else
    {
        juce::String firstSource;

        // Stops at the first track with a source file, so with tracks 0 and 1 empty the mix is
        // named after track 2.
        for (int i = 0; i < session.getNumTracks() && firstSource.isEmpty(); ++i)
            firstSource = getTrackSourceFile (i);

        target = folder.getChildFile (SessionExport::makeMixFileName (firstSource));

        // The same mix exported into the same folder again: the file written the first time.
        const auto written = mix->getFile();

        // This has to come before the search for a free name, which would otherwise add another
        // numbered copy each time an unchanged mix is exported.
        if (written.existsAsFile() && written.getParentDirectory() == target.getParentDirectory())
            return {written};

        if (target.existsAsFile())
            target = target.getNonexistentSibling (true);
    }

    const auto result = mix->writeToWavFile (target, named);

    if (result.getErrorMessage().isNotEmpty())
    {
        SessionExport::makeCannotSaveRecord (target, result.getErrorMessage()).post();
        return {};
    }

    return {target};
}

juce::Array<juce::File> EditorSessionActionManager::exportOriginalFile (const ExportRequest& request,
                                                                         const juce::File& folder)
{
    // Only the null result matters here; the manager itself is not used.
    if (getOrCreateItemActionManager (request.itemUuid) == nullptr)
        return {};

    const auto original = resolveItemFile (request.itemUuid, services);

    // An item whose file is not on disk has nothing to export; its path is no result. Nor has
    // one whose name leads to a pipe, a socket or a device: whatever took that path would read
    // it, and could wait on it for ever.
    if (!isRegularFile (original))
        return {};

    // With neither a folder nor a name requested there is no copy to make, and the item's own file
    // is the result.
    if (request.destinationFolder.isEmpty() && request.fileName.isEmpty())
        return {original};

    const auto target = folder.getChildFile (original.getFileName()).getNonexistentSibling (true);

    if (SessionExport::copyFileBesideThenMove (original, target))
        return {target};

    // A failed copy still yields the original's path, so a returned file does not prove that a
    // copy was made; callers can tell by comparing the paths.
    return {original};
}

juce::Array<juce::File> EditorSessionActionManager::exportCurrentTrack (const ExportRequest& request,
                                                                         const juce::File& folder)
{
    if (request.itemUuid.isNull())
        return {};

    for (int i = 0; i < session.getNumTracks(); ++i)
    {
        auto* track = session.getTrack (i);

        // When several tracks share the source, the one with the lowest index is exported.
        if (track != nullptr && track->getSourceUuid() == request.itemUuid)
            return {track->getOrWriteToSpecifiedFolder (folder, true, request.normalise, request.fileName,
                                                        request.fileName.isNotEmpty())};
    }

    return {};
}

juce::Array<juce::File> EditorSessionActionManager::exportSeparateFiles (const ExportRequest& request,
                                                                          const juce::File& folder, bool processed)
{
    juce::Array<juce::File> files;
    int n = 0;

    for (int i = 0; i < session.getNumTracks(); ++i)
    {
        auto* track = session.getTrack (i);

        if (track == nullptr || !isExportableTrack (*track))
            continue;

        // Counts exported tracks, not track positions, which keeps the names free of gaps: if
        // tracks 0, 2 and 5 qualify, "Stem" gives "Stem", "Stem2" and "Stem3".
        ++n;
        const auto name = SessionExport::makeSeparateFileName (request.fileName, n);

        // Only the name the user chose may replace a file; a numbered one that is taken gets
        // a free sibling instead.
        const bool overwrite = request.fileName.isNotEmpty() && n == 1;

        // Normalising is switched off for original files even when the request asks for it. The
        // result is added as the track returns it, one entry for each exportable track.
        files.add (track->getOrWriteToSpecifiedFolder (folder, processed, processed && request.normalise, name,
                                                       overwrite));
    }

    return files;
}
