#pragma once
// "Restore…": the operator chooses a recorded snapshot of the transmitter
// and sees, register by register, what stands in the transmitter beside
// what the record holds. The same dialog confirms the write once the
// transmitter's present values have been read.

#include <QDialog>
#include <QList>
#include <vector>

#include "core/Restore.h"
#include "record/store/SessionRecord.h"

class QDialogButtonBox;
class QLabel;
class QListWidget;
class QTableWidget;

namespace record::store {
class RecordStore;
}

namespace window {

// A snapshot the operator can go back to, with its caption.
struct RestoreChoice {
  QString caption;
  core::journal::TransmitterSnapshot snapshot;
};

// This session's as-found and each copy held before a write, newest first;
// then the as-found and as-left of the earlier sessions of the same serial
// (from `store`, when given).
std::vector<RestoreChoice> RestoreChoices(const record::store::SessionRecord& session,
                                          const record::store::RecordStore* store);

class RestoreDialog : public QDialog {
  Q_OBJECT
 public:
  // Choosing: the list of choices, compared with what the program knows
  // the transmitter to hold (`known`).
  RestoreDialog(std::vector<RestoreChoice> choices, const core::journal::TransmitterSnapshot& known,
                QWidget* parent = nullptr);
  // Confirming: the lines of a restore, the present values just read.
  explicit RestoreDialog(const QList<core::RestoreLine>& lines, QWidget* parent = nullptr);

  // The chosen snapshot (choosing), or nullptr.
  const RestoreChoice* chosen() const;
  void choose(int row);

  enum Column { Register, Present, Recorded, Columns };

 private:
  QListWidget* lstSnapshots = nullptr;  // choosing only
  QTableWidget* tblCompare = nullptr;   // Register | VKR7K4 now | Recorded
  QLabel* lblSummary = nullptr;
  QDialogButtonBox* buttons = nullptr;

  void build(const QString& buttonText);
  void showLines(const QList<core::RestoreLine>& lines, bool presentRead);

  std::vector<RestoreChoice> choices_;
  core::journal::TransmitterSnapshot known_;
};

}  // namespace window
