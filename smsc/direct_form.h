// The form code the SMPP, UCP/EMI and CIMD2 Connection dialogs share: the local-user list, the
// enabling of the reception and sender-override controls, the host and port checks with their
// boxes, the MMS settings button, and the test run on OK (the question when the gateway service is
// active, the test as a long operation, its box with the transcript as details, and the
// "Save connection?" answer).
#pragma once

#include <functional>
#include <initializer_list>
#include <string>

#include "app/pagekit/page_services.h"
#include "platform/ui/form.h"
#include "platform/ui/long_operation.h"

namespace smsc {

// "(disabled)" and the user file's names into the local-user list.
void FillLocalUserList(platform::Form* f);

// Reception switches the local-user list, its label, "Receive MMS Messages" and `extra` (UCP/EMI's
// receive port) on and off; MMS settings need both boxes. "Allow Sender Address Override" is
// enabled exactly while there is a sender address, and ticked while there is none.
void UpdateDirectEnabling(platform::Form* f, std::initializer_list<int> extra = {});

// The fields whose text goes into the entry hold no TAB or line break, the host is given and the
// port is a number from 1 to 65535; the first problem is shown (error icon) and focused.
bool CheckDirectFields(platform::Form* f, std::initializer_list<int> textFields);

// "MMS Settings": the MMS settings dialog for the connection's stored settings; nothing for a new
// connection or while that dialog has not landed.
void OpenMmsSettings(platform::Form* f, const app::PageServices& services,
                     const std::string& storedTitle);

// The test on OK. When the gateway service is active and the dialog was opened with an entry,
// asks whether to test (No skips it). Runs `test` as a long operation and shows its outcome with
// the transcript as details. True when the dialog may close with its result: the test passed, was
// skipped, or the operator answered Yes to "Save connection?"; otherwise the failure's control has
// the focus.
bool TestBeforeSaving(platform::Form* f, const app::PageServices& services, bool openedEmpty,
                      const std::function<platform::TestOutcome()>& test);

}  // namespace smsc
