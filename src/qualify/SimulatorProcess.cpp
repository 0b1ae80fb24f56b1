/*
 * Runs the simulator as a child process and talks to it in lines: start() waits until it has
 * announced its ports, command() writes one line and gathers the answer, and the queries pick
 * values out of such answers. Calls block until the answer or a timeout, and an answer is matched
 * to its command by order alone.
 */
#include "qualify/SimulatorProcess.h"

#include <QRegularExpression>

namespace qualify {

namespace {
// A command is answered at once; a busy machine may take a while.
constexpr int kAnswerMs = 15000;
}  // namespace

SimulatorProcess::~SimulatorProcess() { stop(); }

bool SimulatorProcess::start(const QString& program, const QString& linkDir, QString* why) {
  linkDir_ = linkDir;
  process_.setProgram(program);
  // Unpaced: no check here is about the wire's timing. Its byte log is
  // asked for with "log", not printed.
  process_.setArguments({QStringLiteral("--no-pacing"), QStringLiteral("--quiet"), QStringLiteral("--env"),
                         QStringLiteral("--link-dir"), linkDir});
  // Errors stay off the standard output, where they would mix with the answers; start() reads them
  // for its reason.
  process_.setProcessChannelMode(QProcess::SeparateChannels);
  process_.start();
  if (!process_.waitForStarted(kAnswerMs)) {
    *why = QStringLiteral("%1 did not start: %2").arg(program, process_.errorString());
    return false;
  }
  // Up once it has printed both ports' lines.
  for (int lines = 0; lines < 2;) {
    const std::optional<QString> line = readLine(kAnswerMs);
    if (!line) {
      *why = QStringLiteral("%1 did not bring its ports up: %2")
                 .arg(program, QString::fromLocal8Bit(process_.readAllStandardError()).trimmed());
      stop();
      return false;
    }
    if (line->startsWith(QLatin1String("VKR7K4_COM"))) ++lines;
  }
  return true;
}

// Asks with "quit" and an ended input before it kills, and returns at once when nothing runs. Each
// wait is 15 s at the most, so this may block for about 30 s.
void SimulatorProcess::stop() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.write("quit\n");
  process_.closeWriteChannel();
  if (!process_.waitForFinished(kAnswerMs)) {
    process_.kill();
    process_.waitForFinished(kAnswerMs);
  }
}

std::optional<QString> SimulatorProcess::readLine(int timeoutMs) {
  // A read may bring only part of a line, hence the loop; the limit is per wait and not for the
  // whole line. Full lines already buffered are still returned after the process has ended.
  while (!process_.canReadLine()) {
    if (process_.state() != QProcess::Running || !process_.waitForReadyRead(timeoutMs)) return std::nullopt;
  }
  return QString::fromUtf8(process_.readLine()).trimmed();
}

std::optional<QStringList> SimulatorProcess::command(const QString& line) {
  error_.clear();
  if (!running()) {
    error_ = QStringLiteral("the simulator is not running");
    return std::nullopt;
  }
  process_.write(line.toUtf8() + '\n');
  QStringList out;
  for (;;) {
    const std::optional<QString> got = readLine(kAnswerMs);
    if (!got) {
      error_ = QStringLiteral("the simulator did not answer \"%1\"").arg(line);
      return std::nullopt;
    }
    if (*got == u"ok") return out;
    if (got->startsWith(QLatin1String("error: "))) {
      error_ = got->mid(7);
      return std::nullopt;
    }
    out << *got;
  }
}

// For the transmitter, "1.2 7k4 < AB  [41 42]" adds the bytes 0x41 0x42, and a 9m2 entry is passed
// over. An empty array also comes when the command failed; lastError() tells the two apart.
QByteArray SimulatorProcess::received(bool transmitter) {
  // "<seconds> <instrument> < <text>  [<hex bytes>]"
  static const QRegularExpression entry(QStringLiteral("^\\S+ (7k4|9m2) < .*\\[([0-9a-f ]*)\\]$"));
  QByteArray bytes;
  const std::optional<QStringList> log = command(QStringLiteral("log"));
  if (!log) return bytes;
  const QString wanted = transmitter ? QStringLiteral("7k4") : QStringLiteral("9m2");
  for (const QString& line : *log) {
    const QRegularExpressionMatch m = entry.match(line);
    if (m.hasMatch() && m.captured(1) == wanted)
      bytes += QByteArray::fromHex(m.captured(2).remove(QLatin1Char(' ')).toLatin1());
  }
  return bytes;
}

std::optional<QString> SimulatorProcess::reg(int number) {
  // Number 5 is sent as "reg 05"; an answer "05 1 2" gives "1 2", as section keeps all after the
  // first space.
  const std::optional<QStringList> out = command(QStringLiteral("reg %1").arg(number, 2, 10, QLatin1Char('0')));
  if (!out || out->isEmpty()) return std::nullopt;
  // "nn value"
  return out->constLast().section(QLatin1Char(' '), 1);
}

std::optional<SimulatorProcess::Truth> SimulatorProcess::truth() {
  static const QRegularExpression line(QStringLiteral("^7k4 xbits (-?\\d+) indication (?:\\S+ error (\\S+) %FS|none)"));
  const std::optional<QStringList> out = command(QStringLiteral("status"));
  if (!out) return std::nullopt;
  for (const QString& l : *out) {
    const QRegularExpressionMatch m = line.match(l);
    if (!m.hasMatch()) continue;
    Truth t;
    t.xBits = m.captured(1).toInt();
    bool ok = false;
    const double e = m.captured(2).toDouble(&ok);
    if (ok) t.errorFs = e;
    return t;
  }
  return std::nullopt;
}

}  // namespace qualify
