/*
 * Holds the station's links, brings each connection attempt to one outcome and keeps the list of
 * controllers. Keep takes a link into FLinks and hooks its end; ConnectLink opens an attempt, the
 * link's callbacks carry it through Authorizing, and Finish hands the link over or drops it.
 * Register ties a link to a row, and Disconnect or Ended marks that row disconnected, saving what
 * the link last knew for Readout and StateOf. FLock guards links, attempts, rows and FGone; links
 * are closed and handlers called outside it, because both may come back here.
 */
#include "link/LinkManager.h"

#include "base/TextNumbers.h"
#include "core/UiThread.h"
#include "link/Deadline.h"
#include "link/EthernetConnection.h"
#include "link/Log.h"
#include "link/USBConnection.h"
#include "protocol/LogStatus.h"
#include "protocol/PasswordBlock.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <utility>

namespace {

// Not owned: whoever sets the manager must set null before destroying it, as the destructor does
// not do so.
std::atomic<TLinkManager*> CurrentManager{nullptr};

} // namespace

TLinkManager& LinkManager() {
    TLinkManager* manager = CurrentManager.load();
    if (!manager)
        throw std::logic_error("no link manager: the station's runtime makes it");
    return *manager;
}

void SetLinkManager(TLinkManager* manager) {
    CurrentManager.store(manager);
}

TLinkManager::TLinkManager() = default;

TLinkManager::~TLinkManager() {
    Clear();
}

// --- links ---

void TLinkManager::Keep(const std::shared_ptr<TControllerLink>& link) {
    {
        std::lock_guard guard(FLock);
        // One link passes here several times (when made, when connecting, when registered), but
        // its end must be hooked only once.
        if (std::find(FLinks.begin(), FLinks.end(), link) != FLinks.end())
            return;
        FLinks.push_back(link);
    }
    // The link may outlive the manager. The weak pointer to FAlive tells the hook so, and it then
    // leaves `this` alone.
    link->OnEnd([this, alive = std::weak_ptr<const int>(FAlive)](
                    const std::shared_ptr<TControllerLink>& ended, const std::string& lostWhy) {
        if (!alive.expired())
            Ended(ended, lostWhy);
    });
}

std::shared_ptr<TEthernetConnection> TLinkManager::MakeEthernetLink(const TLan_Parameters& lan,
                                                                    std::string_view password) {
    auto link = TEthernetConnection::Create(lan, password);
    Keep(link);
    return link;
}

std::shared_ptr<TUSBConnection> TLinkManager::MakeUSBLink(int comNumber, std::string_view password,
                                                          const TPortNumbering* numbering) {
    auto link = TUSBConnection::Create(comNumber, password, numbering);
    Keep(link);
    return link;
}

void TLinkManager::Adopt(const std::shared_ptr<TControllerLink>& link) {
    Keep(link);
}

void TLinkManager::Drop(const std::shared_ptr<TControllerLink>& link) {
    if (!link)
        return;
    link->DoCloseSocket();
    // A running thread is kept until its end is told, so that CloseAll waits for it.
    if (link->Started())
        return;
    // Without a running thread no end will be told, so the link is taken out here; for the others
    // Ended does it.
    std::lock_guard guard(FLock);
    std::erase(FLinks, link);
}

std::vector<std::shared_ptr<TControllerLink>> TLinkManager::Links() const {
    std::lock_guard guard(FLock);
    return FLinks;
}

std::shared_ptr<TControllerLink> TLinkManager::Find(const TControllerId& id) const {
    if (id.Empty())
        return nullptr;
    std::lock_guard guard(FLock);
    // Rows are searched, not FLinks, so a link still connecting and not yet registered is not
    // found.
    for (const TEntry& entry : FRows)
        if (entry.Row.Id == id && entry.Row.ConType != ConTypeDisconnected && entry.Link)
            return entry.Link;
    return nullptr;
}

std::shared_ptr<TEthernetConnection>
TLinkManager::EthernetLinkTo(const TLan_Parameters& lan) const {
    std::lock_guard guard(FLock);
    for (const auto& link : FLinks) {
        // A closed link stays in FLinks until its thread has ended. It is passed over, so the same
        // address can be connected anew meanwhile.
        if (link->ConType() != ConTypeEthernet || link->Terminated())
            continue;
        auto ethernet = std::static_pointer_cast<TEthernetConnection>(link);
        bool same = ethernet->Port() == lan.port;
        for (int i = 0; same && i < 4; ++i)
            same = ethernet->GetIPNumber(i) == lan.ip[static_cast<std::size_t>(i)];
        if (same)
            return ethernet;
    }
    return nullptr;
}

std::shared_ptr<TUSBConnection> TLinkManager::USBLinkTo(int comNumber) const {
    std::lock_guard guard(FLock);
    for (const auto& link : FLinks) {
        // The type check also justifies the static cast below.
        if (link->ConType() != ConTypeUSB || link->Terminated())
            continue;
        auto usb = std::static_pointer_cast<TUSBConnection>(link);
        if (usb->ComPortObj().ComNumber() == comNumber)
            return usb;
    }
    return nullptr;
}

std::size_t TLinkManager::LinkCount() const {
    std::lock_guard guard(FLock);
    return FLinks.size();
}

std::shared_ptr<TControllerLink> TLinkManager::LinkOfRow(int row) const {
    std::lock_guard guard(FLock);
    const TEntry* entry = EntryAt(row);
    // Null as well for a row out of range and for one added by AppendRow, which has no link.
    return entry && entry->Row.ConType != ConTypeDisconnected ? entry->Link : nullptr;
}

// The caller must hold FLock for as long as it uses the pointer, which leads into FRows.
TLinkManager::TEntry* TLinkManager::EntryAt(int row) {
    return row >= 0 && static_cast<std::size_t>(row) < FRows.size()
               ? &FRows[static_cast<std::size_t>(row)]
               : nullptr;
}

const TLinkManager::TEntry* TLinkManager::EntryAt(int row) const {
    // Casting const away is sound here because the other overload only reads.
    return const_cast<TLinkManager*>(this)->EntryAt(row);
}

// --- connecting ---

std::uint64_t TLinkManager::Connect(const TConnectTarget& target, TConnectHandlers handlers) {
    std::shared_ptr<TControllerLink> link;
    if (target.Kind == ConTypeEthernet) {
        link = MakeEthernetLink(target.Lan, target.Password);
    } else {
        // Every kind other than Ethernet is taken as USB.
        auto usb = MakeUSBLink(target.ComNumber, target.Password, target.Numbering);
        TComPort& port = usb->ComPortObj();
        // If the link has an error or the port does not open, the line settings are skipped, but
        // the link still goes to ConnectLink so that the attempt has a number and an outcome.
        if (usb->LastError() == 0 && port.Open()) {
            port.SetReadActive(true);
            port.SetByteSize(target.Line.ByteSize);
            port.SetStopbits(target.Line.StopBits);
            port.SetParity(target.Line.Parity);
            port.SetBaudRate(target.Line.BaudRate);
            port.ComPortSettings = target.Line.SettingsText;
        }
        link = usb;
    }
    return ConnectLink(link, std::move(handlers));
}

std::uint64_t TLinkManager::ConnectLink(const std::shared_ptr<TControllerLink>& link,
                                        TConnectHandlers handlers) {
    Keep(link);
    std::uint64_t attempt = 0;
    {
        std::lock_guard guard(FLock);
        // The attempt is stored before SocketConnect is called, since the callback finds its link
        // and handlers by this number.
        attempt = ++FLastAttempt;
        FAttempts[attempt] = TAttempt{link, std::move(handlers)};
    }
    // Here Done runs before the number is returned: the caller receives an attempt that is already
    // over, and Connecting() says false for it.
    if (link->LastError() != 0) {
        TConnectOutcome outcome;
        outcome.End = TConnectEnd::ConnectionError;
        outcome.Error = link->LastError();
        Finish(attempt, std::move(outcome));
        return attempt;
    }
    // The callback holds the attempt's number, not its link or handlers, so after an Abort it
    // finds nothing and does nothing.
    link->SocketConnect([this, attempt, alive = std::weak_ptr<const int>(FAlive)](bool connected) {
        if (alive.expired())
            return;
        if (connected) {
            Authorizing(attempt);
            return;
        }
        TConnectOutcome outcome;
        outcome.End = TConnectEnd::ConnectionError;
        if (const auto link = AttemptLink(attempt))
            outcome.Error = link->LastError();
        Finish(attempt, std::move(outcome));
    });
    return attempt;
}

std::shared_ptr<TControllerLink> TLinkManager::AttemptLink(std::uint64_t attempt) const {
    std::lock_guard guard(FLock);
    const auto found = FAttempts.find(attempt);
    return found == FAttempts.end() ? nullptr : found->second.Link;
}

bool TLinkManager::Connecting(std::uint64_t attempt) const {
    std::lock_guard guard(FLock);
    return FAttempts.count(attempt) != 0;
}

void TLinkManager::Authorizing(std::uint64_t attempt) {
    std::shared_ptr<TControllerLink> link;
    std::function<void(TControllerLink&)> connected;
    {
        // Link and handler are copied out so that Connected runs without the lock; it may call
        // Abort, which takes the lock itself.
        std::lock_guard guard(FLock);
        const auto found = FAttempts.find(attempt);
        if (found == FAttempts.end())
            return;
        link = found->second.Link;
        connected = found->second.Handlers.Connected;
    }
    // ConnectLink also accepts USB links that did not come through Connect, so reading is switched
    // on here too.
    if (link->ConType() == ConTypeUSB)
        std::static_pointer_cast<TUSBConnection>(link)->ComPortObj().SetReadActive(true);
    if (connected)
        connected(*link);
    if (!Connecting(attempt))
        return; // the caller took the attempt back meanwhile
    const auto verdict = [this, attempt,
                          alive = std::weak_ptr<const int>(FAlive)](const TRequestOutcome& answer) {
        if (alive.expired())
            return;
        TConnectOutcome outcome;
        if (answer.Code == OK_ACCESS) {
            outcome.End = TConnectEnd::Authorized;
        } else if (answer.Code == ERROR_ACCESS) {
            outcome.End = TConnectEnd::AccessNotAllowed;
        } else {
            // Any code but the two access verdicts counts as no answer; only the timeout code also
            // selects a text.
            outcome.End = TConnectEnd::NoAnswer;
            if (answer.Code == ERROR_ACCESS_TIMEOUT)
                outcome.TextNumber = TextAccessTimeout;
        }
        Finish(attempt, std::move(outcome));
    };
    try {
        link->SocketAuthorize(verdict);
    } catch (const EPasswordConversionError&) {
        // A password that cannot be converted ends the attempt just as a refusal by the controller
        // would.
        TConnectOutcome outcome;
        outcome.End = TConnectEnd::AccessNotAllowed;
        Finish(attempt, std::move(outcome));
    }
}

// Done is called with Aborted before this returns. For an attempt already over nothing happens.
void TLinkManager::Abort(std::uint64_t attempt) {
    TConnectOutcome outcome;
    outcome.End = TConnectEnd::Aborted;
    Finish(attempt, std::move(outcome));
}

void TLinkManager::Finish(std::uint64_t attempt, TConnectOutcome outcome) {
    TAttempt ended;
    {
        std::lock_guard guard(FLock);
        // Finding and erasing under one lock makes the first outcome the only one. The connect
        // callback, the verdict, Abort and Ended may compete, and the later ones find no attempt
        // and return.
        const auto found = FAttempts.find(attempt);
        if (found == FAttempts.end())
            return;
        ended = std::move(found->second);
        FAttempts.erase(found);
    }
    // Only an authorized attempt passes its link on. In the other cases the link is dropped before
    // Done runs, so the handler gets no link that is being closed.
    if (outcome.End == TConnectEnd::Authorized)
        outcome.Link = ended.Link;
    else
        Drop(ended.Link);
    if (ended.Handlers.Done)
        ended.Handlers.Done(outcome);
}

// --- the list of controllers ---

int TLinkManager::Register(const std::shared_ptr<TControllerLink>& link, Tcontroller row) {
    Keep(link);
    row.Id = link->Identity();
    std::lock_guard guard(FLock);
    // The controller is back in the list, so what its earlier link left is out of date.
    FGone.erase(row.Id);
    // The last disconnected row is used again and the other rows keep their numbers. With rows 0
    // and 2 disconnected and 1 connected, the link goes into row 2; a new row is added only when
    // none is disconnected.
    for (std::size_t i = FRows.size(); i-- > 0;) {
        if (FRows[i].Row.ConType == ConTypeDisconnected) {
            // Whoever still shows the row's last controller keeps what its link left.
            if (!FRows[i].Row.Id.Empty() && FRows[i].Row.Id != row.Id)
                FGone[FRows[i].Row.Id] = FRows[i].Gone;
            FRows[i] = TEntry{std::move(row), link, {}};
            return static_cast<int>(i);
        }
    }
    FRows.push_back(TEntry{std::move(row), link, {}});
    return static_cast<int>(FRows.size() - 1);
}

std::vector<Tcontroller> TLinkManager::Rows() const {
    std::lock_guard guard(FLock);
    std::vector<Tcontroller> rows;
    rows.reserve(FRows.size());
    for (const TEntry& entry : FRows)
        rows.push_back(entry.Row);
    return rows;
}

std::size_t TLinkManager::RowCount() const {
    std::lock_guard guard(FLock);
    return FRows.size();
}

std::optional<Tcontroller> TLinkManager::Row(int row) const {
    std::lock_guard guard(FLock);
    const TEntry* entry = EntryAt(row);
    return entry ? std::optional(entry->Row) : std::nullopt;
}

int TLinkManager::RowOf(const TControllerId& id) const {
    std::lock_guard guard(FLock);
    return RowOfLocked(id);
}

int TLinkManager::RowOfLocked(const TControllerId& id) const {
    if (id.Empty())
        return -1;
    // A controller connected again may have left a disconnected row of its
    // own behind: the connected row is the one that counts.
    int found = -1;
    for (std::size_t i = 0; i < FRows.size(); ++i)
        if (FRows[i].Row.Id == id) {
            if (FRows[i].Row.ConType != ConTypeDisconnected)
                return static_cast<int>(i);
            // No return yet, as a connected row may follow; among disconnected rows the last one
            // counts.
            found = static_cast<int>(i);
        }
    return found;
}

std::optional<Tcontroller> TLinkManager::EntryOf(const TControllerId& id) const {
    // An unknown controller gives row -1, which Row answers with nothing.
    return Row(RowOf(id));
}

TReadout TLinkManager::Readout(const TControllerId& id,
                               std::chrono::steady_clock::time_point now) const {
    std::shared_ptr<TControllerLink> link;
    TReadout readout;
    {
        std::lock_guard guard(FLock);
        const int row = RowOfLocked(id);
        // What a gone link left is answered under the lock, because the pointer leads into FRows
        // or FGone.
        if (const TEntry::TGone* gone = GoneLocked(id, row)) {
            readout.Why = gone->Why;
            readout.Known = gone->ReadAt.has_value();
            if (readout.Known)
                readout.Age =
                    std::chrono::duration_cast<std::chrono::milliseconds>(now - *gone->ReadAt);
            return readout;
        }
        if (row < 0)
            return readout;
        // The copied pointer keeps the link alive once the lock is released, even if the row is
        // disconnected meanwhile. It is not null, since GoneLocked takes a row without a link as
        // gone.
        link = FRows[static_cast<std::size_t>(row)].Link;
    }
    return link->Readout(now);
}

std::optional<TLinkState> TLinkManager::StateOf(const TControllerId& id) const {
    std::shared_ptr<TControllerLink> link;
    {
        std::lock_guard guard(FLock);
        const int row = RowOfLocked(id);
        if (const TEntry::TGone* gone = GoneLocked(id, row))
            return gone->State;
        // Neither a row nor anything kept: this controller is unknown here, which differs from a
        // disconnected one.
        if (row < 0)
            return std::nullopt;
        link = FRows[static_cast<std::size_t>(row)].Link;
    }
    return link->State();
}

const TLinkManager::TEntry::TGone* TLinkManager::GoneLocked(const TControllerId& id,
                                                            int row) const {
    // Without a row, the controller may have lost it to another one in Register, which then moved
    // its remains to FGone.
    if (row < 0) {
        const auto kept = FGone.find(id);
        return kept == FGone.end() ? nullptr : &kept->second;
    }
    const TEntry& entry = FRows[static_cast<std::size_t>(row)];
    // A row marked connected but holding no link counts as gone too, so a null answer for a valid
    // row promises a link.
    return entry.Row.ConType == ConTypeDisconnected || !entry.Link ? &entry.Gone : nullptr;
}

void TLinkManager::KeepReadout(TEntry& entry, bool lost) {
    entry.Gone.Why = lost ? TReadoutWhy::Lost : TReadoutWhy::Stopped;
    entry.Gone.ReadAt.reset();
    if (!entry.Link)
        return;
    entry.Gone.State = entry.Link->State();
    // The link may still call itself connected at this moment, but the row is about to be marked
    // disconnected.
    entry.Gone.State.Connected = false;
    const auto now = std::chrono::steady_clock::now();
    const TReadout readout = entry.Link->Readout(now);
    // The age is kept as a point in time so that it goes on growing: a value 300 ms old at 10.0 s
    // is stored as 9.7 s, and Readout at 12.0 s gives 2300 ms.
    if (readout.Known)
        entry.Gone.ReadAt = now - readout.Age;
}

TControllerId TLinkManager::ControllerOfRow(int row) const {
    const std::optional<Tcontroller> entry = Row(row);
    return entry ? entry->Id : TControllerId{};
}

bool TLinkManager::Rename(int row, const std::string& alias, std::int32_t scale) {
    std::lock_guard guard(FLock);
    TEntry* entry = EntryAt(row);
    if (!entry)
        return false;
    entry->Row.alias = alias;
    entry->Row.scale = scale;
    return true;
}

// Unlike Register, this takes over no disconnected row and leaves the new one without a link.
int TLinkManager::AppendRow(Tcontroller row) {
    std::lock_guard guard(FLock);
    FRows.push_back(TEntry{std::move(row), nullptr, {}});
    return static_cast<int>(FRows.size() - 1);
}

bool TLinkManager::SetRow(int row, Tcontroller entry) {
    std::lock_guard guard(FLock);
    TEntry* listed = EntryAt(row);
    if (!listed)
        return false;
    // Only the row's data is replaced; the entry's link and its kept readout stay as they were.
    listed->Row = std::move(entry);
    return true;
}

void TLinkManager::DisconnectController2(int row, const std::string& StrMessage) {
    Disconnect(row, StrMessage, false, false);
}

// Quiet: no log line and no OnControllerDisconnected, though the lists are still renewed.
void TLinkManager::Withdraw(int row) {
    Disconnect(row, {}, false, true);
}

void TLinkManager::Disconnect(int row, const std::string& StrMessage, bool lost, bool quiet) {
    Tcontroller before;
    std::shared_ptr<TControllerLink> link;
    {
        std::lock_guard guard(FLock);
        TEntry* entry = EntryAt(row);
        if (!entry)
            return;
        before = entry->Row;
        // This must come before the link is taken from the entry, because it asks the link for its
        // last state.
        KeepReadout(*entry, lost);
        entry->Row.ConType = ConTypeDisconnected;
        // With the link out of the row, Ended finds no row for it later, so the same disconnection
        // is not told twice.
        link = std::exchange(entry->Link, nullptr);
    }
    // Closed outside the lock: the link's end comes back here.
    Drop(link);
    if (!quiet) {
        try {
            // A lost controller is a failure the operator must find among the errors.
            AddLogText2(before.alias, "disconnected " + StrMessage,
                        lost ? LogStatusError : LogStatusNormal);
        } catch (...) {
            // A log that cannot take the line must not stop the disconnection.
        }
    }
    RenewAllControllerLists();
    if (!quiet && OnControllerDisconnected)
        OnControllerDisconnected(row, lost);
}

void TLinkManager::RenewAllControllerLists() {
    if (OnControllerListsChanged)
        OnControllerListsChanged();
}

// --- the end ---

void TLinkManager::Ended(const std::shared_ptr<TControllerLink>& link, const std::string& lostWhy) {
    std::optional<std::uint64_t> attempt;
    int row = -1;
    {
        // Attempt and row are looked up by the link itself. Row stays -1 if the link was never
        // registered or Disconnect has already released it.
        std::lock_guard guard(FLock);
        for (const auto& [number, under] : FAttempts)
            if (under.Link == link)
                attempt = number;
        for (std::size_t i = 0; i < FRows.size(); ++i)
            if (FRows[i].Link == link && FRows[i].Row.ConType != ConTypeDisconnected)
                row = static_cast<int>(i);
    }
    if (attempt) {
        // The link ended before its verdict: nothing answered.
        TConnectOutcome outcome;
        outcome.End = TConnectEnd::NoAnswer;
        Finish(*attempt, std::move(outcome));
    }
    {
        std::lock_guard guard(FLock);
        // Drop leaves a running link in the list, so this is where it goes once its thread has
        // ended.
        std::erase(FLinks, link);
    }
    // A reason means the controller was lost: it is logged as an error and
    // OnControllerDisconnected is told.
    if (row >= 0 && !lostWhy.empty()) {
        Disconnect(row, lostWhy, true, false);
        return;
    }
    // An end without a reason is an ordinary stop: the row is marked without a log line or
    // OnControllerDisconnected.
    if (row >= 0) {
        std::lock_guard guard(FLock);
        TEntry& entry = FRows[static_cast<std::size_t>(row)];
        KeepReadout(entry, false);
        entry.Row.ConType = ConTypeDisconnected;
        entry.Link.reset();
    }
    RenewAllControllerLists();
}

bool TLinkManager::CloseAll(std::chrono::milliseconds limit) {
    std::vector<std::shared_ptr<TControllerLink>> links;
    {
        std::lock_guard guard(FLock);
        // A copy, because Ended removes links from FLinks while this loop closes and waits.
        links = FLinks;
    }
    // All links are told to stop before any is waited for, so their threads wind down side by
    // side.
    for (const auto& link : links)
        link->DoCloseSocket();
    // One limit serves all links: of 5000 ms, if the first takes 3000, the second has 2000 left.
    const TDeadline deadline(limit);
    bool allEnded = true;
    // WaitFinished stands before allEnded in the condition, so each started link is still waited
    // for after an earlier one ran out of time.
    for (const auto& link : links)
        if (link->Started())
            allEnded = link->WaitFinished(deadline.Remaining()) && allEnded;
    return allEnded;
}

void TLinkManager::DropLinks() {
    std::vector<std::shared_ptr<TControllerLink>> links;
    std::map<std::uint64_t, TAttempt> attempts;
    {
        std::lock_guard guard(FLock);
        links.swap(FLinks);
        // Attempts still open are discarded without their Done handlers being called.
        attempts.swap(FAttempts);
        // The rows stay listed; having no link, they answer Readout and StateOf from what was
        // kept.
        for (TEntry& entry : FRows)
            entry.Link.reset();
    }
    // Released outside the lock: a link's last reference may go here.
}

// Lets go of the links without closing them or waiting for their threads; CloseAll does both and
// belongs before it.
void TLinkManager::Clear() {
    DropLinks();
    std::lock_guard guard(FLock);
    FRows.clear();
    FGone.clear();
}
