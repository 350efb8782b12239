// The name tables of the six optional libraries and their life cycle over one run; see
// plugin_libraries.h.
#include "app/plugins/plugin_libraries.h"

#include <cstddef>
#include <cstring>
#include <iterator>

#include "platform/dirs.h"

namespace app {
namespace {

// Stringizing makes the looked-up symbol exactly the slot's field name, and offsetof gives that
// slot's byte offset in Table, where the binding writes the resolved address; the third value
// marks whether a missing name fails the whole table.
#define ENTRY(Table, name, required) \
    { #name, offsetof(Table, name), required }

// Order matters: MmscStartupNames() takes only the first kMmscStartupCount rows, so the two status
// queries must stay last, while ScopedMmscBinding searches all nine rows.
const EntryPointName kMmscNames[] = {
    ENTRY(MmscEntryPoints, MMSConfigGetNumberOfPropertySheetPages, true),
    ENTRY(MmscEntryPoints, MMSConfigAddPropertySheetPages, true),
    ENTRY(MmscEntryPoints, InstallMMSCService, true),
    ENTRY(MmscEntryPoints, RemoveMMSCService, true),
    ENTRY(MmscEntryPoints, StopMMSCService, true),
    ENTRY(MmscEntryPoints, StartMMSCService, true),
    ENTRY(MmscEntryPoints, RestartMMSCService, true),
    // Only for the pages' own bindings (never in the start-up table).
    ENTRY(MmscEntryPoints, IsMMSCServiceActive, true),
    ENTRY(MmscEntryPoints, IsMMSCServiceInstalled, true),
};
// Counts the rows above the status queries; a new start-up name goes above that comment in
// kMmscNames and raises this number by one.
constexpr std::size_t kMmscStartupCount = 7;

// Rows marked false are optional: when the library lacks them their slots stay null and the table
// still binds, so callers test those slots before calling them.
const EntryPointName kSmppNames[] = {
    ENTRY(SmppEntryPoints, SMPPSetDebugMode, true),
    ENTRY(SmppEntryPoints, SMPPBind, true),
    ENTRY(SmppEntryPoints, SMPPSubmitMessage, true),
    ENTRY(SmppEntryPoints, SMPPUnbind, true),
    ENTRY(SmppEntryPoints, SMPPConnect, true),
    ENTRY(SmppEntryPoints, SMPPErrorText, true),
    ENTRY(SmppEntryPoints, SMPPSetTimeout, false),
    ENTRY(SmppEntryPoints, SMPPGetTranscript, false),
};

const EntryPointName kUcpNames[] = {
    ENTRY(UcpEntryPoints, UCPSetDebugMode, true), ENTRY(UcpEntryPoints, UCPBind, true),
    ENTRY(UcpEntryPoints, UCPConnect, true),      ENTRY(UcpEntryPoints, UCPErrorText, true),
    ENTRY(UcpEntryPoints, UCPSetTimeout, false),  ENTRY(UcpEntryPoints, UCPGetTranscript, false),
};

const EntryPointName kCimdNames[] = {
    ENTRY(CimdEntryPoints, CIMDSetDebugMode, true),
    ENTRY(CimdEntryPoints, CIMDBind, true),
    ENTRY(CimdEntryPoints, CIMDConnect, true),
    ENTRY(CimdEntryPoints, CIMDErrorText, true),
    ENTRY(CimdEntryPoints, CIMDSetTimeout, false),
    ENTRY(CimdEntryPoints, CIMDGetTranscript, false),
};

const EntryPointName kTlsNames[] = {
    ENTRY(TlsEntryPoints, sslInitSession, true),
    ENTRY(TlsEntryPoints, sslAcceptSession, true),
    ENTRY(TlsEntryPoints, sslFreeSession, true),
    ENTRY(TlsEntryPoints, sslSend, true),
    ENTRY(TlsEntryPoints, sslRecv, true),
    ENTRY(TlsEntryPoints, sslDataPending, true),
    ENTRY(TlsEntryPoints, sslInitLib, true),
    ENTRY(TlsEntryPoints, sslTermLib, true),
    ENTRY(TlsEntryPoints, sslServerCertExists, true),
    ENTRY(TlsEntryPoints, sslSignedCertExists, true),
    ENTRY(TlsEntryPoints, sslGenerateCertificate, true),
    ENTRY(TlsEntryPoints, sslInitSessionHost, false),
    ENTRY(TlsEntryPoints, sslGetTranscript, false),
    ENTRY(TlsEntryPoints, sslSetTimeout, false),
    ENTRY(TlsEntryPoints, sslToolkitVersion, false),
};

const EntryPointName kGprsNames[] = {
    ENTRY(GprsEntryPoints, WSPRasDial, true),
    ENTRY(GprsEntryPoints, WSPRasHangUp, true),
    ENTRY(GprsEntryPoints, WSPConnect, true),
    ENTRY(GprsEntryPoints, WSPDisconnect, true),
    ENTRY(GprsEntryPoints, WSPRequest, true),
    ENTRY(GprsEntryPoints, ModemAllocate, true),
    ENTRY(GprsEntryPoints, ModemRequested, true),
    ENTRY(GprsEntryPoints, ModemRelease, true),
    ENTRY(GprsEntryPoints, RasLoadListOrComboBox, true),
    ENTRY(GprsEntryPoints, RasGetUserAndPassword, true),
    ENTRY(GprsEntryPoints, RasGetModemName, true),
    ENTRY(GprsEntryPoints, ModemGetCIDForAPN, false),
    ENTRY(GprsEntryPoints, ModemDriverUpdateInitStrings, false),
    ENTRY(GprsEntryPoints, WSPRasGetErrorString, false),
    ENTRY(GprsEntryPoints, ModemReset, false),
};

#undef ENTRY

// An empty directory means the program directory; a set one is used as given, so it ends in "/"
// like PluginLibraries::directory.
std::string LibraryDirectory(const PluginLibraries& libs) {
    return libs.directory.empty() ? platform::ProgramDirectory() : libs.directory;
}

// Resolves `names` into `table` from LibraryDirectory(libs) and returns BindLibrary's outcome,
// which the callers treat as "bound with every required name".
template <typename Table>
bool Bind(PluginLibraries& libs, const char* library, EntryPointTable names, Table& table,
          LibraryHandle& lib) {
    return BindLibrary(LibraryDirectory(libs), library, names.names, names.count, &table, lib);
}

template <typename Table>
void Release(EntryPointTable names, Table& table, LibraryHandle& lib) {
    // Keeps the attempted flag across ReleaseLibrary, whatever that call does with it, so
    // BindTlsLibrary and BindGprsLibrary still see a released library as tried; StartUp assigns a
    // fresh PluginLibraries afterwards to try again.
    bool attempted = lib.attempted;
    ReleaseLibrary(names.names, names.count, &table, lib);
    lib.attempted = attempted;
}

}  // namespace

// One instance per process, built on first call; StartUp releases it and assigns a fresh value
// before each run binds.
PluginLibraries& Plugins() {
    static PluginLibraries libs;
    return libs;
}

EntryPointTable MmscStartupNames() {
    return {kMmscNames, kMmscStartupCount};
}
EntryPointTable SmppNames() {
    return {kSmppNames, std::size(kSmppNames)};
}
EntryPointTable UcpNames() {
    return {kUcpNames, std::size(kUcpNames)};
}
EntryPointTable CimdNames() {
    return {kCimdNames, std::size(kCimdNames)};
}
EntryPointTable TlsNames() {
    return {kTlsNames, std::size(kTlsNames)};
}
EntryPointTable GprsNames() {
    return {kGprsNames, std::size(kGprsNames)};
}

void BindStartupLibraries(PluginLibraries& libs) {
    // The MMSC outcome is not checked: an unbound library leaves mmsc empty. The debug mode below
    // is set only when a client bound, since its slots are null otherwise.
    Bind(libs, kMmscLibrary, MmscStartupNames(), libs.mmsc, libs.mmscLib);
    if (Bind(libs, kSmppLibrary, SmppNames(), libs.smpp, libs.smppLib)) {
        libs.smpp.SMPPSetDebugMode(1);
    }
    if (Bind(libs, kUcpLibrary, UcpNames(), libs.ucp, libs.ucpLib)) {
        libs.ucp.UCPSetDebugMode(1);
    }
    if (Bind(libs, kCimdLibrary, CimdNames(), libs.cimd, libs.cimdLib)) {
        libs.cimd.CIMDSetDebugMode(1);
    }
}

bool BindTlsLibrary(PluginLibraries& libs) {
    // Only the first call binds; a failed attempt is not retried, so later calls return the same
    // bound() answer without a new lookup.
    if (!libs.tlsLib.attempted) {
        Bind(libs, kTlsLibrary, TlsNames(), libs.tls, libs.tlsLib);
    }
    return libs.tlsLib.bound();
}

bool BindGprsLibrary(PluginLibraries& libs) {
    if (!libs.gprsLib.attempted) {
        Bind(libs, kGprsLibrary, GprsNames(), libs.gprs, libs.gprsLib);
    }
    return libs.gprsLib.bound();
}

// UCP, CIMD, TLS and GPRS stay loaded here; only ReleaseAllLibraries releases those as well.
void ReleaseShutdownLibraries(PluginLibraries& libs) {
    Release(MmscStartupNames(), libs.mmsc, libs.mmscLib);
    Release(SmppNames(), libs.smpp, libs.smppLib);
}

void ReleaseAllLibraries(PluginLibraries& libs) {
    ReleaseShutdownLibraries(libs);
    Release(UcpNames(), libs.ucp, libs.ucpLib);
    Release(CimdNames(), libs.cimd, libs.cimdLib);
    Release(TlsNames(), libs.tls, libs.tlsLib);
    Release(GprsNames(), libs.gprs, libs.gprsLib);
}

ScopedMmscBinding::ScopedMmscBinding(std::initializer_list<const char*> names)
    : ScopedMmscBinding(LibraryDirectory(Plugins()), names) {}

ScopedMmscBinding::ScopedMmscBinding(const std::string& directory,
                                     std::initializer_list<const char*> names) {
    // Each name is copied into names_ as a required entry with the offset of its kMmscNames row;
    // an unknown name, or more names than names_ holds, ends the constructor before any binding.
    for (const char* name : names) {
        const EntryPointName* known = nullptr;
        for (const EntryPointName& e : kMmscNames) {
            if (std::strcmp(e.name, name) == 0) {
                known = &e;
            }
        }
        if (!known || count_ == std::size(names_)) {
            return;  // a name the library does not offer cannot resolve: nothing is bound
        }
        names_[count_++] = {known->name, known->offset, true};
    }
    // Reached only when every name was accepted, so count_ equals names.size() here.
    BindLibrary(directory, kMmscLibrary, names_, count_, &calls_, lib_);
}

ScopedMmscBinding::~ScopedMmscBinding() {
    ReleaseLibrary(names_, count_, &calls_, lib_);
}

}  // namespace app
