// Long operations on real widgets (offscreen): the work runs off the windowing thread while that
// thread shows the work's boxes in order and hands back their answers, keeps firing timers, and
// lets no queued click reach a form while a long operation or a notice box runs.
#include <gtest/gtest.h>
#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/qt/harness.h"
#include "platform/qt/qt_ui.h"
#include "platform/ui/long_operation.h"
#include "platform/ui/sheet.h"
#include "platform/ui/wait_cursor.h"

namespace {

using namespace platform;

// Control ids for the edit box and the Test button on TestPage; kHost is also the third field of
// the failing outcome in the first test.
enum { kHost = 20, kTest = 21 };

// One label and edit on row 0, and the Test button below them. The harness finds the button by the
// text "Test", so the mnemonic ampersand in "&Test" is not part of the match.
FormTemplate TestPage() {
    return {"DIALOG_LONG",
            "",
            {{.id = 0, .kind = ControlKind::Label, .text = "&Host:", .row = 0, .column = 0},
             {.id = kHost, .kind = ControlKind::Edit, .row = 0, .column = 1},
             {.id = kTest, .kind = ControlKind::Button, .text = "&Test", .row = 1, .column = 0}}};
}

// Wraps TestPage and the given handler into a one-page sheet titled "Connection". The final false
// is the help flag: TwoPages in the UI tests sets it only on the page that shows a Help button.
PropertySheet OnePage(FormHandler handler) {
    PropertySheet s;
    s.pages.push_back({TestPage(), std::move(handler), "Connection", false});
    return s;
}

// True only for a click on the Test button. Init, timers and other notifications such as text
// changes fall through, so the handler ignores them.
bool TestClicked(const FormEvent& e) {
    return e.type == FormEventType::Command && e.id == kTest && e.notify == Notify::Clicked;
}

// ---- Boxes from the work, under the harness --------------------------------------------------

TEST(LongOperationTest, TheWorksBoxesAreAnsweredInOrderAndTheOutcomeCarriesItsTranscript) {
    // Taken on the test's own thread, which runs the widgets, so it can be compared with the
    // thread that ran the work.
    const std::thread::id windowing = std::this_thread::get_id();
    // Left default-constructed unless the work runs; the check against std::thread::id() shows
    // that the work did run.
    std::thread::id worker;
    // Written by the handler and read after the harness has finished, so they outlive the click.
    int result = 0, question = 0, saved = 0;
    auto handler = [&](Form* f, const FormEvent& e) {
        if (!TestClicked(e)) {
            return kAllow;
        }
        TestOutcome outcome;
        // RunLongOperation returns the work's own return value, here 7. The work writes outcome
        // through the reference capture; outcome is only read after RunLongOperation has returned.
        result = RunLongOperation(f, [&] {
            worker = std::this_thread::get_id();
            // A box with no owner form still goes through the harness and must match the first
            // expectation queued below.
            ShowMessageBox(nullptr, "Initialised modem at 9600 bps", MbIcon::Information);
            // The IDNO set by the second expectation is carried back to the worker as this call's
            // result.
            question = ShowMessageBox(f, "Reboot now?", MbIcon::Question, MbButtons::YesNo);
            // Two identical boxes in a row each use up their own expectation, so ExpectBox is
            // called twice for them.
            for (int recipient = 0; recipient < 2; ++recipient) {
                ShowMessageBox(nullptr, "Message queued for sending", MbIcon::Information);
            }
            // The work only builds the outcome. It is shown after RunLongOperation returns, back
            // on the windowing thread.
            outcome = {false, "Unable to connect.\r\n\r\nSave connection?", kHost, true,
                       "> bind_transceiver system_id=zelmo password=********\n< generic_nack"};
            return 7;
        });
        // For this failing outcome the expected box is an error with Yes and No, and its answer,
        // IDYES, becomes saved.
        saved = ShowTestOutcome(f, outcome);
        return kAllow;
    };
    // All expectations must be queued before the click, because Click returns only after the whole
    // handler, the work included, has run.
    UiHarness h;
    h.OpenSheet(OnePage(handler));
    h.ExpectBox("Initialised modem at 9600 bps", MbIcon::Information, MbButtons::Ok, IDOK);
    h.ExpectBox("Reboot now?", MbIcon::Question, MbButtons::YesNo, IDNO);
    h.ExpectBox("Message queued for sending", MbIcon::Information, MbButtons::Ok, IDOK);
    h.ExpectBox("Message queued for sending", MbIcon::Information, MbButtons::Ok, IDOK);
    h.ExpectBox("Unable to connect.\r\n\r\nSave connection?", MbIcon::Error, MbButtons::YesNo,
                IDYES);
    // Attaches to the box expected just before it; without such a box the harness reports a
    // failure (see the next test).
    h.ExpectDetails("> bind_transceiver system_id=zelmo password=********\n< generic_nack");
    EXPECT_TRUE(h.Click("Test"));
    // Finish reports any expectation that was queued but never used.
    h.Finish();
    EXPECT_TRUE(h.ok()) << h.Report();
    EXPECT_NE(worker, windowing);
    EXPECT_NE(worker, std::thread::id());
    EXPECT_EQ(result, 7);
    EXPECT_EQ(question, IDNO);
    EXPECT_EQ(saved, IDYES);
    ASSERT_EQ(h.ShownBoxes().size(), 5u);
    // The save question in a failed outcome starts on the second button, index 1.
    EXPECT_EQ(h.ShownBoxes().back().defaultButton, 1);  // No
    // Every wait cursor taken for the operation has been released by the time the click returns.
    EXPECT_EQ(WaitCursorDepth(), 0);
}

TEST(LongOperationTest, OutcomeBoxesAndTheirDetailsAreChecked) {
    struct Case {
        TestOutcome outcome;
        MbIcon icon;
        MbButtons buttons;
        const char* expectedDetails;
        // Read as a C string: an empty string means the case must pass, and any other text is the
        // first failure expected.
        const char* failure;  // "" when the expectation is met
    };
    // The fourth case has details that the expectation does not allow. An empty expected text is
    // therefore checked as "no details", not as "anything".
    const Case cases[] = {
        {{true, "SMPP Connection OK", 0, false, "> bind\n< bind_resp"},
         MbIcon::Information,
         MbButtons::Ok,
         "> bind\n< bind_resp",
         ""},
        {{true, "HTTP Connection OK", 0, false, ""}, MbIcon::Information, MbButtons::Ok, "", ""},
        {{false, "Unable to connect", kHost, false, ""}, MbIcon::Error, MbButtons::Ok, "", ""},
        {{true, "UCP Connection OK", 0, false, "> 01/00045/O/60"},
         MbIcon::Information,
         MbButtons::Ok,
         "",
         "message box \"UCP Connection OK\" has the details \"> 01/00045/O/60\" where \"\" were "
         "expected"},
    };
    for (const Case& c : cases) {
        // A fresh harness per case, so failures from one case do not carry into the next.
        UiHarness h;
        // IDOK answers the Ok-only box each case shows.
        h.ExpectBox(c.outcome.message, c.icon, c.buttons, IDOK);
        h.ExpectDetails(c.expectedDetails);
        // Shown with no owner form and no sheet open; the harness still intercepts it.
        ShowTestOutcome(nullptr, c.outcome);
        h.Finish();
        // Dereferencing the first character tells an empty failure text from a set one.
        if (*c.failure) {
            ASSERT_FALSE(h.ok()) << c.outcome.message;
            EXPECT_EQ(h.failures().front(), c.failure);
        } else {
            EXPECT_TRUE(h.ok()) << c.outcome.message << ": " << h.Report();
        }
    }
    // ExpectDetails with no box queued fails at once, before any Finish.
    UiHarness h;
    h.ExpectDetails("nothing to carry them");
    EXPECT_EQ(h.failures(), std::vector<std::string>{
                                "details \"nothing to carry them\" expected without a box to "
                                "carry them"});
}

TEST(LongOperationTest, AnExceptionOfTheWorkIsThrownToTheCaller) {
    UiHarness h;
    // An exception thrown on the worker comes out of RunLongOperation in the calling thread.
    EXPECT_THROW(RunLongOperation(nullptr, []() -> int { throw std::runtime_error("lost"); }),
                 std::runtime_error);
    // The inner call is made on the worker and returns 3 directly, so the outer operation also
    // returns 3.
    EXPECT_EQ(RunLongOperation(nullptr, [] { return RunLongOperation(nullptr, [] { return 3; }); }),
              3);  // a nested operation runs in place on the worker
    // The cursor count is back to zero even after the throwing operation.
    EXPECT_EQ(WaitCursorDepth(), 0);
}

// ---- The Qt backends themselves: real cursor, real timers ------------------------------------

class LongOperationQtTest : public ::testing::Test {
  protected:
    // Each test needs the application object before any widget and then installs the Qt
    // message-box and wait-cursor backends.
    void SetUp() override {
        qtui::EnsureApplication();
        qtui::InstallBackends();
    }
    // Passes null to both setters, undoing SetUp's installation after every test.
    void TearDown() override {
        SetMessageBoxBackend(nullptr);
        SetWaitCursorBackend(nullptr);
    }
};

// What RecordBox saw as each box appeared: its thread, whether an override cursor was set, the
// wait-cursor depth, and the text.
struct SeenBox {
    std::thread::id thread;
    bool cursorShown;
    int depth;
    std::string text;
};
// A global because RecordBox is a plain function whose context pointer is null here. The test
// clears it before use.
std::vector<SeenBox> g_seen;

// Records the box instead of showing it and answers IDYES to every box, so "First" returns IDYES.
int RecordBox(void*, const MessageBoxRequest& r) {
    g_seen.push_back({std::this_thread::get_id(), QApplication::overrideCursor() != nullptr,
                      WaitCursorDepth(), r.text});
    return IDYES;
}

TEST_F(LongOperationQtTest, BoxesShowOnTheWindowingThreadWithTheWaitCursorTakenAway) {
    // The backend pairs the function with a context pointer, which is passed to RecordBox as its
    // unnamed first argument.
    const MessageBoxBackend recorder{&RecordBox, nullptr};
    SetMessageBoxBackend(&recorder);
    g_seen.clear();
    // The -1 and arrow values show, if they survive, that the RunOnUiThread lambda never ran.
    int cursorsDuring = -1;
    Qt::CursorShape shapeDuring = Qt::ArrowCursor;
    int answer = RunLongOperation(nullptr, [&] {
        WaitCursor mine;  // made on the worker, shown by the windowing thread
        // QApplication's cursor is read on the windowing thread, so the worker has it sampled
        // there.
        RunOnUiThread([&] {
            shapeDuring = QApplication::overrideCursor() ? QApplication::overrideCursor()->shape()
                                                         : Qt::ArrowCursor;
            cursorsDuring = WaitCursorDepth();
        });
        int first = ShowMessageBox(nullptr, "First", MbIcon::Question, MbButtons::YesNo);
        ShowMessageBox(nullptr, "Second", MbIcon::Information);
        return first;
    });
    EXPECT_EQ(answer, IDYES);
    EXPECT_EQ(shapeDuring, Qt::WaitCursor);
    // Two cursors are counted while the work runs. The boxes below must still see depth 0, because
    // the cursor is taken away while a box is up.
    EXPECT_EQ(cursorsDuring, 2);  // the operation's and the work's own
    ASSERT_EQ(g_seen.size(), 2u);
    // Each box was shown on the test's thread, not the worker, with no override cursor and a depth
    // of 0.
    for (const SeenBox& s : g_seen) {
        EXPECT_EQ(s.thread, std::this_thread::get_id()) << s.text;
        EXPECT_FALSE(s.cursorShown) << s.text;
        EXPECT_EQ(s.depth, 0) << s.text;
    }
    EXPECT_EQ(g_seen[0].text, "First");
    EXPECT_EQ(g_seen[1].text, "Second");
    // Once the operation ends, the override cursor has been removed.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(WaitCursorDepth(), 0);
}

TEST_F(LongOperationQtTest, FormTimersKeepFiringWhileTheWorkRuns) {
    // A dialog with one label; the label's text does not matter.
    FormTemplate t{"DIALOG_TIMED", "Timed", {{.id = 1, .kind = ControlKind::Label, .text = "x"}}};
    // m guards ticks, which the windowing thread increments and the worker reads.
    std::mutex m;
    std::condition_variable ticked;
    int ticks = 0;
    int result = RunDialog(nullptr, t, [&](Form* f, const FormEvent& e) {
        if (e.type == FormEventType::Init) {
            // Timer 1 ticks every millisecond and feeds the counter. Timer 2 has period 0 and
            // starts the work from inside the running dialog.
            SetTimer(f, 1, 1);
            SetTimer(f, 2, 0);
        } else if (e.type == FormEventType::Timer && e.id == 1) {
            std::lock_guard<std::mutex> lock(m);
            ++ticks;
            ticked.notify_all();
        } else if (e.type == FormEventType::Timer && e.id == 2) {
            // Killing timer 2 first means it fires once, so only one long operation starts.
            KillTimer(f, 2);
            // The work ends once the dialog's own timer has ticked three times more; a loop that
            // did not fire timers would leave it waiting until the safety bound.
            EndDialog(f, RunLongOperation(f, [&] {
                          std::unique_lock<std::mutex> lock(m);
                          // The baseline is read under the lock, so the three ticks are counted
                          // from the moment the work starts.
                          const int start = ticks;
                          // Returns 1 once three more ticks arrive, or 0 when the 30-second bound
                          // passes. EndDialog hands that value to RunDialog.
                          return ticked.wait_for(lock, std::chrono::seconds(30),
                                                 [&] { return ticks >= start + 3; })
                                     ? 1
                                     : 0;
                      }));
        }
        return kAllow;
    });
    EXPECT_EQ(result, 1);
}

// ---- Re-entrancy: a queued click does not start a second test inside the first ----------------

void PostClick(QWidget* button) {
    // The press lands at the button's centre, in the button's own coordinates.
    const QPointF at(button->width() / 2.0, button->height() / 2.0);
    const QPointF global = button->mapToGlobal(at);
    // postEvent queues the event instead of delivering it, and Qt takes ownership of the
    // heap-allocated event. A press and then a release make one click.
    QCoreApplication::postEvent(
        button, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                Qt::LeftButton, Qt::NoModifier));
    // The release reports no buttons held, because the left button is up after it.
    QCoreApplication::postEvent(
        button, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier));
}

TEST(ReentrancyTest, ASecondQueuedClickDoesNotStartASecondTest) {
    // The handler blocks in one of two ways: a long operation, or a notice box that exists only
    // for one statement.
    enum class Run { LongOperation, NoticeBox };
    for (Run run : {Run::LongOperation, Run::NoticeBox}) {
        // depth counts handlers in progress. deepest above 1 would mean a click started a test
        // inside another.
        int started = 0, depth = 0, deepest = 0;
        auto handler = [&](Form* f, const FormEvent& e) {
            if (!TestClicked(e)) {
                return kAllow;
            }
            ++started;
            // Incremented before blocking and decremented after, so a nested start would show as
            // 2.
            deepest = std::max(deepest, ++depth);
            if (run == Run::LongOperation) {
                RunLongOperation(f, [] { return 1; });
            } else {
                // The notice exists only until the end of this statement.
                NoticeBox notice(f, "Test in Progress");
            }
            --depth;
            return kAllow;
        };
        UiHarness h;
        h.OpenSheet(OnePage(handler));
        // The button's widget, so the clicks can be posted straight to it.
        QWidget* button = qtui::FindControl(h.TopForm(), kTest)->widget;
        PostClick(button);
        PostClick(button);  // queued behind the first, arrives while the first test runs
        // The queue is drained twice, so the second click has a chance to arrive. The checks below
        // require that it was dropped, not merely put off.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(started, 1) << static_cast<int>(run);
        EXPECT_EQ(deepest, 1) << static_cast<int>(run);
        // A third click after both drains starts a second test, so the block lasts only while a
        // test runs.
        PostClick(button);  // once the test is over, clicks arrive again
        QCoreApplication::processEvents();
        EXPECT_EQ(started, 2) << static_cast<int>(run);
        EXPECT_EQ(deepest, 1) << static_cast<int>(run);
        EXPECT_TRUE(h.ok()) << h.Report();
    }
}

}  // namespace
