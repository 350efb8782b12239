// The C entry points of libvovude.so: each hands its texts to the library's logic and copies the
// results into the caller's buffers, cut to their sizes.
#include "libs/vovude/vovude.h"

#include <cstring>

#include "libs/vovude/apn_context.h"
#include "libs/vovude/connections.h"
#include "libs/vovude/dial.h"
#include "libs/vovude/sharing.h"
#include "platform/ui/form.h"

namespace {

// Null pointers from a C caller become empty texts, so the library's logic never receives a null.
std::string Text(const char* s) {
    return s ? s : "";
}

// Writes at most size - 1 characters and always ends with NUL; a null buffer or size 0 writes
// nothing. For example, "internet" into a 4-byte buffer gives "int".
void Copy(const std::string& from, char* to, std::size_t size) {
    if (!to || size == 0) {
        return;
    }
    std::size_t n = std::min(from.size(), size - 1);
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

}  // namespace

extern "C" {

int WSPRasDial(const char* connection, const char* apn, const char* login, const char* password,
               const char* mmsProxy) {
    return vovude::Dial(Text(connection), Text(apn), Text(login), Text(password), Text(mmsProxy));
}

// The result is 0 whatever HangUp does.
int WSPRasHangUp(const char* connection) {
    vovude::HangUp(Text(connection));
    return 0;
}

// These three do nothing.
void WSPConnect(void) {}
void WSPDisconnect(void) {}
void WSPRequest(void) {}

// The reservation goes to the C caller as an opaque pointer; ModemRelease casts it back and frees
// it.
void* ModemAllocate(const char* modem, int waitSeconds, uint32_t* out) {
    return vovude::AllocateModem(Text(modem), waitSeconds, out);
}

// Always 0: a request of the service for the modem back is not reported here.
int ModemRequested(void*) {
    return 0;
}

int ModemRelease(void* reservation) {
    vovude::ReleaseModem(static_cast<vovude::Reservation*>(reservation));
    return 0;
}

void ModemReset(void) {}

// The third argument is ignored.
int RasLoadListOrComboBox(platform::Form* dialog, int listId, int) {
    int added = 0;
    for (const std::string& name : vovude::ListConnections()) {
        platform::ListAdd(dialog, listId, name);
        ++added;
    }
    return added;
}

// Both buffers are written even for an unknown connection, with what ConnectionCredentials left in
// u and p, which start empty.
int RasGetUserAndPassword(const char* connection, char* user, char* password) {
    std::string u, p;
    bool known = vovude::ConnectionCredentials(Text(connection), &u, &p);
    Copy(u, user, VOVUDE_TEXT_SIZE);
    Copy(p, password, VOVUDE_TEXT_SIZE);
    return known ? 1 : 0;
}

int RasGetModemName(const char* connection, char* modem) {
    std::string m = vovude::ConnectionModem(Text(connection));
    Copy(m, modem, VOVUDE_TEXT_SIZE);
    // The result depends only on whether a name was found, not on whether Copy cut it.
    return m.empty() ? 0 : 1;
}

uint16_t ModemGetCIDForAPN(const char* modem, const char* apn, int define) {
    return vovude::CidForApn(Text(modem), Text(apn), define != 0);
}

// Unlike the other copies, this one cuts to the caller's `size`, not to VOVUDE_TEXT_SIZE.
int WSPRasGetErrorString(unsigned code, char* buffer, unsigned size) {
    std::string text = vovude::DialErrorText(code);
    Copy(text, buffer, size);
    return text.empty() ? 0 : 1;
}

}  // extern "C"
