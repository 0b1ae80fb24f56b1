#pragma once
// The impact of a reference meter found out of tolerance, in a window of
// its own (record/report/Impact.h): the meter, the date of its last good
// calibration and the as-found correction of its new certificate typed in,
// every verified point of this computer's sessions that used it since then
// in a table, as recorded and as corrected, the decisions that change
// marked; the same as a PDF or CSV report. Nothing recorded changes. (The
// lab database's sessions too: the verb --impact.)

#include <QWidget>
#include <functional>
#include <vector>

#include "record/report/Impact.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace window {

class ImpactWindow : public QWidget {
  Q_OBJECT
 public:
  // The sessions to look through, read when the impact is shown.
  using Sessions = std::function<std::vector<record::report::ImpactSession>()>;
  // Where to save the report ("" : not saved).
  using ChoosePath = std::function<QString(QWidget* parent)>;
  explicit ImpactWindow(Sessions sessions, QWidget* parent = nullptr);
  void setChoosePath(ChoosePath choose) { choose_ = std::move(choose); }
  // The meter and its calibration date to start from.
  void setMeter(const QString& serial, const std::optional<QDate>& calibrated);

  enum Column { Session, Day, Transmitter, Certificates, Point, Stage, Error, Expanded, Decision, Columns };

  // Reads the fields and fills the table; false (said in lblImpact) when a
  // field is not a date or a number.
  bool showImpact();

 private:
  void save();

  QLineEdit* txtMeter = nullptr;
  QLineEdit* txtSince = nullptr;
  QLineEdit* txtPercent = nullptr;
  QLineEdit* txtOffset = nullptr;
  QPushButton* btnShow = nullptr;
  QPushButton* btnSave = nullptr;
  QLabel* lblImpact = nullptr;  // what was found, or what is wrong with the fields
  QTableWidget* tblImpact = nullptr;

  Sessions sessions_;
  ChoosePath choose_;
  std::vector<record::report::ImpactSession> held_;  // what impact_ points into
  std::optional<record::report::Impact> impact_;
};

}  // namespace window
