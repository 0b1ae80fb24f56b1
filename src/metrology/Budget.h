#pragma once
// An uncertainty budget after the GUM (JCGM 100): each input's value, its
// distribution and divisor, its standard uncertainty and degrees of
// freedom, the sensitivity it enters with; the combined standard
// uncertainty as the root sum of squares, the effective degrees of freedom
// by Welch-Satterthwaite, the coverage factor from Student's t for about
// 95.45 % and the expanded uncertainty U = k u_c. Pure arithmetic: no Qt
// types beyond QString for the names.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace metrology {

enum class Distribution {
  Normal,       // value: an expanded uncertainty; divisor: its k
  Rectangular,  // value: a half-width; divisor: sqrt 3
  TypeA,        // value: the experimental standard deviation s; divisor: sqrt N
};

QString distributionText(Distribution);

struct Component {
  QString name;
  double value = 0;  // as stated: U, a half-width, or s (in the budget's unit)
  Distribution distribution = Distribution::Normal;
  double divisor = 1;
  double sensitivity = 1;  // c_i: how the measurand moves with this input
  double dof = 0;          // nu_i; infinite for a Type B input known well
  // u_i = value / divisor; its contribution |c_i| u_i.
  double standard() const { return value / divisor; }
  double contribution() const;
};

// Component makers; dof infinite unless Type A.
Component normalComponent(const QString& name, double expanded, double k, double sensitivity = 1);
Component rectangularComponent(const QString& name, double halfWidth, double sensitivity = 1);
// s of n observations: s / sqrt(n), nu = n - 1 (n >= 2).
Component typeAComponent(const QString& name, double s, int n, double sensitivity = 1);

struct Budget {
  QString unit;  // of every value and uncertainty
  std::vector<Component> components;
  // What could not be evaluated and why (an input missing, too few
  // readings): said where the budget is shown.
  QStringList notes;
  // Filled by combine(); empty while there is no component.
  std::optional<double> combined;  // u_c
  std::optional<double> dofEff;    // nu_eff (infinite when every nu_i is)
  std::optional<double> k;         // coverage factor
  std::optional<double> expanded;  // U = k u_c
};

// u_c, nu_eff, k and U from the components.
void combine(Budget& budget);

// An uncertainty as a certificate states it: two significant figures,
// rounded up, so that a stated U is never smaller than the one computed.
QString statedUncertainty(double u);
// A coverage factor as stated: two decimals.
QString statedFactor(double k);

// The smallest N that gives a Type A term (nu = N - 1 = 1, k from Student's
// t, about 14 at 95.45 %): one reading says nothing of its scatter, and its
// budget gives no U and says so. Dropping the term for few readings would
// make fewer readings give the smaller U.
inline constexpr int kMinTypeAReadings = 2;

}  // namespace metrology
