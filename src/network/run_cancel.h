// SPDX-License-Identifier: MIT
// Stopping a run from outside: a front end (a signal handler of the command line, a Cancel button
// of the window) requests it, the run notices at its next feature or record and unwinds with
// ERunCancelled, which the output staging treats as any failure (the output folder is left as it
// was).
#pragma once

#include <atomic>
#include <stdexcept>

namespace hexmoor
{
// The run stopped because it was asked to; no file is at fault.
class ERunCancelled : public std::runtime_error
{
public:
    ERunCancelled() : std::runtime_error("The run was cancelled") {}
};

// A request to stop one run. Cancel() may be called from any thread and from a signal handler
// (a lock-free atomic store, nothing else); the run polls Requested() with a relaxed load, cheap
// enough for every feature.
class TCancelToken
{
public:
    void Cancel() noexcept { FRequested.store(true, std::memory_order_relaxed); }
    bool Requested() const noexcept { return FRequested.load(std::memory_order_relaxed); }
    // Throws ERunCancelled once the run has been asked to stop.
    void ThrowIfRequested() const
    {
        if (Requested())
            throw ERunCancelled();
    }

private:
    static_assert(std::atomic<bool>::is_always_lock_free,
                  "a signal handler may only touch lock-free atomics");
    std::atomic<bool> FRequested{false};
};

// ThrowIfRequested on Cancel when there is one (runs without a token cannot be stopped).
inline void ThrowIfCancelled(const TCancelToken* Cancel)
{
    if (Cancel != nullptr)
        Cancel->ThrowIfRequested();
}
} // namespace hexmoor
