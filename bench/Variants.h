#pragma once
// The program variants vkr-bench measures. Each is the program under
// measurement (vkr-bench-program) started with extra arguments and extra
// environment; every variant runs on each display (Xvfb and offscreen) and
// gets rows of its own in every table, in this order. To add one, add a line
// here (for example {"record on", {"--record"}, {"VKR7K4_RECORD_DB=..."}});
// `vkr-bench --variant NAME` runs only the named ones, and those left out of
// the default run too.

#include <QByteArrayList>
#include <QString>
#include <QStringList>
#include <vector>

struct Variant {
  QString name;
  QStringList args;    // appended to vkr-bench-program's command line
  QByteArrayList env;  // "NAME=value", added to its environment
  bool byDefault = true;
};

// The program as it is installed and started: what the goals are about.
inline const QString kAsUsedVariant = QStringLiteral("as used");
inline const QString kLabVariant = QStringLiteral("as used, lab database");
inline const QString kTrafficWindowVariant = QStringLiteral("as used, Traffic window following");

inline std::vector<Variant> programVariants() {
  const QStringList asUsed = {QStringLiteral("--record"), QStringLiteral("--traffic-log")};
  return {
      // The calibration record kept in the process's own temporary data
      // folder, every byte of both lines logged and kept with the session.
      {kAsUsedVariant, asUsed, {}},
      // ... and sent to a lab database, on a server of this machine that
      // vkr-bench starts (it adds the URI and the password file).
      {kLabVariant, asUsed, {}},
      // Neither record nor log: the exchanges alone.
      {QStringLiteral("bare program"), {}, {}},
      // As used, with the Traffic window open and following the session.
      {kTrafficWindowVariant, asUsed + QStringList{QStringLiteral("--traffic-window")}, {}},
      // One part at a time, on demand.
      {QStringLiteral("record on"), {QStringLiteral("--record")}, {}, false},
      {QStringLiteral("traffic log"), {QStringLiteral("--traffic-log")}, {}, false},
  };
}
