#pragma once
// "Lab…", "Reference…", "Conditions…" and "Approve…" on the Calibration
// Record tab: what a certificate states beside the measurements. The lab's
// settings (group "Lab") and each reference meter's data (group
// "References", a subgroup per serial) are kept in the per-user settings;
// what applies to the session goes into its record: the lab's settings and
// the data of the reference typed on the tab, as they stand while it runs,
// and the conditions typed for it. A review or approval is recorded with
// who, when and what it means; with a lab database, after the signer's own
// login to it succeeded, and with the role it let in ("not authenticated"
// without one). Where the lab asks for a second person an approval by the
// technician is refused: with a lab database, by the role this rig's
// record goes there as; without one, by the name typed. The dialogs are hooks, so that a test can
// answer them.

#include <QObject>
#include <functional>
#include <optional>

#include "record/store/CalibrationContext.h"
#include "window/dialogs/DetailDialogs.h"

namespace common {
class ISettingsStore;
}  // namespace common
class QPushButton;

namespace window {

class RecordTab;

class CalibrationDetails : public QObject {
  Q_OBJECT
 public:
  using Tell = std::function<void(const QString& text, const QString& title)>;
  struct Dialogs {
    std::function<std::optional<record::store::LabSettings>(const record::store::LabSettings&)> editLab;
    std::function<std::optional<ReferenceEntry>(const ReferenceEntry&)> editReference;
    std::function<std::optional<record::store::Conditions>(const record::store::Conditions&)> editConditions;
    std::function<std::optional<ApprovalEntry>(const record::store::Approval& proposed, const QString& technician,
                                               bool withLogin)>
        approve;
  };

  CalibrationDetails(RecordTab* tab, common::ISettingsStore* settings, Tell tell, std::function<bool()> busy = {},
                     Dialogs dialogs = {});
  void setDialogs(Dialogs dialogs);

  // The lab's settings and a reference's data as kept in the settings.
  record::store::LabSettings labSettings() const;
  ReferenceEntry referenceEntry(const QString& serial) const;

  void editLab();
  void editReference();
  void editConditions();
  void approve();
  // The selected point's uncertainty budget, in a window of its own.
  QWidget* openBudget();

 private:
  // The lab's settings and the typed reference's data into the session
  // the tab follows (when it follows one).
  void pushToSession();
  QString get(const QString& section, const QString& key) const;

  RecordTab* tab_;
  common::ISettingsStore* settings_;
  Tell tell_;
  std::function<bool()> busy_;
  Dialogs dialogs_;
  QPushButton* lab_;
  QPushButton* reference_;
  QPushButton* conditions_;
  QPushButton* approve_;
  QPushButton* budget_;
  QString pushedSerial_;
};

}  // namespace window
