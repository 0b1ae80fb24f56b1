#pragma once
// Writes every byte the simulator receives, with its time, to standard
// error or a file, one line per read.

#include <QFile>
#include <QObject>

#include "sim/core/Instrument.h"

namespace sim {

class Simulator;

class ReceiveLogger : public QObject {
  Q_OBJECT
 public:
  explicit ReceiveLogger(QObject* parent = nullptr);
  // "" or "-" for standard error.
  bool open(const QString& path, QString* error = nullptr);
  void attach(Simulator& sim);

 private:
  void write(Instr instr, const QByteArray& bytes, qint64 usec);
  QFile file_;
};

}  // namespace sim
