#pragma once
// The simulator's inside, living in its I/O thread: both instrument models,
// their lines and the port links. Simulator is its thread-safe front; use
// that instead.

#include <QObject>
#include <memory>

#include "sim/core/Instrument.h"
#include "sim/core/Simulator.h"

namespace sim {

class InstrumentLine;
class Meter;
class Transmitter;

class SimulatorEngine : public QObject {
  Q_OBJECT
 public:
  SimulatorEngine(const SimulatorOptions& options, Rig* rig, ByteLog* log, const QElapsedTimer* clock);
  ~SimulatorEngine() override;

  // In the I/O thread: both instruments plugged in.
  bool open(QString* error);
  // In the I/O thread: both unplugged, the links gone.
  void close();

  InstrumentLine& line(Instr instr);
  Transmitter& transmitter() { return *transmitter_; }
  QString linkPath(Instr instr) const;

  bool plug(Instr instr, QString* error);
  void unplug(Instr instr);

 signals:
  void registerWritten(int reg, const QString& value);
  void zeroed();
  void bytesReceived(sim::Instr instr, const QByteArray& bytes, qint64 usec);
  void hostChanged(sim::Instr instr, bool present);
  void plugChanged(sim::Instr instr, bool plugged);

 private:
  SimulatorOptions options_;
  Rig* rig_;
  ByteLog* log_;
  const QElapsedTimer* clock_;
  std::unique_ptr<Transmitter> transmitter_;
  std::unique_ptr<Meter> meter_;
  InstrumentLine* transmitterLine_ = nullptr;  // children of this
  InstrumentLine* meterLine_ = nullptr;
};

}  // namespace sim
