/*
 * Checks the conversion between Modbus registers and QVariant values, using fixed tables and no
 * server or bus. The encode and decode tables pin word order, scaling, rounding, clamping and the
 * kind of value that comes back, each row run on its own by the matching test function. A further
 * test crosses register patterns with held values, to show that the shortcut comparison on raw
 * registers agrees with decoding and then comparing. The last two tests cover register counts and
 * a converter class that supplies just its type and inherits the rest. No state is shared between
 * the tests, so a new row or slot can go in without regard to order.
 */
#include "zel/core/param/parameter.h"
#include "zel/drivers/modbus/modbuscodec.h"

#include <QtTest/QtTest>

#include <cmath>

using zel::ModbusCodec;
using Type = ModbusCodec::RegisterType;

namespace {

// A converter that says only the register type, as most drivers' converters do.
class TypeCodec : public ModbusCodec
{
public:
    explicit TypeCodec(RegisterType type)
        : m_type(type)
    {
    }
    // Ignores its argument, which is why defaultsGoThroughTheType() can pass nullptr as the
    // parameter throughout.
    RegisterType registerType(zel::Parameter *) override { return m_type; }

private:
    RegisterType m_type;
};

QList<int> encoded(Type type, int count, const QVariant &value)
{
    // The filler makes a register the encoder leaves unwritten show up as 0x7777 (30583); with
    // zeros, missing padding would pass unnoticed.
    std::vector<quint16> r(size_t(count), 0x7777);
    zel::encodeRegisters(type, count, value, r.data());
    // Widening from quint16 keeps the registers unsigned, so a stored -1 is compared as 0xFFFF
    // (65535) and the rows must spell it that way.
    return QList<int>(r.begin(), r.end());
}

} // namespace

class tst_ModbusCodec : public QObject
{
    Q_OBJECT

private slots:
    void encode_data();
    void encode();
    void decode_data();
    void decode();
    void sameAsDecodedAgreesWithStoring();
    void registerCounts();
    void defaultsGoThroughTheType();
};

void tst_ModbusCodec::encode_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("count");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QList<int>>("registers");

    // 10.0 in single precision is 0x41200000. BE puts the high word 0x4120 in the first register;
    // LE swaps the two words but not the bytes inside them.
    QTest::newRow("FLOAT32_BE 10")
        << int(ModbusCodec::FLOAT32_BE) << 2 << QVariant(10.0) << QList<int> { 0x4120, 0 };
    QTest::newRow("FLOAT32_LE 10")
        << int(ModbusCodec::FLOAT32_LE) << 2 << QVariant(10.0) << QList<int> { 0, 0x4120 };
    QTest::newRow("FLOAT32_BE text") << int(ModbusCodec::FLOAT32_BE) << 2
                                     << QVariant(QStringLiteral("10")) << QList<int> { 0x4120, 0 };
    QTest::newRow("INT32_BE -2") << int(ModbusCodec::INT32_BE) << 2 << QVariant(-2)
                                 << QList<int> { 0xFFFF, 0xFFFE };
    // Values out of range must saturate, not wrap: 1e12 ends at 0x7FFFFFFF.
    QTest::newRow("INT32_BE clamped high")
        << int(ModbusCodec::INT32_BE) << 2 << QVariant(1e12) << QList<int> { 0x7FFF, 0xFFFF };
    // Given as a 64-bit integer, not a double. Keeping its low 32 bits would give -705032704
    // instead of the minimum 0x80000000.
    QTest::newRow("INT32_BE clamped low")
        << int(ModbusCodec::INT32_BE) << 2 << QVariant(qlonglong(-5000000000LL))
        << QList<int> { 0x8000, 0 };
    QTest::newRow("INT32_BE huge double")
        << int(ModbusCodec::INT32_BE) << 2 << QVariant(1e300) << QList<int> { 0x7FFF, 0xFFFF };
    // NaN compares false with both limits, so a clamp made of comparisons does not catch it, and
    // converting it to an integer is undefined in C++. The expected result is 0.
    QTest::newRow("INT32_BE NaN") << int(ModbusCodec::INT32_BE) << 2 << QVariant(std::nan(""))
                                  << QList<int> { 0, 0 };
    // 3000000000 is 0xB2D05E00, above the signed limit of 2147483647, so the value must not pass
    // through a signed 32-bit integer on its way.
    QTest::newRow("UINT32_BE 3e9")
        << int(ModbusCodec::UINT32_BE) << 2 << QVariant(3.0e9) << QList<int> { 0xB2D0, 0x5E00 };
    QTest::newRow("UINT32_BE 5e9")
        << int(ModbusCodec::UINT32_BE) << 2 << QVariant(5.0e9) << QList<int> { 0xFFFF, 0xFFFF };
    QTest::newRow("UINT32_BE negative")
        << int(ModbusCodec::UINT32_BE) << 2 << QVariant(-1) << QList<int> { 0, 0 };
    QTest::newRow("UINT32_BE text") << int(ModbusCodec::UINT32_BE) << 2
                                    << QVariant(QStringLiteral("65537")) << QList<int> { 1, 1 };
    QTest::newRow("UINT32_BE not a number")
        << int(ModbusCodec::UINT32_BE) << 2 << QVariant(QStringLiteral("x")) << QList<int> { 0, 0 };
    QTest::newRow("UINT32_LE 3e9")
        << int(ModbusCodec::UINT32_LE) << 2 << QVariant(3.0e9) << QList<int> { 0x5E00, 0xB2D0 };
    // The scale is 2147483647, so -1.0 becomes -2147483647, which is 0x80000001.
    QTest::newRow("INT32_REAL -1")
        << int(ModbusCodec::INT32_REAL) << 2 << QVariant(-1.0) << QList<int> { 0x8000, 0x0001 };
    // The clamp acts on the scaled integer and not at -1.0: the result is 0x80000000, one step
    // below the code for -1.0.
    QTest::newRow("INT32_REAL -2 clamped")
        << int(ModbusCodec::INT32_REAL) << 2 << QVariant(-2.0) << QList<int> { 0x8000, 0 };
    // 0.75 * 4294967295 is 3221225471.25, which rounds to 0xBFFFFFFF.
    QTest::newRow("UINT32_REAL 0.75")
        << int(ModbusCodec::UINT32_REAL) << 2 << QVariant(0.75) << QList<int> { 0xBFFF, 0xFFFF };
    QTest::newRow("INT16 -1") << int(ModbusCodec::INT16) << 1 << QVariant(-1)
                              << QList<int> { 0xFFFF };
    QTest::newRow("INT16 clamped")
        << int(ModbusCodec::INT16) << 1 << QVariant(40000) << QList<int> { 0x7FFF };
    // -2.5 must become -3 (0xFFFD); rounding half to even or half up would give -2.
    QTest::newRow("INT16 half away from zero")
        << int(ModbusCodec::INT16) << 1 << QVariant(-2.5) << QList<int> { 0xFFFD };
    QTest::newRow("UINT16 clamped")
        << int(ModbusCodec::UINT16) << 1 << QVariant(70000) << QList<int> { 0xFFFF };
    QTest::newRow("UINT16 negative")
        << int(ModbusCodec::UINT16) << 1 << QVariant(-3) << QList<int> { 0 };
    QTest::newRow("INT16_REAL -1")
        << int(ModbusCodec::INT16_REAL) << 1 << QVariant(-1.0) << QList<int> { 0x8001 };
    QTest::newRow("UINT16_REAL 1.0")
        << int(ModbusCodec::UINT16_REAL) << 1 << QVariant(1.0) << QList<int> { 65535 };
    QTest::newRow("UINT16_REAL 1.5")
        << int(ModbusCodec::UINT16_REAL) << 1 << QVariant(1.5) << QList<int> { 65535 };
    QTest::newRow("UINT16_REAL -0.2")
        << int(ModbusCodec::UINT16_REAL) << 1 << QVariant(-0.2) << QList<int> { 0 };
    QTest::newRow("BOOL true") << int(ModbusCodec::BOOL) << 1 << QVariant(true) << QList<int> { 1 };
    QTest::newRow("BOOL false") << int(ModbusCodec::BOOL) << 1 << QVariant(false)
                                << QList<int> { 0 };
    // Tenths, rounded half away from zero: -12.25 is -122.5 tenths, so -123 is stored as 65536 -
    // 123 = 0xFF85. Both PT100 values are exact in binary, so they really hit the tie.
    QTest::newRow("PT100 -12.25") << int(ModbusCodec::PT100) << 1 << QVariant(-12.25)
                                  << QList<int> { 0xFF85 };
    QTest::newRow("PT100 half") << int(ModbusCodec::PT100) << 1 << QVariant(0.25)
                                << QList<int> { 3 };
    // 0.0 lies at 4096 and 1.0 at 20480, so 0.5 gives 4096 + 0.5 * 16384 = 12288. The next row
    // would reach 86016 and stops at 0x7FFF.
    QTest::newRow("WAGO 0.5") << int(ModbusCodec::WAGO_750_474_000_200) << 1 << QVariant(0.5)
                              << QList<int> { 12288 };
    QTest::newRow("WAGO clamped") << int(ModbusCodec::WAGO_750_474_000_200) << 1 << QVariant(5.0)
                                  << QList<int> { 0x7FFF };
    QTest::newRow("CENTI_EXTENDED 500")
        << int(ModbusCodec::CENTI_EXTENDED) << 1 << QVariant(500.0) << QList<int> { 50000 };
    // The upper limit for encoding is 50000, although decoding accepts codes up to 50424 as
    // positive hundredths.
    QTest::newRow("CENTI_EXTENDED clamped high")
        << int(ModbusCodec::CENTI_EXTENDED) << 1 << QVariant(504.24) << QList<int> { 50000 };
    // Negative hundredths wrap around 65536: -15111 + 65536 = 50425, the lowest negative code.
    // Going lower would run into the positive codes: -200.0 would be 45536, which reads as 455.36,
    // hence the clamp in the next row.
    QTest::newRow("CENTI_EXTENDED -151.11")
        << int(ModbusCodec::CENTI_EXTENDED) << 1 << QVariant(-151.11) << QList<int> { 50425 };
    QTest::newRow("CENTI_EXTENDED -200 clamped")
        << int(ModbusCodec::CENTI_EXTENDED) << 1 << QVariant(-200.0) << QList<int> { 50425 };
    // The -1 in the row name is the raw count of hundredths; the value is -0.01.
    QTest::newRow("CENTI_EXTENDED -1")
        << int(ModbusCodec::CENTI_EXTENDED) << 1 << QVariant(-0.01) << QList<int> { 0xFFFF };
    // Eight registers hold 16 bytes, so the last four letters are dropped. The first byte of each
    // pair goes into the high half: "AB" is 0x4142.
    QTest::newRow("BYTES_BE cut at 16")
        << int(ModbusCodec::BYTES_BE) << 8 << QVariant(QByteArray("ABCDEFGHIJKLMNOPQRST"))
        << QList<int> { 0x4142, 0x4344, 0x4546, 0x4748, 0x494A, 0x4B4C, 0x4D4E, 0x4F50 };
    // The text is three bytes in UTF-8 (C3 A4 62). The odd last byte takes the high half, and the
    // rest of the field must be zeroed, including the third register, which no text reaches.
    QTest::newRow("STRING_UTF8_BE odd")
        << int(ModbusCodec::STRING_UTF8_BE) << 3 << QVariant(QStringLiteral("\u00e4b"))
        << QList<int> { 0xC3A4, 0x6200, 0 };
}

void tst_ModbusCodec::encode()
{
    QFETCH(int, type);
    QFETCH(int, count);
    QFETCH(QVariant, value);
    QFETCH(QList<int>, registers);
    QCOMPARE(encoded(Type(type), count, value), registers);
}

// The C++ type of each expected value is part of the expectation: 10.0f is a float, 3000000000u an
// unsigned int, and both 16-bit integer types give a plain int.
void tst_ModbusCodec::decode_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QList<int>>("registers");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("FLOAT32_BE") << int(ModbusCodec::FLOAT32_BE) << QList<int> { 0x4120, 0 }
                                << QVariant(10.0f);
    QTest::newRow("FLOAT32_LE") << int(ModbusCodec::FLOAT32_LE) << QList<int> { 0, 0x4120 }
                                << QVariant(10.0f);
    QTest::newRow("INT32_BE") << int(ModbusCodec::INT32_BE) << QList<int> { 0xFFFF, 0xFFFE }
                              << QVariant(-2);
    QTest::newRow("UINT32_BE") << int(ModbusCodec::UINT32_BE) << QList<int> { 0xB2D0, 0x5E00 }
                               << QVariant(3000000000u);
    QTest::newRow("UINT32_LE") << int(ModbusCodec::UINT32_LE) << QList<int> { 0x5E00, 0xB2D0 }
                               << QVariant(3000000000u);
    QTest::newRow("INT32_REAL") << int(ModbusCodec::INT32_REAL) << QList<int> { 0x8000, 1 }
                                << QVariant(-1.0);
    QTest::newRow("INT16") << int(ModbusCodec::INT16) << QList<int> { 0xFFFF } << QVariant(-1);
    QTest::newRow("UINT16") << int(ModbusCodec::UINT16) << QList<int> { 0xFFFF } << QVariant(65535);
    QTest::newRow("INT16_REAL") << int(ModbusCodec::INT16_REAL) << QList<int> { 0x8001 }
                                << QVariant(-1.0);
    QTest::newRow("UINT16_REAL") << int(ModbusCodec::UINT16_REAL) << QList<int> { 65535 }
                                 << QVariant(1.0);
    // Any nonzero register counts as true; 2 rules out a test for exactly 1 or for the lowest bit.
    QTest::newRow("BOOL") << int(ModbusCodec::BOOL) << QList<int> { 2 } << QVariant(true);
    // The trip is lossy: -12.25 encodes to this same register and comes back as -12.3.
    QTest::newRow("PT100") << int(ModbusCodec::PT100) << QList<int> { 0xFF85 } << QVariant(-12.3);
    QTest::newRow("WAGO 4096") << int(ModbusCodec::WAGO_750_474_000_200) << QList<int> { 4096 }
                               << QVariant(0.0);
    QTest::newRow("WAGO 20480") << int(ModbusCodec::WAGO_750_474_000_200) << QList<int> { 20480 }
                                << QVariant(1.0);
    QTest::newRow("CENTI_EXTENDED 50000")
        << int(ModbusCodec::CENTI_EXTENDED) << QList<int> { 50000 } << QVariant(500.0);
    // The sign does not change at 0x8000 as in two's complement, but between 50424 (504.24) and
    // 50425 (-151.11).
    QTest::newRow("CENTI_EXTENDED 0x8000")
        << int(ModbusCodec::CENTI_EXTENDED) << QList<int> { 0x8000 } << QVariant(327.68);
    QTest::newRow("CENTI_EXTENDED 50424")
        << int(ModbusCodec::CENTI_EXTENDED) << QList<int> { 50424 } << QVariant(504.24);
    QTest::newRow("CENTI_EXTENDED 50425")
        << int(ModbusCodec::CENTI_EXTENDED) << QList<int> { 50425 } << QVariant(-151.11);
    QTest::newRow("CENTI_EXTENDED 0x7FFF")
        << int(ModbusCodec::CENTI_EXTENDED) << QList<int> { 0x7FFF } << QVariant(327.67);
    // With all 16 bytes in use there is no zero to stop at, so the register count has to bound the
    // length.
    QTest::newRow("BYTES_BE full, no terminator")
        << int(ModbusCodec::BYTES_BE)
        << QList<int> { 0x4142, 0x4344, 0x4546, 0x4748, 0x494A, 0x4B4C, 0x4D4E, 0x4F50 }
        << QVariant(QByteArray("ABCDEFGHIJKLMNOP"));
    // Decoding ends at the first zero byte, the low half of 0x6200; the 0x4141 behind it must not
    // leak into the text.
    QTest::newRow("STRING_UTF8_BE")
        << int(ModbusCodec::STRING_UTF8_BE) << QList<int> { 0xC3A4, 0x6200, 0x4141, 0, 0, 0, 0, 0 }
        << QVariant(QStringLiteral("\u00e4b"));
}

void tst_ModbusCodec::decode()
{
    QFETCH(int, type);
    QFETCH(QList<int>, registers);
    QFETCH(QVariant, value);

    std::vector<quint16> r(registers.begin(), registers.end());
    const QVariant decoded = zel::decodeRegisters(Type(type), int(r.size()), r.data());
    // The kind of value matters to the drivers (floats stay single precision).
    QCOMPARE(decoded.metaType(), value.metaType());
    // Scaled types divide, which can leave a rounding error in the last digits, so doubles get a
    // tolerance. Other kinds, floats included, must match by QCOMPARE.
    if (value.metaType().id() == QMetaType::Double)
        QVERIFY2(std::abs(decoded.toDouble() - value.toDouble()) < 1e-9,
                 qPrintable(QString::number(decoded.toDouble(), 'g', 17)));
    else
        QCOMPARE(decoded, value);
}

// The check a poll makes to skip storing a raw must say "same" exactly when storing the decoded
// value would find it equal, and never for a held value of another type or the text types.
void tst_ModbusCodec::sameAsDecodedAgreesWithStoring()
{
    // Chosen for where bits and values part ways: 0x8000,0 is -0.0 as a big-endian float, equal to
    // 0.0 with other bits, and the 0x7FC0 and 0xFFC0 entries are NaNs, present in both word
    // orders. Pairs such as 0x4120,0 and 0x4120,1 differ just in the second register, which a
    // one-register type must ignore.
    const QList<std::array<quint16, 2>> patterns {
        { 0, 0 },      { 0x8000, 0 },      { 0x7FC0, 0 },      { 0xFFC0, 5 },
        { 0x4120, 0 }, { 0x4120, 1 },      { 0xFFFF, 0xFFFE }, { 0xFFFF, 0xFFFF },
        { 1, 2 },      { 2, 1 },           { 50425, 0 },       { 0x8001, 0x8000 },
        { 4096, 0 },   { 0x0000, 0x7FC0 }, { 0x0005, 0xFFC0 }, { 0x6162, 0x6300 },
    };
    // Some of these equal a decoded number but not its type: 10.0 here is a double, while FLOAT32
    // decodes to a float.
    const QList<QVariant> foreign {
        QVariant(),     QVariant(0.0),  QVariant(0),
        QVariant(10.0), QVariant(true), QVariant(QStringLiteral("ab"))
    };
    // Relies on the type numbers running from 0 to LastRegisterType without gaps.
    for (int t = 0; t <= int(ModbusCodec::LastRegisterType); ++t) {
        const auto type = Type(t);
        const bool text = type == ModbusCodec::BYTES_BE || type == ModbusCodec::STRING_UTF8_BE;
        for (const auto &now : patterns) {
            const QVariant decoded = zel::decodeRegisters(type, 2, now.data());
            // Names the type number and the current registers in hex for a failure message; the
            // held pattern is not part of it.
            const QByteArray where = QByteArray::number(t) + " " + QByteArray::number(now[0], 16)
                + " " + QByteArray::number(now[1], 16);
            for (const auto &held : patterns) {
                const QVariant kept = zel::decodeRegisters(type, 2, held.data());
                const bool same = zel::decodesToSame(type, now.data(), kept);
                // For the text types the answer must be false even when the registers are
                // identical. For the others sameValue() decides, which also settles the NaN and
                // -0.0 cases.
                QVERIFY2(same == (!text && zel::sameValue(decoded, kept)), where.constData());
            }
            for (const QVariant &kept : foreign) {
                // With equal types "same" can be the right answer, as for a held int 0 and an
                // INT16 register of 0, so those pairs are left out.
                if (kept.metaType() == decoded.metaType())
                    continue;
                QVERIFY2(!zel::decodesToSame(type, now.data(), kept), where.constData());
            }
        }
    }
}

void tst_ModbusCodec::registerCounts()
{
    QCOMPARE(zel::registerCountOfType(ModbusCodec::FLOAT32_BE), 2);
    QCOMPARE(zel::registerCountOfType(ModbusCodec::UINT32_LE), 2);
    QCOMPARE(zel::registerCountOfType(ModbusCodec::FLOAT32_LE), 2);
    QCOMPARE(zel::registerCountOfType(ModbusCodec::UINT32_REAL), 2);
    QCOMPARE(zel::registerCountOfType(ModbusCodec::INT16), 1);
    QCOMPARE(zel::registerCountOfType(ModbusCodec::CENTI_EXTENDED), 1);
    QCOMPARE(zel::registerCountOfType(ModbusCodec::BYTES_BE), 8);
    // For text the second argument sets the length; without one, a text converter reports 8, as
    // the next test shows.
    QCOMPARE(zel::registerCountOfType(ModbusCodec::STRING_UTF8_BE, 3), 3);
}

void tst_ModbusCodec::defaultsGoThroughTheType()
{
    TypeCodec text(ModbusCodec::STRING_UTF8_BE);
    QCOMPARE(int(text.registerCount(nullptr)), 8);
    std::vector<quint16> r(8, 0x7777);
    text.encode(nullptr, QStringLiteral("ABCDEFGHIJKLMNOPQRST"), r.data());
    // The inherited count of 8 limits the text to 16 bytes, so the 20 letters come back without
    // the last four.
    QCOMPARE(text.decode(nullptr, r.data()).toString(), QStringLiteral("ABCDEFGHIJKLMNOP"));

    TypeCodec real(ModbusCodec::UINT32_REAL);
    QCOMPARE(int(real.registerCount(nullptr)), 2);
    // The buffer still holds the text, so the result is right only if both registers of this type
    // are overwritten.
    real.encode(nullptr, 0.75, r.data());
    // 0.75 is stored as 3221225471 of 4294967295, about 6e-11 off, well inside the tolerance.
    QVERIFY(std::abs(real.decode(nullptr, r.data()).toDouble() - 0.75) < 1e-9);
}

QTEST_GUILESS_MAIN(tst_ModbusCodec)
#include "tst_modbus_codec.moc"
