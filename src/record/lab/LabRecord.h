#pragma once
// The lab database beside a recording session: reads which one is chosen,
// sends the session's rows after the local store has them (at start and at
// the end of every operation), and says what is going on in words for the
// Record tab. Its messages to the operator wait until no operation runs,
// as the recorder's own do: an operation never waits on the operator
// because of the network.

#include <QObject>
#include <memory>

#include "record/lab/LabSync.h"
#include "record/store/Recorder.h"

namespace record::lab {

class LabRecord : public QObject {
  Q_OBJECT
 public:
  // uri: the chosen URI (chosenLabUri), "" for none. Starts at once when
  // the recorder is recording.
  LabRecord(store::Recorder& recorder, const QString& uri, store::Recorder::Notifier notifier,
            LabSync::Options options = LabSync::Options{});
  ~LabRecord() override;

  // A lab database is chosen and its URI is usable.
  bool active() const { return sync_ != nullptr; }
  // Which store is in use, e.g. "This computer only: /home/jo/.local/..."
  // or "Lab database postgresql://calib@labserver/flowlab, and this computer".
  QString storeText() const;
  // How many rows wait and why; "" when no lab database is in use.
  QString statusText() const;
  // The store in use and the rows waiting in one short line, e.g. "Lab
  // database postgresql://calib@labserver/flowlab: 12 rows waiting (the
  // server cannot be reached)."; the two above say it in full.
  QString summaryText() const;
  // Why rows cannot go now, or why the chosen URI is not used; "" when
  // nothing is wrong.
  QString problemText() const;
  LabSync* sync() const { return sync_.get(); }

 signals:
  void changed();

 private:
  void tell(const QString& text);
  void flush();
  bool operationRunning() const;
  QString stateText(const LabStatus& status) const;
  QString asideText(const LabStatus& status) const;

  store::Recorder& recorder_;
  store::Recorder::Notifier notifier_;
  std::unique_ptr<LabSync> sync_;
  QString refused_;  // why a chosen URI is not used
  QStringList pending_;
};

}  // namespace record::lab
