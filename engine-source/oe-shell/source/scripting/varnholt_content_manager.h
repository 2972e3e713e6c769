#pragma once

#include <engine/content.h>

#include <v8.h>

#include <memory>
#include <string>

namespace OndrelEngine
{
class EncryptedBlobFileReader;

/** The content object scripts make with `new Blob(path)`: the engine's content manager over a
    content file reader of its own, keyed with the installation's content key for that content.

    The script-side constructor opens the content and hands manager and reader to an engine
    instance, which owns both from then on: the one the script host names (a plug-in's own;
    it takes one content at a time), else a new one of the script object's own. The script reads
    the content's uuid and instrument names, loads an instrument into that instance by name and
    reads how far the instance's preloads are (loadingProgress, 0 to 100). A
    content that cannot be opened throws "File not found or decryption failed: " path ". Please
    make sure the file exsists and the encryption keys in the plugin and blob file match.".
*/
class VarnholtContentManager final : public OEContentManager
{
public:
    /** Makes its reader (closed) and reads through it until an engine instance takes both. */
    VarnholtContentManager();
    ~VarnholtContentManager() override;

    /** Opens the content whose part 1 is at part1Path with its content key (a plain part 1
        needs none); false when it cannot be opened. */
    bool open (const std::string& part1Path);

    /** The reader, for the engine instance that is to own it. */
    EncryptedBlobFileReader* getReader() const noexcept { return reader; }

    /** The engine instance now owns the reader: it is no longer deleted here. */
    void handOverReader() noexcept { readerHandedOver = true; }

    /** Adds the class "Blob" to the context's global object. Script thread only. */
    static void registerScriptClass (v8::Isolate* isolate, v8::Local<v8::Context> context);

    /** Frees the engine instances of every Blob the isolate's scripts still hold. Script thread,
        as the environment goes. */
    static void releaseScriptObjects (v8::Isolate* isolate);

private:
    /** Not owned once an engine instance has taken it; deleted here otherwise. */
    EncryptedBlobFileReader* reader = nullptr;
    bool readerHandedOver = false;
    std::unique_ptr<BlobAccessAdapter> ownAdapter;

    VarnholtContentManager (const VarnholtContentManager&) = delete;
    VarnholtContentManager& operator= (const VarnholtContentManager&) = delete;
};
} // namespace OndrelEngine
