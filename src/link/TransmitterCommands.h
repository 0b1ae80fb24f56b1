#pragma once
// The transmitter's command texts, register map and reply decoding. Every
// register number the operations use is named here (the table's in
// link/LinearTable.h) and nowhere else.

#include <QString>
#include <optional>

namespace comms::tx {

// Registers.
inline constexpr int kRegPresetFlagA = 2;        // set to 1 by the preset
inline constexpr int kRegPressureUnit = 3;       // u, index into strDPUnits
inline constexpr int kRegDpLow = 4;              // DP count
inline constexpr int kRegDpHigh = 5;             // DP count, the model's range
inline constexpr int kRegDisplayDecimals = 6;    // p, 0..4
inline constexpr int kRegDisplayLow = 7;         // display count
inline constexpr int kRegDisplayHigh = 8;        // display count, full-scale flow
inline constexpr int kRegDisplayUnit = 10;       // index into strFlowUnits
inline constexpr int kRegGain = 30;              // gain x 10000
inline constexpr int kRegRangeConstants = 32;    // eleven integers, first = range
inline constexpr int kRegPressureDecimals = 40;  // seven 4-bit fields
inline constexpr int kRegPresetFlagB = 42;       // set to 1 by the preset

// The linearisation table's registers, 43..62: link/LinearTable.h.

// A register number as the commands write it: two digits ("03", "43").
QString RegisterNumber(int reg);

// Command texts, each ending in one CR.
QString ReadCommand(int reg);                         // "!VE 03\r"
QString WriteCommand(int reg, const QString& value);  // "!SE 07 0\r"
QString DefaultTableWrite(int reg, int value);        // "!SE 43  5000\r" (two blanks)
QString SaveCommand();                                // "!SU\r"
QString CommitCommand();                              // "!SC\r"
QString MeasureCommand();                             // "!M\r"
QString ZeroCommand();                                // "!Z\r"
// The text the transmitter echoes for a successful zero.
inline const QString kZeroEcho = QStringLiteral("!Z");

// Reply decoding: the value line of each register, converted as the
// transmitter's register map requires. nullopt is a value the conversion
// rejects (no number where one is required, or beyond the integer width).
double DecodeGain(const QString& line);                            // 30: value / 10000
std::optional<qint16> DecodeIndex(const QString& line);            // 03, 10: rounded into 16 bits
std::optional<qint32> DecodePackedDecimals(const QString& line);   // 40: rounded into 32 bits
std::optional<double> DecodeDpCount(const QString& line);          // 04, 05: strict
std::optional<qint16> DecodeDisplayDecimals(const QString& line);  // 06: strict, 16 bits
double DecodeDisplayCount(const QString& line);                    // 07, 08
double DecodeRangeCount(const QString& line);                      // 32: the leading number of the list
std::optional<double> DecodeTableValue(const QString& line);       // 43..62: strict, floored

// count / 10^decimals in double precision (DP and display scaling).
double Scaled(double count, int decimals);

// Pressure decimals d of unit u (0..6) from register 40: field u, bits 4u
// to 4u+3, computed in 32-bit range.
int PressureDecimals(qint32 register40, int unit);

// X bits of a "!M" reply line: characters 15..20 (1-based), which must be
// wholly an integer apart from blanks around it. nullopt for a line that
// holds a control character (a stray line feed shifts the columns) or whose
// field is anything else, a short or empty one included: such a reading is
// corrupt, not zero.
std::optional<double> MeasuredXBits(const QString& replyLine);

// A reply as an operator can read it in a message: bytes that are not
// printable (NUL, DEL, above 0x7E, a stray line feed) by their code, and a
// reply of more than 40 characters cut short with its length.
QString ReadableReply(const QString& received);

}  // namespace comms::tx
