#pragma once

#include <engine/content/encrypted_blob_file_reader.h>

#include <string>
#include <vector>

namespace OndrelEngine
{
/** Where an installation keeps an instrument plug-in's content, and the content key that goes
    with it. The key is a setting of the installation, never of the program: it lives in a key
    file beside the content's part 1 (the content tool makes one or takes one), or, for tests, in
    the environment variable SONIVAULT_CONTENT_KEY. Neither is ever printed or logged.
*/
namespace ContentLocation
{
/** The folder of a product's content: the first of searchedFolders (productName) that holds the
    content's part 1 ("<productName>_part1.blob"), or $SONIVAULT_INSTRUMENTS_DIR/<productName>
    unconditionally when that variable is set (tests point it at their own content). Empty when no
    folder holds the content. */
std::string resourceFolder (const std::string& productName);

/** The folders looked in for a product's content, in order: $SONIVAULT_INSTRUMENTS_DIR/<productName>
    alone when that variable is set; else the "Contents/Resources" folder of the VST3 bundle this
    code runs in (when it runs in one), "Quillhaven/<productName>" in $XDG_DATA_HOME (default
    ~/.local/share), then the same in each absolute folder of $XDG_DATA_DIRS (default
    "/usr/local/share:/usr/share"). What a user is shown when none holds the content. */
std::vector<std::string> searchedFolders (const std::string& productName);

/** The resources folder of the VST3 bundle that holds the binary at binaryPath
    (<name>.vst3/Contents/<architecture>/<binary> gives <name>.vst3/Contents/Resources); empty when
    the binary is not inside a bundle. */
std::string bundleResourcesOf (const std::string& binaryPath);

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
