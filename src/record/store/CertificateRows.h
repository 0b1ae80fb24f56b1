#pragma once
// The store's certificate numbers and what was issued under them (table
// certificates), and the one transaction that issues a number with its
// certificate. None is deferred: each runs on the connection at once. Its
// errors in lastError() are the database's own words.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>
#include <set>
#include <vector>

namespace record::store {

class StoreConnection;

class CertificateRows {
 public:
  explicit CertificateRows(StoreConnection& connection) : connection_(connection) {}

  struct Row {
    QString number;
    QString sessionUid;
    QDateTime issued;  // UTC
    QString content;
    QString replaces;  // "" for none
  };
  // How many numbers begin with `prefix`; none when it cannot be counted.
  std::optional<int> countWithPrefix(const QString& prefix) const;
  bool holds(const QString& number) const;
  // False when refused (a number taken already, a failed write).
  bool add(const QString& number, const QString& sessionUid, const QDateTime& issued);
  bool setContent(const QString& number, const QString& content, const QString& replaces);
  // The certificate's DCC (XML), kept with its number.
  bool setDcc(const QString& number, const QByteArray& xml);
  std::optional<QByteArray> dcc(const QString& number) const;
  // The session's certificates, oldest first.
  std::vector<Row> ofSession(const QString& sessionUid) const;
  std::optional<Row> find(const QString& number) const;

  // Several writes that stand or fall together (a certificate number and
  // the certificate that bears it), linked into the chain at the commit.
  // False with lastError() (the database's own words).
  bool beginTransaction();
  bool commitTransaction();
  void rollbackTransaction();
  QString lastError() const;

 private:
  StoreConnection& connection_;
  std::set<QString> toSeal_;  // sessions whose rows the open transaction wrote: linked at its commit
};

}  // namespace record::store
