#pragma once

// A worker for the device's request tests: it keeps what it is given and answers from scripts.

#include "midi_rpc_test_helpers.h"

#include "common/sv_message_pump.h"

#include <elektron/sv_rpc_device.h>

#include <gtest/gtest.h>

#include <atomic>

#include <functional>
#include <map>
#include <optional>

namespace drivetest
{
using elektron::midi_rpc::RpcDevice;
using midi_rpc_test::Bytes;

/** A worker that keeps every request it is given and answers each at once with the fields the
    test scripts for its type; a type without a script is dropped unanswered (a broken promise).
*/
class ScriptedWorker : public elektron::midi_rpc::CommunicationWorkerIfc
{
public:
    using Script = std::function<std::optional<Bytes> (const elektron::MidiRpcMessage&)>;

    bool enqueue (std::shared_ptr<elektron::MidiRpcMessage> request,
                  elektron::midi_rpc::ResponseHandler callback) override
    {
        sent.push_back (request);
        const auto script = scripts.find (request->getType());

        if (script == scripts.end())
            return true;

        const auto fields = script->second (*request);

        if (!fields.has_value())
            return true;

        Bytes body{0, 1, (std::uint8_t) (request->getSeqNr() >> 8), (std::uint8_t)request->getSeqNr(),
                   (std::uint8_t) (request->getType() + 128)};
        body.insert (body.end(), fields->begin(), fields->end());
        auto typed = elektron::makeTypedMessage (std::make_shared<elektron::MidiRpcMessage> (body));
        callback (*typed);
        return true;
    }

    void stop() override {}
    void restart() override {}
    bool sendMidiMessage (const juce::MidiMessage&) override { return false; }
    bool isRunning() override { return true; }

    void answer (std::uint8_t type, Bytes fields)
    {
        scripts[type] = [fields] (const elektron::MidiRpcMessage&) { return std::optional<Bytes> (fields); };
    }

    Bytes lastFields() const { return sent.empty() ? Bytes() : midi_rpc_test::fieldsOf (*sent.back()); }

    std::map<std::uint8_t, Script> scripts;
    std::vector<std::shared_ptr<elektron::MidiRpcMessage>> sent;
};

/** A device that notes every support question it is asked. */
class AskingDevice : public RpcDevice
{
public:
    using RpcDevice::RpcDevice;

    bool supportsRequest (std::uint8_t requestId) override
    {
        asked.push_back (requestId);
        return RpcDevice::supportsRequest (requestId);
    }

    std::vector<int> asked;
};

/** A device over a scripted worker, connected once its ping lists the given ids. */
class ScriptedDeviceTest : public ::testing::Test
{
protected:
    void connect (Bytes supportedIds)
    {
        auto owned = std::make_unique<ScriptedWorker>();
        worker = owned.get();
        Bytes ping{12, (std::uint8_t)supportedIds.size()};
        ping.insert (ping.end(), supportedIds.begin(), supportedIds.end());
        ping.push_back (0);
        worker->answer (1, ping);
        worker->answer (2, midi_rpc_test::join ({midi_rpc_test::text ("1"), midi_rpc_test::text ("d")}));
        device = std::make_unique<AskingDevice> (std::move (owned));
        ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return !device->isConnectionCheckRunning(); }));
        worker->sent.clear();
        device->asked.clear();
    }

    /** Runs what the message thread has queued so far: a marker posted now runs after it. */
    static void runPostedCallbacks()
    {
        auto ran = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([ran] { *ran = true; });
        ASSERT_TRUE (svtest::pumpMessagesUntil ([ran] { return ran->load(); }));
    }

    ScriptedWorker* worker = nullptr;
    std::unique_ptr<AskingDevice> device;
};
} // namespace drivetest
