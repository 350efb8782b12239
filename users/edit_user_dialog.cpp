// The Edit User dialog over the UI API; see edit_user_dialog.h.
#include "users/edit_user_dialog.h"

#include <memory>

#include "app/pagekit/page.h"
#include "libs/zozeziv/zozeziv.h"
#include "platform/clock.h"
#include "platform/ui/builder.h"
#include "platform/ui/long_operation.h"
#include "users/credits.h"
#include "users/edit_user_settings.h"

namespace users {
namespace {

using platform::ControlKind;

// Replaces a drop-down's items with `items` and then selects index `chosen`.
void Fill(platform::Form* f, int id, const std::vector<std::string>& items, int chosen) {
    platform::ListClear(f, id);
    for (const std::string& item : items) {
        platform::ListAdd(f, id, item);
    }
    platform::ListSelect(f, id, chosen);
}

// Pushes every part of the form to its control, including the read-only texts beside the limits
// (today, this month) and the balance text.
void Show(platform::Form* f, const EditUserForm& s) {
    platform::SetText(f, kEditName, s.name);
    platform::SetText(f, kEditPassword, s.password);
    platform::SetText(f, kEditFullName, s.fullName);
    platform::SetChecked(f, kEditWebLogin, s.webLogin);
    Fill(f, kEditWebMenu, kWebMenuItems, s.webMenu);
    platform::SetChecked(f, kEditAdmin, s.admin);
    platform::SetChecked(f, kEditSmpp, s.smpp);
    platform::SetChecked(f, kEditSpeed, s.speedBox);
    platform::SetText(f, kEditSpeedText, s.speed);
    platform::SetChecked(f, kEditTlv, s.tlv);
    platform::SetChecked(f, kEditDataSm, s.dataSm);
    platform::SetChecked(f, kEditAsync, s.async);
    Fill(f, kEditCharset, kCharsetItems, s.charset);
    platform::SetChecked(f, kEditSmtp, s.smtp);
    platform::SetChecked(f, kEditAccept, s.accept);
    platform::SetText(f, kEditRecipients, s.recipients);
    platform::SetChecked(f, kEditDefaultLimits, s.defaultLimits);
    platform::SetText(f, kEditDay, s.day);
    platform::SetText(f, kEditToday, s.today);
    platform::SetText(f, kEditMonth, s.month);
    platform::SetText(f, kEditThisMonth, s.thisMonth);
    platform::SetChecked(f, kEditCredit, s.credit);
    platform::SetText(f, kEditBalance, s.balance);
    platform::SetText(f, kEditAdd, s.add);
    platform::SetText(f, kEditIp, s.restrictIp);
    platform::SetText(f, kEditSender, s.forcedSender);
}

// Builds a form from the controls as they stand. It is used on OK and whenever a checkbox that
// changes enabling is clicked, each time starting from the form loaded at Init.
EditUserForm Read(platform::Form* f, const EditUserForm& opened) {
    EditUserForm s = opened;  // the texts beside the fields and the locked limits box
    s.name = platform::GetText(f, kEditName);
    s.password = platform::GetText(f, kEditPassword);
    s.fullName = platform::GetText(f, kEditFullName);
    s.webLogin = platform::IsChecked(f, kEditWebLogin);
    s.webMenu = platform::ListSelection(f, kEditWebMenu);
    s.admin = platform::IsChecked(f, kEditAdmin);
    s.smpp = platform::IsChecked(f, kEditSmpp);
    s.speedBox = platform::IsChecked(f, kEditSpeed);
    s.speed = platform::GetText(f, kEditSpeedText);
    s.tlv = platform::IsChecked(f, kEditTlv);
    s.dataSm = platform::IsChecked(f, kEditDataSm);
    s.async = platform::IsChecked(f, kEditAsync);
    s.charset = platform::ListSelection(f, kEditCharset);
    s.smtp = platform::IsChecked(f, kEditSmtp);
    s.accept = platform::IsChecked(f, kEditAccept);
    s.recipients = platform::GetText(f, kEditRecipients);
    s.defaultLimits = platform::IsChecked(f, kEditDefaultLimits);
    s.day = platform::GetText(f, kEditDay);
    s.month = platform::GetText(f, kEditMonth);
    s.credit = platform::IsChecked(f, kEditCredit);
    s.add = platform::GetText(f, kEditAdd);
    s.restrictIp = platform::GetText(f, kEditIp);
    s.forcedSender = platform::GetText(f, kEditSender);
    return s;
}

// Each pair from EditUserEnabling names a control and whether it is enabled, so the same rules
// apply on opening and after each click.
void ApplyEnabling(platform::Form* f, const EditUserForm& s) {
    for (const auto& [id, on] : EditUserEnabling(s)) {
        platform::SetEnabled(f, id, on);
    }
}

// State the handler keeps across events. `record` belongs to the caller and is written only when
// OK succeeds; `opened` is filled at Init and is what Read starts from.
struct Dialog {
    UserRecord* record;
    uint32_t userFile;
    EditUserOptions options;
    std::string former;  // the account's name when the dialog opened ("" for a new user)
    EditUserForm opened;
};

// OK: the checks, then the credit change, then ZIZOD.INI, then the record. A step that fails
// keeps the dialog open with what was done before it kept (the credit added is not added twice).
bool Ok(platform::Form* f, Dialog& d) {
    EditUserForm s = Read(f, d.opened);
    if (d.options.nameReadOnly) {
        s.name = d.former;  // whatever the field came to hold
    }
    // A refusal shows its message and moves focus to the control it names; nothing has been
    // changed yet at that point.
    if (std::optional<EditUserRefusal> refusal = CheckEditUser(s, d.former, d.userFile)) {
        platform::ShowMessageBox(f, refusal->message, platform::MbIcon::Error);
        platform::SetFocus(f, refusal->focus);
        return false;
    }
    // The callback reports through `problem`, which is captured by reference and read once
    // RunLongOperation returns.
    CreditProblem problem = CreditProblem::kNone;
    // The gateway may hold the credit file for up to a minute: a long operation.
    platform::RunLongOperation(f, [&] {
        problem = ApplyCreditStep(s, d.former, d.options.usersDir);
        return 0;
    });
    // On a credit problem nothing is written to the INI file or to the record, and focus goes to
    // the credit checkbox.
    if (problem != CreditProblem::kNone) {
        platform::ShowMessageBox(f, CreditProblemText(problem, CreditUser(s, d.former)),
                                 platform::MbIcon::Error);
        platform::SetFocus(f, kEditCredit);
        return false;
    }
    // An empty batch skips IniApply. Only a failed apply keeps the dialog open; otherwise the
    // caller's record is replaced with the form's values.
    platform::IniBatch batch = EditUserIniChanges(s, d.former, d.options.iniPath);
    if (!batch.empty() && !platform::IniApply(d.options.iniPath, batch)) {
        // The credit change is made: show it, and do not make it again on the next OK.
        const std::string user = CreditUser(s, d.former);
        // Clearing "Credits to add" is what keeps the next OK from adding the same amount again,
        // and the balance text is reread so that it shows the file's current value.
        platform::SetText(f, kEditAdd, "");
        if (s.credit) {
            platform::SetText(f, kEditBalance,
                              FormatCredits(ShownBalance(d.options.usersDir, user)) + " credits");
        }
        // The dialog stays open afterwards, so the user can press OK again or cancel.
        app::RefuseUnsaved(f, d.options.iniPath);
        return false;
    }
    *d.record = BuildUserRecord(s);
    return true;
}

}  // namespace

// Layout only. The control ids used here are the ones that Show, Read and EditUserEnabling
// address, so renaming or removing an id has to be matched there. The name field is read-only when
// nameReadOnly.
platform::FormTemplate EditUserTemplate(bool nameReadOnly) {
    platform::FormBuilder b("DIALOG_USERINFO", kEditUserCaption);
    b.Label("&User Name:")
        .Edit(kEditName, {.width = 24, .limit = 50, .readOnly = nameReadOnly})
        .Label("&Password:")
        .Add(ControlKind::Password, kEditPassword, {}, {.width = 24, .limit = 50})
        .Row();
    b.Label("&Full Name:").Edit(kEditFullName, {.span = 3, .limit = 100}).Row();
    b.Group(kEditGroupWeb, "Web Interface",
            [](platform::FormBuilder& g) {
                g.Check(kEditWebLogin, "Enable &Web Login for this user", {.span = 2}).Row();
                g.Label(kEditWebMenuLabel, "Web Menu Options:")
                    .Add(ControlKind::DropDownList, kEditWebMenu)
                    .Row();
                g.Check(kEditAdmin, "Enable Admin Access (Edit User Accounts)", {.span = 2});
            },
            {.span = 2});
    b.Group(kEditGroupLimits, "Message Sending Limits",
            [](platform::FormBuilder& g) {
                g.Check(kEditDefaultLimits, "Use Default Message Sending Limits for this user",
                        {.span = 3})
                    .Row();
                g.Label(kEditDayLabel, "Max messages per day:")
                    .Edit(kEditDay, {.width = 10})
                    .Label(kEditToday, "", {.width = 14})
                    .Row();
                g.Label(kEditMonthLabel, "Max messages per month:")
                    .Edit(kEditMonth, {.width = 10})
                    .Label(kEditThisMonth, "", {.width = 14});
            },
            {.span = 2});
    b.Row();
    b.Group(
        kEditGroupSmpp, "SMPP",
        [](platform::FormBuilder& g) {
            g.Check(kEditSmpp, "Enable SM&PP Login for this user", {.span = 2}).Row();
            g.Check(kEditSpeed, "Limit speed of receiving messages for this account", {.span = 2})
                .Row();
            g.Label(kEditSpeedLabel, "# Messages/# Seconds:")
                .Edit(kEditSpeedText, {.width = 10, .limit = 9})
                .Row();
            g.Check(kEditTlv, "Use TLV parameters for port numbers and segmentation", {.span = 2})
                .Row();
            g.Check(kEditDataSm, "Use Data_SM PDU (SMS Hubbing)", {.span = 2}).Row();
            g.Check(kEditAsync, "Use SMPP Async Mode", {.span = 2}).Row();
            g.Label(kEditCharsetLabel, "SMSC Character Set:")
                .Add(ControlKind::DropDownList, kEditCharset);
        },
        {.span = 2, .rowSpan = 2});
    b.Group(kEditGroupCredit, "Credit",
            [](platform::FormBuilder& g) {
                g.Check(kEditCredit, "Enable &Credit Balance")
                    .Label(kEditBalance, "", {.width = 16})
                    .Row();
                g.Label(kEditAddLabel, "Credits to &add:").Edit(kEditAdd, {.width = 12});
            },
            {.span = 2});
    b.Row().Skip(2);
    b.Group(kEditGroupRestrictions, "Restrictions",
            [](platform::FormBuilder& g) {
                g.Label(kEditIpLabel, "Restrict to IP Address(es):")
                    .Edit(kEditIp, {.width = 20, .limit = 49})
                    .Row();
                g.Label(kEditSenderLabel, "Forced Sender Address:")
                    .Edit(kEditSender, {.width = 20, .limit = 50});
            },
            {.span = 2});
    b.Row();
    b.Check(kEditSmtp, "Enable S&MTP Login for this user", {.span = 2})
        .Check(kEditAccept, "Accept &received messages for this user", {.span = 2})
        .Row();
    b.Label(kEditRecipientsLabel, "Recipient address(es) to route to this user:", {.span = 2})
        .Edit(kEditRecipients, {.span = 2, .limit = 32767})
        .Row();
    // These buttons carry platform::IDOK and platform::IDCANCEL, the ids on which the handler's
    // switch ends the dialog.
    b.Skip(2).DefaultButton(platform::IDOK, "OK").Button(platform::IDCANCEL, "Cancel");
    return b.Build();
}

// Answers 1 only when Ok succeeded and the record was written; any other end of RunDialog, Cancel
// included, gives 0.
int RunEditUserDialog(platform::Form* owner, UserRecord* record, uint32_t userFile,
                      const EditUserOptions& options) {
    // The handler captures this pointer by value, so every copy of the handler refers to the same
    // Dialog.
    auto d = std::make_shared<Dialog>();
    d->record = record;
    d->userFile = userFile;
    d->options = options;
    // Taken before the dialog opens, so the name checks and the credit step compare against the
    // name the record had.
    d->former = std::string(zozeziv::UserName(*record));
    auto handler = [d](platform::Form* f, const platform::FormEvent& e) -> int {
        using platform::FormEventType;
        // Init loads the form from the record, the INI file and the users directory, using today's
        // local date for the quota counts, and keeps it as `opened` for later Read calls.
        if (e.type == FormEventType::Init) {
            EditUserPlaces places{d->options.iniPath, d->options.usersDir,
                                  LocalDate(platform::WallSeconds())};
            d->opened = LoadEditUserForm(*d->record, places);
            Show(f, d->opened);
            ApplyEnabling(f, d->opened);
            return platform::kAllow;
        }
        // Only clicks are handled; every other event passes through with kAllow.
        if (e.type != FormEventType::Command || e.notify != platform::Notify::Clicked) {
            return platform::kAllow;
        }
        switch (e.id) {
            // These checkboxes switch other controls on or off, so enabling is recomputed from the
            // controls as they stand.
            case kEditWebLogin:
            case kEditSmpp:
            case kEditSpeed:
            case kEditAccept:
            case kEditDefaultLimits:
            case kEditCredit:
                ApplyEnabling(f, Read(f, d->opened));
                break;
            // A failed Ok leaves the dialog open, and Ok has already shown why.
            case platform::IDOK:
                if (Ok(f, *d)) {
                    platform::EndDialog(f, 1);
                }
                break;
            case platform::IDCANCEL:
                platform::EndDialog(f, 0);
                break;
            default:
                break;
        }
        return platform::kAllow;
    };
    return platform::RunDialog(owner, EditUserTemplate(options.nameReadOnly), handler) == 1 ? 1 : 0;
}

}  // namespace users
