#pragma once
// The program variants vkr-bench measures. Each is the program under
// measurement (vkr-bench-program) started with extra arguments and extra
// environment; every variant runs on each display (Xvfb and offscreen) and
// gets rows of its own in every table. To add one, add a line here (for
// example {"record on", {}, {"VKR7K4_RECORD_DB=..."}}); `vkr-bench --variant
// NAME` runs only the named ones.

#include <QByteArrayList>
#include <QString>
#include <QStringList>
#include <vector>

struct Variant {
  QString name;
  QStringList args;    // appended to vkr-bench-program's command line
  QByteArrayList env;  // "NAME=value", added to its environment
};

inline const QString kLabVariant = QStringLiteral("record and lab database");

inline std::vector<Variant> programVariants() {
  return {
      {QStringLiteral("program"), {}, {}},
      // The calibration record kept, as the program keeps it, in the
      // process's own temporary data folder.
      {QStringLiteral("record on"), {QStringLiteral("--record")}, {}},
      // ... and sent to a lab database, on a server of this machine that
      // vkr-bench starts (it adds the URI and the password file).
      {kLabVariant, {QStringLiteral("--record")}, {}},
      // Every byte of both lines logged: what the log costs the exchanges.
      {QStringLiteral("traffic log"), {QStringLiteral("--traffic-log")}, {}},
  };
}
