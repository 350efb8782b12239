// The "E-Mail System Alerts" dialog on real widgets: opened from a page as the Status page opens
// it, it loads ZIZOD.INI, sends its test message through a scripted SMTP server on loopback under
// the wait cursor, and queues test files for the MMSC service through the stand-in MMSC library.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <mutex>

#include "app/pages.h"
#include "monitor/alerts_dialog.h"
#include "monitor/smtp.h"
#include "platform/qt/harness.h"
#include "platform/ui/builder.h"
#include "platform/ui/wait_cursor.h"
#include "tests/libs/protocol_peer.h"
#include "tests/support/temp_root.h"

namespace {

using namespace platform;

// A page whose one button opens the dialog through the console's dialog table.
PropertySheet OpeningPage(const app::PageServices& services, int* result) {
    FormBuilder b("ALERTS_OPENER");
    b.Button(100, "Manage Alerts");
    // The dialog function is copied out of the services here, so SetUp must fill services_.dialogs
    // through AddDialogs before it builds this page, or the button would hold an empty function.
    auto open = services.dialogs.emailAlerts;
    SheetPage page{.form = b.Build(),
                   .handler = [open, result](Form* f, const FormEvent& e) -> int {
                       // The command with id 100 is the only event that opens the dialog; its
                       // return value goes through the pointer into the fixture's result_.
                       if (e.type == FormEventType::Command && e.id == 100) {
                           *result = open(f);
                       }
                       return kAllow;
                   },
                   .title = "Status"};
    PropertySheet sheet;
    sheet.pages.push_back(std::move(page));
    return sheet;
}

class AlertsDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        // The INI file holds recipients and a sender but no SMTP server, so the dialog opens with
        // the enable box ticked and no server address.
        root_.Write("ProgramData/ZIZOD.INI",
                    "[ZIZOD]\nAlertEMailRecip=a@example.com, b@example.com\n"
                    "AlertEMailSender=gw@example.com\n");
        services_.program = &program_;
        libs_.directory = FAKE_FULL_DIR;
        services_.libs = &libs_;
        services_.places.programData = root_.Path("ProgramData/");
        // This must run before OpeningPage below, which copies services_.dialogs.emailAlerts when
        // it builds the page.
        app::AddDialogs(services_.dialogs, services_);
        h_.OpenSheet(OpeningPage(services_, &result_));
    }
    testsupport::TempRoot root_{true};
    app::ProgramValues program_;
    app::PluginLibraries libs_;
    app::PageServices services_;
    UiHarness h_;
    // Starts at -1, so a test can tell a dialog that never returned from a Cancel (0) or an OK
    // (1).
    int result_ = -1;
};

TEST_F(AlertsDialog, TestMessageThroughTheServerUnderTheWaitCursor) {
    std::mutex mutex;
    std::vector<std::string> commands;
    int cursorDuringTest = -1;
    // The server runs on its own thread and records each SMTP command, plus the deepest wait
    // cursor seen while the exchange runs; the mutex guards both against the test thread.
    protocoltest::LoopbackServer server([&](int fd) {
        auto say = [fd](const char* text) { send(fd, text, strlen(text), MSG_NOSIGNAL); };
        say("220 smtp.test ready\r\n");
        std::string buffer;
        char chunk[2048];
        bool data = false;
        for (;;) {
            // After DATA the next unit is the whole message body, which ends at CRLF.CRLF; before
            // that, each unit is one CRLF-terminated command.
            std::size_t end = buffer.find(data ? "\r\n.\r\n" : "\r\n");
            if (end == std::string::npos) {
                ssize_t n = recv(fd, chunk, sizeof chunk, 0);
                if (n <= 0) {
                    return;
                }
                buffer.append(chunk, static_cast<std::size_t>(n));
                continue;
            }
            // The body is recorded only as "<message>". The erase drops the 5-byte terminator in
            // data mode and the 2-byte CRLF otherwise.
            std::string line = data ? "<message>" : buffer.substr(0, end);
            buffer.erase(0, end + (data ? 5 : 2));
            // The flag is true only after the DATA command itself. The body that follows then
            // resets it, because "<message>" is not "DATA".
            data = line == "DATA";
            {
                std::lock_guard<std::mutex> lock(mutex);
                commands.push_back(line);
                cursorDuringTest = std::max(cursorDuringTest, WaitCursorDepth());
            }
            // DATA gets 354 and QUIT gets 221. Everything else gets 250, including the end of the
            // body, which accepts the message.
            say(data ? "354 go ahead\r\n" : line == "QUIT" ? "221 bye\r\n" : "250 OK\r\n");
        }
    });
    h_.ExpectDialog("DIALOG_ALERT", [&] {
        EXPECT_TRUE(h_.Checked("Enable E-Mail System Alerts"));
        EXPECT_EQ(h_.Text("Send Alerts To:"), "a@example.com, b@example.com");
        h_.Type("SMTP Server Address:", "127.0.0.1");
        h_.Type("SMTP Port:", std::to_string(server.port()));
        // The box is expected before the click because it appears while the click is still
        // running.
        h_.ExpectBox("Message submitted", MbIcon::Information, MbButtons::Ok, IDOK);
        h_.Click("Send Test E-Mail Message");
        // When the click returns, the wait cursor has been released.
        EXPECT_EQ(WaitCursorDepth(), 0);
        h_.Click("Cancel");
    });
    h_.Click("Manage Alerts");
    EXPECT_TRUE(h_.ok()) << h_.Report();
    EXPECT_EQ(result_, 0);
    std::lock_guard<std::mutex> lock(mutex);
    // The comma list is split into one RCPT TO command per address, in order and without the space
    // that follows each comma.
    EXPECT_EQ(commands,
              std::vector<std::string>({"HELO " + monitor::SmtpClientName(),
                                        "MAIL FROM:<gw@example.com>", "RCPT TO:<a@example.com>",
                                        "RCPT TO:<b@example.com>", "DATA", "<message>", "QUIT"}));
    // A maximum of 1 means exactly one wait cursor level was held during the session, not zero and
    // not nested.
    EXPECT_EQ(cursorDuringTest, 1);
    // The test wrote nothing.
    EXPECT_EQ(root_.Read("ProgramData/ZIZOD.INI"),
              "[ZIZOD]\nAlertEMailRecip=a@example.com, b@example.com\n"
              "AlertEMailSender=gw@example.com\n");
}

// With no SMTP server in the INI file or typed in, the test message is queued for the MMSC service
// as one file per recipient, with one box for each.
TEST_F(AlertsDialog, TestThroughTheMmscAndOkWritesTheKeys) {
    h_.ExpectDialog("DIALOG_ALERT", [&] {
        // The third address has no space after its comma; it still becomes its own recipient.
        h_.Type("Send Alerts To:", "a@example.com, b@example.com,c@example.com");
        for (int i = 0; i < 3; ++i) {
            h_.ExpectBox("Message queued for sending", MbIcon::Information, MbButtons::Ok, IDOK);
        }
        h_.Click("Send Test E-Mail Message");
        h_.Click("OK");
    });
    h_.Click("Manage Alerts");
    EXPECT_TRUE(h_.ok()) << h_.Report();
    EXPECT_EQ(result_, 1);
    for (const char* n : {"1", "2", "3"}) {
        std::string file = root_.Read(std::string("ProgramData/MMSCOUT/ALERTTEST") + n + ".RFC");
        // rfind with position 0 only matches at the start, so this checks that each file begins
        // with a To: header.
        EXPECT_EQ(file.rfind("To: ", 0), 0u) << n;
        EXPECT_NE(file.find("\r\nX-Mailer: Zelmo SMS/MMS Gateway v2013.07.02\r\n"),
                  std::string::npos);
    }
    EXPECT_NE(root_.Read("ProgramData/MMSCOUT/ALERTTEST3.RFC").find("To: c@example.com\r\n"),
              std::string::npos);
    // OK saves the edited recipient list exactly as typed and keeps the sender.
    EXPECT_EQ(root_.Read("ProgramData/ZIZOD.INI"),
              "[ZIZOD]\nAlertEMailRecip=a@example.com, b@example.com,c@example.com\n"
              "AlertEMailSender=gw@example.com\n");
}

}  // namespace
