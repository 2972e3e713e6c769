#pragma once

#include <engine/content/encrypted_blob_file_reader.h>

#include <string>

namespace OndrelEngine
{
/** Where an installation keeps an instrument plug-in's content, and the content key that goes
    with it. The key is a setting of the installation, never of the program: it lives in a key
    file beside the content's part 1 (the content tool makes one or takes one), or, for tests, in
    the environment variable SONIVAULT_CONTENT_KEY. Neither is ever printed or logged.
*/
namespace ContentLocation
{
/** The machine-wide folder of a product's content: $SONIVAULT_INSTRUMENTS_DIR/<productName> when
    that variable is set, else "Quillhaven/<productName>" in the first folder of $XDG_DATA_DIRS
    (default "/usr/local/share:/usr/share") that has one; empty when none has. */
std::string resourceFolder (const std::string& productName);

/** The key file of the content whose part 1 is at part1Path: the path with its ending
    "_part1.blob" replaced by ".key"; empty when the path has no such ending. */
std::string keyFilePath (const std::string& part1Path);

/** Reads 32 hexadecimal digits (blanks around them allowed) into key; false otherwise. */
bool parseKey (const std::string& text, ContentKey& key) noexcept;

/** The content key of the content whose part 1 is at part1Path: SONIVAULT_CONTENT_KEY when set,
    else its key file. False when neither holds a key. */
bool readKey (const std::string& part1Path, ContentKey& key);

/** Reads a key from a key file; false when it cannot be read or holds no key. */
bool readKeyFile (const std::string& path, ContentKey& key);

/** Writes key to a new key file at path, readable by its owner only; false when the file exists
    already or cannot be written. */
bool writeKeyFile (const std::string& path, const ContentKey& key);
} // namespace ContentLocation
} // namespace OndrelEngine
