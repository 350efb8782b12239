// Long operations, toolkit-neutral: the connection tests, service control from pages and the
// viewers' scans and deletes run their blocking work on a worker thread while the dialog's thread
// keeps painting and firing timers, lets no operator input reach a window, and shows the boxes the
// work raises. Also the outcome of a connection test and the box that reports it.
#pragma once

#include <functional>
#include <string>

#include "platform/ui/message_box.h"

namespace platform {

// Runs `work` on a worker thread and returns its result (an exception it throws is thrown here).
// Meanwhile the calling thread shows the wait cursor and runs a local event loop in which windows
// paint and form timers fire, but mouse and keyboard input to the windows already open is dropped
// (not deferred: a click queued during the operation never arrives). Every message box the work
// shows, and every wait cursor it makes, is carried to the calling thread and handled there in
// the order of the calls; a box is shown with the wait cursor taken away, and the work waits for
// its answer. The work must not touch forms or their controls nor run dialogs; RunOnUiThread
// carries anything else that must happen on the calling thread.
//
// Without a windowing backend (command-line runs, logic tests) the work runs at once on the
// calling thread under a wait cursor. From inside a running work, a nested call runs in place.
int RunLongOperation(Form* owner, std::function<int()> work);

// Runs `fn` on the thread that started the long operation this thread works for, and waits for it
// to finish. Anywhere else (that thread itself, threads outside a long operation) it runs at once.
void RunOnUiThread(const std::function<void()>& fn);

// ---- The outcome of a connection test ----------------------------------------------------------

// What a test's logic hands back to its dialog: the first failure, or success.
struct TestOutcome {
    bool ok = false;
    std::string message{};     // the success text, or the failure text as the box shows it
    int focus = 0;             // the control a failure puts the focus on (0: none)
    bool offerSave = false;    // the failure's box is the "Save connection?" question
    std::string transcript{};  // the exchange as recorded, passwords masked; "" when none
};

// Shows the outcome's box, its transcript as the box's details: success with the information
// icon; a failure with the error icon, as a Yes/No question with No as default when it offers to
// save, else with OK. Returns the answer.
int ShowTestOutcome(Form* owner, const TestOutcome& outcome);

// ---- Backend -----------------------------------------------------------------------------------

struct LongOperationBackend {
    int (*run)(void* ctx, Form* owner, const std::function<int()>& work);
    void* ctx;
};
// Installs the backend (null removes it). The caller keeps `backend` alive while installed.
void SetLongOperationBackend(const LongOperationBackend* backend);

// How a worker's calls reach the thread that started it: `call` runs `fn` there and returns when
// it has finished. The backend sets the relay of its worker thread for the work's duration;
// message boxes, wait cursors and RunOnUiThread go through it.
struct UiRelay {
    void (*call)(void* ctx, const std::function<void()>& fn);
    void* ctx;
};
void SetThreadUiRelay(const UiRelay* relay);  // this thread's relay; null removes it
const UiRelay* ThreadUiRelay();

}  // namespace platform
