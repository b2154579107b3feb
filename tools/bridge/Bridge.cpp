#include "Bridge.h"

#include "BridgeLog.h"
#include "CtlNames.h"

#include "base/DataPlaces.h"
#include "base/PasswordProtector.h"
#include "core/CommonDatas.h"
#include "devices/LinkRecovery.h"
#include "link/ControllerLink.h"
#include "link/EventLog.h"
#include "link/LinkManager.h"
#include "link/Log.h"
#include "link/LogLineText.h"
#include "link/PortNumbering.h"
#include "protocol/PasswordBlock.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;

// How late a state may reach the broker after its poll cycle, at most; and
// how often the loop wakes, whatever the number of controllers.
constexpr auto TickPeriod = 10ms;
constexpr auto AvailabilityPeriod = 250ms;
// Results kept while the broker is away; a site's worth of requests.
constexpr std::size_t MaxHeldResults = 4096;
constexpr auto LinkStopLimit = 3s;
constexpr auto GoodbyeLimit = 3000ms;
// The anonymous attempt at each connection: the broker has just answered the
// bridge, so it answers at once or not at all.
constexpr auto AnonymousCheckLimit = 3000ms;

std::optional<std::string> Environment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (!value)
        return std::nullopt;
    return std::string(value);
}

// A secret's file is the owner's alone, as ssh asks of its keys.
std::optional<std::string> ReadSecretFile(const std::string& path, std::string& error) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        error = path + ": cannot be read";
        return std::nullopt;
    }
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        error = path + ": others may read it; make it mode 0600";
        return std::nullopt;
    }
    std::ifstream file(path);
    std::string line;
    if (!file || !std::getline(file, line) || line.empty()) {
        error = path + ": holds no password on its first line";
        return std::nullopt;
    }
    return line;
}

std::optional<std::string> ControllerPassword(const TFleetController& controller,
                                              std::string& error) {
    const std::string who = "controller " + controller.Name + ": ";
    std::string password;
    if (!controller.PasswordEnv.empty()) {
        const auto value = Environment(controller.PasswordEnv);
        if (!value) {
            error = who + "the environment variable " + controller.PasswordEnv + " is not set";
            return std::nullopt;
        }
        password = *value;
    } else {
        if (!controller.PasswordProtected.starts_with(ProtectedPasswordPrefix)) {
            error = who + "password_protected holds no protected value";
            return std::nullopt;
        }
        const TUnprotected opened = TPasswordProtector().Unprotect(controller.PasswordProtected);
        if (opened.Failure != TUnprotectFailure::None) {
            error = who + std::string(UnprotectFailureText(opened.Failure));
            return std::nullopt;
        }
        password = opened.Password;
    }
    if (!IsHexPassword(password)) {
        error = who + "the password must be 16 hexadecimal digits";
        return std::nullopt;
    }
    return password;
}

std::string StateBody(const std::string& connection, const TLinkState& state,
                      const TReadout& readout) {
    TCtlJson json;
    json.Str("connection", connection);
    json.Bool("live", readout.Live());
    if (!readout.Live())
        json.Str("not_live", ReadoutWhyName(readout.Why));
    if (state.StatusReceived)
        AddStateFields(json, StateFields(state));
    return json.Text();
}

std::int64_t Microseconds(std::chrono::system_clock::time_point at) {
    return std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
}

} // namespace

TBridge::TBridge(TFleet fleet, bool allowCommands)
    : FFleet(std::move(fleet)), FAllowCommands(allowCommands), FRuntime([this] {
          TStationRuntimeParts parts;
          parts.UiThread = &FLoop;
          parts.LinkStopLimit = LinkStopLimit;
          parts.ReadSettings = [this](TCommonDatas& settings) {
              if (FFleet.ReadDelayMs > 0)
                  SocketReadDelay = FFleet.ReadDelayMs;
              if (FFleet.ResponseTimeMs > 0)
                  SocketResponseTime = FFleet.ResponseTimeMs;
              if (FFleet.HandlingTimeMs > 0)
                  LanCommandHandlingTime = FFleet.HandlingTimeMs;
              settings.AskMotorStatus = true;
          };
          return parts;
      }()) {
    std::error_code ignored;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ignored);
    FNumbering = std::make_unique<TPortNumbering>(
        FFleet.PortsFolder.empty()
            ? PortLinksFolder(self.parent_path(), std::filesystem::current_path(ignored),
                              ProcessEnvironment())
            : std::filesystem::path(FFleet.PortsFolder));
    FRecovery = std::make_unique<TLinkRecovery>(FNumbering.get());
    FFirst = std::make_unique<TReattachScheduler>(FNumbering.get());
    FFirst->OnAccepted = [this](TReattachScheduler::TKey index, const TControllerId& id,
                                const TRecoveryTarget& target) {
        Registered(static_cast<std::size_t>(index), id, target);
    };
    FFirst->OnFailed = [this](TReattachScheduler::TKey index, const TRecoveryTarget&,
                              const std::string& why,
                              std::optional<std::chrono::milliseconds> next) {
        BridgeLog("controller " + FEntries[static_cast<std::size_t>(index)].Config.Name + ": " +
                  why + "; next attempt in " + std::to_string(next.value_or(0ms).count()) + " ms");
    };
    LinkManager().OnControllerDisconnected = [this](int row, bool lost) {
        FRecovery->Disconnected(row, lost);
        FCheckAvailability = true;
    };
    // What the connection and its requests tell; the byte dumps would drown it.
    CommonDatas->ShowAllData = false;
    CommonDatas->ShowCommandData = false;
    EventLog().SetListener([](const TLogLine& line, std::string_view sender) {
        if (!line.Message.starts_with("send[") && !line.Message.starts_with("Read["))
            BridgeLog(FormatLogLine(line, sender));
    });
    FNotices = TNoticeSubscription([this](const TLinkNotice& notice) { Notice(notice); });
    for (const TFleetController& controller : FFleet.Controllers) {
        TEntry entry;
        entry.Config = controller;
        FEntries.push_back(std::move(entry));
    }
}

TBridge::~TBridge() {
    if (FBroker)
        FBroker->Stop();
    FBroker.reset();
    FNotices.Reset();
    if (CommonDatas)
        LinkManager().OnControllerDisconnected = nullptr;
    const bool stopped = FRuntime.StopLinks();
    FFirst.reset();
    FRecovery.reset();
    EventLog().SetListener(nullptr);
    if (!stopped) {
        BridgeLog("a link thread did not stop in time");
        FRuntime.LeaveToProcessEnd();
        return;
    }
    FRuntime.FreeShared();
}

bool TBridge::Start(std::string& error) {
    for (TEntry& entry : FEntries) {
        const auto password = ControllerPassword(entry.Config, error);
        if (!password)
            return false;
        entry.Password = *password;
    }
    const TFleetBroker& broker = FFleet.Broker;
    TBrokerLogin& login = FLogin;
    login.Host = broker.Host;
    login.Port = broker.Port;
    login.ClientId = broker.ClientId;
    login.Username = broker.Username;
    if (!broker.PasswordEnv.empty()) {
        const auto value = Environment(broker.PasswordEnv);
        if (!value) {
            error = "broker: the environment variable " + broker.PasswordEnv + " is not set";
            return false;
        }
        login.Password = *value;
    } else if (!broker.PasswordFile.empty()) {
        const auto value = ReadSecretFile(broker.PasswordFile, error);
        if (!value)
            return false;
        login.Password = *value;
    }
    login.CaFile = broker.CaFile;
    login.CertFile = broker.CertFile;
    login.KeyFile = broker.KeyFile;
    login.KeepAliveSeconds = broker.KeepAliveSeconds;
    login.WillTopic = BridgeTopic();
    login.WillPayload = "offline";

    // Anyone who may publish on an anonymous broker could move the motors:
    // commands need a broker that knows who the bridge is, and so who others
    // are, and that refuses whoever names no one (asked once connected).
    if (FAllowCommands && !broker.HasCredentials()) {
        FAllowCommands = false;
        BridgeLog("--allow-commands refused: the fleet file names no broker credentials for the "
                  "bridge; commands stay disabled");
    }

    FBroker = std::make_unique<TBrokerClient>();
    FBroker->OnConnect = [this](int code, const std::string& text) {
        FLoop.post([this, code, text] { BrokerConnected(code, text); });
    };
    FBroker->OnDisconnect = [this](int code) {
        FLoop.post([this, code] {
            if (FBrokerUp)
                BridgeLog("broker: connection lost (" + std::to_string(code) + "), reconnecting");
            FBrokerUp = false;
        });
    };
    FBroker->OnMessage = [this](std::string topic, std::string payload, bool retained) {
        FLoop.post([this, topic = std::move(topic), payload = std::move(payload), retained] {
            Command(topic, payload, retained);
        });
    };
    if (!FBroker->Start(login, error))
        return false;
    // Kept for the anonymous attempt, which names no one.
    login.Password.clear();
    BridgeLog(
        "broker " + broker.Host + ":" + std::to_string(broker.Port) + " as " + broker.ClientId +
        ", " + std::to_string(FEntries.size()) + " controllers, commands " +
        (FAllowCommands ? "enabled once the broker refuses an anonymous client" : "disabled"));
    // The first tick begins them, as many at once as the scheduler's bound allows.
    for (std::size_t i = 0; i < FEntries.size(); ++i)
        FFirst->Add(i, Target(FEntries[i]), TReattachScheduler::TPlan::AtOnce);
    return true;
}

void TBridge::Run(const std::atomic<bool>& stop) {
    FLoop.Run([this, &stop] { Tick(stop); }, TickPeriod);
    // Goodbye: the controllers and the bridge go offline by their own word;
    // the will is kept for a bridge that cannot say it.
    if (FBrokerUp) {
        for (TEntry& entry : FEntries)
            FBroker->Publish(Topic(entry, "availability"), "offline", 1, true);
        FBroker->Publish(BridgeTopic(), "offline", 1, true);
        if (!FBroker->Flush(GoodbyeLimit))
            BridgeLog("broker: the goodbye was not acknowledged within " +
                      std::to_string(GoodbyeLimit.count()) + " ms");
    }
}

void TBridge::Tick(const std::atomic<bool>& stop) {
    if (stop) {
        FLoop.Quit();
        return;
    }
    const TClock::time_point now = TClock::now();
    FRecovery->Tick(now);
    FFirst->Tick(now);
    // A few times a second is enough, and a disconnection asks at once.
    const bool check = FCheckAvailability || now >= FNextAvailabilityCheck;
    if (check) {
        FCheckAvailability = false;
        FNextAvailabilityCheck = now + AvailabilityPeriod;
    }
    for (TEntry& entry : FEntries) {
        if (check)
            UpdateAvailability(entry);
        // Values that stopped being current say so within the tick.
        if (ReadoutOf(entry, now).Live() != entry.Live)
            entry.Dirty = true;
        PublishState(entry, now);
    }
}

TRecoveryTarget TBridge::Target(const TEntry& entry) const {
    TRecoveryTarget target;
    target.Password = entry.Password;
    if (entry.Config.Serial) {
        target.Kind = ConTypeUSB;
        target.ComNumber = entry.Config.ComNumber;
        return target;
    }
    target.Kind = ConTypeEthernet;
    target.Lan = GlobalLan_Parameters;
    int octet = 0;
    std::size_t at = 0;
    for (std::uint8_t& part : target.Lan.ip) {
        const std::size_t dot = entry.Config.Host.find('.', at);
        octet = std::stoi(entry.Config.Host.substr(at, dot - at));
        part = static_cast<std::uint8_t>(octet);
        at = dot + 1;
    }
    target.Lan.port = entry.Config.Port;
    return target;
}

void TBridge::Registered(std::size_t index, const TControllerId& id,
                         const TRecoveryTarget& target) {
    FRecovery->Watch(id, target);
    TEntry& entry = FEntries[index];
    entry.Id = id;
    FById[id] = index;
    BridgeLog("controller " + entry.Config.Name + ": connected and authorised");
}

TBridge::TEntry* TBridge::Find(const TControllerId& id) {
    const auto found = FById.find(id);
    return found == FById.end() ? nullptr : &FEntries[found->second];
}

void TBridge::Notice(const TLinkNotice& notice) {
    // A whole poll cycle is one consistent picture, and so are the reads
    // after a motion command; the single answers between would publish
    // half-updated states.
    if (notice.Change != TLinkChange::CycleDone && notice.Change != TLinkChange::MotionRead)
        return;
    TEntry* entry = Find(notice.Id);
    if (!entry)
        return;
    entry->State = notice.State;
    entry->StateAt = notice.At;
    entry->Dirty = true;
    if (!entry->Online)
        UpdateAvailability(*entry);
    PublishState(*entry, TClock::now());
}

void TBridge::UpdateAvailability(TEntry& entry) {
    // Online while the link manager lists its link connected: only an
    // authorised link is listed, and a closing one is online no more.
    const std::shared_ptr<TControllerLink> link =
        entry.Id.Empty() ? nullptr : LinkManager().Find(entry.Id);
    const bool online = link && !link->Terminated();
    entry.Link = online ? link : nullptr;
    if (online == entry.Online)
        return;
    entry.Online = online;
    entry.Dirty = true;
    BridgeLog("controller " + entry.Config.Name + ": " + (online ? "online" : "offline"));
    if (FBrokerUp)
        FBroker->Publish(Topic(entry, "availability"), online ? "online" : "offline", 1, true);
}

std::string TBridge::Connection(const TEntry& entry) const {
    if (entry.Online)
        return "connected";
    if (entry.Id.Empty())
        return "connecting";
    return FRecovery->Recovering(entry.Id) ? "reconnecting" : "disconnected";
}

TReadout TBridge::ReadoutOf(const TEntry& entry, TClock::time_point now) {
    return entry.Id.Empty() ? TReadout{} : LinkManager().Readout(entry.Id, now);
}

void TBridge::PublishState(TEntry& entry, TClock::time_point now) {
    if (!entry.Dirty || !FBrokerUp)
        return;
    const TReadout readout = ReadoutOf(entry, now);
    const std::string body = StateBody(Connection(entry), entry.State, readout);
    if (body == entry.LastBody) {
        entry.Live = readout.Live();
        entry.Dirty = false;
        return;
    }
    if (now < entry.LastSent + std::chrono::milliseconds(FFleet.StateIntervalMs))
        return; // the tick publishes the newest state once the interval is over
    nlohmann::ordered_json message = nlohmann::ordered_json::parse(body);
    if (entry.StateAt.time_since_epoch().count() != 0)
        message["time_us"] = Microseconds(entry.StateAt);
    // As old as the values were when sent; time_us tells their age later.
    if (readout.Known)
        message["age_ms"] = readout.Age.count();
    if (FBroker->Publish(Topic(entry, "state"), message.dump(), 1, true)) {
        entry.LastBody = body;
        entry.LastSent = now;
        entry.Live = readout.Live();
        entry.Dirty = false;
    }
}

void TBridge::BrokerConnected(int code, const std::string& text) {
    if (code != 0) {
        BridgeLog("broker: connection refused: " + text);
        return;
    }
    FBrokerUp = true;
    BridgeLog("broker: connected");
    // Before the subscription, and before any message of the session is
    // taken: they wait behind this on the loop.
    if (FAllowCommands)
        CheckAnonymous();
    FBroker->Subscribe(FFleet.TopicPrefix + "/+/cmd", 1);
    FBroker->Publish(BridgeTopic(), "online", 1, true);
    while (!FHeldResults.empty()) {
        const auto& [topic, result] = FHeldResults.front();
        if (!FBroker->Publish(topic, result, 1, false))
            break;
        FHeldResults.pop_front();
    }
    // The broker may have lost what was retained, or another bridge's will
    // may stand there: everything is told again.
    for (TEntry& entry : FEntries) {
        FBroker->Publish(Topic(entry, "availability"), entry.Online ? "online" : "offline", 1,
                         true);
        entry.LastBody.clear();
        entry.LastSent = {};
        entry.Dirty = true;
        PublishState(entry, TClock::now());
    }
}

void TBridge::CheckAnonymous() {
    const TBrokerClient::TAnonymousCheck check =
        TBrokerClient::CheckAnonymous(FLogin, AnonymousCheckLimit);
    FCommandsEnabled = check.Answer == TBrokerClient::TAnonymous::Refused;
    switch (check.Answer) {
    case TBrokerClient::TAnonymous::Refused:
        BridgeLog("broker: refuses anonymous clients (" + check.Detail + "); commands enabled");
        break;
    case TBrokerClient::TAnonymous::Accepted:
        BridgeLog("broker: it let an anonymous client in, so anyone could publish on cmd: "
                  "commands disabled; give the broker allow_anonymous false");
        break;
    case TBrokerClient::TAnonymous::Unknown:
        BridgeLog("broker: whether it refuses anonymous clients is not known (" + check.Detail +
                  "); commands disabled until the next connection");
        break;
    }
}

void TBridge::Command(const std::string& topic, const std::string& payload, bool retained) {
    const std::string head = FFleet.TopicPrefix + "/";
    if (!topic.starts_with(head) || !topic.ends_with("/cmd"))
        return;
    const std::string name = topic.substr(head.size(), topic.size() - head.size() - 4);
    TEntry* entry = nullptr;
    for (TEntry& candidate : FEntries)
        if (candidate.Config.Name == name)
            entry = &candidate;
    if (!entry) {
        // The name comes from whoever published: logged only when harmless.
        BridgeLog("cmd for an unknown controller ignored" +
                  (IsTopicLevel(name) ? ": " + name : std::string()));
        return;
    }
    const TBridgeRequest request = ParseBridgeRequest(payload);
    const std::string who = "controller " + name + ": cmd id " + request.Id.dump();
    const std::string key =
        request.Id.is_null() ? std::string() : TRequestLedger::Key(name, request.Id.dump());
    const TRequestLedger::TSeen seen = key.empty() ? TRequestLedger::TSeen::New : FLedger.Seen(key);
    // A retained request would run again at every subscription: it runs
    // never, and its refusal is told once.
    if (retained) {
        BridgeLog(who + " dropped: it was retained, and a retained request is never run");
        if (seen != TRequestLedger::TSeen::New)
            return;
        if (!key.empty())
            FLedger.Take(key);
        return Answer(*entry, key, RetainedResult(request.Id));
    }
    if (seen == TRequestLedger::TSeen::Answered) {
        BridgeLog(who + " came again: answered with its first result, not run again");
        return Deliver(*entry, FLedger.Result(key));
    }
    if (seen == TRequestLedger::TSeen::UnderWay) {
        BridgeLog(who + " came again while under way: not run again");
        return;
    }
    if (!key.empty())
        FLedger.Take(key);
    // The MQTT broker does not say who published: the id is the trace.
    BridgeLog(who + " (" + std::to_string(payload.size()) +
              " bytes, origin not told by the broker)");
    if (!FCommandsEnabled)
        return Answer(*entry, key, DisabledResult(request.Id));
    if (!request.Invalid.empty()) {
        BridgeLog(who + " invalid: " + request.Invalid.substr(0, MaxReasonBytes));
        return Answer(*entry, key, InvalidResult(request.Id, request.Invalid));
    }
    const auto link = entry->Online ? entry->Link.lock() : nullptr;
    if (!link)
        return Answer(*entry, key, NotConnectedResult(request.Id));
    const std::size_t index = static_cast<std::size_t>(entry - FEntries.data());
    Put(*link, request, FLife.Guard([this, index, key, request](const TRequestOutcome& outcome) {
        Answer(FEntries[index], key, OutcomeResult(request, outcome));
    }));
}

void TBridge::Put(TControllerLink& link, const TBridgeRequest& request, TRequestCompletion done) {
    // The request's memory and words were checked when it was read, so the
    // link takes it or ends it itself (a full queue, a closed link), and its
    // completion runs once either way.
    switch (request.Action) {
    case TBridgeAction::WriteProgram:
        link.WriteProgram(request.Memory, request.Words, std::move(done));
        break;
    case TBridgeAction::ReadProgram:
        link.ReadProgram(request.Memory, std::move(done));
        break;
    default:
        link.SendCommand(request.Code, request.Data, std::move(done));
        break;
    }
}

void TBridge::Answer(const TEntry& entry, const std::string& key, const std::string& result) {
    if (!key.empty() && !FLedger.Answer(key, result)) {
        BridgeLog("controller " + entry.Config.Name +
                  ": a second result for one request dropped: " + result.substr(0, MaxReasonBytes));
        return;
    }
    Deliver(entry, result);
}

void TBridge::Deliver(const TEntry& entry, const std::string& result) {
    // The library drops what it is handed while the broker is away: the
    // result waits here for the broker, as the request waited there.
    if (FBrokerUp && FBroker->Publish(Topic(entry, "result"), result, 1, false))
        return;
    if (FHeldResults.size() >= MaxHeldResults) {
        BridgeLog("result dropped, " + std::to_string(MaxHeldResults) +
                  " already wait for the broker: " + FHeldResults.front().second);
        FHeldResults.pop_front();
    }
    BridgeLog("controller " + entry.Config.Name + ": result held until the broker is back");
    FHeldResults.emplace_back(Topic(entry, "result"), result);
}

std::string TBridge::Topic(const TEntry& entry, const char* leaf) const {
    return FFleet.TopicPrefix + "/" + entry.Config.Name + "/" + leaf;
}

std::string TBridge::BridgeTopic() const {
    return FFleet.TopicPrefix + "/_bridges/" + FFleet.Broker.ClientId + "/availability";
}
