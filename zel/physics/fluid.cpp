/*
 * Computes humidity, vapour pressure and ideal-gas conversions from the arguments alone, with no
 * state kept between calls. The humidity functions all rest on buck_mbar, which takes degrees
 * Celsius and gives millibar, while vaporPressure_bar looks up Antoine coefficients by kelvin and
 * gives bar. Names carry the units: "ln" is a volume in litres at 273.15 K and 101325 Pa, whatever
 * the actual temperature and pressure.
 */
#include "zel/physics/fluid.h"

#include <QDebug>

#include <cmath>
#include <iterator>
#include <limits>

namespace zel {

namespace {

    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kMolarMassWater = 18.015; // g/mol
    constexpr double kRT0 = 2271.0954641485573; // R x 273.15 K, J/mol
    constexpr double kNormalPressure = 101325.0; // Pa
    // Equals kRT0 / kNormalPressure * 1000. The three must change together, or mol_to_ln and
    // ln_to_mol stop being inverses of each other.
    constexpr double kNormalMolarVolume_l = 22.413969545014137;
    constexpr double kMmHg_Pa = 133.322387415;
    constexpr double kZeroCelsius_K = 273.15;

    // log10(p / bar) = A - B / (T + C) for Tmin <= T <= Tmax (kelvin). The first matching row
    // wins, so the order of overlapping rows matters; each table ends with a row whose Tmax is 0.
    struct AntoineRow
    {
        double tMin;
        double tMax;
        double a;
        double b;
        double c;
    };

    // clang-format off
    constexpr AntoineRow kWater[] = {
        { 273, 304, 5.40221, 1838.675, -31.737 },
        { 304, 334, 5.20389, 1733.926, -39.485 },
        { 334, 363, 5.0768, 1659.793, -45.854 },
        { 344, 373, 5.08354, 1663.125, -45.622 },
        { 379, 573, 3.55959, 643.748, -198.043 },
        { 0, 0, kNaN, kNaN, kNaN },
    };

    constexpr AntoineRow kEthanol[] = {
        { 273, 351.7, 5.37229, 1670.409, -40.19 },
        { 0, 0, kNaN, kNaN, kNaN },
    };
    // clang-format on

    constexpr const AntoineRow *kAntoineTables[] = { kWater, kEthanol };
    // Tables are indexed by the FluidId value. This catches a missing table but not two in the
    // wrong order.
    static_assert(std::size(kAntoineTables) == Fluid::FluidCount);

    // Saturation pressure over ice below 0 °C and over liquid water from 0 °C up. At 20 °C the
    // exponent is about 1.342, which gives about 23.38 mbar.
    double buck_mbar(double t)
    {
        if (t < 0)
            return 6.1115 * std::exp((23.036 - t / 333.7) * t / (279.82 + t));
        return 6.1121 * std::exp((18.678 - t / 234.5) * t / (257.14 + t));
    }

} // namespace

Fluid::Fluid(QObject *parent)
    : QObject(parent)
{
}

double Fluid::vaporPressureWater_mbar(double temperature_C)
{
    return buck_mbar(temperature_C);
}

// Grams of water to add to a dry feed gas to reach the wanted humidity. The feed gas makes up only
// the pressure left beside the vapour, hence the division by pressure_mbar - pw. For 20 °C, 1000
// mbar, 50 % and 100 ln, pw is about 11.69 mbar, the vapour about 1.183 ln and the result about
// 0.95 g.
double Fluid::cemWater_g(double temperature_C, double pressure_mbar, double relative_humidity_pct,
                         double feed_gas_ln)
{
    double pw = buck_mbar(temperature_C) * relative_humidity_pct * 0.01;
    if (pressure_mbar < pw) {
        qWarning() << "CEM Warning: Vapor pressure (" << pw
                   << "mbar ) is greater than ambient pressure";
        pw = pressure_mbar;
    }
    return pw * feed_gas_ln / (pressure_mbar - pw) / kNormalMolarVolume_l * kMolarMassWater;
}

// The reverse of cemWater_g: the vapour's share of the mixture times the pressure is its partial
// pressure, which is set against saturation. About 0.95 g in 100 ln at 20 °C and 1000 mbar gives
// 50 % again.
double Fluid::relativeHumidity_pct(double temperature_C, double pressure_mbar, double feed_gas_ln,
                                   double water_g)
{
    const double vapour_ln = water_g / kMolarMassWater * kRT0 / kNormalPressure * 1000.0;
    const double rh
        = vapour_ln * pressure_mbar / (vapour_ln + feed_gas_ln) / buck_mbar(temperature_C) * 100.0;
    if (rh > 100.0)
        return 100.0;
    if (rh < 0.0)
        return 0.0;
    return rh;
}

// Here total_ln already includes the vapour, so the division is by the full pressure, unlike in
// cemWater_g. The same 20 °C, 1000 mbar, 50 % and 100 ln give about 0.94 g.
double Fluid::absoluteHumidity_g(double temperature_C, double pressure_mbar,
                                 double relative_humidity_pct, double total_ln)
{
    const double pw = buck_mbar(temperature_C) * relative_humidity_pct / 100.0;
    return pw * total_ln / pressure_mbar / kNormalMolarVolume_l * kMolarMassWater;
}

double Fluid::absoluteHumidity_ln(double temperature_C, double pressure_mbar,
                                  double relative_humidity_pct, double total_ln)
{
    const double pw = buck_mbar(temperature_C) * relative_humidity_pct / 100.0;
    return pw * total_ln / pressure_mbar;
}

double Fluid::celcius_to_kelvin(double celcius)
{
    return celcius + kZeroCelsius_K;
}

double Fluid::kelvin_to_celcius(double kelvin)
{
    return kelvin - kZeroCelsius_K;
}

double Fluid::mbar_to_pascal(double mbar)
{
    return mbar * 100.0;
}

double Fluid::pascal_to_mbar(double pascal)
{
    return pascal * 0.01;
}

double Fluid::mmHg_to_mbar(double mmHg)
{
    return mmHg * kMmHg_Pa * 0.01;
}

double Fluid::molarMassWater_g(double amount_mol)
{
    return amount_mol * kMolarMassWater;
}

double Fluid::g_to_mol_water(double water_gram)
{
    return water_gram / kMolarMassWater;
}

double Fluid::mmHg_to_pascal(double mmHg)
{
    return mmHg * kMmHg_Pa;
}

double Fluid::m3_to_liter(double m3)
{
    return m3 * 1000.0;
}

double Fluid::atm_to_mbar(double atm)
{
    return atm * 1013.25;
}

double Fluid::buckEquationWater_mbar(double temperature_C)
{
    return buck_mbar(temperature_C);
}

double Fluid::ln_to_m3(double ln, double temperature_C, double pressure_mbar)
{
    return (temperature_C + kZeroCelsius_K) * kGasConstant * (ln / kNormalMolarVolume_l)
        / (pressure_mbar * 100.0);
}

double Fluid::vaporPressure_bar(FluidId fluid, double temperature_K)
{
    const int index = int(fluid);
    if (index < 0 || index >= FluidCount)
        return kNaN;
    const AntoineRow *row = kAntoineTables[index];
    // At 350 K two water rows match and the earlier one is used. 376 K falls in the gap between
    // 373 and 379, so the search stops at the end row, whose NaN coefficients make the result NaN;
    // a NaN temperature ends there too.
    while (row->tMax > 0 && !(row->tMin <= temperature_K && temperature_K <= row->tMax))
        ++row;
    return std::pow(10.0, row->a - row->b / (temperature_K + row->c));
}

double Fluid::idealGasVolumeNTP_m3(double amount_mol)
{
    return amount_mol * kRT0 / kNormalPressure;
}

double Fluid::mol_to_ln(double amount_mol)
{
    return amount_mol * kRT0 / kNormalPressure * 1000.0;
}

double Fluid::ln_to_mol(double volume_ln)
{
    return volume_ln / kNormalMolarVolume_l;
}

// Needs kelvin and pascal, as does idealGasAmount_mol, which solves the same equation for the
// amount; Celsius and millibar values must be converted first.
double Fluid::idealGasVolume_m3(double temperature_K, double pressure_Pa, double amount_mol)
{
    return temperature_K * kGasConstant * amount_mol / pressure_Pa;
}

double Fluid::idealGasAmount_mol(double temperature_K, double pressure_Pa, double volume_m3)
{
    return volume_m3 * pressure_Pa / (temperature_K * kGasConstant);
}

} // namespace zel
