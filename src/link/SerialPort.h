#pragma once
// One serial port, used by polling, with the properties the operations rely
// on. Every setter reports failure by returning false; errorString() then
// says why in words an operator understands.
//
// Names: this interface's properties (CommPort, Settings, InputLen,
// RThreshold, PortOpen, Output, Input) and the window's handler surface in
// FrmMain (Form_Load, the *_Click handlers, MsgBox, the list handlers) keep
// the capitalised and underscored names these controls are known by, as do
// GetCommsReading and InitLookupTables. Everything else has plain Qt-style
// names.

#include <QObject>
#include <QString>
#include <optional>

namespace comms {

class ISerialPort : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~ISerialPort() override = default;

  // COMn; takes effect at the next open. Fails while open or outside 1..255.
  virtual bool setCommPort(int n) = 0;
  virtual int CommPort() const = 0;

  // Line format as "baud,parity,data,stop", for example "2400,N,8,1".
  virtual bool setSettings(const QString& settings) = 0;
  // Most characters one Input() hands out (1 here: one character a read).
  virtual bool setInputLen(int n) = 0;
  // 0: no receive notification is wanted by the operations.
  virtual bool setRThreshold(int n) = 0;

  virtual bool setPortOpen(bool open) = 0;
  virtual bool PortOpen() const = 0;

  // Queue the text for sending as 8-bit characters (Latin-1).
  virtual bool setOutput(const QString& text) = 0;
  // The next received characters not yet handed out (at most InputLen),
  // "" when none is waiting; nullopt when the port cannot be read.
  virtual std::optional<QString> Input() = 0;

  // Characters received and not yet handed out; lets a waiter sleep only
  // when there is nothing to take.
  virtual qint64 charactersWaiting() const = 0;

  virtual QString errorString() const = 0;

  // The transaction that GetCommsReading runs on this port: it begins
  // before the command goes out and ends when it returns, after `linesDone`
  // complete lines (timedOut: the next line did not complete in time).
  // Nothing by default; a port that keeps a log of its traffic marks them.
  virtual void transactionBegins(qint16 lineCount) { (void)lineCount; }
  virtual void transactionEnds(int linesDone, bool timedOut) { (void)linesDone, (void)timedOut; }
  // Takes off what waits on the line and throws it away (an instrument
  // babbled); returns how many characters went. A port that keeps a log
  // marks it as discarded there.
  // Takes into the port's own buffer what the system has received and not
  // yet handed over (between two passes of the event loop).
  virtual void gatherArrived() {}
  virtual qint64 discardWaiting() {
    // What waits now, and no more: a line that still babbles cannot hold
    // the operation here.
    gatherArrived();
    qint64 gone = 0;
    for (qint64 left = charactersWaiting(); left > 0;) {
      const std::optional<QString> got = Input();
      if (!got || got->isEmpty()) break;
      gone += got->size();
      left -= got->size();
    }
    return gone;
  }

  // The device COMn was opened on at the last open ("" when unknown), for
  // the record.
  virtual QString devicePath() const { return QString(); }

  // True while the port is closed because its device went away (a pulled
  // USB adapter, a cable) and was not closed or opened since: setPortOpen(true)
  // may bring it back once the device is there again.
  virtual bool deviceLost() const { return false; }

 signals:
  // Emitted when characters arrive (and when the port closes under us), so a
  // waiter can wake without polling.
  void inputArrived();
};

}  // namespace comms
