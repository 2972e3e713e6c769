/*
 * Writes a session to XML and reads it back, and keeps the list of recent sessions in a text file.
 * Saving stores a copy of the state together with the records of the items it uses; loading uses
 * those records to point tracks and regions at the matching items of the local database. Both ways
 * of loading meet in loadFromTree, which checks the tree, has applyStateTree hand each track its
 * part, then clears the undo history. The opening methods around it update the recent list and the
 * editor mode only after a load has succeeded.
 */
#include "editor_session.h"

#include "editor_track.h"

#include <database/cloud_item.h>
#include <database/local_sample_database.h>
#include <editor/audio_region.h>
#include <foundation/sv_bounded_xml_reader.h>
#include <foundation/sv_log_event.h>
#include <zel/zel_app_options.h>
#include <zel/zel_data_folders.h>

#include <map>

namespace
{
// Serves tracks and regions alike, as both name their item under the same property. A uuid without
// an entry in the mapping stays as it is. No undo manager is passed because the tree is still a
// copy that has not been loaded.
void sessionFileRepoint (juce::ValueTree tree, const std::map<juce::Uuid, juce::Uuid>& mapping)
{
    const auto found = mapping.find (EditorTrackData::readSourceUuid (tree));

    if (found != mapping.end() && found->second != found->first)
        tree.setProperty (EditorTrackIds::sourceUuid, found->second.toDashedString(), nullptr);
}
} // namespace

//==============================================================================
juce::File EditorSession::getDefaultDirectory()
{
    auto folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                      .getChildFile ("Sonivault Sessions");

    // A plain file of that name cannot hold sessions, so a sibling name not yet taken is used, and
    // the block below creates it as a folder.
    if (folder.existsAsFile())
        folder = folder.getNonexistentSibling();

    if (!folder.isDirectory())
    {
        // A failure is only logged and the path is returned all the same, so a caller cannot take
        // it for granted that the folder exists.
        if (folder.createDirectory().failed())
        {
            LogEvent ({}, Criticality::error, "Could not create folder at " + folder.getFullPathName(),
                      __FILE__, __LINE__)
                .post();
        }
        else if (onSessionsFolderCreated != nullptr)
        {
            // Made here, so it is the user's content from now on: the library lists the sessions
            // saved into it.
            onSessionsFolderCreated (folder);
        }
    }

    return folder;
}

juce::String EditorSession::getDocumentTitle()
{
    const auto name = lastDocument.getFileName();
    return name.isEmpty() ? juce::String ("untitled") : name;
}

juce::File EditorSession::getLastDocumentOpened()
{
    return lastDocument;
}

void EditorSession::setLastDocumentOpened (const juce::File& file)
{
    lastDocument = file;
}

//==============================================================================
juce::ValueTree EditorSession::createStateCopy() const
{
    return state.createCopy();
}

juce::ValueTree EditorSession::createSaveTree() const
{
    auto copy = state.createCopy();
    auto records = itemRecords->getState();

    // The records go into the copy, not the live state, and come last, so that child i of the
    // saved tree is still track i.
    if (records.isValid())
        copy.appendChild (records, nullptr);

    return copy;
}

juce::Result EditorSession::saveDocument (const juce::File& file)
{
    return zel::writeXmlFile (file, createSaveTree());
}

//==============================================================================
juce::Result EditorSession::loadDocument (const juce::File& file)
{
    // Any answer other than savedOk stops the load here, before the session or its undo history
    // has been touched.
    if (services.options != nullptr &&
        (bool)services.options->getValue ("show_confirmation_dialog_if_unsaved_session") &&
        askToSaveChanges() != savedOk)
    {
        return juce::Result::fail ("User cancelled");
    }

    if (services.undoManager != nullptr)
        services.undoManager->beginNewTransaction ("load");

    return loadFromTree (readBoundedXmlValueTree (file));
}

juce::Result EditorSession::loadFromTree (const juce::ValueTree& tree)
{
    // Checked before anything changes, so a file that is no session leaves the current one as it
    // was.
    if (!tree.isValid() || !tree.hasType (EditorSessionIds::session))
        return juce::Result::fail ("preset file format is invalid");

    // relinkItems rewrites the tree it is given, hence the copy: the caller's tree keeps its
    // uuids. The changed flag is cleared before the listeners run, so they already see an
    // unchanged session.
    applyStateTree (tree.createCopy());
    clearChangedFlag();

    callListeners (&Listener::sessionContentChanged);
    callListeners (&Listener::sessionLoaded);

    if (services.undoManager != nullptr)
        services.undoManager->clearUndoHistory();

    return juce::Result::ok();
}

juce::Result EditorSession::applyStateTree (juce::ValueTree tree)
{
    // Must come before the tree is read, since the data handed to the tracks below has to carry
    // the re-linked uuids.
    relinkItems (tree);

    const auto data = EditorSessionData::read (tree);

    if (data.itemRecords.isValid())
        itemRecords->setState (data.itemRecords);

    int lastTrackWithSource = -1;

    for (int i = 0; i < tracks.size(); ++i)
    {
        auto* track = tracks.getUnchecked (i);

        if (const auto& stored = data.tracks[(size_t) i])
            track->applyStoredData (*stored, false);
        else
            track->clearTrack();

        // Child i is track i's state, whether the track kept its tree or took a new one.
        if (state.getChild (i) != track->getState())
        {
            state.removeChild (i, nullptr);
            state.addChild (track->getState(), i, nullptr);
        }

        if (!track->getSourceUuid().isNull())
            lastTrackWithSource = i;
    }

    if (data.tempo.has_value())
    {
        if (audioPlayer != nullptr)
            audioPlayer->setUserTempo (*data.tempo);
        else
            setTempo (*data.tempo);
    }

    if (data.key.has_value())
        setKey (*data.key);

    // The mode is the session's own property: without this a loaded session would keep the
    // mode of the one before it.
    if (data.mode.has_value())
        state.setProperty (EditorSessionIds::mode, *data.mode, nullptr);
    else
        state.removeProperty (EditorSessionIds::mode, nullptr);

    if (data.displayedTracks.has_value())
    {
        auto shown = *data.displayedTracks;
        displayedTracks.setTracks (shown);
    }
    else
    {
        // Without a stored selection the lanes reach as far as the last track with a source:
        // sources in tracks 0 and 2 give 3, and no source at all gives 0.
        displayedTracks.reset (lastTrackWithSource + 1);
    }

    itemRecords->refreshAll();
    return juce::Result::ok();
}

// Finds the user's own items again after their uuids have changed. If the session names item A
// with hash h, and the database lacks A but holds h under B, then A is mapped to B, a record for B
// is added, and tracks and regions naming A are pointed at B. The record of A stays.
void EditorSession::relinkItems (juce::ValueTree& tree)
{
    auto records = tree.getChildWithName (EditorSessionIds::itemRecords);

    if (!records.isValid())
        return;

    // The uuids that already have a record, so that none is added twice: two records that both map
    // to B add a single one for B.
    std::set<juce::Uuid> known;

    for (const auto& child : records)
        if (auto uuid = CloudItemLite::readUuid (child[CloudItemLite::Ids::uuid]))
            known.insert (*uuid);

    std::map<juce::Uuid, juce::Uuid> mapping;
    std::vector<CloudItemLite> relinked;
    auto* database = services.database;

    for (const auto& child : records)
    {
        const auto record = CloudItemLite::fromValueTree (child);

        if (record.uuid.isNull())
            continue;

        auto mapped = record.uuid;

        // Store items are found by their uuid; only the user's own items can be re-linked.
        if (database != nullptr && record.productId == -1 && !database->containsItem (record.uuid) &&
            record.hash.isNotEmpty())
        {
            const auto rows = database->findRowsByAttribute ("fingerprint", record.hash);

            if (!rows.empty())
            {
                const auto local = CloudItem::forRow (database, rows.front()).getUuid();

                if (!local.isNull())
                    mapped = local;
            }
        }

        mapping[record.uuid] = mapped;

        if (mapped != record.uuid && known.count (mapped) == 0)
        {
            auto copy = record;
            copy.uuid = mapped;
            relinked.push_back (copy);
            known.insert (mapped);
        }
    }

    // Added only now because the loop above walks the children of this very node, and its
    // iteration must not see the list grow.
    for (auto& record : relinked)
        records.appendChild (record.toValueTree(), nullptr);

    // Taking each child by value is enough: a ValueTree is a handle to shared data, so the writes
    // below land in the tree itself.
    for (auto track : tree)
    {
        if (!track.hasType (EditorTrackIds::editorTrack) || EditorTrackData::readSourceUuid (track).isNull())
            continue;

        sessionFileRepoint (track, mapping);

        for (auto region : track.getChildWithName (RegionIds::sequence))
            if (region.hasType (RegionIds::region))
                sessionFileRepoint (region, mapping);
    }
}

//==============================================================================
juce::Result EditorSession::openSessionFile (const juce::File& file)
{
    const auto result = loadFromFile (file, true);

    if (result.wasOk())
    {
        recentSessions.addFile (file);
        saveRecentSessions();
        updateEditorMode();

        if (audioPlayer != nullptr)
            audioPlayer->releasePreviewPlayer();
    }

    return result;
}

juce::Result EditorSession::openSessionWithChooser()
{
    const auto result = loadFromUserSpecifiedFile();

    if (result.wasOk())
    {
        // The chooser hands back only a result, so the file is taken from lastDocument.
        recentSessions.addFile (lastDocument);
        saveRecentSessions();
        updateEditorMode();
    }

    return result;
}

void EditorSession::loadSessionFromTree (const juce::ValueTree& tree)
{
    auto& windows = SvDocumentWindows::orNone (getDocumentWindows());
    windows.showWaitCursor();

    if (loadFromTree (tree).wasOk())
    {
        if (audioPlayer != nullptr)
            audioPlayer->stopPlayback();

        updateEditorMode();
    }

    windows.hideWaitCursor();
}

void EditorSession::rememberSaveLocation()
{
    if (services.options != nullptr && lastDocument != juce::File())
        services.options->setValue ("session_last_save_location",
                                    lastDocument.getParentDirectory().getFullPathName());
}

//==============================================================================
juce::File EditorSession::getRecentSessionsFile()
{
    return zel::getEnvironmentDataFolder ("recentSessions.txt", {}, false);
}

void EditorSession::loadRecentSessions()
{
    const auto file = getRecentSessionsFile();

    if (file.getFullPathName().isEmpty() || file.isDirectory())
        return;

    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());

    recentSessions.clear();

    // Oldest first, so that the first line ends up most recent.
    for (int i = lines.size(); --i >= 0;)
        if (lines[i].isNotEmpty())
            recentSessions.addFile (juce::File (lines[i]));

    recentSessions.setMaxNumberOfItems (juce::jmax (1, recentSessions.getMaxNumberOfItems()));
}

void EditorSession::reloadRecentSessions()
{
    // Set before loading, as the list drops its oldest entries beyond the limit. With 12 lines in
    // the file, the 10 at its top remain.
    recentSessions.setMaxNumberOfItems (10);
    loadRecentSessions();
}

void EditorSession::removeMissingRecentSessions()
{
    // Runs downwards because a removal shifts the entries after it, which have been visited by
    // then.
    for (int i = recentSessions.getNumFiles(); --i >= 0;)
    {
        const auto file = recentSessions.getFile (i);

        if (file.getFullPathName().isEmpty() || !file.exists())
            recentSessions.removeFile (file);
    }
}

void EditorSession::saveRecentSessions()
{
    removeMissingRecentSessions();

    juce::StringArray paths;

    for (int i = 0; i < recentSessions.getNumFiles(); ++i)
        paths.add (recentSessions.getFile (i).getFullPathName());

    const auto file = getRecentSessionsFile();
    file.getParentDirectory().createDirectory();

    // The list in memory is kept when the write fails; the failure only reaches the log.
    if (!file.replaceWithText (paths.joinIntoString ("\n"), false, false, "\r\n"))
        logger.logWarning ("could not write " + file.getFullPathName());
}

void EditorSession::addRecentSession (const juce::File& file)
{
    // A file already in the list moves to the top instead of appearing twice.
    recentSessions.addFile (file);
    saveRecentSessions();
}
