// An installation is its data root. The installed system's root, the one its marker file names,
// owns the machine-wide names: the plain status-block names and the systemd units. Every other
// root (a demo, a test run, a second copy) scopes each machine-wide name it creates or opens with
// a tag derived from its real path, so two roots on one machine never see, stop or remove each
// other's gateway.
#pragma once

#include <string>

namespace platform {

// The marker file that names the installed root: $ZELMOSMS_ROOT_MARKER when set and not empty
// (tests point it at a file of their own), else "/etc/zelmosms/root".
std::string InstalledRootMarker();

// The root the marker names: its first line without trailing CR, blanks and "/". "" when there is
// no marker or its first line is empty.
std::string MarkedRoot();

// The real path of `path`: made absolute from the working directory, symbolic links, "." and ".."
// resolved as far as the path exists (the rest kept as written), no trailing "/".
std::string RealRootPath(const std::string& path);

// True when the real path of `root` equals the real path of MarkedRoot() (false without marker).
bool IsInstalledRoot(const std::string& root);

// The tag that goes in front of every machine-wide name of `root`: "" for the installed root,
// else "zelmo-" + 16 lower-case hexadecimal digits of the 64-bit FNV-1a hash of its real path +
// ".". Stable across runs and builds, and the same for every path that leads to the root.
std::string MachineNameTag(const std::string& root);

// MachineNameTag of the current data root (DataRoot()), decided afresh on every call.
std::string CurrentMachineNameTag();

}  // namespace platform
