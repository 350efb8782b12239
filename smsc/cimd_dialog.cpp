// The CIMD2 Connection dialog; see cimd_dialog.h.
#include "smsc/cimd_dialog.h"

#include "platform/ui/builder.h"
#include "smsc/login_dialog.h"
#include "smsc/login_settings.h"

namespace smsc {

using platform::ControlKind;

platform::FormTemplate CimdConnectionTemplate() {
    platform::FormBuilder b("DIALOG_CIMD", kCimdCaption);
    // The form is laid out in four columns: each field's label takes the first, and the edit spans
    // the other three or less.
    b.Field("ZelmoSMS &Route Name:", kDirectRouteName, ControlKind::Edit, {.span = 3, .width = 30})
        .Row();
    b.Field("Server &Host Name:", kDirectHost, ControlKind::Edit, {.span = 3}).Row();
    b.Field("Server &Port:", kDirectPort, ControlKind::Edit, {.width = 8}).Row();
    b.Field("&User Name:", kDirectUser, ControlKind::Edit, {.span = 3, .limit = kNameLimit}).Row();
    b.Field("Pass&word:", kDirectPassword, ControlKind::Edit, {.span = 3, .limit = kNameLimit})
        .Row();
    // The prefix edit spans two columns so that the "(optional)" label fits in the fourth.
    b.Field("Sender Address Pre&fix:", kCimdSenderPrefix, ControlKind::Edit,
            {.span = 2, .limit = kNameLimit})
        .Label("(optional)")
        .Row();
    b.Field("Sender A&ddress:", kDirectSenderAddress, ControlKind::Edit,
            {.span = 3, .limit = kAddressLimit})
        .Row();
    // Skip leaves the label column empty, so the override check box lines up under the edits.
    b.Skip().Check(kDirectSenderOverride, "Allow Sender Address &Override", {.span = 3}).Row();
    b.Field("&Keep-alive:", kLoginKeepAlive, ControlKind::Edit, {.width = 8})
        .Label("seconds (blank=disable)", {.span = 2})
        .Row();
    b.Check(kDirectReceive, "Receive &SMS Messages", {.span = 4}).Row();
    b.Label(kDirectLocalUserLabel, "Route SMS to Lo&cal User:")
        .Add(ControlKind::DropDownList, kDirectLocalUser, {}, {.span = 3})
        .Row();
    b.Check(kDirectReceiveMms, "Receive &MMS Messages", {.span = 2})
        .Button(kDirectMmsSettings, "MMS Settings", {.span = 2})
        .Row();
    // The routing group spans all four columns, and Row closes it before the buttons.
    AddRoutingGroup(b, {.span = 4});
    b.Row();
    // Skip(2) moves OK, the default button, and Cancel into the two right-hand columns.
    b.Skip(2).DefaultButton(platform::IDOK, "OK").Button(platform::IDCANCEL, "Cancel");
    return b.Build();
}

// Hands the CIMD kind and this form to the shared login-connection dialog; its return value and
// buffer contents are that dialog's.
int RunCimdConnectionDialog(const ConnectionDialogContext& context, std::string* buffer) {
    return RunLoginConnectionDialog(context, buffer, config::ConnectionKind::kCimd,
                                    CimdConnectionTemplate());
}

}  // namespace smsc
