#pragma once
// Drift between calibrations in the record's window: each line of its
// list of earlier sessions gets the X bits that session's accepted runs
// wrote, point by point, and a tooltip with one point a line.

#include <QObject>

namespace window {

class RecordTab;

class HistoryXBits : public QObject {
  Q_OBJECT
 public:
  explicit HistoryXBits(RecordTab* tab);

 private:
  void amend();

  RecordTab* tab_;
};

}  // namespace window
