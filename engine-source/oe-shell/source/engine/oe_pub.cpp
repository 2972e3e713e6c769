/*
 * Runs one engine instance: it owns the instrument, the sample pool with its streaming server, the
 * content access and the output buses, and stands between the host's threads and the module tree.
 * Loads take loadMutex, and loadInstrument also holds renderLock, which render and advance try to
 * take, with a bounded wait offline. Installing an instrument rebuilds the published parameters
 * from its script rows; their writes come back through writePublishedValue. A host block runs
 * updateTransport, then render, then advance. MIDI that cannot be handled at once, chords and
 * sections wait in a queue that the next render at offset 0 empties.
 */
#include <engine/oe_pub.h>

#include <engine/audio_bus.h>
#include <engine/containers/container_types.h>
#include <engine/containers/script.h>
#include <engine/content/file_impl.h>
#include <engine/edition.h>
#include <engine/engine_context.h>
#include <engine/engine_text.h>
#include <engine/instrument.h>
#include <engine/parameter_change.h>
#include <engine/render_lock.h>
#include <engine/sample_pool.h>
#include <engine/state_text.h>
#include <engine/stream_server.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>
#include <thread>

namespace OndrelEngine
{
namespace
{
// Goes through readInstrument like any loaded state, so the module types must be registered before
// it is read.
const char* const defaultInstrumentText =
    "{ 'Module':'Instrument', 'Scripts':[{'Module':'Script'}], 'Voice Groups':[{'Module':'VoiceGroup'}] }";

// Waits for the streaming server are bounded, so that a server that never settles cannot hang
// an offline render or the host's set-up.
constexpr int offlineWaitStepsMax = 10000; // 1 ms steps
// 600 steps of 50 ms let preloadSamples sleep for about 30 seconds at most; the 10000 steps of 1
// ms above come to about 10 seconds.
constexpr int preloadWaitStepsMax = 600;   // 50 ms steps

// Both limits are in the unit of the host's positions, where a 4/4 bar is 4.0 long.
constexpr double gridTolerance = 0.01;
constexpr double jumpThreshold = 0.05;

/** Takes the render lock and releases it when done. Without a wait budget it never waits.

    Offline the host waits for every block, so a load or structural edit in progress (sounds that
    a state restored just before an export loads on the script thread) is waited for in 1 ms
    steps rather than rendered as silence. The budget bounds that wait: each step spends one, a
    block that gets the lock fills it again, so a lock that is never released costs one bounded
    wait and the render goes on as online.
*/
class TryLock
{
public:
    // The first attempt is made in the initialiser list, so without a budget the constructor is
    // done after a single try. The budget stays the caller's variable and carries over from one
    // block to the next.
    explicit TryLock (AudioRenderLock& lockToTry, int* waitBudget = nullptr) noexcept
        : lock (lockToTry), held (lockToTry.tryLock())
    {
        if (waitBudget == nullptr)
            return;

        // A lock that comes free after three sleeps takes the budget from 10000 to 9997, and it is
        // then refilled. One that never comes free drains it to 0, after which later blocks try
        // once and go on.
        while (!held && *waitBudget > 0)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
            --*waitBudget;
            held = lock.tryLock();
        }

        if (held)
            *waitBudget = offlineWaitStepsMax;
    }
    ~TryLock()
    {
        if (held)
            lock.unlock();
    }

    bool isHeld() const noexcept { return held; }

private:
    AudioRenderLock& lock;
    bool held;
};

// Tells whether distance is away from a whole number of bars. With a bar of 4.0, 8.005 leaves
// 0.005 and 7.995 leaves 3.995, both on the grid, while 9.0 leaves 1.0 and is off it. A negative
// distance leaves a negative remainder and counts as on the grid, so callers pass distances that
// are not negative.
bool isOffTheGrid (double distance, double barLength) noexcept
{
    const auto r = std::fmod (distance, barLength);
    return r > gridTolerance && r < barLength - gridTolerance;
}
} // namespace

//==============================================================================
OEPub::OEPub() : OEPub (NoInstrument{})
{
    // The delegated constructor has already registered the module types and created the pool, both
    // of which the default text needs.
    readDefaultInstrument();
}

// Leaves instrument null, for createWithSettingsOf; methods that use the instrument have to allow
// for that.
OEPub::OEPub (NoInstrument)
    : engineContext (std::make_unique<EngineContext>()), renderLock (std::make_unique<RenderLock>()),
      changeCallback (std::make_unique<OEParameterChangeCallback> (*this))
{
    offlineLockWaitBudget = offlineWaitStepsMax;

    // Registering again is harmless, and keeps the types known after a test forgot them.
    registerContainerTypes();
    Instrument::registerType();
    // Until connectContent builds another pool, the server has no content to read from and is not
    // given a streaming thread.
    createPoolAndServer (false);
}

OEPub::~OEPub()
{
    // The server holds the address of the context's sample clock and a pointer to the content
    // adapter, so it is stopped before either of them goes.
    if (samplePool != nullptr)
        samplePool->getServer().stop();

    // The script runtime must let go of the callback before changeCallback is destroyed.
    if (instrument != nullptr)
        instrument->getScriptRuntime().setChangeCallback (nullptr);

    changeCallback.reset();
    // The instrument is attached to the pool, so it goes first.
    instrument.reset();
    samplePool.reset();
    // Comes before engineContext is reset, so that the bus pointers in the context are cleared
    // while it still exists.
    freeOutputBuses();
    engineContext.reset();
    // These still point at modules that are gone by now. OEParameter has no destructor of its own,
    // so dropping them touches no module.
    published.clear();
    retiredParameters.clear();
    freeText (textBuffer);
    // Each adapter was built on a raw pointer, to blobAccess or to contentManager, and so goes
    // before the object behind it.
    blobAdapter.reset();
    contentAdapter.reset();
    blobAccess.reset();
    contentManager.reset();

    // loadInstrument returns with the render lock held. If nobody released it since, it is
    // released here, so that the lock is not destroyed while taken.
    if (loadLockHeld.exchange (false))
        renderLock->unlock();

    renderLock.reset();
}

// Gives an instance with the source's settings but without an instrument; the caller has to
// connect content or load a state to get one.
std::unique_ptr<OEPub> OEPub::createWithSettingsOf (const OEPub& source)
{
    std::unique_ptr<OEPub> instance (new OEPub (NoInstrument{}));
    instance->engineContext->sampleRate = source.engineContext->sampleRate;
    instance->engineContext->samplePeriod = source.engineContext->samplePeriod;
    // Follows the sample rate, as in setSampleRate, because the beat timing depends on both.
    instance->engineContext->setTempo (source.engineContext->tempo);
    // Plain members here: createPoolAndServer reads offline and useStreamingThread when
    // connectContent builds the pool anew.
    instance->offline = source.offline;
    instance->useStreamingThread = source.useStreamingThread;
    instance->defaultTransport = source.defaultTransport;
    return instance;
}

// With content, contentAdapter must be set beforehand, since its raw pointer goes into the server.
// The streaming thread needs both content and useStreamingThread. The pool takes ownership of the
// server, so replacing the pool replaces both.
void OEPub::createPoolAndServer (bool withContent)
{
    auto server =
        std::make_unique<StreamServer> (withContent ? contentAdapter.get() : nullptr,
                                        &engineContext->sampleClock, withContent && useStreamingThread);
    server->offline.store (offline);
    samplePool = std::make_unique<SamplePool> (std::move (server));

    // File samples ("<path") are read from disk by position.
    samplePool->openFile = [] (const std::string& path) -> std::unique_ptr<File>
    {
        auto file = std::make_unique<FileImpl>();

        if (!file->open (path))
            return nullptr;

        return file;
    };
}

// Returns null for a text that gives no tree as well as for a tree with another root, since a
// dynamic_cast of null is null. A refused tree is deleted with root.
std::unique_ptr<Instrument> OEPub::readInstrument (const char* stateText)
{
    std::unique_ptr<Module> root (readModuleTree (stateText, samplePool.get()));

    // Only an instrument can be the root: any other module type is refused like a bad text.
    if (dynamic_cast<Instrument*> (root.get()) == nullptr)
        return nullptr;

    // Ownership leaves root only after the check has passed, which also makes the static_cast
    // valid.
    return std::unique_ptr<Instrument> (static_cast<Instrument*> (root.release()));
}

void OEPub::readDefaultInstrument()
{
    instrument = readInstrument (defaultInstrumentText);

    // The default text names the script and voice group types; without them an empty instrument
    // stands in, so that the instance never lacks one.
    if (instrument == nullptr)
        instrument = std::make_unique<Instrument> (samplePool.get());

    instrument->attachToPool (samplePool.get());
}

// loaded must not be null; both loads check it before they call this. The new script runtime gets
// no change callback here: loadInstrument sets one afterwards.
void OEPub::installInstrument (std::unique_ptr<Instrument> loaded)
{
    if (instrument != nullptr)
        instrument->getScriptRuntime().setChangeCallback (nullptr);

    instrument = std::move (loaded);
    instrument->setRenderLock (renderLock.get());
    instrument->attachToPool (samplePool.get());
    // Comes last because it reads the script list of the new instrument and tells the shell to
    // bind to the result.
    rebuildPublishedParameters();
}

// Makes one parameter for each control row of each script module, in list order. Callers keep
// loads and rendering in mind: the modules' rows must not be replaced while they are walked.
void OEPub::rebuildPublishedParameters()
{
    // Holders outside the instance may still refer to the earlier parameters; their modules may
    // be gone already, so they are cut off before anything else can reach them.
    for (auto& parameter : published)
    {
        parameter->detach();
        // Retired parameters are kept until the instance goes, so a pointer held by the shell or a
        // script stays valid, though detached.
        retiredParameters.push_back (std::move (parameter));
    }

    // These lists are read in parallel: publishedModules with declarationChangesSeen, and
    // published with publishedRows. They must be cleared and filled together.
    published.clear();
    publishedModules.clear();
    declarationChangesSeen.clear();
    publishedRows.clear();
    publishedKeys.clear();

    std::vector<OEParameterChangeCallback::PublishedModule> callbackModules;

    if (instrument != nullptr)
    {
        const auto& scripts = instrument->getList (Instrument::List::scripts);
        // Index of the current script's first parameter. With scripts of 3 and 2 controls, the
        // first gets indices 0 to 2, offset becomes 3, and the second gets 3 and 4.
        int offset = 0;

        for (auto* module : scripts)
        {
            if (module == nullptr)
                continue;

            publishedModules.push_back (module);
            callbackModules.emplace_back (module, module->parameterCount);
            const auto* script = dynamic_cast<const Script*> (module);
            // A module that is not a Script gets a 0 as well, which keeps this list in step with
            // publishedModules.
            declarationChangesSeen.push_back (script != nullptr ? script->getDeclarationChanges() : 0u);

            // Rows below numFixedRows are the module's own and are not published. A module with no
            // further rows skips the loop and adds nothing to offset.
            for (int n = 0; Script::numFixedRows + n < module->parameterCount; ++n)
            {
                const auto declaration = readDeclaration (*module, n);
                auto parameter = std::make_unique<OEParameter> (
                    module, Script::numFixedRows + n,
                    [this] (OEParameter* changed) { writePublishedValue (*changed); },
                    declaration.displayName);
                // Equals the position the parameter takes in published, which the lookups by index
                // rely on.
                parameter->index = offset + n;
                applyDeclaration (*parameter, declaration);

                // A later parameter with the same key takes the key; both stay in the list.
                publishedKeys[parameter->key] = parameter.get();
                // Stores the control number n, not the row number: the MIDI controller methods add
                // numFixedRows back.
                publishedRows.emplace_back (n, module);
                published.push_back (std::move (parameter));
            }

            offset += std::max (0, module->parameterCount - Script::numFixedRows);
        }
    }

    // Handed over only once the rebuild is complete, so the callback's module list changes in one
    // go.
    changeCallback->setModules (std::move (callbackModules));

    // The shell's host parameters were bound to the parameters just detached.
    if (auto* shell = listener.load())
        shell->publishedParametersRebuilt();
}

// Returns false both when nothing visible changed and when a load kept it out. In the second case
// the counters are untouched, so a later call still finds the changes.
bool OEPub::updatePublishedDeclarations (bool waitForLoad)
{
    std::unique_lock<std::recursive_mutex> noLoads (loadMutex, std::defer_lock);

    // For callers that must not block. The mutex is recursive, so a thread that is itself inside a
    // load gets through either way.
    if (waitForLoad)
        noLoads.lock();
    else if (!noLoads.try_lock())
        return false;

    bool shown = false;
    std::vector<OEParameter*> reshaped;

    for (size_t i = 0; i < publishedModules.size() && i < declarationChangesSeen.size(); ++i)
    {
        auto* script = dynamic_cast<Script*> (publishedModules[i]);

        // An unchanged counter means that the script's controls need not be read at all, which
        // keeps repeated calls cheap.
        if (script == nullptr || script->getDeclarationChanges() == declarationChangesSeen[i])
            continue;

        // Counted before the controls are read: a change made meanwhile is taken up next time.
        declarationChangesSeen[i] = script->getDeclarationChanges();

        for (auto& parameter : published)
        {
            // published holds the parameters of all scripts in one list, so those of the other
            // modules are passed over.
            if (parameter->getModule() != script)
                continue;

            // Remembered because the shape version also moves for a new default or hidden parts;
            // comparing the range as well singles out the parameters whose stored value now reads
            // differently.
            const auto shape = parameter->getShapeVersion();
            const auto range = std::make_pair (parameter->getMinValue(), parameter->getMaxValue());
            // takeDeclaration stands to the left of the || on purpose: the other way round, the
            // first change found would keep the remaining parameters from taking up theirs.
            shown = parameter->takeDeclaration (
                        readDeclaration (*script, parameter->getRowNumber() - Script::numFixedRows)) ||
                    shown;

            if (parameter->getShapeVersion() != shape &&
                range != std::make_pair (parameter->getMinValue(), parameter->getMaxValue()))
                reshaped.push_back (parameter.get());
        }
    }

    // The shell hears of it after every parameter is up to date, so whatever it reads back is
    // already new. This still happens under loadMutex.
    if (auto* shell = listener.load())
    {
        if (shown)
            shell->publishedParametersRenamed();

        // The stored values read differently over the new range.
        for (auto* parameter : reshaped)
            shell->parameterChanged (parameter);
    }

    return shown;
}

// The value-changed function of each published parameter. It turns the pending 0 to 1 value into
// the row's own unit, using the range the row holds now rather than the published one.
void OEPub::writePublishedValue (OEParameter& parameter)
{
    auto* module = parameter.getModule();
    const auto* row = parameter.getRow();

    // A detached parameter, or one whose row is gone, ends here; its value stays pending and
    // nothing is written.
    if (module == nullptr || row == nullptr)
        return;

    // Read once, as another host thread may set a new value while this one is being written.
    const auto pending = parameter.getPendingValue();
    const auto range = row->maximum - row->minimum;

    switch (row->type)
    {
        case ParameterType::Normalized:
            module->setParameter (parameter.getRowNumber(), {&pending, 0});
            break;

        case ParameterType::Real:
        {
            // With a range of -12 to 12, a pending 0.75 becomes -12 + 24 * 0.75 = 6. An inverted
            // row has a negative span and needs no special case.
            const double value = row->minimum + range * pending;
            module->setParameter (parameter.getRowNumber(), {&value, 0});
            break;
        }

        // With a row from 10 down to 0 and a pending 0.26, the span gives -2.6, plus 0.5 is -2.1,
        // and rounding down makes it -3, so 7 is stored. Rounding toward zero would give -2 and
        // store 8, though 7.4 is nearer to 7.
        case ParameterType::Integer:
        {
            // Rounded down, not toward zero, so that an inverted range (a negative span) rounds
            // to the nearest step too; held to the 32-bit range so that a wild value cannot
            // overflow.
            const auto value = truncateToInt (static_cast<double> (truncateToInt (row->minimum)) +
                                              truncateToInt (std::floor (range * pending + 0.5)));
            module->setParameter (parameter.getRowNumber(), {&value, 0});
            break;
        }

        // Text and module rows have no numeric value to set.
        default:
            break;
    }
}

// Returns null for an unknown key. The pointer remains the instance's own; after the next rebuild
// it is still valid but detached, so the key has to be looked up again.
OEParameter* OEPub::findPublishedParameter (const std::string& key) const
{
    const auto found = publishedKeys.find (key);
    return found != publishedKeys.end() ? found->second : nullptr;
}

//==============================================================================
namespace
{
// Speaks up for the two index errors; for any other status it prints nothing and leaves the report
// to the caller.
void printWalkMessage (const ValuePathTarget& target)
{
    if (target.status == ValuePathTarget::Status::expectedIndex ||
        target.status == ValuePathTarget::Status::invalidIndex)
        EngineOutput::printLine (target.getMessage());
}

void printNotFound (const char* path)
{
    EngineOutput::printLine ("Path not found");
    EngineOutput::printLine (path != nullptr ? path : "");
}

/** Walks a path to a readable row and sets out's kind and count (count 1 for an element or the
    whole tree; the pointer stays null). False, with the messages printed, when the path names
    nothing readable (or without a tree); a path to the tree itself is a module (its "not found"
    line still printed). */
bool findReadableValue (Module* root, const char* path, ValuePathTarget& target, PathValue& out)
{
    // Set before the first test, so that a failed call does not leave an old pointer or count in
    // out. The kind is left alone on failure.
    out.count = 1;
    out.pointer = nullptr;

    if (root == nullptr)
        return false;

    target = findValueAtPath (*root, path);

    if (!target.isFound())
    {
        printWalkMessage (target);
        printNotFound (path);
        return false;
    }

    // A found target with a negative row stands for the tree itself.
    if (target.row < 0)
    {
        printNotFound (path);
        out.kind = ParameterType::ModuleRef;
        return true;
    }

    // The description and the storage of a row share the same index.
    const auto& param = target.module->parameters[target.row];
    const auto& entry = target.module->getValueEntries()[target.row];

    // A negative index means the whole row and passes even when the row is empty. The two type
    // comparisons depend on the order of ParameterType, from Normalized up to ModuleRef.
    if ((target.index >= 0 && target.index >= entry.count) || param.type < ParameterType::Normalized ||
        param.type > ParameterType::ModuleRef)
    {
        printNotFound (path);
        return false;
    }

    out.kind = param.type;

    if (target.index < 0)
        out.count = entry.count;

    return true;
}

} // namespace

// Takes ownership of text and frees the one kept before, so a module text handed out earlier is
// gone as soon as the next one is made.
char* OEPub::keepText (char* text) noexcept
{
    freeText (textBuffer);
    textBuffer = text;
    return text;
}

// Numbers and texts come back as pointers into the module's own storage, not as copies, and last
// no longer than that storage. A module comes back as its written text, which textBuffer owns.
bool OEPub::resolveValueAtPath (const char* path, PathValue& out)
{
    ValuePathTarget target;

    if (!findReadableValue (instrument.get(), path, target, out))
        return false;

    if (target.row < 0)
    {
        out.pointer = keepText (writeModuleTree (instrument.get(), nullptr));
        return true;
    }

    const auto& entry = target.module->getValueEntries()[target.row];
    // A path to a whole row points at its first element, and out.count tells how many there are.
    const int32_t element = target.index < 0 ? 0 : target.index;

    // A row without elements (an empty list) has nothing to point at.
    if (entry.count == 0 || entry.values == nullptr)
        return true;

    switch (out.kind)
    {
        case ParameterType::Integer:
            out.pointer = static_cast<int32_t*> (entry.values) + element;
            break;
        case ParameterType::Text:
            // Gives the text itself, where the number cases give the address of the element within
            // the row.
            out.pointer = static_cast<char**> (entry.values)[element];
            break;
        case ParameterType::ModuleRef:
            out.pointer = keepText (writeModuleTree (static_cast<Module**> (entry.values)[element], nullptr));
            break;
        // Normalized and Real are both stored as double.
        default:
            out.pointer = static_cast<double*> (entry.values) + element;
            break;
    }

    return true;
}

// Delivers kind and count without a pointer. No module text is written, so the text last kept
// stays valid.
bool OEPub::describeValueAtPath (const char* path, PathValue& out)
{
    ValuePathTarget target;
    return findReadableValue (instrument.get(), path, target, out);
}

// Formats the value passed in, not the one stored, in the manner of the row that path names. An
// element index in the path makes no difference. The result is empty for the tree itself, for
// module rows and for a path that leads nowhere.
std::string OEPub::valueToStringAtPath (const char* path, double value)
{
    if (instrument == nullptr || path == nullptr)
        return {};

    const auto target = findValueAtPath (*instrument, path);

    if (!target.isFound())
    {
        printWalkMessage (target);
        return {};
    }

    if (target.row < 0)
        return {};

    const auto& param = target.module->parameters[target.row];

    if (param.type == ParameterType::ModuleRef)
        return {};

    char text[256];
    Param::formatValue (param, text, value);
    return text;
}

// Tells whether a write to path would change the set of published rows: either the instrument's
// own script list, or the text of a script that sits directly under the instrument.
bool OEPub::changesScripts (const char* path)
{
    if (instrument == nullptr)
        return false;

    const auto target = findValueAtPath (*instrument, path);

    if (!target.isFound() || target.row < 0)
        return false;

    if (target.module == instrument.get())
        return target.row == Instrument::getListRow (Instrument::List::scripts);

    // The parent test leaves out scripts deeper in the tree, as rebuildPublishedParameters
    // publishes only those in the instrument's list.
    return dynamic_cast<Script*> (target.module) != nullptr && target.row == Script::scriptRow &&
           target.module->parent == instrument.get();
}

bool OEPub::writeValueAtPath (const char* path, const PathValue& value)
{
    if (instrument == nullptr || path == nullptr)
        return false;

    // Asked before the write, because the answer decides whether loads must be held off during it,
    // and because the write may alter the tree that path runs through.
    const bool rebuild = changesScripts (path);
    bool written = false;

    // A script compiled anew replaces the controls that the published parameters read: as a load,
    // it waits for whoever holds loads off.
    std::unique_lock<std::recursive_mutex> loading (loadMutex, std::defer_lock);

    if (rebuild)
        loading.lock();

    switch (value.kind)
    {
        case ParameterType::Normalized:
        case ParameterType::Real:
        case ParameterType::Integer:
            // Several numbers are passed as a negative count, so 3 becomes -3; one number is
            // passed as 0.
            written = instrument->setValueAtPath (path, value.kind, value.pointer,
                                                  value.count > 1 ? -value.count : 0);
            break;

        case ParameterType::Text:
        // A module is written as its text, the same form in which resolveValueAtPath hands it out.
        case ParameterType::ModuleRef:
        {
            // One text: the pointer is a single text, so a count above 1 must not make the
            // instrument read texts beyond it.
            const char* text = static_cast<const char*> (value.pointer);
            written = instrument->setValueAtPath (path, ParameterType::Text, &text, 0);
            break;
        }

        default:
            return false;
    }

    // A script added, removed or recompiled changes the rows the published parameters stand for.
    if (written && rebuild)
    {
        // Between takeLoadLock and releaseLoadLock this instance already has the render lock, so
        // it is not taken a second time. The result is kept so that the lock is released here only
        // if it was taken here.
        const bool locked = !holdsLoadLock() && renderLock->lock();
        rebuildPublishedParameters();

        if (locked)
            renderLock->unlock();
    }

    return written;
}

void OEPub::assignMidiControllerAtPath (int controller, const char* path)
{
    if (instrument == nullptr)
        return;

    // A null path, or one that is not found, reaches the instrument as a null module with row -1.
    Module* module = nullptr;
    int32_t row = -1;

    if (path != nullptr)
    {
        const auto target = findValueAtPath (*instrument, path);
        printWalkMessage (target);

        if (target.isFound())
        {
            module = target.module;
            row = target.row;

            if (row >= 0 && target.index >= 0 && module->parameters[row].type == ParameterType::ModuleRef)
            {
                // The child itself is no row a controller can take: the instrument refuses it.
                const auto& entry = module->getValueEntries()[row];

                // An index past the end of the list must not be read from the storage, so it
                // becomes a null module.
                if (target.index < entry.count)
                    module = static_cast<Module**> (entry.values)[target.index];
                else
                    module = nullptr;

                row = -1;
            }
        }
    }

    instrument->assignController (controller, module, row);
}

// Searches the controllers from 1 upwards and returns the lowest one assigned to the parameter, or
// 0 for none, an unknown index or a missing instrument.
int OEPub::getMidiControllerOfParameter (int publishedIndex) const
{
    if (instrument == nullptr || publishedIndex < 0 ||
        publishedIndex >= static_cast<int> (publishedRows.size()))
        return 0;

    const auto& [row, module] = publishedRows[static_cast<size_t> (publishedIndex)];

    if (row < 0)
        return 0;

    for (int controller = 1; controller < Instrument::numControllers; ++controller)
    {
        const auto& assignment = instrument->getController (controller);

        if (assignment.module == module && assignment.row == row + Script::numFixedRows)
            return controller;
    }

    return 0;
}

// Passes controller 0 in place of a real number; the search in getMidiControllerOfParameter starts
// at 1 and so never reports it.
void OEPub::learnMidiController (int publishedIndex)
{
    if (instrument == nullptr || publishedIndex < 0 || publishedIndex >= static_cast<int> (publishedRows.size()))
        return;

    const auto& [row, module] = publishedRows[static_cast<size_t> (publishedIndex)];
    instrument->assignController (0, module, row + Script::numFixedRows);
}

//==============================================================================
void OEPub::setBlobAccess (std::unique_ptr<IBlobAccess> access)
{
    // Takes effect with the next connectContent, which builds the adapter on the raw pointer; call
    // that after each change of the access.
    blobAccess = std::move (access);
}

void OEPub::setContentManager (std::unique_ptr<IContentManager> manager)
{
    contentManager = std::move (manager);
}

// Without blob access it returns false and leaves everything as it was. Otherwise the pool is
// built anew and the current instrument gives way to the default one, so content is connected
// first and the instrument loaded after.
bool OEPub::connectContent()
{
    const std::lock_guard<std::recursive_mutex> loading (loadMutex);

    if (blobAccess == nullptr)
        return false;

    blobAdapter = std::make_unique<BlobAccessAdapter> (blobAccess.get());

    // A manager set beforehand is kept; the standard one only fills the gap.
    if (contentManager == nullptr)
        contentManager = std::make_unique<OEContentManager>();

    contentManager->setBlobAccess (blobAdapter.get());
    contentAdapter = std::make_unique<ContentAdapter> (contentManager.get());

    // The instrument goes before the pool it is attached to, and the new pool must exist before
    // the default text is read into it.
    instrument.reset();
    samplePool.reset();
    createPoolAndServer (true);
    readDefaultInstrument();
    return true;
}

void OEPub::setOffline (bool isOffline)
{
    // Kept in two places: the member survives a change of pool and is copied into each new server,
    // while the server's flag reaches the one already running. The offline work in render needs
    // both.
    offline = isOffline;

    if (samplePool != nullptr)
        samplePool->getServer().offline.store (isOffline);
}

//==============================================================================
void OEPub::setSampleRate (float rate)
{
    // Refuses NaN, infinity, zero and negative rates, which would spoil the sample period. An
    // unchanged rate returns early too.
    if (!std::isfinite (rate) || rate <= 0.0f || rate == engineContext->sampleRate)
        return;

    engineContext->sampleRate = rate;
    engineContext->samplePeriod = 1.0f / rate;
    // The tempo stays the same, but the beats per sample that advance counts with depend on the
    // rate.
    engineContext->setTempo (engineContext->tempo);
}

void OEPub::postOutputChanged (int index)
{
    if (instrument == nullptr)
        return;

    auto& runtime = instrument->getScriptRuntime();
    auto* event = runtime.allocateEvent();

    // When no event can be had, the notice is dropped.
    if (event == nullptr)
        return;

    event->kind = ScriptEvent::ioChanged;
    // Scripts count outputs from 1, so index 0 is posted as 1.
    event->parameters[0] = index + 1;
    event->parameters[1] = 1;
    runtime.dispatchEvent (event);
}

void OEPub::freeOutputBuses()
{
    for (int i = 0; i < numOutputBuses; ++i)
        outputBuses[static_cast<size_t> (i)].free();

    outputBuses.reset();
    numOutputBuses = 0;

    if (engineContext != nullptr)
    {
        // The context keeps a raw pointer to the array just freed, so it must not outlive it
        // there.
        engineContext->outputBuses = nullptr;
        engineContext->numOutputBuses = 0;
    }
}

// Replaces buses that render reads before it takes any lock, so this belongs in set-up and not
// beside a running render. With channelPointers the buses use the caller's memory, which must last
// as long as they do.
void OEPub::setupOutputBuses (float* const* channelPointers, const int* channelCounts)
{
    freeOutputBuses();

    int count = 0;

    // The counts end at the first one that is not positive, or at maxOutputBuses. For {2, 2, 0}
    // two buses are made; a null list makes none.
    while (channelCounts != nullptr && count < maxOutputBuses && channelCounts[count] > 0)
        ++count;

    if (count == 0)
        return;

    outputBuses = std::make_unique<AudioBus[]> (static_cast<size_t> (count));
    int firstPointer = 0;

    for (int i = 0; i < count; ++i)
    {
        auto& bus = outputBuses[static_cast<size_t> (i)];
        bus.channels = std::min (channelCounts[i], AudioBus::maxChannels);

        if (channelPointers != nullptr)
        {
            // The pointers of all buses stand in one flat list: with two stereo buses, the second
            // takes entries 2 and 3.
            for (int k = 0; k < bus.channels; ++k)
                bus.channelPointers[k] = channelPointers[firstPointer + k];

            // One bit for each channel: two channels give (1 << 2) - 1 = 3.
            bus.usedMask = (1u << bus.channels) - 1u;
            firstPointer += bus.channels;
        }
        else
        {
            // Without pointers each bus gets memory of its own for one engine block, and counts as
            // unused until something is rendered into it.
            bus.allocate (EngineContext::engineBlockSize);
            bus.usedMask = 0;
        }
    }

    numOutputBuses = count;
    engineContext->outputBuses = outputBuses.get();
    engineContext->numOutputBuses = count;
}

void OEPub::setPreloadTime (double seconds)
{
    if (samplePool == nullptr)
        return;

    // Held to at least one millisecond; a value that is not finite becomes that minimum as well.
    const double value = std::isfinite (seconds) ? std::max (seconds, 0.001) : 0.001;
    samplePool->setParameter (SamplePool::rowPreload, {&value, 0});
}

void OEPub::preloadSamples (bool wait)
{
    if (samplePool == nullptr)
        return;

    samplePool->refreshPreloads();

    // Returns when the server is idle or the steps are used up, so the preloads may still be
    // unfinished after a wait. Without wait the loop is never entered.
    for (int step = 0; wait && step < preloadWaitStepsMax && samplePool->getServer().isBusy(); ++step)
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
}

void OEPub::prepareInstrument()
{
    if (instrument != nullptr)
        instrument->prepare (engineContext.get());
}

void OEPub::releaseLoadLock()
{
    // The exchange lets only the caller that finds the flag set unlock, so a second release does
    // nothing.
    if (loadLockHeld.exchange (false, std::memory_order_acq_rel))
        renderLock->unlock();
}

void OEPub::prepareAndReleaseLoadLock()
{
    // The order matters: once the lock is free, the next block renders the instrument, which has
    // to be prepared by then.
    prepareInstrument();
    releaseLoadLock();
}

void OEPub::takeLoadLock()
{
    // Taking it twice is harmless. The test and the lock are separate steps; loadInstrument calls
    // this under loadMutex, which keeps two loads apart.
    if (loadLockHeld.load (std::memory_order_acquire))
        return;

    renderLock->lock();
    loadLockHeld.store (true, std::memory_order_release);
}

//==============================================================================
bool OEPub::isAudioThread() const noexcept
{
    // The audio thread is whichever thread last called render, advance or updateTransport.
    return audioThread.load (std::memory_order_relaxed) == std::this_thread::get_id();
}

// May be called several times for one block with growing offsets. Offset 0 marks the start of the
// block: the masks are cleared, offline requests served and queued events handled there and not
// again.
void OEPub::render (int offsetInBlock, int frameCount) noexcept
{
    EngineOutput::AudioThreadScope audioScope;
    audioThread.store (std::this_thread::get_id(), std::memory_order_relaxed);

    if (offsetInBlock == 0)
    {
        // Done before the lock is tried, so a block that finds the instrument locked reports no
        // active bus instead of those of the block before.
        for (int i = 0; i < numOutputBuses; ++i)
            outputBuses[static_cast<size_t> (i)].usedMask = 0;

        if (offline && samplePool != nullptr && samplePool->getServer().offline.load())
        {
            // Offline the streaming thread leaves the voices' requests to this thread. The queues
            // have one consumer each: with a streaming thread running, it keeps the preloads and
            // releases, and this thread only waits for them.
            auto& server = samplePool->getServer();
            server.serveOfflineRequests();

            if (!server.hasThread())
                server.runPendingPreloads();

            // The state is tested before the first sleep, so a settled server costs no time. The
            // loop ends once nothing is busy, waiting or still to preload, when the server stops,
            // or after about 10 seconds.
            for (int step = 0; server.isRunning() && step < offlineWaitStepsMax; ++step)
            {
                server.serveOfflineRequests();

                if (!server.hasThread())
                    server.runPendingPreloads();

                if (!server.isBusy() && !server.hasRequestWaiting() && samplePool->isPreloadSettled())
                    break;

                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        }
    }

    // Online there is a single attempt, and a block that meets a load returns without rendering.
    TryLock lock (*renderLock, offline ? &offlineLockWaitBudget : nullptr);

    if (!lock.isHeld() || instrument == nullptr)
        return;

    if (offsetInBlock == 0)
    {
        // Both need the lock and an instrument, and run ahead of the audio so that their effect is
        // heard from this block on.
        runPendingDragRequest();
        handleQueuedEvents();
    }

    instrument->render (offsetInBlock, frameCount);
}

// Ends the block, after its last render.
void OEPub::advance (int frameCount) noexcept
{
    EngineOutput::AudioThreadScope audioScope;
    audioThread.store (std::this_thread::get_id(), std::memory_order_relaxed);

    {
        // The inner scope gives the lock back before the clock moves. Clock and beat position move
        // on even when the lock was not free, so time does not stand still during a load.
        TryLock lock (*renderLock, offline ? &offlineLockWaitBudget : nullptr);

        if (lock.isHeld() && instrument != nullptr)
            instrument->advance (frameCount);
    }

    // Unsigned, so the clock wraps instead of overflowing.
    engineContext->sampleClock.fetch_add (static_cast<uint32_t> (frameCount), std::memory_order_relaxed);
    engineContext->beatPosition += frameCount * engineContext->beatsPerSample;
    // Every read of replaced module storage in this block is over.
    engineContext->retiredStorage.blockFinished();
}

void OEPub::updateTransport (const TransportInfo& t) noexcept
{
    EngineOutput::AudioThreadScope audioScope;
    // The shell starts every host block here, so MIDI sent before the block's first render is
    // already known to come from the audio thread.
    audioThread.store (std::this_thread::get_id(), std::memory_order_relaxed);
    auto& context = *engineContext;
    bool changed = false;
    bool stopped = false;
    bool jumped = false;

    // The beat timing divides by the tempo: a host that reports none keeps the last one.
    if (std::isfinite (t.tempo) && t.tempo > 0.0 && t.tempo != context.tempo)
    {
        context.setTempo (t.tempo);
        changed = true;
    }

    // Without a valid time signature there is no bar length, so bar start, play state and position
    // are all left as they are.
    if (t.numerator > 0 && t.denominator > 0)
    {
        // Bar length in quarter notes: 4/4 gives 4.0 and 6/8 gives 3.0.
        const double barLength = t.numerator * 4.0 / t.denominator;

        if (t.numerator != context.beatsPerBar || t.denominator != context.beatUnit)
        {
            context.beatsPerBar = t.numerator;
            context.beatUnit = t.denominator;
            lastBarStart = 0.0;
            changed = true;
        }

        // lastBarStart is the host's latest value, while context.barStart anchors the grid and
        // moves only when the grid shifts.
        if (std::isfinite (t.barStart) && t.barStart != lastBarStart)
        {
            lastBarStart = t.barStart;

            // With bars of 4.0 and an anchor at 0, bar starts of 4 and 8 fit the grid and change
            // nothing; 6 leaves 2 and becomes the new anchor. A bar start before the anchor always
            // replaces it, which also keeps the distance from being negative.
            if (context.barStart > t.barStart || isOffTheGrid (t.barStart - context.barStart, barLength))
            {
                context.barStart = t.barStart;
                changed = true;
            }
        }

        if (t.playing != (context.playing != 0))
        {
            context.playing = t.playing ? 1 : 0;
            changed = true;
            // Set only on the change from playing to stopped, so notes are ended once and not in
            // each block of a stopped host.
            stopped = !t.playing;
        }

        if (context.playing != 0 && std::isfinite (t.position))
        {
            // advance has moved beatPosition on by the last block, so it is the position expected
            // now.
            const auto distance = std::fabs (context.beatPosition - t.position);

            // Whole bars do not count as a jump: in 4/4, going from 16.0 back to 8.0 is a distance
            // of 8 and on the grid, while going to 9.5 is 6.5 and off it.
            if (getEdition() != Edition::play && distance > jumpThreshold &&
                isOffTheGrid (distance, barLength))
            {
                jumped = true;
                changed = true;
            }

            // The host's position is taken over in either case, which also removes small drift.
            context.beatPosition = t.position;
        }
    }

    if (stopped || jumped)
    {
        // Ends with this block, so the render call further down can take the lock itself.
        TryLock lock (*renderLock);

        if (lock.isHeld() && instrument != nullptr)
        {
            if (jumped)
                instrument->getScriptRuntime().transportJumped = true;

            if (stopped)
                instrument->handleMidi (176, 123, 0, 0.0f);
        }
        else if (stopped)
        {
            // A load holds the instrument: the All Notes Off waits for the block after it.
            queuedEvents.push ({QueuedEvent::Kind::midi, 176, 123, 0, 0.0f});
        }
    }

    if (changed)
    {
        ++context.changeCount;
        // A render of no frames handles the queued events and shows the instrument the new
        // transport before any audio of the block is made.
        render (0, 0);
    }
}

// On the audio thread with the lock free, the event is handled at once. From other threads, or
// while a load holds the lock, it waits in the queue with its offset and is handled by the next
// render at offset 0.
void OEPub::sendMidiEvent (int status, int data1, int data2, float offset) noexcept
{
    if (isAudioThread())
    {
        EngineOutput::AudioThreadScope audioScope;
        TryLock lock (*renderLock);

        if (lock.isHeld() && instrument != nullptr)
        {
            instrument->handleMidi (status, data1, data2, offset);
            return;
        }
    }

    queuedEvents.push ({QueuedEvent::Kind::midi, status, data1, data2, offset});
}

void OEPub::setChord (int chord, int next, int length) noexcept
{
    // Queued from any thread, so that the script runtime is changed only inside render, under the
    // lock.
    queuedEvents.push ({QueuedEvent::Kind::chord, chord, next, length, 0.0f});
}

void OEPub::setSection (int section, int next, int length) noexcept
{
    queuedEvents.push ({QueuedEvent::Kind::section, section, next, length, 0.0f});
}

// Needs the render lock and an instrument; render checks both before it calls this. Events come
// out in the order they were queued.
void OEPub::handleQueuedEvents() noexcept
{
    QueuedEvent event;

    while (queuedEvents.pop (event))
    {
        if (event.kind == QueuedEvent::Kind::midi)
            instrument->handleMidi (event.a, event.b, event.c, event.offset);
        else
            applyHostVariables (event);
    }
}

void OEPub::applyHostVariables (const QueuedEvent& event) noexcept
{
    auto& runtime = instrument->getScriptRuntime();
    const bool isChord = event.kind == QueuedEvent::Kind::chord;

    if (isChord)
        runtime.setHostChord (event.a, event.b, event.c);
    else
        runtime.setHostSection (event.a, event.b, event.c);

    // Posted after the values are set, so a script that reacts to the event reads the new ones.
    // Without a free event the values still hold, but no notice goes out.
    if (auto* posted = runtime.allocateEvent())
    {
        posted->kind = isChord ? ScriptEvent::chordChanged : ScriptEvent::sectionChanged;
        runtime.queueEvent (posted);
    }
}

// Bit i stands for bus i: activity on buses 0 and 2 gives 5.
int OEPub::getActiveBusMask() const noexcept
{
    int mask = 0;

    for (int i = 0; i < numOutputBuses; ++i)
        if (outputBuses[static_cast<size_t> (i)].usedMask != 0)
            mask |= 1 << i;

    return mask;
}

std::vector<uint8_t> OEPub::getAdditionalState (int option) const
{
    if (instrument == nullptr)
        return {};

    return instrument->getAdditionalState (option);
}

//==============================================================================
bool OEPub::fail (const char* message, std::string& errorText)
{
    errorText = message;
    EngineOutput::printLine (message);
    return false;
}

// Accepts a name known to the content manager or the state text itself. It returns with the render
// lock held, on failure too, so the caller must follow with prepareAndReleaseLoadLock or
// releaseLoadLock, or the instance stays silent. After a failure the previous instrument is still
// in place.
bool OEPub::loadInstrument (const std::string& nameOrState, std::string& errorText)
{
    const std::lock_guard<std::recursive_mutex> loading (loadMutex);
    lastLoadRequest = nameOrState;

    // The play edition fetches the text without the lock and takes it just before reading.
    const bool lockLate = getEdition() == Edition::play;

    // Gives back a lock left from an earlier load, so that audio can go on while the text is
    // fetched.
    if (lockLate)
        releaseLoadLock();
    else
        takeLoadLock();

    std::string stateText;

    if (contentManager != nullptr && contentAdapter != nullptr)
        stateText = contentManager->getInstrumentMetadata (nameOrState);

    // A name the manager does not know, or a missing manager, leaves the text empty, and the
    // argument is then taken as the state.
    if (stateText.empty())
        stateText = nameOrState;

    if (lockLate)
        takeLoadLock();

    // Catches a plain name that was not found, which does not begin with a brace, before the
    // parser sees it.
    if (stateText.empty() || stateText[0] != '{')
        return fail ("Instrument failed to load - instrument state is not a valid JSON string.", errorText);

    auto loaded = readInstrument (stateText.c_str());

    if (loaded == nullptr)
        return fail ("Instrument failed to load - instrument state could not be deserialised.", errorText);

    // Compared unsigned: a major version of 128 or more must not wrap to an old one.
    const auto engineVersion = static_cast<uint32_t> (Instrument::parseVersion (getEngineVersionText()));

    if (static_cast<uint32_t> (loaded->getVersion()) > engineVersion)
    {
        const char* versionText = loaded->getText (Instrument::rowVersion);
        EngineOutput::printLine (versionText != nullptr ? versionText : "");
        const std::string tooNew = std::string ("Instrument version is too new to load with this OE ") +
                                   getEngineVersionText() + " binary!";
        EngineOutput::printLine (tooNew.c_str());
        return fail (
            "Instrument failed to load - instrument was created with a newer version of Ondrel Engine.",
            errorText);
    }

    // Content must be connected by now, even when the state was passed in as text.
    std::vector<SampleIndexEntry> sampleIndex;

    if (contentManager == nullptr || contentAdapter == nullptr ||
        !contentManager->readSampleIndex (sampleIndex))
        return fail ("Instrument failed to load - sample index not found.", errorText);

    // Samples get their place in the content before the instrument is attached to the pool that
    // holds them.
    linkSamples (sampleIndex);
    installInstrument (std::move (loaded));

    auto& runtime = instrument->getScriptRuntime();

    if (runtime.getChangeCallback() == nullptr)
        runtime.checkStateChanges (0);

    // Comes after installInstrument has handed the callback the new module list, so changes are
    // not matched against the previous one.
    runtime.setChangeCallback (changeCallback.get());
    return true;
}

// Ties each index entry to the pool's sample of the same path. Needs contentManager and
// contentAdapter, which loadInstrument has checked.
void OEPub::linkSamples (const std::vector<SampleIndexEntry>& sampleIndex)
{
    for (size_t k = 0; k < sampleIndex.size(); ++k)
    {
        const auto& entry = sampleIndex[k];
        std::string path = entry.path;
        // Paths are looked up with forward slashes, so an entry "Keys\C3.wav" finds "Keys/C3.wav".
        std::replace (path.begin(), path.end(), '\\', '/');

        auto* sample = samplePool->findOrCreateSample (path.c_str(), true);

        if (sample == nullptr)
            continue;

        sample->state = 2;
        sample->dataOffset = entry.dataOffset;
        sample->tailOffset = entry.tailOffset;
        sample->headBytes = entry.headBytes;
        sample->tailBytes = entry.tailBytes;
        sample->encoding = entry.encoding;
        sample->frames = entry.frames;
        sample->sampleRate = entry.sampleRate;
        sample->channels = entry.channels;
        sample->format = entry.format;
        // The sample keeps a raw pointer to the adapter and finds its data through its position in
        // the index, so the order of sampleIndex matters.
        sample->content = contentAdapter.get();
        sample->contentIndex = static_cast<int32_t> (k);
        // Clears an overview left by an earlier load; if the new one cannot be read, the sample
        // has none.
        sample->overview.reset();
        sample->overviewBytes = 0;

        if (entry.overviewBytes != 0)
        {
            // An overview is optional: if its memory or its data cannot be had, the load goes on
            // without it.
            std::unique_ptr<uint8_t[]> overview (new (std::nothrow) uint8_t[entry.overviewBytes]);

            if (overview != nullptr &&
                contentManager->readBlob (overview.get(), entry.overviewOffset, entry.overviewBytes))
            {
                sample->overview = std::move (overview);
                sample->overviewBytes = entry.overviewBytes;
            }
        }

        // Balances findOrCreateSample at the head of the loop.
        samplePool->releaseSample (sample);
    }
}

bool OEPub::loadInstrument (const std::string& nameOrState)
{
    std::string ignored;
    return loadInstrument (nameOrState, ignored);
}

// Reads the state text alone, with no version check and no sample index. When the text is null or
// cannot be read, the current instrument stays.
void OEPub::loadInstrumentState (const char* stateText)
{
    const std::lock_guard<std::recursive_mutex> loading (loadMutex);
    auto loaded = stateText != nullptr ? readInstrument (stateText) : nullptr;

    if (loaded == nullptr)
    {
        EngineOutput::printLine ("Instrument failed to load!");
        return;
    }

    installInstrument (std::move (loaded));
}

//==============================================================================
void OEPub::setParameterChangeListener (ParameterChangeListener* newListener) noexcept
{
    // The listener is not owned; null takes it away. Release here pairs with acquire in the
    // getter, so a thread that sees the pointer also sees the finished object.
    listener.store (newListener, std::memory_order_release);
}

OEPub::ParameterChangeListener* OEPub::getParameterChangeListener() const noexcept
{
    return listener.load (std::memory_order_acquire);
}

int OEPub::getVoiceCount() const noexcept
{
    return instrument != nullptr ? instrument->getVoiceCount() : 0;
}
} // namespace OndrelEngine
