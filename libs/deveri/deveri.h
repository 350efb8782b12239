/* The TLS library of the product family (libdeveri.so), built on OpenSSL 3: client and server TLS
 * sessions over a caller's connected TCP socket, and the gateway's server key, certificate and
 * certificate sign request in the program data directory. All entry points are plain C.
 *
 * Types: a socket is a connected TCP socket descriptor (int). A session handle is an opaque
 * pointer (DeveriSession, null for none) that only this library interprets; it stays valid until
 * sslFreeSession, which the caller calls before closing the socket. */
#ifndef DEVERI_H
#define DEVERI_H

#ifdef __cplusplus
extern "C" {
#endif

#define DEVERI_API __attribute__((visibility("default")))

typedef void* DeveriSession;

/* Capacity a caller's error-text buffer must have: the reason written there is at most
 * DEVERI_ERROR_TEXT_SIZE - 1 characters and a NUL. */
#define DEVERI_ERROR_TEXT_SIZE 256

/* Files in the program data directory. The key is written with mode 0600. */
#define DEVERI_KEY_FILE "SSL.KEY"        /* the gateway's 2048-bit RSA key (PEM) */
#define DEVERI_CERT_FILE "SSL.CRT"       /* its self-signed server certificate (PEM) */
#define DEVERI_CSR_FILE "SSL.CSR"        /* the certificate sign request for a CA (PEM) */
#define DEVERI_SIGNED_CERT_FILE "SSL.CA" /* the CA-signed certificate the operator saves (PEM) */

/* Non-zero when TLS can be used (the TLS toolkit started). */
DEVERI_API int sslInitLib(void);
/* Releases what sslInitLib set up; sessions must be freed before. */
DEVERI_API void sslTermLib(void);

/* Client handshake over the connected socket. Returns the session, or null with the reason in
 * errorText (for example the toolkit's error text, "peer closed the connection", an expired
 * certificate, or a server that answers in plain text). The server certificate's trust is
 * recorded in the transcript but does not fail the handshake; an expired or not yet valid
 * certificate does. */
DEVERI_API DeveriSession sslInitSession(int socket, char* errorText);
/* Server handshake with the gateway's certificate (SSL.CA when it matches the key, else SSL.CRT).
 * Null with the reason in errorText on failure. */
DEVERI_API DeveriSession sslAcceptSession(int socket, char* errorText);
/* Like the socket send and receive: bytes sent or received, 0 when the peer closed (receive),
 * -1 on failure or when the time-out (see sslSetTimeout) passes without progress. */
DEVERI_API int sslSend(DeveriSession session, const char* data, int length);
DEVERI_API int sslRecv(DeveriSession session, char* buffer, int size);
/* Number of decrypted bytes waiting in the session (non-zero: read without waiting on the
 * socket). */
DEVERI_API int sslDataPending(DeveriSession session);
/* Sends the closing alert (without waiting for the peer's) and frees the session. Always 0. */
DEVERI_API int sslFreeSession(DeveriSession session);

/* Non-zero when the server key and a certificate for it exist. */
DEVERI_API int sslServerCertExists(void);
/* Non-zero when SSL.CA holds a certificate whose public key matches the server key. */
DEVERI_API int sslSignedCertExists(void);
/* Creates a new 2048-bit RSA key, a self-signed server certificate and a certificate sign request
 * (with the challenge password) for the subject given by the eight texts. Each text is one
 * component of the subject as it stands ("/", "=" and "," are plain characters there); empty texts
 * are left out, and so are a country that is not two characters long and a text longer than its
 * component may be (64 characters for the host name, company and department, 128 for the city,
 * state and e-mail) or not UTF-8. The host name is also the certificate's one alternative name (an
 * IP address when it reads as one; none when it holds blanks, control characters or non-ASCII
 * bytes). Returns 1 on success, 0 when anything could not be created or written (the previous
 * files are then unchanged). */
DEVERI_API int sslGenerateCertificate(const char* country, const char* state, const char* city,
                                      const char* company, const char* department, const char* host,
                                      const char* email, const char* challengePassword);

/* Optional entry points, beyond what the console requires. */
/* Client handshake for a server known by its host name: as sslInitSession, and the name (without
 * the console's "#n" uniqueness suffix, which the caller strips) is sent as the server name
 * indication, so a server with several certificates presents the one for that name (an IP address
 * literal is not sent: the indication carries names only). After the handshake the certificate is
 * checked against the name; like an untrusted certificate, one that does not match is recorded in
 * the transcript but does not fail the handshake. A null or empty host is sslInitSession. */
DEVERI_API DeveriSession sslInitSessionHost(int socket, const char* host, char* errorText);
/* The TLS toolkit this library is built on, as the toolkit names itself with its version
 * ("OpenSSL 3.0.15 3 Sep 2024"), for the console's attribution line: a read-only text that lives
 * as long as the library is loaded. */
DEVERI_API const char* sslToolkitVersion(void);
/* The longest wait for the peer in each handshake, send or receive, in milliseconds (default
 * 15000). Values below 1 restore the default. */
DEVERI_API void sslSetTimeout(int milliseconds);
/* The transcript of the last handshake (sslInitSession, sslInitSessionHost or sslAcceptSession):
 * protocol version, cipher, and the peer certificate's subject, issuer, validity dates and whether
 * it verifies against the system's trusted authorities (and, with a host name, the name sent and
 * whether the certificate matches it); or the reason of the failure. Copies it into buffer
 * (cut to size - 1 characters, NUL-terminated) and returns its full length. */
DEVERI_API int sslGetTranscript(char* buffer, int size);

#ifdef __cplusplus
}
#endif

#endif /* DEVERI_H */
