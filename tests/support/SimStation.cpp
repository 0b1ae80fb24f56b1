/*
 * Runs the window against the simulator and checks what a run left behind. The window's writes
 * pass through a HookedPort, a traffic tap and a serial port to the simulator, which logs the
 * bytes it receives. A test calls prepare(), sets hooks or answers, calls run() and then
 * PassProblem(), which compares boxes, controls and bytes with the expected path from CleanPath().
 * Hooks belong after prepare(), because it ends in forget(), which removes them.
 */
#include "support/SimStation.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>

#include "support/Controls.h"

using sim::Instr;

HookedPort::HookedPort(comms::ISerialPort& inner, QObject* parent) : comms::ForwardingPort(inner, parent) {}

bool HookedPort::setOutput(const QString& text) {
  if (text.isEmpty()) return inner_.setOutput(text);  // no write at all
  // The count goes up before the hooks run, so a write made from inside a hook gets the next
  // index. Both hooks of one write see the same index, and afterWrite runs even if the write
  // failed.
  const int index = writes_++;
  if (beforeWrite) beforeWrite(index, text);
  const bool ok = inner_.setOutput(text);
  if (afterWrite) afterWrite(index, text);
  return ok;
}

std::optional<QString> HookedPort::Input() {
  const std::optional<QString> got = inner_.Input();
  if (got) taken += *got;
  return got;
}

QString opName(Op op) {
  switch (op) {
    case Op::ReadSettings:
      return QStringLiteral("Get 7K4 Settings");
    case Op::Preset:
      return QStringLiteral("PRESET 7K4");
    case Op::Reset:
      return QStringLiteral("Reset Linear Table");
    case Op::Zero:
      return QStringLiteral("ZERO 7K4");
    case Op::Match:
      return QStringLiteral("SET +20%");
  }
  return QString();
}

namespace {
sim::SimulatorOptions simOptions(const SimStationOptions& o) {
  sim::SimulatorOptions s;
  s.pacing = o.pacing;
  return s;
}
}  // namespace

SimStation::SimStation(SimStationOptions options)
    : sim(simOptions(options)),
      serial7K4([this](int) { return sim.hostPath(Instr::Transmitter); }),
      serial9M2([this](int) { return sim.hostPath(Instr::Meter); }),
      clock(options.clockSpeed),
      parts(port7K4, port9M2, clock, options.recorder) {
  started = sim.start(&error);
  sim.setNoise(0);
  w = std::make_unique<window::FrmMain>(window::FrmMain::Parts{parts.station, parts.binding, store, options.recorder});
  // Installed before Form_Load() so that boxes shown while loading are recorded too; prepare()
  // refuses to go on if there were any.
  w->setMessageSeam([this](const window::MessageBoxRequest& r) {
    messages << r;
    return answer ? answer(r) : true;
  });
  w->Form_Load();
}

// messages and answer are declared after w and would be destroyed before it by default. Resetting
// w here keeps them alive for a box shown while the window is torn down.
SimStation::~SimStation() {
  // The window goes before the ports it holds, the ports before the
  // simulator their paths come from.
  w.reset();
}

bool SimStation::prepare(int readings) {
  if (!started || !messages.isEmpty()) return false;
  control<QPushButton>(*w, "btnGet7K4")->click();
  if (!messages.isEmpty() || control<QFrame>(*w, "fraCoverMatchFlow")->isVisible()) return false;
  // Row 0 stands for one reading, so readings must be at least 1.
  control<QComboBox>(*w, "lst7K4Averages")->setCurrentIndex(readings - 1);
  control<QComboBox>(*w, "lstFlowTol")->setCurrentIndex(9);  // 1.0 %
  sim.setFlow(300);
  forget();
  return true;
}

void SimStation::run(Op op) {
  switch (op) {
    case Op::ReadSettings:
      control<QPushButton>(*w, "btnGet7K4")->click();
      break;
    case Op::Preset:
      control<QPushButton>(*w, "btnPreset7K4")->click();
      break;
    case Op::Reset:
      control<QPushButton>(*w, "btnResetLin")->click();
      break;
    case Op::Zero:
      control<QPushButton>(*w, "btnZero7K4")->click();
      break;
    case Op::Match:
      control<QPushButton>(*w, "btnSet", 0)->click();
      break;
  }
}

QStringList SimStation::boxes() const {
  QStringList out;
  for (const window::MessageBoxRequest& m : messages) out << m.title + QStringLiteral(": ") + m.prompt;
  return out;
}

// The answer callback and the traffic log are left as they are; a test that needs another answer
// must replace it itself.
void SimStation::forget() {
  for (HookedPort* p : {&port7K4, &port9M2}) {
    p->beforeWrite = nullptr;
    p->afterWrite = nullptr;
    p->restart();
  }
  messages.clear();
  sim.clearLog();
}

namespace {

// Gives 9 single registers and the 20 of the table, 43 to 62, then register 32 if full: 30
// commands or 29.
QList<QByteArray> readSettingsPath(bool full) {
  QList<QByteArray> path;
  for (const char* reg : {"30", "03", "40", "04", "05", "06", "07", "08", "10"})
    path << QByteArray("!VE ") + reg + '\r';
  for (int reg = 43; reg <= 62; ++reg) path << "!VE " + QByteArray::number(reg) + '\r';
  if (full) path << QByteArrayLiteral("!VE 32\r");
  return path;
}

}  // namespace

QList<QByteArray> CleanPath(Op op, Instr instr, const QString& xBits) {
  // Meter requests are a bare "T" without CR. Two of them fit a station prepared for the default
  // two readings.
  if (instr == Instr::Meter) return op == Op::Match ? QList<QByteArray>{"T", "T"} : QList<QByteArray>{};
  switch (op) {
    case Op::ReadSettings:
      return readSettingsPath(true);
    // 13 writes, 10 read-backs and a 29-command read make 52 commands. Register 05 is written
    // twice but read back once.
    case Op::Preset: {
      // The preset panel as the full read of the start configuration fills
      // it: K4 2500 Pa, LHZ, 1500 with one decimal, ltr/min.
      QList<QByteArray> path = {"!SE 05 2500\r",  "!SE 32 2500,2500,2500,2549,1004,1875,7383,0,4656,1058,0\r",
                                "!SE 07 0\r",     "!SE 04 0\r",
                                "!SE 08 15000\r", "!SE 05 2500\r",
                                "!SE 06 1\r",     "!SE 10 14\r",
                                "!SE 30 10000\r", "!SE 02 1\r",
                                "!SE 42 1\r",     "!SU\r",
                                "!SC\r"};
      return path + ReadBackPath({5, 32, 7, 4, 8, 6, 10, 30, 2, 42}) + readSettingsPath(false);
    }
    // The order runs through the four columns for each point: 43, 48, 53, 58 with 5000, then 44,
    // 49, 54, 59 with 10000. All 20 writes and the two closing commands come before the first
    // check, 42 commands in all.
    case Op::Reset: {
      QList<QByteArray> path, check;
      for (int k = 0; k < 5; ++k)
        for (int reg : {43, 48, 53, 58}) {
          path << "!SE " + QByteArray::number(reg + k) + "  " + QByteArray::number(5000 * (k + 1)) + '\r';
          check << "!VE " + QByteArray::number(reg + k) + '\r';
        }
      return path << "!SU\r"
                  << "!SC\r" << check;
    }
    case Op::Zero:
      return {"!Z\r"};
    case Op::Match: {
      // Two readings, then the point at +20 % (Y bits 5000) and its mirror
      // on the LHZ scale.
      const QByteArray x = xBits.toLatin1();
      return QList<QByteArray>{
                 "!M\r",  "!M\r", "!SE 43 " + x + '\r', "!SE 48 5000\r", "!SE 53 " + x + '\r', "!SE 58 5000\r",
                 "!SU\r", "!SC\r"} +
             ReadBackPath({43, 48, 53, 58});
    }
  }
  return {};
}

// Numbers are padded to two digits, so 5 gives "!VE 05" and 43 stays as it is.
QList<QByteArray> ReadBackPath(const QList<int>& regs) {
  QList<QByteArray> path;
  for (int reg : regs) path << "!VE " + QByteArray::number(reg).rightJustified(2, '0') + '\r';
  return path;
}

// A count beyond the end gives the whole path, and 0 gives no bytes.
QByteArray PathPrefix(const QList<QByteArray>& path, int count) {
  QByteArray out;
  for (int i = 0; i < count && i < path.size(); ++i) out += path[i];
  return out;
}

QString box::literal(const QString& text) { return QRegularExpression::escape(text); }

QStringList box::clean(Op op) {
  switch (op) {
    case Op::Reset:
      return {kConfirm};
    case Op::Zero:
      return {kZeroed};
    case Op::Match:
      return {kSetFlow};
    case Op::ReadSettings:
    case Op::Preset:
      break;
  }
  return {};
}

// The counts are compared first, which keeps patterns[i] in range. Each pattern must cover the
// whole text of its box, and a dot also matches line breaks, so a trailing ".*" takes in prompts
// of several lines.
QString BoxProblem(const SimStation& s, const QStringList& patterns) {
  const QStringList seen = s.boxes();
  bool ok = seen.size() == patterns.size();
  for (qsizetype i = 0; ok && i < seen.size(); ++i)
    ok = QRegularExpression(QRegularExpression::anchoredPattern(patterns[i]),
                            QRegularExpression::DotMatchesEverythingOption)
             .match(seen[i])
             .hasMatch();
  if (ok) return QString();
  return QStringLiteral("boxes shown:\n  %1\nexpected:\n  %2")
      .arg(seen.join(QStringLiteral("\n  ")).left(2000), patterns.join(QStringLiteral("\n  ")));
}

// The checks run from what the operator sees down to the bytes, and the first failure is returned.
// For a run cut short, txSent says how far the clean path got: 3 for a match means two "!M" and
// the first "!SE".
QString PassProblem(const SimStation& s, Op op, int txSent, int meterSent, const QStringList& boxes,
                    const QList<QByteArray>& txThen) {
  if (QString p = BoxProblem(s, boxes); !p.isEmpty()) return p;
  for (const QProgressBar* bar : {control<QProgressBar>(*s.w, "pbaGet7K4"), control<QProgressBar>(*s.w, "pbaPreset7K4"),
                                  control<QProgressBar>(*s.w, "pbaResetLin")})
    if (bar->value() != 0) return QStringLiteral("%1 stands at %2").arg(bar->objectName()).arg(bar->value());
  // isHidden() looks at the control's own state, so a control is not taken for hidden just because
  // its parent is not shown.
  if (!control<QLabel>(*s.w, "lblReadingNo")->isHidden() || !control<QPushButton>(*s.w, "btnAbort")->isHidden() ||
      !control<QLabel>(*s.w, "lblAbortMsg")->isHidden())
    return QStringLiteral("the reading counter or ABORT is still shown");
  if (s.w->operationRunning()) return QStringLiteral("the operation did not end");
  // The X bits are read from row 0 after the run, so the expected writes carry the value the
  // window shows. CleanPath() uses them only for a match.
  const QByteArray tx =
      PathPrefix(CleanPath(op, Instr::Transmitter, control<QLabel>(*s.w, "strXBits", 0)->text()), txSent) +
      PathPrefix(txThen, int(txThen.size()));
  if (s.sim.received(Instr::Transmitter) != tx)
    return QStringLiteral("the transmitter received\n  %1\ninstead of\n  %2")
        .arg(sim::escapeBytes(s.sim.received(Instr::Transmitter)), sim::escapeBytes(tx));
  const QByteArray meter = PathPrefix(CleanPath(op, Instr::Meter), meterSent);
  if (s.sim.received(Instr::Meter) != meter)
    return QStringLiteral("the meter received \"%1\" instead of \"%2\"")
        .arg(sim::escapeBytes(s.sim.received(Instr::Meter)), sim::escapeBytes(meter));
  return QString();
}
