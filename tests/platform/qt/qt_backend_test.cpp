// The Qt backend without the harness: real message boxes, the wait cursor, real form timers and a
// modal dialog and sheet run by the toolkit's own event loop. Each window is answered from the
// event loop as soon as it shows, so nothing here waits on the wall clock.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <optional>
#include <thread>

#include "platform/qt/qt_ui.h"
#include "platform/ui/sheet.h"
#include "platform/ui/wait_cursor.h"

namespace {

using namespace platform;

// Clicks the button labelled `text` in the active modal window once it is shown.
void ClickWhenShown(const QString& text) {
    // A zero-delay timer fires from the event loop, which is by then the modal loop of the call
    // under test, so activeModalWidget is the window just opened.
    QTimer::singleShot(0, [text] {
        QWidget* w = QApplication::activeModalWidget();
        // ASSERT in a lambda returning void returns only from the lambda, which leaves the window
        // unanswered.
        ASSERT_NE(w, nullptr);
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
            // Button texts may carry mnemonic ampersands, so they are stripped before comparing
            // with the plain label.
            if (b->text().remove('&') == text) {
                b->click();
                return;
            }
        }
        // No button matched, so the window stays open and the test fails.
        ADD_FAILURE() << "no button " << text.toStdString();
    });
}

class QtBackendTest : public ::testing::Test {
  protected:
    void SetUp() override {
        qtui::EnsureApplication();
        qtui::InstallBackends();
    }
    void TearDown() override {
        SetMessageBoxBackend(nullptr);
        SetWaitCursorBackend(nullptr);
    }
};

TEST_F(QtBackendTest, MessageBoxShowsTheRequestAndReturnsTheAnswer) {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Reads the box while it is up; ClickWhenShown below then answers it with No.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
    });
    ClickWhenShown("No");
    EXPECT_EQ(ShowMessageBox(nullptr, "Delete it?", MbIcon::Question, MbButtons::YesNoCancel),
              IDNO);
    // Every box carries the same kCaption as its title.
    EXPECT_EQ(title.toStdString(), kCaption);
    EXPECT_EQ(text.toStdString(), "Delete it?");
    EXPECT_EQ(icon, QMessageBox::Question);
}

TEST_F(QtBackendTest, DetailsGoBehindTheShowDetailsButton) {
    // One case with details and one with an empty text, which must produce no details and no
    // details button.
    for (const std::string details : {"> bind_transceiver password=********\n< bind_resp", ""}) {
        QString shown = "unset";
        bool detailsButton = false;
        // Reads the box, then accepts it so that ShowMessageBox returns.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            shown = box->detailedText();
            for (QAbstractButton* b : box->buttons()) {
                // Any button in the action role counts as the Show Details button.
                detailsButton = detailsButton || box->buttonRole(b) == QMessageBox::ActionRole;
            }
            box->accept();
        });
        // The request form of ShowMessageBox, which is the way details are supplied.
        MessageBoxRequest r;
        r.text = "SMPP Connection OK";
        r.icon = MbIcon::Information;
        r.details = details;
        ShowMessageBox(r);
        EXPECT_EQ(shown.toStdString(), details);
        EXPECT_EQ(detailsButton, !details.empty());
    }
}

TEST_F(QtBackendTest, WaitCursorOfAnotherThreadIsShownByTheWindowingThread) {
    // optional lets the cursor be built and destroyed on other threads, each at a chosen moment.
    std::optional<WaitCursor> cursor;
    // The join ensures construction is complete before the queued change is processed.
    std::thread([&cursor] { cursor.emplace(); }).join();
    QCoreApplication::processEvents();  // the change was queued to this thread
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Destruction on another thread is also queued, so processEvents must run before the cursor is
    // gone.
    std::thread([&cursor] { cursor.reset(); }).join();
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(QtBackendTest, WaitCursorNestsAndRestores) {
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    {
        // The first WaitCursor sets the override cursor at once on this thread.
        WaitCursor outer;
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            WaitCursor inner;
            // Hiding the inner cursor twice must not remove the outer one's wait cursor.
            inner.Hide();
            inner.Hide();
            EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        }
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    // Leaving the outer scope removes the override cursor altogether.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(QtBackendTest, DialogEndsFromItsOwnTimer) {
    FormTemplate t{"DIALOG_TIMED", "Timed", {{.id = 1, .kind = ControlKind::Label, .text = "x"}}};
    int ticks = 0;
    // Timer 5 with period 0 ticks on every pass of the loop; the third tick ends the dialog with
    // 42.
    int result = RunDialog(nullptr, t, [&ticks](Form* f, const FormEvent& e) {
        if (e.type == FormEventType::Init) {
            SetTimer(f, 5, 0);
        } else if (e.type == FormEventType::Timer && ++ticks == 3) {
            EndDialog(f, 42);
        }
        return kAllow;
    });
    EXPECT_EQ(result, 42);
    EXPECT_EQ(ticks, 3);
}

TEST_F(QtBackendTest, EscapeAsksTheHandler) {
    FormTemplate t{"DIALOG_ESC", "Esc", {{.id = 1, .kind = ControlKind::Edit}}};
    // Closing the window, as Escape would, reaches the handler as a Command with id IDCANCEL.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    int result = RunDialog(nullptr, t, [](Form* f, const FormEvent& e) {
        if (e.type == FormEventType::Command && e.id == IDCANCEL) {
            EndDialog(f, IDCANCEL + 100);
        }
        return kAllow;
    });
    // IDCANCEL + 100 shows that the handler's EndDialog value was used, not a default.
    EXPECT_EQ(result, IDCANCEL + 100);
}

TEST_F(QtBackendTest, SheetRunsModallyUntilOk) {
    PropertySheet s;
    int applied = 0;
    // The page has no controls, so the only event that matters is Apply.
    s.pages.push_back({FormTemplate{"DIALOG_P", "", {}},
                       [&applied](Form*, const FormEvent& e) {
                           applied += e.type == FormEventType::Apply;
                           return kAllow;
                       },
                       "Page", false});
    // Queued before RunPropertySheet, so it clicks OK once the modal sheet is showing.
    ClickWhenShown("OK");
    EXPECT_EQ(RunPropertySheet(s), IDOK);
    // OK applies the page exactly once before the sheet closes.
    EXPECT_EQ(applied, 1);
}

}  // namespace
