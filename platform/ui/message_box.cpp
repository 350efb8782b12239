// Dispatch of message boxes and the wait cursor to the installed windowing backend, and from a
// long operation's worker thread to the thread that started the operation.
#include <atomic>
#include <cstdio>

#include "platform/ui/long_operation.h"
#include "platform/ui/message_box.h"
#include "platform/ui/wait_cursor.h"

namespace platform {
namespace {

std::atomic<const MessageBoxBackend*> g_boxBackend{nullptr};
std::atomic<const WaitCursorBackend*> g_cursorBackend{nullptr};
std::atomic<int> g_cursorDepth{0};
// Wait cursors taken away while a worker's box shows (see ShowWithoutCursors).
std::atomic<int> g_cursorHidden{0};

int DefaultAnswer(const MessageBoxRequest& r) {
    static const int kAnswers[][3] = {{IDOK, IDOK, IDOK},
                                      {IDOK, IDCANCEL, IDCANCEL},
                                      {IDYES, IDNO, IDNO},
                                      {IDYES, IDNO, IDCANCEL}};
    int i = r.defaultButton < 0 || r.defaultButton > 2 ? 0 : r.defaultButton;
    return kAnswers[static_cast<int>(r.buttons)][i];
}

int ShowHere(const MessageBoxRequest& r) {
    if (const MessageBoxBackend* b = g_boxBackend.load()) {
        return b->show(b->ctx, r);
    }
    std::fprintf(stderr, "[%s] %s\n", r.caption.c_str(), r.text.c_str());
    if (!r.details.empty()) {
        std::fprintf(stderr, "%s\n", r.details.c_str());
    }
    return DefaultAnswer(r);
}

// A box a long operation's work raises: the operator answers it with the normal cursor, however
// many wait cursors the operation and its work hold; they come back when it is answered.
int ShowWithoutCursors(const MessageBoxRequest& r) {
    const WaitCursorBackend* b = g_cursorBackend.load();
    const int shown = g_cursorDepth.load() - g_cursorHidden.load();
    g_cursorHidden.fetch_add(shown);
    for (int i = 0; b && i < shown; ++i) {
        b->pop(b->ctx);
    }
    int answer = ShowHere(r);
    for (int i = 0; b && i < shown; ++i) {
        b->push(b->ctx);
    }
    g_cursorHidden.fetch_sub(shown);
    return answer;
}

// The backend's cursor change, made on the operation's thread when this is a worker's.
void ChangeCursor(bool push) {
    const WaitCursorBackend* b = g_cursorBackend.load();
    if (!b) {
        return;
    }
    auto change = [b, push] { push ? b->push(b->ctx) : b->pop(b->ctx); };
    if (const UiRelay* relay = ThreadUiRelay()) {
        relay->call(relay->ctx, change);
    } else {
        change();
    }
}

}  // namespace

int ShowMessageBox(const MessageBoxRequest& request) {
    if (const UiRelay* relay = ThreadUiRelay()) {
        int answer = 0;
        relay->call(relay->ctx, [&] { answer = ShowWithoutCursors(request); });
        return answer;
    }
    return ShowHere(request);
}

int ShowMessageBox(Form* owner, const std::string& text, MbIcon icon, MbButtons buttons) {
    MessageBoxRequest r;
    r.owner = owner;
    r.text = text;
    r.icon = icon;
    r.buttons = buttons;
    r.foreground = owner == nullptr;
    return ShowMessageBox(r);
}

void SetMessageBoxBackend(const MessageBoxBackend* backend) {
    g_boxBackend.store(backend);
}

WaitCursor::WaitCursor() : shown_(true) {
    g_cursorDepth.fetch_add(1);
    ChangeCursor(true);
}

WaitCursor::~WaitCursor() {
    Hide();
}

void WaitCursor::Hide() {
    if (!shown_) {
        return;
    }
    shown_ = false;
    g_cursorDepth.fetch_sub(1);
    ChangeCursor(false);
}

int WaitCursorDepth() {
    return g_cursorDepth.load() - g_cursorHidden.load();
}

void SetWaitCursorBackend(const WaitCursorBackend* backend) {
    g_cursorBackend.store(backend);
}

}  // namespace platform
