// The operator chooser of "Lookup Operator Settings" (DIALOG_OPERATORS): the MMS access points of
// the mobile-broadband provider database by country and operator, with a filter box. The support
// library's ChooseOperatorSettings calls it through the hook the console installs at start-up
// (InstallOperatorChooser), so that the library itself has no windows.
#pragma once

#include <string>
#include <vector>

#include "config/form_ids.h"
#include "libs/zozeziv/operators.h"
#include "platform/ui/form.h"

namespace smsc {

enum OperatorChooserId : int {
    kOperatorFilter = config::kFormIds,  // "Find country or operator:"
    kOperatorCountryLabel,
    kOperatorCountry,  // "Country:"
    kOperatorProviderLabel,
    kOperatorProvider,  // "Operator:"
    kOperatorApnLabel,
    kOperatorApn,      // "MMS Access Point:"
    kOperatorDetails,  // what the chosen access point fills in
};

// ---- The lists (plain logic) -------------------------------------------------------------------

// Whether an entry passes the filter: an empty filter passes everything; otherwise the filter
// (blanks around it ignored) is part of the country code or the operator name, letter case ignored.
bool OperatorMatches(const zozeziv::OperatorSettings& s, std::string_view filter);
// The country codes (upper case) of the entries that pass, each once, sorted.
std::vector<std::string> OperatorCountries(const std::vector<zozeziv::OperatorSettings>& all,
                                           std::string_view filter);
// The operators of `country` (any letter case) that pass, each once, sorted without regard to case.
// A country whose code itself matches the filter shows all of its operators.
std::vector<std::string> OperatorProviders(const std::vector<zozeziv::OperatorSettings>& all,
                                           std::string_view country, std::string_view filter);
// The positions in `all` of the MMS access points of `provider` in `country`, in file order.
std::vector<std::size_t> OperatorAccessPoints(const std::vector<zozeziv::OperatorSettings>& all,
                                              std::string_view country, std::string_view provider);
// An access point as its list shows it: its name and the APN in parentheses, or the APN alone.
std::string AccessPointText(const zozeziv::OperatorSettings& s);

// ---- The dialog --------------------------------------------------------------------------------

platform::FormTemplate OperatorChooserTemplate();
// Shows the database entries; 1 with `*chosen` set when the operator picked an access point.
int RunOperatorChooser(platform::Form* owner, const std::vector<zozeziv::OperatorSettings>& all,
                       zozeziv::OperatorSettings* chosen);

// The hook for ChooseOperatorSettings: the database of OperatorDatabasePath(), the chooser, and
// the five values copied into buffers of ZOZEZIV_OPERATOR_FIELD_SIZE characters (each cut to fit).
int ChooseOperatorSettingsWithDialog(void* owner, char* apn, char* login, char* password,
                                     char* proxy, char* url);
// Installs that hook into the support library.
void InstallOperatorChooser();

}  // namespace smsc
