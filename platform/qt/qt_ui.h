// Inside the Qt backend: what a Form is made of, and the hooks through which the test harness
// drives modal windows. Included only by the files of platform/qt.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/form.h"
#include "platform/ui/long_operation.h"
#include "platform/ui/sheet.h"

namespace platform {

struct ControlRec {
    ControlKind kind = ControlKind::Label;
    QWidget* widget = nullptr;
    std::string label;  // own text, or the text of the label before it; without "&"
    int order = 0;      // position in the template
    int id = 0;
    // A label whose text names the control after it, or a group box whose title names an
    // unlabelled field inside it: tests reach the field by that text.
    bool namesNext = false;
};

struct TimerRec {
    uint32_t period = 0;
    uint64_t due = 0;  // virtual timers: tick at which it fires next
    QTimer* timer = nullptr;
};

struct Form {
    std::string name;
    FormHandler handler;
    QWidget* root = nullptr;           // QDialog of a dialog, the page's widget of a sheet page
    std::vector<ControlRec> controls;  // template order, labels included
    std::map<int, TimerRec> timers;
    int quiet = 0;       // > 0 while the API changes controls: no Command goes out
    bool ended = false;  // EndDialog was called
    int result = 0;
    bool closed = false;
    void* sheet = nullptr;  // SheetWindow of a page
};

namespace qtui {

// One button of a message box and the answer it gives.
struct BoxChoice {
    QMessageBox::StandardButton button;
    int answer;
};
// Fills `box` from the request (caption, text, details, icon, buttons, default button) as the
// console shows it; the buttons in order.
std::vector<BoxChoice> FillMessageBox(QMessageBox& box, const MessageBoxRequest& r);

// Creates the application object on first use (offscreen when no display is set for tests).
void EnsureApplication();
// Installs the Qt message box, wait cursor and long operation backends (idempotent); under a
// test harness only the long operation one, the harness answering the boxes.
void InstallBackends();
// The long operations of platform/ui/long_operation.h on a worker thread and a local event loop.
const LongOperationBackend& LongOperations();

// Builds the widgets of a template into a new form. `dialog` makes the root a QDialog.
Form* BuildForm(const FormTemplate& t, FormHandler handler, QWidget* parent, bool dialog);
// Stops the form's timers, sends Close once, and deletes it with its widgets.
void DestroyForm(Form* f);
int Send(Form* f, const FormEvent& e);
const ControlRec* FindControl(Form* f, int id);
// Forms alive now, in creation order (the harness fires their timers and finds the top one).
const std::vector<Form*>& LiveForms();

// Timers: with virtual timers on, no toolkit timer runs; FireDueTimers() runs those due at the
// virtual clock's present tick, in order of their due ticks.
void SetVirtualTimers(bool on);
// The earliest due tick of any virtual timer, or UINT64_MAX.
uint64_t NextTimerDue();
// Fires every timer due at or before `tick` (one firing each, earliest first); returns how many.
int FireTimersDueAt(uint64_t tick);

// Test hooks: when set, modal windows are not run by the toolkit but handed to these.
struct TestHooks {
    std::function<void(Form*)> runDialog;  // the dialog is shown; return when its script ends
    std::function<bool(const OpenFileRequest&, std::string*)> openFile;
};
void SetTestHooks(TestHooks* hooks);

// Notice boxes open now (their texts), for the harness.
std::vector<std::string> NoticeTexts();

// For its lifetime, the operator's input to the windows open when it was made (mouse buttons,
// wheel, keys, shortcuts, the window's close box) is dropped, not deferred; windows opened later
// (the boxes a long operation's work raises) take input as usual. Nestable.
class InputBlock {
  public:
    InputBlock();
    ~InputBlock();
    InputBlock(const InputBlock&) = delete;
    InputBlock& operator=(const InputBlock&) = delete;

  private:
    int level_;
};

// The property sheet window.
class SheetWindow;
SheetWindow* CreateSheet(const PropertySheet& desc);
void DestroySheet(SheetWindow* s);
// What the harness needs of a sheet.
QWidget* SheetWidget(SheetWindow* s);
Form* SheetCurrentPage(SheetWindow* s);
int SheetPageCount(SheetWindow* s);
std::string SheetPageTitle(SheetWindow* s, int index);
bool SheetSelectPage(SheetWindow* s, int index);  // false when the page on top refused
int SheetCurrentIndex(SheetWindow* s);
enum class SheetButton { Ok, Cancel, Apply, Help };
void SheetPress(SheetWindow* s, SheetButton b);
bool SheetButtonEnabled(SheetWindow* s, SheetButton b);
bool SheetButtonVisible(SheetWindow* s, SheetButton b);
bool SheetClosed(SheetWindow* s);
int SheetResult(SheetWindow* s);

// Removes "&" mnemonic markers ("&&" stays one "&").
std::string StripMnemonic(const std::string& text);

// The bar chart control (chart.cpp): the widget of a ControlKind::BarChart, and the bars a chart
// widget shows (nothing for another widget), for the harness.
QWidget* MakeBarChart(const ControlTemplate& c, QWidget* parent);
bool ChartWidgetBars(const QWidget* w, std::vector<ChartBar>* bars);

}  // namespace qtui
}  // namespace platform
