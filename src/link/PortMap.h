#pragma once
// Where COMn lives on this machine.

#include <QString>

namespace common {
class ISettingsStore;
}  // namespace common

namespace comms {

// VKR7K4_COM<n> from the environment when set; otherwise the per-user
// setting Ports/COM<n> in `settings` (lets an operator map a USB adapter
// such as /dev/serial/by-id/...); otherwise the platform's own name for COMn.
// With VKR7K4_ONLY_NAMED_PORTS=1 (the demo on its own ports) only the
// environment's names count: "" for a COMn it does not name.
QString DevicePathForComPort(int n, common::ISettingsStore& settings);
inline constexpr const char* kOnlyNamedPorts = "VKR7K4_ONLY_NAMED_PORTS";
bool OnlyNamedPorts();

// The platform's own name: /dev/ttyS<n-1> on Linux, COM<n> on Windows.
QString DefaultDevicePath(int n);

// Where the system offers stable names of serial devices: a link for each
// adapter, named by its maker, model and serial number, that follows the
// adapter from one plug to the next (where /dev/ttyUSB0 goes to whichever
// came first).
inline const QString kStableNamesFolder = QStringLiteral("/dev/serial/by-id");

// The stable name of `device`: the link in `folder` that leads to the same
// device; `device` itself when there is none, or when it is one already.
QString StableDevicePath(const QString& device, const QString& folder = kStableNamesFolder);
bool IsStableName(const QString& device, const QString& folder = kStableNamesFolder);

}  // namespace comms
