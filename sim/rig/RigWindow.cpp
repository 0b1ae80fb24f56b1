/*
 * Shows the state of the rig and the transmitter, and passes the user's changes on to the
 * simulator. Simulator signals lead to the refresh functions; the widgets lead to setFlow(),
 * setCurve() and setCell(), which write to the simulator first and then bring the display up to
 * date. regs_ is the window's own copy of the registers, and the full scale and the scaled texts
 * are worked out from it. The build functions have to run before the first refreshAll(), which
 * fills the labels they create.
 */
#include "sim/rig/RigWindow.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "sim/core/ByteLog.h"
#include "sim/core/RegisterStore.h"
#include "sim/core/Simulator.h"
#include "sim/rig/FlowUnits.h"

namespace sim {

namespace {

// One step is 0.1 % of full scale, so the slider runs from -1200 to 1200 whatever the display unit
// and range.
constexpr int kSliderSteps = 1000;   // per 100 % of full scale
constexpr double kSliderSpan = 1.2;  // the slider reaches 120 %
constexpr int kHighlightMs = 1500;

struct SettingRow {
  int reg;
  const char* caption;
};

constexpr SettingRow kSettings[] = {
    {3, "Pressure unit"}, {40, "Pressure decimals"}, {4, "DP low"},
    {5, "DP high"},       {32, "Range constants"},   {6, "Display decimals"},
    {7, "Display low"},   {8, "Display high"},       {10, "Display unit"},
    {30, "Gain"},         {2, "Register 02"},        {42, "Register 42"},
};

// Two digits as on the wire: 3 becomes "03". The labels' object names use the same form, as in
// reg_03.
QString reg2(int r) { return QStringLiteral("%1").arg(r, 2, 10, QLatin1Char('0')); }

QString plain(double v) { return QString::number(v, 'g', 15); }

}  // namespace

RigWindow::RigWindow(Simulator& sim, QWidget* parent) : QWidget(parent), sim_(sim) {
  setWindowTitle(QStringLiteral("VKR flow rig"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(buildPorts());
  layout->addWidget(buildFlow());
  auto* lower = new QHBoxLayout;
  lower->addWidget(buildSettings(), 0);
  lower->addWidget(buildTable(), 1);
  layout->addLayout(lower);
  auto* activity = new QHBoxLayout;
  lastCommand_ = new QLabel(QStringLiteral("Last 7K4 command: none"));
  lastCommand_->setObjectName(QStringLiteral("lastCommand"));
  // The label shows bytes received from the host; without this, text that looks like markup would
  // be rendered as rich text.
  lastCommand_->setTextFormat(Qt::PlainText);
  meterCount_ = new QLabel(QStringLiteral("9M2 readings: 0"));
  activity->addWidget(lastCommand_, 1);
  activity->addWidget(meterCount_);
  layout->addLayout(activity);

  connect(&sim_, &Simulator::registerWritten, this, &RigWindow::onRegister);
  connect(&sim_, &Simulator::zeroed, this, &RigWindow::refreshZero);
  connect(&sim_, &Simulator::zeroed, this, &RigWindow::refreshIndication);
  connect(&sim_, &Simulator::hostChanged, this, &RigWindow::refreshPorts);
  connect(&sim_, &Simulator::plugChanged, this, &RigWindow::refreshPorts);
  connect(&sim_, &Simulator::bytesReceived, this, &RigWindow::onReceived);
  // Comes after the connections, so that a register written while the window is being filled still
  // reaches onRegister(). Until this call regs_ is empty and fullScale() falls back to 1500.
  refreshAll();
  refreshPorts();
}

QWidget* RigWindow::buildPorts() {
  auto* box = new QGroupBox(QStringLiteral("Ports"));
  auto* l = new QVBoxLayout(box);
  ports_ = new QLabel;
  ports_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  l->addWidget(ports_);
  return box;
}

QWidget* RigWindow::buildFlow() {
  auto* box = new QGroupBox(QStringLiteral("Flow"));
  auto* grid = new QGridLayout(box);

  flow_ = new QDoubleSpinBox;
  flow_->setObjectName(QStringLiteral("flow"));
  flow_->setDecimals(3);
  // The value is reported once the entry is finished, not at each key; otherwise typing 1500 would
  // set the flow to 1, 15 and 150 on the way.
  flow_->setKeyboardTracking(false);
  flow_->setMinimumWidth(140);
  slider_ = new QSlider(Qt::Horizontal);
  slider_->setObjectName(QStringLiteral("flowSlider"));
  slider_->setRange(-int(kSliderSteps * kSliderSpan), int(kSliderSteps * kSliderSpan));
  slider_->setTickInterval(kSliderSteps / 5);
  slider_->setTickPosition(QSlider::TicksBelow);
  grid->addWidget(new QLabel(QStringLiteral("Flow")), 0, 0);
  grid->addWidget(flow_, 0, 1);
  grid->addWidget(slider_, 0, 2, 1, 2);

  auto* presets = new QHBoxLayout;
  for (int percent = -100; percent <= 100; percent += 20) {
    auto* b = new QPushButton(percent > 0 ? QStringLiteral("+%1 %").arg(percent) : QStringLiteral("%1 %").arg(percent));
    b->setObjectName(QStringLiteral("preset_%1").arg(percent));
    b->setAutoDefault(false);
    // The full scale is read at the click, not when the button is made, so the presets follow
    // later changes of the display range.
    connect(b, &QPushButton::clicked, this, [this, percent] { setFlow(fullScale() * percent / 100.0); });
    presets->addWidget(b);
  }
  grid->addWidget(new QLabel(QStringLiteral("Set to")), 1, 0);
  grid->addLayout(presets, 1, 1, 1, 3);

  scale_ = new QLabel;
  scale_->setObjectName(QStringLiteral("scale"));
  grid->addWidget(scale_, 2, 0, 1, 3);

  noise_ = new QDoubleSpinBox;
  noise_->setObjectName(QStringLiteral("noise"));
  noise_->setDecimals(3);
  noise_->setRange(0, 1e6);
  noise_->setPrefix(QStringLiteral("± "));
  noise_->setValue(sim_.noise());
  auto* noiseRow = new QHBoxLayout;
  noiseRow->addWidget(new QLabel(QStringLiteral("Noise")));
  noiseRow->addWidget(noise_);
  grid->addLayout(noiseRow, 2, 3);

  // How the flow behaves: it follows a change with a time constant and
  // creeps by the drift; the true flow now stands beside.
  settle_ = new QDoubleSpinBox;
  settle_->setObjectName(QStringLiteral("settle"));
  settle_->setDecimals(1);
  settle_->setRange(0, 3600);
  settle_->setSuffix(QStringLiteral(" s"));
  settle_->setValue(sim_.rig().timeConstant());
  drift_ = new QDoubleSpinBox;
  drift_->setObjectName(QStringLiteral("drift"));
  drift_->setDecimals(4);
  drift_->setRange(-1e6, 1e6);
  drift_->setSuffix(QStringLiteral(" /s"));
  drift_->setValue(sim_.rig().drift());
  trueFlow_ = new QLabel;
  trueFlow_->setObjectName(QStringLiteral("trueFlow"));
  auto* behaviour = new QHBoxLayout;
  behaviour->addWidget(new QLabel(QStringLiteral("Settles in")));
  behaviour->addWidget(settle_);
  behaviour->addWidget(new QLabel(QStringLiteral("Drift")));
  behaviour->addWidget(drift_);
  behaviour->addWidget(trueFlow_, 1);
  grid->addLayout(behaviour, 3, 0, 1, 4);
  auto* tick = new QTimer(this);
  // The true flow moves by itself as it settles and drifts, so it is polled, four times a second.
  connect(tick, &QTimer::timeout, this, &RigWindow::refreshTrueFlow);
  // The zero drifts with the cell's zero drift.
  connect(tick, &QTimer::timeout, this, [this] {
    if (sim_.cell().zeroDrift != 0.0) refreshZero();
  });
  // zero_ is made later, in buildSettings(). That is early enough, because the timer can fire only
  // once control is back in the event loop.
  tick->start(250);
  refreshTrueFlow();
  connect(settle_, &QDoubleSpinBox::valueChanged, this, [this](double s) { sim_.rig().setTimeConstant(s); });
  connect(drift_, &QDoubleSpinBox::valueChanged, this, [this](double d) { sim_.rig().setDrift(d); });

  // Connected after the boxes have their first values, so that filling them does not write
  // anything back to the simulator.
  connect(flow_, &QDoubleSpinBox::valueChanged, this, &RigWindow::setFlow);
  // At a full scale of 1500, slider position 500 sets 1500 * 500 / 1000 = 750.
  connect(slider_, &QSlider::valueChanged, this, [this](int v) { setFlow(fullScale() * double(v) / kSliderSteps); });
  connect(noise_, &QDoubleSpinBox::valueChanged, this, [this](double a) { sim_.setNoise(a); });
  return box;
}

QWidget* RigWindow::buildSettings() {
  auto* box = new QGroupBox(QStringLiteral("Transmitter settings"));
  auto* grid = new QGridLayout(box);
  int row = 0;
  for (const SettingRow& s : kSettings) {
    grid->addWidget(new QLabel(QStringLiteral("%1  %2").arg(reg2(s.reg), QLatin1String(s.caption))), row, 0);
    auto* value = new QLabel;
    value->setObjectName(QStringLiteral("reg_%1").arg(reg2(s.reg)));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(value, row, 1);
    // cells_ maps a register to its label. The table's labels go into the same map, so
    // showRegister() serves both groups.
    cells_[s.reg] = value;
    ++row;
  }
  zero_ = new QLabel;
  zero_->setObjectName(QStringLiteral("zeroOffset"));
  grid->addWidget(new QLabel(QStringLiteral("Zero offset")), row, 0);
  grid->addWidget(zero_, row, 1);
  ++row;
  // The raw response (see Curve): what the table has to take out; and the
  // cell (see Cell): what a series of rising and falling points finds.
  const Curve c = sim_.curve();
  const Cell cell = sim_.cell();
  // One row per box: where to keep its pointer, its names, its starting value and limits, and the
  // function to call on a change. The four response boxes share setCurve() and the three cell
  // boxes setCell(), as each of these writes its whole group at once.
  const struct {
    QDoubleSpinBox** box;
    const char* name;
    const char* caption;
    double value, low, high, step;
    void (RigWindow::*changed)();
  } parts[] = {
      {&bow_, "curveBow", "Response: bow", c.bow, -0.5, 0.5, 0.005, &RigWindow::setCurve},
      {&gainPositive_, "curveGainPositive", "Response: gain, + side", c.gainPositive, 0.5, 1.5, 0.005,
       &RigWindow::setCurve},
      {&gainNegative_, "curveGainNegative", "Response: gain, - side", c.gainNegative, 0.5, 1.5, 0.005,
       &RigWindow::setCurve},
      {&offset_, "curveOffset", "Response: offset, % FS", c.offset, -10, 10, 0.05, &RigWindow::setCurve},
      {&hysteresis_, "cellHysteresis", "Cell: hysteresis, % FS", cell.hysteresis, -10, 10, 0.01, &RigWindow::setCell},
      {&repeatability_, "cellRepeatability", "Cell: repeatability, % FS", cell.repeatability, 0, 10, 0.01,
       &RigWindow::setCell},
      {&zeroDrift_, "cellZeroDrift", "Cell: zero drift, % FS/min", cell.zeroDrift, -10, 10, 0.001,
       &RigWindow::setCell}};
  for (const auto& part : parts) {
    auto* box = *part.box = new QDoubleSpinBox;
    box->setObjectName(QLatin1String(part.name));
    // Decimals and range have to be set before the value: with the box's default two decimals a
    // gain of 0.985 would be rounded, and with its default minimum of 0 a negative value would be
    // cut off.
    box->setDecimals(3);
    box->setRange(part.low, part.high);
    box->setSingleStep(part.step);
    box->setValue(part.value);
    // Has to follow setValue(): the handler reads all the boxes of its group, and those further
    // down the list do not exist yet.
    connect(box, &QDoubleSpinBox::valueChanged, this, part.changed);
    grid->addWidget(new QLabel(QLatin1String(part.caption)), row, 0);
    grid->addWidget(box, row, 1);
    ++row;
  }
  indication_ = new QLabel;
  indication_->setObjectName(QStringLiteral("indication"));
  grid->addWidget(new QLabel(QStringLiteral("Indicates")), row, 0);
  grid->addWidget(indication_, row, 1);
  // The empty row below takes up the spare height, so the rows above stay close together.
  grid->setRowStretch(row + 1, 1);
  return box;
}

QWidget* RigWindow::buildTable() {
  auto* box = new QGroupBox(QStringLiteral("Linearisation table"));
  auto* grid = new QGridLayout(box);
  for (int k = 0; k < 5; ++k) {
    auto* head = new QLabel(QStringLiteral("%1 %").arg(20 * (k + 1)));
    head->setAlignment(Qt::AlignCenter);
    grid->addWidget(head, 0, k + 1);
  }
  // Each row is five consecutive registers, the same layout that Transmitter::indicationAt()
  // reads: 43 to 47 hold the positive X points and 48 to 52 their Y values.
  const struct {
    int base;
    const char* caption;
  } rows[] = {{43, "Positive X  (43)"}, {48, "Positive Y  (48)"}, {53, "Negative X  (53)"}, {58, "Negative Y  (58)"}};
  int r = 1;
  for (const auto& row : rows) {
    grid->addWidget(new QLabel(QLatin1String(row.caption)), r, 0);
    for (int k = 0; k < 5; ++k) {
      auto* cell = new QLabel;
      cell->setObjectName(QStringLiteral("reg_%1").arg(row.base + k));
      cell->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      cell->setMinimumWidth(64);
      cell->setFrameShape(QFrame::StyledPanel);
      cell->setAutoFillBackground(true);
      grid->addWidget(cell, r, k + 1);
      cells_[row.base + k] = cell;
    }
    ++r;
  }
  grid->setRowStretch(r, 1);
  return box;
}

// Register 8 holds a count and register 6 its decimals: 15000 with 1 decimal is 1500. A count that
// is missing, no number or not positive, or decimals outside 0 to 9, give 1500, the transmitter's
// own fallback. The result is therefore above zero, and callers may divide by it.
double RigWindow::fullScale() const {
  bool ok = false;
  const qint64 count = regs_.value(8).toLongLong(&ok);
  const qint64 decimals = regs_.value(6).toLongLong();
  if (!ok || count <= 0 || decimals < 0 || decimals > 9) return 1500.0;
  return double(count) / std::pow(10.0, double(decimals));
}

void RigWindow::setCurve() {
  Curve c;
  // The whole curve is replaced below, so a stuck cell has to be carried over; otherwise changing
  // the bow would end that fault.
  c.stuck = sim_.curve().stuck;  // not the window's to change
  c.bow = bow_->value();
  c.gainPositive = gainPositive_->value();
  c.gainNegative = gainNegative_->value();
  c.offset = offset_->value();
  sim_.setCurve(c);
  refreshIndication();
}

void RigWindow::setCell() {
  // The values go by position and have to keep the order of Cell's fields. The zero label is
  // refreshed afterwards because the zero offset depends on the drift.
  sim_.setCell({hysteresis_->value(), repeatability_->value(), zeroDrift_->value()});
  refreshZero();
  refreshIndication();
}

void RigWindow::refreshIndication() {
  if (!indication_) return;  // not built yet
  const std::optional<double> shown = sim_.indication();
  const double fs = fullScale();
  // The error is taken against the flow that is set: an indication of 1503 at a flow of 1500 and a
  // full scale of 1500 shows 0.200 % FS. There is no indication when the table has a bad entry or
  // its X points do not rise.
  indication_->setText(shown && fs > 0 ? QStringLiteral("%1 (error %2 % FS)")
                                             .arg(QString::number(*shown, 'f', 3))
                                             .arg(QString::number(100.0 * (*shown - sim_.flow()) / fs, 'f', 3))
                                       : QStringLiteral("none: the table gives none"));
}

void RigWindow::setFlow(double flow) {
  sim_.setFlow(flow);
  refreshIndication();
  // Unblocked, the box and the slider would call setFlow() again with their own rounded values. At
  // a full scale of 1500 one slider step is 1.5, so a flow of 100 would land on step 67 and come
  // back as 100.5.
  const QSignalBlocker a(flow_);
  const QSignalBlocker b(slider_);
  flow_->setValue(flow);
  // Past 120 % the slider stays at its end, while the box goes on to twice the full scale.
  slider_->setValue(int(std::lround(flow / fullScale() * kSliderSteps)));
}

void RigWindow::onRegister(int reg, const QString& value) {
  // A negative number names no single register, so the whole copy is fetched again.
  if (reg < 0) {
    refreshAll();
    return;
  }
  // Stored before anything is redrawn, since the texts and the full scale are worked out from
  // regs_.
  regs_[reg] = value;
  // Scaled values of other rows may follow from this one (03, 06, 10, 40).
  for (auto it = cells_.begin(); it != cells_.end(); ++it)
    if (it.key() != reg) showRegister(it.key(), false);
  showRegister(reg, true);
  // These four make up the scale line: decimals, low, high and unit. The indication below is
  // refreshed for every register, as the table entries affect it too.
  if (reg == 6 || reg == 7 || reg == 8 || reg == 10) refreshScale();
  refreshIndication();
}

void RigWindow::refreshAll() {
  regs_ = sim_.registers();
  for (auto it = cells_.begin(); it != cells_.end(); ++it) showRegister(it.key(), false);
  refreshScale();
  refreshZero();
  refreshIndication();
}

void RigWindow::showRegister(int reg, bool highlight) {
  QLabel* cell = cells_.value(reg);
  // Registers without a label in the window are passed over, so callers need not check first.
  if (!cell) return;
  const QString v = regs_.value(reg);
  QString text = v;
  bool ok = false;
  const qint64 n = v.toLongLong(&ok);
  if (reg == 3) text = QStringLiteral("%1 (%2)").arg(v, pressureUnitName(int(n)));
  if (reg == 10) text = QStringLiteral("%1 (%2)").arg(v, flowUnitName(int(n)));
  // The gain is held in ten-thousandths: 12500 shows as ×1.2500.
  if (reg == 30 && ok) text = QStringLiteral("%1 (×%2)").arg(v, QString::number(double(n) / 10000.0, 'f', 4));
  if (reg == 40 && ok) text = QStringLiteral("%1 (0x%2)").arg(v, QString::number(n, 16));
  if ((reg == 4 || reg == 5) && ok) {
    // DP counts in the unit of 03 with the decimals that 40 holds for it.
    const int unit = regs_.value(3).toInt();
    const qint64 packed = regs_.value(40).toLongLong();
    // Register 40 packs four bits per pressure unit, with unit 0 in the lowest. If it holds 786
    // (0x312) and the unit is 1, then (786 >> 4) & 15 = 1 decimal, and a DP count of 250 shows as
    // 25 KPa.
    const int decimals = unit >= 0 && unit <= 6 ? int((packed >> (4 * unit)) & 15) : 0;
    text = QStringLiteral("%1 (%2 %3)").arg(v, plain(double(n) / std::pow(10.0, decimals)), pressureUnitName(unit));
  }
  if ((reg == 7 || reg == 8) && ok) {
    const qint64 decimals = regs_.value(6).toLongLong();
    // A count of 15000 with 1 decimal and unit 9 shows as 15000 (1500 mph). Decimals outside 0 to
    // 9 leave the count unscaled.
    const double scaled = double(n) / std::pow(10.0, decimals >= 0 && decimals <= 9 ? double(decimals) : 0.0);
    text = QStringLiteral("%1 (%2 %3)").arg(v, plain(scaled), flowUnitName(regs_.value(10).toInt()));
  }
  cell->setText(text);
  if (highlight) {
    cell->setStyleSheet(QStringLiteral("background: #ffe680; font-weight: bold"));
    // The label is the timer's context object, so if it is destroyed first the call is dropped and
    // does not touch a dead pointer.
    QTimer::singleShot(kHighlightMs, cell, [cell] { cell->setStyleSheet(QString()); });
  }
}

void RigWindow::refreshScale() {
  const double high = fullScale();
  bool ok = false;
  const qint64 decimals = regs_.value(6).toLongLong(&ok);
  const double low = double(regs_.value(7).toLongLong()) /
                     std::pow(10.0, ok && decimals >= 0 && decimals <= 9 ? double(decimals) : 0.0);
  const QString unit = flowUnitName(regs_.value(10).toInt());
  // The label is rich text, so the unit is escaped: some unit names contain a quotation mark. All
  // three arguments go in at once, so a unit of "%" is not read as a place marker.
  scale_->setText(QStringLiteral("Full scale (display high): <b>%1 %3</b> &nbsp; display low: %2 %3")
                      .arg(plain(high), plain(low), unit.toHtmlEscaped()));
  // A smaller range can cut the box's value, and the signal from that would change the simulator's
  // flow. It stays blocked, and setFlow() then shows the flow that really holds.
  const QSignalBlocker a(flow_);
  flow_->setRange(-2.0 * high, 2.0 * high);
  flow_->setSuffix(QStringLiteral(" ") + unit);
  // The flow keeps its value but the slider has to move: 750 is step 500 at a full scale of 1500
  // and step 1000 at 750.
  setFlow(sim_.flow());
}

// Rebuilds the whole text from the simulator's present state, so it serves both signals and needs
// none of their arguments.
void RigWindow::refreshPorts() {
  QStringList lines;
  for (Instr instr : {Instr::Transmitter, Instr::Meter}) {
    const QString name =
        instr == Instr::Transmitter ? QStringLiteral("VKR7K4 transmitter") : QStringLiteral("VKR9M2 meter");
    if (!sim_.isPlugged(instr)) {
      lines << QStringLiteral("%1: unplugged").arg(name);
      continue;
    }
    const QString host = sim_.hostPath(instr);
    const QString device = sim_.path(instr);
    // When the host path and the device path are the same, the path is shown once; otherwise the
    // text reads link -> device.
    lines << QStringLiteral("%1: %2%3 (program %4)")
                 .arg(name, host, host == device ? QString() : QStringLiteral(" -> ") + device,
                      sim_.hostPresent(instr) ? QStringLiteral("connected") : QStringLiteral("not connected"));
  }
  ports_->setText(lines.join(u'\n'));
}

void RigWindow::refreshTrueFlow() {
  trueFlow_->setText(QStringLiteral("True flow now: %1").arg(QString::number(sim_.rig().trueFlow(), 'f', 3)));
}

void RigWindow::refreshZero() {
  const double z = sim_.zeroOffset();
  // The exact comparison works because zeroing stores 0.0 itself; any creep added since then shows
  // as bits again.
  zero_->setText(z == 0 ? QStringLiteral("0 bits (zeroed)")
                        : QStringLiteral("%1 bits (ZERO 7K4 clears it)").arg(plain(z)));
}

void RigWindow::onReceived(Instr instr, const QByteArray& bytes, qint64) {
  if (instr == Instr::Meter) {
    // Each T byte counts as one request, so it does not matter how the bytes are split between
    // calls.
    meterRequests_ += int(bytes.count('T'));
    meterCount_->setText(QStringLiteral("9M2 readings: %1").arg(meterRequests_));
    return;
  }
  for (char c : bytes) {
    if (c == '\n') continue;
    if (c != '\r') {
      // A command may arrive in pieces, so txLine_ lasts from call to call until a CR. Only its
      // first 80 characters are kept, which bounds both the buffer and the label.
      if (txLine_.size() < 80) txLine_.append(c);
      continue;
    }
    lastCommand_->setText(QStringLiteral("Last 7K4 command: %1").arg(escapeBytes(txLine_)));
    txLine_.clear();
  }
}

}  // namespace sim
