// When a settling flow's readings can no longer be biased: the fit judged
// as readings come, one every 0.136 s (a reading's exchanges at the baud
// rates), on flows that stand, settle, creep or jump, with the rig's noise
// (uniform, seeded) or none.

#include <QtTest>
#include <cmath>
#include <functional>
#include <random>

#include "metrology/SteadyGate.h"

using metrology::judgeSettling;
using Flow = std::function<double(double seconds)>;

Q_DECLARE_METATYPE(Flow)

namespace {

constexpr double kPace = 0.136;

struct Outcome {
  std::optional<double> decidedAt;  // seconds of the reading after which it was first judged settled
  std::optional<double> fromTime;   // the first counted reading's time
  int from = -1;
};

// Judged after each reading, as the readings are taken, until settled or
// `until` seconds.
Outcome judgeAsTaken(const Flow& flow, double noise, unsigned seed, double limit, double until) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> scatter(-noise, noise);
  std::vector<double> t, y;
  Outcome o;
  for (double s = 0; s <= until; s += kPace) {
    t.push_back(s);
    y.push_back(flow(s) + (noise > 0 ? scatter(rng) : 0));
    const auto j = judgeSettling(t, y, limit);
    if (j.settledFrom) {
      o.decidedAt = s;
      o.from = *j.settledFrom;
      o.fromTime = t[std::size_t(o.from)];
      return o;
    }
  }
  return o;
}

Flow settling(double from, double to, double tau) {
  return [=](double s) { return to + (from - to) * std::exp(-s / tau); };
}

}  // namespace

class TestSteadyGate : public QObject {
  Q_OBJECT
 private slots:
  void flows_data() {
    QTest::addColumn<Flow>("flow");
    QTest::addColumn<double>("noise");
    QTest::addColumn<double>("limit");
    QTest::addColumn<bool>("settles");
    QTest::addColumn<double>("fromBefore");  // the first counted reading's time at most (when it settles)
    // A flow that stands: counted from the first reading once there are
    // ten to judge (at times from a few later, where the noise looked like
    // a step).
    QTest::newRow("standing, no noise") << Flow([](double) { return 300.0; }) << 0.0 << 0.04 << true << 0.0;
    QTest::newRow("standing, noise") << Flow([](double) { return 300.0; }) << 0.6 << 0.04 << true << 1.5;
    // A step of 300 with tau 1.5 s: within 0.04 after 1.5 ln(300 / 0.04)
    // = 13.4 s.
    QTest::newRow("settling, no noise") << settling(0, 300, 1.5) << 0.0 << 0.04 << true << 13.6;
    QTest::newRow("settling, noise") << settling(0, 300, 1.5) << 0.6 << 0.04 << true << 14.5;
    QTest::newRow("settling downwards, noise") << settling(1500, 300, 1.5) << 0.6 << 0.04 << true << 17.0;
    QTest::newRow("settling, a looser limit") << settling(0, 300, 1.5) << 0.6 << 3.0 << true << 7.5;
    // A flow that creeps where its first readings show it never stands.
    QTest::newRow("creeping") << Flow([](double s) { return 300 + 5 * s; }) << 0.6 << 0.04 << false << 0.0;
    QTest::newRow("creeping, no noise") << Flow([](double s) { return 300 + 0.01 * s; }) << 0.0 << 0.04 << false << 0.0;
  }

  void flows() {
    QFETCH(Flow, flow);
    QFETCH(double, noise);
    QFETCH(double, limit);
    QFETCH(bool, settles);
    QFETCH(double, fromBefore);
    // Several noises of the same flow; none may count a reading that the
    // settling still biases by more than the limit.
    for (unsigned seed = 1; seed <= (noise > 0 ? 12u : 1u); ++seed) {
      const Outcome o = judgeAsTaken(flow, noise, seed, limit, 30);
      const QByteArray where = QByteArray("seed ") + QByteArray::number(seed);
      QCOMPARE(o.decidedAt.has_value(), settles);
      if (!settles) continue;
      QVERIFY2(*o.fromTime <= fromBefore, where + " counted from " + QByteArray::number(*o.fromTime));
      // The first counted reading's remaining change is within the limit
      // (and so is every later one's).
      const double remaining = std::fabs(flow(*o.fromTime) - flow(1e6));
      QVERIFY2(remaining <= limit, where + " remaining " + QByteArray::number(remaining));
    }
  }

  // Too few readings are never judged: a step in five, a standing flow in
  // ten.
  void tooFew() {
    std::vector<double> t, y;
    for (int i = 0; i < 9; ++i) t.push_back(i * kPace), y.push_back(1);
    QVERIFY(!judgeSettling(t, y, 1).settledFrom);
    t.push_back(9 * kPace), y.push_back(1);
    QCOMPARE(judgeSettling(t, y, 1).settledFrom, std::optional<int>(0));
    QVERIFY(!judgeSettling({}, {}, 1).settledFrom);
  }
};

QTEST_GUILESS_MAIN(TestSteadyGate)
#include "tst_steadygate.moc"
