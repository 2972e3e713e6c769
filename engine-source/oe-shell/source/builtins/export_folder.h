#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace oe_smf_writer
{
/** Where an instrument's scripts may write files: the "exports" folder of the product's folder in
    the per-user data folder, and nowhere else.
*/
namespace ExportFolder
{
/** "<per-user data folder>/<productName>/exports": the per-user data folder is $XDG_DATA_HOME
    when that is an absolute path, else ~/.local/share. Empty when neither can be found or the
    product name could leave the folder (empty, ".", "..", or holding a "/"). */
std::string forProduct (const std::string& productName);

/** Writes size bytes as the MIDI file `name` in folder and gives size, or 0 when nothing was
    written.

    The name must end in ".mid" or ".midi" (any case). A relative name is taken inside the folder
    (its sub-folders must exist); an absolute one must lie inside it. A name with a ".." part, and
    one that passes a symbolic link at or below the folder (where a link could lead out), gives 0.
    The folder itself is made when missing. The file is written under a temporary name beside it
    and renamed over it once complete, so a failed write never leaves half a file or spoils the
    file that was there. */
int writeMidiFile (const std::string& folder, const std::string& name, const std::uint8_t* bytes,
                   std::size_t size);
} // namespace ExportFolder
} // namespace oe_smf_writer
