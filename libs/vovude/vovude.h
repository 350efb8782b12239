/* The WAP/GPRS and modem-sharing library of the product family (libvovude.so): the host's mobile
 * broadband connections and the modems the console knows as network connections, the GPRS data
 * link with a check of the MMS proxy, the PDP context of an APN, and the borrowing of a modem from
 * the gateway service. All entry points are plain C; texts are NUL-terminated 8-bit strings.
 * Buffers without a size argument hold VOVUDE_TEXT_SIZE bytes. */
#ifndef VOVUDE_H
#define VOVUDE_H

#include <stdint.h>

#ifdef __cplusplus
namespace platform {
class Form;
}
extern "C" {
#endif

#define VOVUDE_API __attribute__((visibility("default")))
#define VOVUDE_TEXT_SIZE 257

/* Dials the data link of `connection` (with `apn` for a "Modem: " connection), then asks the MMS
 * proxy. 0 = link up and proxy answered; 1 = link up, proxy silent (the link is taken down
 * again); 600-799 = dial-up error (see WSPRasGetErrorString). */
VOVUDE_API int WSPRasDial(const char* connection, const char* apn, const char* login,
                          const char* password, const char* mmsProxy);
/* Takes the link of `connection` down. Always 0. */
VOVUDE_API int WSPRasHangUp(const char* connection);
/* Not used by the console; present for the gateway's own callers. */
VOVUDE_API void WSPConnect(void);
VOVUDE_API void WSPDisconnect(void);
VOVUDE_API void WSPRequest(void);

/* Borrows `modem` from the gateway service, waiting up to `waitSeconds` for it to let go. A
 * reservation, or null when the service keeps the modem. `out` (may be null) receives the seconds
 * waited. */
VOVUDE_API void* ModemAllocate(const char* modem, int waitSeconds, uint32_t* out);
/* Non-zero while the service has asked for the modem back (not used by the console). */
VOVUDE_API int ModemRequested(void* reservation);
/* Gives the modem back. Always 0; a null reservation is ignored. */
VOVUDE_API int ModemRelease(void* reservation);
/* Not used by the console. */
VOVUDE_API void ModemReset(void);

#ifdef __cplusplus
/* Adds the network connection names to control `listId` of `dialog` (platform::ListAdd). Returns
 * the number added. */
VOVUDE_API int RasLoadListOrComboBox(platform::Form* dialog, int listId, int addRequest);
#endif
/* The user name and password stored with `connection` (either may be left empty). Non-zero when
 * the connection is known. */
VOVUDE_API int RasGetUserAndPassword(const char* connection, char* user, char* password);
/* The modem `connection` uses ("" when none is known). Non-zero when one is written. */
VOVUDE_API int RasGetModemName(const char* connection, char* modem);

/* The PDP context number of `apn` on `modem` (AT+CGDCONT?); with `define` 1, a free context is
 * defined for it when none has it. 0 when the modem does not answer or has no such context. */
VOVUDE_API uint16_t ModemGetCIDForAPN(const char* modem, const char* apn, int define);
/* The text of a dial-up error code (600-799) in `buffer`; non-zero when the code is known. */
VOVUDE_API int WSPRasGetErrorString(unsigned code, char* buffer, unsigned size);

#ifdef __cplusplus
}
#endif

#endif /* VOVUDE_H */
