#include "zel/crypto/scrambler.h"

#include <cstdio>

// Prints "scramble:<result>" and "unscramble:<result>" for a text stored with the default secret.
int main()
{
    const QString scrambled = zel::Scrambler::scramble(QStringLiteral("probe"));
    const QString plain = zel::Scrambler::unscramble(
        QStringLiteral("67fa4b859a74be98e8b0b103ad660e7b13c9712d373c2adbdbf83ca18e3169be#"
                       "00112233445566778899aabbccddeeff"));
    std::printf("scramble:%s\nunscramble:%s\n", scrambled.toUtf8().constData(),
                plain.toUtf8().constData());
    return 0;
}
