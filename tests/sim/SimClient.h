#pragma once
// A host's end of the simulator's ptys for the simulator's own tests: a
// real QSerialPort with a few waits that collect bytes.

#include <QByteArray>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSerialPort>
#include <QString>
#include <climits>

namespace simtest {

inline bool openPort(QSerialPort& port, const QString& path, int baud) {
  port.setPortName(path);
  if (!port.open(QIODevice::ReadWrite)) return false;
  port.setBaudRate(baud);
  return true;
}

// Reads until `crs` carriage returns are in (and then a moment more when
// `settleMs` asks for it) or timeoutMs pass; returns what came.
inline QByteArray readLines(QSerialPort& port, int crs, int timeoutMs = 2000, int settleMs = 0) {
  QByteArray got;
  QElapsedTimer t;
  t.start();
  while (got.count('\r') < crs && t.elapsed() < timeoutMs) {
    if (port.bytesAvailable() == 0) port.waitForReadyRead(int(qMax<qint64>(1, timeoutMs - t.elapsed())));
    got += port.readAll();
  }
  if (settleMs > 0) {
    QElapsedTimer s;
    s.start();
    while (s.elapsed() < settleMs) {
      if (port.bytesAvailable() == 0) port.waitForReadyRead(int(qMax<qint64>(1, settleMs - s.elapsed())));
      got += port.readAll();
    }
  }
  return got;
}

// Everything that arrives within ms.
inline QByteArray readFor(QSerialPort& port, int ms) { return readLines(port, INT_MAX, ms); }

inline QByteArray exchange(QSerialPort& port, const QByteArray& command, int crs, int timeoutMs = 2000) {
  port.write(command);
  port.waitForBytesWritten(200);
  return readLines(port, crs, timeoutMs);
}

// The host's leading-number parse: blanks anywhere are skipped, the number
// ends at the first character that cannot continue it, none gives 0.
inline double leadingNumber(QByteArray text) {
  text.replace(' ', QByteArray()).replace('\t', QByteArray()).replace('\n', QByteArray());
  static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?"));
  const auto m = number.match(QString::fromLatin1(text));
  return m.hasMatch() ? m.captured(0).toDouble() : 0.0;
}

// Characters from..to (1-based, inclusive) of a line, as far as it reaches.
inline QByteArray columns(const QByteArray& line, int from, int to) { return line.mid(from - 1, to - from + 1); }

// The reference reading as the program takes it from a returned line.
inline double meterFlow(const QByteArray& line, bool negativeSide) {
  return negativeSide ? leadingNumber("-" + columns(line, 15, 21)) : leadingNumber(columns(line, 14, 21));
}

}  // namespace simtest
