#pragma once
// Every setting the program keeps in the per-user store, named here and
// nowhere else: the application they are kept under, each group and each
// key. These texts are where earlier runs left the operator's data, so they
// never change; the formats of the values are the users' (said beside each).

#include <QString>

#include "common/AppInfo.h"

namespace common::keys {

// Every setting is kept under the program's title.
inline const QString& kApplication = kApplicationTitle;

// The four choices of the first tabs' lists.
namespace startup {
inline const QString kGroup = QStringLiteral("Startup");
// Port numbers, "1".."8" (the list's row + 1).
inline const QString kComm7K4 = QStringLiteral("COMM7K4");
inline const QString kComm9M2 = QStringLiteral("COMM9M2");
// Rows of the lists, "0".."19" and "0".."49".
inline const QString kFlowTol = QStringLiteral("FLOWTOL");
inline const QString kAverages = QStringLiteral("AVER7K4");
}  // namespace startup

// The device of COMn, read only: the operator's own mapping ("/dev/ttyUSB0").
namespace ports {
inline const QString kGroup = QStringLiteral("Ports");
inline QString comPort(int n) { return QStringLiteral("COM%1").arg(n); }
}  // namespace ports

// The record's reference meter as last typed, and the record's database.
namespace record {
inline const QString kGroup = QStringLiteral("Record");
inline const QString kMeterSerial = QStringLiteral("MeterSerial");
inline const QString kMeterDue = QStringLiteral("MeterDue");  // yyyy-MM-dd, "" for none
inline const QString kDatabase = QStringLiteral("Database");  // a PostgreSQL URI, "" for none
// The sessions recorded before the database was set, at the first start
// with it: "ask" (the default), "yes" (send them) or "no" (keep them here).
inline const QString kSendEarlier = QStringLiteral("SendEarlierSessions");
}  // namespace record

// The permissible error chosen on the Verify tab, as its list shows it.
namespace verify {
inline const QString kGroup = QStringLiteral("Verify");
inline const QString kPermissible = QStringLiteral("PERMISSIBLE");
}  // namespace verify

// How a point's readings are taken.
namespace readings {
inline const QString kGroup = QStringLiteral("Readings");
// "1" on, "0" off (the default).
inline const QString kBothAtOnce = QStringLiteral("BothAtOnce");
inline const QString kWaitSteady = QStringLiteral("WaitSteady");
inline const QString kSteadyGate = QStringLiteral("SteadyGate");
// Seconds: the observation time M (5) and the time-out (120).
inline const QString kObservation = QStringLiteral("SteadySeconds");
inline const QString kTimeout = QStringLiteral("SteadyTimeout");
// Fractions of the point's window width: the standard deviation's and the
// drift's limits (0.1 each); kept only in the settings.
inline const QString kSdLimit = QStringLiteral("SteadySdLimit");
inline const QString kDriftLimit = QStringLiteral("SteadyDriftLimit");
// "1" on, "0" off; the target U in % of full scale (0.1).
inline const QString kTarget = QStringLiteral("TargetU");
inline const QString kTargetFs = QStringLiteral("TargetUFs");
}  // namespace readings

// The lab's own requirement IDs in the qualification's matrix: a key per
// check ID, its value the IDs that check covers, separated by commas or
// blanks ("OQ-05=URS-12, URS-14"). Read only.
namespace qualification {
inline const QString kGroup = QStringLiteral("Qualification");
}  // namespace qualification

// The laboratory, as it provisions it.
namespace lab {
inline const QString kGroup = QStringLiteral("Lab");
inline const QString kName = QStringLiteral("Name");
inline const QString kAddress = QStringLiteral("Address");
inline const QString kProcedure = QStringLiteral("Procedure");
inline const QString kRevision = QStringLiteral("ProcedureRevision");
inline const QString kRule = QStringLiteral("DecisionRule");
inline const QString kSecondPerson = QStringLiteral("SecondPersonApproval");  // "true" or "false"
inline const QString kCountry = QStringLiteral("Country");  // ISO 3166-1 alpha-2: "GB"
// The Unix group that may read what is exported (certificates, DCCs, CSV
// tables, traffic): a new export is 0640 and that group's; "" (the
// default) for the owner alone. Read only.
inline const QString kExportGroup = QStringLiteral("ExportGroup");
}  // namespace lab

// Each reference meter's own calibration, a subgroup per serial. Numbers
// with "." as the decimal point, dates yyyy-MM-dd. Due is the reference's
// due date, which the record keeps with the identity.
namespace references {
inline const QString kGroup = QStringLiteral("References");
inline QString group(const QString& serial) { return kGroup + u'/' + serial.trimmed(); }
inline const QString kCertificate = QStringLiteral("Certificate");
inline const QString kCalibrated = QStringLiteral("Calibrated");
inline const QString kDue = QStringLiteral("Due");
inline const QString kPercent = QStringLiteral("UncertaintyPercentOfReading");
inline const QString kOffset = QStringLiteral("UncertaintyOffset");
inline const QString kK = QStringLiteral("CoverageFactor");
inline const QString kDrift = QStringLiteral("DriftPercentPerYear");
}  // namespace references

}  // namespace common::keys
