/*
 * Lets callers on other threads work with an engine that lives in an I/O thread. start() creates
 * the engine, moves it there and opens it; stop() takes these steps back in reverse. In between,
 * onEngine() carries a call over, waits and brings the result back, so engine state is touched in
 * the I/O thread. The rig, the byte log and the lateness counters belong to the Simulator itself,
 * are reached without that trip and outlast a stop().
 */
#include "sim/core/Simulator.h"

#include <mutex>
#include <type_traits>

#include "sim/core/InstrumentLine.h"
#include "sim/core/SimulatorEngine.h"
#include "sim/core/Transmitter.h"

// Qt hands a blocking queued call to the other thread and back under its
// own locks, which ThreadSanitizer cannot see in an uninstrumented Qt; these
// tell it that everything before the call happens before the call's body,
// and the body before the return.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#define VKR_HANDOFF(token) __tsan_release(token)
#define VKR_TAKEOVER(token) __tsan_acquire(token)
#else
#define VKR_HANDOFF(token) (void)(token)
#define VKR_TAKEOVER(token) (void)(token)
#endif

namespace sim {

namespace {
// Runs f in obj's thread and waits for it.
template <class F>
void blockingCall(QObject* obj, F&& f) {
  // Only the address matters, as a name both threads share; the value is never used. f and the
  // token may be captured by reference because the caller's stack stays in place until the call
  // returns.
  int token = 0;
  VKR_HANDOFF(&token);
  // obj's thread must be running an event loop and must not be the calling thread, which would
  // then wait for itself for ever.
  QMetaObject::invokeMethod(
      obj,
      [&] {
        VKR_TAKEOVER(&token);
        f();
        VKR_HANDOFF(&token);
      },
      Qt::BlockingQueuedConnection);
  VKR_TAKEOVER(&token);
}
}  // namespace

Simulator::Simulator(SimulatorOptions options, QObject* parent) : QObject(parent), options_(std::move(options)) {
  // Queued signals carry their arguments as registered types, and several signals here pass a
  // sim::Instr.
  qRegisterMetaType<sim::Instr>("sim::Instr");
  thread_.setObjectName(QStringLiteral("vkr-sim I/O"));
  clock_.start();
}

// The engine holds pointers to rig_, log_ and clock_, and a QThread must not be destroyed while it
// runs, so both have to end before the members go.
Simulator::~Simulator() { stop(); }

// Runs f in the I/O thread and hands back its result; a no-op returning a
// default value while the simulator is not running.
template <class F>
auto Simulator::onEngine(F&& f) const {
  using R = std::invoke_result_t<F, SimulatorEngine&>;
  // A void result cannot be stored, so an int takes its place and is never returned. Otherwise
  // this is what a caller gets with no engine: false, 0 or an empty text.
  std::conditional_t<std::is_void_v<R>, int, R> result{};
  const auto run = [&](SimulatorEngine& engine) {
    if constexpr (std::is_void_v<R>)
      f(engine);
    else
      result = f(engine);
  };
  // A blocking call from here would wait for itself. Taking the lock could hang too: stop() may be
  // waiting for a reader whose call is in turn waiting for this thread.
  if (QThread::currentThread() == &thread_) {
    // In the I/O thread the engine outlives the call: stop() deletes it
    // only once this thread has ended.
    if (SimulatorEngine* engine = engine_.load()) run(*engine);
  } else {
    // The lock is shared, so several threads can wait here at once; their calls run one after
    // another in the I/O thread.
    std::shared_lock lock(engineLock_);
    if (SimulatorEngine* engine = engine_.load()) blockingCall(engine, [&] { run(*engine); });
  }
  if constexpr (!std::is_void_v<R>) return result;
}

bool Simulator::start(QString* error) {
  if (engine_.load()) return true;
  auto* engine = new SimulatorEngine(options_, &rig_, &log_, &clock_);
  // The engine emits in the I/O thread and this object lives in another, so these connections
  // queue. The owner's thread needs a running event loop to receive them.
  connect(engine, &SimulatorEngine::registerWritten, this, &Simulator::registerWritten);
  connect(engine, &SimulatorEngine::zeroed, this, &Simulator::zeroed);
  connect(engine, &SimulatorEngine::bytesReceived, this, &Simulator::bytesReceived);
  connect(engine, &SimulatorEngine::hostChanged, this, &Simulator::hostChanged);
  connect(engine, &SimulatorEngine::plugChanged, this, &Simulator::plugChanged);
  // Only an object without a parent can change threads, which is why stop() deletes the engine by
  // hand.
  engine->moveToThread(&thread_);
  thread_.start();
  bool ok = false;
  QString why;
  // Opening in the I/O thread makes the QObjects created on the way belong to it. onEngine()
  // cannot be used yet, as engine_ is still null; calls from other threads return their defaults
  // until it is set.
  blockingCall(engine, [&] {
    ok = engine->open(&why);
    if (!ok) return;
    // The counters are members of the Simulator, so lateness() can still read them after the
    // engine is gone. Index 0 is the transmitter, as there.
    engine->line(Instr::Transmitter).setLateness(&lateness_[0]);
    engine->line(Instr::Meter).setLateness(&lateness_[1]);
  });
  {
    std::unique_lock lock(engineLock_);
    // Stored even when open() failed, because stop() takes down only what engine_ holds. close()
    // therefore also runs on an engine that did not open.
    engine_.store(engine);
  }
  if (!ok) {
    if (error) *error = why;
    stop();
  }
  return ok;
}

// Must not be called from the I/O thread, which would wait for itself.
void Simulator::stop() {
  SimulatorEngine* engine = nullptr;
  {
    // Waits for the calls of other threads that are under way; later ones
    // find no engine.
    std::unique_lock lock(engineLock_);
    engine = engine_.exchange(nullptr);
  }
  // Already stopped or never started; the destructor comes through here after an explicit stop().
  if (!engine) return;
  QThread* home = thread();
  // An object can only be moved away by the thread it lives in, so this happens before that thread
  // ends. Afterwards the engine belongs to the owner's thread and can be deleted there.
  blockingCall(engine, [engine, home] {
    engine->close();
    engine->moveToThread(home);
  });
  thread_.quit();
  // After this no code in the I/O thread can still hold the engine pointer it loaded in onEngine()
  // without the lock.
  thread_.wait();
  delete engine;
}

bool Simulator::isRunning() const { return engine_.load() != nullptr; }

QString Simulator::path(Instr instr) const {
  return onEngine([instr](SimulatorEngine& e) { return e.line(instr).slavePath(); });
}

QString Simulator::linkPath(Instr instr) const {
  return onEngine([instr](SimulatorEngine& e) { return e.linkPath(instr); });
}

QString Simulator::hostPath(Instr instr) const {
  // Two separate trips to the engine. While stopped both give an empty text, so envLines() then
  // has nothing after the "=".
  const QString link = linkPath(instr);
  return link.isEmpty() ? path(instr) : link;
}

QStringList Simulator::envLines() const {
  return {QStringLiteral("VKR7K4_COM%1=%2").arg(options_.transmitterCom).arg(hostPath(Instr::Transmitter)),
          QStringLiteral("VKR7K4_COM%1=%2").arg(options_.meterCom).arg(hostPath(Instr::Meter))};
}

// The rig needs no engine, so the flow can be set before start() and is kept across stop().
void Simulator::setFlow(double flow) { rig_.setFlow(flow); }
double Simulator::flow() const { return rig_.flow(); }
void Simulator::setNoise(double amplitude) { rig_.setNoise(amplitude); }
double Simulator::noise() const { return rig_.noise(); }

FaultSettings Simulator::faults(Instr instr) const {
  return onEngine([instr](SimulatorEngine& e) { return e.line(instr).faults(); });
}

void Simulator::setFaults(Instr instr, const FaultSettings& faults) {
  onEngine([instr, faults](SimulatorEngine& e) { e.line(instr).setFaults(faults); });
}

void Simulator::changeFaults(Instr instr, const std::function<void(FaultSettings&)>& change) {
  // Reading, changing and writing back happen in one call. If one thread sets silent while another
  // sets a delay, neither overwrites the other's change. The change function itself runs in the
  // I/O thread.
  onEngine([instr, &change](SimulatorEngine& e) {
    FaultSettings f = e.line(instr).faults();
    change(f);
    e.line(instr).setFaults(f);
  });
}

void Simulator::setSilent(Instr instr, bool on) {
  changeFaults(instr, [on](FaultSettings& f) { f.silent = on; });
}
void Simulator::setDelayMs(Instr instr, int ms) {
  changeFaults(instr, [ms](FaultSettings& f) { f.delayMs = qMax(0, ms); });
}
void Simulator::setPieces(Instr instr, bool on) {
  changeFaults(instr, [on](FaultSettings& f) { f.pieces = on; });
}
void Simulator::setGarbage(Instr instr, bool on) {
  changeFaults(instr, [on](FaultSettings& f) { f.garbage = on; });
}
void Simulator::setNoCr(Instr instr, bool on) {
  changeFaults(instr, [on](FaultSettings& f) { f.noCr = on; });
}
void Simulator::setCrLf(Instr instr, bool on) {
  changeFaults(instr, [on](FaultSettings& f) { f.crLf = on; });
}
void Simulator::setLongLine(Instr instr, bool on) {
  changeFaults(instr, [on](FaultSettings& f) { f.longLine = on; });
}
void Simulator::replyLate(Instr instr, int ms) {
  // Replaces a delay still pending and does not add to it: 100 and then 200 before a reply leaves
  // 200. babbleOnce() treats its count the same way.
  changeFaults(instr, [ms](FaultSettings& f) { f.lateOnceMs = qMax(0, ms); });
}
void Simulator::babbleOnce(Instr instr, int bytes) {
  changeFaults(instr, [bytes](FaultSettings& f) { f.babbleOnceBytes = qMax(0, bytes); });
}
void Simulator::setStoreNothing(bool on) {
  onEngine([on](SimulatorEngine& e) { e.transmitter().setStoreNothing(on); });
}
bool Simulator::storeNothing() const {
  return onEngine([](SimulatorEngine& e) { return e.transmitter().storeNothing(); });
}
void Simulator::clearFaults() {
  onEngine([](SimulatorEngine& e) {
    // This switch sits in the transmitter and not in FaultSettings, so resetting the settings
    // alone would leave it on.
    e.transmitter().setStoreNothing(false);
    for (Instr instr : {Instr::Transmitter, Instr::Meter}) e.line(instr).setFaults({});
  });
}

void Simulator::setPacing(bool on) {
  // Changes the lines and not options_, which is what the next start() hands to its engine.
  onEngine([on](SimulatorEngine& e) {
    for (Instr instr : {Instr::Transmitter, Instr::Meter}) e.line(instr).setPacing(on);
  });
}

bool Simulator::pacing() const {
  // setPacing() sets both lines alike, so one can answer for both.
  return onEngine([](SimulatorEngine& e) { return e.line(Instr::Transmitter).pacing(); });
}

void Simulator::setTurnaroundMs(int ms) {
  onEngine([ms](SimulatorEngine& e) {
    for (Instr instr : {Instr::Transmitter, Instr::Meter}) e.line(instr).setTurnaroundMs(ms);
  });
}

QMap<int, QString> Simulator::registers() const {
  return onEngine([](SimulatorEngine& e) { return e.transmitter().registers().all(); });
}

QString Simulator::registerValue(int reg) const {
  return onEngine([reg](SimulatorEngine& e) { return e.transmitter().registers().value(reg); });
}

bool Simulator::setRegister(int reg, const QString& value) {
  return onEngine([reg, value](SimulatorEngine& e) {
    // A refused value emits nothing. The result is also false when no engine runs, as the lambda
    // is then never called.
    if (!e.transmitter().registers().setValue(reg, value)) return false;
    // Emitted as the engine's signal, so it takes the same queued way to the owner as one the
    // engine emits itself.
    emit e.registerWritten(reg, value);
    return true;
  });
}

void Simulator::resetTransmitter() {
  onEngine([](SimulatorEngine& e) {
    e.transmitter().registers().reset();
    // The offset is kept apart from the registers, so their reset does not cover it. With both in
    // one call, the I/O thread handles no request in between.
    e.transmitter().setZeroOffset(Transmitter::kInitialZeroOffset);
    emit e.registerWritten(-1, QString());
  });
}

double Simulator::zeroOffset() const {
  return onEngine([](SimulatorEngine& e) { return e.transmitter().zeroOffset(); });
}

void Simulator::setZeroOffset(double bits) {
  onEngine([bits](SimulatorEngine& e) { e.transmitter().setZeroOffset(bits); });
}

Curve Simulator::curve() const {
  return onEngine([](SimulatorEngine& e) { return e.transmitter().curve(); });
}

void Simulator::setCurve(const Curve& curve) {
  onEngine([curve](SimulatorEngine& e) { e.transmitter().setCurve(curve); });
}

Cell Simulator::cell() const {
  return onEngine([](SimulatorEngine& e) { return e.transmitter().cell(); });
}

void Simulator::setCell(const Cell& cell) {
  onEngine([cell](SimulatorEngine& e) { e.transmitter().setCell(cell); });
}

int Simulator::xBits() const {
  // This is the flow set and not trueFlow(), so neither the time constant nor drift shows in the
  // result. indication() does the same.
  const double flow = rig_.flow();
  return onEngine([flow](SimulatorEngine& e) { return e.transmitter().xBitsAt(flow); });
}

std::optional<double> Simulator::indication() const {
  const double flow = rig_.flow();
  return onEngine([flow](SimulatorEngine& e) { return e.transmitter().indicationAt(flow); });
}

std::optional<double> Simulator::displayHigh() const {
  return onEngine([](SimulatorEngine& e) { return e.transmitter().registers().displayHigh(); });
}

QList<LogEntry> Simulator::byteLog() const { return log_.entries(); }
QByteArray Simulator::received(Instr instr) const { return log_.received(instr); }
void Simulator::clearLog() { log_.clear(); }

LatenessSummary Simulator::lateness(Instr instr) const {
  return lateness_[instr == Instr::Transmitter ? 0 : 1].summary();
}

void Simulator::clearLateness() {
  for (Lateness& l : lateness_) l.clear();
}

void Simulator::unplug(Instr instr) {
  onEngine([instr](SimulatorEngine& e) { e.unplug(instr); });
}

bool Simulator::plug(Instr instr, QString* error) {
  // Stays as the message if the lambda never runs; once it does, it clears this first so that only
  // the engine's own reason is reported.
  QString why = QStringLiteral("the simulator is not running");
  const bool ok = onEngine([instr, &why](SimulatorEngine& e) {
    why.clear();
    // Already plugged counts as success and keeps the present pty, so a host that has it open is
    // not disturbed.
    if (e.line(instr).plugged()) return true;
    return e.plug(instr, &why);
  });
  if (!ok && error) *error = why;
  return ok;
}

bool Simulator::isPlugged(Instr instr) const {
  // False means either unplugged or not running; isRunning() tells them apart.
  return onEngine([instr](SimulatorEngine& e) { return e.line(instr).plugged(); });
}

qint64 Simulator::unsent(Instr instr) const {
  return onEngine([instr](SimulatorEngine& e) { return e.line(instr).unsent(); });
}

bool Simulator::hostPresent(Instr instr) const {
  return onEngine([instr](SimulatorEngine& e) { return e.line(instr).hostPresent(); });
}

}  // namespace sim
