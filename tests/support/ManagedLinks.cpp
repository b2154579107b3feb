/*
 * Lets a test thread use the link manager, whose calls are made on the UI thread, as if connecting
 * were a blocking call. Each public connect function wraps its targets as start functions and
 * hands them to one shared routine, which starts them together, gathers the outcomes by index and
 * aborts the attempts when the time runs out.
 */
#include "support/ManagedLinks.h"

#include "link/ControllerLink.h"

#include <condition_variable>
#include <functional>
#include <mutex>

namespace {

using TStart = std::function<std::uint64_t(TConnectHandlers)>;

std::vector<std::optional<TConnectOutcome>> StartAllAndWait(IUiThread& ui,
                                                            const std::vector<TStart>& targets,
                                                            std::chrono::milliseconds limit) {
    struct TEnds {
        std::mutex Lock;
        std::condition_variable Told;
        std::vector<std::optional<TConnectOutcome>> Outcomes;
        std::size_t Count = 0;
    };
    // Each handler holds a share of this state, because an aborted attempt may still report after
    // this function has returned and its locals are gone.
    const auto ends = std::make_shared<TEnds>();
    // Sized before any start, so a handler can store by index and the results keep the order of
    // the targets, whichever ends first.
    ends->Outcomes.resize(targets.size());
    std::vector<std::uint64_t> attempts(targets.size());
    ui.invoke([&] {
        for (std::size_t i = 0; i < targets.size(); ++i)
            attempts[i] =
                targets[i](TConnectHandlers{{}, [ends, i](const TConnectOutcome& outcome) {
                                                std::lock_guard guard(ends->Lock);
                                                ends->Outcomes[i] = outcome;
                                                ++ends->Count;
                                                ends->Told.notify_all();
                                            }});
    });
    {
        std::unique_lock lock(ends->Lock);
        // Waits for all of them, so a single silent target uses up the whole limit. With no
        // targets the condition holds at once and the result is empty.
        if (ends->Told.wait_for(lock, limit, [&] { return ends->Count == targets.size(); }))
            return ends->Outcomes;
    }
    // Taken back: each handler hears Aborted, which does not count as an outcome here.
    std::vector<std::optional<TConnectOutcome>> told;
    {
        std::lock_guard guard(ends->Lock);
        // The copy must come before the aborts. With three targets and two answers it keeps two
        // outcomes and one empty slot, even though the third handler later stores its Aborted in
        // the shared state.
        told = ends->Outcomes;
    }
    // Every attempt number is passed to Abort, including those that already have an outcome.
    ui.invoke([&] {
        for (const std::uint64_t attempt : attempts)
            LinkManager().Abort(attempt);
    });
    return told;
}

} // namespace

std::vector<std::optional<TConnectOutcome>>
ConnectAllAndWait(IUiThread& ui, const std::vector<TConnectTarget>& targets,
                  std::chrono::milliseconds limit) {
    std::vector<TStart> starts;
    // The target is captured by value, so the start function doesn't depend on the caller's
    // vector.
    for (const TConnectTarget& target : targets)
        starts.push_back([target](TConnectHandlers handlers) {
            return LinkManager().Connect(target, std::move(handlers));
        });
    return StartAllAndWait(ui, starts, limit);
}

std::optional<TConnectOutcome> ConnectAndWait(IUiThread& ui, const TConnectTarget& target,
                                              std::chrono::milliseconds limit) {
    // One target always gives one slot, filled or empty, so front() is valid even after a timeout.
    return ConnectAllAndWait(ui, {target}, limit).front();
}

std::optional<TConnectOutcome> ConnectLinkAndWait(IUiThread& ui,
                                                  const std::shared_ptr<TControllerLink>& link,
                                                  std::chrono::milliseconds limit) {
    return StartAllAndWait(ui, {[link](TConnectHandlers handlers) {
                               return LinkManager().ConnectLink(link, std::move(handlers));
                           }},
                           limit)
        .front();
}

TConnectTarget LoopbackTarget(std::uint16_t port, const std::string& password) {
    TConnectTarget target;
    target.Kind = ConTypeEthernet;
    target.Lan.ip = {127, 0, 0, 1};
    target.Lan.port = port;
    target.Password = password;
    return target;
}

int ListLink(IUiThread& ui, const std::shared_ptr<TControllerLink>& link, std::uint8_t conType,
             bool poll, const std::string& alias) {
    // Filled in on the UI thread by reference, so the value returned below relies on invoke having
    // run the body by then.
    int row = -1;
    ui.invoke([&] {
        Tcontroller entry;
        entry.ConType = conType;
        entry.alias = alias;
        row = LinkManager().Register(link, entry);
    });
    link->AskedStatus = poll;
    link->AskedAllData = false;
    // The polling flag is set before the first action is requested; without polling the link is
    // only listed and no action is set.
    if (poll)
        link->SetSocketAction(SocketActionGetState);
    return row;
}
