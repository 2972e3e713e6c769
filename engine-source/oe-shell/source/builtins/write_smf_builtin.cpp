/*
 * Puts the MIDI file writer within reach of scripts: installing it stores the product name and
 * registers an installer, which links the binding into an environment as that is made, and loading
 * the binding builds the script class. A script call lands in a static callback that converts its
 * arguments from left to right, gives up at the first that throws, and only then calls the writer
 * behind the object. Each object is deleted by the collector or, if still alive by then, by its
 * environment's cleanup hook.
 */
#include <builtins/write_smf_builtin.h>

#include <builtins/export_folder.h>
#include <engine/edition.h>
#include <scripting/script_host.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <vector>

namespace oe_smf_writer
{
namespace
{
/** The product whose export folder `save` writes into; set once before any environment starts. */
std::string& exportProduct()
{
    static std::string name;
    return name;
}

/** An event longer than this is not a MIDI event; the buffer could not take it anyway. */
constexpr std::uint32_t maxRawBytes = MIDIFile::maxBufferBytes;

// Only leaves the exception pending: C++ runs on after it, so the caller has to return.
void throwError (v8::Isolate* isolate, const char* text, bool rangeError = false)
{
    const auto message = v8::String::NewFromUtf8 (isolate, text).ToLocalChecked();
    isolate->ThrowException (rangeError ? v8::Exception::RangeError (message) : v8::Exception::TypeError (message));
}

/** The argument as a number: fallback when it is left out or undefined, none (an exception
    pending) when its conversion threw. */
std::optional<double> numberArgument (const v8::FunctionCallbackInfo<v8::Value>& info, int index, double fallback)
{
    // Null does not count as left out: it converts to 0, so addTempo (null) asks for a tempo of 0,
    // not 120.
    if (index >= info.Length() || info[index]->IsUndefined())
        return fallback;

    double value = 0.0;

    // The conversion can run the script's own valueOf, and it throws for a Symbol or a BigInt.
    if (!info[index]->NumberValue (info.GetIsolate()->GetCurrentContext()).To (&value))
        return std::nullopt;

    return value;
}

/** The argument as a number within [low, high], fallback when it is left out or undefined: none
    when its conversion threw, and none with a RangeError of the text pending when it lies outside
    the range or is NaN. */
std::optional<double> numberWithin (const v8::FunctionCallbackInfo<v8::Value>& info, int index,
                                    double fallback, double low, double high, const char* outsideText)
{
    const auto number = numberArgument (info, index, fallback);

    // A negated inside test, because NaN fails both comparisons and so counts as outside. The
    // fallback is tested too: a caller passes NaN as fallback to make an argument compulsory.
    if (number && !(*number >= low && *number <= high))
    {
        throwError (info.GetIsolate(), outsideText, true);
        return std::nullopt;
    }

    return number;
}

/** A number cut to an integer within [low, high]; NaN gives nanValue. */
int toInteger (double value, int low, int high, int nanValue)
{
    if (std::isnan (value))
        return nanValue;

    // Clamped while still a double, since casting one outside int's range is undefined: with
    // bounds 0 and 255, 3.9 gives 3, -7 gives 0 and infinity gives 255.
    return static_cast<int> (std::clamp (std::trunc (value), static_cast<double> (low), static_cast<double> (high)));
}

/** The argument's text: none for a left-out, undefined or null argument. ok turns false when the
    conversion threw (the exception pending). */
std::optional<std::string> textArgument (const v8::FunctionCallbackInfo<v8::Value>& info, int index, bool& ok)
{
    ok = true;

    if (index >= info.Length() || info[index]->IsNullOrUndefined())
        return std::nullopt;

    auto* isolate = info.GetIsolate();
    v8::Local<v8::String> text;

    // A Symbol, or an object whose toString throws, ends here; ok tells that apart from a left-out
    // argument, as both return none.
    if (!info[index]->ToString (isolate->GetCurrentContext()).ToLocal (&text))
    {
        ok = false;
        return std::nullopt;
    }

    v8::String::Utf8Value utf8 (isolate, text);
    return std::string (*utf8, static_cast<std::size_t> (utf8.length()));
}

// The pointer lives only as long as the optional it is taken from, so callers hold that in a local
// until the writer's call is over.
const char* orNull (const std::optional<std::string>& text)
{
    return text ? text->c_str() : nullptr;
}

// Puts the method on the prototype the instances share. Has to run before GetFunction(), as a
// template must not change once instantiated.
template <typename Callback>
void setMethod (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type, const char* name, Callback callback)
{
    // The signature lets only MIDIFile objects in as `this`: V8 throws a TypeError for any other.
    auto method = v8::FunctionTemplate::New (isolate, callback, v8::Local<v8::Value>(),
                                             v8::Signature::New (isolate, type));
    type->PrototypeTemplate()->Set (v8::String::NewFromUtf8 (isolate, name).ToLocalChecked(), method);
}

// Reads back the pointer Wrap() stored in the object. It checks nothing itself and relies on the
// signature set in setMethod().
MIDIFile* self (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    return node::ObjectWrap::Unwrap<MIDIFile> (info.Holder());
}
} // namespace

//==============================================================================
void MIDIFile::install (std::string productName)
{
    exportProduct() = std::move (productName);
    OndrelEngine::JavascriptEnvironment::setBuiltinInstaller (&MIDIFile::addToEnvironment);
}

std::string MIDIFile::getExportFolder()
{
    return ExportFolder::forProduct (exportProduct());
}

void MIDIFile::addToEnvironment (v8::Local<v8::Context> context)
{
    // the play edition has no MIDI file writer
    if (OndrelEngine::getEdition() != OndrelEngine::Edition::drum)
        return;

    if (auto* environment = node::GetCurrentEnvironment (context))
        node::AddLinkedBinding (environment, "writesmf", &MIDIFile::initialiseBinding, nullptr);
}

void MIDIFile::initialiseBinding (v8::Local<v8::Object> exports, v8::Local<v8::Value>, v8::Local<v8::Context> context,
                                  void*)
{
    auto* isolate = context->GetIsolate();
    auto type = v8::FunctionTemplate::New (isolate, construct);
    type->SetClassName (v8::String::NewFromUtf8Literal (isolate, "MIDIFile"));
    // The slot in which ObjectWrap::Wrap() keeps the C++ pointer; wrapping needs it.
    type->InstanceTemplate()->SetInternalFieldCount (1);

    setMethod (isolate, type, "initFile", initFileMethod);
    setMethod (isolate, type, "nextTrack", nextTrackMethod);
    setMethod (isolate, type, "addTempo", addTempoMethod);
    setMethod (isolate, type, "addChannelEvent", addChannelEventMethod);
    setMethod (isolate, type, "addMetaText", addMetaTextMethod);
    setMethod (isolate, type, "addRaw", addRawMethod);
    setMethod (isolate, type, "deltaTicks", deltaTicksMethod);
    setMethod (isolate, type, "deltaBeats", deltaBeatsMethod);
    setMethod (isolate, type, "finish", finishMethod);
    setMethod (isolate, type, "save", saveMethod);

    v8::Local<v8::Function> constructor;

    if (type->GetFunction (context).ToLocal (&constructor))
        exports->Set (context, v8::String::NewFromUtf8Literal (isolate, "MIDIFile"), constructor).Check();
}

//==============================================================================
MIDIFile::MIDIFile (v8::Isolate* i, int bytes) : isolate (i), bufferBytes (init (bytes) ? bytes : 0)
{
    // the buffer lives outside the script heap: told, so that the collector weighs it
    isolate->AdjustAmountOfExternalAllocatedMemory (bufferBytes);
    // Function and argument together identify the hook, so the destructor passes the same pair to
    // remove it.
    node::AddEnvironmentCleanupHook (isolate, releaseWithEnvironment, this);
}

MIDIFile::~MIDIFile()
{
    // When the object is collected first, the hook must go, or the environment would later call it
    // with a dangling pointer.
    if (!releasedWithEnvironment)
        node::RemoveEnvironmentCleanupHook (isolate, releaseWithEnvironment, this);

    // Gives back exactly what the constructor reported (0 when init() got no buffer), so the tally
    // stays balanced.
    isolate->AdjustAmountOfExternalAllocatedMemory (-static_cast<std::int64_t> (bufferBytes));
}

void MIDIFile::releaseWithEnvironment (void* object)
{
    // A writer still reachable when its environment ends is never collected: it goes here.
    auto* file = static_cast<MIDIFile*> (object);
    // Set before the delete: the destructor reads it to leave alone the hook that is now running.
    file->releasedWithEnvironment = true;
    delete file;
}

void MIDIFile::construct (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    auto* isolate = info.GetIsolate();

    if (!info.IsConstructCall())
        return throwError (isolate, "MIDIFile must be called with new");

    const auto bytes = numberWithin (info, 0, defaultBufferBytes, minBufferBytes, maxBufferBytes,
                                     "MIDIFile: the buffer size lies between 64 bytes and 64 MiB");

    if (!bytes)
        return;

    // If init() gets no buffer, the script still receives an object, but its writer is inert and
    // finish() gives 0.
    auto* file = new MIDIFile (isolate, static_cast<int> (*bytes));
    file->Wrap (info.This()); // the script object owns it from here on
    info.GetReturnValue().Set (info.This());
}

void MIDIFile::initFileMethod (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    bool ok = true;
    const auto name = textArgument (info, 0, ok);
    // NaN as fallback makes the division compulsory: left out, it ends in the RangeError. Not
    // looked at after a failed name conversion, whose exception is still pending.
    const auto division = ok ? numberWithin (info, 1, std::nan (""), 1.0, 32767.0,
                                             "initFile: ticks per quarter note (1 to 32767) expected")
                             : std::nullopt;

    if (division)
        self (info)->initFile (orNull (name), static_cast<int> (*division));
}

void MIDIFile::nextTrackMethod (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    bool ok = true;
    const auto name = textArgument (info, 0, ok);

    if (ok)
        self (info)->nextTrack (orNull (name));
}

void MIDIFile::addTempoMethod (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    // Each conversion runs only if the one before succeeded, so a filled denominator proves all
    // three are there. addTempo (90, 3.9) gives 3/4: the numerator is cut to 3 and the denominator
    // falls back to 4.
    const auto bpm = numberArgument (info, 0, 120.0);
    const auto numerator = bpm ? numberArgument (info, 1, 0.0) : std::nullopt;
    const auto denominator = numerator ? numberArgument (info, 2, 4.0) : std::nullopt;

    if (denominator)
        self (info)->addTempo (*bpm, toInteger (*numerator, 0, 255, 0), toInteger (*denominator, 0, 1 << 30, 0));
}

void MIDIFile::addChannelEventMethod (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    // A missing status becomes NaN and then -1 below, so it causes no exception; missing data
    // bytes count as 0.
    const auto status = numberArgument (info, 0, std::nan (""));
    const auto data1 = status ? numberArgument (info, 1, 0.0) : std::nullopt;
    const auto data2 = data1 ? numberArgument (info, 2, 0.0) : std::nullopt;

    // a status that is no number, or outside the channel events, is dropped by the writer
    if (data2)
        self (info)->addChannelEvent (toInteger (*status, -1, 256, -1), toInteger (*data1, 0, 255, 0),
                                      toInteger (*data2, 0, 255, 0));
}

void MIDIFile::addMetaTextMethod (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    bool ok = true;
    const auto text = textArgument (info, 0, ok);
    // Checked even when there is no text, so a bad type throws although the writer would write
    // nothing for null.
    const auto type = ok ? numberWithin (info, 1, std::nan (""), 0.0, 127.0,
                                         "addMetaText: a meta event type (0 to 127) expected")
                         : std::nullopt;

    if (type)
        self (info)->addMetaText (orNull (text), static_cast<int> (*type));
}

void MIDIFile::addRawMethod (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    auto* isolate = info.GetIsolate();
    auto context = isolate->GetCurrentContext();
    std::vector<std::uint8_t> bytes;

    // Typed arrays and DataViews are copied as raw memory, not element by element: a Uint16Array
    // of two elements gives four bytes.
    if (info.Length() > 0 && info[0]->IsArrayBufferView())
    {
        const auto view = info[0].As<v8::ArrayBufferView>();

        if (view->ByteLength() > maxRawBytes)
            return;

        bytes.resize (view->ByteLength());
        view->CopyContents (bytes.data(), bytes.size());
    }
    else if (info.Length() > 0 && info[0]->IsArray())
    {
        const auto array = info[0].As<v8::Array>();

        if (array->Length() > maxRawBytes)
            return;

        bytes.reserve (array->Length());

        for (std::uint32_t i = 0; i < array->Length(); ++i)
        {
            v8::Local<v8::Value> element;
            double value = 0.0;

            // Reading an element can run a script's getter or valueOf and throw; bytes is still
            // local, so no part of the event has been written by then.
            if (!array->Get (context, i).ToLocal (&element) || !element->NumberValue (context).To (&value))
                return;

            // Clamped, not wrapped: 300 becomes 255 and -1 becomes 0, as does a hole in the array,
            // which converts to NaN.
            bytes.push_back (static_cast<std::uint8_t> (toInteger (value, 0, 255, 0)));
        }
    }
    else
    {
        return throwError (isolate, "addRaw: an array of bytes expected");
    }

    self (info)->addRaw (bytes.data(), static_cast<int> (bytes.size()));
}

void MIDIFile::deltaTicksMethod (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    // Tests whether the optional is filled, not its number, so a count of 0 still goes through.
    if (const auto ticks = numberArgument (info, 0, 0.0))
        self (info)->addTicks (*ticks);
}

void MIDIFile::deltaBeatsMethod (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    // Fractions pass uncut, as the writer does the scaling: at 96 ticks per quarter note, 0.5
    // beats move time by 48 ticks.
    if (const auto beats = numberArgument (info, 0, 0.0))
        self (info)->addBeats (*beats);
}

void MIDIFile::finishMethod (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    info.GetReturnValue().Set (self (info)->finish());
}

void MIDIFile::saveMethod (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    bool ok = true;
    const auto name = textArgument (info, 0, ok);

    if (!ok)
        return;

    auto* file = self (info);
    int written = 0;

    // finish() stands first in the condition, so the track is closed even without a name, and the
    // data is read only once the image is complete. With no name or nothing written, the script
    // gets 0.
    if (const int length = file->finish(); length > 0 && name)
        written = ExportFolder::writeMidiFile (getExportFolder(), *name, file->getData(),
                                               static_cast<std::size_t> (length));

    info.GetReturnValue().Set (written);
}
} // namespace oe_smf_writer
