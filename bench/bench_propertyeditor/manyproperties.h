/*
 * Two plain QObject types whose numeric properties exist to be found and edited through Qt's
 * meta-object system, not through C++ accessors. Each Q_PROPERTY names a private member with
 * MEMBER, so moc writes the read and write code, and a write that changes the value emits the one
 * signal which all properties of the class share. The path is therefore property name or index,
 * generated code, member, then changed(). The two types differ only in how many properties they
 * carry, so measurements on them can be compared by size. Both need moc to run over this header,
 * since the signal bodies and property tables come from it.
 */
#pragma once

// Written once by a script; the benchmark's objects of 30 and 200 properties.

#include <QObject>

// 30 writable, designable numbers: 30 text rows in the property editor.
class ThirtyProperties : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double value0 MEMBER m_value0 NOTIFY changed)
    Q_PROPERTY(double value1 MEMBER m_value1 NOTIFY changed)
    Q_PROPERTY(double value2 MEMBER m_value2 NOTIFY changed)
    Q_PROPERTY(double value3 MEMBER m_value3 NOTIFY changed)
    Q_PROPERTY(double value4 MEMBER m_value4 NOTIFY changed)
    Q_PROPERTY(double value5 MEMBER m_value5 NOTIFY changed)
    Q_PROPERTY(double value6 MEMBER m_value6 NOTIFY changed)
    Q_PROPERTY(double value7 MEMBER m_value7 NOTIFY changed)
    Q_PROPERTY(double value8 MEMBER m_value8 NOTIFY changed)
    Q_PROPERTY(double value9 MEMBER m_value9 NOTIFY changed)
    Q_PROPERTY(double value10 MEMBER m_value10 NOTIFY changed)
    Q_PROPERTY(double value11 MEMBER m_value11 NOTIFY changed)
    Q_PROPERTY(double value12 MEMBER m_value12 NOTIFY changed)
    Q_PROPERTY(double value13 MEMBER m_value13 NOTIFY changed)
    Q_PROPERTY(double value14 MEMBER m_value14 NOTIFY changed)
    Q_PROPERTY(double value15 MEMBER m_value15 NOTIFY changed)
    Q_PROPERTY(double value16 MEMBER m_value16 NOTIFY changed)
    Q_PROPERTY(double value17 MEMBER m_value17 NOTIFY changed)
    Q_PROPERTY(double value18 MEMBER m_value18 NOTIFY changed)
    Q_PROPERTY(double value19 MEMBER m_value19 NOTIFY changed)
    Q_PROPERTY(double value20 MEMBER m_value20 NOTIFY changed)
    Q_PROPERTY(double value21 MEMBER m_value21 NOTIFY changed)
    Q_PROPERTY(double value22 MEMBER m_value22 NOTIFY changed)
    Q_PROPERTY(double value23 MEMBER m_value23 NOTIFY changed)
    Q_PROPERTY(double value24 MEMBER m_value24 NOTIFY changed)
    Q_PROPERTY(double value25 MEMBER m_value25 NOTIFY changed)
    Q_PROPERTY(double value26 MEMBER m_value26 NOTIFY changed)
    Q_PROPERTY(double value27 MEMBER m_value27 NOTIFY changed)
    Q_PROPERTY(double value28 MEMBER m_value28 NOTIFY changed)
    Q_PROPERTY(double value29 MEMBER m_value29 NOTIFY changed)

public:
    using QObject::QObject;

signals:
    // The generated property write emits this after storing a value that differs from the old one;
    // writing an equal value stays silent. For example, setting value5 to 5 on a fresh object
    // emits nothing, while setting it to 5.5 emits once. All 30 properties name this signal and it
    // has no argument, so a receiver can't tell from it which value moved and has to read again
    // what it shows. If each of 30 rows connects to it separately, one edit makes 30 slot calls.
    void changed();

private:
    // Each member starts at the number in its own name, so a reader that mixes up two properties
    // shows a visibly wrong value. The class has no constructor of its own, only those inherited
    // from QObject, and these initialisers still run with them; without them the doubles would
    // start indeterminate. The members can stay private because the code moc generates for the
    // properties belongs to the class itself.
    double m_value0 = 0;
    // The name here must match the MEMBER entry of its Q_PROPERTY: rename one without the other
    // and the generated code no longer compiles. The property's index follows the order of the
    // Q_PROPERTY lines, not the order of these fields. QObject brings one property of its own,
    // objectName, at index 0, so value1 sits at index 2, and code that wants just the numbers has
    // to start at the meta-object's propertyOffset().
    double m_value1 = 1;
    double m_value2 = 2;
    double m_value3 = 3;
    double m_value4 = 4;
    double m_value5 = 5;
    double m_value6 = 6;
    double m_value7 = 7;
    double m_value8 = 8;
    double m_value9 = 9;
    // From here the names have two digits, which matters to code that sorts properties as text:
    // value10 then comes before value2. Declaration order, as given by the property index, keeps
    // the numeric order.
    double m_value10 = 10;
    double m_value11 = 11;
    double m_value12 = 12;
    double m_value13 = 13;
    double m_value14 = 14;
    double m_value15 = 15;
    double m_value16 = 16;
    double m_value17 = 17;
    double m_value18 = 18;
    double m_value19 = 19;
    double m_value20 = 20;
    double m_value21 = 21;
    double m_value22 = 22;
    double m_value23 = 23;
    double m_value24 = 24;
    double m_value25 = 25;
    double m_value26 = 26;
    double m_value27 = 27;
    double m_value28 = 28;
    // The highest valid name is value29. Calling setProperty() with "value30" on this class
    // doesn't reach a member: QObject then stores a dynamic property of that name and returns
    // false, and changed() isn't emitted. A loop that builds names from a counter therefore has to
    // stop below 30. With this field the numbers take 30 × 8 = 240 bytes in each object, on top of
    // QObject itself.
    double m_value29 = 29;
};

// 200 writable, designable numbers: 200 text rows in the property editor.
class TwoHundredProperties : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double value0 MEMBER m_value0 NOTIFY changed)
    Q_PROPERTY(double value1 MEMBER m_value1 NOTIFY changed)
    Q_PROPERTY(double value2 MEMBER m_value2 NOTIFY changed)
    Q_PROPERTY(double value3 MEMBER m_value3 NOTIFY changed)
    Q_PROPERTY(double value4 MEMBER m_value4 NOTIFY changed)
    Q_PROPERTY(double value5 MEMBER m_value5 NOTIFY changed)
    Q_PROPERTY(double value6 MEMBER m_value6 NOTIFY changed)
    Q_PROPERTY(double value7 MEMBER m_value7 NOTIFY changed)
    Q_PROPERTY(double value8 MEMBER m_value8 NOTIFY changed)
    Q_PROPERTY(double value9 MEMBER m_value9 NOTIFY changed)
    Q_PROPERTY(double value10 MEMBER m_value10 NOTIFY changed)
    Q_PROPERTY(double value11 MEMBER m_value11 NOTIFY changed)
    Q_PROPERTY(double value12 MEMBER m_value12 NOTIFY changed)
    Q_PROPERTY(double value13 MEMBER m_value13 NOTIFY changed)
    Q_PROPERTY(double value14 MEMBER m_value14 NOTIFY changed)
    Q_PROPERTY(double value15 MEMBER m_value15 NOTIFY changed)
    Q_PROPERTY(double value16 MEMBER m_value16 NOTIFY changed)
    Q_PROPERTY(double value17 MEMBER m_value17 NOTIFY changed)
    Q_PROPERTY(double value18 MEMBER m_value18 NOTIFY changed)
    Q_PROPERTY(double value19 MEMBER m_value19 NOTIFY changed)
    Q_PROPERTY(double value20 MEMBER m_value20 NOTIFY changed)
    Q_PROPERTY(double value21 MEMBER m_value21 NOTIFY changed)
    Q_PROPERTY(double value22 MEMBER m_value22 NOTIFY changed)
    Q_PROPERTY(double value23 MEMBER m_value23 NOTIFY changed)
    Q_PROPERTY(double value24 MEMBER m_value24 NOTIFY changed)
    Q_PROPERTY(double value25 MEMBER m_value25 NOTIFY changed)
    Q_PROPERTY(double value26 MEMBER m_value26 NOTIFY changed)
    Q_PROPERTY(double value27 MEMBER m_value27 NOTIFY changed)
    Q_PROPERTY(double value28 MEMBER m_value28 NOTIFY changed)
    Q_PROPERTY(double value29 MEMBER m_value29 NOTIFY changed)
    Q_PROPERTY(double value30 MEMBER m_value30 NOTIFY changed)
    Q_PROPERTY(double value31 MEMBER m_value31 NOTIFY changed)
    Q_PROPERTY(double value32 MEMBER m_value32 NOTIFY changed)
    Q_PROPERTY(double value33 MEMBER m_value33 NOTIFY changed)
    Q_PROPERTY(double value34 MEMBER m_value34 NOTIFY changed)
    Q_PROPERTY(double value35 MEMBER m_value35 NOTIFY changed)
    Q_PROPERTY(double value36 MEMBER m_value36 NOTIFY changed)
    Q_PROPERTY(double value37 MEMBER m_value37 NOTIFY changed)
    Q_PROPERTY(double value38 MEMBER m_value38 NOTIFY changed)
    Q_PROPERTY(double value39 MEMBER m_value39 NOTIFY changed)
    Q_PROPERTY(double value40 MEMBER m_value40 NOTIFY changed)
    Q_PROPERTY(double value41 MEMBER m_value41 NOTIFY changed)
    Q_PROPERTY(double value42 MEMBER m_value42 NOTIFY changed)
    Q_PROPERTY(double value43 MEMBER m_value43 NOTIFY changed)
    Q_PROPERTY(double value44 MEMBER m_value44 NOTIFY changed)
    Q_PROPERTY(double value45 MEMBER m_value45 NOTIFY changed)
    Q_PROPERTY(double value46 MEMBER m_value46 NOTIFY changed)
    Q_PROPERTY(double value47 MEMBER m_value47 NOTIFY changed)
    Q_PROPERTY(double value48 MEMBER m_value48 NOTIFY changed)
    Q_PROPERTY(double value49 MEMBER m_value49 NOTIFY changed)
    Q_PROPERTY(double value50 MEMBER m_value50 NOTIFY changed)
    Q_PROPERTY(double value51 MEMBER m_value51 NOTIFY changed)
    Q_PROPERTY(double value52 MEMBER m_value52 NOTIFY changed)
    Q_PROPERTY(double value53 MEMBER m_value53 NOTIFY changed)
    Q_PROPERTY(double value54 MEMBER m_value54 NOTIFY changed)
    Q_PROPERTY(double value55 MEMBER m_value55 NOTIFY changed)
    Q_PROPERTY(double value56 MEMBER m_value56 NOTIFY changed)
    Q_PROPERTY(double value57 MEMBER m_value57 NOTIFY changed)
    Q_PROPERTY(double value58 MEMBER m_value58 NOTIFY changed)
    Q_PROPERTY(double value59 MEMBER m_value59 NOTIFY changed)
    Q_PROPERTY(double value60 MEMBER m_value60 NOTIFY changed)
    Q_PROPERTY(double value61 MEMBER m_value61 NOTIFY changed)
    Q_PROPERTY(double value62 MEMBER m_value62 NOTIFY changed)
    Q_PROPERTY(double value63 MEMBER m_value63 NOTIFY changed)
    Q_PROPERTY(double value64 MEMBER m_value64 NOTIFY changed)
    Q_PROPERTY(double value65 MEMBER m_value65 NOTIFY changed)
    Q_PROPERTY(double value66 MEMBER m_value66 NOTIFY changed)
    Q_PROPERTY(double value67 MEMBER m_value67 NOTIFY changed)
    Q_PROPERTY(double value68 MEMBER m_value68 NOTIFY changed)
    Q_PROPERTY(double value69 MEMBER m_value69 NOTIFY changed)
    Q_PROPERTY(double value70 MEMBER m_value70 NOTIFY changed)
    Q_PROPERTY(double value71 MEMBER m_value71 NOTIFY changed)
    Q_PROPERTY(double value72 MEMBER m_value72 NOTIFY changed)
    Q_PROPERTY(double value73 MEMBER m_value73 NOTIFY changed)
    Q_PROPERTY(double value74 MEMBER m_value74 NOTIFY changed)
    Q_PROPERTY(double value75 MEMBER m_value75 NOTIFY changed)
    Q_PROPERTY(double value76 MEMBER m_value76 NOTIFY changed)
    Q_PROPERTY(double value77 MEMBER m_value77 NOTIFY changed)
    Q_PROPERTY(double value78 MEMBER m_value78 NOTIFY changed)
    Q_PROPERTY(double value79 MEMBER m_value79 NOTIFY changed)
    Q_PROPERTY(double value80 MEMBER m_value80 NOTIFY changed)
    Q_PROPERTY(double value81 MEMBER m_value81 NOTIFY changed)
    Q_PROPERTY(double value82 MEMBER m_value82 NOTIFY changed)
    Q_PROPERTY(double value83 MEMBER m_value83 NOTIFY changed)
    Q_PROPERTY(double value84 MEMBER m_value84 NOTIFY changed)
    Q_PROPERTY(double value85 MEMBER m_value85 NOTIFY changed)
    Q_PROPERTY(double value86 MEMBER m_value86 NOTIFY changed)
    Q_PROPERTY(double value87 MEMBER m_value87 NOTIFY changed)
    Q_PROPERTY(double value88 MEMBER m_value88 NOTIFY changed)
    Q_PROPERTY(double value89 MEMBER m_value89 NOTIFY changed)
    Q_PROPERTY(double value90 MEMBER m_value90 NOTIFY changed)
    Q_PROPERTY(double value91 MEMBER m_value91 NOTIFY changed)
    Q_PROPERTY(double value92 MEMBER m_value92 NOTIFY changed)
    Q_PROPERTY(double value93 MEMBER m_value93 NOTIFY changed)
    Q_PROPERTY(double value94 MEMBER m_value94 NOTIFY changed)
    Q_PROPERTY(double value95 MEMBER m_value95 NOTIFY changed)
    Q_PROPERTY(double value96 MEMBER m_value96 NOTIFY changed)
    Q_PROPERTY(double value97 MEMBER m_value97 NOTIFY changed)
    Q_PROPERTY(double value98 MEMBER m_value98 NOTIFY changed)
    Q_PROPERTY(double value99 MEMBER m_value99 NOTIFY changed)
    Q_PROPERTY(double value100 MEMBER m_value100 NOTIFY changed)
    Q_PROPERTY(double value101 MEMBER m_value101 NOTIFY changed)
    Q_PROPERTY(double value102 MEMBER m_value102 NOTIFY changed)
    Q_PROPERTY(double value103 MEMBER m_value103 NOTIFY changed)
    Q_PROPERTY(double value104 MEMBER m_value104 NOTIFY changed)
    Q_PROPERTY(double value105 MEMBER m_value105 NOTIFY changed)
    Q_PROPERTY(double value106 MEMBER m_value106 NOTIFY changed)
    Q_PROPERTY(double value107 MEMBER m_value107 NOTIFY changed)
    Q_PROPERTY(double value108 MEMBER m_value108 NOTIFY changed)
    Q_PROPERTY(double value109 MEMBER m_value109 NOTIFY changed)
    Q_PROPERTY(double value110 MEMBER m_value110 NOTIFY changed)
    Q_PROPERTY(double value111 MEMBER m_value111 NOTIFY changed)
    Q_PROPERTY(double value112 MEMBER m_value112 NOTIFY changed)
    Q_PROPERTY(double value113 MEMBER m_value113 NOTIFY changed)
    Q_PROPERTY(double value114 MEMBER m_value114 NOTIFY changed)
    Q_PROPERTY(double value115 MEMBER m_value115 NOTIFY changed)
    Q_PROPERTY(double value116 MEMBER m_value116 NOTIFY changed)
    Q_PROPERTY(double value117 MEMBER m_value117 NOTIFY changed)
    Q_PROPERTY(double value118 MEMBER m_value118 NOTIFY changed)
    Q_PROPERTY(double value119 MEMBER m_value119 NOTIFY changed)
    Q_PROPERTY(double value120 MEMBER m_value120 NOTIFY changed)
    Q_PROPERTY(double value121 MEMBER m_value121 NOTIFY changed)
    Q_PROPERTY(double value122 MEMBER m_value122 NOTIFY changed)
    Q_PROPERTY(double value123 MEMBER m_value123 NOTIFY changed)
    Q_PROPERTY(double value124 MEMBER m_value124 NOTIFY changed)
    Q_PROPERTY(double value125 MEMBER m_value125 NOTIFY changed)
    Q_PROPERTY(double value126 MEMBER m_value126 NOTIFY changed)
    Q_PROPERTY(double value127 MEMBER m_value127 NOTIFY changed)
    Q_PROPERTY(double value128 MEMBER m_value128 NOTIFY changed)
    Q_PROPERTY(double value129 MEMBER m_value129 NOTIFY changed)
    Q_PROPERTY(double value130 MEMBER m_value130 NOTIFY changed)
    Q_PROPERTY(double value131 MEMBER m_value131 NOTIFY changed)
    Q_PROPERTY(double value132 MEMBER m_value132 NOTIFY changed)
    Q_PROPERTY(double value133 MEMBER m_value133 NOTIFY changed)
    Q_PROPERTY(double value134 MEMBER m_value134 NOTIFY changed)
    Q_PROPERTY(double value135 MEMBER m_value135 NOTIFY changed)
    Q_PROPERTY(double value136 MEMBER m_value136 NOTIFY changed)
    Q_PROPERTY(double value137 MEMBER m_value137 NOTIFY changed)
    Q_PROPERTY(double value138 MEMBER m_value138 NOTIFY changed)
    Q_PROPERTY(double value139 MEMBER m_value139 NOTIFY changed)
    Q_PROPERTY(double value140 MEMBER m_value140 NOTIFY changed)
    Q_PROPERTY(double value141 MEMBER m_value141 NOTIFY changed)
    Q_PROPERTY(double value142 MEMBER m_value142 NOTIFY changed)
    Q_PROPERTY(double value143 MEMBER m_value143 NOTIFY changed)
    Q_PROPERTY(double value144 MEMBER m_value144 NOTIFY changed)
    Q_PROPERTY(double value145 MEMBER m_value145 NOTIFY changed)
    Q_PROPERTY(double value146 MEMBER m_value146 NOTIFY changed)
    Q_PROPERTY(double value147 MEMBER m_value147 NOTIFY changed)
    Q_PROPERTY(double value148 MEMBER m_value148 NOTIFY changed)
    Q_PROPERTY(double value149 MEMBER m_value149 NOTIFY changed)
    Q_PROPERTY(double value150 MEMBER m_value150 NOTIFY changed)
    Q_PROPERTY(double value151 MEMBER m_value151 NOTIFY changed)
    Q_PROPERTY(double value152 MEMBER m_value152 NOTIFY changed)
    Q_PROPERTY(double value153 MEMBER m_value153 NOTIFY changed)
    Q_PROPERTY(double value154 MEMBER m_value154 NOTIFY changed)
    Q_PROPERTY(double value155 MEMBER m_value155 NOTIFY changed)
    Q_PROPERTY(double value156 MEMBER m_value156 NOTIFY changed)
    Q_PROPERTY(double value157 MEMBER m_value157 NOTIFY changed)
    Q_PROPERTY(double value158 MEMBER m_value158 NOTIFY changed)
    Q_PROPERTY(double value159 MEMBER m_value159 NOTIFY changed)
    Q_PROPERTY(double value160 MEMBER m_value160 NOTIFY changed)
    Q_PROPERTY(double value161 MEMBER m_value161 NOTIFY changed)
    Q_PROPERTY(double value162 MEMBER m_value162 NOTIFY changed)
    Q_PROPERTY(double value163 MEMBER m_value163 NOTIFY changed)
    Q_PROPERTY(double value164 MEMBER m_value164 NOTIFY changed)
    Q_PROPERTY(double value165 MEMBER m_value165 NOTIFY changed)
    Q_PROPERTY(double value166 MEMBER m_value166 NOTIFY changed)
    Q_PROPERTY(double value167 MEMBER m_value167 NOTIFY changed)
    Q_PROPERTY(double value168 MEMBER m_value168 NOTIFY changed)
    Q_PROPERTY(double value169 MEMBER m_value169 NOTIFY changed)
    Q_PROPERTY(double value170 MEMBER m_value170 NOTIFY changed)
    Q_PROPERTY(double value171 MEMBER m_value171 NOTIFY changed)
    Q_PROPERTY(double value172 MEMBER m_value172 NOTIFY changed)
    Q_PROPERTY(double value173 MEMBER m_value173 NOTIFY changed)
    Q_PROPERTY(double value174 MEMBER m_value174 NOTIFY changed)
    Q_PROPERTY(double value175 MEMBER m_value175 NOTIFY changed)
    Q_PROPERTY(double value176 MEMBER m_value176 NOTIFY changed)
    Q_PROPERTY(double value177 MEMBER m_value177 NOTIFY changed)
    Q_PROPERTY(double value178 MEMBER m_value178 NOTIFY changed)
    Q_PROPERTY(double value179 MEMBER m_value179 NOTIFY changed)
    Q_PROPERTY(double value180 MEMBER m_value180 NOTIFY changed)
    Q_PROPERTY(double value181 MEMBER m_value181 NOTIFY changed)
    Q_PROPERTY(double value182 MEMBER m_value182 NOTIFY changed)
    Q_PROPERTY(double value183 MEMBER m_value183 NOTIFY changed)
    Q_PROPERTY(double value184 MEMBER m_value184 NOTIFY changed)
    Q_PROPERTY(double value185 MEMBER m_value185 NOTIFY changed)
    Q_PROPERTY(double value186 MEMBER m_value186 NOTIFY changed)
    Q_PROPERTY(double value187 MEMBER m_value187 NOTIFY changed)
    Q_PROPERTY(double value188 MEMBER m_value188 NOTIFY changed)
    Q_PROPERTY(double value189 MEMBER m_value189 NOTIFY changed)
    Q_PROPERTY(double value190 MEMBER m_value190 NOTIFY changed)
    Q_PROPERTY(double value191 MEMBER m_value191 NOTIFY changed)
    Q_PROPERTY(double value192 MEMBER m_value192 NOTIFY changed)
    Q_PROPERTY(double value193 MEMBER m_value193 NOTIFY changed)
    Q_PROPERTY(double value194 MEMBER m_value194 NOTIFY changed)
    Q_PROPERTY(double value195 MEMBER m_value195 NOTIFY changed)
    Q_PROPERTY(double value196 MEMBER m_value196 NOTIFY changed)
    Q_PROPERTY(double value197 MEMBER m_value197 NOTIFY changed)
    Q_PROPERTY(double value198 MEMBER m_value198 NOTIFY changed)
    Q_PROPERTY(double value199 MEMBER m_value199 NOTIFY changed)

public:
    using QObject::QObject;

signals:
    // One signal serves all 200 properties, so the cost of a change grows with the number of
    // listeners, not with the number of values that changed. With one connection for each row, a
    // single edit makes 200 slot calls, and editing every row once makes 200 × 200 = 40000,
    // against 30 × 30 = 900 for the smaller class. Giving each property its own signal would
    // change what is measured here. As in the smaller class, a write of the value already held
    // emits nothing, so a loop that is to include notification has to alternate between different
    // values.
    void changed();

private:
    // The first 30 members repeat the names and starting values of the smaller class, so code that
    // goes by property name can run on either object for value0 to value29. The two classes share
    // no base but QObject, though, so a pointer to one can't stand in for the other, and the
    // common access is through the meta-object. No property declares RESET, so an edited value
    // stays until it is written again; a new object is the simple way back to the starting
    // numbers.
    double m_value0 = 0;
    double m_value1 = 1;
    double m_value2 = 2;
    double m_value3 = 3;
    double m_value4 = 4;
    double m_value5 = 5;
    double m_value6 = 6;
    double m_value7 = 7;
    double m_value8 = 8;
    double m_value9 = 9;
    double m_value10 = 10;
    double m_value11 = 11;
    double m_value12 = 12;
    double m_value13 = 13;
    double m_value14 = 14;
    double m_value15 = 15;
    double m_value16 = 16;
    double m_value17 = 17;
    double m_value18 = 18;
    double m_value19 = 19;
    double m_value20 = 20;
    double m_value21 = 21;
    double m_value22 = 22;
    double m_value23 = 23;
    double m_value24 = 24;
    double m_value25 = 25;
    double m_value26 = 26;
    double m_value27 = 27;
    double m_value28 = 28;
    double m_value29 = 29;
    // The members from here on have no counterpart in the smaller class. Anything that takes a
    // fixed name for both objects must stay below value30.
    double m_value30 = 30;
    double m_value31 = 31;
    double m_value32 = 32;
    double m_value33 = 33;
    double m_value34 = 34;
    double m_value35 = 35;
    double m_value36 = 36;
    double m_value37 = 37;
    double m_value38 = 38;
    double m_value39 = 39;
    double m_value40 = 40;
    double m_value41 = 41;
    double m_value42 = 42;
    double m_value43 = 43;
    double m_value44 = 44;
    double m_value45 = 45;
    double m_value46 = 46;
    double m_value47 = 47;
    double m_value48 = 48;
    double m_value49 = 49;
    double m_value50 = 50;
    double m_value51 = 51;
    double m_value52 = 52;
    double m_value53 = 53;
    double m_value54 = 54;
    double m_value55 = 55;
    double m_value56 = 56;
    double m_value57 = 57;
    double m_value58 = 58;
    double m_value59 = 59;
    double m_value60 = 60;
    double m_value61 = 61;
    double m_value62 = 62;
    double m_value63 = 63;
    double m_value64 = 64;
    double m_value65 = 65;
    double m_value66 = 66;
    double m_value67 = 67;
    double m_value68 = 68;
    double m_value69 = 69;
    double m_value70 = 70;
    double m_value71 = 71;
    double m_value72 = 72;
    double m_value73 = 73;
    double m_value74 = 74;
    double m_value75 = 75;
    double m_value76 = 76;
    double m_value77 = 77;
    double m_value78 = 78;
    double m_value79 = 79;
    double m_value80 = 80;
    double m_value81 = 81;
    double m_value82 = 82;
    double m_value83 = 83;
    double m_value84 = 84;
    double m_value85 = 85;
    double m_value86 = 86;
    double m_value87 = 87;
    double m_value88 = 88;
    double m_value89 = 89;
    double m_value90 = 90;
    double m_value91 = 91;
    double m_value92 = 92;
    double m_value93 = 93;
    double m_value94 = 94;
    double m_value95 = 95;
    double m_value96 = 96;
    double m_value97 = 97;
    double m_value98 = 98;
    double m_value99 = 99;
    // Names now reach three digits, so sorting them as text gives value1, value10, value100,
    // value101 and so on. Code that needs row n to show the number n should go by property index,
    // or compare the numeric part of the name.
    double m_value100 = 100;
    double m_value101 = 101;
    double m_value102 = 102;
    double m_value103 = 103;
    double m_value104 = 104;
    double m_value105 = 105;
    double m_value106 = 106;
    double m_value107 = 107;
    double m_value108 = 108;
    double m_value109 = 109;
    double m_value110 = 110;
    double m_value111 = 111;
    double m_value112 = 112;
    double m_value113 = 113;
    double m_value114 = 114;
    double m_value115 = 115;
    double m_value116 = 116;
    double m_value117 = 117;
    double m_value118 = 118;
    double m_value119 = 119;
    double m_value120 = 120;
    double m_value121 = 121;
    double m_value122 = 122;
    double m_value123 = 123;
    double m_value124 = 124;
    double m_value125 = 125;
    double m_value126 = 126;
    double m_value127 = 127;
    double m_value128 = 128;
    double m_value129 = 129;
    double m_value130 = 130;
    double m_value131 = 131;
    double m_value132 = 132;
    double m_value133 = 133;
    double m_value134 = 134;
    double m_value135 = 135;
    double m_value136 = 136;
    double m_value137 = 137;
    double m_value138 = 138;
    double m_value139 = 139;
    double m_value140 = 140;
    double m_value141 = 141;
    double m_value142 = 142;
    double m_value143 = 143;
    double m_value144 = 144;
    double m_value145 = 145;
    double m_value146 = 146;
    double m_value147 = 147;
    double m_value148 = 148;
    double m_value149 = 149;
    double m_value150 = 150;
    double m_value151 = 151;
    double m_value152 = 152;
    double m_value153 = 153;
    double m_value154 = 154;
    double m_value155 = 155;
    double m_value156 = 156;
    double m_value157 = 157;
    double m_value158 = 158;
    double m_value159 = 159;
    double m_value160 = 160;
    double m_value161 = 161;
    double m_value162 = 162;
    double m_value163 = 163;
    double m_value164 = 164;
    double m_value165 = 165;
    double m_value166 = 166;
    double m_value167 = 167;
    double m_value168 = 168;
    double m_value169 = 169;
    double m_value170 = 170;
    double m_value171 = 171;
    double m_value172 = 172;
    double m_value173 = 173;
    double m_value174 = 174;
    double m_value175 = 175;
    double m_value176 = 176;
    double m_value177 = 177;
    double m_value178 = 178;
    double m_value179 = 179;
    double m_value180 = 180;
    double m_value181 = 181;
    double m_value182 = 182;
    double m_value183 = 183;
    double m_value184 = 184;
    double m_value185 = 185;
    double m_value186 = 186;
    double m_value187 = 187;
    double m_value188 = 188;
    double m_value189 = 189;
    double m_value190 = 190;
    double m_value191 = 191;
    double m_value192 = 192;
    double m_value193 = 193;
    double m_value194 = 194;
    double m_value195 = 195;
    double m_value196 = 196;
    double m_value197 = 197;
    double m_value198 = 198;
    // The last property is value199, at index 200 of the meta-object, because objectName from
    // QObject takes index 0 and the total is 201. Adding a property takes both a Q_PROPERTY line
    // and a member; a member alone compiles but stays invisible to the meta-object, so the row
    // count wouldn't change. The class name and the counts given above the classes would then have
    // to follow as well.
    double m_value199 = 199;
};
