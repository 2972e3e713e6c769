#pragma once

#include <builtins/write_smf.h>

#include <node.h>
#include <node_object_wrap.h>

#include <string>

namespace oe_smf_writer
{
/** The script class MIDIFile of the drum edition's "writesmf" builtin, which a script reaches as
    `process._linkedBinding ("writesmf").MIDIFile`.

    `new MIDIFile ([bufferBytes])` makes a writer with a buffer of bufferBytes (64 bytes to 64 MiB,
    1 MiB when left out); events that do not fit are dropped. Its methods:

    | method | what it does |
    |---|---|
    | `initFile (trackName, ticksPerQuarter)` | starts a new file; trackName may be null |
    | `nextTrack (trackName)` | closes the track and begins the next (the file becomes format 1) |
    | `addTempo (bpm = 120, numerator = 0, denominator = 4)` | tempo, and a time signature when numerator is not 0 |
    | `addChannelEvent (status, data1, data2 = 0)` | a channel event, with running status |
    | `addMetaText (text, type)` | a meta event carrying the text's UTF-8 bytes |
    | `addRaw (bytes)` | an event given whole, as an array of byte values or a typed array |
    | `deltaTicks (ticks)`, `deltaBeats (beats)` | move the time of the next event on; negative steps move nothing |
    | `finish ()` | closes the track; the file's length, or 0 when nothing was written |
    | `save (name)` | finishes and writes the file; the bytes written, or 0 |

    `save` writes only MIDI file names (".mid", ".midi") inside the instrument's export folder
    (ExportFolder::forProduct of the name given to install()); a relative name lands there. The
    object owns its writer's buffer; it goes when the object is collected, or with its
    environment. Script thread only.
*/
class MIDIFile : public node::ObjectWrap, public WriteSMF
{
public:
    /** Offers the builtin to every script environment made afterwards, in the drum edition only
        (the edition is read as each environment is made). productName names the instrument whose
        export folder `save` writes into. Call it once at start-up, before any script environment
        starts. */
    static void install (std::string productName);

    /** The export folder that `save` writes into (empty when the per-user data folder is not
        known). */
    static std::string getExportFolder();

    /** The default buffer, and the bounds of the one a script may ask for. */
    static constexpr int defaultBufferBytes = 1 << 20;
    static constexpr int minBufferBytes = 64;
    static constexpr int maxBufferBytes = 64 << 20;

private:
    MIDIFile (v8::Isolate* isolate, int bufferBytes);
    ~MIDIFile() override;

    static void addToEnvironment (v8::Local<v8::Context> context);
    static void initialiseBinding (v8::Local<v8::Object> exports, v8::Local<v8::Value> module,
                                   v8::Local<v8::Context> context, void* data);
    static void releaseWithEnvironment (void* self);

    static void construct (const v8::FunctionCallbackInfo<v8::Value>& info);
    static void initFileMethod (const v8::FunctionCallbackInfo<v8::Value>& info);
    static void nextTrackMethod (const v8::FunctionCallbackInfo<v8::Value>& info);
    static void addTempoMethod (const v8::FunctionCallbackInfo<v8::Value>& info);
    static void addChannelEventMethod (const v8::FunctionCallbackInfo<v8::Value>& info);
    static void addMetaTextMethod (const v8::FunctionCallbackInfo<v8::Value>& info);
    static void addRawMethod (const v8::FunctionCallbackInfo<v8::Value>& info);
    static void deltaTicksMethod (const v8::FunctionCallbackInfo<v8::Value>& info);
    static void deltaBeatsMethod (const v8::FunctionCallbackInfo<v8::Value>& info);
    static void finishMethod (const v8::FunctionCallbackInfo<v8::Value>& info);
    static void saveMethod (const v8::FunctionCallbackInfo<v8::Value>& info);

    v8::Isolate* const isolate;
    const int bufferBytes;
    bool releasedWithEnvironment = false;
};
} // namespace oe_smf_writer
