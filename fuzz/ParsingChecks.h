#pragma once
// What every parser of operator and instrument text must hold for any bytes
// at all: no crash, no read out of bounds, finite numbers, and the shown
// form of a number reading back as the number. Shared by the libFuzzer
// target and the fixed-seed corpus of the normal test suite, so both judge
// the same properties.
//
// CheckParsing(bytes) returns "" when every property holds, otherwise what
// broke (the caller reports it with the input).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "common/Numbers.h"
#include "link/CommsClock.h"
#include "link/GetCommsReading.h"
#include "link/MeterReply.h"
#include "link/SerialPort.h"
#include "link/TransmitterCommands.h"

namespace parsing_checks {

inline QString Show(double v) { return QString::number(v, 'g', 17); }

// The value as 15 significant digits give it, read back with the largest
// double standing in for anything beyond the range (the leading-number parse
// saturates there rather than giving infinity).
inline double RoundedTo15(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14e", v);
  const double r = std::strtod(buf, nullptr);
  if (std::isinf(r)) return r < 0 ? -DBL_MAX : DBL_MAX;
  return r;
}

// Properties of the number conversions on one text.
inline QString CheckNumbers(const QString& text) {
  const double lead = common::num::LeadingNumber(text);
  if (!std::isfinite(lead)) return QStringLiteral("LeadingNumber gave %1").arg(Show(lead));

  const std::optional<double> strict = common::num::StrictNumber(text);
  if (strict) {
    if (!std::isfinite(*strict)) return QStringLiteral("StrictNumber gave %1").arg(Show(*strict));
    // A text that is wholly a number reads the same both ways.
    if (*strict != lead) return QStringLiteral("StrictNumber %1 but LeadingNumber %2").arg(Show(*strict), Show(lead));
  }

  const std::optional<qint16> strict16 = common::num::StrictInt16(text);
  if (strict16) {
    if (!strict) return QStringLiteral("StrictInt16 accepted what StrictNumber refused");
    if (common::num::RoundInt16(*strict) != strict16)
      return QStringLiteral("StrictInt16 %1 is not %2 rounded").arg(*strict16).arg(Show(*strict));
  } else if (strict && std::fabs(*strict) < 32767.0) {
    return QStringLiteral("StrictInt16 refused %1").arg(Show(*strict));
  }

  // What the window shows of a number is read back by the same parse.
  const QString shown = common::num::General(lead);
  if (shown.isEmpty()) return QStringLiteral("General gave an empty text");
  for (int i = 0; i < shown.size(); ++i) {
    const QChar c = shown[i];
    const bool ok = (c >= u'0' && c <= u'9') || c == u'.' || (c == u'-' && i == 0);
    if (!ok) return QStringLiteral("General(%1) = \"%2\" holds '%3'").arg(Show(lead), shown, QString(c));
  }
  if (shown.contains(u'.') && (shown.endsWith(u'0') || shown.endsWith(u'.')))
    return QStringLiteral("General(%1) = \"%2\" has a trailing zero or point").arg(Show(lead), shown);
  const double back = common::num::LeadingNumber(shown);
  const double want = RoundedTo15(lead);
  if (back != want)
    return QStringLiteral("General(%1) = \"%2\" reads back as %3, not %4")
        .arg(Show(lead), shown, Show(back), Show(want));
  return QString();
}

// Properties of the fixed-column decoders on one reply line.
inline QString CheckFields(const QString& line) {
  if (const std::optional<double> x = comms::tx::MeasuredXBits(line)) {
    if (!std::isfinite(*x) || *x != std::floor(*x)) return QStringLiteral("MeasuredXBits gave %1").arg(Show(*x));
    if (line.size() < 15) return QStringLiteral("MeasuredXBits of a short line gave %1").arg(Show(*x));
  }

  const QString positive = comms::meter::FlowField(line, false);
  if (positive.size() > 8 || positive != line.mid(13, 8))
    return QStringLiteral("FlowField(positive) gave \"%1\"").arg(positive);
  const QString negative = comms::meter::FlowField(line, true);
  if (negative.size() > 8 || !negative.startsWith(u'-') || negative.mid(1) != line.mid(14, 7))
    return QStringLiteral("FlowField(negative) gave \"%1\"").arg(negative);
  for (const QString& field : {positive, negative})
    if (!std::isfinite(common::num::LeadingNumber(field)))
      return QStringLiteral("the flow field reads as no finite number");
  return QString();
}

// ----------------------------------------------------------------------------
// The transaction against a far end whose reply is the given bytes.

class ReplayClock;

// A port whose input is a fixed reply: character i arrives at (i + 1) * stepNs
// on the ReplayClock (all at once for step 0). It records what was written.
class ReplayPort final : public comms::ISerialPort {
 public:
  ReplayPort(const ReplayClock& clock, QByteArray reply, qint64 stepNs, int comPort, bool readable)
      : clock_(clock), reply_(std::move(reply)), stepNs_(stepNs), comPort_(comPort), readable_(readable) {}

  qint64 arrivalNs(qsizetype i) const { return (qint64(i) + 1) * stepNs_; }
  qsizetype consumed() const { return next_; }
  qsizetype size() const { return reply_.size(); }
  // Characters arrived by `now`, read or not.
  qsizetype arrivedBy(qint64 nowNs) const {
    if (stepNs_ == 0 || nowNs >= stepNs_ * reply_.size()) return reply_.size();
    return nowNs < 0 ? 0 : qsizetype(nowNs / stepNs_);
  }
  // The next arrival after `now`, or -1 when everything has arrived.
  qint64 nextArrivalAfter(qint64 nowNs) const {
    const qsizetype i = std::max(next_, arrivedBy(nowNs));
    return i < reply_.size() ? arrivalNs(i) : -1;
  }

  QStringList writes;

  bool setCommPort(int n) override {
    comPort_ = n;
    return true;
  }
  int CommPort() const override { return comPort_; }
  bool setSettings(const QString&) override { return true; }
  bool setInputLen(int) override { return true; }
  bool setRThreshold(int) override { return true; }
  bool setPortOpen(bool) override { return true; }
  bool PortOpen() const override { return readable_; }
  bool setOutput(const QString& text) override {
    writes << text;
    return readable_;
  }
  std::optional<QString> Input() override;
  qint64 charactersWaiting() const override;
  QString errorString() const override { return QString(); }

 private:
  const ReplayClock& clock_;
  QByteArray reply_;
  qint64 stepNs_;
  int comPort_;
  bool readable_;
  qsizetype next_ = 0;
};

// Time moves only in waits: to the next arrival on the port, or the deadline.
class ReplayClock final : public comms::ICommsClock {
 public:
  qint64 nowNs() const override { return now_; }
  void waitForInput(comms::ISerialPort& port, qint64 deadlineNs) override {
    ++waits;
    qint64 next = deadlineNs;
    if (const auto* replay = dynamic_cast<const ReplayPort*>(&port)) {
      const qint64 arrival = replay->nextArrivalAfter(now_);
      if (arrival >= 0 && arrival < next) next = arrival;
    }
    if (next > now_) now_ = next;
  }
  void interrupt() override {}
  int waits = 0;

 private:
  qint64 now_ = 0;
};

inline std::optional<QString> ReplayPort::Input() {
  if (!readable_) return std::nullopt;
  if (next_ >= arrivedBy(clock_.nowNs())) return QString();
  return QString(QChar(uchar(reply_[next_++])));
}

inline qint64 ReplayPort::charactersWaiting() const {
  if (!readable_) return 0;
  return std::max<qint64>(0, arrivedBy(clock_.nowNs()) - next_);
}

// What the transaction must give, worked out from the rules directly: line k
// is complete when its CR arrives no later than 2 s after line k-1's CR (after
// the command for line 1); lines are taken in order, nothing after the last
// awaited CR.
struct Expected {
  QString result;
  bool timedOut = false;
  qsizetype consumed = 0;  // when not timed out
};

inline Expected ExpectedReading(const QByteArray& reply, qint64 stepNs, bool readable, int lineCount, int wantedLine) {
  constexpr qint64 kLimitNs = 2'000'000'000;
  Expected e;
  if (lineCount < 1) return e;
  if (!readable) {
    e.timedOut = true;
    return e;
  }
  qint64 startNs = 0;
  qsizetype pos = 0;
  for (int k = 1; k <= lineCount; ++k) {
    const qsizetype cr = reply.indexOf('\r', pos);
    const qint64 crNs = (qint64(cr) + 1) * stepNs;
    if (cr < 0 || crNs > startNs + kLimitNs) {
      e.timedOut = true;
      e.result = comms::kBadCommsReading;
      return e;
    }
    if (k == wantedLine) e.result = QString::fromLatin1(reply.constData() + pos, cr - pos);
    startNs = std::max(startNs, crNs);
    pos = cr + 1;
  }
  e.consumed = pos;
  return e;
}

// One transaction on `reply`. The first byte shapes the call: bits 0-2 the
// line count + 1, bits 3-5 the wanted line + 1, bit 6 the meter instead of the
// transmitter, 0xFF a port that cannot be read. The second is the pace of the
// reply (0 to 2.55 s a character); the rest is the reply.
inline QString CheckTransaction(QByteArrayView bytes) {
  const uchar shape = bytes.size() > 0 ? uchar(bytes[0]) : 0x1B;  // 2 lines, wanted 2
  const uchar pace = bytes.size() > 1 ? uchar(bytes[1]) : 0;
  const QByteArray reply = bytes.size() > 2 ? bytes.sliced(2).toByteArray() : QByteArray();

  const int lineCount = int(shape & 7) - 1;          // -1..6
  const int wantedLine = int((shape >> 3) & 7) - 1;  // -1..6
  const bool meterCall = shape & 0x40;
  const bool readable = shape != 0xFF;  // one shape: a port that cannot be read
  const qint64 stepNs = qint64(pace) * 10'000'000;

  ReplayClock clock;
  // The transmitter on COM1, the meter on COM2; the call goes to one of them.
  ReplayPort transmitter(clock, meterCall ? QByteArray() : reply, stepNs, 1, meterCall ? true : readable);
  ReplayPort meterPort(clock, meterCall ? reply : QByteArray(), stepNs, 2, meterCall ? readable : true);
  ReplayPort& port = meterCall ? meterPort : transmitter;

  QStringList shown;
  comms::CommsContext ctx;
  ctx.transmitterPort = &transmitter;
  ctx.clock = &clock;
  ctx.showNotResponding = [&](const QString& text) { shown << text; };
  ctx.closing = [] { return false; };
  ctx.processEvents = [] {};

  const QString command = meterCall ? comms::meter::kRequest : comms::tx::MeasureCommand();
  const QString got = GetCommsReading(ctx, port, command, qint16(lineCount), qint16(wantedLine));
  const Expected want = ExpectedReading(reply, stepNs, readable, lineCount, wantedLine);

  const QString call = QStringLiteral("GetCommsReading(%1, %2, %3) at %4 ms a character")
                           .arg(meterCall ? QStringLiteral("meter") : QStringLiteral("transmitter"))
                           .arg(lineCount)
                           .arg(wantedLine)
                           .arg(pace * 10);
  if (port.writes != QStringList{command})
    return call + QStringLiteral(": the command was not written once, unchanged");
  if (want.timedOut) {
    if (got != comms::kBadCommsReading) return call + QStringLiteral(" gave \"%1\" instead of the sentinel").arg(got);
    const QString name = meterCall ? QStringLiteral("VKR9M2") : QStringLiteral("VKR7K4");
    if (shown.size() != 1 || !shown[0].startsWith(QStringLiteral("Your ") + name))
      return call + QStringLiteral(" timed out with the messages [%1]").arg(shown.join(QStringLiteral(" | ")));
    // It gives up 2 s after the last line began, and a line begins at the
    // latest with the last character's arrival.
    if (clock.nowNs() > stepNs * reply.size() + 2'000'000'001)
      return call + QStringLiteral(" waited until %1 ns").arg(clock.nowNs());
  } else {
    if (got != want.result) return call + QStringLiteral(" gave \"%1\", not \"%2\"").arg(got, want.result);
    if (!shown.isEmpty()) return call + QStringLiteral(" showed a message without a time-out");
    if (port.consumed() != want.consumed)
      return call + QStringLiteral(" took %1 characters, not %2").arg(port.consumed()).arg(want.consumed);
  }
  if (got.contains(u'\r')) return call + QStringLiteral(" kept a CR");
  // Every wait ends at an arrival or at a deadline: it never spins.
  if (clock.waits > reply.size() + qMax(lineCount, 0))
    return call + QStringLiteral(" waited %1 times for %2 characters").arg(clock.waits).arg(reply.size());
  return QString();
}

// Every property for one input: the text part (all but the two bytes that
// shape the call) read as Latin-1 and as UTF-8, through the number
// conversions and the field decoders; and the whole as a transaction.
inline QString CheckParsing(QByteArrayView bytes) {
  const QByteArrayView textPart = bytes.sliced(std::min<qsizetype>(2, bytes.size()));
  const QString latin1 = QString::fromLatin1(textPart);
  const QString utf8 = QString::fromUtf8(textPart);
  for (const QString* text : {&latin1, &utf8}) {
    const QString which = text == &latin1 ? QStringLiteral("Latin-1: ") : QStringLiteral("UTF-8: ");
    if (QString e = CheckNumbers(*text); !e.isEmpty()) return which + e;
    if (QString e = CheckFields(*text); !e.isEmpty()) return which + e;
  }
  return CheckTransaction(bytes);
}

// The bytes with control and non-ASCII ones as \xNN, for reports; a long
// input is cut short.
inline QString Escaped(QByteArrayView bytes) {
  constexpr qsizetype kShown = 160;
  QString out;
  for (char ch : bytes.first(std::min(bytes.size(), kShown))) {
    const uchar c = uchar(ch);
    if (c >= 0x20 && c < 0x7F && c != '\\')
      out += QChar(c);
    else
      out += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
  }
  if (bytes.size() > kShown) out += QStringLiteral("... (%1 bytes)").arg(bytes.size());
  return out;
}

}  // namespace parsing_checks
