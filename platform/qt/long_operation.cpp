// The Qt backend of long operations: the work runs on a std::thread while the windowing thread
// runs a local event loop under the wait cursor and an input block; the worker's boxes, cursor
// changes and RunOnUiThread calls are posted to that loop and run there one by one, the worker
// waiting for each.
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/qt/qt_ui.h"
#include "platform/ui/wait_cursor.h"

namespace platform {
namespace qtui {
namespace {

struct Operation {
    QEventLoop loop;  // lives on the windowing thread: what is posted to it runs there
    std::mutex mutex;
    std::condition_variable answered;
};

// The worker's relay: posts `fn` to the operation's loop and waits until it has run.
void Relay(void* ctx, const std::function<void()>& fn) {
    auto* op = static_cast<Operation*>(ctx);
    bool done = false;
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        &op->loop,
        [op, &fn, &done, &error] {
            try {
                fn();
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard<std::mutex> lock(op->mutex);
            done = true;
            op->answered.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(op->mutex);
    op->answered.wait(lock, [&done] { return done; });
    if (error) {
        std::rethrow_exception(error);
    }
}

int Run(void*, Form*, const std::function<int()>& work) {
    EnsureApplication();
    if (QThread::currentThread() != qApp->thread()) {
        // Not the windowing thread: it has no windows of its own to keep alive.
        WaitCursor cursor;
        return work();
    }
    Operation op;
    InputBlock block;
    WaitCursor cursor;
    const UiRelay relay{&Relay, &op};
    int result = 0;
    std::exception_ptr error;
    // Set by the worker's last post, on this thread: the loop has then taken in, and dropped,
    // the input that came before it, even when the work ended before the loop started.
    bool ended = false;
    std::thread worker([&] {
        SetThreadUiRelay(&relay);
        try {
            result = work();
        } catch (...) {
            error = std::current_exception();
        }
        SetThreadUiRelay(nullptr);
        QMetaObject::invokeMethod(
            &op.loop,
            [&op, &ended] {
                ended = true;
                op.loop.quit();
            },
            Qt::QueuedConnection);
    });
    while (!ended) {
        op.loop.exec();
    }
    // Input the window system delivered meanwhile is taken in, and dropped, before the windows
    // take input again.
    QCoreApplication::processEvents();
    worker.join();
    if (error) {
        std::rethrow_exception(error);
    }
    return result;
}

const LongOperationBackend kBackend{&Run, nullptr};

}  // namespace

const LongOperationBackend& LongOperations() {
    return kBackend;
}

}  // namespace qtui
}  // namespace platform
