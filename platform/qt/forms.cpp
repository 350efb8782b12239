// The Qt backend of forms: templates become widgets in grid layouts, widget signals become the
// handler's Command events, and the control operations of platform/ui/form.h act on the widgets.
// Also the message box, wait cursor, notice box and file-open dialog backends.
#include <QAbstractTableModel>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/qt/item_model.h"
#include "platform/qt/qt_ui.h"
#include "platform/ui/long_operation.h"
#include "platform/ui/wait_cursor.h"

namespace platform {
namespace qtui {

namespace {

// Every form BuildForm made that DestroyForm has not yet removed; the timer scans and LiveForms
// walk this list in creation order.
std::vector<Form*> g_forms;
// When set, SetTimer only records due times and makes no QTimer; FireTimersDueAt then drives the
// timers from the injected clock.
bool g_virtualTimers = false;
// Set by SetTestHooks; while non-null, InstallBackends leaves the message box and cursor backends
// alone, and RunDialog and ChooseFileToOpen defer to its callbacks when those are set.
TestHooks* g_hooks = nullptr;
// The dialogs of live NoticeBoxes in the order they were made; NoticeTexts reads them.
std::vector<QDialog*> g_notices;

QString Q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
std::string S(const QString& s) {
    return s.toUtf8().toStdString();
}

// Virtual-mode model of a report list: a row count and a cell callback.
class ReportModel : public QAbstractTableModel {
  public:
    using QAbstractTableModel::QAbstractTableModel;
    // A flat table: only the invalid root index has rows or columns.
    int rowCount(const QModelIndex& p) const override { return p.isValid() ? 0 : rows; }
    int columnCount(const QModelIndex& p) const override {
        return p.isValid() ? 0 : static_cast<int>(columns.size());
    }
    QVariant data(const QModelIndex& i, int role) const override {
        // Text comes from the callback only for the display role and only for rows below the
        // count, so each cell is asked for when the view paints it and nowhere else.
        if (role != Qt::DisplayRole || !cells || i.row() >= rows) {
            return {};
        }
        return Q(cells(i.row(), i.column()));
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
            section < static_cast<int>(columns.size())) {
            return Q(columns[section].title);
        }
        return {};
    }
    // Negative counts become 0. Growing inserts rows and shrinking removes them, so views keep
    // their selection and scroll state: 5 rows set to 3 removes rows 3 to 4. Redraw follows
    // because the rows that stay may now show other text.
    void SetRows(int n) {
        n = std::max(n, 0);
        if (n > rows) {
            beginInsertRows(QModelIndex(), rows, n - 1);
            rows = n;
            endInsertRows();
        } else if (n < rows) {
            beginRemoveRows(QModelIndex(), n, rows - 1);
            rows = n;
            endRemoveRows();
        }
        Redraw();
    }
    void Redraw() {
        // With no rows or no columns, index() would give invalid indexes, so no signal is sent.
        if (rows > 0 && !columns.empty()) {
            emit dataChanged(index(0, 0), index(rows - 1, static_cast<int>(columns.size()) - 1));
        }
    }
    void SetColumns(const std::vector<ReportColumn>& c) {
        // A reset makes views drop the old column count and header titles before the new ones are
        // read.
        beginResetModel();
        columns = c;
        endResetModel();
    }

    int rows = 0;
    std::vector<ReportColumn> columns;
    // The cell callback, asked with (row, column); empty until ReportSetSource sets it.
    CellText cells;
};

// Draws list box items that hold TABs at the template's tab stops.
class TabStopDelegate : public QStyledItemDelegate {
  public:
    TabStopDelegate(std::vector<int> stops, QObject* parent)
        : QStyledItemDelegate(parent), stops_(std::move(stops)) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The option is copied and its text cleared, so the style draws the background, selection
        // and focus without text; the parts are drawn by hand below.
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        QString text = o.text;
        o.text.clear();
        const QWidget* w = option.widget;
        (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &o, p, w);
        QStringList parts = text.split('\t');
        const int charWidth = std::max(1, option.fontMetrics.averageCharWidth());
        QRect r = o.rect.adjusted(3, 0, 0, 0);
        p->save();
        p->setPen(o.palette.color(o.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                   : QPalette::Text));
        for (int i = 0; i < parts.size(); ++i) {
            int x = r.left();
            if (i > 0) {
                // Part i sits at stops_[i-1] while there is one; beyond that it sits at the last
                // stop times i, or 32 times i with no stops. With stops {40, 80}, part 3 lands at
                // 80*3 = 240 quarter characters.
                int stop = i - 1 < static_cast<int>(stops_.size())
                               ? stops_[i - 1]
                               : (stops_.empty() ? 32 : stops_.back()) * i;
                // Stop 32 with an 8-pixel average character gives 64 pixels from the left edge.
                x = r.left() + stop * charWidth / 4;  // stops are in quarter characters
            }
            p->drawText(QRect(x, r.top(), r.right() - x, r.height()),
                        Qt::AlignLeft | Qt::AlignVCenter, parts[i]);
        }
        p->restore();
    }

  private:
    std::vector<int> stops_;
};

// Turns keys in lists into Enter, Delete, Insert and TypedText commands.
class ListKeys : public QObject {
  public:
    ListKeys(Form* f, int id, QObject* parent) : QObject(parent), form_(f), id_(id) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        // Only key presses are turned into commands; every other event goes on to the view.
        if (e->type() != QEvent::KeyPress) {
            return QObject::eventFilter(o, e);
        }
        auto* k = static_cast<QKeyEvent*>(e);
        FormEvent ev;
        ev.type = FormEventType::Command;
        ev.id = id_;
        if (auto* v = qobject_cast<QAbstractItemView*>(o)) {
            // The row under the caret goes with the command, -1 when no row is current.
            ev.index = v->currentIndex().isValid() ? v->currentIndex().row() : -1;
        }
        switch (k->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                ev.notify = Notify::Enter;
                break;
            case Qt::Key_Delete:
                ev.notify = Notify::Delete;
                break;
            case Qt::Key_Insert:
                ev.notify = Notify::Insert;
                break;
            default:
                // Keys with no printable text, such as arrows and function keys, are left to the
                // view's own handling.
                if (k->text().isEmpty() || !k->text().at(0).isPrint()) {
                    return QObject::eventFilter(o, e);
                }
                ev.notify = Notify::TypedText;
                ev.text = S(k->text());
        }
        // A report list holds only a row count: its own search would ask for the text of every
        // row. Its handler gets what was typed so far (keys closer together than the keyboard
        // input interval make one text) and moves the list itself.
        const bool report = qobject_cast<QTableView*>(o) != nullptr;
        if (report && ev.notify == Notify::TypedText) {
            const uint64_t now = TickMs();
            // With a 400 ms interval, keys at 1000 and 1300 ms send "a" then "ab"; a key at 1800
            // ms starts a new text.
            if (now - lastKeyMs_ > static_cast<uint64_t>(QApplication::keyboardInputInterval())) {
                typed_.clear();
            }
            lastKeyMs_ = now;
            typed_ += ev.text;
            ev.text = typed_;
        }
        Send(form_, ev);
        // True swallows the key. Enter, Delete and Insert are always swallowed, and so is typed
        // text in a report list; in a list box typed text also reaches the view, whose own search
        // moves the caret.
        return ev.notify != Notify::TypedText || report;  // typed text moves a list box's caret
    }

  private:
    Form* form_;
    int id_;
    std::string typed_;
    uint64_t lastKeyMs_ = 0;
};

// The window of a modal dialog: Escape and the close box ask the handler (IDCANCEL) instead of
// closing by themselves.
class FormDialog : public QDialog {
  public:
    explicit FormDialog(QWidget* parent) : QDialog(parent) {}
    Form* form = nullptr;
    // QDialog::reject is not called, so the window stays until the handler calls EndDialog. Once
    // the form has ended, or after DestroyForm clears `form`, Escape does nothing.
    void reject() override {
        if (form && !form->ended) {
            FormEvent e;
            e.type = FormEventType::Command;
            e.id = IDCANCEL;
            e.notify = Notify::Clicked;
            Send(form, e);
        }
    }
};

// While quiet is above 0, changes made by code (SetText, ListInsert and the like) fire their
// widget signals without reaching the handler as operator events.
void Command(Form* f, int id, Notify n, int index = -1) {
    if (f->quiet > 0) {
        return;
    }
    FormEvent e;
    e.type = FormEventType::Command;
    e.id = id;
    e.notify = n;
    e.index = index;
    Send(f, e);
}

// Raises the quiet count for one scope and lowers it on every way out; nested scopes stack, and
// events flow again only when the outermost one ends.
struct Quiet {
    explicit Quiet(Form* f) : f_(f) { ++f_->quiet; }
    ~Quiet() { --f_->quiet; }
    Form* f_;
};

QWidget* Widget(Form* f, int id) {
    const ControlRec* c = FindControl(f, id);
    return c ? c->widget : nullptr;
}
// Null when the id is unknown or its widget is of another type.
template <class T>
T* As(Form* f, int id) {
    return qobject_cast<T*>(Widget(f, id));
}

// Makes one widget for a template entry and wires its signals to Command with the entry's id.
// Radio groups are keyed by (parent, group), so equal group numbers inside different group boxes
// stay separate exclusive sets.
QWidget* MakeControl(Form* f, const ControlTemplate& c, QWidget* parent,
                     std::map<std::pair<int, int>, QButtonGroup*>& radioGroups) {
    const int id = c.id;
    const QFontMetrics fm(parent->font());
    const int charW = std::max(1, fm.averageCharWidth());
    QWidget* w = nullptr;
    switch (c.kind) {
        case ControlKind::Label: {
            auto* l = new QLabel(Q(c.text), parent);
            l->setTextFormat(Qt::PlainText);
            // Only labels of more than one line wrap; a one-line label keeps its text on one line.
            l->setWordWrap(c.height > 1);
            if (c.height > 1) {
                // A text of several lines keeps room for them, from the top, whatever it holds
                // when the page is laid out (a status text filled in later).
                l->setMinimumHeight(fm.lineSpacing() * c.height);
                l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            }
            w = l;
            break;
        }
        case ControlKind::Edit:
        case ControlKind::Password: {
            auto* e = new QLineEdit(parent);
            if (c.kind == ControlKind::Password) {
                e->setEchoMode(QLineEdit::Password);
            }
            // A limit of 0 or less leaves the line edit unbounded.
            if (c.limit > 0) {
                e->setMaxLength(c.limit);
            }
            e->setReadOnly(c.readOnly);
            QObject::connect(e, &QLineEdit::textChanged,
                             [f, id] { Command(f, id, Notify::TextChanged); });
            w = e;
            break;
        }
        case ControlKind::MultiLineText:
        case ControlKind::MultiLineEdit: {
            auto* e = new QPlainTextEdit(parent);
            // MultiLineText is always read-only; MultiLineEdit only when the template says so.
            e->setReadOnly(c.kind == ControlKind::MultiLineText || c.readOnly);
            if (c.height > 0) {
                // Room for `height` lines plus both frames and a small margin.
                e->setMinimumHeight(fm.lineSpacing() * c.height + 2 * e->frameWidth() + 8);
            }
            QObject::connect(e, &QPlainTextEdit::textChanged,
                             [f, id] { Command(f, id, Notify::TextChanged); });
            w = e;
            break;
        }
        case ControlKind::CheckBox: {
            auto* b = new QCheckBox(Q(c.text), parent);
            QObject::connect(b, &QCheckBox::clicked, [f, id] { Command(f, id, Notify::Clicked); });
            w = b;
            break;
        }
        case ControlKind::Radio: {
            auto* b = new QRadioButton(Q(c.text), parent);
            // The first radio seen for a (parent, group) key finds a null entry and makes the
            // group; later ones join it.
            auto& g = radioGroups[{c.parent, c.group}];
            if (!g) {
                g = new QButtonGroup(parent);
            }
            g->addButton(b);
            QObject::connect(b, &QRadioButton::clicked,
                             [f, id] { Command(f, id, Notify::Clicked); });
            w = b;
            break;
        }
        case ControlKind::Button:
        case ControlKind::DefaultButton: {
            auto* b = new QPushButton(Q(c.text), parent);
            // Auto-default is off, so focusing another button does not make it the default; only a
            // DefaultButton entry is made default here.
            b->setAutoDefault(false);
            b->setDefault(c.kind == ControlKind::DefaultButton);
            QObject::connect(b, &QPushButton::clicked,
                             [f, id] { Command(f, id, Notify::Clicked); });
            w = b;
            break;
        }
        case ControlKind::DropDownList: {
            auto* b = new QComboBox(parent);
            b->setModel(new ItemModel(c.sorted, b));
            QObject::connect(b, &QComboBox::currentIndexChanged,
                             [f, id](int i) { Command(f, id, Notify::SelectionChanged, i); });
            w = b;
            break;
        }
        case ControlKind::ListBox: {
            auto* l = new QListView(parent);
            l->setModel(new ItemModel(c.sorted, l));
            l->setUniformItemSizes(true);  // one line each: the layout need not measure them all
            l->setEditTriggers(QAbstractItemView::NoEditTriggers);
            l->setSelectionMode(c.multiSelect ? QAbstractItemView::ExtendedSelection
                                              : QAbstractItemView::SingleSelection);
            if (!c.tabStops.empty()) {
                // The delegate is installed only when the template has tab stops; without one,
                // items draw in the usual way.
                l->setItemDelegate(new TabStopDelegate(c.tabStops, l));
            }
            if (c.height > 0) {
                l->setMinimumHeight(fm.lineSpacing() * c.height + 2 * l->frameWidth() + 4);
            }
            QObject::connect(
                l->selectionModel(), &QItemSelectionModel::selectionChanged, [f, id, l] {
                    Command(f, id, Notify::SelectionChanged,
                            l->currentIndex().isValid() ? l->currentIndex().row() : -1);
                });
            QObject::connect(l, &QListView::doubleClicked, [f, id](const QModelIndex& i) {
                Command(f, id, Notify::DoubleClicked, i.row());
            });
            // The filter is parented to the view, so it is deleted with it.
            l->installEventFilter(new ListKeys(f, id, l));
            w = l;
            break;
        }
        case ControlKind::ReportList: {
            auto* v = new QTableView(parent);
            auto* m = new ReportModel(v);
            v->setModel(m);
            v->setSelectionBehavior(QAbstractItemView::SelectRows);
            v->setSelectionMode(c.multiSelect ? QAbstractItemView::ExtendedSelection
                                              : QAbstractItemView::SingleSelection);
            v->verticalHeader()->hide();
            v->verticalHeader()->setDefaultSectionSize(fm.lineSpacing() + 6);
            v->setShowGrid(false);
            v->setWordWrap(false);
            v->setEditTriggers(QAbstractItemView::NoEditTriggers);
            v->horizontalHeader()->setSectionsClickable(true);
            v->horizontalHeader()->setHighlightSections(false);
            v->horizontalHeader()->setStretchLastSection(true);
            // Heads sit at the left of their columns, so a column wider than the list still
            // shows its head.
            v->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            if (c.height > 0) {
                // Room for `height` rows of the same height as the section size above, plus one
                // for the header.
                v->setMinimumHeight((fm.lineSpacing() + 6) * (c.height + 1));
            }
            QObject::connect(
                v->selectionModel(), &QItemSelectionModel::selectionChanged, [f, id, v] {
                    Command(f, id, Notify::SelectionChanged,
                            v->currentIndex().isValid() ? v->currentIndex().row() : -1);
                });
            QObject::connect(v, &QTableView::doubleClicked, [f, id](const QModelIndex& i) {
                Command(f, id, Notify::DoubleClicked, i.row());
            });
            // A header click sends ColumnClick with the column's index; the model itself never
            // reorders.
            QObject::connect(v->horizontalHeader(), &QHeaderView::sectionClicked,
                             [f, id](int col) { Command(f, id, Notify::ColumnClick, col); });
            v->installEventFilter(new ListKeys(f, id, v));
            w = v;
            break;
        }
        case ControlKind::GroupBox: {
            auto* g = new QGroupBox(Q(c.text), parent);
            // The group box's own grid; BuildForm finds it through layout() and places there every
            // later entry whose parent is this box's id.
            new QGridLayout(g);
            w = g;
            break;
        }
        case ControlKind::BarChart:
            w = MakeBarChart(c, parent);  // chart.cpp
            break;
    }
    // Widths are in average character widths of the parent's font: 20 characters at 7 pixels each
    // gives 140 pixels.
    if (c.width > 0) {
        w->setMinimumWidth(c.width * charW);
    }
    return w;
}

// Installed message box backend: a QMessageBox run modally.
int ShowQtBox(void*, const MessageBoxRequest& r) {
    EnsureApplication();
    // The box belongs to the owner's top-level window; with no owner it has no parent.
    QWidget* parent = r.owner && r.owner->root ? r.owner->root->window() : nullptr;
    QMessageBox box(parent);
    std::vector<BoxChoice> choices = FillMessageBox(box, r);
    // Application-modal when the request asks for task modality or there is no parent window to be
    // modal to.
    if (r.taskModal || !parent) {
        box.setWindowModality(Qt::ApplicationModal);
    }
    if (r.foreground) {
        // The single shot runs once exec has started its loop and the box is on screen, so raise
        // and activate have a window to act on.
        QTimer::singleShot(0, &box, [&box] {
            box.raise();
            box.activateWindow();
        });
    }
    box.exec();
    // When no choice matches below, a YesNo box answers IDNO and the others their last choice:
    // IDOK for Ok, IDCANCEL for OkCancel and YesNoCancel.
    QAbstractButton* clicked = box.clickedButton();
    for (const BoxChoice& c : choices) {
        if (clicked && box.standardButton(clicked) == c.button) {
            return c.answer;
        }
    }
    // Closed without a button: the box's way out.
    return choices.size() == 2 && r.buttons == MbButtons::YesNo ? IDNO : choices.back().answer;
}

// The cursor belongs to the windowing thread; a change asked for on another thread (one that is
// no long operation's worker, whose changes come over its relay) is queued to it, in order.
void OnWindowingThread(void (*change)()) {
    // Before EnsureApplication has made an application, cursor changes are dropped.
    if (!qApp) {
        return;
    }
    if (QThread::currentThread() == qApp->thread()) {
        change();
    } else {
        // Queued to the application object's thread, where the changes run in the order they were
        // posted.
        QMetaObject::invokeMethod(
            qApp, [change] { change(); }, Qt::QueuedConnection);
    }
}
void PushWait(void*) {
    // Qt's override cursors stack, so each push needs its own pop before the normal cursor
    // returns.
    OnWindowingThread([] { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); });
}
void PopWait(void*) {
    OnWindowingThread([] {
        // A pop with no override cursor in place does nothing instead of unbalancing Qt's stack.
        if (QApplication::overrideCursor()) {
            QApplication::restoreOverrideCursor();
        }
    });
}

const MessageBoxBackend kBoxBackend{ShowQtBox, nullptr};
const WaitCursorBackend kCursorBackend{PushWait, PopWait, nullptr};

}  // namespace

// Fills the box from the request and returns the choices in button order; the caller maps the
// clicked button back to an answer through them.
std::vector<BoxChoice> FillMessageBox(QMessageBox& box, const MessageBoxRequest& r) {
    box.setWindowTitle(Q(r.caption));
    box.setText(Q(r.text));
    if (!r.details.empty()) {
        box.setDetailedText(Q(r.details));
    }
    // Indexed by the numeric value of r.icon, so the entries follow that enumeration's order.
    static const QMessageBox::Icon kIcons[] = {QMessageBox::NoIcon, QMessageBox::Critical,
                                               QMessageBox::Warning, QMessageBox::Question,
                                               QMessageBox::Information};
    box.setIcon(kIcons[static_cast<int>(r.icon)]);
    std::vector<BoxChoice> choices;
    switch (r.buttons) {
        case MbButtons::Ok:
            choices = {{QMessageBox::Ok, IDOK}};
            break;
        case MbButtons::OkCancel:
            choices = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
            break;
        case MbButtons::YesNo:
            choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
            break;
        case MbButtons::YesNoCancel:
            choices = {{QMessageBox::Yes, IDYES},
                       {QMessageBox::No, IDNO},
                       {QMessageBox::Cancel, IDCANCEL}};
            break;
    }
    for (const BoxChoice& c : choices) {
        box.addButton(c.button);
    }
    // An out-of-range default falls back to the first button: with YesNo, 1 picks No and 5 picks
    // Yes.
    int def = r.defaultButton >= 0 && r.defaultButton < static_cast<int>(choices.size())
                  ? r.defaultButton
                  : 0;
    box.setDefaultButton(choices[def].button);
    return choices;
}

// "&&" becomes a literal "&" and a lone "&" is dropped: "&Save && Exit" gives "Save & Exit"; a
// trailing "&" is dropped as well.
std::string StripMnemonic(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') {
                out += '&';
                ++i;
            }
            continue;
        }
        out += text[i];
    }
    return out;
}

namespace {
// The handler in place before FilterMessages; every other message still goes to it.
QtMessageHandler g_previousHandler = nullptr;

// The offscreen platform warns about every dialog it shows; the warning says nothing to us.
void FilterMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.contains(QLatin1String("does not support propagateSizeHints"))) {
        return;
    }
    // Without an earlier handler the message is dropped here.
    if (g_previousHandler) {
        g_previousHandler(type, context, text);
    }
}
}  // namespace

void EnsureApplication() {
    if (QApplication::instance()) {
        return;
    }
    // With no display and no platform chosen, Qt is sent offscreen so forms can be built with no
    // screen at all.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
        !std::getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // Static because QApplication keeps references to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "zelmo";
    static char* argv[] = {name, nullptr};
    // Lives until the process ends and is never destroyed: at exit Qt's own globals may be gone
    // before it, and the static pointer keeps it reachable for the leak checker.
    g_previousHandler = qInstallMessageHandler(FilterMessages);
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    // Closing the last window does not end the event loop.
    QApplication::setQuitOnLastWindowClosed(false);
}

void InstallBackends() {
    // The long operation backend is installed even under a test harness.
    SetLongOperationBackend(&LongOperations());
    if (g_hooks) {
        return;  // a test harness answers the boxes
    }
    SetMessageBoxBackend(&kBoxBackend);
    SetWaitCursorBackend(&kCursorBackend);
}

// Builds the widgets, control records and labels of a template. Entries are read in order: a group
// box must come before the entries inside it, and a label before the field it names.
Form* BuildForm(const FormTemplate& t, FormHandler handler, QWidget* parent, bool dialog) {
    EnsureApplication();
    auto* f = new Form;
    f->name = t.name;
    f->handler = std::move(handler);
    if (dialog) {
        auto* d = new FormDialog(parent);
        d->form = f;
        d->setWindowTitle(Q(t.caption));
        d->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
        f->root = d;
    } else {
        f->root = new QWidget(parent);
    }
    f->root->setObjectName(Q(t.name));
    auto* rootGrid = new QGridLayout(f->root);
    std::map<int, QGridLayout*> grids{{0, rootGrid}};
    std::map<std::pair<int, int>, QButtonGroup*> radioGroups;
    int maxRow = 0;
    std::string pendingLabel;
    QLabel* pendingBuddy = nullptr;
    int order = 0;
    for (const ControlTemplate& c : t.controls) {
        auto it = grids.find(c.parent);
        // A parent id not yet seen puts the entry in the root grid.
        QGridLayout* grid = it != grids.end() ? it->second : rootGrid;
        QWidget* w = MakeControl(f, c, grid->parentWidget(), radioGroups);
        grid->addWidget(
            w, c.row, c.column, c.rowSpan, c.columnSpan,
            c.kind == ControlKind::Label ? Qt::AlignLeft | Qt::AlignVCenter : Qt::Alignment());
        // Only root grid rows count; the stretch set on the row after the last keeps the controls
        // at the top when the window grows.
        if (grid == rootGrid) {
            maxRow = std::max(maxRow, c.row + c.rowSpan);
        }
        if (c.kind == ControlKind::GroupBox) {
            // From here on, entries with this box's id as parent are placed in its grid.
            grids[c.id] = static_cast<QGridLayout*>(w->layout());
        }
        ControlRec rec;
        rec.kind = c.kind;
        rec.widget = w;
        rec.id = c.id;
        rec.order = order++;
        // These kinds show a text of their own; every other control is named by the label before
        // it, its group box or the caption.
        const bool named = c.kind == ControlKind::CheckBox || c.kind == ControlKind::Radio ||
                           c.kind == ControlKind::Button || c.kind == ControlKind::DefaultButton ||
                           c.kind == ControlKind::GroupBox || c.kind == ControlKind::Label;
        if (named) {
            rec.label = StripMnemonic(c.text);
        } else {
            rec.label = pendingLabel;
            if (pendingBuddy) {
                // A label with a mnemonic moves the focus to this control when its key is pressed.
                pendingBuddy->setBuddy(w);
            }
            if (!pendingLabel.empty() && !f->controls.empty()) {
                // pendingLabel is set only by the entry just before, so the last record is that
                // label; it is marked as naming this control.
                f->controls.back().namesNext = true;
            } else if (pendingLabel.empty() && c.parent != 0) {
                // Without a label of its own, a field is known by the title of its group box.
                for (ControlRec& g : f->controls) {
                    // The first group box record with the parent's id lends its title and is
                    // marked as naming the field.
                    if (g.kind == ControlKind::GroupBox && g.id == c.parent) {
                        rec.label = g.label;
                        g.namesNext = true;
                        break;
                    }
                }
            } else if (pendingLabel.empty()) {
                // Outside any group: by the dialog's caption, what the operator reads above it.
                rec.label = StripMnemonic(t.caption);
            }
        }
        if (c.kind == ControlKind::Label) {
            pendingLabel = rec.label;
            // Only a label whose text holds "&" becomes a buddy; others name the control in the
            // records alone.
            pendingBuddy =
                c.text.find('&') != std::string::npos ? static_cast<QLabel*>(w) : nullptr;
        } else {
            pendingLabel.clear();
            pendingBuddy = nullptr;
        }
        f->controls.push_back(rec);
    }
    // Labels that name no control show their text without mnemonic markers.
    for (ControlRec& r : f->controls) {
        // A label with a buddy keeps its "&" so Qt underlines the mnemonic; rec.label of a Label
        // is already stripped.
        if (auto* l = qobject_cast<QLabel*>(r.widget); l && !l->buddy()) {
            l->setText(Q(r.label));
        }
    }
    rootGrid->setRowStretch(maxRow, 1);
    // Registered so the timer scans and LiveForms see it.
    g_forms.push_back(f);
    return f;
}

void DestroyForm(Form* f) {
    if (!f) {
        return;
    }
    // Timers go before Close is sent, so none fires into a form being taken down.
    for (auto& [id, t] : f->timers) {
        delete t.timer;
    }
    f->timers.clear();
    // `closed` guards the Close event, so it is sent at most once per form.
    if (!f->closed) {
        f->closed = true;
        FormEvent e;
        e.type = FormEventType::Close;
        Send(f, e);
        for (auto& [id, t] : f->timers) {  // a handler that restarted one on Close
            delete t.timer;
        }
        f->timers.clear();
    }
    // Removed from the list before deletion so no timer scan reaches the freed form.
    g_forms.erase(std::remove(g_forms.begin(), g_forms.end(), f), g_forms.end());
    if (auto* d = dynamic_cast<FormDialog*>(f->root)) {
        // Cleared so a reject that comes while the window is deleted sends nothing to the freed
        // form.
        d->form = nullptr;
    }
    // Deleting the root deletes every child widget with it, and with them the models, delegates
    // and key filters parented to them.
    delete f->root;
    delete f;
}

int Send(Form* f, const FormEvent& e) {
    if (!f || !f->handler) {
        // A form without a handler allows everything.
        return kAllow;
    }
    // The copy keeps the running handler alive even if it assigns f->handler while it runs.
    FormHandler h = f->handler;  // the handler may replace itself
    return h(f, e);
}

const ControlRec* FindControl(Form* f, int id) {
    // Id 0 never matches, so controls with id 0 cannot be reached by id.
    if (!f || id == 0) {
        return nullptr;
    }
    // The first record with the id wins; a second control with the same id cannot be reached.
    for (const ControlRec& c : f->controls) {
        if (c.id == id) {
            return &c;
        }
    }
    return nullptr;
}

const std::vector<Form*>& LiveForms() {
    return g_forms;
}

void SetVirtualTimers(bool on) {
    g_virtualTimers = on;
}

// UINT64_MAX when no form has a timer.
uint64_t NextTimerDue() {
    uint64_t best = UINT64_MAX;
    for (Form* f : g_forms) {
        for (auto& [id, t] : f->timers) {
            best = std::min(best, t.due);
        }
    }
    return best;
}

// Fires one timer at a time, always the one with the earliest due time at or before `tick`, and
// rescans after each, since a handler may set, kill or destroy. With period 100, due 1000 and tick
// 1250, it fires at 1000, 1100 and 1200 and leaves the timer due at 1300.
int FireTimersDueAt(uint64_t tick) {
    int fired = 0;
    for (;;) {
        Form* form = nullptr;
        int timerId = 0;
        uint64_t best = UINT64_MAX;
        for (Form* f : g_forms) {
            for (auto& [id, t] : f->timers) {
                if (t.due <= tick && t.due < best) {
                    best = t.due;
                    form = f;
                    timerId = id;
                }
            }
        }
        if (!form) {
            return fired;
        }
        TimerRec& t = form->timers[timerId];
        // A period of 0 still advances by 1, so the loop ends. The due time moves before the event
        // is sent, so a SetTimer in the handler has the last word.
        t.due += std::max<uint32_t>(t.period, 1);
        FormEvent e;
        e.type = FormEventType::Timer;
        e.id = timerId;
        Send(form, e);
        ++fired;
    }
}

void SetTestHooks(TestHooks* hooks) {
    g_hooks = hooks;
}

std::vector<std::string> NoticeTexts() {
    std::vector<std::string> out;
    for (QDialog* d : g_notices) {
        // The first QLabel child holds the notice's text; a notice without one is left out.
        if (auto* l = d->findChild<QLabel*>()) {
            out.push_back(S(l->text()));
        }
    }
    return out;
}

}  // namespace qtui

using namespace qtui;

// Quiet keeps the TextChanged that this raises from reaching the handler. A drop-down list selects
// the item whose text matches, ignoring letter case, and clears its selection when none does;
// other widget types are left alone.
void SetText(Form* f, int id, const std::string& text) {
    QWidget* w = Widget(f, id);
    if (!w) {
        return;
    }
    Quiet q(f);
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setText(Q(text));
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
        p->setPlainText(Q(text));
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        l->setText(Q(text));
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->setText(Q(text));
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        g->setTitle(Q(text));
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        c->setCurrentIndex(c->findText(Q(text), Qt::MatchFixedString));
    }
}

// An unknown id, or a widget of another type, gives "".
std::string GetText(Form* f, int id) {
    QWidget* w = Widget(f, id);
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        return S(e->text());
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
        return S(p->toPlainText());
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        return S(l->text());
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        return S(b->text());
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        return S(g->title());
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        return S(c->currentText());
    }
    return {};
}

bool SetTextIfChanged(Form* f, int id, const std::string& text) {
    if (!Widget(f, id)) {
        return false;
    }
    // The whole text, however long, is compared; a difference in letter case alone is none.
    const std::string current = GetText(f, id);
    // Only ASCII letters are folded: "ok" against "OK" counts as the same and nothing is written,
    // while "é" against "É" differs.
    const bool same = std::equal(current.begin(), current.end(), text.begin(), text.end(),
                                 [](unsigned char a, unsigned char b) {
                                     return (a >= 'a' && a <= 'z' ? a - 32 : a) ==
                                            (b >= 'a' && b <= 'z' ? b - 32 : b);
                                 });
    if (same) {
        return false;
    }
    SetText(f, id, text);
    return true;
}

void SetEnabled(Form* f, int id, bool enabled) {
    if (QWidget* w = Widget(f, id)) {
        w->setEnabled(enabled);
    }
}
bool IsEnabled(Form* f, int id) {
    QWidget* w = Widget(f, id);
    return w && w->isEnabled();
}
void SetVisible(Form* f, int id, bool visible) {
    if (QWidget* w = Widget(f, id)) {
        w->setVisible(visible);
    }
}
bool IsVisible(Form* f, int id) {
    QWidget* w = Widget(f, id);
    // isHidden reports the control's own flag, so a control on a form not yet shown still counts
    // as visible.
    return w && !w->isHidden();
}
void SetChecked(Form* f, int id, bool checked) {
    if (auto* b = As<QAbstractButton>(f, id)) {
        Quiet q(f);
        b->setChecked(checked);
    }
}
bool IsChecked(Form* f, int id) {
    auto* b = As<QAbstractButton>(f, id);
    return b && b->isChecked();
}
void SetFocus(Form* f, int id) {
    if (QWidget* w = Widget(f, id)) {
        w->setFocus(Qt::OtherFocusReason);
        // A line edit given the focus has its text selected, so typing replaces it.
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            e->selectAll();
        }
    }
}
void SetTextColor(Form* f, int id, uint32_t rgb) {
    if (QWidget* w = Widget(f, id)) {
        // Only the low 24 bits are used: 0xFF8000 gives "color: #ff8000;". The sheet replaces any
        // other style sheet the widget had, and ResetTextColor clears the whole sheet.
        w->setStyleSheet(QString("color: #%1;").arg(rgb & 0xFFFFFF, 6, 16, QChar('0')));
    }
}
void ResetTextColor(Form* f, int id) {
    if (QWidget* w = Widget(f, id)) {
        w->setStyleSheet(QString());
    }
}

// ---- Lists -------------------------------------------------------------------------------------

namespace {

// The items of a list box or drop-down list: the backend's own model (item_model.h), which
// reaches any item directly; no call copies the list.
ItemModel* Items(Form* f, int id) {
    // Both kinds get an ItemModel in MakeControl, which is what makes these static casts hold.
    QWidget* w = Widget(f, id);
    if (auto* l = qobject_cast<QListView*>(w)) {
        return static_cast<ItemModel*>(l->model());
    }
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        return static_cast<ItemModel*>(c->model());
    }
    return nullptr;
}

}  // namespace

int ListInsert(Form* f, int id, int index, const std::string& text) {
    ItemModel* m = Items(f, id);
    if (!m) {
        return -1;
    }
    Quiet q(f);
    // The result is the index the model reports; -1 when the id is not a list.
    return m->Insert(index, Q(text));
}
int ListAdd(Form* f, int id, const std::string& text) {
    return ListInsert(f, id, -1, text);
}
bool ListDelete(Form* f, int id, int index) {
    ItemModel* m = Items(f, id);
    Quiet q(f);
    return m && m->Remove(index);
}
void ListClear(Form* f, int id) {
    if (ItemModel* m = Items(f, id)) {
        Quiet q(f);
        m->Clear();
    }
}
int ListCount(Form* f, int id) {
    ItemModel* m = Items(f, id);
    // -1 for a control that is no list, so it cannot be mistaken for an empty one.
    return m ? m->count() : -1;
}
std::string ListItemText(Form* f, int id, int index) {
    ItemModel* m = Items(f, id);
    return m && index >= 0 && index < m->count() ? S(m->text(index)) : std::string();
}
// Starts after `after` and wraps around once: with 5 items and after 3, the order is 4, 0, 1, 2,
// 3. An `after` of -1 or below starts at 0. An empty list skips the loop and so never reaches the
// modulo.
int ListFind(Form* f, int id, const std::string& text, bool prefix, bool matchCase, int after) {
    ItemModel* m = Items(f, id);
    const int n = m ? m->count() : 0;
    const QString t = Q(text);
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (int k = 1; k <= n; ++k) {
        int i = static_cast<int>((static_cast<long long>(std::max(after, -1)) + k) % n);
        const QString& item = m->text(i);
        // A prefix search matches the start of an item; otherwise the whole item must match.
        if (prefix ? item.startsWith(t, cs) : item.compare(t, cs) == 0) {
            return i;
        }
    }
    return -1;
}
void ListSelect(Form* f, int id, int index) {
    Quiet q(f);
    if (auto* l = As<QListView>(f, id)) {
        QModelIndex i = l->model()->index(index, 0);
        // An index outside the list, -1 included, clears both the selection and the current item.
        if (!i.isValid()) {
            l->clearSelection();
            l->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        } else {
            l->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
            l->scrollTo(i);
        }
    } else if (auto* c = As<QComboBox>(f, id)) {
        // An index past the end becomes -1, clearing the choice.
        c->setCurrentIndex(index < c->count() ? index : -1);
    }
}
int ListSelection(Form* f, int id) {
    if (auto* l = As<QListView>(f, id)) {
        // A single-select list reports its selected row; a multi-select list reports its current
        // (focused) row.
        if (l->selectionMode() == QAbstractItemView::SingleSelection) {
            QModelIndexList sel = l->selectionModel()->selectedIndexes();
            return sel.isEmpty() ? -1 : sel.front().row();
        }
        return l->currentIndex().isValid() ? l->currentIndex().row() : -1;
    }
    if (auto* c = As<QComboBox>(f, id)) {
        return c->currentIndex();
    }
    return -1;
}
void ListSetSelected(Form* f, int id, int index, bool selected) {
    Quiet q(f);
    if (auto* l = As<QListView>(f, id)) {
        QModelIndex i = l->model()->index(index, 0);
        if (i.isValid()) {
            l->selectionModel()->select(
                i, selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
        }
    }
}
std::vector<int> ListSelectedItems(Form* f, int id) {
    std::vector<int> out;
    if (auto* l = As<QListView>(f, id)) {
        for (const QModelIndex& i : l->selectionModel()->selectedIndexes()) {
            out.push_back(i.row());
        }
        // Sorted because the selection model lists indexes in no set order.
        std::sort(out.begin(), out.end());
    }
    return out;
}

// ---- Report lists ------------------------------------------------------------------------------

namespace {
// Every table view made by MakeControl holds a ReportModel, which this cast relies on.
ReportModel* Model(Form* f, int id) {
    auto* v = As<QTableView>(f, id);
    return v ? static_cast<ReportModel*>(v->model()) : nullptr;
}
}  // namespace

void ReportSetColumns(Form* f, int id, const std::vector<ReportColumn>& columns) {
    auto* v = As<QTableView>(f, id);
    if (!v) {
        return;
    }
    Quiet q(f);
    Model(f, id)->SetColumns(columns);
    // Widths count 96-dpi pixels and are scaled to the screen: 100 at 144 dpi gives 150 pixels. A
    // width of 0 or less makes the column stretch.
    const double scale = v->logicalDpiX() / 96.0;
    bool titled = false;
    for (size_t i = 0; i < columns.size(); ++i) {
        titled = titled || !columns[i].title.empty();
        if (columns[i].width <= 0) {
            v->horizontalHeader()->setSectionResizeMode(static_cast<int>(i), QHeaderView::Stretch);
        } else {
            v->horizontalHeader()->setSectionResizeMode(static_cast<int>(i),
                                                        QHeaderView::Interactive);
            v->setColumnWidth(static_cast<int>(i), static_cast<int>(columns[i].width * scale));
        }
    }
    // The header hides when every title is empty, and shows when there are no columns at all.
    v->horizontalHeader()->setVisible(titled || columns.empty());
}
void ReportSetSource(Form* f, int id, CellText cells) {
    if (ReportModel* m = Model(f, id)) {
        m->cells = std::move(cells);
        // Only a dataChanged goes out; the row count stays as it was.
        m->Redraw();
    }
}
void ReportSetRowCount(Form* f, int id, int rows) {
    if (ReportModel* m = Model(f, id)) {
        Quiet q(f);
        m->SetRows(rows);
    }
}
int ReportRowCount(Form* f, int id) {
    ReportModel* m = Model(f, id);
    return m ? m->rows : -1;
}
void ReportRedraw(Form* f, int id) {
    if (ReportModel* m = Model(f, id)) {
        m->Redraw();
    }
}
void ReportEnsureVisible(Form* f, int id, int row) {
    auto* v = As<QTableView>(f, id);
    // Rows outside 0 to count-1 are ignored.
    if (v && row >= 0 && row < Model(f, id)->rows) {
        v->scrollTo(v->model()->index(row, 0));
    }
}
void ReportSelect(Form* f, int id, int row, bool selected) {
    auto* v = As<QTableView>(f, id);
    if (!v || row < 0 || row >= Model(f, id)->rows) {
        return;
    }
    Quiet q(f);
    QModelIndex i = v->model()->index(row, 0);
    auto flags = (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                 QItemSelectionModel::Rows;
    // In a single-select list, selecting a row clears the others first; the row also becomes the
    // current one.
    if (selected && v->selectionMode() == QAbstractItemView::SingleSelection) {
        flags |= QItemSelectionModel::Clear;
    }
    v->selectionModel()->setCurrentIndex(i, flags);
}
void ReportClearSelection(Form* f, int id) {
    if (auto* v = As<QTableView>(f, id)) {
        Quiet q(f);
        v->selectionModel()->clearSelection();
    }
}
std::vector<int> ReportSelectedRows(Form* f, int id) {
    std::vector<int> out;
    if (auto* v = As<QTableView>(f, id)) {
        // With whole-row selection, selectedRows lists each selected row once.
        for (const QModelIndex& i : v->selectionModel()->selectedRows()) {
            out.push_back(i.row());
        }
        std::sort(out.begin(), out.end());
    }
    return out;
}
int ReportCurrentRow(Form* f, int id) {
    auto* v = As<QTableView>(f, id);
    return v && v->currentIndex().isValid() ? v->currentIndex().row() : -1;
}

// ---- Timers and dialogs ------------------------------------------------------------------------

void SetTimer(Form* f, int timerId, uint32_t ms) {
    // A closed form takes no new timers.
    if (!f || f->closed) {
        return;
    }
    // The record is made on first use; calling again with the same id restarts it with the new
    // period.
    TimerRec& t = f->timers[timerId];
    t.period = ms;
    // Due times are kept in both modes, so NextTimerDue also sees timers that run on a QTimer.
    t.due = TickMs() + ms;
    if (g_virtualTimers) {
        // Turning virtual timers on after a real timer was started deletes its QTimer here.
        delete t.timer;
        t.timer = nullptr;
        return;
    }
    if (!t.timer) {
        // Parented to the form's root; the handler connected below is made once per timer id.
        t.timer = new QTimer(f->root);
        QObject::connect(t.timer, &QTimer::timeout, [f, timerId] {
            FormEvent e;
            e.type = FormEventType::Timer;
            e.id = timerId;
            Send(f, e);
        });
    }
    // QTimer takes an int, so longer periods are capped at INT_MAX milliseconds.
    t.timer->start(static_cast<int>(std::min<uint32_t>(ms, INT_MAX)));
}

void KillTimer(Form* f, int timerId) {
    if (!f) {
        return;
    }
    // An unknown id does nothing.
    auto it = f->timers.find(timerId);
    if (it != f->timers.end()) {
        delete it->second.timer;
        f->timers.erase(it);
    }
}

// Init goes out before the dialog shows; a handler that calls EndDialog there returns without
// showing it. Closing without EndDialog gives IDCANCEL, and the form is destroyed before the
// return, so the handler must not keep `f`.
int RunDialog(Form* owner, const FormTemplate& form, FormHandler handler) {
    EnsureApplication();
    InstallBackends();
    QWidget* parent = owner && owner->root ? owner->root->window() : nullptr;
    Form* f = BuildForm(form, std::move(handler), parent, true);
    auto* d = static_cast<QDialog*>(f->root);
    d->setWindowModality(Qt::ApplicationModal);
    FormEvent init;
    init.type = FormEventType::Init;
    Send(f, init);
    if (!f->ended) {
        // A test harness drives the dialog itself instead of a modal loop.
        if (g_hooks && g_hooks->runDialog) {
            d->show();
            g_hooks->runDialog(f);
        } else {
            d->exec();
        }
    }
    int result = f->ended ? f->result : IDCANCEL;
    DestroyForm(f);
    return result;
}

void EndDialog(Form* f, int result) {
    if (!f || f->ended) {
        return;
    }
    // Only the first EndDialog counts; later calls keep its result.
    f->ended = true;
    f->result = result;
    if (auto* d = qobject_cast<QDialog*>(f->root)) {
        d->done(result);
    }
}

const std::string& FormName(Form* f) {
    // A null form gets a shared empty name.
    static const std::string kNone;
    return f ? f->name : kNone;
}

void SetFormCaption(Form* f, const std::string& caption) {
    if (f && f->root) {
        f->root->setWindowTitle(Q(caption));
    }
}

// ---- Input blocks, notice box and file-open dialog ----------------------------------------------

namespace qtui {
namespace {

bool IsUserInput(const QEvent* e) {
    switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            return true;
        case QEvent::Close:
            return e->spontaneous();  // the close box; a close made by code goes through
        default:
            return false;
    }
}

// The application's event filter while some InputBlock lives: each block keeps the windows that
// were open when it was made.
class InputGate : public QObject {
  public:
    struct Level {
        int id;
        std::vector<QPointer<QWidget>> windows;
    };
    std::vector<Level> levels;
    int nextId = 1;

    // True when the window belongs to any live block, whichever block that is.
    bool Blocked(QWidget* window) const {
        for (const Level& l : levels) {
            for (const QPointer<QWidget>& w : l.windows) {
                if (w == window) {
                    return true;
                }
            }
        }
        return false;
    }

    bool eventFilter(QObject* o, QEvent* e) override {
        // Non-widgets, events that are not operator input, and windows that opened after every
        // live block pass through.
        if (!o->isWidgetType() || !IsUserInput(e) || !Blocked(static_cast<QWidget*>(o)->window())) {
            return false;
        }
        // A close event left accepted would still close the window.
        e->setAccepted(e->type() != QEvent::Close);
        // Swallowed: the event never reaches the window.
        return true;
    }
};

// Made by the first live block and deleted when the last one goes.
InputGate* g_gate = nullptr;

// The notice box: no button, and neither Escape nor the close box takes it away early.
class NoticeDialog : public QDialog {
  public:
    using QDialog::QDialog;
    // Escape would call reject; it does nothing here.
    void reject() override {}
    // The close box is ignored.
    void closeEvent(QCloseEvent* e) override { e->ignore(); }
};

struct Notice {
    NoticeDialog* dialog = nullptr;
    std::unique_ptr<InputBlock> block;
};

}  // namespace

InputBlock::InputBlock() {
    EnsureApplication();
    if (!g_gate) {
        g_gate = new InputGate;
        qApp->installEventFilter(g_gate);
    }
    // Each block has its own id, so blocks may end in any order and each removes only its own
    // level.
    InputGate::Level level{g_gate->nextId++, {}};
    // QPointer turns null when a window is deleted, so a closed window cannot match a new one at
    // the same address.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        level.windows.emplace_back(w);
    }
    level_ = level.id;
    g_gate->levels.push_back(std::move(level));
}

InputBlock::~InputBlock() {
    auto& levels = g_gate->levels;
    levels.erase(std::remove_if(levels.begin(), levels.end(),
                                [this](const InputGate::Level& l) { return l.id == level_; }),
                 levels.end());
    // With no level left, the filter comes off the application.
    if (levels.empty()) {
        qApp->removeEventFilter(g_gate);
        delete g_gate;
        g_gate = nullptr;
    }
}

}  // namespace qtui

// The box paints at once; while it shows, the operator's input to the windows is dropped, so a
// click queued behind the one that started a test cannot start a second test inside the first.
NoticeBox::NoticeBox(Form* owner, const std::string& text, const std::string& caption) {
    EnsureApplication();
    QWidget* parent = owner && owner->root ? owner->root->window() : nullptr;
    auto* notice = new Notice;
    auto* d = notice->dialog = new NoticeDialog(parent);
    d->setWindowTitle(Q(caption));
    auto* layout = new QVBoxLayout(d);
    auto* label = new QLabel(Q(text), d);
    label->setTextFormat(Qt::PlainText);
    label->setMinimumWidth(label->fontMetrics().averageCharWidth() * 30);
    layout->addWidget(label);
    d->setModal(false);
    // The notice is shown before the block is made, so the block's list takes in every window now
    // open, the notice among them.
    d->show();
    g_notices.push_back(d);
    notice->block = std::make_unique<InputBlock>();
    impl_ = notice;
    // The box is painted now, before the caller's work keeps the thread busy.
    QCoreApplication::processEvents();
}

NoticeBox::~NoticeBox() {
    auto* notice = static_cast<Notice*>(impl_);
    // The input that arrived while the work blocked this thread is taken in, and dropped, before
    // the windows take input again.
    QCoreApplication::processEvents();
    // The block ends only after the pending input above was taken in and dropped.
    notice->block.reset();
    g_notices.erase(std::remove(g_notices.begin(), g_notices.end(), notice->dialog),
                    g_notices.end());
    delete notice->dialog;
    delete notice;
}

void NoticeBox::SetText(const std::string& text) {
    if (auto* l = static_cast<Notice*>(impl_)->dialog->findChild<QLabel*>()) {
        l->setText(Q(text));
        // The new text paints at once, even while the work keeps the thread busy.
        QCoreApplication::processEvents();
    }
}

bool ChooseFileToOpen(Form* owner, const OpenFileRequest& request, std::string* path) {
    EnsureApplication();
    std::string chosen;
    bool ok = false;
    // A harness callback answers in place of the dialog.
    if (g_hooks && g_hooks->openFile) {
        ok = g_hooks->openFile(request, &chosen);
    } else {
        QStringList filters;
        for (const FileFilter& ff : request.filters) {
            // Qt wants patterns separated by spaces: "Text" with "*.txt;*.log" becomes "Text
            // (*.txt *.log)". The replacement runs over the name as well.
            filters << Q(ff.name + " (" + ff.patterns + ")").replace(';', ' ');
        }
        QWidget* parent = owner && owner->root ? owner->root->window() : nullptr;
        QString file = QFileDialog::getOpenFileName(parent, Q(request.title), Q(request.folder),
                                                    filters.join(";;"));
        // A cancelled dialog returns an empty name, which counts as no choice.
        ok = !file.isEmpty();
        chosen = S(file);
    }
    // `path` is written only on success and only when given.
    if (ok && path) {
        *path = chosen;
    }
    return ok;
}

}  // namespace platform
