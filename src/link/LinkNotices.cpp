/*
 * Keeps the notice handlers in subscription order and calls them one after another. FLock covers
 * the list and the token counter but is released before a handler runs, so a handler can subscribe
 * or unsubscribe without a deadlock. Deliver therefore works from a copy of the tokens, and Find
 * fetches each handler again just before its call.
 */
#include "link/LinkNotices.h"

#include <algorithm>

std::uint64_t TLinkNotices::Subscribe(THandler handler) {
    std::lock_guard guard(FLock);
    // Incremented before use, so the first token is 1 and 0 stays free to mean "no subscription"
    // in TNoticeSubscription.
    FSubscribers.push_back({++FLastToken, std::make_shared<THandler>(std::move(handler))});
    return FLastToken;
}

void TLinkNotices::Unsubscribe(std::uint64_t token) {
    std::lock_guard guard(FLock);
    std::erase_if(FSubscribers, [token](const TSubscriber& s) { return s.Token == token; });
}

std::shared_ptr<TLinkNotices::THandler> TLinkNotices::Find(std::uint64_t token) const {
    std::lock_guard guard(FLock);
    const auto it = std::find_if(FSubscribers.begin(), FSubscribers.end(),
                                 [token](const TSubscriber& s) { return s.Token == token; });
    // The caller shares ownership, so a handler that unsubscribes itself is not destroyed in the
    // middle of its own call.
    return it == FSubscribers.end() ? nullptr : it->Handler;
}

void TLinkNotices::Deliver(const TLinkNotice& notice) {
    // A handler added during this delivery is not in the copy and first hears the next notice.
    std::vector<std::uint64_t> tokens;
    {
        std::lock_guard guard(FLock);
        for (const TSubscriber& s : FSubscribers)
            tokens.push_back(s.Token);
    }
    // Looked up again before each call: an earlier subscriber may have ended a later one.
    for (std::uint64_t token : tokens)
        if (const auto handler = Find(token))
            (*handler)(notice);
}

TLinkNotices& LinkNotices() {
    static TLinkNotices* const notices = new TLinkNotices;
    return *notices;
}
