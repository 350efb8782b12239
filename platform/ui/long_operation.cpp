// Dispatch of long operations to the windowing backend, the worker thread's relay, and the box
// that reports a connection test.
#include "platform/ui/long_operation.h"

#include <atomic>

#include "platform/ui/wait_cursor.h"

namespace platform {
namespace {

std::atomic<const LongOperationBackend*> g_backend{nullptr};
thread_local const UiRelay* t_relay = nullptr;

}  // namespace

void SetLongOperationBackend(const LongOperationBackend* backend) {
    g_backend.store(backend);
}

void SetThreadUiRelay(const UiRelay* relay) {
    t_relay = relay;
}

const UiRelay* ThreadUiRelay() {
    return t_relay;
}

int RunLongOperation(Form* owner, std::function<int()> work) {
    const LongOperationBackend* b = g_backend.load();
    if (b && !t_relay) {
        return b->run(b->ctx, owner, work);
    }
    // No windows to keep alive, or already on a worker whose thread keeps them alive.
    WaitCursor cursor;
    return work();
}

void RunOnUiThread(const std::function<void()>& fn) {
    if (const UiRelay* relay = t_relay) {
        relay->call(relay->ctx, fn);
    } else {
        fn();
    }
}

int ShowTestOutcome(Form* owner, const TestOutcome& outcome) {
    MessageBoxRequest r;
    r.owner = owner;
    r.text = outcome.message;
    r.details = outcome.transcript;
    r.foreground = owner == nullptr;
    if (outcome.ok) {
        r.icon = MbIcon::Information;
    } else {
        r.icon = MbIcon::Error;
        if (outcome.offerSave) {
            r.buttons = MbButtons::YesNo;
            r.defaultButton = 1;  // No
        }
    }
    return ShowMessageBox(r);
}

}  // namespace platform
