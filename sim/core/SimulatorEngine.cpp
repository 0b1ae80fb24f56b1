/*
 * Builds the two instrument models and their lines, gives each line a COM-named link when a link
 * folder is set, and passes their events on as signals. open() has to succeed before line(),
 * plug() or unplug() is called, because they dereference pointers that open() fills. A failed
 * open, a second open and the destructor all go through close(), which also copes with a
 * half-built or already closed engine.
 */
#include "sim/core/SimulatorEngine.h"

#include <sys/prctl.h>

#include <QDir>

#include "sim/core/InstrumentLine.h"
#include "sim/core/Meter.h"
#include "sim/core/PortLinks.h"
#include "sim/core/Transmitter.h"

namespace sim {

SimulatorEngine::SimulatorEngine(const SimulatorOptions& options, Rig* rig, ByteLog* log, const QElapsedTimer* clock)
    : options_(options), rig_(rig), log_(log), clock_(clock) {}

SimulatorEngine::~SimulatorEngine() { close(); }

bool SimulatorEngine::open(QString* error) {
  close();
  // The lines' timers are due to the microsecond; the kernel's default
  // slack of 50 us would make every character that much late.
  ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
  transmitter_ = std::make_unique<Transmitter>(rig_, options_.seed);
  meter_ = std::make_unique<Meter>(rig_, options_.seed + 1);
  transmitter_->setRegisterObserver([this](int reg, const QString& v) { emit registerWritten(reg, v); });
  transmitter_->setZeroObserver([this] { emit zeroed(); });

  transmitterLine_ = new InstrumentLine(Instr::Transmitter, transmitter_.get(), Simulator::kTransmitterBaud, log_,
                                        clock_, options_.seed + 2, this);
  meterLine_ =
      new InstrumentLine(Instr::Meter, meter_.get(), Simulator::kMeterBaud, log_, clock_, options_.seed + 3, this);
  for (Instr instr : {Instr::Transmitter, Instr::Meter}) {
    InstrumentLine& l = line(instr);
    l.setPacing(options_.pacing);
    l.setTurnaroundMs(options_.turnaroundMs);
    l.setBusyWaitNs(qint64(options_.busyWaitUs) * 1000);
    connect(&l, &InstrumentLine::bytesReceived, this,
            [this, instr](const QByteArray& b, qint64 us) { emit bytesReceived(instr, b, us); });
    connect(&l, &InstrumentLine::hostChanged, this, [this, instr](bool p) { emit hostChanged(instr, p); });
  }
  if (!options_.linkDir.isEmpty() && !QDir().mkpath(options_.linkDir)) {
    if (error) *error = QStringLiteral("cannot create the link folder %1").arg(options_.linkDir);
    close();
    return false;
  }
  for (Instr instr : {Instr::Transmitter, Instr::Meter}) {
    if (!plug(instr, error)) {
      close();
      return false;
    }
  }
  return true;
}

void SimulatorEngine::close() {
  // The lines hold raw pointers to the models, so they have to go before the models are reset
  // below.
  for (InstrumentLine* l : {transmitterLine_, meterLine_}) delete l;
  transmitterLine_ = meterLine_ = nullptr;
  for (Instr instr : {Instr::Transmitter, Instr::Meter})
    if (!linkPath(instr).isEmpty()) removeLink(linkPath(instr));
  transmitter_.reset();
  meter_.reset();
}

InstrumentLine& SimulatorEngine::line(Instr instr) {
  return instr == Instr::Transmitter ? *transmitterLine_ : *meterLine_;
}

// With folder /tmp/ports and port 5 this gives /tmp/ports/COM5. An empty result means that no
// links are wanted, and callers test for it.
QString SimulatorEngine::linkPath(Instr instr) const {
  if (options_.linkDir.isEmpty()) return {};
  const int com = instr == Instr::Transmitter ? options_.transmitterCom : options_.meterCom;
  return QDir(options_.linkDir).absoluteFilePath(QStringLiteral("COM%1").arg(com));
}

bool SimulatorEngine::plug(Instr instr, QString* error) {
  InstrumentLine& l = line(instr);
  if (!l.plug(error)) return false;
  const QString link = linkPath(instr);
  if (!link.isEmpty() && !pointLink(link, l.slavePath(), error)) {
    // Without its link the line could not be found under its COM name, so a failed link undoes the
    // plugging too.
    l.unplug();
    return false;
  }
  emit plugChanged(instr, true);
  return true;
}

void SimulatorEngine::unplug(Instr instr) {
  InstrumentLine& l = line(instr);
  if (!l.plugged()) return;
  // The link goes first: the device number may soon belong to another pty.
  if (!linkPath(instr).isEmpty()) removeLink(linkPath(instr));
  l.unplug();
  emit plugChanged(instr, false);
}

}  // namespace sim
