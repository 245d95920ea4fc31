/*
 * Checks the fixed-size records exchanged with a plug-in, then the rule that decides whether an
 * answer carries the token. Records are encoded and decoded in memory, with no process or
 * connection. Nonces are state kept between calls, so issuing one for P1 again voids the one
 * before.
 */
#include "untPluginHandShake.h"

#include <QDataStream>

#include <gtest/gtest.h>

TEST(PluginHandShake, RecordsKeepTheirFixedFieldsAndCutLongTexts)
{
    const QString longId(1100, u'p');
    const std::optional<TPluginHandShakeRequest> request =
        PluginWire::DecodeHandShake(PluginWire::EncodeHandShake({longId, QStringLiteral("n1")}));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->PluginId, longId.left(PluginWire::FieldUnits - 1));
    EXPECT_EQ(request->Nonce, QStringLiteral("n1"));

    const QByteArray reply = PluginWire::EncodeReply({QStringLiteral("u1"), QString(1500, u'이'), QString()});
    // Three fields of 1025 two-byte units make 6150 bytes, with four bytes before them. The
    // 1500-unit name is cut to 1024, which leaves its field one zero unit.
    EXPECT_EQ(reply.size(), 4 + 6150);
    const std::optional<TPluginIdentity> identity = PluginWire::DecodeReply(reply);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->UserId, QStringLiteral("u1"));
    EXPECT_EQ(identity->UserName.size(), 1024);
    EXPECT_TRUE(identity->Token.isEmpty());

    // Wrong length, wrong type: no record.
    const QByteArray valid = PluginWire::EncodeHandShake({QStringLiteral("x"), QString()});
    EXPECT_FALSE(PluginWire::DecodeHandShake(valid.left(valid.size() - 2)));
    EXPECT_FALSE(PluginWire::DecodeHandShake(reply));
    EXPECT_FALSE(PluginWire::DecodeReply(valid));
}

TEST(PluginHandShake, OnlyTheNonceIssuedToThatPluginBringsTheToken)
{
    const QString nonce = IssuePluginNonce(QStringLiteral("P1"));
    EXPECT_EQ(nonce.size(), 64);
    EXPECT_NE(IssuePluginNonce(QStringLiteral("P2")), nonce);
    const struct
    {
        const char* PluginId;
        QString Nonce;
        // Whether the token is expected. Spaces around the ID are ignored, P1's nonce is worth
        // nothing under P2's ID, and P3, which was issued none, can't pass with an empty one.
        bool Token;
    } cases[] = {{"P1", nonce, true},  {" P1 ", nonce, true}, {"P1", QString(), false},
                 {"P2", nonce, false}, {"", nonce, false},    {"P3", QString(), false}};
    for (const auto& c : cases) {
        const TPluginIdentity identity =
            AnswerPluginHandShake({QString::fromLatin1(c.PluginId), c.Nonce}, QStringLiteral("u"),
                                  QStringLiteral("name"), QStringLiteral("atk"));
        EXPECT_EQ(identity.UserId, QStringLiteral("u"));
        EXPECT_EQ(identity.Token, c.Token ? QStringLiteral("atk") : QString()) << c.PluginId;
    }
    // A new launch of the plug-in ends the old nonce.
    IssuePluginNonce(QStringLiteral("P1"));
    EXPECT_TRUE(
        AnswerPluginHandShake({QStringLiteral("P1"), nonce}, {}, {}, QStringLiteral("atk")).Token.isEmpty());
}
