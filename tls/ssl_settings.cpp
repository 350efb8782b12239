// The SSL/TLS page's and certificate dialog's plain logic; see ssl_settings.h.
#include "tls/ssl_settings.h"

#include "platform/ini.h"
#include "users/scrambler.h"

namespace tls {
namespace {

// `text` cut to kSslValueMax characters (UTF-8 sequences, as the dialog's fields count them),
// never inside one.
std::string Bounded(std::string text) {
    // Counts only lead bytes, the ones not of the form 10xxxxxx. When the count passes
    // kSslValueMax at a lead byte, the text is cut just before that byte. The continuation bytes
    // of the last kept character therefore stay with it. With the limit of 249, the cut falls at
    // the index of the 250th lead byte.
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool continuation = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
        if (!continuation && ++characters > kSslValueMax) {
            text.resize(i);
            break;
        }
    }
    return text;
}

// Only bytes below 0x20 and 0x7f count. Bytes of 0x80 and above, which make up UTF-8 sequences,
// pass.
bool HasControlCharacter(const std::string& text) {
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7f) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string SslIniPath(const app::DataPlaces& places) {
    return places.programData + kSslIniFile;
}

std::string StoredPassword(const std::string& scrambled, const std::string& host) {
    std::string plain = users::Unscramble(scrambled, host);
    // The round trip is the check. A value is kept only when scrambling it again with the same
    // host gives back the stored text exactly. A hand-edited text, a cut one, or one scrambled
    // under another host name therefore reads as empty instead of as stray characters.
    if (plain.empty() || users::Scramble(plain, host) != scrambled || HasControlCharacter(plain)) {
        return {};
    }
    // Only a password that passed every check is cut to the field limit.
    return Bounded(std::move(plain));
}

CertificateSubject LoadCertificateSubject(const std::string& iniPath) {
    auto read = [&](const char* key) {
        return Bounded(platform::IniGetString(iniPath, kSslSection, key));
    };
    CertificateSubject s;
    s.host = read("Host");
    s.email = read("EMail");
    s.company = read("Company");
    s.department = read("Department");
    s.city = read("City");
    s.state = read("State");
    s.country = read("Country");
    // The scrambled password takes two letters a character: read in full, never cut.
    s.password = StoredPassword(platform::IniGetString(iniPath, kSslSection, "Password"), s.host);
    return s;
}

bool SaveCertificateSubject(const std::string& iniPath, const CertificateSubject& subject) {
    // The bounded host is both the stored Host and the scrambling key. LoadCertificateSubject
    // unscrambles with the Host it reads back, so both sides use the same key.
    const std::string host = Bounded(subject.host);
    platform::IniBatch batch;
    batch.Set(kSslSection, "Host", host);
    batch.Set(kSslSection, "Country", Bounded(subject.country));
    batch.Set(kSslSection, "State", Bounded(subject.state));
    batch.Set(kSslSection, "City", Bounded(subject.city));
    batch.Set(kSslSection, "Company", Bounded(subject.company));
    batch.Set(kSslSection, "Department", Bounded(subject.department));
    batch.Set(kSslSection, "EMail", Bounded(subject.email));
    // The password is bounded before scrambling, so the stored text never unscrambles to more than
    // kSslValueMax characters.
    batch.Set(kSslSection, "Password", users::Scramble(Bounded(subject.password), host));
    return platform::IniApply(iniPath, batch);
}

CertificateCheck CheckCertificateFields(const CertificateSubject& subject,
                                        const std::string& passwordAgain) {
    // Department, city and state are optional and are left out. The order of this list decides
    // which empty field gets the focus first.
    const std::pair<int, const std::string*> required[] = {
        {kCertHost, &subject.host},         {kCertEmail, &subject.email},
        {kCertCompany, &subject.company},   {kCertCountry, &subject.country},
        {kCertPassword, &subject.password},
    };
    for (const auto& [id, value] : required) {
        if (value->empty()) {
            // A missing field leaves the box where it is. Only the password mismatch below brings
            // it to the foreground.
            return {id, kFieldRequired, false};
        }
    }
    if (subject.password != passwordAgain) {
        return {kCertPassword, kPasswordsMustMatch, true};
    }
    // The default-built check has focus 0, which callers read as every check passed.
    return {};
}

std::string SslLine2(const CertificateState& state) {
    return state.exists ? kSslEnabledText : kSslNotEnabledText;
}

std::string SslLine3(const CertificateState& state) {
    if (!state.exists || state.isSigned) {
        return {};
    }
    // The unsigned notice and the sentence about certificate authorities are joined into one line.
    return std::string(kSslUnsignedText) + kSslMoreAboutCas;
}

bool RequestCaShown(const CertificateState& state) {
    return state.exists;
}

std::string AttributionLine(const char* toolkitVersion) {
    std::string toolkit;
    // Stops at a null pointer, at the terminating zero, or once 100 bytes are kept. Control bytes
    // are dropped one by one, not counted.
    for (const char* c = toolkitVersion; c && *c && toolkit.size() < 100; ++c) {
        if (static_cast<unsigned char>(*c) >= 0x20 && *c != 0x7f) {
            toolkit.push_back(*c);
        }
    }
    // Also taken when the library's text held only control characters.
    if (toolkit.empty()) {
        toolkit = "OpenSSL";
    }
    return "SSL/TLS support is built on " + toolkit + " (https://www.openssl.org/).";
}

}  // namespace tls
