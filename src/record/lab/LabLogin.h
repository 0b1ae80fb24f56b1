#pragma once
// A signer's own credential checked by the lab's server: a login to it as
// that person, with libpq's standard authentication (as the server's
// pg_hba.conf asks it). The password goes to that one connection and is
// wiped; it is never kept, shown or logged. A server that let the person in
// without asking for a password proves nothing, and is refused.

#include <QString>
#include <optional>

#include "record/lab/LabTarget.h"

namespace record::lab {

struct LoginCheck {
  std::optional<QString> role;  // the role the server let in (session_user)
  QString why;                  // when none: why, in words
};

// Logs in to `target`'s server as `login` with `password`, which is wiped
// (overwritten, then emptied) before this returns.
LoginCheck LogInAs(const LabTarget& target, const QString& login, QString& password);

// The role this program's record goes to `target` as: the target's user,
// with the password libpq finds for it (~/.pgpass, PGPASSFILE, PGPASSWORD).
LoginCheck RecordRole(const LabTarget& target);

}  // namespace record::lab
