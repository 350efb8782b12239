// SMPP Advanced Configuration Options (DIALOG_SMPPADVANCED): the protocol options of an SMPP
// connection (encodings, TLVs, TON and NPI, character set, keep-alive, sessions, windowing),
// opened by the SMPP Connection dialog's "Advanced Settings" with the advanced text it carries.
#pragma once

#include <string>

#include "platform/ui/form.h"

namespace smsc {

platform::FormTemplate SmppAdvancedTemplate();

// `text` is a title followed by pending advanced settings; the values are read from them, else
// from the title's section of `iniPath`. Returns 1 with the new text in `text` (the title, the
// settings that differ from the stored ones, and the carried `SenderPort`, `ReceiverPort` and
// `SaveRoute`), or 0 (cancelled, `text` untouched).
int RunSmppAdvancedDialog(platform::Form* owner, const std::string& iniPath, std::string* text);

}  // namespace smsc
