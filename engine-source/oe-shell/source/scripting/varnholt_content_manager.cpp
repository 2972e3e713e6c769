/*
 * Gives scripts a Blob class that opens an encrypted content, connects it to an engine instance
 * and exposes instruments, values, notes, parameters and renders. The constructor stores a native
 * object's address in the script object and its ownership in a list per isolate; callbacks find
 * their way back through that address. An object ends when its script object is collected or when
 * releaseScriptObjects empties the list. One mutex guards the lists of all script threads. Offline
 * renders use a second instance, prepared on the script thread from the same content and the
 * current state, so the playing one goes on undisturbed.
 */
#include <scripting/varnholt_content_manager.h>

#include <scripting/script_host.h>
#include <scripting/script_text.h>

#include <engine/content/content_location.h>
#include <engine/content/encrypted_blob_file_reader.h>
#include <engine/edition.h>
#include <engine/engine_text.h>
#include <engine/instrument.h>
#include <engine/oe_parameter.h>
#include <engine/oe_pub.h>
#include <modules/module_types.h>
#include <engine/sample_overview.h>
#include <engine/sample_pool.h>
#include <engine/state_text.h>
#include <engine/stream_server.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace OndrelEngine
{
/** One script object "Blob": the engine instance that owns its content, either the object's own
    or the one its script host loads content into. */
/** A render from a MIDI sequence running on a thread of its own, on an instance of its own. */
struct BlobRenderJob
{
    // Destroying a std::thread that is still joinable ends the process, so this waits, for as long
    // as the render takes.
    ~BlobRenderJob()
    {
        if (thread.joinable())
            thread.join();
    }

    std::thread thread;
    // Atomic because the script polls it while the render thread sets it.
    std::atomic<bool> finished{false};
    // Written by the render thread and read after a join, which orders the two accesses; it needs
    // no atomic of its own.
    bool result = false;
};

// Owns its jobs and, in some cases, an engine. The instance and content pointers are plain views:
// the engine instance owns the content manager, and the instance itself belongs to ownInstance or
// to the script host.
struct BlobScriptObject
{
    /** The render jobs finish before the instances and the content go. */
    ~BlobScriptObject() { jobs.clear(); }

    // Empty when the content went into the host's engine.
    std::unique_ptr<OEPub> ownInstance;
    OEPub* instance = nullptr;
    VarnholtContentManager* content = nullptr;
    /** Part 1 of the content, for the render instances that open it again. */
    std::string path;
    // Finished jobs stay here as well, since the script's job object holds only a plain pointer to
    // its job.
    std::vector<std::shared_ptr<BlobRenderJob>> jobs;
    // Weak, so that it does not keep the script object alive.
    v8::Global<v8::Object> handle;
    v8::Isolate* isolate = nullptr;
};

namespace
{
/** The live Blob objects of each isolate; the script threads of several instruments share it. */
struct BlobObjects
{
    std::mutex lock;
    // The unique_ptr keeps each object at one address while the vector grows; the script object
    // and the weak callback both hold that address.
    std::map<v8::Isolate*, std::vector<std::unique_ptr<BlobScriptObject>>> byIsolate;
};

BlobObjects& getBlobObjects()
{
    static BlobObjects objects;
    return objects;
}

v8::Local<v8::String> newString (v8::Isolate* isolate, const std::string& text)
{
    // The explicit length preserves zero bytes inside the text. A text V8 refuses becomes an empty
    // string, so callers never handle an empty handle.
    v8::Local<v8::String> result;

    if (!v8::String::NewFromUtf8 (isolate, text.c_str(), v8::NewStringType::kNormal,
                                  static_cast<int> (text.size()))
             .ToLocal (&result))
        result = v8::String::Empty (isolate);

    return result;
}

void throwError (v8::Isolate* isolate, const std::string& text)
{
    // This only makes the exception pending; C++ carries on, which is why callers return straight
    // after it.
    isolate->ThrowException (v8::Exception::Error (newString (isolate, text)));
}

/** Removes a script object from its isolate's list; the caller holds no lock. */
std::unique_ptr<BlobScriptObject> takeObject (BlobScriptObject* object)
{
    // Ownership goes to the caller, so the object is destroyed after the guard here has ended.
    // That matters because its destructor can wait for a render thread, and no other script thread
    // should wait with it.
    auto& objects = getBlobObjects();
    const std::lock_guard<std::mutex> guard (objects.lock);
    auto& list = objects.byIsolate[object->isolate];
    const auto found =
        std::find_if (list.begin(), list.end(),
                      [object] (const std::unique_ptr<BlobScriptObject>& o) { return o.get() == object; });

    // Null when the list was emptied before, so an object is not released twice.
    if (found == list.end())
        return {};

    auto taken = std::move (*found);
    list.erase (found);
    return taken;
}

/** Whether a live Blob of the isolate already loaded its content into the host's engine. */
bool isTargetTaken (v8::Isolate* isolate, const OEPub* target)
{
    // Matches on the engine address, so objects with an instance of their own do not count. A Blob
    // the script has dropped still counts until the garbage collector has taken it off the list.
    auto& objects = getBlobObjects();
    const std::lock_guard<std::mutex> guard (objects.lock);
    const auto found = objects.byIsolate.find (isolate);

    return found != objects.byIsolate.end() &&
           std::any_of (found->second.begin(), found->second.end(),
                        [target] (const std::unique_ptr<BlobScriptObject>& o)
                        { return o->instance == target; });
}

// V8 runs this during garbage collection, when script objects must not be touched, and requires
// the handle to be reset in it. The native object, with any engine of its own, is destroyed at the
// end of the function, outside the lock.
void collected (const v8::WeakCallbackInfo<BlobScriptObject>& info)
{
    auto taken = takeObject (info.GetParameter());

    if (taken != nullptr)
        taken->handle.Reset();
}

// A method can be borrowed, as in noteOn.call({}); such a receiver has no internal field and gives
// null instead of a read past its fields.
BlobScriptObject* objectOf (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    auto self = info.This();

    if (self.IsEmpty() || self->InternalFieldCount() < 1)
        return nullptr;

    return static_cast<BlobScriptObject*> (self->GetAlignedPointerFromInternalField (0));
}

// The same lookup for properties. An ordinary object that has a Blob as its prototype finds the
// accessor too, but has no internal field and gives null.
BlobScriptObject* objectOf (const v8::PropertyCallbackInfo<v8::Value>& info)
{
    auto self = info.This();

    if (self.IsEmpty() || self->InternalFieldCount() < 1)
        return nullptr;

    return static_cast<BlobScriptObject*> (self->GetAlignedPointerFromInternalField (0));
}

// Everything that can be refused is checked before an engine is touched or an object is listed, so
// a failed construction leaves nothing behind in the list.
void construct (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    // the script waits for this work, which the running-time limit does not count
    const OndrelEngine::UncountedNativeWork uncounted (info.GetIsolate());
    runNativeCallback (
        info,
        [&]
        {
            auto* isolate = info.GetIsolate();

            // Without new there is no fresh instance in info.This() whose internal field could
            // take the pointer.
            if (!info.IsConstructCall())
                return throwError (isolate, "Blob must be called with new");

            if (info.Length() < 1 || !info[0]->IsString())
                return throwError (isolate, "Blob expects the path of a content's \"_part1.blob\" file");

            const auto path = toText (isolate, info[0]);
            auto* host = ScriptHostContext::forIsolate (isolate);
            // With a target the content is loaded into the engine the plug-in plays. An isolate
            // without a host, or a host without an engine, gets an instance of its own below.
            auto* target = host != nullptr ? host->getTargetEngine() : nullptr;

            // The host's engine owns one content at a time; a second would free the first's
            // manager under the object that still reads it.
            if (target != nullptr && isTargetTaken (isolate, target))
                return throwError (isolate, "The plug-in's engine already holds a content");

            auto content = std::make_unique<VarnholtContentManager>();

            // On failure the manager is destroyed here and deletes its reader, which nobody else
            // owns yet.
            if (!content->open (path))
                return throwError (isolate,
                                   "File not found or decryption failed: " + path +
                                       ". Please make sure the file exsists and the encryption keys in "
                                       "the plugin and blob file match.");

            auto object = std::make_unique<BlobScriptObject>();
            object->isolate = isolate;
            // Taken before the unique_ptr is moved away; it stays valid because the manager itself
            // does not move, only its ownership.
            object->content = content.get();
            if (target == nullptr)
            {
                // Registered before the private engine is created; with a target the engine exists
                // already and this step is skipped.
                registerModuleTypes();
                object->ownInstance = std::make_unique<OEPub>();
            }

            object->instance = target != nullptr ? target : object->ownInstance.get();
            object->path = path;
            // The order matters. The manager first gives up its reader, which its destructor would
            // delete otherwise; the engine then takes the reader while content can still be asked
            // for it; the manager follows, and connecting comes last, when both are in place.
            content->handOverReader();
            object->instance->setBlobAccess (std::unique_ptr<IBlobAccess> (content->getReader()));
            object->instance->setContentManager (std::move (content));
            object->instance->connectContent();

            auto self = info.This();
            // This is the address that objectOf reads back in later callbacks.
            self->SetAlignedPointerInInternalField (0, object.get());
            object->handle.Reset (isolate, self);
            // The address is also the parameter that collected receives, by which takeObject finds
            // the list entry.
            object->handle.SetWeak (object.get(), collected, v8::WeakCallbackType::kParameter);

            auto& objects = getBlobObjects();
            const std::lock_guard<std::mutex> guard (objects.lock);
            // From here the list owns the object, until collected or releaseScriptObjects takes it
            // out.
            objects.byIsolate[isolate].push_back (std::move (object));
        });
}

// On a receiver that is no Blob the property reads as undefined; the property getters do not throw
// for that, unlike the methods.
void uuidGetter (v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    if (auto* object = objectOf (info))
        info.GetReturnValue().Set (newString (info.GetIsolate(), object->content->getUuid()));
}

// Builds a new array on each read, so a script that changes it does not affect the content.
void instrumentNamesGetter (v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    auto* object = objectOf (info);

    if (object == nullptr)
        return;

    auto* isolate = info.GetIsolate();
    auto context = isolate->GetCurrentContext();
    const auto names = object->content->getInstrumentNames();
    auto array = v8::Array::New (isolate, static_cast<int> (names.size()));

    for (size_t i = 0; i < names.size(); ++i)
        array->Set (context, static_cast<uint32_t> (i), newString (isolate, names[i])).Check();

    info.GetReturnValue().Set (array);
}

/** How far the instance's streaming server is with the preloads a load queued: 0 to 99 while
    some are pending, else 100. */
void loadingProgressGetter (v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    auto* object = objectOf (info);

    if (object == nullptr)
        return;

    auto* pool = object->instance->getSamplePool();
    // Without a sample pool there is nothing to wait for, so the answer is 100.
    info.GetReturnValue().Set (pool != nullptr ? pool->getServer().getLoadingProgress() : 100);
}

// Answers false both for a name the content does not list and for a load that failed; a wrong kind
// of argument throws.
void loadInstrumentMethod (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    // the script waits for this work, which the running-time limit does not count
    const OndrelEngine::UncountedNativeWork uncounted (info.GetIsolate());
    runNativeCallback (info,
                       [&]
                       {
                           auto* isolate = info.GetIsolate();
                           auto* object = objectOf (info);

                           if (object == nullptr)
                               return throwError (isolate, "loadInstrument must be called on a Blob");

                           if (info.Length() < 1 || !info[0]->IsString())
                               return throwError (isolate, "loadInstrument expects an instrument name");

                           // Only instruments the content lists: a name is never taken as a state text here.
                           const auto name = toText (isolate, info[0]);
                           const auto names = object->content->getInstrumentNames();
                           bool loaded = false;

                           if (std::find (names.begin(), names.end(), name) != names.end())
                           {
                               loaded = object->instance->loadInstrument (name);
                               // Runs whether or not the load succeeded, since the load lock has
                               // to be released in both cases. An unlisted name never starts a
                               // load and skips both calls.
                               object->instance->prepareAndReleaseLoadLock();
                           }

                           info.GetReturnValue().Set (loaded);
                       });
}

//==================================================================================================
// The engine instance's values, notes, parameters, renders, drag data and overviews.

BlobScriptObject* objectOrThrow (const v8::FunctionCallbackInfo<v8::Value>& info, const char* method)
{
    // Null means that the exception is already pending, so callers return without throwing
    // another.
    auto* object = objectOf (info);

    if (object == nullptr)
        throwError (info.GetIsolate(), std::string (method) + " must be called on a Blob");

    return object;
}

// Strict about the type: a number is not turned into text. On false, out keeps its former content.
bool stringArgument (const v8::FunctionCallbackInfo<v8::Value>& info, int index, std::string& out)
{
    if (info.Length() <= index || !info[index]->IsString())
        return false;

    out = toText (info.GetIsolate(), info[index]);
    return true;
}

/** A number argument, or fallback when it is missing or not a finite number. */
double numberArgument (const v8::FunctionCallbackInfo<v8::Value>& info, int index, double fallback)
{
    if (info.Length() <= index || !info[index]->IsNumber())
        return fallback;

    // NaN and the infinities are numbers to a script, but they would spoil the clamps and casts
    // that follow, so they count as missing.
    const double value = info[index].As<v8::Number>()->Value();
    return std::isfinite (value) ? value : fallback;
}

// Clamps as a double before the cast, because casting a double outside the range of int is
// undefined. With limits 0 and 127, 1e12 gives 127 and 64.9 is cut to 64. The fallback is clamped
// too.
int intArgument (const v8::FunctionCallbackInfo<v8::Value>& info, int index, int fallback, int low, int high)
{
    return static_cast<int> (
        std::clamp (numberArgument (info, index, fallback), double (low), double (high)));
}

// Follows the script's own truth rules: 1 and "no" are true, a missing argument is false.
bool boolArgument (const v8::FunctionCallbackInfo<v8::Value>& info, int index)
{
    return info.Length() > index && info[index]->BooleanValue (info.GetIsolate());
}

void setField (v8::Isolate* isolate, v8::Local<v8::Object> object, const char* name,
               v8::Local<v8::Value> value)
{
    // Check ends the process if the write fails. That suits the fresh plain objects passed in
    // here, where no script setter can interfere.
    object->Set (isolate->GetCurrentContext(), newString (isolate, name), value).Check();
}

/** getValueAtPath(path): a number, an array of numbers (a row of several elements), a text, a
    module's state text; undefined when the path leads nowhere. */
void getValueAtPathMethod (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    // Returning without setting a value leaves undefined, which is the answer for a path that does
    // not resolve.
    runNativeCallback (
        info,
        [&]
        {
            auto* isolate = info.GetIsolate();
            auto* object = objectOrThrow (info, "getValueAtPath");
            std::string path;

            if (object == nullptr)
                return;

            if (!stringArgument (info, 0, path))
                return throwError (isolate, "getValueAtPath expects a path");

            PathValue value;

            if (!object->instance->resolveValueAtPath (path.c_str(), value))
                return;

            const int kind = value.kind;

            // For both kinds the pointer is zero-terminated text; a null pointer becomes an empty
            // text.
            if (kind == ParameterType::Text || kind == ParameterType::ModuleRef)
            {
                const auto* text = static_cast<const char*> (value.pointer);
                info.GetReturnValue().Set (newString (isolate, text != nullptr ? text : ""));
                return;
            }

            // The kind decides how the memory is read: 32-bit integers for Integer, doubles for
            // the other numeric kinds.
            const auto element = [&] (int i) -> double
            {
                if (value.pointer == nullptr)
                    return 0.0;

                if (kind == ParameterType::Integer)
                    return static_cast<const int32_t*> (value.pointer)[i];

                return static_cast<const double*> (value.pointer)[i];
            };

            // A single element comes back as a bare number, not as an array of one.
            if (value.count == 1 && value.pointer != nullptr)
                return info.GetReturnValue().Set (element (0));

            // A count of 3 gives an array of three. A null pointer or a count below one gives an
            // empty array, so no element is read then.
            const int count = value.pointer != nullptr ? std::max (value.count, 0) : 0;
            auto array = v8::Array::New (isolate, count);
            auto context = isolate->GetCurrentContext();

            for (int i = 0; i < count; ++i)
                array->Set (context, static_cast<uint32_t> (i), v8::Number::New (isolate, element (i)))
                    .Check();

            info.GetReturnValue().Set (array);
        });
}

/** getModuleAtPath(path): the state text of the module the path leads to, else undefined. */
void getModuleAtPathMethod (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    runNativeCallback (info,
                       [&]
                       {
                           auto* isolate = info.GetIsolate();
                           auto* object = objectOrThrow (info, "getModuleAtPath");
                           std::string path;

                           if (object == nullptr)
                               return;

                           if (!stringArgument (info, 0, path))
                               return throwError (isolate, "getModuleAtPath expects a path");

                           PathValue value;

                           // Stricter than getValueAtPath: an ordinary text at the path leaves
                           // undefined here, so a script can tell a module from a text.
                           if (object->instance->resolveValueAtPath (path.c_str(), value) &&
                               value.kind == ParameterType::ModuleRef && value.pointer != nullptr)
                               info.GetReturnValue().Set (
                                   newString (isolate, static_cast<const char*> (value.pointer)));
                       });
}

/** setValueAtPath(path, number or array of numbers): true when written. */
void setValueAtPathMethod (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    runNativeCallback (
        info,
        [&]
        {
            auto* isolate = info.GetIsolate();
            auto* object = objectOrThrow (info, "setValueAtPath");
            std::string path;

            if (object == nullptr)
                return;

            if (!stringArgument (info, 0, path) || info.Length() < 2)
                return throwError (isolate,
                                   "setValueAtPath expects a path and a number or an array of numbers");

            // All numbers are collected and checked before anything is written, so a wrong element
            // throws and leaves the old values in place.
            std::vector<double> numbers;
            auto context = isolate->GetCurrentContext();

            if (info[1]->IsArray())
            {
                auto array = info[1].As<v8::Array>();

                for (uint32_t i = 0; i < array->Length(); ++i)
                {
                    auto item = array->Get (context, i).ToLocalChecked();

                    if (!item->IsNumber())
                        return throwError (isolate, "setValueAtPath expects numbers");

                    numbers.push_back (item.As<v8::Number>()->Value());
                }
            }
            else if (info[1]->IsNumber())
                numbers.push_back (info[1].As<v8::Number>()->Value());
            else
                return throwError (isolate, "setValueAtPath expects a number or an array of numbers");

            // The target is described first because a script has one number type, while the engine
            // expects integers or doubles depending on the row. An empty array is not written and
            // answers false.
            PathValue described;
            bool written = false;

            if (!numbers.empty() && object->instance->describeValueAtPath (path.c_str(), described))
            {
                const int kind = described.kind;
                PathValue value;
                value.kind = described.kind;
                value.count = static_cast<int> (numbers.size());
                // Declared out here, since value.pointer refers to this buffer until
                // writeValueAtPath has returned.
                std::vector<int32_t> integers;

                if (kind == ParameterType::Integer)
                {
                    // Rounds, then limits to 32 bits before the cast: 2.5 becomes 3, 1e10 becomes
                    // 2147483647 and NaN becomes 0.
                    for (const auto number : numbers)
                        integers.push_back (static_cast<int32_t> (
                            std::clamp (std::isfinite (number) ? std::round (number) : 0.0, -2147483648.0,
                                        2147483647.0)));

                    value.pointer = integers.data();
                }
                else
                    value.pointer = numbers.data();

                // For a text or module row the kind test fails first and the write is not
                // attempted; those rows go through setStringAtPath.
                written = (kind == ParameterType::Normalized || kind == ParameterType::Real ||
                           kind == ParameterType::Integer) &&
                          object->instance->writeValueAtPath (path.c_str(), value);
            }

            info.GetReturnValue().Set (written);
        });
}

/** setStringAtPath(path, text): a text row, or a module's state text in place of the module. */
void setStringAtPathMethod (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    runNativeCallback (info,
                       [&]
                       {
                           auto* isolate = info.GetIsolate();
                           auto* object = objectOrThrow (info, "setStringAtPath");
                           std::string path, text;

                           if (object == nullptr)
                               return;

                           if (!stringArgument (info, 0, path) || !stringArgument (info, 1, text))
                               return throwError (isolate, "setStringAtPath expects a path and a text");

                           // The kind is Text even when the path leads to a module. The pointer
                           // refers to the local string, which lives until the write has returned.
                           PathValue value;
                           value.kind = ParameterType::Text;
                           value.pointer = text.data();
                           info.GetReturnValue().Set (
                               object->instance->writeValueAtPath (path.c_str(), value));
                       });
}

/** assignMidiControllerAtPath(controller, path): 0 to 119, or -1 to clear. */
void assignMidiControllerAtPathMethod (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    runNativeCallback (
        info,
        [&]
        {
            auto* isolate = info.GetIsolate();
            auto* object = objectOrThrow (info, "assignMidiControllerAtPath");
            std::string path;

            if (object == nullptr)
                return;

            // Reading a missing argument yields undefined, so this test also covers a call without
            // arguments.
            if (!info[0]->IsNumber() || !stringArgument (info, 1, path))
                return throwError (isolate, "assignMidiControllerAtPath expects a controller and a path");

            // Out-of-range controllers are held to the limits: 200 becomes 119 and -5 becomes -1,
            // which clears. NaN takes the fallback, also -1.
            object->instance->assignMidiControllerAtPath (intArgument (info, 0, -1, -1, 119), path.c_str());
        });
}

/** noteOn(note, velocity) and noteOff(note): MIDI channel 1 to the instrument, at its next block. */
void sendNote (const v8::FunctionCallbackInfo<v8::Value>& info, bool on)
{
    // One body for both methods, so their checks stay alike; on selects the message, the velocity
    // and the error texts.
    runNativeCallback (info,
                       [&]
                       {
                           auto* object = objectOrThrow (info, on ? "noteOn" : "noteOff");

                           if (object == nullptr)
                               return;

                           if (info.Length() < 1 || !info[0]->IsNumber())
                               return throwError (info.GetIsolate(),
                                                  on ? "noteOn expects a note and a velocity"
                                                     : "noteOff expects a note");

                           const int note = intArgument (info, 0, 60, 0, 127);
                           // The lowest velocity is 1 because MIDI reads a note-on with velocity 0
                           // as a note-off. A missing velocity becomes 100.
                           const int velocity = on ? intArgument (info, 1, 100, 1, 127) : 0;
                           // 144 and 128 are the MIDI status bytes for note-on and note-off on
                           // channel 1; a second channel would add 1.
                           object->instance->sendMidiEvent (on ? 144 : 128, note, velocity, 0.0f);
                       });
}

void noteOnMethod (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    sendNote (info, true);
}

void noteOffMethod (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    sendNote (info, false);
}

/** The engine instance of a parameter object's Blob and the published parameter its key finds
    there now (data: the Blob and the key), so that an object read before another instrument
    loaded reaches the new parameter of that key, or none. */
std::pair<OEPub*, OEParameter*> parameterOf (v8::Isolate* isolate, v8::Local<v8::Value> data)
{
    // The data is the pair that parametersGetter attaches to its accessors. If the key is no
    // longer published, the engine pointer is set and the parameter is null, so callers test the
    // parameter.
    auto context = isolate->GetCurrentContext();
    v8::Local<v8::Value> blob, key;

    if (!data->IsArray() || !data.As<v8::Array>()->Get (context, 0).ToLocal (&blob) || !blob->IsObject() ||
        !data.As<v8::Array>()->Get (context, 1).ToLocal (&key))
        return {};

    const auto self = blob.As<v8::Object>();
    auto* object = self->InternalFieldCount() >= 1
                       ? static_cast<BlobScriptObject*> (self->GetAlignedPointerFromInternalField (0))
                       : nullptr;

    if (object == nullptr)
        return {};

    return {object->instance, object->instance->findPublishedParameter (toText (isolate, key))};
}

void parameterValueGetter (v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    // A parameter that went away with its instrument reads as undefined.
    if (auto* parameter = parameterOf (info.GetIsolate(), info.Data()).second)
        info.GetReturnValue().Set (parameter->getValue());
}

void parameterNormValueGetter (v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    if (auto* parameter = parameterOf (info.GetIsolate(), info.Data()).second)
        info.GetReturnValue().Set (parameter->getNormalizedValue());
}

/** Sets the parameter to a value (plain, or normalised), held to its range, and tells the
    instance's listener as of any change the engine makes itself: in a plug-in the host hears the
    new value and the controls bound to the parameter follow it. */
void setParameterFromScript (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                             const v8::PropertyCallbackInfo<void>& info, bool normalised)
{
    auto* isolate = info.GetIsolate();

    // Checked before the lookup, so a wrong value throws even when the parameter is gone. NaN and
    // the infinities are refused here, ahead of the clamp.
    if (!value->IsNumber() || !std::isfinite (value.As<v8::Number>()->Value()))
        return throwError (isolate, "A parameter's " + toText (isolate, name) + " must be a finite number");

    const auto [instance, parameter] = parameterOf (isolate, info.Data());

    // Writing to a parameter that no longer exists is ignored without an exception.
    if (parameter == nullptr)
        return;

    const double given = value.As<v8::Number>()->Value();
    // Both kinds of value meet in the normalised range. A normValue of 1.5 is held to 1.0; a plain
    // value is converted first and clamped afterwards, with the parameter's own conversion.
    parameter->setNormalizedValue (std::clamp (normalised ? given : parameter->toNormalized (given), 0.0, 1.0));

    // Told after the value is stored, so a listener that reads the parameter finds the new one.
    // The instance is not null when a parameter was found.
    if (auto* listener = instance->getParameterChangeListener())
        listener->parameterChanged (parameter);
}

void parameterValueSetter (v8::Local<v8::Name> name, v8::Local<v8::Value> value, const v8::PropertyCallbackInfo<void>& info)
{
    setParameterFromScript (name, value, info, false);
}

void parameterNormValueSetter (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                               const v8::PropertyCallbackInfo<void>& info)
{
    setParameterFromScript (name, value, info, true);
}

/** The name as it is now, a name the instrument's script declared since included. */
void parameterNameGetter (v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    const auto [instance, parameter] = parameterOf (info.GetIsolate(), info.Data());

    if (parameter == nullptr)
        return;

    // Takes up pending declarations before the name is read; otherwise a rename by the
    // instrument's script would show late.
    instance->updatePublishedDeclarations (true);
    info.GetReturnValue().Set (newString (info.GetIsolate(), parameter->getName()));
}

/** Renames the parameter (an empty text gives its row's own name back) and tells the instance's
    listener, so that a plug-in's host shows the new name. */
void parameterNameSetter (v8::Local<v8::Name> name, v8::Local<v8::Value> value, const v8::PropertyCallbackInfo<void>& info)
{
    auto* isolate = info.GetIsolate();

    if (!value->IsString())
        return throwError (isolate, "A parameter's " + toText (isolate, name) + " must be a text");

    const auto [instance, parameter] = parameterOf (isolate, info.Data());

    if (parameter == nullptr)
        return;

    // Kept for comparison after setName: the listener is told only of a real change, not when the
    // same name is set again.
    const auto before = parameter->getName();
    parameter->setName (toText (isolate, value));

    if (parameter->getName() != before)
        if (auto* listener = instance->getParameterChangeListener())
            listener->publishedParametersRenamed();
}

/** parameters: the published parameters, each as an object of its fields; "value" and
    "normValue" read the parameter's current value and write it (see setParameterFromScript),
    "name" its name, which a script may rename, and "label" and "unit" its unit. What the
    instrument's scripts changed of their controls since (a name, a range) is taken up first. */
void parametersGetter (v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    auto* object = objectOf (info);

    if (object == nullptr)
        return;

    auto* isolate = info.GetIsolate();
    auto context = isolate->GetCurrentContext();
    // Comes before the list is fetched, so that the names and ranges copied below are the current
    // ones.
    object->instance->updatePublishedDeclarations (true);
    const auto& published = object->instance->getPublishedParameters();
    auto array = v8::Array::New (isolate, static_cast<int> (published.size()));

    for (size_t i = 0; i < published.size(); ++i)
    {
        const auto& parameter = *published[i];
        auto item = v8::Object::New (isolate);
        const auto number = [isolate] (double value) { return v8::Number::New (isolate, value); };
        const double normalised = parameter.getNormalizedValue();

        // The accessors get the Blob and the key instead of a parameter pointer, which could
        // outlive its parameter when another instrument is loaded. Holding the Blob also keeps it
        // from being collected while a script still has one of these objects.
        auto data = v8::Array::New (isolate, 2);
        data->Set (context, 0, info.This()).Check();
        data->Set (context, 1, newString (isolate, parameter.key)).Check();

        setField (isolate, item, "key", newString (isolate, parameter.key));
        // The name, value and normValue are live accessors; the other fields are copied when the
        // list is read and do not follow later changes.
        item->SetAccessor (context, newString (isolate, "name"), parameterNameGetter, parameterNameSetter,
                           data)
            .Check();
        setField (isolate, item, "category", newString (isolate, parameter.getCategory()));

        // The label is what the host writes after a value: the unit.
        for (const char* field : {"label", "unit"})
            setField (isolate, item, field, newString (isolate, parameter.unit));

        auto steps = v8::Array::New (isolate, static_cast<int> (parameter.stepNames.size()));

        for (size_t k = 0; k < parameter.stepNames.size(); ++k)
            steps->Set (context, static_cast<uint32_t> (k), newString (isolate, parameter.stepNames[k]))
                .Check();

        setField (isolate, item, "steps", steps);
        setField (isolate, item, "minValue", number (parameter.getMinValue()));
        setField (isolate, item, "maxValue", number (parameter.getMaxValue()));
        // The default is stored normalised and is turned into a plain value here: with a range of
        // -12 to 12, a default of 0.5 gives 0.
        setField (isolate, item, "defaultValue",
                  number (parameter.getMinValue() +
                          (parameter.getMaxValue() - parameter.getMinValue()) * parameter.getDefaultValue()));
        setField (isolate, item, "numSteps", number (parameter.stepCount));

        item->SetAccessor (context, newString (isolate, "normValue"), parameterNormValueGetter,
                           parameterNormValueSetter, data)
            .Check();
        item->SetAccessor (context, newString (isolate, "value"), parameterValueGetter, parameterValueSetter, data)
            .Check();
        // The text of the value at this moment. After writing value or normValue, a script has to
        // read parameters again to get the new text.
        setField (isolate, item, "text", newString (isolate, parameter.getTextForValue (normalised)));

        auto persistence = v8::Object::New (isolate);
        // Bit 1 shows the parameter in the host, bit 2 saves it in the session and bit 4 in the
        // preset. A value of 5 is thus shown and saved in presets, but not in sessions; private is
        // the opposite of shown.
        const bool shown = (parameter.persistence & 1) != 0;
        setField (isolate, persistence, "private", v8::Boolean::New (isolate, !shown));
        setField (isolate, persistence, "showInHost", v8::Boolean::New (isolate, shown));
        setField (isolate, persistence, "saveInSession",
                  v8::Boolean::New (isolate, (parameter.persistence & 2) != 0));
        setField (isolate, persistence, "saveInPreset",
                  v8::Boolean::New (isolate, (parameter.persistence & 4) != 0));
        setField (isolate, item, "persistence", persistence);

        array->Set (context, static_cast<uint32_t> (i), item).Check();
    }

    info.GetReturnValue().Set (array);
}

/** A render instance beside the playing one: the same content opened again, its first
    instrument loaded and the playing instrument's state put in its place. Script thread (it
    reads the playing instrument's state). Null when the content does not open again. */
struct RenderSetup
{
    std::unique_ptr<OEPub> instance;
    std::string firstInstrument;
    std::string stateText;

    // Uses only this setup's own instance and texts, which is why it can run on a render thread
    // while the original goes on playing.
    bool render (const std::string& path, const std::vector<OEPub::TimedMidiEvent>& events, bool untilSilent,
                 uint16_t lengthInBeats)
    {
        // A setup that prepareRender left without an instance fails here, so callers need no check
        // of their own. After a failed load the load lock still has to be released.
        if (instance == nullptr || !instance->loadInstrument (firstInstrument))
        {
            if (instance != nullptr)
                instance->releaseLoadLock();

            return false;
        }

        // The instrument is loaded first and then given the playing state, so the render sounds as
        // the Blob does now.
        instance->loadInstrumentState (stateText.c_str());
        return instance->renderAudioFile (path, events, untilSilent, lengthInBeats);
    }
};

RenderSetup prepareRender (BlobScriptObject& object)
{
    // Early returns hand back a setup whose instance is null, which render answers with false.
    RenderSetup setup;
    // A manager and reader of its own, so the render shares neither with the playing instance.
    auto content = std::make_unique<VarnholtContentManager>();

    if (!content->open (object.path))
        return setup;

    const auto names = content->getInstrumentNames();

    if (names.empty() || object.instance->getInstrument() == nullptr)
        return setup;

    // The state comes as a separate buffer that is copied and then given to freeText. It is taken
    // here, on the script thread, so later edits do not reach a render already under way.
    char* state = writeModuleTree (object.instance->getInstrument(), nullptr);
    setup.stateText = state != nullptr ? state : "";
    freeText (state);
    // Any instrument of the content would be replaced by the state; the first is certain to exist,
    // since an empty list returned above.
    setup.firstInstrument = names.front();

    setup.instance = OEPub::createWithSettingsOf (*object.instance);
    // The same order as in construct: give up the reader, pass it on, move the manager, connect.
    content->handOverReader();
    setup.instance->setBlobAccess (std::unique_ptr<IBlobAccess> (content->getReader()));
    setup.instance->setContentManager (std::move (content));
    setup.instance->connectContent();
    return setup;
}

/** renderAudioFile(path, note, velocity, untilSilent, lengthInBeats); the play edition takes
    (path, lengthInBeats) and renders the playing state without a note. True when the file was
    written. */
void renderAudioFileMethod (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    // the script waits for this work, which the running-time limit does not count
    const OndrelEngine::UncountedNativeWork uncounted (info.GetIsolate());
    // Renders on the calling thread, so the script stands still until the file is done;
    // renderAudioFileFromMidi is the variant that returns at once.
    runNativeCallback (info,
                       [&]
                       {
                           auto* isolate = info.GetIsolate();
                           auto* object = objectOrThrow (info, "renderAudioFile");
                           std::string path;

                           if (object == nullptr)
                               return;

                           if (!stringArgument (info, 0, path))
                               return throwError (isolate, "renderAudioFile expects a file path");

                           std::vector<OEPub::TimedMidiEvent> events;
                           bool untilSilent = false;
                           uint16_t length = 0;

                           // The positions of the arguments differ: index 1 is the length in the
                           // play edition and the note in the others, where the length comes at
                           // index 4.
                           if (getEdition() == Edition::play)
                           {
                               // Clamped to 16 bits before the cast, so 70000 becomes 65535
                               // instead of wrapping to 4464. A missing length is 1.
                               length = static_cast<uint16_t> (intArgument (info, 1, 1, 0, 65535));
                           }
                           else
                           {
                               const auto note = static_cast<uint8_t> (intArgument (info, 1, 60, 0, 127));
                               const auto velocity =
                                   static_cast<uint8_t> (intArgument (info, 2, 100, 1, 127));
                               untilSilent = boolArgument (info, 3);
                               length = static_cast<uint16_t> (intArgument (info, 4, 1, 0, 65535));
                               // The list holds one note-on and no note-off.
                               events.push_back ({144, note, velocity, 0, 0});
                           }

                           auto setup = prepareRender (*object);
                           info.GetReturnValue().Set (setup.render (path, events, untilSilent, length));
                       });
}

/** renderAudioFileFromMidi(path, events, untilSilent, lengthInBeats), drum edition: events are
    [status, data1, data2, tick] arrays (960 ticks a quarter note). Renders on a thread of its own
    and answers a job with `finished` and `wait()` (the result, once the file is done). */
void jobFinishedGetter (v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Value>& info);
void jobWaitMethod (const v8::FunctionCallbackInfo<v8::Value>& info);

// The counterpart of objectOf for job objects: null when the receiver has no internal field.
BlobRenderJob* jobOf (v8::Local<v8::Object> self)
{
    if (self.IsEmpty() || self->InternalFieldCount() < 1)
        return nullptr;

    return static_cast<BlobRenderJob*> (self->GetAlignedPointerFromInternalField (0));
}

void jobFinishedGetter (v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    // True once the render has ended and its engine is released, whether or not a file was
    // written; wait gives the result.
    if (auto* job = jobOf (info.This()))
        info.GetReturnValue().Set (job->finished.load());
}

void jobWaitMethod (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    // the script waits for this work, which the running-time limit does not count
    const OndrelEngine::UncountedNativeWork uncounted (info.GetIsolate());
    runNativeCallback (info,
                       [&]
                       {
                           auto* job = jobOf (info.This());

                           if (job == nullptr)
                               return throwError (info.GetIsolate(), "wait must be called on a render job");

                           // A thread can be joined once. Later calls find it no longer joinable
                           // and return the stored result at once.
                           if (job->thread.joinable())
                               job->thread.join();

                           info.GetReturnValue().Set (job->result);
                       });
}

// Checks and copies all events, prepares the second engine, and only then starts the thread; a
// wrong event throws before any job exists.
void renderAudioFileFromMidiMethod (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    runNativeCallback (
        info,
        [&]
        {
            auto* isolate = info.GetIsolate();
            auto* object = objectOrThrow (info, "renderAudioFileFromMidi");
            std::string path;

            if (object == nullptr)
                return;

            if (getEdition() == Edition::play)
                return throwError (isolate, "renderAudioFileFromMidi is not available in this edition");

            if (!stringArgument (info, 0, path) || info.Length() < 2 || !info[1]->IsArray())
                return throwError (isolate,
                                   "renderAudioFileFromMidi expects a file path and an array of events");

            auto context = isolate->GetCurrentContext();
            auto list = info[1].As<v8::Array>();
            std::vector<OEPub::TimedMidiEvent> events;

            for (uint32_t i = 0; i < list->Length(); ++i)
            {
                auto item = list->Get (context, i).ToLocalChecked();

                // Four fields are required; further ones are ignored.
                if (!item->IsArray() || item.As<v8::Array>()->Length() < 4)
                    return throwError (isolate, "an event is [status, data1, data2, tick]");

                auto fields = item.As<v8::Array>();
                double values[4] = {};

                for (uint32_t k = 0; k < 4; ++k)
                {
                    auto field = fields->Get (context, k).ToLocalChecked();
                    // A field that is no finite number counts as 0, and the event is kept.
                    values[k] = field->IsNumber() ? field.As<v8::Number>()->Value() : 0.0;

                    if (!std::isfinite (values[k]))
                        values[k] = 0.0;
                }

                OEPub::TimedMidiEvent event;
                // Each field is limited before it is narrowed, as an out-of-range cast from double
                // is undefined. A data byte of 200 becomes 127, a negative tick becomes 0, and
                // fractions are cut off.
                event.status = static_cast<uint8_t> (std::clamp (values[0], 0.0, 255.0));
                event.data1 = static_cast<uint8_t> (std::clamp (values[1], 0.0, 127.0));
                event.data2 = static_cast<uint8_t> (std::clamp (values[2], 0.0, 127.0));
                event.time = static_cast<uint32_t> (std::clamp (values[3], 0.0, 4294967295.0));
                events.push_back (event);
            }

            const bool untilSilent = boolArgument (info, 2);
            const auto length = static_cast<uint16_t> (intArgument (info, 3, 1, 0, 65535));

            auto job = std::make_shared<BlobRenderJob>();
            // Prepared on this thread because it reads the playing instrument. The shared_ptr lets
            // the lambda, whose captures are constant, call the non-const render.
            auto setup = std::make_shared<RenderSetup> (prepareRender (*object));
            // The thread gets a plain pointer on purpose of ownership: with a shared_ptr the last
            // reference could end on the render thread, and the job's destructor would then join
            // its own thread.
            auto* raw = job.get();
            raw->thread = std::thread (
                [raw, setup, path, events = std::move (events), untilSilent, length]
                {
                    // The order is what a polling script relies on: the result is stored, the
                    // render engine released, and finished set last. A content that did not open
                    // again also ends here, with a false result.
                    raw->result = setup->render (path, events, untilSilent, length);
                    setup->instance.reset();
                    raw->finished.store (true);
                });
            // Puts the job under the Blob's care, whose destructor waits for it.
            object->jobs.push_back (job);

            auto type = v8::ObjectTemplate::New (isolate);
            // One internal field, for the job pointer that jobOf reads.
            type->SetInternalFieldCount (1);
            type->SetAccessor (v8::String::NewFromUtf8Literal (isolate, "finished"), jobFinishedGetter);
            type->Set (isolate, "wait", v8::FunctionTemplate::New (isolate, jobWaitMethod));
            auto handle = type->NewInstance (context).ToLocalChecked();
            // The job lives as long as its Blob: the handle keeps the Blob from being collected.
            handle->SetAlignedPointerInInternalField (0, raw);
            // A private property is invisible to scripts, yet counts as a reference for the
            // garbage collector.
            handle
                ->SetPrivate (context, v8::Private::ForApi (isolate, newString (isolate, "sonivault.blob")),
                              info.This())
                .Check();
            info.GetReturnValue().Set (handle);
        });
}

/** getMidiDragData(): [status, data1, data2, tick] arrays, sorted by tick. */
void getMidiDragDataMethod (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    runNativeCallback (
        info,
        [&]
        {
            auto* isolate = info.GetIsolate();
            auto* object = objectOrThrow (info, "getMidiDragData");

            if (object == nullptr)
                return;

            const auto events = object->instance->getMidiDragData();
            auto context = isolate->GetCurrentContext();
            auto array = v8::Array::New (isolate, static_cast<int> (events.size()));

            for (size_t i = 0; i < events.size(); ++i)
            {
                const auto& e = events[i];
                // The tick is unsigned: 3000000000 would come out negative through the signed
                // constructor.
                v8::Local<v8::Value> fields[] = {
                    v8::Integer::New (isolate, e.status), v8::Integer::New (isolate, e.data1),
                    v8::Integer::New (isolate, e.data2), v8::Integer::NewFromUnsigned (isolate, e.time)};
                array->Set (context, static_cast<uint32_t> (i), v8::Array::New (isolate, fields, 4)).Check();
            }

            info.GetReturnValue().Set (array);
        });
}

/** getWaveformOverview(zoneId, points, start, end, gain): the overview bytes as a Uint8Array, or
    null when none could be made. */
void getWaveformOverviewMethod (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    runNativeCallback (info,
                       [&]
                       {
                           auto* isolate = info.GetIsolate();
                           auto* object = objectOrThrow (info, "getWaveformOverview");

                           if (object == nullptr)
                               return;

                           if (info.Length() < 2 || !info[0]->IsNumber() || !info[1]->IsNumber())
                               return throwError (isolate,
                                                  "getWaveformOverview expects a zone id and a point count");

                           // A zone id may be any 32-bit integer, negative ones included, so it is
                           // limited only to what the type can hold.
                           const int zoneId = intArgument (info, 0, 0, std::numeric_limits<int32_t>::min(),
                                                           std::numeric_limits<int32_t>::max());
                           const int points = intArgument (info, 1, 0, 0, SampleOverview::maxPoints);
                           // The last three arguments are optional and default to 0, 1 and 0.
                           const auto start = static_cast<float> (numberArgument (info, 2, 0.0));
                           const auto end = static_cast<float> (numberArgument (info, 3, 1.0));
                           const auto gain = static_cast<float> (numberArgument (info, 4, 0.0));
                           // Set in advance, so that the early returns below answer null instead
                           // of undefined.
                           info.GetReturnValue().SetNull();

                           // Negative counts were clamped to 0 and end here too.
                           if (points < 1)
                               return;

                           const auto size = SampleOverview::sizeFor (points);
                           // A plain buffer first; the script's array is made only once the
                           // overview has succeeded. Size and call use the same clamped point
                           // count, so they match.
                           std::vector<uint8_t> bytes (size);

                           // A result of 0 means that no overview was made.
                           if (object->instance->getWaveformOverview (bytes.data(), points, zoneId, start,
                                                                      end, gain) == 0.0f)
                               return;

                           auto buffer = v8::ArrayBuffer::New (isolate, size);
                           // The bytes are copied, so the array remains valid after the local
                           // buffer is gone.
                           std::memcpy (buffer->GetBackingStore()->Data(), bytes.data(), size);
                           info.GetReturnValue().Set (v8::Uint8Array::New (buffer, 0, size));
                       });
}
} // namespace

//==================================================================================================
VarnholtContentManager::VarnholtContentManager()
    : reader (new EncryptedBlobFileReader()), ownAdapter (std::make_unique<BlobAccessAdapter> (reader))
{
    // The manager can read from the start through its own adapter; prepareRender asks for the
    // instrument names before any engine has the reader.
    setBlobAccess (ownAdapter.get());
}

VarnholtContentManager::~VarnholtContentManager()
{
    // After the hand-over an engine instance owns the reader, and deleting it here would free it
    // twice. Managers dropped earlier, for instance after a failed open, still own theirs.
    if (!readerHandedOver)
        delete reader;
}

bool VarnholtContentManager::open (const std::string& part1Path)
{
    // Without a key of the installation only a plain part 1 opens: no key deciphers the magic.
    ContentKey key;
    ContentLocation::readKey (part1Path, key);
    return reader->open (part1Path, key);
}

// Makes the class known in one context and has to run before a script there uses Blob.
void VarnholtContentManager::registerScriptClass (v8::Isolate* isolate, v8::Local<v8::Context> context)
{
    const v8::HandleScope handleScope (isolate);
    auto type = v8::FunctionTemplate::New (isolate, construct);
    type->SetClassName (v8::String::NewFromUtf8Literal (isolate, "Blob"));
    // Reserves the slot for the native pointer; without it objectOf would answer null for every
    // Blob.
    type->InstanceTemplate()->SetInternalFieldCount (1);
    // The four properties have getters and no setters.
    type->InstanceTemplate()->SetAccessor (v8::String::NewFromUtf8Literal (isolate, "uuid"), uuidGetter);
    type->InstanceTemplate()->SetAccessor (v8::String::NewFromUtf8Literal (isolate, "instrumentNames"),
                                           instrumentNamesGetter);
    type->InstanceTemplate()->SetAccessor (v8::String::NewFromUtf8Literal (isolate, "loadingProgress"),
                                           loadingProgressGetter);
    type->InstanceTemplate()->SetAccessor (v8::String::NewFromUtf8Literal (isolate, "parameters"),
                                           parametersGetter);

    // The methods go on the prototype and are shared by all instances, so each callback checks its
    // receiver itself.
    const std::pair<const char*, v8::FunctionCallback> methods[] = {
        {"loadInstrument", loadInstrumentMethod},
        {"getValueAtPath", getValueAtPathMethod},
        {"getModuleAtPath", getModuleAtPathMethod},
        {"setValueAtPath", setValueAtPathMethod},
        {"setStringAtPath", setStringAtPathMethod},
        {"assignMidiControllerAtPath", assignMidiControllerAtPathMethod},
        {"noteOn", noteOnMethod},
        {"noteOff", noteOffMethod},
        {"renderAudioFile", renderAudioFileMethod},
        {"renderAudioFileFromMidi", renderAudioFileFromMidiMethod},
        {"getMidiDragData", getMidiDragDataMethod},
        {"getWaveformOverview", getWaveformOverviewMethod},
    };

    for (const auto& [name, callback] : methods)
        type->PrototypeTemplate()->Set (isolate, name, v8::FunctionTemplate::New (isolate, callback));

    context->Global()
        ->Set (context, v8::String::NewFromUtf8Literal (isolate, "Blob"),
               type->GetFunction (context).ToLocalChecked())
        .Check();
}

// Ends all Blobs of an isolate without waiting for the garbage collector. Call it while the
// isolate still exists, because the handles are reset here.
void VarnholtContentManager::releaseScriptObjects (v8::Isolate* isolate)
{
    // Declared outside the locked block, so the objects are destroyed after the lock is released.
    // Their destructors can wait for renders, and Blobs on other script threads must not be held
    // up by that.
    std::vector<std::unique_ptr<BlobScriptObject>> released;

    {
        auto& objects = getBlobObjects();
        const std::lock_guard<std::mutex> guard (objects.lock);
        const auto found = objects.byIsolate.find (isolate);

        // No Blob was made in this isolate, or the list was released before; a repeated call does
        // nothing.
        if (found == objects.byIsolate.end())
            return;

        released = std::move (found->second);
        // With the entry gone, a takeObject call for one of these objects finds nothing and
        // returns null.
        objects.byIsolate.erase (found);
    }

    // Resetting a weak handle also cancels its callback, so collected cannot be called later with
    // the address of a destroyed object.
    for (auto& object : released)
        object->handle.Reset();
}
} // namespace OndrelEngine
