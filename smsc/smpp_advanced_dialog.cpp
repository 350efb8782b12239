// SMPP Advanced Configuration Options; see smpp_advanced_dialog.h.
#include "smsc/smpp_advanced_dialog.h"

#include "app/pagekit/page.h"
#include "app/pagekit/settings_form.h"
#include "config/text.h"
#include "platform/ui/builder.h"
#include "smsc/smpp_advanced_settings.h"

namespace smsc {
namespace {

using platform::ControlKind;

// Derives the enabled state of dependent controls from three check boxes. It runs once after Init
// and again after each click on Async, EMS or Transceiver, so the fields always follow their
// boxes.
void UpdateEnabling(platform::Form* f) {
    const bool ems = platform::IsChecked(f, kAdvEms);
    platform::SetEnabled(f, kAdvServiceTypeLabel, ems);
    platform::SetEnabled(f, kAdvServiceType, ems);
    const bool async = platform::IsChecked(f, kAdvAsync);
    platform::SetEnabled(f, kAdvWindowLabel, async);
    platform::SetEnabled(f, kAdvWindowSize, async);
    // With Transceiver ticked, one connection carries both directions, so the receiver count is
    // disabled. Its text is kept, and CheckSessionCounts overwrites it with "1" on OK.
    const bool transceiver = platform::IsChecked(f, kAdvTransceiver);
    platform::SetEnabled(f, kAdvReceiverLabel, !transceiver);
    platform::SetEnabled(f, kAdvReceiverCount, !transceiver);
    // The label's two texts as the operator has always read them (the second without a colon).
    platform::SetText(f, kAdvTransmitterLabel,
                      transceiver ? kTransceiverLabel : "# Transmitter Sessions");
}

// Table rows are paired by index and stop at the shorter of the table and the loaded rows. A short
// `rows` vector leaves the remaining controls as they were.
void ShowValues(platform::Form* f, const SmppAdvancedValues& v) {
    for (std::size_t i = 0; i < kSmppAdvancedSettings.size() && i < v.rows.size(); ++i) {
        app::ShowRow(f, kSmppAdvancedSettings[i], v.rows[i]);
    }
    platform::SetChecked(f, kAdvEms, v.ems);
    platform::SetText(f, kAdvServiceType, v.serviceType);
    platform::SetChecked(f, kAdvReRoute, v.reRoute);
    // `v.charset` is an index into kCharsetChoices. The drop-down must therefore already hold
    // those texts in array order, which Init adds before calling this.
    platform::ListSelect(f, kAdvCharset, v.charset);
    platform::SetChecked(f, kAdvAsync, v.async);
    platform::SetText(f, kAdvWindowSize, v.windowSize);
}

// No control shows `reRouteStored`, so it is copied from the values loaded at Init.
// SavedAdvancedSettings writes it back while re-routing is ticked, which keeps a stored value
// other than "Yes".
SmppAdvancedValues ReadValues(platform::Form* f, const SmppAdvancedValues& loaded) {
    SmppAdvancedValues v;
    v.rows = app::ReadSettings(f, kSmppAdvancedSettings);
    v.ems = platform::IsChecked(f, kAdvEms);
    v.serviceType = platform::GetText(f, kAdvServiceType);
    v.reRoute = platform::IsChecked(f, kAdvReRoute);
    v.reRouteStored = loaded.reRouteStored;
    v.charset = platform::ListSelection(f, kAdvCharset);
    v.async = platform::IsChecked(f, kAdvAsync);
    v.windowSize = platform::GetText(f, kAdvWindowSize);
    return v;
}

// Steps 1 to 3 of OK: the session counts rewritten as numbers, not both zero.
bool CheckSessionCounts(platform::Form* f) {
    // SessionCountField normalises each count, for example "" becomes "1" and "007" becomes "7".
    // The normalised text is written back into the field, so ReadValues later reads the cleaned
    // number rather than what was typed.
    std::optional<std::string> transmitter =
        SessionCountField(platform::GetText(f, kAdvTransmitterCount));
    if (!transmitter) {
        platform::ShowMessageBox(f, kSessionsNotNumeric, platform::MbIcon::Error);
        platform::SetFocus(f, kAdvTransmitterCount);
        return false;
    }
    platform::SetText(f, kAdvTransmitterCount, *transmitter);
    // In transceiver mode the disabled receiver count is forced to "1". It therefore always passes
    // the numeric check, can never make both counts zero, and is saved as empty by
    // kSessionCountCodec.
    if (platform::IsChecked(f, kAdvTransceiver)) {
        platform::SetText(f, kAdvReceiverCount, "1");
    }
    std::optional<std::string> receiver =
        SessionCountField(platform::GetText(f, kAdvReceiverCount));
    if (!receiver) {
        platform::ShowMessageBox(f, kSessionsNotNumeric, platform::MbIcon::Error);
        platform::SetFocus(f, kAdvReceiverCount);
        return false;
    }
    platform::SetText(f, kAdvReceiverCount, *receiver);
    // Only both counts being zero is refused. For example, transmitter "0" with receiver "2"
    // passes.
    if (*transmitter == "0" && *receiver == "0") {
        platform::ShowMessageBox(f, kSessionsZero, platform::MbIcon::Error);
        platform::SetFocus(f, kAdvTransmitterCount);
        return false;
    }
    return true;
}

}  // namespace

platform::FormTemplate SmppAdvancedTemplate() {
    platform::FormBuilder b("DIALOG_SMPPADVANCED", kSmppAdvancedCaption);
    b.Check(kAdvWdp, "Use WDP Adaptation for WAP Push and MMS Notifications (required for CDMA)",
            {.span = 4})
        .Row();
    b.Check(kAdvEms, "Use WEMT teleservice (CDMA) for EMS Messages", {.span = 2})
        .Label(kAdvServiceTypeLabel, "Service Type:")
        .Edit(kAdvServiceType, {.width = 8})
        .Row();
    b.Check(kAdvGsmPack, "Encode text messages with 7-bit packed encoding", {.span = 4}).Row();
    b.Check(kAdvLongSms, "Encode long text messages with 7-bit packed encoding", {.span = 4}).Row();
    b.Check(kAdvUseTlv, "Use TLV parameters for port numbers and segmentation", {.span = 4}).Row();
    b.Check(kAdvUseDataSm, "Use Data_SM PDU (SMS hubbing)", {.span = 4}).Row();
    b.Check(kAdvReRoute, "Re-Route Received Messages for Outbound Delivery", {.span = 4}).Row();
    b.Group(kAdvTonBox, "Custom TON + NPI Settings (leave blank for defaults)",
            [](platform::FormBuilder& g) {
                g.Field("Source TON:", kAdvSourceTon, ControlKind::Edit, {.width = 6})
                    .Field("Source NPI:", kAdvSourceNpi, ControlKind::Edit, {.width = 6})
                    .Row();
                g.Field("Dest TON:", kAdvDestTon, ControlKind::Edit, {.width = 6})
                    .Field("Dest NPI:", kAdvDestNpi, ControlKind::Edit, {.width = 6})
                    .Row();
                g.Field("Bind TON:", kAdvBindTon, ControlKind::Edit, {.width = 6})
                    .Field("Bind NPI:", kAdvBindNpi, ControlKind::Edit, {.width = 6});
            },
            {.span = 4})
        .Row();
    b.Label(kAdvCharsetLabel, "SMSC &Character Set:")
        .Add(ControlKind::DropDownList, kAdvCharset, {}, {.span = 3})
        .Row();
    b.Label(kAdvKeepAliveLabel, "&Keep-alive interval:")
        .Edit(kAdvKeepAlive, {.width = 6})
        .Label("seconds")
        .Row();
    b.Check(kAdvTransceiver,
            "Send and Receive Messages over the same connection (SMPP Transceiver)", {.span = 4})
        .Row();
    // The label starts with the transmitter text. UpdateEnabling swaps it for kTransceiverLabel or
    // the colon-less text when the Transceiver box changes.
    b.Label(kAdvTransmitterLabel, kTransmitterLabel)
        .Edit(kAdvTransmitterCount, {.width = 6})
        .Label(kAdvReceiverLabel, "# Receiver Sessions:")
        .Edit(kAdvReceiverCount, {.width = 6})
        .Row();
    b.Check(kAdvAsync, "Enable SMPP Async Mode (windowing)", {.span = 2})
        .Label(kAdvWindowLabel, "Window Size (packets):")
        .Edit(kAdvWindowSize, {.width = 6})
        .Row();
    b.Skip(2).DefaultButton(platform::IDOK, "OK").Button(platform::IDCANCEL, "Cancel");
    return b.Build();
}

// `loaded` is filled at Init and kept for the whole dialog, so that OK can carry `reRouteStored`
// into the result.
int RunSmppAdvancedDialog(platform::Form* owner, const std::string& iniPath, std::string* text) {
    SmppAdvancedValues loaded;
    auto handler = [&](platform::Form* f, const platform::FormEvent& e) -> int {
        using platform::FormEventType;
        if (e.type == FormEventType::Init) {
            // The choices are added before ShowValues, because the stored selection is an index
            // into this list.
            for (const CharsetChoice& c : kCharsetChoices) {
                platform::ListAdd(f, kAdvCharset, c.text);
            }
            loaded = LoadSmppAdvancedValues(iniPath, *text);
            ShowValues(f, loaded);
            UpdateEnabling(f);
            return platform::kAllow;
        }
        // Only button clicks are acted on; every other event is allowed through unchanged.
        if (e.type != FormEventType::Command || e.notify != platform::Notify::Clicked) {
            return platform::kAllow;
        }
        switch (e.id) {
            case kAdvAsync:
                // Ticking Async while the window size reads as 0 (for example "0") fills in
                // kDefaultWindowSize ("5"), so async mode is never shown with a zero window.
                // Unticking leaves the text alone.
                if (platform::IsChecked(f, kAdvAsync) &&
                    config::DecimalValue(platform::GetText(f, kAdvWindowSize)) == 0) {
                    platform::SetText(f, kAdvWindowSize, kDefaultWindowSize);
                }
                UpdateEnabling(f);
                break;
            case kAdvEms:
            case kAdvTransceiver:
                UpdateEnabling(f);
                break;
            case platform::IDOK:
                // The field-text check runs first. CheckSessionCounts runs only if it passes, and
                // it rewrites the count fields. A failure in either check breaks without
                // EndDialog, so the dialog stays open and `text` is unchanged.
                if (!app::CheckFieldTexts(
                        f, {kAdvServiceType, kAdvSourceTon, kAdvSourceNpi, kAdvDestTon, kAdvDestNpi,
                            kAdvBindTon, kAdvBindNpi, kAdvKeepAlive, kAdvTransmitterCount,
                            kAdvReceiverCount, kAdvWindowSize}) ||
                    !CheckSessionCounts(f)) {
                    break;
                }
                *text = BuildSmppAdvancedResult(iniPath, *text, ReadValues(f, loaded));
                // Ends with 1 only after `*text` has been replaced. Cancel ends with 0 and leaves
                // `*text` as it was.
                platform::EndDialog(f, 1);
                break;
            case platform::IDCANCEL:
                platform::EndDialog(f, 0);
                break;
            default:
                break;
        }
        return platform::kAllow;
    };
    return platform::RunDialog(owner, SmppAdvancedTemplate(), handler);
}

}  // namespace smsc
