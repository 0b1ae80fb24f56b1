/*
 * Turns one line of text into calls on the Simulator and the lines of the answer. runCommand
 * splits the line into words, execute picks the command by the first word, and the need... helpers
 * check and convert the others. Whatever goes wrong is thrown as a Failure, which runCommand turns
 * into the error answer. Arguments are converted before the setter is called, so a command refused
 * for a bad argument has changed nothing.
 */
#include "sim/core/ControlCommands.h"

#include <QRegularExpression>
#include <cmath>

#include "sim/core/ByteLog.h"
#include "sim/core/Simulator.h"

namespace sim {

namespace {

// Carries the text that follows "error: ". It is a type of its own so that the catch in runCommand
// takes refused commands only and lets other exceptions through.
struct Failure {
  QString why;
};

// An empty result means the word is neither, which the caller must tell apart from a valid "off".
// Case does not matter.
std::optional<bool> onOff(const QString& word) {
  const QString w = word.toLower();
  if (w == u"on" || w == u"1" || w == u"yes") return true;
  if (w == u"off" || w == u"0" || w == u"no") return false;
  return std::nullopt;
}

// The index counts the command word as 0, so the first argument is at 1; the same holds for the
// other need... helpers. The size is tested first because args[at] must not be read past the end.
Instr needInstr(const QStringList& args, int at) {
  if (args.size() <= at) throw Failure{QStringLiteral("name the instrument: 7k4 or 9m2")};
  const auto instr = instrFromName(args[at]);
  if (!instr) throw Failure{QStringLiteral("unknown instrument \"%1\": 7k4 or 9m2").arg(args[at])};
  return *instr;
}

bool needOnOff(const QStringList& args, int at) {
  if (args.size() <= at) throw Failure{QStringLiteral("say on or off")};
  const auto v = onOff(args[at]);
  if (!v) throw Failure{QStringLiteral("\"%1\" is neither on nor off").arg(args[at])};
  return *v;
}

double needNumber(const QStringList& args, int at, const char* what) {
  if (args.size() <= at) throw Failure{QStringLiteral("give the %1").arg(QLatin1String(what))};
  bool ok = false;
  const double v = args[at].toDouble(&ok);
  if (!ok || v - v != 0.0) throw Failure{QStringLiteral("\"%1\" is no number").arg(args[at])};
  return v;
}

int needMs(const QStringList& args, int at) {
  const double v = needNumber(args, at, "time in ms");
  if (v < 0 || v > 600000) throw Failure{QStringLiteral("time out of range 0..600000 ms")};
  // The range check keeps the cast within int. A fraction is cut off: 2.7 ms becomes 2.
  return int(v);
}

int needRegister(const QStringList& args, int at) {
  if (args.size() <= at) throw Failure{QStringLiteral("give the register number 00..99")};
  bool ok = false;
  // Read in base 10 whatever the leading zeros, so "08" is register 8 and not a bad octal number.
  const int r = args[at].toInt(&ok);
  if (!ok || r < 0 || r > 99) throw Failure{QStringLiteral("\"%1\" is no register 00..99").arg(args[at])};
  return r;
}

// Lists just the faults that are on, with their size where they have one. The status command
// compares the result with "none", so that word must stay the same in both places.
QString faultText(const FaultSettings& f) {
  QStringList on;
  if (f.silent) on << QStringLiteral("silent");
  if (f.delayMs > 0) on << QStringLiteral("delay %1 ms").arg(f.delayMs);
  if (f.pieces) on << QStringLiteral("pieces");
  if (f.garbage) on << QStringLiteral("garbage");
  if (f.noCr) on << QStringLiteral("nocr");
  if (f.crLf) on << QStringLiteral("crlf");
  if (f.longLine) on << QStringLiteral("long");
  if (f.lateOnceMs > 0) on << QStringLiteral("late %1 ms (once)").arg(f.lateOnceMs);
  if (f.babbleOnceBytes > 0) on << QStringLiteral("babble %1 bytes (once)").arg(f.babbleOnceBytes);
  return on.isEmpty() ? QStringLiteral("none") : on.join(QStringLiteral(", "));
}

QString curveText(const Curve& c) {
  return QStringLiteral("curve bow %1 gain+ %2 gain- %3 offset %4 stuck %5")
      .arg(c.bow)
      .arg(c.gainPositive)
      .arg(c.gainNegative)
      .arg(c.offset)
      .arg(c.stuck ? QString::number(*c.stuck) : QStringLiteral("off"));
}

// "curve [bow B] [gain+ G] [gain- G] [offset O] [stuck X|off]": the parts
// named change, the others stay.
Curve changedCurve(Curve c, const QStringList& args) {
  // The words after the command come in pairs, so "curve bow 0.2 offset 5" handles bow at i = 1
  // and offset at i = 3. c is a copy: if a later part is bad, the throw drops the earlier changes
  // with it. A part named twice keeps its last value.
  for (int i = 1; i < args.size(); i += 2) {
    const QString part = args[i].toLower();
    if (part == u"stuck") {
      // value() gives an empty string past the end of the list, so a missing value is not "off"
      // and falls through to needNumber, which reports it.
      if (args.value(i + 1).toLower() == u"off") {
        c.stuck.reset();
        continue;
      }
      const double bits = needNumber(args, i + 1, "X bits or off");
      // A fraction is refused rather than rounded, and the bound keeps the cast to int below
      // exact.
      if (bits != std::round(bits) || std::abs(bits) > 99999)
        throw Failure{QStringLiteral("stuck X bits are whole, within -99999..99999")};
      c.stuck = int(bits);
      continue;
    }
    // Points into the local copy, so one assignment below serves all four number parts; a null
    // pointer marks an unknown name.
    double* field = part == u"bow"       ? &c.bow
                    : part == u"gain+"   ? &c.gainPositive
                    : part == u"gain-"   ? &c.gainNegative
                    : part == u"offset"  ? &c.offset
                                         : nullptr;
    if (!field)
      throw Failure{
          QStringLiteral("unknown part \"%1\" of the curve: bow, gain+, gain-, offset or stuck").arg(args[i])};
    *field = needNumber(args, i + 1, "value");
  }
  // Checked once all pairs are in, on the whole curve. The limits themselves are excluded: a gain
  // of 0 or a bow of exactly 1 is refused.
  if (c.gainPositive <= 0 || c.gainNegative <= 0) throw Failure{QStringLiteral("a gain must be above 0")};
  if (c.bow <= -1 || c.bow >= 1) throw Failure{QStringLiteral("the bow must lie between -1 and 1")};
  return c;
}

QString cellText(const Cell& c) {
  return QStringLiteral("cell hysteresis %1 repeatability %2 zerodrift %3").arg(c.hysteresis).arg(c.repeatability).arg(c.zeroDrift);
}

// "cell [hysteresis H] [repeatability R] [zerodrift D]", each in % of full
// scale (the drift a minute): the parts named change, the others stay.
Cell changedCell(Cell c, const QStringList& args) {
  // Walks name and value pairs on a copy, as changedCurve does, so a refused part leaves the
  // simulator's cell untouched.
  for (int i = 1; i < args.size(); i += 2) {
    const QString part = args[i].toLower();
    double* field = part == u"hysteresis"      ? &c.hysteresis
                    : part == u"repeatability" ? &c.repeatability
                    : part == u"zerodrift"     ? &c.zeroDrift
                                               : nullptr;
    if (!field)
      throw Failure{QStringLiteral("unknown part \"%1\" of the cell: hysteresis, repeatability or zerodrift").arg(args[i])};
    *field = needNumber(args, i + 1, "value");
  }
  // Here the limits are allowed, so a hysteresis of -10 passes. Repeatability alone may not be
  // negative.
  if (std::abs(c.hysteresis) > 10 || c.repeatability < 0 || c.repeatability > 10 || std::abs(c.zeroDrift) > 10)
    throw Failure{QStringLiteral("hysteresis and zero drift lie within -10..10, repeatability within 0..10 (% FS)")};
  return c;
}

// Pads to two digits, so register 8 is written "08", the form the commands use.
QString reg2(int r) { return QStringLiteral("%1").arg(r, 2, 10, QLatin1Char('0')); }

// args must not be empty, as args[0] is read unchecked; runCommand sees to that. Returns the
// output without the closing "ok", so an empty list is a plain success. Words beyond those a
// command reads are ignored: "flow 5 6" sets 5. Throws Failure for anything refused.
QStringList execute(Simulator& sim, const QStringList& args, bool* quit) {
  const QString cmd = args[0].toLower();
  QStringList out;
  if (cmd == u"help") return helpLines();
  if (cmd == u"quit" || cmd == u"exit") {
    *quit = true;
    return out;
  }
  if (cmd == u"flow") {
    sim.setFlow(needNumber(args, 1, "flow"));
    return out;
  }
  if (cmd == u"noise") {
    sim.setNoise(needNumber(args, 1, "noise amplitude"));
    return out;
  }
  if (cmd == u"settle") {
    const double tau = needNumber(args, 1, "time constant in seconds");
    // The same range as --settle on the command line, with 0 allowed.
    if (tau < 0 || tau > 3600) throw Failure{QStringLiteral("time constant out of range 0..3600 s")};
    sim.rig().setTimeConstant(tau);
    return out;
  }
  if (cmd == u"drift") {
    sim.rig().setDrift(needNumber(args, 1, "drift per second"));
    return out;
  }
  if (cmd == u"silent") {
    sim.setSilent(needInstr(args, 1), needOnOff(args, 2));
    return out;
  }
  if (cmd == u"delay") {
    sim.setDelayMs(needInstr(args, 1), needMs(args, 2));
    return out;
  }
  if (cmd == u"pieces") {
    sim.setPieces(needInstr(args, 1), needOnOff(args, 2));
    return out;
  }
  if (cmd == u"garbage") {
    sim.setGarbage(needInstr(args, 1), needOnOff(args, 2));
    return out;
  }
  if (cmd == u"nocr") {
    sim.setNoCr(needInstr(args, 1), needOnOff(args, 2));
    return out;
  }
  if (cmd == u"crlf") {
    sim.setCrLf(needInstr(args, 1), needOnOff(args, 2));
    return out;
  }
  if (cmd == u"long") {
    sim.setLongLine(needInstr(args, 1), needOnOff(args, 2));
    return out;
  }
  if (cmd == u"late") {
    sim.replyLate(needInstr(args, 1), needMs(args, 2));
    return out;
  }
  if (cmd == u"babble") {
    const Instr instr = needInstr(args, 1);
    bool ok = false;
    // With no count given ok stays false, so the test below refuses a missing number, a bad one
    // and one too large for int alike. The upper limit is 64 * 1024 * 1024 = 67108864 bytes.
    const int bytes = args.size() > 2 ? args[2].toInt(&ok) : 0;
    if (!ok || bytes <= 0 || bytes > 64 * 1024 * 1024)
      throw Failure{QStringLiteral("babble wants a count of bytes, 1 to 67108864")};
    sim.babbleOnce(instr, bytes);
    return out;
  }
  if (cmd == u"nostore") {
    sim.setStoreNothing(needOnOff(args, 1));
    return out;
  }
  if (cmd == u"clear") {
    if (args.size() > 1) {
      const Instr instr = needInstr(args, 1);
      sim.setFaults(instr, {});
      // Storing nothing is kept apart from FaultSettings, so resetting those would leave it on. It
      // belongs to the transmitter, so "clear 9m2" does not touch it.
      if (instr == Instr::Transmitter) sim.setStoreNothing(false);
    } else {
      sim.clearFaults();
    }
    return out;
  }
  if (cmd == u"unplug") {
    sim.unplug(needInstr(args, 1));
    return out;
  }
  if (cmd == u"plug") {
    const Instr instr = needInstr(args, 1);
    QString why;
    if (!sim.plug(instr, &why)) throw Failure{why};
    // Answers with the path because plugging back makes a new device, whose path may differ from
    // the one before.
    out << QStringLiteral("%1 %2").arg(instrName(instr), sim.hostPath(instr));
    return out;
  }
  if (cmd == u"pacing") {
    sim.setPacing(needOnOff(args, 1));
    return out;
  }
  if (cmd == u"turnaround") {
    sim.setTurnaroundMs(needMs(args, 1));
    return out;
  }
  if (cmd == u"regs") {
    const auto regs = sim.registers();
    for (auto it = regs.begin(); it != regs.end(); ++it) out << reg2(it.key()) + u' ' + it.value();
    return out;
  }
  if (cmd == u"reg") {
    const int r = needRegister(args, 1);
    if (args.size() > 2) {
      // A value may contain blanks, so all words from the third on belong to it. They are joined
      // by single spaces: "reg 08 a   b" sets "a b".
      const QString value = args.mid(2).join(u' ');
      if (!sim.setRegister(r, value))
        throw Failure{QStringLiteral("register %1 cannot hold \"%2\"").arg(reg2(r), value)};
    }
    // Read back from the simulator instead of repeating the input, so the answer shows what the
    // register now holds, with or without a value given.
    out << reg2(r) + u' ' + sim.registerValue(r);
    return out;
  }
  if (cmd == u"reset") {
    sim.resetTransmitter();
    return out;
  }
  if (cmd == u"offset") {
    if (args.size() > 1) sim.setZeroOffset(needNumber(args, 1, "offset in bits"));
    out << QStringLiteral("offset %1").arg(sim.zeroOffset());
    return out;
  }
  if (cmd == u"curve") {
    // changedCurve throws on a bad part before setCurve is reached. Without arguments the command
    // just shows the curve.
    if (args.size() > 1) sim.setCurve(changedCurve(sim.curve(), args));
    out << curveText(sim.curve());
    return out;
  }
  if (cmd == u"cell") {
    if (args.size() > 1) sim.setCell(changedCell(sim.cell(), args));
    out << cellText(sim.cell());
    return out;
  }
  if (cmd == u"log") {
    for (const LogEntry& e : sim.byteLog()) out << formatLogEntry(e);
    return out;
  }
  if (cmd == u"clearlog") {
    sim.clearLog();
    return out;
  }
  if (cmd == u"env") return sim.envLines();
  if (cmd == u"status") {
    out << QStringLiteral("flow %1 noise %2 pacing %3")
               .arg(sim.flow())
               .arg(sim.noise())
               .arg(sim.pacing() ? QStringLiteral("on") : QStringLiteral("off"));
    out << QStringLiteral("rig true flow %1 settle %2 s drift %3 /s")
               .arg(sim.rig().trueFlow(), 0, 'g', 10)
               .arg(sim.rig().timeConstant())
               .arg(sim.rig().drift());
    for (Instr instr : {Instr::Transmitter, Instr::Meter}) {
      const QString where = sim.isPlugged(instr) ? sim.hostPath(instr) : QStringLiteral("unplugged");
      QString faults = faultText(sim.faults(instr));
      if (instr == Instr::Transmitter && sim.storeNothing())
        faults = faults == u"none" ? QStringLiteral("nostore") : faults + QStringLiteral(", nostore");
      out << QStringLiteral("%1 %2 host %3 faults: %4")
                 .arg(instrName(instr), where,
                      sim.hostPresent(instr) ? QStringLiteral("open") : QStringLiteral("closed"), faults);
    }
    // What the transmitter indicates at the rig's flow, through the table
    // it holds, and so its true error there.
    const std::optional<double> shown = sim.indication();
    const std::optional<double> fullScale = sim.displayHigh();
    QString indication = QStringLiteral("7k4 xbits %1 indication ").arg(sim.xBits());
    // The error needs both values, and either may be absent. With 751 indicated at a flow of 750
    // and a full scale of 1000 it is 100 * 1 / 1000 = 0.1000 %FS. The "%FS" in the text survives
    // arg() because no digit follows its percent sign.
    if (shown && fullScale)
      indication += QStringLiteral("%1 error %2 %FS").arg(*shown, 0, 'g', 10).arg(100.0 * (*shown - sim.flow()) / *fullScale, 0, 'f', 4);
    else
      indication += QStringLiteral("none (the table gives none)");
    out << indication << QStringLiteral("7k4 ") + curveText(sim.curve()) << QStringLiteral("7k4 ") + cellText(sim.cell());
    return out;
  }
  throw Failure{QStringLiteral("unknown command \"%1\" (help lists them)").arg(args[0])};
}

}  // namespace

CommandResult runCommand(Simulator& sim, const QString& line) {
  // Static, so the pattern is compiled once and not for every command.
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  const QStringList args = line.trimmed().split(blanks, Qt::SkipEmptyParts);
  CommandResult result;
  // This return also guards execute, which reads the first word unchecked. Not even "ok" is sent,
  // though the result counts as ok.
  if (args.isEmpty()) return result;  // an empty line answers nothing
  try {
    result.lines = execute(sim, args, &result.quit);
    result.lines << QStringLiteral("ok");
  } catch (const Failure& f) {
    result.ok = false;
    // Replaces the list, so a failed command answers this one line and no partial output.
    result.lines = {QStringLiteral("error: ") + f.why};
  }
  return result;
}

// Needs no simulator, so the text can be had without one. Nothing ties it to the chain of commands
// in execute: a command added or changed there must be entered here by hand.
QStringList helpLines() {
  return {
      QStringLiteral("flow <value>              rig flow, in the transmitter's display units"),
      QStringLiteral("noise <amplitude>         each reading within flow +- amplitude"),
      QStringLiteral("settle <seconds>          time constant of the flow after a change (0: at once)"),
      QStringLiteral("drift <units per second>  the flow creeps by this after each change"),
      QStringLiteral("silent <7k4|9m2> on|off   the instrument neither hears nor answers"),
      QStringLiteral("delay <7k4|9m2> <ms>      wait before every reply"),
      QStringLiteral("pieces <7k4|9m2> on|off   replies in small chunks with pauses"),
      QStringLiteral("garbage <7k4|9m2> on|off  junk bytes (NUL, 0x7F, 0xFF, ...) before each line"),
      QStringLiteral("nocr <7k4|9m2> on|off     the reply's last line without its CR"),
      QStringLiteral("crlf <7k4|9m2> on|off     lines end CR LF"),
      QStringLiteral("long <7k4|9m2> on|off     the reply's last line thousands of characters long"),
      QStringLiteral("late <7k4|9m2> <ms>       the next reply only, that much later"),
      QStringLiteral("babble <7k4|9m2> <bytes>  that much junk after the next reply only"),
      QStringLiteral("nostore on|off            the 7k4 answers writes but keeps its registers"),
      QStringLiteral("clear [7k4|9m2]           faults off"),
      QStringLiteral("unplug <7k4|9m2>          pull the cable: the port goes away"),
      QStringLiteral("plug <7k4|9m2>            plug it back (a new device; the link follows)"),
      QStringLiteral("pacing on|off             characters at 2400 / 9600 baud, or at once"),
      QStringLiteral("turnaround <ms>           from a request's end to its reply"),
      QStringLiteral("regs                      the transmitter's registers"),
      QStringLiteral("reg <nn> [value]          one register, optionally set first"),
      QStringLiteral("reset                     registers and zero offset as at start"),
      QStringLiteral("offset [bits]             the transmitter's zero offset (\"!Z\" clears it)"),
      QStringLiteral("curve [bow B] [gain+ G] [gain- G] [offset O] [stuck X|off]  the 7k4's raw response"),
      QStringLiteral("cell [hysteresis H] [repeatability R] [zerodrift D]  % FS (D a minute): rising/falling, series, zero"),
      QStringLiteral("log                       every byte received, with times"),
      QStringLiteral("clearlog                  empty the log"),
      QStringLiteral("status                    flow, ports, hosts, faults, the 7k4's indication"),
      QStringLiteral("env                       VKR7K4_COMn lines for the program"),
      QStringLiteral("quit                      stop the simulator"),
  };
}

}  // namespace sim
