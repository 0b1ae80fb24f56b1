#pragma once
// Who runs the program, as the operating system knows them.

#include <QString>

namespace common {

// The login name: USER, USERNAME or LOGNAME, else the account of the
// effective user id; "" when none is known.
QString operatingSystemUser();

}  // namespace common
