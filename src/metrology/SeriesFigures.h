#pragma once
// The figures of a verification series at one point, after the calibration
// guidelines for pressure and differential-pressure instruments (DKD-R 6-1,
// EURAMET cg-17): the point is verified several times, approached from below
// (on the way up) and from above (on the way down), in one or more series,
// and the zero is verified before the first point and after the last. Each
// verification gives one mean error (indicated - reference, % of full
// scale); from them:
//
//   up            mean of the errors approached from below
//   down          mean of the errors approached from above
//   hysteresis    down - up (both needed)
//   repeatability the largest spread (greatest - least) of the errors of
//                 one approach, across the series (two of one approach needed)
//   mean error    (up + down) / 2, the middle of the loop; the one approach's
//                 mean where there is only one
//   zero          the zero's error before the first point and after the
//                 last; its drift, after - before
//
// Pure arithmetic on the errors; where they come from is the record's.

#include <optional>
#include <vector>

namespace metrology {

enum class Approach { FromBelow, FromAbove };

// One verification of the point in the series: its approach and its mean
// error in % of full scale.
struct SeriesError {
  Approach approach = Approach::FromBelow;
  double errorFs = 0;
};

struct SeriesPointFigures {
  int upCount = 0;
  int downCount = 0;
  std::optional<double> up;
  std::optional<double> down;
  std::optional<double> hysteresis;
  std::optional<double> repeatability;
  std::optional<double> meanError;  // none without any error
};

SeriesPointFigures seriesPointFigures(const std::vector<SeriesError>& errors);

struct ZeroFigures {
  std::optional<double> before;  // % of full scale
  std::optional<double> after;
  std::optional<double> drift;  // after - before
};

ZeroFigures zeroFigures(std::optional<double> before, std::optional<double> after);

}  // namespace metrology
