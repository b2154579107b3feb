/*
 * Decides whether edited LAN fields may go to the chosen controller, and queues the write or a
 * read on its link. Plan sends nothing and has to come before Set, because Set does not check the
 * fields again. Set and Get share one wait: each begins it after queuing its request and refuses
 * while it runs, until WaitOver ends it.
 */
#include "admin/ChangeLanFlow.h"

#include "admin/Unreachable.h"
#include "base/Lang.h"
#include "link/EthernetConnection.h"

TChangeLanFlow::TPlan TChangeLanFlow::Plan(const TLanFieldTexts& fields,
                                           std::uint16_t globalPort) const {
    if (auto unreachable = UnreachableText(FController))
        return {TPlan::TStep::Refused, std::move(*unreachable), {}, {}};
    if (const auto problem = LanFieldsProblem(fields))
        return {TPlan::TStep::Refused, Lang.GetLangAddF(*problem), {}, {}};
    // A copy, because BuildLanArray normalises in place and the comparison below needs the values
    // Set would send.
    TLanFieldTexts sent = fields;
    const TLan_Parameters lan = FromLanArray(BuildLanArray(sent, globalPort));
    // Over the serial port the station does not go through the address.
    const auto ethernet = std::dynamic_pointer_cast<TEthernetConnection>(FController.Link());
    if (!ethernet)
        return {TPlan::TStep::Send, {}, {}, {}};
    const std::string from = ethernet->IPText() + ":" + std::to_string(ethernet->Port());
    const std::string to = FormatAddressText(lan.ip) + ":" + std::to_string(lan.port);
    if (from == to)
        return {TPlan::TStep::Send, {}, {}, {}};
    return {TPlan::TStep::Confirm, {}, from, to};
}

std::string TChangeLanFlow::Alias() const {
    const auto entry = FController.Entry();
    return entry ? entry->alias : std::string();
}

bool TChangeLanFlow::Set(TLanFieldTexts& fields, std::uint16_t globalPort,
                         TRequestCompletion done) {
    if (Waiting() || FController.Row() < 0)
        return false;
    const TLanArray block = BuildLanArray(fields, globalPort);
    auto link = FController.Link();
    if (!link)
        return false;
    link->SetLanParameters(block, std::move(done));
    FWait.Begin();
    return true;
}

bool TChangeLanFlow::Get(TRequestCompletion done) {
    if (Waiting())
        return false;
    auto link = FController.Link();
    if (!link)
        return false;
    // Remembered, so that a link which was not polling before is not made to poll when the wait
    // ends.
    const bool polling = link->AskedStatus;
    link->AskedStatus = false;
    link->GetLanParameters(std::move(done));
    // Held weakly, so the wait does not keep a dropped link alive; there is then nothing to give
    // back.
    FWait.Begin([weak = std::weak_ptr<TControllerLink>(link), polling] {
        auto held = weak.lock();
        if (!held)
            return;
        held->AskedStatus = polling;
        // The answer may have come while the flag was off and left the link
        // idle; it starts polling again instead of waiting for the next request.
        if (polling && held->SocketAction() == SocketActionWait)
            held->SetSocketAction(SocketActionGetState);
    });
    return true;
}

int TChangeLanFlow::ResultText(std::uint8_t code) {
    return code == OK ? 155 : 156;
}
