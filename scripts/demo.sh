#!/usr/bin/env bash
# Sets up the machine, builds the console and runs it on a demo data root.
#   The data root is build/demo-root (created when missing; $ZELMOSMS_ROOT overrides it), and the
#   gateway service is handled by the local supervisor in that root, never by the system's own
#   service manager. The demo root is not the installed root, so its status blocks carry the
#   root's own tag and an installed gateway on this machine is neither seen nor stopped (see
#   "An installation is its data root" in docs/ARCHITECTURE.md). Ports are the machine's: each run
#   writes four free ports (web, SMPP, MMSC HTTP and SMTP) into the demo root's files before the
#   simulated services start. On a machine without a display the console is served by VNC on
#   127.0.0.1 (port $ZELMO_VNC_PORT, default 5900).
#   A new data root is filled by the gateway simulator (connections, users, queued and received
#   messages, counters, errors on two connections and on the VASP route), and the simulators are
#   registered and started as the gateway service and the MMSC service, so the console opens on
#   the Status page with live figures. The root also gets a server certificate (the SSL/TLS page).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-deps.sh
cmake --preset default
cmake --build --preset default

if [[ ! -x build/bin/zelmo-console ]]; then
    echo "demo: the console executable is not built yet; nothing to run."
    exit 0
fi

export ZELMOSMS_ROOT=${ZELMOSMS_ROOT:-$PWD/build/demo-root}
mkdir -p "$ZELMOSMS_ROOT"
export ZELMOSMS_SERVICE_MANAGER=local
echo "demo: data root $ZELMOSMS_ROOT"

if [[ ! -e "$ZELMOSMS_ROOT/ProgramData/GATEWAYSIM.INI" ]]; then
    echo "demo: laying down the demo data with the gateway simulator"
    build/bin/smsgwnt --scenario tools/gateway-sim/scenarios/demo.ini --once
fi
# A provider described by a template file, offered as a server type by the HTTP Connection dialog.
template="$ZELMOSMS_ROOT/Private/HTTPSMSC/Example Provider/TEMPLATE.INI"
if [[ ! -e "$template" ]]; then
    mkdir -p "$(dirname "$template")"
    printf '[Send]\nHostName=sms.example-provider.net\nUseSSL=Yes\nRootURL=/api/send\nHTTPUseAuth=Yes\nThreadCount=4\n' >"$template"
fi
# A server certificate made as the SSL/TLS page makes it, so that page and the Web page's TLS port
# show a live one (not signed by an authority).
if [[ ! -e "$ZELMOSMS_ROOT/ProgramData/SSL.CRT" ]]; then
    echo "demo: making the gateway's server certificate"
    build/bin/zelmo-demo-certificate
fi
# Services of an earlier run stop first: they hold the ports chosen then.
if [[ -e "$ZELMOSMS_ROOT/Services/ZelmoSMS/service.ini" ]]; then
    build/bin/zelmo-console -QUIET -STOPSMSSERVICE
fi
if [[ -e "$ZELMOSMS_ROOT/Services/ZelmoMMSC/service.ini" ]]; then
    build/bin/zelmo-console -QUIET -STOPMMSSERVICE
fi
echo "demo: ports: $(build/bin/smsgwnt --choose-ports)"
# Register the simulators (build/bin/smsgwnt and, through the MMSC library, build/bin/zelmommsc)
# as the gateway and MMSC services and start them.
build/bin/zelmo-console -QUIET -INSTALLSMSSERVICE
build/bin/zelmo-console -QUIET -INSTALLMMSSERVICE
echo "demo: the simulated gateway and MMSC services run; stop them with" \
     "'ZELMOSMS_ROOT=$ZELMOSMS_ROOT ZELMOSMS_SERVICE_MANAGER=local build/bin/zelmo-console" \
     "-STOPSMSSERVICE' (and -STOPMMSSERVICE)."

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    port=${ZELMO_VNC_PORT:-5900}
    export QT_QPA_PLATFORM="vnc:size=1280x800:port=$port"
    # Qt's vnc platform listens on every interface; this keeps it on the loopback address.
    export LD_PRELOAD="$PWD/build/bin/libzelmo-vnc-loopback.so${LD_PRELOAD:+:$LD_PRELOAD}"
    echo "demo: no display; the console is served by VNC on 127.0.0.1:$port (no password)."
    echo "demo: connect with a VNC viewer on this machine, e.g. 'vncviewer 127.0.0.1::$port';"
    echo "demo: from another machine, tunnel first: 'ssh -L $port:127.0.0.1:$port <this host>'."
fi
exec build/bin/zelmo-console "$@"
