// The "MMSC" page that the MMSC library adds to the console's sheet: the MMSC's relay host, its
// HTTP, HTTPS and SMTP ports, its domain and VASP configuration directory (section [MMSC] of
// MMSC.INI), and the VASP connections with Add, Edit and Remove. Edits are kept until the sheet
// applies them.
#pragma once

#include <functional>
#include <string>

#include "platform/ui/sheet.h"

namespace doruvez {

inline constexpr const char* kMmscTabTitle = "MMSC";

struct MmscPageOptions {
    std::string programData;  // ends in "/": MMSC.INI and the default VASP directory
    // Whether a server certificate is present (the HTTPS port is shown then); asked each time the
    // page becomes the visible page.
    std::function<bool()> serverCertificatePresent;
    bool help = false;
};

platform::FormTemplate MmscTemplate();
platform::SheetPage MakeMmscPage(MmscPageOptions options);

// The options of the console's run: the support library's program data directory, the TLS
// library's sslServerCertExists (bound for each question from the library's own directory), and
// the manual.
MmscPageOptions ConsoleMmscPageOptions(const std::string& libraryDirectory);

}  // namespace doruvez
