#pragma once

#include "base/LanParameters.h"
#include "core/ControllerId.h"
#include "link/LinkNotices.h"
#include "link/Readout.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TControllerLink;
class TEthernetConnection;
class TPortNumbering;
class TUSBConnection;

// One row of the controllers list. Rows are never removed; a disconnected row
// keeps its texts with ConType 255 and is reused by the next connection.
struct Tcontroller {
    std::uint8_t ConType = ConTypeDisconnected;
    std::string parameters;
    std::string description;
    std::string alias;
    std::int32_t scale = 1;
    // Who the controller is; a row reused by another controller gets its identity.
    TControllerId Id;

    bool operator==(const Tcontroller&) const = default;
};

// The serial line a USB attempt opens its port with: the port's own settings
// and the text the list shows for them.
struct TSerialLine {
    std::uint8_t ByteSize = 0;
    std::uint8_t StopBits = 0;
    std::uint8_t Parity = 0;
    std::uint8_t BaudRate = 0;
    std::string SettingsText;
};

// Whom to connect: an address and port over TCP, or a COM number and its line.
struct TConnectTarget {
    std::uint8_t Kind = ConTypeEthernet; // or ConTypeUSB
    TLan_Parameters Lan;
    int ComNumber = 0;
    TSerialLine Line;
    std::string Password;
    // Gives COM numbers their devices; must outlive the attempt. Null: the system's.
    const TPortNumbering* Numbering = nullptr;
};

// How an attempt to connect and authorise ended. Every attempt ends in
// exactly one of these.
enum class TConnectEnd : std::uint8_t {
    Authorized,       // connected and authorised: the link is the caller's to register
    AccessNotAllowed, // the controller refused the password
    NoAnswer,         // connected, but no verdict came (TextNumber says why when known)
    ConnectionError,  // the transport could not be opened or made (Error)
    Aborted,          // ended by the caller
};

struct TConnectOutcome {
    TConnectEnd End = TConnectEnd::Aborted;
    // The reason's text number (access timeout, ...), or -1.
    int TextNumber = -1;
    // The system's error number of a link that could not be made.
    int Error = 0;
    // The attempt's link; kept for Authorized only.
    std::shared_ptr<TControllerLink> Link;
};

// What an attempt tells its caller, on the UI thread: Connected once the
// transport is up and the authorisation is under way, then Done exactly once.
struct TConnectHandlers {
    std::function<void(TControllerLink&)> Connected;
    std::function<void(const TConnectOutcome&)> Done;
};

// The one owner of the station's links: it makes them, finds them by the
// controller's identity, connects them as requests, drops them when they end,
// and keeps the list of controllers the windows show.
//
// Threads: every call is made on the UI thread, but Find and the row queries,
// which any thread may make. A link thread never changes the list: a link's
// end reaches the manager as a call posted to the UI thread.
//
// Lifetime: the manager holds every link through a shared pointer, and a
// running link thread holds one to itself.
class TLinkManager {
public:
    TLinkManager();
    ~TLinkManager();
    TLinkManager(const TLinkManager&) = delete;
    TLinkManager& operator=(const TLinkManager&) = delete;

    // --- links ---

    // Makes a link and keeps it. A link whose socket could not be made
    // (LastError) has no thread; the caller reports it and drops it.
    std::shared_ptr<TEthernetConnection> MakeEthernetLink(const TLan_Parameters& lan,
                                                          std::string_view password);
    // `numbering` gives COM numbers their devices; it must outlive the link.
    std::shared_ptr<TUSBConnection> MakeUSBLink(int comNumber, std::string_view password,
                                                const TPortNumbering* numbering);
    // Keeps a link made elsewhere (over a transport of the caller's).
    void Adopt(const std::shared_ptr<TControllerLink>& link);
    // Closes a link that is not registered, or no longer, and lets it go.
    void Drop(const std::shared_ptr<TControllerLink>& link);

    // The link of controller `id` while it is listed connected, else null.
    std::shared_ptr<TControllerLink> Find(const TControllerId& id) const;
    // The live link to this address and port or COM number, registered or not.
    std::shared_ptr<TEthernetConnection> EthernetLinkTo(const TLan_Parameters& lan) const;
    std::shared_ptr<TUSBConnection> USBLinkTo(int comNumber) const;
    // How many links it holds: connecting, listed, or closed with their
    // thread not yet ended.
    std::size_t LinkCount() const;
    std::vector<std::shared_ptr<TControllerLink>> Links() const;
    // The link of row `row` while the row is connected, else null.
    std::shared_ptr<TControllerLink> LinkOfRow(int row) const;

    // --- connecting ---

    // Connects and authorises `target` through a new link. The handlers run
    // on the UI thread; Done once, whatever happens. An authorised link is
    // kept but not listed: the caller registers it. Returns the attempt's
    // number, for Abort.
    std::uint64_t Connect(const TConnectTarget& target, TConnectHandlers handlers);
    // The same for a link made over a transport of the caller's.
    std::uint64_t ConnectLink(const std::shared_ptr<TControllerLink>& link,
                              TConnectHandlers handlers);
    // Ends attempt `attempt` if it is under way: its link is closed and Done
    // hears Aborted.
    void Abort(std::uint64_t attempt);
    // Whether attempt `attempt` is still under way.
    bool Connecting(std::uint64_t attempt) const;
    // The link of attempt `attempt` while it is under way, else null.
    std::shared_ptr<TControllerLink> AttemptLink(std::uint64_t attempt) const;

    // --- the list of controllers ---

    // Lists an authorised link as `row` (the highest-indexed disconnected
    // row, else a new one) under the link's identity; the row's index.
    int Register(const std::shared_ptr<TControllerLink>& link, Tcontroller row);

    std::vector<Tcontroller> Rows() const;
    std::size_t RowCount() const;
    std::optional<Tcontroller> Row(int row) const;
    // The row of controller `id` (its connected row, else its last one), else -1.
    int RowOf(const TControllerId& id) const;
    std::optional<Tcontroller> EntryOf(const TControllerId& id) const;
    // How current the polled values of controller `id` are at `now`: its
    // link's readout while it is listed connected; once its link has gone,
    // lost or stopped with the age of the values its link left. The one
    // answer every view of a controller's state shows.
    TReadout Readout(const TControllerId& id, std::chrono::steady_clock::time_point now) const;
    // The values shown with it: its link's mirror while listed connected,
    // else what its link held as it went; none for a controller not listed.
    std::optional<TLinkState> StateOf(const TControllerId& id) const;
    // The controller of row `row`; empty for no row.
    TControllerId ControllerOfRow(int row) const;
    // Changes row `row`'s alias and scale; false when there is no such row.
    bool Rename(int row, const std::string& alias, std::int32_t scale);
    // A row made by hand, with no link behind it, at the end of the list;
    // the lists show it like any other. Its index.
    int AppendRow(Tcontroller row);
    // Replaces row `row`'s texts and identity, its link kept; false when
    // there is no such row.
    bool SetRow(int row, Tcontroller entry);

    // The operator's disconnection of row `row`: marked disconnected, its
    // link closed, a log line, the lists renewed.
    void DisconnectController2(int row, const std::string& StrMessage);
    // The same without the log line or the notice, for an attempt taken back.
    void Withdraw(int row);
    // Makes everyone who lists controllers rebuild the list.
    void RenewAllControllerLists();

    // Called after a row was disconnected; `lost` when its link was lost
    // rather than disconnected by the operator.
    std::function<void(int row, bool lost)> OnControllerDisconnected;
    // Rebuilds the lists of whoever shows them.
    std::function<void()> OnControllerListsChanged;

    // --- the end ---

    // Closes every link and waits for their threads until `limit` has
    // passed. False when some thread was still running.
    bool CloseAll(std::chrono::milliseconds limit);
    // Lets go of every link; the rows stay for whoever still shows them.
    void DropLinks();
    // Lets go of every link and row.
    void Clear();

private:
    struct TEntry {
        Tcontroller Row;
        std::shared_ptr<TControllerLink> Link;
        // Once the link has gone: why, when its polls were last answered and
        // what they had read.
        struct TGone {
            TReadoutWhy Why = TReadoutWhy::Stopped;
            std::optional<std::chrono::steady_clock::time_point> ReadAt;
            TLinkState State;
        } Gone;
    };
    struct TAttempt {
        std::shared_ptr<TControllerLink> Link;
        TConnectHandlers Handlers;
    };

    // RowOf with FLock held.
    int RowOfLocked(const TControllerId& id) const;
    // What controller `id`'s link left once it has gone, else null; FLock held.
    const TEntry::TGone* GoneLocked(const TControllerId& id, int row) const;
    // Row `row`, or null when there is none; FLock held.
    TEntry* EntryAt(int row);
    const TEntry* EntryAt(int row) const;
    void Keep(const std::shared_ptr<TControllerLink>& link);
    void Ended(const std::shared_ptr<TControllerLink>& link, const std::string& lostWhy);
    void Disconnect(int row, const std::string& StrMessage, bool lost, bool quiet);
    // Keeps what the row's link knew of its values as it goes; FLock held.
    static void KeepReadout(TEntry& entry, bool lost);
    void Authorizing(std::uint64_t attempt);
    void Finish(std::uint64_t attempt, TConnectOutcome outcome);

    mutable std::mutex FLock;
    std::vector<TEntry> FRows;
    // What the links of controllers whose rows went to others left.
    std::map<TControllerId, TEntry::TGone> FGone;
    std::vector<std::shared_ptr<TControllerLink>> FLinks;
    std::map<std::uint64_t, TAttempt> FAttempts;
    std::uint64_t FLastAttempt = 0;
    // Posted calls find the manager gone once this has expired.
    std::shared_ptr<const int> FAlive = std::make_shared<const int>(0);
};

// The station's manager, set by its runtime while it exists.
TLinkManager& LinkManager();
void SetLinkManager(TLinkManager* manager);
