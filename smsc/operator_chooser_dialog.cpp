// The operator chooser; see operator_chooser_dialog.h.
#include "smsc/operator_chooser_dialog.h"

#include <algorithm>
#include <cstdio>

#include "config/text.h"
#include "libs/zozeziv/zozeziv.h"
#include "platform/ui/builder.h"

namespace smsc {
namespace {

// ASCII only: adding 32 maps 'A' (65) to 'a' (97), and any other byte, including non-ASCII, is
// returned unchanged.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// Only ASCII letters are changed, so country codes such as "de" become "DE" while other bytes stay
// as they are.
std::string Upper(std::string_view s) {
    std::string u(s);
    for (char& c : u) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 32);
        }
    }
    return u;
}

// Used as the ordering for std::sort: "abc" sorts before "ABD", and two strings equal apart from
// letter case are neither less than the other, so their relative order is unspecified.
bool LessNoCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return Lower(x) < Lower(y); });
}

// Only spaces are removed; tabs and other blanks stay part of the filter.
std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') {
        s.remove_prefix(1);
    }
    while (!s.empty() && s.back() == ' ') {
        s.remove_suffix(1);
    }
    return s;
}

// An empty part matches every text, which is what lets a cleared filter show everything.
bool ContainsNoCase(std::string_view text, std::string_view part) {
    return part.empty() || config::FindNoCase(text, part).has_value();
}

// Duplicates are found by a linear search ignoring case, and the first spelling met in `all` is
// the one kept.
void AddOnce(std::vector<std::string>& list, const std::string& item) {
    for (const std::string& have : list) {
        if (config::EqualNoCase(have, item)) {
            return;
        }
    }
    list.push_back(item);
}

// snprintf writes at most ZOZEZIV_OPERATOR_FIELD_SIZE - 1 characters plus the terminating zero, so
// a longer value is cut; a null buffer is skipped.
void Copy(const std::string& from, char* to) {
    if (to) {
        std::snprintf(to, ZOZEZIV_OPERATOR_FIELD_SIZE, "%s", from.c_str());
    }
}

}  // namespace

bool OperatorMatches(const zozeziv::OperatorSettings& s, std::string_view filter) {
    // Trimming here lets " de " match the code "DE"; ContainsNoCase then searches both fields
    // ignoring case.
    filter = Trimmed(filter);
    return filter.empty() || ContainsNoCase(s.country, filter) ||
           ContainsNoCase(s.provider, filter);
}

std::vector<std::string> OperatorCountries(const std::vector<zozeziv::OperatorSettings>& all,
                                           std::string_view filter) {
    std::vector<std::string> countries;
    for (const auto& s : all) {
        if (OperatorMatches(s, filter)) {
            // Codes are upper-cased before de-duplication, so "de" and "DE" in the database
            // collapse to one "DE"; all entries being upper case, the default byte-order sort
            // suffices.
            AddOnce(countries, Upper(s.country));
        }
    }
    std::sort(countries.begin(), countries.end());
    return countries;
}

std::vector<std::string> OperatorProviders(const std::vector<zozeziv::OperatorSettings>& all,
                                           std::string_view country, std::string_view filter) {
    std::vector<std::string> providers;
    // When the selected code itself contains the filter, the filter is dropped: with filter "de"
    // and country "DE", every DE operator is listed, even those whose names lack "de".
    if (ContainsNoCase(country, Trimmed(filter))) {
        filter = {};
    }
    for (const auto& s : all) {
        // The country list shows upper-case codes while the database may hold other cases, hence
        // the comparison ignoring case.
        if (config::EqualNoCase(s.country, country) && OperatorMatches(s, filter)) {
            AddOnce(providers, s.provider);
        }
    }
    std::sort(providers.begin(), providers.end(), LessNoCase);
    return providers;
}

std::vector<std::size_t> OperatorAccessPoints(const std::vector<zozeziv::OperatorSettings>& all,
                                              std::string_view country, std::string_view provider) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < all.size(); ++i) {
        // The country is compared ignoring case, the provider exactly as the provider list holds
        // it.
        if (config::EqualNoCase(all[i].country, country) && all[i].provider == provider) {
            at.push_back(i);
        }
    }
    return at;
}

std::string AccessPointText(const zozeziv::OperatorSettings& s) {
    // For example, access point "Internet" with APN "mms.net" shows as "Internet (mms.net)"; an
    // empty name, or one equal to the APN, shows the APN alone.
    if (s.accessPoint.empty() || s.accessPoint == s.apn) {
        return s.apn;
    }
    return s.accessPoint + " (" + s.apn + ")";
}

platform::FormTemplate OperatorChooserTemplate() {
    using platform::ControlKind;
    platform::FormBuilder b("DIALOG_OPERATORS", "Lookup Operator Settings");
    b.Field("&Find country or operator:", kOperatorFilter, ControlKind::Edit,
            {.span = 2, .width = 36})
        .Row();
    b.Label(kOperatorCountryLabel, "&Country:")
        .Add(ControlKind::ListBox, kOperatorCountry, {}, {.span = 2, .height = 5})
        .Row();
    b.Label(kOperatorProviderLabel, "&Operator:")
        .Add(ControlKind::ListBox, kOperatorProvider, {}, {.span = 2, .height = 6})
        .Row();
    b.Label(kOperatorApnLabel, "&MMS Access Point:")
        .Add(ControlKind::ListBox, kOperatorApn, {}, {.span = 2, .height = 3})
        .Row();
    b.Add(ControlKind::MultiLineText, kOperatorDetails, {}, {.span = 3, .height = 5}).Row();
    b.Skip(1).DefaultButton(platform::IDOK, "OK").Button(platform::IDCANCEL, "Cancel");
    return b.Build();
}

int RunOperatorChooser(platform::Form* owner, const std::vector<zozeziv::OperatorSettings>& all,
                       zozeziv::OperatorSettings* chosen) {
    // The positions of the access points the third list shows.
    std::vector<std::size_t> shown;
    // An empty string stands for no selection, which the fill functions below pass on to the lists
    // further down.
    auto selected = [](platform::Form* f, int id) {
        int at = platform::ListSelection(f, id);
        return at < 0 ? std::string() : platform::ListItemText(f, id, at);
    };
    // Items are appended in the order given, at position -1, that is, at the end.
    auto fill = [](platform::Form* f, int id, const std::vector<std::string>& items) {
        platform::ListClear(f, id);
        for (const std::string& item : items) {
            platform::ListInsert(f, id, -1, item);
        }
        // A single choice is made at once, so that a filter that leaves one operator is enough.
        platform::ListSelect(f, id, items.size() == 1 ? 0 : -1);
    };
    // `shown` maps the third list's rows to positions in `all`, so the row is checked against it
    // before indexing; with no row selected the details are cleared and OK is disabled.
    auto showDetails = [&](platform::Form* f) {
        int at = platform::ListSelection(f, kOperatorApn);
        std::string text;
        if (at >= 0 && static_cast<std::size_t>(at) < shown.size()) {
            const zozeziv::OperatorSettings& s = all[shown[static_cast<std::size_t>(at)]];
            text = "MMS APN: " + s.apn + "\r\nLogin Name: " + s.username +
                   "\r\nPassword: " + s.password + "\r\nMMS Proxy Address: " + s.mmsProxy +
                   "\r\nMMS Server URL: " + s.mmsServerUrl;
        }
        platform::SetText(f, kOperatorDetails, text);
        platform::SetEnabled(f, platform::IDOK, at >= 0);
    };
    // `shown` is replaced before the list is refilled so that list rows and positions always
    // correspond.
    auto fillApns = [&](platform::Form* f) {
        shown = OperatorAccessPoints(all, selected(f, kOperatorCountry),
                                     selected(f, kOperatorProvider));
        std::vector<std::string> texts;
        for (std::size_t i : shown) {
            texts.push_back(AccessPointText(all[i]));
        }
        fill(f, kOperatorApn, texts);
        showDetails(f);
    };
    // The fills cascade: countries, then providers, then access points, then details, so that each
    // change clears whatever selections depended on it.
    auto fillProviders = [&](platform::Form* f) {
        std::string country = selected(f, kOperatorCountry);
        fill(f, kOperatorProvider,
             country.empty()
                 ? std::vector<std::string>{}
                 : OperatorProviders(all, country, platform::GetText(f, kOperatorFilter)));
        fillApns(f);
    };
    auto fillCountries = [&](platform::Form* f) {
        fill(f, kOperatorCountry, OperatorCountries(all, platform::GetText(f, kOperatorFilter)));
        fillProviders(f);
    };
    auto handler = [&](platform::Form* f, const platform::FormEvent& e) -> int {
        using platform::FormEventType;
        using platform::Notify;
        // At start the lists are filled from the filter's current text, and typing goes to the
        // filter box.
        if (e.type == FormEventType::Init) {
            fillCountries(f);
            platform::SetFocus(f, kOperatorFilter);
            return platform::kAllow;
        }
        if (e.type != FormEventType::Command) {
            return platform::kAllow;
        }
        // Every change to the filter text rebuilds all three lists.
        if (e.id == kOperatorFilter && e.notify == Notify::TextChanged) {
            fillCountries(f);
        } else if (e.id == kOperatorCountry && e.notify == Notify::SelectionChanged) {
            fillProviders(f);
        } else if (e.id == kOperatorProvider && e.notify == Notify::SelectionChanged) {
            fillApns(f);
        } else if (e.id == kOperatorApn && e.notify == Notify::SelectionChanged) {
            showDetails(f);
        } else if ((e.id == platform::IDOK && e.notify == Notify::Clicked) ||
                   (e.id == kOperatorApn && e.notify == Notify::DoubleClicked)) {
            // OK and a double-click share this path; the row is checked again because a
            // double-click can arrive with nothing selected.
            int at = platform::ListSelection(f, kOperatorApn);
            if (at >= 0 && static_cast<std::size_t>(at) < shown.size()) {
                *chosen = all[shown[static_cast<std::size_t>(at)]];
                platform::EndDialog(f, 1);
            }
        } else if (e.id == platform::IDCANCEL && e.notify == Notify::Clicked) {
            platform::EndDialog(f, 0);
        }
        return platform::kAllow;
    };
    // Any end other than 1, such as Cancel or closing the window, is reported as 0.
    return platform::RunDialog(owner, OperatorChooserTemplate(), handler) == 1 ? 1 : 0;
}

int ChooseOperatorSettingsWithDialog(void* owner, char* apn, char* login, char* password,
                                     char* proxy, char* url) {
    // The database is read afresh on each call.
    std::vector<zozeziv::OperatorSettings> all =
        zozeziv::LoadOperatorSettings(zozeziv::OperatorDatabasePath());
    zozeziv::OperatorSettings chosen;
    if (RunOperatorChooser(static_cast<platform::Form*>(owner), all, &chosen) != 1) {
        return 0;
    }
    // Each value goes into its own buffer, cut to the field size by Copy.
    Copy(chosen.apn, apn);
    Copy(chosen.username, login);
    Copy(chosen.password, password);
    Copy(chosen.mmsProxy, proxy);
    Copy(chosen.mmsServerUrl, url);
    return 1;
}

void InstallOperatorChooser() {
    SetOperatorChooser(&ChooseOperatorSettingsWithDialog);
}

}  // namespace smsc
