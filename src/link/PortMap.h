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
QString DevicePathForComPort(int n, common::ISettingsStore& settings);

// The platform's own name: /dev/ttyS<n-1> on Linux, COM<n> on Windows.
QString DefaultDevicePath(int n);

}  // namespace comms
