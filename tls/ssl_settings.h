// The SSL/TLS page and its "Generate SSL/TLS Certificate" dialog as plain logic: the control ids,
// the certificate subject kept in SSL.INI (the challenge password scrambled with the host name),
// the dialog's field checks and the page's three lines. The page (ssl_page.h) and the dialog
// (certificate_dialog.h) show what these functions give.
#pragma once

#include <cstddef>
#include <string>

#include "app/pagekit/data_places.h"
#include "config/form_ids.h"

namespace tls {

// The page's controls and the dialog's. Each form numbers its own from kFormIds.
enum SslPageId : int {
    kSslLine1 = config::kFormIds,
    kSslLine2,
    kSslLine3,
    kSslRequestCa,
    kSslGenerate,
    kSslAttribution,
};

enum CertificateId : int {
    kCertHost = config::kFormIds,
    kCertEmail,
    kCertCompany,
    kCertDepartment,
    kCertCity,
    kCertState,
    kCertCountry,
    kCertPassword,
    kCertPasswordAgain,
};

inline constexpr const char* kSslTabTitle = "SSL/TLS";
inline constexpr const char* kCertificateCaption = "Generate SSL/TLS Certificate";
inline constexpr const char* kRequestCaButton = "Request or Install Certificate from CA";
inline constexpr const char* kGenerateButton = "Generate Server Certificate";

// ---- SSL.INI -----------------------------------------------------------------------------------

inline constexpr const char* kSslIniFile = "SSL.INI";
inline constexpr const char* kSslSection = "SSL";
// The longest value of any field, and of any value read back.
inline constexpr std::size_t kSslValueMax = 249;

// The certificate subject and challenge password, in plain text.
struct CertificateSubject {
    std::string host;
    std::string email;
    std::string company;
    std::string department;
    std::string city;
    std::string state;
    std::string country;
    std::string password;
};

std::string SslIniPath(const app::DataPlaces& places);

// The stored password in plain text, unscrambled with the stored host name. A stored text that is
// not what scrambling a password with `host` gives (edited by hand, scrambled with another host
// name, cut short) or that unscrambles to control characters gives "": the password fields then
// stay empty and the operator types the password again.
std::string StoredPassword(const std::string& scrambled, const std::string& host);

// SSL.INI as the dialog shows it: each value cut to kSslValueMax characters (UTF-8 sequences,
// never cut inside one), the password
// unscrambled (StoredPassword). A missing file or key reads as empty.
CertificateSubject LoadCertificateSubject(const std::string& iniPath);

// Writes the eight keys in one rewrite, in the order Host, Country, State, City, Company,
// Department, EMail, Password, empty values as empty values (never deleted); the password
// scrambled with the host name as key. False when the file cannot be written.
bool SaveCertificateSubject(const std::string& iniPath, const CertificateSubject& subject);

// ---- The dialog's checks -----------------------------------------------------------------------

inline constexpr const char* kFieldRequired = "Field is required";
inline constexpr const char* kPasswordsMustMatch = "Passwords must match";

// The first check that fails: its message and the control that gets the focus; `foreground` when
// the box is brought to the foreground. focus 0: every check passed.
struct CertificateCheck {
    int focus = 0;
    const char* message = "";
    bool foreground = false;
};

// In this order: "Host Name:", "Administrator E-Mail Address:", "Company or Organization Name:",
// "Country Name (2 letter code):" and "Challenge Password:" not empty ("Field is required"); then
// the two passwords equal, letter case counting ("Passwords must match", focus on "Challenge
// Password:"). The country's length is not checked: the TLS library leaves out one that is not
// two letters long.
CertificateCheck CheckCertificateFields(const CertificateSubject& subject,
                                        const std::string& passwordAgain);

// ---- The page's lines --------------------------------------------------------------------------

inline constexpr const char* kSslLine1Text =
    "1. SSL/TLS (HTTPS) support is available for connecting to other servers.";
inline constexpr const char* kSslEnabledText =
    "2. SSL/TLS (HTTPS) support has been enabled for this server to accept connections.  Please "
    "review the SSL/TLS related port assignments on the \"Web\" and \"MMSC\" pages of this "
    "configuration dialog.";
inline constexpr const char* kSslNotEnabledText =
    "2. SSL/TLS (HTTPS) support has not been enabled for this server to accept connections.  To "
    "enable this support, you must first generate a server certificate.";
inline constexpr const char* kSslUnsignedText =
    "3. The current server certificate has not been signed by a certificate authority.  This will "
    "not affect SMPP over SSL connections, however web browsers will display a warning when "
    "connecting in HTTPS mode.  To remove this warning, you must purchase a server certificate "
    "from a third party Certificate Authority (CA).  A CA verifies that the identity claimed on "
    "your certificate is valid, which in theory helps prevent another party from masquerading "
    "with your server's identity.";
// The sentence after the unsigned notice that points to more about certificate authorities.
inline constexpr const char* kSslMoreAboutCas =
    "  For more information about certificate authorities, see "
    "https://en.wikipedia.org/wiki/Certificate_authority.";

inline constexpr const char* kRequestCaText =
    "To obtain a signed certificate from a Certificate Authority (CA), you must submit a "
    "certificate sign request (CSR) to the CA.  The CSR is located in the file named SSL.CSR in "
    "the ZelmoSMS directory.\r\n\r\nWhen you have received your signed certificate back from the "
    "CA, save it to a file named SSL.CA in the ZelmoSMS directory.";
inline constexpr const char* kRegenerateQuestion =
    "A Certificate Sign Request (CSR) has already been generated.  If you continue, a new CSR "
    "will be generated, and any certificates related to your previous CSR will be "
    "invalidated.\r\n\r\nAre you sure you wish to continue?";

// What the library says of the server certificate.
struct CertificateState {
    bool exists = false;
    bool isSigned = false;
};

std::string SslLine2(const CertificateState& state);
// Empty without a certificate or with a signed one; else the unsigned notice with kSslMoreAboutCas.
std::string SslLine3(const CertificateState& state);
// "Request or Install Certificate from CA" is there only with a certificate.
bool RequestCaShown(const CertificateState& state);

// The attribution line for the TLS toolkit, from what the TLS library says of it ("OpenSSL 3.0.15
// 3 Sep 2024"); null or empty (a library without the call): OpenSSL without a version. Control
// characters of the library's text are dropped and it is cut to 100 characters.
std::string AttributionLine(const char* toolkitVersion);

}  // namespace tls
