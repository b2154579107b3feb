#pragma once

#include "BridgeFleet.h"
#include "BridgeLoop.h"
#include "BridgeRequest.h"
#include "BrokerClient.h"
#include "RequestLedger.h"

#include "app/StationRuntime.h"
#include "devices/ReattachScheduler.h"
#include "link/LinkNotices.h"
#include "link/LinkRequest.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TControllerLink;
class TLinkRecovery;
class TPortNumbering;

// Every controller of a fleet file kept connected and published on a broker:
// its state and availability, and the requests that come on its cmd topic
// answered on its result topic.
//
// Threads: the thread that calls Run is the UI thread of the station's
// layers; link completions and notices, the broker client's callbacks and the
// timers all come to it as posted work, so everything below is touched on
// that thread only. Made and destroyed on that thread too.
class TBridge {
public:
    using TClock = std::chrono::steady_clock;

    // The controllers' and the broker's passwords, read once from their
    // sources; false and the reason when one is missing.
    TBridge(TFleet fleet, bool allowCommands);
    ~TBridge();
    TBridge(const TBridge&) = delete;
    TBridge& operator=(const TBridge&) = delete;

    // Reads the secrets and starts the broker session; false and the reason
    // when something needed is missing.
    bool Start(std::string& error);
    // Turns until `stop` rises, then says goodbye on the broker.
    void Run(const std::atomic<bool>& stop);

    bool CommandsEnabled() const { return FCommandsEnabled; }

private:
    struct TEntry {
        TFleetController Config;
        std::string Password;
        TControllerId Id;
        bool Online = false;
        std::weak_ptr<TControllerLink> Link; // while online
        TLinkState State;
        std::chrono::system_clock::time_point StateAt{};
        // Whether the state published last was live, to publish its end at once.
        bool Live = false;
        bool Dirty = true;
        std::string LastBody;
        TClock::time_point LastSent{};
    };

    void Tick(const std::atomic<bool>& stop);
    TRecoveryTarget Target(const TEntry& entry) const;
    void Registered(std::size_t index, const TControllerId& id, const TRecoveryTarget& target);

    void Notice(const TLinkNotice& notice);
    void UpdateAvailability(TEntry& entry);
    void PublishState(TEntry& entry, TClock::time_point now);
    // How current the controller's values are, as the link manager knows.
    static TReadout ReadoutOf(const TEntry& entry, TClock::time_point now);
    std::string Connection(const TEntry& entry) const;

    void BrokerConnected(int code, const std::string& text);
    void CheckAnonymous();
    void Command(const std::string& topic, const std::string& payload, bool retained);
    // A request's one result: kept under `key` (empty for a request without
    // an id) and published; a second result for the same key is dropped.
    void Answer(const TEntry& entry, const std::string& key, const std::string& result);
    void Deliver(const TEntry& entry, const std::string& result);
    void Put(TControllerLink& link, const TBridgeRequest& request, TRequestCompletion done);

    std::string Topic(const TEntry& entry, const char* leaf) const;
    std::string BridgeTopic() const;
    TEntry* Find(const TControllerId& id);

    TFleet FFleet;
    TBrokerLogin FLogin;
    bool FAllowCommands = false;
    // Commands run only while the broker's last check refused an anonymous
    // client: asked at every connection of the session, before its messages.
    bool FCommandsEnabled = false;
    TRequestLedger FLedger;
    TBridgeLoop FLoop;
    TStationRuntime FRuntime;
    std::unique_ptr<TPortNumbering> FNumbering;
    std::unique_ptr<TLinkRecovery> FRecovery;
    // The first connections, keyed by entry index, until each controller is
    // registered once; the station's recovery takes over from there.
    std::unique_ptr<TReattachScheduler> FFirst;
    std::vector<TEntry> FEntries;
    std::map<TControllerId, std::size_t> FById;
    TNoticeSubscription FNotices;
    TCallerLife FLife;
    bool FBrokerUp = false;
    // Results that came while the broker was away, oldest first.
    std::deque<std::pair<std::string, std::string>> FHeldResults;
    bool FCheckAvailability = false;
    TClock::time_point FNextAvailabilityCheck{};
    // Made last and stopped first: its thread posts into everything above.
    std::unique_ptr<TBrokerClient> FBroker;
};
