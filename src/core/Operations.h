#pragma once
// The five operations of the station, Restore, and ABORT. Each runs to its end
// before it returns, waiting on the wire in the event loop (the window goes
// on handling events meanwhile); one clicked while another runs is refused.

#include "core/Journal.h"

namespace core {

class Station;

// What a read of the settings covers. A full read (Get 7K4 Settings) also
// reads the range model (register 32), fills the preset's inputs with what
// it read and uncovers the Match Flow tab; a partial read (the refresh after
// a preset or a restore) leaves those as the operator set them.
enum class SettingsRead { Full, Partial };

// Get 7K4 Settings: the configuration registers and the linearisation table
// (core/ReadSettings.cpp).
void ReadSettings(Station& station, SettingsRead what = SettingsRead::Full);
// The same sequence without the one-operation guard, for the refreshes;
// returns how it ended.
journal::Outcome ReadSettingsSteps(Station& station, SettingsRead what);
// PRESET 7K4: the range model, the display scaling and a gain of 1
// (core/Preset.cpp).
void Preset(Station& station);
// Reset Linear Table: the default table (core/ResetLinearTable.cpp).
void ResetLinearTable(Station& station);
// How far the progress of each of these three counts: the last step its
// plan shows (the 7K4 Settings tab's bars).
extern const int kReadSettingsSteps;
extern const int kPresetSteps;
extern const int kResetTableSteps;
// ZERO 7K4 (core/Zero.cpp).
void Zero(Station& station);
// SET of match row `row`, 0..9 (core/PointMatch.cpp).
void MatchPoint(Station& station, int row);
// VERIFY of row `row`, 0..9, or the zero (comms::tx::LinearTable::kZeroRow): the point's readings,
// nothing written (core/PointVerify.cpp). As a step of a series, `step`
// says which and `lead` heads the prompt. True when its readings completed.
bool VerifyPoint(Station& station, int row, const std::optional<journal::SeriesStep>& step = std::nullopt,
                 const QString& lead = QString());
// A verification series (core/SeriesPlan.h, core/VerifySeries.cpp).
struct SeriesPlan;
void VerifySeries(Station& station, const SeriesPlan& plan);
// Restore: see core/Restore.h.
// ABORT: the running match ends after its current reading.
void Abort(Station& station);

}  // namespace core
