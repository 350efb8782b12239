// What the GPRS library's tests share: a data root of their own with ZIZOD.INI, a PATH that holds
// only the test's stub programs (nmcli, pppd; they call the system's tools by full path), serial
// port and telephony line maps in the root, and the files through which the stubs are told what to
// answer and record what they were asked.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "libs/zozeziv/zozeziv.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_root.h"

namespace vovudetest {

// A stand-in for nmcli: records each call (one line, every argument in brackets) and answers from
// files of $ZELMO_STUB_NMCLI: "list" (with "list-status") for the connection list, "show/<hex of
// the name>" for one connection's properties (status 10 when there is none), "up-status" and
// "up-output" for an activation; a passwd-file it is given is copied to "passwd" and its mode to
// "passwd-mode". "down" always succeeds.
inline constexpr const char* kStubNmcli = R"SH(#!/bin/sh
d="$ZELMO_STUB_NMCLI"
for a in "$@"; do printf '[%s]' "$a"; done >> "$d/calls"
echo >> "$d/calls"
for last; do :; done
case "$*" in
*"connection show id "*)
    f="$d/show/$(printf '%s' "$last" | /usr/bin/od -An -tx1 | /usr/bin/tr -d ' \n')"
    if [ -f "$f" ]; then /usr/bin/cat "$f"; exit 0; fi
    echo "Error: $last - no such connection profile." >&2
    exit 10 ;;
*"connection show"*)
    /usr/bin/cat "$d/list" 2>/dev/null
    s=0; [ -f "$d/list-status" ] && read -r s < "$d/list-status"
    exit "$s" ;;
*"connection up "*)
    prev=""
    for a in "$@"; do
        if [ "$prev" = passwd-file ]; then /usr/bin/cp "$a" "$d/passwd"; /usr/bin/stat -c %a "$a" > "$d/passwd-mode"; fi
        prev="$a"
    done
    /usr/bin/cat "$d/up-output" 2>/dev/null
    s=0; [ -f "$d/up-status" ] && read -r s < "$d/up-status"
    exit "$s" ;;
esac
exit 0
)SH";

// A stand-in for pppd that behaves like it where the library looks: it runs its connect option
// through /bin/sh with the port on standard input and output, keeps a copy of its options file
// (and its mode), then follows $ZELMO_STUB_PPPD/mode: "up" (the default) logs the interface and
// the addresses and stays until SIGTERM; "exit N" ends with status N; "silent" never comes up.
inline constexpr const char* kStubPppd = R"SH(#!/bin/sh
d="$ZELMO_STUB_PPPD"
for a in "$@"; do printf '[%s]' "$a"; done >> "$d/calls"
echo >> "$d/calls"
dev="$1"; connect=""; file=""
while [ $# -gt 0 ]; do
    case "$1" in
    connect) connect="$2"; shift ;;
    file) file="$2"; shift ;;
    esac
    shift
done
/usr/bin/cp "$file" "$d/options"; /usr/bin/stat -c %a "$file" > "$d/options-mode"
trap 'echo "Terminating on signal 15"; echo terminated > "$d/terminated"; kill $! 2>/dev/null; exit 5' TERM
echo "Using interface ppp7"
/bin/sh -c "$connect" 0<>"$dev" 1>&0 || { echo "Connect script failed"; exit 8; }
mode=up; [ -f "$d/mode" ] && read -r mode < "$d/mode"
case "$mode" in
exit*) exit "${mode#exit }" ;;
silent) ;;
*) echo "local  IP address 10.1.2.3"; echo "remote IP address 10.64.64.64" ;;
esac
while :; do /usr/bin/sleep 30 & wait $!; done
)SH";

inline std::string Hex(const std::string& text) {
    std::string out;
    char buf[3];
    for (unsigned char c : text) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        out += buf;
    }
    return out;
}

// Splits the stub's call log into calls, each a list of arguments.
inline std::vector<std::vector<std::string>> Calls(const std::string& log) {
    std::vector<std::vector<std::string>> calls;
    std::size_t pos = 0;
    while (pos < log.size()) {
        std::size_t end = log.find('\n', pos);
        if (end == std::string::npos) {
            end = log.size();
        }
        std::vector<std::string> args;
        std::string line = log.substr(pos, end - pos);
        std::size_t at = 0;
        while ((at = line.find('[', at)) != std::string::npos) {
            std::size_t close = line.find("][", at);
            if (close == std::string::npos) {
                close = line.rfind(']');
            }
            args.push_back(line.substr(at + 1, close - at - 1));
            at = close + 1;
        }
        calls.push_back(args);
        pos = end + 1;
    }
    return calls;
}

class VovudeEnv : public ::testing::Test {
  protected:
    VovudeEnv()
        : root_(true),
          path_("PATH", root_.Path("bin")),
          nmcli_("ZELMO_STUB_NMCLI", root_.Path("nmcli")),
          pppd_("ZELMO_STUB_PPPD", root_.Path("pppd")),
          ports_("ZELMOSMS_COMPORTS", root_.Path("ports")),
          byId_("ZELMOSMS_SERIAL_BY_ID", root_.Path("by-id")) {
        for (const char* dir :
             {"bin", "nmcli", "nmcli/show", "pppd", "ports", "by-id", "ProgramData", "Private"}) {
            ::mkdir(root_.Path(dir).c_str(), 0755);
        }
        root_.Write("ProgramData/ZIZOD.INI", "[ZIZOD]\n");
        SMSIniSetFilename(root_.Path("ProgramData/ZIZOD.INI").c_str());
    }
    ~VovudeEnv() override { SMSIniSetFilename(""); }

    void Install(const char* name, const char* script) {
        std::string path = root_.Path(std::string("bin/") + name);
        testsupport::WriteFile(path, script);
        ::chmod(path.c_str(), 0755);
    }
    void InstallNmcli() { Install("nmcli", kStubNmcli); }
    void InstallPppd() { Install("pppd", kStubPppd); }
    void SetShow(const std::string& name, const std::string& properties) {
        root_.Write("nmcli/show/" + Hex(name), properties);
    }
    std::vector<std::vector<std::string>> NmcliCalls() const {
        return Calls(root_.Read("nmcli/calls"));
    }
    std::vector<std::vector<std::string>> PppdCalls() const {
        return Calls(root_.Read("pppd/calls"));
    }
    // Entries of the private directory (the dial's secret files must be gone afterwards).
    std::vector<std::string> PrivateEntries() const {
        std::vector<std::string> names;
        if (DIR* dir = ::opendir(root_.Path("Private").c_str())) {
            while (dirent* e = ::readdir(dir)) {
                std::string name = e->d_name;
                if (name != "." && name != "..") {
                    names.push_back(name);
                }
            }
            ::closedir(dir);
        }
        return names;
    }

    testsupport::TempRoot root_;
    testsupport::ScopedEnv path_, nmcli_, pppd_, ports_, byId_;
};

}  // namespace vovudetest
