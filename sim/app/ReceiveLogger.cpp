/*
 * Turns each bytesReceived signal of an attached simulator into one formatted line on the output
 * chosen by open(), which must succeed before write() has anywhere to put it.
 */
#include "sim/app/ReceiveLogger.h"

#include <cstdio>

#include "sim/core/ByteLog.h"
#include "sim/core/Simulator.h"

namespace sim {

ReceiveLogger::ReceiveLogger(QObject* parent) : QObject(parent) {}

bool ReceiveLogger::open(const QString& path, QString* error) {
  const bool ok = path.isEmpty() || path == u"-"
                      ? file_.open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered)
                      : (file_.setFileName(path), file_.open(QIODevice::WriteOnly | QIODevice::Append));
  if (!ok && error) *error = QStringLiteral("log %1: %2").arg(path, file_.errorString());
  return ok;
}

void ReceiveLogger::attach(Simulator& sim) { connect(&sim, &Simulator::bytesReceived, this, &ReceiveLogger::write); }

void ReceiveLogger::write(Instr instr, const QByteArray& bytes, qint64 usec) {
  file_.write(formatLogEntry(LogEntry{usec, instr, bytes}).toUtf8() + '\n');
  // Pushes the line out at once, so that the log can be followed while the simulator runs.
  file_.flush();
}

}  // namespace sim
