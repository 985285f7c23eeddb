#pragma once

#include "zel_physics_export.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zel {

// Physical relations that humidifier and evaporator programs need: the vapour pressure of
// water (Buck) and of a few fluids (Antoine), humidity from water flows, ideal-gas volumes and
// unit conversions. The unit is part of every name (_C, _K, _mbar, _Pa, _pct, _g, _mol, _ln
// normal litres, _m3, _bar). Offered as the QML singleton Fluid and the script global "Fluid";
// stateless, any thread.
class ZEL_PHYSICS_EXPORT Fluid : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double k READ k CONSTANT FINAL)
    Q_PROPERTY(double Na READ Na CONSTANT FINAL)
    Q_PROPERTY(double R READ R CONSTANT FINAL)

public:
    // A fixed underlying type: scripts pass plain integers, and any value must be representable
    // (unknown fluids give NaN).
    enum FluidId : int {
        Water = 0,
        Ethanol = 1,
        FluidCount = 2,
    };
    Q_ENUM(FluidId)

    explicit Fluid(QObject *parent = nullptr);

    static constexpr double kBoltzmann = 1.380649e-23; // J/K
    static constexpr double kAvogadro = 6.02214076e23; // 1/mol
    static constexpr double kGasConstant = 8.31446261815324; // J/(mol K)
    double k() const { return kBoltzmann; }
    double Na() const { return kAvogadro; }
    double R() const { return kGasConstant; }

    Q_INVOKABLE static double vaporPressureWater_mbar(double temperature_C);
    Q_INVOKABLE static double cemWater_g(double temperature_C, double pressure_mbar,
                                         double relative_humidity_pct, double feed_gas_ln);
    Q_INVOKABLE static double relativeHumidity_pct(double temperature_C, double pressure_mbar,
                                                   double feed_gas_ln, double water_g);
    Q_INVOKABLE static double absoluteHumidity_g(double temperature_C, double pressure_mbar,
                                                 double relative_humidity_pct, double total_ln);
    Q_INVOKABLE static double absoluteHumidity_ln(double temperature_C, double pressure_mbar,
                                                  double relative_humidity_pct, double total_ln);
    Q_INVOKABLE static double celcius_to_kelvin(double celcius);
    Q_INVOKABLE static double kelvin_to_celcius(double kelvin);
    Q_INVOKABLE static double mbar_to_pascal(double mbar);
    Q_INVOKABLE static double pascal_to_mbar(double pascal);
    Q_INVOKABLE static double mmHg_to_mbar(double mmHg);
    Q_INVOKABLE static double molarMassWater_g(double amount_mol);
    Q_INVOKABLE static double g_to_mol_water(double water_gram);
    Q_INVOKABLE static double mmHg_to_pascal(double mmHg);
    Q_INVOKABLE static double m3_to_liter(double m3);
    Q_INVOKABLE static double atm_to_mbar(double atm);
    Q_INVOKABLE static double buckEquationWater_mbar(double temperature_C);
    Q_INVOKABLE static double ln_to_m3(double ln, double temperature_C, double pressure_mbar);
    // Antoine equation; NaN outside the fluid's tabulated ranges and for unknown fluids.
    Q_INVOKABLE static double vaporPressure_bar(zel::Fluid::FluidId fluid, double temperature_K);
    Q_INVOKABLE static double idealGasVolumeNTP_m3(double amount_mol);
    Q_INVOKABLE static double mol_to_ln(double amount_mol);
    Q_INVOKABLE static double ln_to_mol(double volume_ln);
    Q_INVOKABLE static double idealGasVolume_m3(double temperature_K, double pressure_Pa,
                                                double amount_mol);
    Q_INVOKABLE static double idealGasAmount_mol(double temperature_K, double pressure_Pa,
                                                 double volume_m3);
};

} // namespace zel
