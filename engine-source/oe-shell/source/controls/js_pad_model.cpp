/*
 * Keeps a pad's note, velocity and state in atomics and packs note and velocity into the words the
 * control writes on press and release. YAML, script options, bindings and script accessors all
 * store into the same members. A change of the pad state or of the engine's notes goes through
 * refreshPadState, which computes the lit state and hands it to the listener. Both readers take
 * the plain values first and register the bindings last, since registration needs the bound keys
 * that flattening returns.
 */
#include <controls/js_pad_model.h>

#include <controls/js_pad_control.h>

#include <ui/property_mixin.h>
#include <ui/ui_context.h>

#include <algorithm>

namespace
{
bool isMidiNote (int note) noexcept
{
    return note >= 0 && note <= 127;
}

void scalarInt (const YAML::Node& node, const char* key, std::atomic<int>& target)
{
    // A missing key or an entry that is no scalar leaves the target alone, and text that is no
    // integer falls back to the value already there.
    const auto entry = node[key];

    if (entry && entry.IsScalar())
        target = entry.as<int> (target.load());
}
} // namespace

//==============================================================================
JSPadModel::JSPadModel (v8::Local<v8::Object> description, v8::Isolate* isolateToUse)
    : JSTriggerModel (description, isolateToUse)
{
    // Runs on the message thread; the reference makes a model that went do nothing.
    if (auto* context = getUiContext())
        noteStateHandle = context->addNoteStateCallback (
            [reference = getReference()]
            { reference.use ([] (UiModelBase& model) { static_cast<JSPadModel&> (model).refreshPadState(); }); });
}

JSPadModel::~JSPadModel()
{
    if (noteStateHandle != 0)
        if (auto* context = getUiContext())
            context->removeNoteStateCallback (noteStateHandle);
}

//==============================================================================
void JSPadModel::initOwnTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type)
{
    // The three names share one accessor pair, which tells them apart by the name V8 passes in.
    for (const auto* name : {"midiNote", "velocity", "padState"})
        type->InstanceTemplate()->SetAccessor (v8::String::NewFromUtf8 (isolate, name).ToLocalChecked(), &getProperty,
                                               &setProperty);
}

bool JSPadModel::readFromYaml (const YAML::Node& node)
{
    // The numbers are stored unchecked, and the getters return them as they are. The range is
    // applied when pressWord, releaseWord or isLit uses them.
    scalarInt (node, "midi_note", midiNote);
    scalarInt (node, "velocity", velocity);

    if (const auto state = node["pad_state"]; state && state.IsScalar())
        padState = state.as<bool> (padState.load());

    readOwnYamlKeys (node);
    const auto boundKeys = flattenYamlProperties (*this, node);
    // If the shared reading fails, the pad's bindings are not registered, but the values read
    // above stay stored.
    return readSharedYaml (node, boundKeys) && registerPadBindings (boundKeys);
}

void JSPadModel::readFromJs (v8::Local<v8::Object> options)
{
    auto* isolate = getIsolate();
    auto context = isolate->GetCurrentContext();

    PropertyMixin::readOwnProperties (isolate, options, {"midiNote", "velocity", "padState"},
                                      [&] (const std::string& name, v8::Local<v8::Value> value)
                                      {
                                          if (name == "padState")
                                          {
                                              // This follows script truthiness, so the string
                                              // "false" sets the state.
                                              padState = value->BooleanValue (isolate);
                                              return;
                                          }

                                          int number = 0;

                                          // A conversion that throws gives no number and the old
                                          // value stays. Text such as "abc" does convert, by way
                                          // of NaN, and stores 0.
                                          if (value->Int32Value (context).To (&number))
                                              (name == "midiNote" ? midiNote : velocity) = number;
                                      });

    readOwnJsProperties (options);
    const auto boundKeys = flattenJsProperties (*this, options);
    readSharedJs (options, boundKeys);
    registerPadBindings (boundKeys);
}

bool JSPadModel::registerPadBindings (const BoundKeys& boundKeys)
{
    // One bound key of the two is enough to bind the pair, and the current values serve as
    // fallbacks in the callback.
    if (PropertyMixin::firstBoundKey (boundKeys, {"midi_note&", "velocity&"}) != nullptr)
        bindProperties ({"midi_note", "velocity"},
                        [] (UiModelBase& base)
                        {
                            auto& model = static_cast<JSPadModel&> (base);
                            model.midiNote = model.getInt ("midi_note", model.midiNote.load());
                            model.velocity = model.getInt ("velocity", model.velocity.load());
                        });

    if (boundKeys.count ("pad_state&") > 0)
        bindProperties ({"pad_state"},
                        [] (UiModelBase& base)
                        {
                            auto& model = static_cast<JSPadModel&> (base);
                            model.padState = model.getBool ("pad_state", model.padState.load());
                            model.refreshPadState();
                        });

    return true;
}

//==============================================================================
bool JSPadModel::isLit() const
{
    // A set pad state lights the pad whatever its note is, even without a UI context.
    if (padState.load())
        return true;

    const auto note = midiNote.load();
    auto* context = getUiContext();
    // The range test stands before the query, so the context is asked here only about notes from 0
    // to 127.
    return context != nullptr && isMidiNote (note) && context->isNoteHeld (note);
}

int JSPadModel::pressWord() const noexcept
{
    const auto note = midiNote.load();
    // Multiplying by 256 places the note above the low 8 bits, which take the velocity. The
    // defaults 63 and 60 give 63 * 256 + 60 = 16188. A velocity of 200 is limited to 127 and gives
    // 16255, so it cannot spill into the note.
    return isMidiNote (note) ? note * 256 + std::clamp (velocity.load(), 0, 127) : -1;
}

int JSPadModel::releaseWord() const noexcept
{
    const auto note = midiNote.load();
    // The low 8 bits stay 0, so note 63 gives 16128.
    return isMidiNote (note) ? note * 256 : -1;
}

void JSPadModel::refreshPadState()
{
    // The lit state is computed on the calling thread and captured by value, while the listener is
    // looked up on delivery and may be null by then.
    ControlPattern::notifyControl (*this,
                                   [lit = isLit()] (UiModelBase& model)
                                   {
                                       if (auto* listener = static_cast<JSPadModel&> (model).getPadListener())
                                           listener->padStateChanged (lit);
                                   });
}

juce::Component* JSPadModel::createControl()
{
    return ControlPattern::createControlFor<JSPadControl> (*this);
}

//==============================================================================
void JSPadModel::getProperty (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    guardCallback (info,
                   [&]
                   {
                       // For a holder that is no pad model no return value is set, and the script
                       // reads undefined.
                       auto* model = dynamic_cast<JSPadModel*> (UiModelBase::fromJs (info.Holder()));

                       if (model == nullptr)
                           return;

                       const auto key = PropertyMixin::accessorName (info.GetIsolate(), name);

                       if (key == "midiNote")
                           info.GetReturnValue().Set (model->getMidiNote());
                       else if (key == "velocity")
                           info.GetReturnValue().Set (model->getVelocity());
                       else if (key == "padState")
                           info.GetReturnValue().Set (model->getPadState());
                   });
}

void JSPadModel::setProperty (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                              const v8::PropertyCallbackInfo<void>& info)
{
    guardCallback (info,
                   [&]
                   {
                       auto* model = dynamic_cast<JSPadModel*> (UiModelBase::fromJs (info.Holder()));

                       if (model == nullptr)
                           return;

                       auto* isolate = info.GetIsolate();
                       const auto key = PropertyMixin::accessorName (isolate, name);

                       if (key == "padState")
                       {
                           model->padState = value->BooleanValue (isolate);
                           model->refreshPadState();
                           return;
                       }

                       int number = 0;

                       // Names other than midiNote and padState end in velocity, which is right
                       // because initOwnTemplate registers just these three. A conversion that
                       // throws changes nothing.
                       if (value->Int32Value (isolate->GetCurrentContext()).To (&number))
                           (key == "midiNote" ? model->midiNote : model->velocity) = number;
                   });
}
