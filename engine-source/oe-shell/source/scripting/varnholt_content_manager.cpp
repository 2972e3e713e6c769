#include <scripting/varnholt_content_manager.h>

#include <scripting/script_host.h>

#include <engine/content/content_location.h>
#include <engine/content/encrypted_blob_file_reader.h>
#include <engine/oe_pub.h>
#include <engine/sample_pool.h>
#include <engine/stream_server.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace OndrelEngine
{
/** One script object "Blob": the engine instance that owns its content, either the object's own
    or the one its script host loads content into. */
struct BlobScriptObject
{
    std::unique_ptr<OEPub> ownInstance;
    OEPub* instance = nullptr;
    VarnholtContentManager* content = nullptr;
    v8::Global<v8::Object> handle;
    v8::Isolate* isolate = nullptr;
};

namespace
{
/** The live Blob objects of each isolate; the script threads of several instruments share it. */
struct BlobObjects
{
    std::mutex lock;
    std::map<v8::Isolate*, std::vector<std::unique_ptr<BlobScriptObject>>> byIsolate;
};

BlobObjects& getBlobObjects()
{
    static BlobObjects objects;
    return objects;
}

std::string toText (v8::Isolate* isolate, v8::Local<v8::Value> value)
{
    const v8::String::Utf8Value text (isolate, value);
    return *text != nullptr ? std::string (*text, static_cast<size_t> (text.length())) : std::string();
}

v8::Local<v8::String> newString (v8::Isolate* isolate, const std::string& text)
{
    v8::Local<v8::String> result;

    if (!v8::String::NewFromUtf8 (isolate, text.c_str(), v8::NewStringType::kNormal,
                                  static_cast<int> (text.size()))
             .ToLocal (&result))
        result = v8::String::Empty (isolate);

    return result;
}

void throwError (v8::Isolate* isolate, const std::string& text)
{
    isolate->ThrowException (v8::Exception::Error (newString (isolate, text)));
}

/** Removes a script object from its isolate's list; the caller holds no lock. */
std::unique_ptr<BlobScriptObject> takeObject (BlobScriptObject* object)
{
    auto& objects = getBlobObjects();
    const std::lock_guard<std::mutex> guard (objects.lock);
    auto& list = objects.byIsolate[object->isolate];
    const auto found =
        std::find_if (list.begin(), list.end(),
                      [object] (const std::unique_ptr<BlobScriptObject>& o) { return o.get() == object; });

    if (found == list.end())
        return {};

    auto taken = std::move (*found);
    list.erase (found);
    return taken;
}

/** Whether a live Blob of the isolate already loaded its content into the host's engine. */
bool isTargetTaken (v8::Isolate* isolate, const OEPub* target)
{
    auto& objects = getBlobObjects();
    const std::lock_guard<std::mutex> guard (objects.lock);
    const auto found = objects.byIsolate.find (isolate);

    return found != objects.byIsolate.end() &&
           std::any_of (found->second.begin(), found->second.end(),
                        [target] (const std::unique_ptr<BlobScriptObject>& o) { return o->instance == target; });
}

void collected (const v8::WeakCallbackInfo<BlobScriptObject>& info)
{
    auto taken = takeObject (info.GetParameter());

    if (taken != nullptr)
        taken->handle.Reset();
}

BlobScriptObject* objectOf (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    auto self = info.This();

    if (self.IsEmpty() || self->InternalFieldCount() < 1)
        return nullptr;

    return static_cast<BlobScriptObject*> (self->GetAlignedPointerFromInternalField (0));
}

BlobScriptObject* objectOf (const v8::PropertyCallbackInfo<v8::Value>& info)
{
    auto self = info.This();

    if (self.IsEmpty() || self->InternalFieldCount() < 1)
        return nullptr;

    return static_cast<BlobScriptObject*> (self->GetAlignedPointerFromInternalField (0));
}

void construct (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    runNativeCallback (
        info,
        [&]
        {
            auto* isolate = info.GetIsolate();

            if (!info.IsConstructCall())
                return throwError (isolate, "Blob must be called with new");

            if (info.Length() < 1 || !info[0]->IsString())
                return throwError (isolate, "Blob expects the path of a content's \"_part1.blob\" file");

            const auto path = toText (isolate, info[0]);
            auto* host = ScriptHostContext::forIsolate (isolate);
            auto* target = host != nullptr ? host->getTargetEngine() : nullptr;

            // The host's engine owns one content at a time; a second would free the first's
            // manager under the object that still reads it.
            if (target != nullptr && isTargetTaken (isolate, target))
                return throwError (isolate, "The plug-in's engine already holds a content");

            auto content = std::make_unique<VarnholtContentManager>();

            if (!content->open (path))
                return throwError (isolate,
                                   "File not found or decryption failed: " + path +
                                       ". Please make sure the file exsists and the encryption keys in "
                                       "the plugin and blob file match.");

            auto object = std::make_unique<BlobScriptObject>();
            object->isolate = isolate;
            object->content = content.get();
            if (target == nullptr)
                object->ownInstance = std::make_unique<OEPub>();

            object->instance = target != nullptr ? target : object->ownInstance.get();
            content->handOverReader();
            object->instance->setBlobAccess (std::unique_ptr<IBlobAccess> (content->getReader()));
            object->instance->setContentManager (std::move (content));
            object->instance->connectContent();

            auto self = info.This();
            self->SetAlignedPointerInInternalField (0, object.get());
            object->handle.Reset (isolate, self);
            object->handle.SetWeak (object.get(), collected, v8::WeakCallbackType::kParameter);

            auto& objects = getBlobObjects();
            const std::lock_guard<std::mutex> guard (objects.lock);
            objects.byIsolate[isolate].push_back (std::move (object));
        });
}

void uuidGetter (v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    if (auto* object = objectOf (info))
        info.GetReturnValue().Set (newString (info.GetIsolate(), object->content->getUuid()));
}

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
    info.GetReturnValue().Set (pool != nullptr ? pool->getServer().getLoadingProgress() : 100);
}

void loadInstrumentMethod (const v8::FunctionCallbackInfo<v8::Value>& info)
{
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
                               object->instance->prepareAndReleaseLoadLock();
                           }

                           info.GetReturnValue().Set (loaded);
                       });
}
} // namespace

//==================================================================================================
VarnholtContentManager::VarnholtContentManager()
    : reader (new EncryptedBlobFileReader()), ownAdapter (std::make_unique<BlobAccessAdapter> (reader))
{
    setBlobAccess (ownAdapter.get());
}

VarnholtContentManager::~VarnholtContentManager()
{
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

void VarnholtContentManager::registerScriptClass (v8::Isolate* isolate, v8::Local<v8::Context> context)
{
    const v8::HandleScope handleScope (isolate);
    auto type = v8::FunctionTemplate::New (isolate, construct);
    type->SetClassName (v8::String::NewFromUtf8Literal (isolate, "Blob"));
    type->InstanceTemplate()->SetInternalFieldCount (1);
    type->InstanceTemplate()->SetAccessor (v8::String::NewFromUtf8Literal (isolate, "uuid"), uuidGetter);
    type->InstanceTemplate()->SetAccessor (v8::String::NewFromUtf8Literal (isolate, "instrumentNames"),
                                           instrumentNamesGetter);
    type->InstanceTemplate()->SetAccessor (v8::String::NewFromUtf8Literal (isolate, "loadingProgress"),
                                           loadingProgressGetter);
    type->PrototypeTemplate()->Set (isolate, "loadInstrument",
                                    v8::FunctionTemplate::New (isolate, loadInstrumentMethod));

    context->Global()
        ->Set (context, v8::String::NewFromUtf8Literal (isolate, "Blob"),
               type->GetFunction (context).ToLocalChecked())
        .Check();
}

void VarnholtContentManager::releaseScriptObjects (v8::Isolate* isolate)
{
    std::vector<std::unique_ptr<BlobScriptObject>> released;

    {
        auto& objects = getBlobObjects();
        const std::lock_guard<std::mutex> guard (objects.lock);
        const auto found = objects.byIsolate.find (isolate);

        if (found == objects.byIsolate.end())
            return;

        released = std::move (found->second);
        objects.byIsolate.erase (found);
    }

    for (auto& object : released)
        object->handle.Reset();
}
} // namespace OndrelEngine
