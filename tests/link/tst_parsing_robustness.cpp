// Any bytes at all through the number conversions, the reply decoders, the
// field extraction and the transaction: no crash, finite numbers, shown
// numbers that read back, and the transaction keeping its framing rules. The
// same properties run under libFuzzer (./dev fuzz); here a fixed-seed corpus
// keeps them in the normal suite.

#include <QRandomGenerator>
#include <QtTest>

#include "../../fuzz/ParsingChecks.h"

using parsing_checks::CheckParsing;
using parsing_checks::Escaped;

namespace {

QByteArray Bytes(std::initializer_list<int> codes) {
  QByteArray b;
  for (int c : codes) b.append(char(c));
  return b;
}

// Pieces of what the instruments send, and of what goes wrong on a line.
const QList<QByteArray>& Fragments() {
  static const QList<QByteArray> f = {"!VE 30",
                                      "!SE 43  5000",
                                      "!M",
                                      "!Z",
                                      "T",
                                      "\r",
                                      "\r",
                                      "\r\n",
                                      "\n",
                                      " ",
                                      "  ",
                                      "\t",
                                      "-",
                                      "+",
                                      ".",
                                      "e",
                                      "E-",
                                      "e+3",
                                      "0",
                                      "1",
                                      "9",
                                      "12345",
                                      "10000",
                                      "0.001",
                                      "-  12.34",
                                      "1e400",
                                      "1e-400",
                                      "99999999999999999999",
                                      ",",
                                      "#",
                                      Bytes({0}),
                                      Bytes({0x7F}),
                                      Bytes({0xFF}),
                                      Bytes({0x00, 0x7F, 0xFF}),
                                      "\xC3\xA9",
                                      "\xE2\x82\xAC",
                                      "\xF0\x9F\x98\x80",
                                      "\xED\xA0\x80" /* a surrogate in UTF-8 */,
                                      "\xC0\xAF" /* overlong */,
                                      "\xE2\x82"};
  return f;
}

// An input: the call's shape and pace, then the reply.
QByteArray Call(int shape, int pace, const QByteArray& reply) { return Bytes({shape, pace}) + reply; }

QByteArray RandomInput(QRandomGenerator& rng) {
  QByteArray b;
  // The shape of the call and the pace of the reply lead every input.
  b.append(char(rng.bounded(256)));
  b.append(char(rng.bounded(4) == 0 ? rng.bounded(256) : rng.bounded(3)));
  const int kind = rng.bounded(16);
  switch (kind < 5 ? 0 : kind == 5 ? 1 : 2) {
    case 0: {  // any bytes
      const int n = rng.bounded(64);
      for (int i = 0; i < n; ++i) b.append(char(rng.bounded(256)));
      break;
    }
    case 1: {  // a line of thousands of characters
      const int n = rng.bounded(500, 5000);
      const QByteArray& filler = Fragments()[rng.bounded(Fragments().size())];
      while (b.size() < n) b.append(filler.isEmpty() ? QByteArray("#") : filler);
      b.append('\r');
      break;
    }
    default: {  // instrument-like framing, bent
      const int n = rng.bounded(1, 16);
      for (int i = 0; i < n; ++i) b.append(Fragments()[rng.bounded(Fragments().size())]);
    }
  }
  return b;
}

}  // namespace

class TstParsingRobustness : public QObject {
  Q_OBJECT
 private slots:
  void hostileInputs_data();
  void hostileInputs();
  void fixedSeedCorpus();
};

// The first byte shapes the call (bits 0-2: line count + 1, bits 3-5: wanted
// line + 1, bit 6: the meter; 0xFF: an unreadable port), the second its pace
// in 10 ms a character; the rest is the instrument's reply.
void TstParsingRobustness::hostileInputs_data() {
  QTest::addColumn<QByteArray>("input");
  const int tx22 = 0x1B;     // transmitter, 2 lines, line 2 wanted
  const int meter11 = 0x52;  // meter, 1 line, line 1 wanted
  QTest::newRow("empty") << QByteArray();
  QTest::newRow("echo and value") << Call(tx22, 0, "!VE 30\r10000\r");
  QTest::newRow("value trickles past 2 s") << Call(tx22, 25, "!VE 30\r10000000\r");
  QTest::newRow("each line under 2 s, both over") << Call(tx22, 25, "!VE 30\r10\r");
  QTest::newRow("CR exactly at 2 s") << Call(meter11, 200, "\r");
  QTest::newRow("CR just after 2 s") << Call(meter11, 201, "\r");
  QTest::newRow("unreadable port") << Call(0xFF, 0, "\r\r");
  QTest::newRow("no lines wanted") << Call(0x01, 0, "\r");
  QTest::newRow("negative line count") << Call(0x00, 0, "\r");
  QTest::newRow("wanted line beyond count") << Call(0x23, 0, "a\rb\r");
  QTest::newRow("NUL DEL 0xFF burst") << Call(tx22, 0, Bytes({0, 0x7F, 0xFF, 0, 0xFF}) + "\r7\r");
  QTest::newRow("meter line with CR LF") << Call(meter11, 0, "   12.34      190.5000  m3/h\r\n");
  QTest::newRow("meter line short") << Call(meter11, 0, " 12\r");
  QTest::newRow("measure reply huge exponent") << Call(tx22, 0, "!M\r!M 0000 -1e999\r");
  QTest::newRow("measure reply of blanks") << Call(tx22, 0, "!M\r              \t\t\t\t\t\t\r");
  QTest::newRow("sign blanks digits") << Call(tx22, 0, "-  12.34");
  QTest::newRow("more digits than a double holds") << Call(tx22, 0, "-0.12345678901234567890123");
  QTest::newRow("overflow") << Call(tx22, 0, "1e400");
  QTest::newRow("underflow") << Call(tx22, 0, "-1e-400");
  QTest::newRow("subnormal") << Call(tx22, 0, "4.9406564584124654e-324");
  QTest::newRow("largest double") << Call(tx22, 0, "17976931348623157" + QByteArray(292, '0'));
  QTest::newRow("exponent digits without end") << Call(tx22, 0, "1e" + QByteArray(5000, '9'));
  QTest::newRow("mantissa digits without end") << Call(tx22, 0, "0." + QByteArray(5000, '1'));
  QTest::newRow("5000-character line") << Call(tx22, 0, "!VE 30\r" + QByteArray(5000, '#') + "\r");
  QTest::newRow("invalid UTF-8") << Call(tx22, 0, "\xC0\xAF\xED\xA0\x80\xE2\x82\rx\r");
}

void TstParsingRobustness::hostileInputs() {
  QFETCH(QByteArray, input);
  const QString problem = CheckParsing(input);
  QVERIFY2(problem.isEmpty(), qPrintable(problem + "\ninput: " + Escaped(input)));
}

void TstParsingRobustness::fixedSeedCorpus() {
  QRandomGenerator rng(7071);
  int answered = 0;
  int timedOut = 0;
  for (int i = 0; i < 4000; ++i) {
    const QByteArray input = RandomInput(rng);
    const QString problem = CheckParsing(input);
    if (!problem.isEmpty()) QFAIL(qPrintable(problem + "\ninput: " + Escaped(input)));
    // Tally what the transaction did, so a corpus that never exercised a path
    // does not pass unnoticed.
    const uchar shape = uchar(input[0]);
    const qint64 step = qint64(uchar(input[1])) * 10'000'000;
    const auto want = parsing_checks::ExpectedReading(input.mid(2), step, shape != 0xFF, int(shape & 7) - 1,
                                                      int((shape >> 3) & 7) - 1);
    (want.timedOut ? timedOut : answered) += 1;
  }
  QVERIFY2(answered > 400 && timedOut > 400,
           qPrintable(QStringLiteral("%1 answered, %2 timed out").arg(answered).arg(timedOut)));
}

QTEST_GUILESS_MAIN(TstParsingRobustness)
#include "tst_parsing_robustness.moc"
