#pragma once
// The lab database beside a recording session: reads which one is chosen,
// sends the session's rows after the local store has them (at start and at
// the end of every operation), and says what is going on as data (the
// window words it). Its messages to the operator wait, with the recorder's own,
// until no operation runs (Recorder::tellWhenIdle).

#include <QObject>
#include <functional>
#include <memory>

#include "record/lab/EarlierSessions.h"
#include "record/lab/LabSync.h"
#include "record/store/Recorder.h"

namespace record::lab {

// How the sessions recorded before a lab database was set are settled at
// the first start with one (EarlierSessions.h): the setting's choice and,
// for Ask, the question to the operator, given how many sessions and the
// database as shown (true: send them). Without a question they go.
struct EarlierPolicy {
  EarlierChoice choice = EarlierChoice::Send;
  std::function<bool(int sessions, const QString& target)> ask;
};

class LabRecord : public QObject {
  Q_OBJECT
 public:
  // uri: the chosen URI (chosenLabUri), "" for none. Starts at once when
  // the recorder is recording, the earlier sessions settled first.
  LabRecord(store::Recorder& recorder, const QString& uri, store::Recorder::Notifier notifier,
            LabSync::Options options = LabSync::Options{}, EarlierPolicy earlier = EarlierPolicy{});
  ~LabRecord() override;

  // A lab database is chosen and its URI is usable.
  bool active() const { return sync_ != nullptr; }
  // What goes on, as data; the window says it in words.
  struct Status {
    QString localPath;   // this computer's record
    QString refused;     // why a chosen URI is not used; "" when it is, or none was chosen
    bool active = false;  // a lab database is in use: the two below say how it goes
    QString target;      // its URI as shown (never a password)
    LabStatus sync;
  };
  Status status() const;
  // The sessions the lab database holds of a serial, answered by
  // historyReady; nothing is asked without a lab database.
  void requestHistory(const QString& serial);
  LabSync* sync() const { return sync_.get(); }

 signals:
  void changed();
  void historyReady(const QString& serial, const std::vector<record::store::SessionSummary>& sessions, bool ok);

 private:
  void tell(const QString& text);
  // False when the answer could not be kept: nothing is sent then.
  bool settleEarlier(const LabTarget& target, const EarlierPolicy& earlier);

  store::Recorder& recorder_;
  store::Recorder::Notifier notifier_;
  std::unique_ptr<LabSync> sync_;
  QString refused_;  // why a chosen URI is not used
};

}  // namespace record::lab
