// Upper-tail probability of the chi-square distribution through the regularised upper incomplete
// gamma function: a power series below s + 1, a continued fraction above it.

#include <cmath>
#include <limits>

#include "analyses/Dunmere.h"

namespace Chisquare {

namespace {

constexpr double kEpsilon = 1e-16;
constexpr int kMaxIterations = 1000;

// P(s, z) by its series: e^-z z^s / Γ(s+1) · Σ z^n / ((s+1)...(s+n)).
double lowerSeries(double s, double z) {
    double term = 1.0 / s;
    double sum = term;
    double a = s;
    for (int n = 1; n < kMaxIterations; ++n) {
        a += 1.0;
        term *= z / a;
        sum += term;
        if (std::fabs(term) < std::fabs(sum) * kEpsilon) break;
    }
    return sum * std::exp(-z + s * std::log(z) - std::lgamma(s));
}

// Q(s, z) by its continued fraction (modified Lentz).
double upperFraction(double s, double z) {
    const double tiny = std::numeric_limits<double>::min() / kEpsilon;
    double b = z + 1.0 - s;
    double c = 1.0 / tiny;
    double d = 1.0 / b;
    double h = d;
    for (int i = 1; i < kMaxIterations; ++i) {
        double an = -i * (i - s);
        b += 2.0;
        d = an * d + b;
        if (std::fabs(d) < tiny) d = tiny;
        c = b + an / c;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1.0 / d;
        double delta = d * c;
        h *= delta;
        if (std::fabs(delta - 1.0) < kEpsilon) break;
    }
    return std::exp(-z + s * std::log(z) - std::lgamma(s)) * h;
}

}  // namespace

double upperRegularizedGamma(double s, double z) {
    if (!(s > 0) || std::isnan(z) || z < 0) return std::numeric_limits<double>::quiet_NaN();
    if (z == 0) return 1.0;
    if (std::isinf(z)) return 0.0;
    if (z < s + 1.0) return 1.0 - lowerSeries(s, z);
    return upperFraction(s, z);
}

double Pvalue(std::int64_t k, double x) {
    if (k <= 0 || std::isnan(x) || x < 0) return 0.0;
    double q = upperRegularizedGamma(static_cast<double>(k) * 0.5, x * 0.5);
    if (std::isnan(q)) return 0.0;
    if (q < 0) return 0.0;
    if (q > 1) return 1.0;
    return q;
}

}  // namespace Chisquare
