// The UI test harness over the Qt backend; see harness.h.
#include "platform/qt/harness.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTableView>
#include <algorithm>
#include <chrono>
#include <deque>
#include <thread>

#include "platform/clock.h"
#include "platform/qt/qt_ui.h"

namespace platform {

using namespace qtui;

// Private state behind UiHarness. Expected message boxes, dialogs and file paths wait in FIFO
// queues, and the hooks installed by the constructor take them from the front as the code under
// test asks for them. Each mismatch becomes a failure rather than an exception, so a test keeps
// running after its first fault.
struct UiHarness::Impl {
    // One queued message box: what it must show and the answer handed back to the code that showed
    // it. The details are compared only when ExpectDetails has set checkDetails.
    struct Box {
        std::string text;
        MbIcon icon;
        MbButtons buttons;
        int answer;
        std::string caption;
        bool checkDetails = false;
        std::string details;
    };
    // One queued dialog: the form name it must have and the script run while it is open.
    struct Dialog {
        std::string name;
        std::function<void()> script;
    };

    // The clock after FollowRealTime(): real time, its tick going on from the virtual tick.
    struct RealTime {
        // Virtual tick at the switch, so Now() carries on from it instead of jumping. For example,
        // with the virtual clock at 5000 and 120 ms passed since base, Tick returns 5120.
        uint64_t baseTick = 0;
        std::chrono::steady_clock::time_point base = std::chrono::steady_clock::now();
        static uint64_t Tick(void* ctx) {
            auto* r = static_cast<RealTime*>(ctx);
            return r->baseTick +
                   static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::now() - r->base)
                                             .count());
        }
        // Wall time comes from the system clock here, no longer from the wallStart given to the
        // constructor.
        static std::time_t Wall(void*) { return std::time(nullptr); }
        static void Sleep(void*, uint32_t ms) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        }
        // Hands the static functions above to the clock with this struct as their context. The
        // struct lives behind a unique_ptr, so that address stays fixed for as long as the clock
        // uses it.
        TimeSource source{Tick, Wall, Sleep, this};
    };

    // Back pointer, so callbacks running inside Impl can report through Fail and find the top
    // form.
    UiHarness* self = nullptr;
    // Kept even after FollowRealTime; by then it is simply no longer the installed clock.
    std::unique_ptr<VirtualTime> time;
    std::unique_ptr<RealTime> real;  // set once the clock follows real time
    std::unique_ptr<ScopedClock> clock;
    // Installed by the constructor with OnBox and this Impl as context; the destructor clears it.
    MessageBoxBackend boxBackend{};
    TestHooks hooks;
    std::vector<std::string> failures;
    std::function<void(const std::string&)> listener;
    std::deque<Box> boxes;
    std::deque<Dialog> dialogs;
    std::deque<std::string> files;
    // Every box request in the order it was shown, whether it was expected or not.
    std::vector<MessageBoxRequest> shown;
    // Find and TopForm look at the back first, so a dialog opened from a script becomes the target
    // until its own script returns.
    std::vector<Form*> stack;  // dialogs being driven, innermost last
    SheetWindow* sheet = nullptr;

    // Static trampoline, because the backend takes a plain function pointer plus a context.
    static int OnBox(void* ctx, const MessageBoxRequest& r) {
        return static_cast<Impl*>(ctx)->Box(r);
    }

    // The request is recorded first, then compared with the front expectation, which is consumed
    // either way. Only the first mismatch is reported, checked in the order text, icon and
    // buttons, caption, details. The expected answer is returned even when something differs.
    int Box(const MessageBoxRequest& r) {
        shown.push_back(r);
        if (boxes.empty()) {
            // With nothing queued, the answer depends on the buttons: IDOK for Ok, IDNO for YesNo,
            // and IDCANCEL for OkCancel and YesNoCancel.
            self->Fail("unexpected message box (" + std::string(IconName(r.icon)) + ", " +
                       ButtonsName(r.buttons) + "): \"" + r.text + "\"");
            // The safest way out of an unexpected question.
            return r.buttons == MbButtons::Ok      ? IDOK
                   : r.buttons == MbButtons::YesNo ? IDNO
                                                   : IDCANCEL;
        }
        // Copied before the pop, because pop_front destroys the front element.
        struct Box e = boxes.front();
        boxes.pop_front();
        if (r.text != e.text) {
            self->Fail("message box \"" + r.text + "\" shown where \"" + e.text +
                       "\" was expected");
        } else if (r.icon != e.icon || r.buttons != e.buttons) {
            self->Fail("message box \"" + r.text + "\" has " + IconName(r.icon) + ", " +
                       ButtonsName(r.buttons) + " where " + IconName(e.icon) + ", " +
                       ButtonsName(e.buttons) + " was expected");
        } else if (r.caption != e.caption) {
            self->Fail("message box \"" + r.text + "\" has the caption \"" + r.caption +
                       "\" where \"" + e.caption + "\" was expected");
        } else if (e.checkDetails && r.details != e.details) {
            self->Fail("message box \"" + r.text + "\" has the details \"" + r.details +
                       "\" where \"" + e.details + "\" were expected");
        }
        return e.answer;
    }

    // Runs in place of the modal loop for each dialog the code opens. Pending events are handled
    // first, so the form is settled before it is checked. A wrong or unqueued name ends the form
    // with IDCANCEL and leaves the queue untouched. A dialog whose name matches is kept on the
    // stack while its script runs.
    void RunDialog(Form* f) {
        QCoreApplication::processEvents();
        if (dialogs.empty() || dialogs.front().name != f->name) {
            self->Fail(
                "unexpected dialog " + f->name +
                (dialogs.empty() ? std::string() : " (expected " + dialogs.front().name + ")"));
            EndDialog(f, IDCANCEL);
            return;
        }
        Dialog d = std::move(dialogs.front());
        dialogs.pop_front();
        stack.push_back(f);
        if (d.script) {
            d.script();
        }
        stack.pop_back();
        // The script is expected to close the dialog itself, for example by clicking OK; a form
        // still open afterwards is cancelled, so the caller does not hang.
        if (!f->ended) {
            self->Fail("dialog " + f->name + " still open after its script");
            EndDialog(f, IDCANCEL);
        }
    }

    // An empty queued path stands for the user cancelling, and makes this return false. With
    // nothing queued, the request fails and *path is left unchanged.
    bool OpenFile(const OpenFileRequest& r, std::string* path) {
        if (files.empty()) {
            self->Fail("unexpected file-open dialog \"" + r.title + "\"");
            return false;
        }
        *path = files.front();
        files.pop_front();
        return !path->empty();
    }

    // Looks in the top form only. "#12" matches the control whose id is 12; any other label must
    // equal the control's label exactly, and a lone "#" counts as a plain label. The occurrence is
    // 1-based and counts matches in control order, so ("Name", 2) returns the second control
    // labelled Name; zero or less never matches. Passing report=false keeps a missing control
    // quiet, as Exists needs.
    const ControlRec* Find(const std::string& label, int occurrence, bool report = true) {
        Form* f = self->TopForm();
        if (!f || label.empty()) {
            if (report) {
                self->Fail("no window is open to find \"" + label + "\" in");
            }
            return nullptr;
        }
        int seen = 0;
        for (const ControlRec& c : f->controls) {
            // A label that names its neighbour is reachable only by id, so plain text finds the
            // following control instead.
            if (c.namesNext && label[0] != '#') {
                continue;  // the label stands for the control after it
            }
            bool match = label.size() > 1 && label[0] == '#'
                             ? std::to_string(c.id) == label.substr(1)
                             : c.label == label;
            if (match && ++seen == occurrence) {
                return &c;
            }
        }
        if (report) {
            self->Fail("no control \"" + label + "\"" +
                       (occurrence > 1 ? " #" + std::to_string(occurrence) : std::string()) +
                       " in " + f->name);
        }
        return nullptr;
    }

    // A control the operator can act on: present, shown, enabled.
    QWidget* Operable(const std::string& label, int occurrence) {
        const ControlRec* c = Find(label, occurrence);
        if (!c) {
            return nullptr;
        }
        // Visibility is checked relative to the control's own window, so a control on a window
        // that is not shown can still pass.
        if (!c->widget->isVisibleTo(c->widget->window())) {
            self->Fail("control \"" + label + "\" is hidden");
            return nullptr;
        }
        if (!c->widget->isEnabled()) {
            self->Fail("control \"" + label + "\" is disabled");
            return nullptr;
        }
        return c->widget;
    }

    // The innermost driven dialog wins; otherwise the sheet's widget while it is open. This is the
    // window that Screenshot and Repaint use.
    QWidget* TopWindow() {
        if (!stack.empty()) {
            return stack.back()->root;
        }
        return sheet && !SheetClosed(sheet) ? SheetWidget(sheet) : nullptr;
    }
};

// The application object must exist before any widget is made. The hooks capture the Impl by
// reference, which stays valid because it lives on the heap for as long as impl_ does; the
// destructor removes them again.
UiHarness::UiHarness(std::time_t wallStart) : impl_(std::make_unique<Impl>()) {
    EnsureApplication();
    Impl& m = *impl_;
    m.self = this;
    m.time = std::make_unique<VirtualTime>(wallStart);
    m.clock = std::make_unique<ScopedClock>(m.time->source);
    m.boxBackend = MessageBoxBackend{&Impl::OnBox, &m};
    SetMessageBoxBackend(&m.boxBackend);
    m.hooks.runDialog = [&m](Form* f) { m.RunDialog(f); };
    m.hooks.openFile = [&m](const OpenFileRequest& r, std::string* p) { return m.OpenFile(r, p); };
    SetTestHooks(&m.hooks);
    SetVirtualTimers(true);
    // Installed after the box backend, so every message box still goes through OnBox.
    InstallBackends();  // the long operations; the boxes stay the harness's
}

// Unmet expectations are reported while the harness can still record them. Teardown then undoes
// the setup in reverse order.
UiHarness::~UiHarness() {
    Finish();
    CloseSheet();
    SetVirtualTimers(false);
    SetTestHooks(nullptr);
    SetMessageBoxBackend(nullptr);
}

const std::vector<std::string>& UiHarness::failures() const {
    return impl_->failures;
}

// One line per failure, each ending in a newline, or an empty string when none were recorded.
std::string UiHarness::Report() const {
    std::string out;
    for (const std::string& f : impl_->failures) {
        out += f + "\n";
    }
    return out;
}

// Every failure is kept, and the listener, if one is set, sees it at once as well.
void UiHarness::Fail(const std::string& message) {
    impl_->failures.push_back(message);
    if (impl_->listener) {
        impl_->listener(message);
    }
}

void UiHarness::OnFailure(std::function<void(const std::string&)> listener) {
    impl_->listener = std::move(listener);
}

// Drains all three queues, recording one failure per leftover entry, so PendingExpectations is
// zero afterwards. Calling it early means the destructor has nothing more to report.
void UiHarness::Finish() {
    Impl& m = *impl_;
    while (!m.boxes.empty()) {
        Fail("expected message box \"" + m.boxes.front().text + "\" was not shown");
        m.boxes.pop_front();
    }
    while (!m.dialogs.empty()) {
        Fail("expected dialog " + m.dialogs.front().name + " was not opened");
        m.dialogs.pop_front();
    }
    while (!m.files.empty()) {
        Fail("expected file-open dialog was not opened");
        m.files.pop_front();
    }
}

// ---- Sheet -------------------------------------------------------------------------------------

void UiHarness::OpenSheet(const PropertySheet& sheet) {
    // Any earlier sheet is destroyed first, because only one is tracked. The new one is shown only
    // if it did not close while it was being created.
    CloseSheet();
    impl_->sheet = CreateSheet(sheet);
    if (!SheetClosed(impl_->sheet)) {
        SheetWidget(impl_->sheet)->show();
    }
    QCoreApplication::processEvents();
}

bool UiHarness::SheetOpen() const {
    return impl_->sheet && !SheetClosed(impl_->sheet);
}

// Zero while the sheet is still open or when there is no sheet.
int UiHarness::SheetResult() const {
    return impl_->sheet && SheetClosed(impl_->sheet) ? qtui::SheetResult(impl_->sheet) : 0;
}

// The comparison ignores mnemonic markers in page titles, and the result is whatever selecting the
// page returns.
bool UiHarness::SelectTab(const std::string& title) {
    SheetWindow* s = impl_->sheet;
    if (!SheetOpen()) {
        Fail("no sheet is open to select \"" + title + "\"");
        return false;
    }
    for (int i = 0; i < SheetPageCount(s); ++i) {
        if (StripMnemonic(SheetPageTitle(s, i)) == title) {
            return SheetSelectPage(s, i);
        }
    }
    Fail("no tab \"" + title + "\"");
    return false;
}

// Returns the title as stored, markers included, so it can differ from the text SelectTab matched.
std::string UiHarness::CurrentTab() const {
    return SheetOpen() ? SheetPageTitle(impl_->sheet, SheetCurrentIndex(impl_->sheet)) : "";
}

namespace {
// Exact, case-sensitive match against the four names the sheet knows.
bool ButtonByName(const std::string& name, SheetButton* b) {
    static const std::pair<const char*, SheetButton> kNames[] = {{"OK", SheetButton::Ok},
                                                                 {"Cancel", SheetButton::Cancel},
                                                                 {"Apply", SheetButton::Apply},
                                                                 {"Help", SheetButton::Help}};
    for (const auto& [n, v] : kNames) {
        if (name == n) {
            *b = v;
            return true;
        }
    }
    return false;
}
}  // namespace

// The checks run in this order: a known name, an open sheet, then state. A button that is both
// hidden and disabled is reported as hidden.
bool UiHarness::PressSheetButton(const std::string& name) {
    SheetButton b;
    if (!ButtonByName(name, &b)) {
        Fail("no sheet button \"" + name + "\"");
        return false;
    }
    if (!SheetOpen()) {
        Fail("no sheet is open to press \"" + name + "\"");
        return false;
    }
    if (!SheetButtonVisible(name) || !SheetButtonEnabled(name)) {
        Fail("sheet button \"" + name + "\" is " +
             (SheetButtonVisible(name) ? "disabled" : "hidden"));
        return false;
    }
    SheetPress(impl_->sheet, b);
    QCoreApplication::processEvents();
    return true;
}

bool UiHarness::SheetButtonEnabled(const std::string& name) const {
    SheetButton b;
    return SheetOpen() && ButtonByName(name, &b) && qtui::SheetButtonEnabled(impl_->sheet, b);
}

bool UiHarness::SheetButtonVisible(const std::string& name) const {
    SheetButton b;
    return SheetOpen() && ButtonByName(name, &b) && qtui::SheetButtonVisible(impl_->sheet, b);
}

// Pending events are handled so the destroyed window's teardown finishes before the next step.
void UiHarness::CloseSheet() {
    if (impl_->sheet) {
        DestroySheet(impl_->sheet);
        impl_->sheet = nullptr;
        QCoreApplication::processEvents();
    }
}

// ---- Controls ----------------------------------------------------------------------------------

Form* UiHarness::TopForm() const {
    // A driven dialog wins over the sheet; with only the sheet open, the target is its current
    // page.
    if (!impl_->stack.empty()) {
        return impl_->stack.back();
    }
    return SheetOpen() ? SheetCurrentPage(impl_->sheet) : nullptr;
}

bool UiHarness::Exists(const std::string& label, int occurrence) const {
    return impl_->Find(label, occurrence, false) != nullptr;
}

// Replaces the whole text at once rather than typing it key by key. Focus is set first for code
// that reacts to focus. Read-only edits fall through to the failure. When Operable already failed,
// w is null and no second message is added.
bool UiHarness::Type(const std::string& label, const std::string& text, int occurrence) {
    QWidget* w = impl_->Operable(label, occurrence);
    if (auto* e = qobject_cast<QLineEdit*>(w); e && !e->isReadOnly()) {
        e->setFocus();
        e->setText(QString::fromStdString(text));
        return true;
    }
    if (auto* p = qobject_cast<QPlainTextEdit*>(w); p && !p->isReadOnly()) {
        p->setFocus();
        p->setPlainText(QString::fromStdString(text));
        return true;
    }
    if (w) {
        Fail("cannot type into \"" + label + "\"");
    }
    return false;
}

// The button is clicked only when its state differs, so handlers run only on a real change, and
// they run through the button's own click path.
bool UiHarness::Tick(const std::string& label, bool on, int occurrence) {
    QWidget* w = impl_->Operable(label, occurrence);
    auto* b = qobject_cast<QAbstractButton*>(w);
    if (!b || !b->isCheckable()) {
        if (w) {
            Fail("\"" + label + "\" cannot be ticked");
        }
        return false;
    }
    if (b->isChecked() != on) {
        b->click();
    }
    QCoreApplication::processEvents();
    return true;
}

bool UiHarness::Click(const std::string& label, int occurrence) {
    QWidget* w = impl_->Operable(label, occurrence);
    auto* b = qobject_cast<QAbstractButton*>(w);
    if (!b) {
        if (w) {
            Fail("\"" + label + "\" cannot be clicked");
        }
        return false;
    }
    b->click();
    QCoreApplication::processEvents();
    return true;
}

namespace {
// Row of `item` in a list, drop-down or report list; -1 when missing.
int RowOf(QWidget* w, const std::string& item) {
    QString t = QString::fromStdString(item);
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        return c->findText(t, Qt::MatchExactly);
    } else if (auto* v = qobject_cast<QAbstractItemView*>(w)) {  // list box, report list
        for (int i = 0; i < v->model()->rowCount(); ++i) {
            if (v->model()->index(i, 0).data().toString() == t) {
                return i;
            }
        }
    }
    return -1;
}
}  // namespace

// Makes the row current and the only selection; a report list selects the whole row.
bool UiHarness::Choose(const std::string& label, const std::string& item, int occurrence) {
    QWidget* w = impl_->Operable(label, occurrence);
    if (!w) {
        return false;
    }
    int row = RowOf(w, item);
    if (row < 0) {
        Fail("\"" + label + "\" has no item \"" + item + "\"");
        return false;
    }
    if (auto* l = qobject_cast<QListView*>(w)) {
        l->selectionModel()->setCurrentIndex(l->model()->index(row, 0),
                                             QItemSelectionModel::ClearAndSelect);
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        c->setCurrentIndex(row);
    } else if (auto* v = qobject_cast<QTableView*>(w)) {
        v->selectionModel()->setCurrentIndex(
            v->model()->index(row, 0),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    QCoreApplication::processEvents();
    return true;
}

// Choosing first makes the item current, as a real double-click would. Find cannot return null
// here because Choose succeeded. The view's signal is emitted directly rather than through mouse
// events.
bool UiHarness::DoubleClick(const std::string& label, const std::string& item, int occurrence) {
    if (!Choose(label, item, occurrence)) {
        return false;
    }
    QWidget* w = impl_->Find(label, occurrence)->widget;
    int row = RowOf(w, item);
    if (auto* v = qobject_cast<QAbstractItemView*>(w)) {  // list box, report list
        emit v->doubleClicked(v->model()->index(row, 0));
    } else {
        Fail("\"" + label + "\" cannot be double-clicked");
        return false;
    }
    QCoreApplication::processEvents();
    return true;
}

// Events are sent synchronously, the press and then the release, to the control after it takes
// focus.
bool UiHarness::PressKey(const std::string& label, const std::string& key, int occurrence) {
    QWidget* w = impl_->Operable(label, occurrence);
    if (!w) {
        return false;
    }
    static const std::pair<const char*, int> kKeys[] = {{"Enter", Qt::Key_Return},
                                                        {"Delete", Qt::Key_Delete},
                                                        {"Insert", Qt::Key_Insert},
                                                        {"Escape", Qt::Key_Escape}};
    int code = 0;
    QString text;
    for (const auto& [n, k] : kKeys) {
        if (key == n) {
            code = k;
        }
    }
    // A single character is sent with the text as given and the code of its upper-case form, so
    // "a" sends the code for 'A' with the text "a".
    if (code == 0) {
        if (key.size() != 1) {
            Fail("unknown key \"" + key + "\"");
            return false;
        }
        text = QString::fromStdString(key);
        code = text.at(0).toUpper().unicode();
    }
    w->setFocus();
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
    QCoreApplication::processEvents();
    return true;
}

// Reads each kind of control the way a user would see it; labels, buttons and group titles lose
// their mnemonic markers. Other kinds, and a missing control, give an empty string.
std::string UiHarness::Text(const std::string& label, int occurrence) {
    const ControlRec* c = impl_->Find(label, occurrence);
    QWidget* w = c ? c->widget : nullptr;
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        return e->text().toStdString();
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
        return p->toPlainText().toStdString();
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        return StripMnemonic(l->text().toStdString());
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        return StripMnemonic(b->text().toStdString());
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        return StripMnemonic(g->title().toStdString());
    } else if (auto* b = qobject_cast<QComboBox*>(w)) {
        return b->currentText().toStdString();
    } else if (auto* l = qobject_cast<QListView*>(w)) {
        // A list box's current item, as for a drop-down.
        QModelIndex current = l->currentIndex();
        return current.isValid() ? current.data().toString().toStdString() : std::string();
    }
    return {};
}

// isEnabled also takes disabled ancestors into account.
bool UiHarness::Enabled(const std::string& label, int occurrence) {
    const ControlRec* c = impl_->Find(label, occurrence);
    return c && c->widget->isEnabled();
}

bool UiHarness::Checked(const std::string& label, int occurrence) {
    const ControlRec* c = impl_->Find(label, occurrence);
    auto* b = c ? qobject_cast<QAbstractButton*>(c->widget) : nullptr;
    return b && b->isChecked();
}

// isHidden looks only at the control's own flag, so a control inside a hidden parent still counts
// as visible, unlike in Operable.
bool UiHarness::Visible(const std::string& label, int occurrence) {
    const ControlRec* c = impl_->Find(label, occurrence);
    return c && !c->widget->isHidden();
}

std::string UiHarness::TextColor(const std::string& label, int occurrence) {
    const ControlRec* c = impl_->Find(label, occurrence);
    if (!c) {
        return {};
    }
    // Polishing first applies the style, so the palette holds the colour that is actually drawn;
    // the result is a name such as "#rrggbb".
    c->widget->ensurePolished();
    return c->widget->palette().color(c->widget->foregroundRole()).name().toStdString();
}

// For a drop-down, one entry per item. For a list or report list, one entry per row, with its
// columns joined by tabs, so a row with "a" and "b" becomes "a\tb".
std::vector<std::string> UiHarness::Items(const std::string& label, int occurrence) {
    std::vector<std::string> out;
    const ControlRec* c = impl_->Find(label, occurrence);
    if (!c) {
        return out;
    }
    if (auto* b = qobject_cast<QComboBox*>(c->widget)) {
        for (int i = 0; i < b->count(); ++i) {
            out.push_back(b->itemText(i).toStdString());
        }
    } else if (auto* v = qobject_cast<QAbstractItemView*>(c->widget)) {  // list or report
        auto* m = v->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            std::string row;
            for (int k = 0; k < m->columnCount(); ++k) {
                row += (k ? "\t" : "") + m->index(r, k).data().toString().toStdString();
            }
            out.push_back(row);
        }
    } else {
        Fail("\"" + label + "\" is not a list");
    }
    return out;
}

std::vector<std::string> UiHarness::SelectedItems(const std::string& label, int occurrence) {
    std::vector<std::string> out;
    const ControlRec* c = impl_->Find(label, occurrence);
    if (!c) {
        return out;
    }
    if (auto* b = qobject_cast<QComboBox*>(c->widget)) {
        if (b->currentIndex() >= 0) {
            out.push_back(b->currentText().toStdString());
        }
    } else if (auto* v = qobject_cast<QAbstractItemView*>(c->widget)) {
        // Each selected cell of a multi-column row shows up here, so only column 0 is kept to
        // count each row once. The rows come back in row order, whatever order they were selected
        // in.
        QModelIndexList rows = v->selectionModel()->selectedIndexes();
        std::vector<int> numbers;
        for (const QModelIndex& i : rows) {
            if (i.column() == 0) {
                numbers.push_back(i.row());
            }
        }
        std::sort(numbers.begin(), numbers.end());
        for (int r : numbers) {
            out.push_back(v->model()->index(r, 0).data().toString().toStdString());
        }
    } else {
        Fail("\"" + label + "\" is not a list");
    }
    return out;
}

// Replaces the whole selection with the given rows, selecting every column of each. More than one
// item needs a multi-select list. Any unknown item fails before anything changes, and an empty
// list clears the selection.
bool UiHarness::Select(const std::string& label, const std::vector<std::string>& items,
                       int occurrence) {
    QWidget* w = impl_->Operable(label, occurrence);
    if (!w) {
        return false;
    }
    auto* v = qobject_cast<QAbstractItemView*>(w);
    if (!v) {
        Fail("\"" + label + "\" is not a list to select in");
        return false;
    }
    if (items.size() > 1 && v->selectionMode() != QAbstractItemView::ExtendedSelection) {
        Fail("\"" + label + "\" takes one item at a time");
        return false;
    }
    QItemSelection selection;
    QModelIndex last;
    for (const std::string& item : items) {
        int row = RowOf(w, item);
        if (row < 0) {
            Fail("\"" + label + "\" has no item \"" + item + "\"");
            return false;
        }
        last = v->model()->index(row, 0);
        selection.select(last, v->model()->index(row, v->model()->columnCount() - 1));
    }
    v->setFocus();
    // Moving the current row with NoUpdate leaves the selection alone, so the select below decides
    // it alone.
    if (last.isValid()) {
        v->selectionModel()->setCurrentIndex(last, QItemSelectionModel::NoUpdate);
    }
    v->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    QCoreApplication::processEvents();
    return true;
}

// Returns a zero-based index matching the header text exactly, or -1.
int UiHarness::ColumnNamed(const std::string& label, const std::string& title, int occurrence) {
    const ControlRec* c = impl_->Find(label, occurrence);
    auto* v = c ? qobject_cast<QTableView*>(c->widget) : nullptr;
    if (!v) {
        if (c) {
            Fail("\"" + label + "\" is not a report list");
        }
        return -1;
    }
    for (int k = 0; k < v->model()->columnCount(); ++k) {
        if (v->model()->headerData(k, Qt::Horizontal).toString().toStdString() == title) {
            return k;
        }
    }
    Fail("\"" + label + "\" has no column \"" + title + "\"");
    return -1;
}

// Takes a zero-based column but reports it one-based, so column 0 fails as "column 1".
bool UiHarness::ClickColumn(const std::string& label, int column, int occurrence) {
    QWidget* w = impl_->Operable(label, occurrence);
    auto* v = qobject_cast<QTableView*>(w);
    if (!v) {
        if (w) {
            Fail("\"" + label + "\" is not a report list");
        }
        return false;
    }
    if (column < 0 || column >= v->model()->columnCount()) {
        Fail("\"" + label + "\" has no column " + std::to_string(column + 1));
        return false;
    }
    // Emitting the header's click signal reaches whatever is connected to it, such as sorting,
    // without a mouse event.
    emit v->horizontalHeader()->sectionClicked(column);
    QCoreApplication::processEvents();
    return true;
}

namespace {
// Whether `w` holds its window's focus (itself, or a part of it such as a drop-down's edit).
bool Focused(QWidget* w) {
    // A proxy counts as well, so a control that forwards its focus elsewhere is still seen as
    // focused.
    QWidget* f = w ? w->window()->focusWidget() : nullptr;
    return f && (f == w || w->isAncestorOf(f) || f->focusProxy() == w);
}
}  // namespace

bool UiHarness::HasFocus(const std::string& label, int occurrence) {
    const ControlRec* c = impl_->Find(label, occurrence);
    return c && Focused(c->widget);
}

// Labels are skipped because they never hold focus. A control without a label is named "#id", the
// same form Find accepts.
std::string UiHarness::FocusName() const {
    Form* f = TopForm();
    if (!f) {
        return "";
    }
    for (const ControlRec& c : f->controls) {
        if (c.kind != ControlKind::Label && Focused(c.widget)) {
            return c.label.empty() ? "#" + std::to_string(c.id) : c.label;
        }
    }
    return "";
}

// ---- Expectations ------------------------------------------------------------------------------

void UiHarness::ExpectBox(const std::string& text, MbIcon icon, MbButtons buttons, int answer,
                          const std::string& caption) {
    // Details go unchecked until ExpectDetails is called straight afterwards.
    impl_->boxes.push_back({text, icon, buttons, answer, caption, false, {}});
}

// Attaches to the most recently queued box, not to the next one to be shown.
void UiHarness::ExpectDetails(const std::string& details) {
    if (impl_->boxes.empty()) {
        Fail("details \"" + details + "\" expected without a box to carry them");
        return;
    }
    impl_->boxes.back().checkDetails = true;
    impl_->boxes.back().details = details;
}

void UiHarness::ExpectDialog(const std::string& name, std::function<void()> script) {
    impl_->dialogs.push_back({name, std::move(script)});
}

void UiHarness::ExpectFileDialog(const std::string& path) {
    impl_->files.push_back(path);
}

// The total across all three queues, the same entries Finish would report.
size_t UiHarness::PendingExpectations() const {
    return impl_->boxes.size() + impl_->dialogs.size() + impl_->files.size();
}

const std::vector<MessageBoxRequest>& UiHarness::ShownBoxes() const {
    return impl_->shown;
}

std::vector<std::string> UiHarness::Notices() const {
    return NoticeTexts();
}

// ---- Time and pictures -------------------------------------------------------------------------

void UiHarness::Advance(uint64_t ms) {
    // In real time, each timer is waited for in slices of at most 10 ms, with events handled
    // between the slices.
    if (impl_->real) {
        // Real time: wait for each timer's tick, keeping the windows alive meanwhile.
        auto waitUntil = [this](uint64_t tick) {
            for (uint64_t now; (now = Now()) < tick;) {
                QCoreApplication::processEvents();
                std::this_thread::sleep_for(
                    std::chrono::milliseconds(std::min<uint64_t>(10, tick - now)));
            }
        };
        // The timer queue is read again on each pass, so a timer re-armed within the window also
        // fires.
        const uint64_t target = Now() + ms;
        for (uint64_t due; (due = NextTimerDue()) <= target;) {
            waitUntil(due);
            FireTimersDueAt(Now());
            QCoreApplication::processEvents();
        }
        waitUntil(target);
        QCoreApplication::processEvents();
        return;
    }
    // The virtual clock steps to each due timer and fires it there, then moves on to the target.
    // From 1000, with timers at 1200 and 1300, Advance(400) fires both and stops at 1400. An
    // overdue timer fires at the current tick without moving the clock.
    VirtualTime& t = *impl_->time;
    const uint64_t target = t.Tick() + ms;
    for (;;) {
        uint64_t due = NextTimerDue();
        if (due > target) {
            break;
        }
        if (due > t.Tick()) {
            t.Advance(due - t.Tick());
        }
        FireTimersDueAt(t.Tick());
        QCoreApplication::processEvents();
    }
    if (target > t.Tick()) {
        t.Advance(target - t.Tick());
    }
}

// Follows whichever clock is installed, so ticks keep counting up across the switch.
uint64_t UiHarness::Now() const {
    return impl_->real ? Impl::RealTime::Tick(impl_->real.get()) : impl_->time->Tick();
}

// A one-way switch that does nothing when repeated. The real clock starts counting from the
// virtual tick, so time never runs backwards.
void UiHarness::FollowRealTime() {
    Impl& m = *impl_;
    if (m.real) {
        return;
    }
    auto real = std::make_unique<Impl::RealTime>();
    real->baseTick = m.time->Tick();
    m.clock.reset();  // the virtual clock goes before the real one comes, in stack order
    m.real = std::move(real);
    m.clock = std::make_unique<ScopedClock>(m.real->source);
}

bool UiHarness::FollowsRealTime() const {
    return impl_->real != nullptr;
}

// Renders the top window into a pixmap after pending updates, whether or not it is on screen.
bool UiHarness::Screenshot(const std::string& pngPath) {
    QWidget* w = impl_->TopWindow();
    if (!w) {
        Fail("no window to render to " + pngPath);
        return false;
    }
    QCoreApplication::processEvents();
    if (!w->grab().save(QString::fromStdString(pngPath), "PNG")) {
        Fail("cannot write " + pngPath);
        return false;
    }
    return true;
}

// Handles pending events first, then paints the top window synchronously.
void UiHarness::Repaint() {
    QCoreApplication::processEvents();
    if (QWidget* w = impl_->TopWindow()) {
        w->repaint();
    }
}

// Builds and shows its own box from the request, outside the expectation queues and outside OnBox.
bool UiHarness::ScreenshotBox(const MessageBoxRequest& request, const std::string& pngPath) {
    QMessageBox box;
    FillMessageBox(box, request);
    box.show();
    QCoreApplication::processEvents();
    // The details button is the box's one button of the action role.
    for (QAbstractButton* b : box.buttons()) {
        if (box.buttonRole(b) == QMessageBox::ActionRole) {
            b->click();
        }
    }
    QCoreApplication::processEvents();
    // Opening the details changes the size the box needs, so it is resized before the grab.
    box.adjustSize();
    QCoreApplication::processEvents();
    bool saved = box.grab().save(QString::fromStdString(pngPath), "PNG");
    box.hide();
    if (!saved) {
        Fail("cannot write " + pngPath);
    }
    return saved;
}

// A missing control has already been reported by Find and gives no bars.
std::vector<ChartBar> UiHarness::ChartBars(const std::string& label, int occurrence) {
    std::vector<ChartBar> bars;
    const ControlRec* c = impl_->Find(label, occurrence);
    if (c && !ChartWidgetBars(c->widget, &bars)) {
        Fail("\"" + label + "\" is not a chart");
    }
    return bars;
}

// ---- Names -------------------------------------------------------------------------------------

namespace {
// The index of each name is the value of its enum, both when parsing and when naming, so
// ParseIcon(IconName(x)) gives back x.
const char* const kIconNames[] = {"none", "error", "warning", "question", "information"};
const char* const kButtonNames[] = {"ok", "okcancel", "yesno", "yesnocancel"};
}  // namespace

bool ParseIcon(const std::string& word, MbIcon* icon) {
    for (int i = 0; i < 5; ++i) {
        if (word == kIconNames[i]) {
            *icon = static_cast<MbIcon>(i);
            return true;
        }
    }
    return false;
}

bool ParseButtons(const std::string& word, MbButtons* buttons) {
    for (int i = 0; i < 4; ++i) {
        if (word == kButtonNames[i]) {
            *buttons = static_cast<MbButtons>(i);
            return true;
        }
    }
    return false;
}

// Accepts only these lower-case words; anything else returns false and leaves *answer unchanged.
bool ParseAnswer(const std::string& word, int* answer) {
    static const std::pair<const char*, int> kAnswers[] = {
        {"ok", IDOK}, {"cancel", IDCANCEL}, {"yes", IDYES}, {"no", IDNO}};
    for (const auto& [n, v] : kAnswers) {
        if (word == n) {
            *answer = v;
            return true;
        }
    }
    return false;
}

const char* IconName(MbIcon icon) {
    return kIconNames[static_cast<int>(icon)];
}

const char* ButtonsName(MbButtons buttons) {
    return kButtonNames[static_cast<int>(buttons)];
}

}  // namespace platform
