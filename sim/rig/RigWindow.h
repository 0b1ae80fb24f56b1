#pragma once
// The flow rig: the operator sets the flow the program's "SET FLOW" prompt
// asks for, in the transmitter's display units, and watches what the
// program writes into the transmitter.

#include <QMap>
#include <QWidget>

#include "sim/core/Instrument.h"

class QDoubleSpinBox;
class QLabel;
class QSlider;

namespace sim {

class Simulator;

class RigWindow : public QWidget {
  Q_OBJECT
 public:
  explicit RigWindow(Simulator& sim, QWidget* parent = nullptr);

 private:
  QWidget* buildPorts();
  QWidget* buildFlow();
  QWidget* buildSettings();
  QWidget* buildTable();
  void setFlow(double flow);
  void onRegister(int reg, const QString& value);
  void refreshAll();
  void refreshScale();
  void refreshPorts();
  void refreshZero();
  // What the transmitter indicates at the rig's flow, and its true error.
  void refreshIndication();
  void setCurve();
  void setCell();
  void refreshTrueFlow();
  void showRegister(int reg, bool highlight);
  void onReceived(Instr instr, const QByteArray& bytes, qint64 usec);
  double fullScale() const;

  Simulator& sim_;
  QMap<int, QString> regs_;
  QMap<int, QLabel*> cells_;  // register -> the label that shows it
  QDoubleSpinBox* flow_ = nullptr;
  QSlider* slider_ = nullptr;
  QDoubleSpinBox* noise_ = nullptr;
  QDoubleSpinBox* settle_ = nullptr;
  QDoubleSpinBox* drift_ = nullptr;
  QLabel* trueFlow_ = nullptr;
  QLabel* scale_ = nullptr;
  QLabel* ports_ = nullptr;
  QLabel* zero_ = nullptr;
  QDoubleSpinBox* bow_ = nullptr;
  QDoubleSpinBox* gainPositive_ = nullptr;
  QDoubleSpinBox* gainNegative_ = nullptr;
  QDoubleSpinBox* offset_ = nullptr;
  QDoubleSpinBox* hysteresis_ = nullptr;
  QDoubleSpinBox* repeatability_ = nullptr;
  QDoubleSpinBox* zeroDrift_ = nullptr;
  QLabel* indication_ = nullptr;
  QLabel* lastCommand_ = nullptr;
  QLabel* meterCount_ = nullptr;
  QByteArray txLine_;
  int meterRequests_ = 0;
};

}  // namespace sim
