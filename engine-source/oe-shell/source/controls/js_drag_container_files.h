#pragma once

#include <string>
#include <vector>

/**
    What a drag container offers another application when a drag leaves the window as files.

    A script lists any paths it likes and may ask that the receiver move them, so the list is
    sifted first: only existing regular files named by absolute paths are offered, and moving is
    allowed only when every offered file lies inside the instrument's export folder (the folder
    its scripts write into), where no file outside the instrument's own output can be taken away.
    Anything else goes out for copying.
*/
struct DragContainerFileOffer
{
    /** The paths to offer, in the order listed (unchanged, as the script gave them). */
    std::vector<std::string> files;

    /** Whether the receiver may move them instead of copying. */
    bool canMove = false;

    /** Sifts the listed paths.
        @param listed         the container's externally dragged files
        @param moveRequested  the container's "destination can move dragged files"
        @param exportFolder   the instrument's export folder; empty when it is not known, which
                              allows no move */
    static DragContainerFileOffer choose (const std::vector<std::string>& listed, bool moveRequested,
                                          const std::string& exportFolder);

    /** Whether the path names an existing regular file (a symbolic link to one counts) by an
        absolute path. */
    static bool isOfferable (const std::string& path);

    /** Whether the path is a regular file itself (no symbolic link) whose real location lies
        below the real location of the folder. */
    static bool liesInFolder (const std::string& path, const std::string& folder);

    /** The instrument's export folder (the MIDI file writer's); empty when not known. */
    static std::string instrumentExportFolder();
};
