#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

// A growable array shared by the UI thread and the link threads. Every access
// takes the registry's own lock; callers get copies, never references into the
// array, so an entry can change under nobody's feet. Indices stay stable: the
// array only grows.
template <typename T> class TRegistry {
public:
    std::size_t size() const {
        std::lock_guard guard(FLock);
        return FItems.size();
    }

    bool empty() const { return size() == 0; }

    // A copy of entry i; nothing when i is not an index of the array.
    std::optional<T> Get(std::size_t i) const {
        std::lock_guard guard(FLock);
        if (i >= FItems.size())
            return std::nullopt;
        return FItems[i];
    }

    // Replaces entry i; false when i is not an index of the array.
    bool Set(std::size_t i, T value) {
        std::lock_guard guard(FLock);
        if (i >= FItems.size())
            return false;
        FItems[i] = std::move(value);
        return true;
    }

    // Appends an entry and gives its index.
    std::size_t Append(T value) {
        std::lock_guard guard(FLock);
        FItems.push_back(std::move(value));
        return FItems.size() - 1;
    }

    std::vector<T> Snapshot() const {
        std::lock_guard guard(FLock);
        return FItems;
    }

    // Runs fn(items) under the lock, for a read-modify-write that must not be
    // interleaved. fn must not call back into this registry.
    template <typename Fn> decltype(auto) With(Fn&& fn) {
        std::lock_guard guard(FLock);
        return std::forward<Fn>(fn)(FItems);
    }

    void Clear() {
        std::lock_guard guard(FLock);
        FItems.clear();
    }

private:
    mutable std::mutex FLock;
    std::vector<T> FItems;
};

// A registry of link objects: an empty slot holds a null pointer.
template <typename L> class TLinkRegistry : public TRegistry<std::shared_ptr<L>> {
public:
    // The slot a new link takes: slot 0 of an empty registry, else the
    // highest-numbered empty slot, else a new slot at the end. The slot is
    // only chosen here; the caller fills it with Set.
    std::size_t FreeSlot() {
        return this->With([](std::vector<std::shared_ptr<L>>& items) {
            for (std::size_t i = items.size(); i-- > 0;)
                if (!items[i])
                    return i;
            items.emplace_back();
            return items.size() - 1;
        });
    }

    // Empties slot i only while it still holds `link`, so a link that ends
    // late never clears a slot that was given to its successor.
    bool ClearSlotIf(std::size_t i, const L* link) {
        return this->With([&](std::vector<std::shared_ptr<L>>& items) {
            if (i >= items.size() || items[i].get() != link)
                return false;
            items[i].reset();
            return true;
        });
    }
};
