// The PDP context of an APN (see apn_context.h).
#include "libs/vovude/apn_context.h"

#include <algorithm>
#include <cctype>

#include "config/text.h"
#include "modem/modem.h"

namespace vovude {
namespace {

// The longest APN a network knows (100 octets); more would not fit the modem's command line.
constexpr std::size_t kMaxApn = 100;
// Seconds a context command may take; the answers come from the modem itself, not the network.
constexpr unsigned kAnswerSeconds = 10;
// A listing longer than one response buffer comes in several reads; this many at most.
constexpr int kMaxReads = 16;

bool HasFinal(std::string_view text) {
    return modem::IsOkResponse(text) || text.find("ERROR") != std::string_view::npos;
}

// Sends `command` and collects the answer up to its final result, across as many response
// buffers as it fills. False when no OK came.
bool Exchange(int link, std::string_view command, std::string* answer) {
    answer->clear();
    modem::ModemDrain(link);
    if (!modem::ModemWrite(link, command)) {
        return false;
    }
    modem::ResponseBuffer buffer;
    for (int reads = 0; reads < kMaxReads; ++reads) {
        std::size_t n = modem::ModemRead(link, buffer, kAnswerSeconds);
        if (n == 0) {
            break;
        }
        answer->append(buffer.data(), n);
        if (HasFinal(*answer)) {
            break;
        }
    }
    return modem::IsOkResponse(*answer);
}

std::string_view Line(std::string_view text, std::size_t* pos) {
    std::size_t end = text.find_first_of("\r\n", *pos);
    if (end == std::string_view::npos) {
        end = text.size();
    }
    std::string_view line = text.substr(*pos, end - *pos);
    *pos = end + 1;
    return line;
}

// A decimal number at the start of `s`, consumed; false when there is none.
bool Number(std::string_view* s, unsigned* value) {
    std::size_t n = 0;
    unsigned v = 0;
    while (n < s->size() && n < 6 && std::isdigit(static_cast<unsigned char>((*s)[n]))) {
        v = v * 10 + static_cast<unsigned>((*s)[n] - '0');
        ++n;
    }
    if (n == 0) {
        return false;
    }
    s->remove_prefix(n);
    *value = v;
    return true;
}

// A quoted text at the start of `s`, consumed.
bool Quoted(std::string_view* s, std::string_view* value) {
    if (s->empty() || s->front() != '"') {
        return false;
    }
    std::size_t close = s->find('"', 1);
    if (close == std::string_view::npos) {
        return false;
    }
    *value = s->substr(1, close - 1);
    s->remove_prefix(close + 1);
    return true;
}

bool Skip(std::string_view* s, char c) {
    *s = config::SkipBlanks(*s);
    if (s->empty() || s->front() != c) {
        return false;
    }
    s->remove_prefix(1);
    *s = config::SkipBlanks(*s);
    return true;
}

constexpr std::string_view kPrefix = "+CGDCONT:";

}  // namespace

std::vector<ListedContext> ParseContextList(std::string_view answer) {
    std::vector<ListedContext> out;
    for (std::size_t pos = 0; pos < answer.size();) {
        std::string_view line = config::SkipBlanks(Line(answer, &pos));
        if (line.substr(0, kPrefix.size()) != kPrefix) {
            continue;
        }
        line = config::SkipBlanks(line.substr(kPrefix.size()));
        ListedContext c;
        std::string_view type, apn;
        if (Number(&line, &c.cid) && Skip(&line, ',') && Quoted(&line, &type) && Skip(&line, ',') &&
            Quoted(&line, &apn)) {
            c.apn = std::string(apn);
            out.push_back(std::move(c));
        }
    }
    return out;
}

bool ParseContextRange(std::string_view answer, unsigned* first, unsigned* last) {
    for (std::size_t pos = 0; pos < answer.size();) {
        std::string_view line = config::SkipBlanks(Line(answer, &pos));
        if (line.substr(0, kPrefix.size()) != kPrefix) {
            continue;
        }
        line = config::SkipBlanks(line.substr(kPrefix.size()));
        unsigned a = 0, b = 0;
        std::string_view type;
        if (Skip(&line, '(') && Number(&line, &a) && Skip(&line, '-') && Number(&line, &b) &&
            Skip(&line, ')') && Skip(&line, ',') && Quoted(&line, &type) && type == "IP" &&
            a >= 1 && a <= b) {
            *first = a;
            *last = b;
            return true;
        }
    }
    return false;
}

bool AcceptableApn(std::string_view apn) {
    return !apn.empty() && apn.size() <= kMaxApn &&
           std::none_of(apn.begin(), apn.end(), [](char c) {
               auto u = static_cast<unsigned char>(c);
               return u < 0x20 || u == 0x7f || c == '"';
           });
}

uint16_t CidForApn(const std::string& modemName, const std::string& apn, bool define) {
    if (!AcceptableApn(apn)) {
        return 0;
    }
    modem::ModemConnection connection = modem::OpenModemQuietly(modemName);
    if (connection.link < 0) {
        return 0;
    }
    uint16_t result = 0;
    std::string answer;
    if (Exchange(connection.link, "AT+CGDCONT?\r", &answer)) {
        std::vector<ListedContext> listed = ParseContextList(answer);
        for (const ListedContext& c : listed) {
            if (c.cid > 0 && c.cid <= 0xFFFF && config::EqualNoCase(c.apn, apn)) {
                result = static_cast<uint16_t>(c.cid);
                break;
            }
        }
        if (result == 0 && define) {
            // The numbers the modem offers; without an answer, from 1 up.
            unsigned first = 1, last = 0xFFFF;
            if (Exchange(connection.link, "AT+CGDCONT=?\r", &answer)) {
                ParseContextRange(answer, &first, &last);
            }
            unsigned cid = first;
            while (cid <= last && std::any_of(listed.begin(), listed.end(),
                                              [&](const auto& c) { return c.cid == cid; })) {
                ++cid;
            }
            if (cid <= last &&
                Exchange(connection.link,
                         "AT+CGDCONT=" + std::to_string(cid) + ",\"IP\",\"" + apn + "\"\r",
                         &answer)) {
                result = static_cast<uint16_t>(cid);
            }
        }
    }
    modem::CloseModemConnection(connection);
    return result;
}

}  // namespace vovude
