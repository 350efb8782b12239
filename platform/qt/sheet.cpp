// The Qt property sheet: tabs of pages with OK, Cancel, Apply and Help, the page notifications
// (set active, kill active, apply, query cancel, help, query siblings), and the conventions the
// console's pages share (ConfigurationChanged, the cancel question, Help).
#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>

#include "platform/qt/qt_ui.h"

namespace platform {
namespace qtui {

// A dialog with one tab per page over a row of four buttons. Button clicks, reject and the harness
// all go through Press. The closed flag, set by Finish, makes every later entry do nothing.
class SheetWindow : public QDialog {
  public:
    struct Page {
        SheetPage desc;
        QWidget* holder = nullptr;
        Form* form = nullptr;
        // Only pages shown at least once ever get Apply or QuerySiblings.
        bool initialised = false;  // Init sent: the page takes part in Apply
        // Set and cleared by SheetChanged and SheetUnchanged; Apply is enabled while any page has
        // it set.
        bool changed = false;
    };

    explicit SheetWindow(const PropertySheet& desc) {
        setWindowTitle(QString::fromStdString(desc.caption));
        setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                       Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
        if (!desc.iconPath.empty()) {
            setWindowIcon(QIcon(QString::fromStdString(desc.iconPath)));
        }
        auto* layout = new QVBoxLayout(this);
        tabs = new QTabWidget(this);
        layout->addWidget(tabs, 1);
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        ok = new QPushButton(tr("OK"), this);
        cancel = new QPushButton(tr("Cancel"), this);
        apply = new QPushButton(tr("&Apply"), this);
        help = new QPushButton(tr("Help"), this);
        for (QPushButton* b : {ok, cancel, apply, help}) {
            // With auto-default off, a focused button does not become the default, so Enter keeps
            // pressing OK.
            b->setAutoDefault(false);
            row->addWidget(b);
        }
        ok->setDefault(true);
        // Apply stays disabled until some page reports a change.
        apply->setEnabled(false);
        layout->addLayout(row);
        bool anyHelp = false;
        for (const SheetPage& p : desc.pages) {
            Page page;
            page.desc = p;
            page.holder = new QWidget(tabs);
            auto* hl = new QVBoxLayout(page.holder);
            hl->setContentsMargins(0, 0, 0, 0);
            page.form = BuildForm(p.form, p.handler, page.holder, false);
            // This lets SheetChanged, SheetQuerySiblings and SheetApplyAll find this window from
            // the page's form.
            page.form->sheet = this;
            hl->addWidget(page.form->root);
            tabs->addTab(page.holder, QString::fromStdString(p.title));
            anyHelp = anyHelp || p.help;
            pages.push_back(std::move(page));
        }
        // Help is shown when any page has help; Activate then enables it only for pages that do.
        help->setVisible(anyHelp);
        QObject::connect(ok, &QPushButton::clicked, [this] { Press(SheetButton::Ok); });
        QObject::connect(cancel, &QPushButton::clicked, [this] { Press(SheetButton::Cancel); });
        QObject::connect(apply, &QPushButton::clicked, [this] { Press(SheetButton::Apply); });
        QObject::connect(help, &QPushButton::clicked, [this] { Press(SheetButton::Help); });
        if (!pages.empty()) {
            // A start page out of range, such as 5 with three pages, falls back to 0.
            int start = desc.startPage >= 0 && desc.startPage < static_cast<int>(pages.size())
                            ? desc.startPage
                            : 0;
            switching = true;
            tabs->setCurrentIndex(start);
            switching = false;
            // The first page is activated directly while current is still -1, so it gets Init and
            // SetActive with no KillActive before them. The tab signal is connected only
            // afterwards.
            Activate(start);
        }
        QObject::connect(tabs, &QTabWidget::currentChanged, [this](int i) { OnTabChanged(i); });
    }

    // This destroys the page forms that Finish did not. DestroyPages clears each form pointer, so
    // a second call skips the page.
    ~SheetWindow() override { DestroyPages(); }

    // Escape and the close box take the Cancel path, so a page refusing QueryCancel keeps the
    // sheet open.
    void reject() override { Press(SheetButton::Cancel); }

    // Init goes to a page once, on its first showing; SetActive goes every time it comes on top.
    void Activate(int i) {
        Page& p = pages[i];
        current = i;
        if (!p.initialised) {
            p.initialised = true;
            FormEvent e;
            e.type = FormEventType::Init;
            Send(p.form, e);
        }
        FormEvent e;
        e.type = FormEventType::SetActive;
        Send(p.form, e);
        help->setEnabled(p.desc.help);
    }

    bool LeaveCurrent() {
        if (current < 0) {
            return true;
        }
        FormEvent e;
        e.type = FormEventType::KillActive;
        // A page answering kRefuse to KillActive stays on top. With no current page, leaving
        // always succeeds.
        return Send(pages[current].form, e) != kRefuse;
    }

    // This changes the tab without sending KillActive to the page being left.
    void ShowPage(int i) {
        switching = true;
        tabs->setCurrentIndex(i);
        switching = false;
        Activate(i);
    }

    void OnTabChanged(int i) {
        if (switching || closed || i == current) {
            return;
        }
        if (!LeaveCurrent()) {
            // Putting the tab back with switching set keeps this reverting change from being
            // treated as a new one.
            switching = true;
            tabs->setCurrentIndex(current);
            switching = false;
            return;
        }
        Activate(i);
    }

    bool ApplyAll() {
        // The page on top must let go first, which is where it checks its fields.
        if (!LeaveCurrent()) {
            return false;
        }
        for (size_t i = 0; i < pages.size(); ++i) {
            if (!pages[i].initialised) {
                continue;
            }
            FormEvent e;
            e.type = FormEventType::Apply;
            // Pages get Apply in tab order, and the first refusal stops the rest. The refusing
            // page is brought forward, and every changed flag and the Apply button stay as they
            // were.
            if (Send(pages[i].form, e) == kRefuse) {
                if (static_cast<int>(i) != current) {
                    ShowPage(static_cast<int>(i));
                }
                return false;
            }
        }
        for (Page& p : pages) {
            p.changed = false;
        }
        apply->setEnabled(false);
        return true;
    }

    void Press(SheetButton b) {
        if (closed) {
            return;
        }
        switch (b) {
            case SheetButton::Ok:
                if (ApplyAll()) {
                    Finish(IDOK);
                }
                break;
            case SheetButton::Apply:
                // Direct calls, such as the probe's, are held to the button's enabled state too.
                if (apply->isEnabled()) {
                    ApplyAll();
                }
                break;
            case SheetButton::Cancel: {
                FormEvent e;
                e.type = FormEventType::QueryCancel;
                // Only the page on top is asked whether the sheet may be cancelled.
                if (current < 0 || Send(pages[current].form, e) != kRefuse) {
                    Finish(IDCANCEL);
                }
                break;
            }
            case SheetButton::Help:
                if (current >= 0 && pages[current].desc.help) {
                    FormEvent e;
                    e.type = FormEventType::Help;
                    Send(pages[current].form, e);
                }
                break;
        }
    }

    void Finish(int r) {
        // Closed is set first, so that tab changes and presses during the destruction of the pages
        // do nothing. done(r) then ends exec.
        closed = true;
        result = r;
        DestroyPages();
        done(r);
    }

    void DestroyPages() {
        for (Page& p : pages) {
            Form* f = p.form;
            p.form = nullptr;
            if (f) {
                f->root->setParent(nullptr);
                DestroyForm(f);
            }
        }
    }

    // Returns nullptr for a form that is not a page of this sheet.
    Page* PageOf(Form* f) {
        for (Page& p : pages) {
            if (p.form == f) {
                return &p;
            }
        }
        return nullptr;
    }

    // The state is rebuilt from all pages, so one page's SheetUnchanged disables Apply only when
    // no other page is still changed.
    void UpdateApply() {
        bool any = false;
        for (const Page& p : pages) {
            any = any || p.changed;
        }
        apply->setEnabled(any);
    }

    std::vector<Page> pages;
    QTabWidget* tabs = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* apply = nullptr;
    QPushButton* help = nullptr;
    // Stays -1 until the first Activate, and also for a sheet with no pages.
    int current = -1;
    // Set around tab changes made in code, so that OnTabChanged ignores them.
    bool switching = false;
    bool closed = false;
    int result = 0;
};

SheetWindow* CreateSheet(const PropertySheet& desc) {
    EnsureApplication();
    InstallBackends();
    return new SheetWindow(desc);
}

void DestroySheet(SheetWindow* s) {
    delete s;
}

QWidget* SheetWidget(SheetWindow* s) {
    return s;
}

Form* SheetCurrentPage(SheetWindow* s) {
    // Null once closed, since the page forms are then destroyed.
    return s && !s->closed && s->current >= 0 ? s->pages[s->current].form : nullptr;
}

int SheetPageCount(SheetWindow* s) {
    return s ? static_cast<int>(s->pages.size()) : 0;
}

std::string SheetPageTitle(SheetWindow* s, int index) {
    return s && index >= 0 && index < SheetPageCount(s) ? s->pages[index].desc.title
                                                        : std::string();
}

bool SheetSelectPage(SheetWindow* s, int index) {
    if (!s || s->closed || index < 0 || index >= SheetPageCount(s)) {
        return false;
    }
    // The change reaches OnTabChanged at once, so a page refusing KillActive leaves current
    // unchanged and this returns false. Selecting the page already on top returns true.
    s->tabs->setCurrentIndex(index);
    return s->current == index;
}

int SheetCurrentIndex(SheetWindow* s) {
    return s ? s->current : -1;
}

static QPushButton* Button(SheetWindow* s, SheetButton b) {
    switch (b) {
        case SheetButton::Ok:
            return s->ok;
        case SheetButton::Cancel:
            return s->cancel;
        case SheetButton::Apply:
            return s->apply;
        case SheetButton::Help:
            return s->help;
    }
    return nullptr;
}

void SheetPress(SheetWindow* s, SheetButton b) {
    if (s && !s->closed) {
        QPushButton* button = Button(s, b);
        // The press goes through only as an operator's could, on a button that is enabled and not
        // hidden.
        if (button->isEnabled() && !button->isHidden()) {
            button->click();
        }
    }
}

bool SheetButtonEnabled(SheetWindow* s, SheetButton b) {
    return s && Button(s, b)->isEnabled();
}

bool SheetButtonVisible(SheetWindow* s, SheetButton b) {
    // isHidden, unlike isVisible, gives the same answer before the sheet is on screen.
    return s && !Button(s, b)->isHidden();
}

bool SheetClosed(SheetWindow* s) {
    return !s || s->closed;
}

int SheetResult(SheetWindow* s) {
    return s ? s->result : 0;
}

}  // namespace qtui

using namespace qtui;

void StartWindowing() {
    EnsureApplication();
    InstallBackends();
}

namespace {

// The sheet probe, for checking an installed console where no one can look at it (the package's
// CI starts the unpacked console offscreen): with ZELMO_SHEET_PROBE naming a file, once the
// sheet is on screen and its event loop runs, what it shows is written there (caption, one
// "tab:" line per page, the page on top, the Help button) and the sheet is cancelled, as the
// operator's Cancel would, so that the run ends by its normal way out.
void ProbeWhenShown(SheetWindow* s) {
    const char* file = std::getenv("ZELMO_SHEET_PROBE");
    // An unset or empty variable leaves the sheet alone.
    if (!file || !*file) {
        return;
    }
    QString path = QString::fromLocal8Bit(file);
    // The zero timer runs once exec's event loop is turning. Because s is its context, the timer
    // is dropped if the sheet is deleted first.
    QTimer::singleShot(0, s, [s, path] {
        QString report = "caption: " + s->windowTitle() + "\n";
        for (int i = 0; i < s->tabs->count(); ++i) {
            report += "tab: " + s->tabs->tabText(i) + "\n";
        }
        report += "current: " + s->tabs->tabText(s->tabs->currentIndex()) + "\n";
        report += QString("help: ") + (s->help->isVisible() ? "visible" : "hidden") + "\n";
        QFile out(path);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            out.write(report.toUtf8());
        }
        // The cancel goes through Press, so the page's QueryCancel answer still decides.
        s->Press(SheetButton::Cancel);
    });
}

}  // namespace

int RunPropertySheet(const PropertySheet& sheet) {
    SheetWindow* s = CreateSheet(sheet);
    // A sheet already closed while its first page was being activated is not run.
    if (!s->closed) {
        ProbeWhenShown(s);
        s->exec();
    }
    // A sheet that exec left without Finish counts as cancelled.
    int r = s->closed ? s->result : IDCANCEL;
    DestroySheet(s);
    return r;
}

void SheetChanged(Form* page) {
    // A null form, or one that is not a sheet page, is ignored.
    if (auto* s = page ? static_cast<SheetWindow*>(page->sheet) : nullptr) {
        if (auto* p = s->PageOf(page)) {
            p->changed = true;
            s->UpdateApply();
        }
    }
}

void SheetUnchanged(Form* page) {
    if (auto* s = page ? static_cast<SheetWindow*>(page->sheet) : nullptr) {
        if (auto* p = s->PageOf(page)) {
            p->changed = false;
            s->UpdateApply();
        }
    }
}

bool SheetQuerySiblings(Form* page) {
    auto* s = page ? static_cast<SheetWindow*>(page->sheet) : nullptr;
    if (!s) {
        return false;
    }
    // This stops at the first page answering nonzero. Pages never shown and pages already
    // destroyed are skipped.
    for (auto& p : s->pages) {
        if (p.initialised && p.form) {
            FormEvent e;
            e.type = FormEventType::QuerySiblings;
            if (Send(p.form, e) != 0) {
                return true;
            }
        }
    }
    return false;
}

bool SheetApplyAll(Form* page) {
    auto* s = page ? static_cast<SheetWindow*>(page->sheet) : nullptr;
    // A closed sheet, or a form that is not on a sheet, applies nothing and returns false.
    return s && !s->closed && s->ApplyAll();
}

// ---- Conventions -----------------------------------------------------------------------------

bool ConfigurationChanged = false;

namespace {
void (*g_helpOpener)() = nullptr;
}

void MarkConfigurationChanged(Form* page) {
    // Nothing here clears the flag once it is set.
    ConfigurationChanged = true;
    SheetChanged(page);
}

int AnswerQueryCancel(Form* page) {
    // The question is asked only when something changed. Only Yes lets the cancel through; No and
    // Cancel both keep the sheet.
    if (!ConfigurationChanged && !SheetQuerySiblings(page)) {
        return kAllow;
    }
    int answer = ShowMessageBox(page, "Exit without saving configuration changes?",
                                MbIcon::Question, MbButtons::YesNoCancel);
    return answer == IDYES ? kAllow : kRefuse;
}

void SetHelpOpener(void (*open)()) {
    // A null opener makes OpenHelp do nothing.
    g_helpOpener = open;
}

void OpenHelp() {
    if (g_helpOpener) {
        g_helpOpener();
    }
}

}  // namespace platform
