/*
 * Data-driven QtTest cases check the TLS helpers: mode names parse and print back, a library's
 * failure message becomes a sentence saying why TLS failed, and a link's security is described in
 * words. Mode rows use -1 where a name must be refused. The text rows list phrases that must
 * appear and phrases that must not, so the wording may change as long as those phrases keep their
 * place.
 */
#include "db/Tls.h"

#include <QTest>

// Declaring LinkSecurity as a metatype lets it be a QTest column and be read with QFETCH.
Q_DECLARE_METATYPE(LinkSecurity)

// The TLS modes by the names MySQL's clients give them, and what an administrator reads when TLS fails or
// when the service names the link.
class TestTls : public QObject
{
    Q_OBJECT

private slots:
    void modeNames_data();
    void modeNames();
    void failureSaysWhy_data();
    void failureSaysWhy();
    void linkDescription_data();
    void linkDescription();
};

void TestTls::modeNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("mode"); // -1: means nothing

    QTest::newRow("disabled") << "DISABLED" << int(TlsMode::Disabled);
    QTest::newRow("preferred") << "PREFERRED" << int(TlsMode::Preferred);
    QTest::newRow("required") << "REQUIRED" << int(TlsMode::Required);
    QTest::newRow("verify ca") << "VERIFY_CA" << int(TlsMode::VerifyCa);
    QTest::newRow("verify identity") << "VERIFY_IDENTITY" << int(TlsMode::VerifyIdentity);
    // Parsing ignores case and nothing else: a hyphen for an underscore, other words and
    // surrounding blanks are all refused.
    QTest::newRow("any case") << "Verify_Identity" << int(TlsMode::VerifyIdentity);
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("typo") << "VERIFY-CA" << -1;
    QTest::newRow("a yes") << "ON" << -1;
    QTest::newRow("blank around") << " REQUIRED" << -1;
}

void TestTls::modeNames()
{
    QFETCH(QString, name);
    QFETCH(int, mode);
    const std::optional<TlsMode> parsed = tlsModeFromName(name);
    // An empty result compares as -1, matching the rows that expect a refusal.
    QCOMPARE(parsed ? int(*parsed) : -1, mode);
    // A parsed mode must print back as the upper-case form of its input, so names round-trip
    // whatever their case.
    if (parsed)
        QCOMPARE(tlsModeName(*parsed), name.toUpper());
}

void TestTls::failureSaysWhy_data()
{
    // clang-format off
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("caFile");
    QTest::addColumn<QString>("libraryMessage");
    QTest::addColumn<QStringList>("says");
    QTest::addColumn<QStringList>("neverSays");

    // Each row gives the mode, the CA file named in the settings, the library's message, and the
    // phrases to check.
    const int verifyCa = int(TlsMode::VerifyCa);
    const int verifyIdentity = int(TlsMode::VerifyIdentity);
    const int required = int(TlsMode::Required);
    const QString ca = QStringLiteral("/etc/vortan/erp-ca.pem");
    // A chain ending at a CA the client does not trust is reported as an unknown issuer, pointing
    // at the SSLCA key with its file, and never as a host name fault.
    QTest::newRow("another CA") << verifyCa << ca << "TLS/SSL error: self-signed certificate in certificate chain" << QStringList{"unknown issuer", "SSLCA=" + ca} << QStringList{"host name"};
    // With no CA file set, the text still names the unknown issuer and the SSLCA key.
    QTest::newRow("no CA of the system's") << verifyIdentity << "" << "TLS/SSL error: unable to get local issuer certificate" << QStringList{"unknown issuer", "SSLCA"} << QStringList{};
    // A host mismatch names the host that tlsFailureText was given.
    QTest::newRow("another host") << verifyIdentity << ca << "TLS/SSL error: Validation of SSL server certificate failed" << QStringList{"host name mismatch", "db.example"} << QStringList{"issuer"};
    QTest::newRow("expired") << verifyCa << ca << "TLS/SSL error: certificate has expired" << QStringList{"expired", "renew"} << QStringList{"issuer"};
    // A certificate not yet valid must not be called expired; the text points at the clock
    // instead.
    QTest::newRow("not yet valid") << verifyIdentity << ca << "TLS/SSL error: certificate is not yet valid" << QStringList{"not valid yet", "clock"} << QStringList{"expired"};
    // A missing CA file is reported as unreadable, with its key and path, not as an issuer
    // problem.
    QTest::newRow("CA file missing") << verifyCa << ca << "TLS/SSL error: No such file or directory (2)" << QStringList{"SSLCA=" + ca, "cannot be read"} << QStringList{"issuer"};
    // Schannel's words on Windows, with its error codes.
    QTest::newRow("another CA, Schannel") << verifyCa << ca << "TLS/SSL error: Server certificate validation failed. A certificate chain processed, but terminated in a root certificate which is not trusted by the trust provider. Error 0x800B0109(CERT_E_UNTRUSTEDROOT)" << QStringList{"unknown issuer", "SSLCA=" + ca} << QStringList{"host name"};
    // Schannel's wording and error codes must lead to the same verdicts as the OpenSSL rows above.
    QTest::newRow("another host, Schannel") << verifyIdentity << ca << "TLS/SSL error: Server certificate validation failed. The certificate's CN name does not match the passed value. Error 0x800B010F(CERT_E_CN_NO_MATCH)" << QStringList{"host name mismatch", "db.example"} << QStringList{"issuer"};
    QTest::newRow("expired, Schannel") << verifyCa << ca << "TLS/SSL error: Server certificate validation failed. A required certificate is not within its validity period when verifying against the current system clock or the timestamp in the signed file. Error 0x800B0101(CERT_E_EXPIRED)" << QStringList{"validity period", "expired", "clock"} << QStringList{"issuer"};
    // A server without TLS under a verifying mode is reported with the mode's name.
    QTest::newRow("no TLS at the server") << verifyIdentity << ca << "TLS/SSL error: SSL is required, but the server does not support it" << QStringList{"offers no TLS", "VERIFY_IDENTITY"} << QStringList{"issuer"};
    // A mode that checks nothing gets OpenSSL's verification words after a handshake that failed for another
    // reason (a protocol the client refuses): they must not be read as a verdict on the certificate.
    QTest::newRow("required, handshake") << required << "" << "TLS/SSL error: self-signed certificate in certificate chain" << QStringList{"handshake", "self-signed certificate in certificate chain"} << QStringList{"unknown issuer"};
    // An unrecognized message falls back to a handshake failure that quotes the library's words.
    QTest::newRow("unknown failure") << verifyCa << ca << "TLS/SSL error: wrong version number" << QStringList{"handshake", "wrong version number"} << QStringList{"issuer"};
    // clang-format on
}

void TestTls::failureSaysWhy()
{
    QFETCH(int, mode);
    QFETCH(QString, caFile);
    QFETCH(QString, libraryMessage);
    QFETCH(QStringList, says);
    QFETCH(QStringList, neverSays);
    // The host is always db.example so that mismatch rows can look for it in the text.
    const QString text = tlsFailureText({TlsMode(mode), caFile}, QStringLiteral("db.example"), libraryMessage);
    // These checks ignore case, unlike those of linkDescription.
    for (const QString& part : says)
        QVERIFY2(text.contains(part, Qt::CaseInsensitive), qPrintable(text));
    for (const QString& part : neverSays)
        QVERIFY2(!text.contains(part, Qt::CaseInsensitive), qPrintable(text));
}

void TestTls::linkDescription_data()
{
    // clang-format off
    QTest::addColumn<LinkSecurity>("security");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("says");
    QTest::addColumn<QStringList>("neverSays");

    const QString cipher = QStringLiteral("TLS_AES_256_GCM_SHA384");
    // As these rows use them, LinkSecurity's fields are the protocol, the cipher, whether the CA
    // check and the host check passed, and a handshake failure reason; an empty protocol means a
    // plain link.
    QTest::newRow("plain, no TLS offered") << LinkSecurity{} << int(TlsMode::Preferred) << QStringList{"not encrypted", "offers no TLS"} << QStringList{"verified"};
    QTest::newRow("plain, asked") << LinkSecurity{} << int(TlsMode::Disabled) << QStringList{"not encrypted", "DISABLED"} << QStringList{"offers"};
    // A plain link with a failure reason fell back after a failed handshake, and the text quotes
    // that reason.
    QTest::newRow("fell back") << LinkSecurity{{}, {}, false, false, QStringLiteral("legacy sigalg")} << int(TlsMode::Preferred) << QStringList{"not encrypted", "handshake failed", "legacy sigalg"} << QStringList{};
    QTest::newRow("encrypted, unverified") << LinkSecurity{"TLSv1.3", cipher, false, false, {}} << int(TlsMode::Preferred) << QStringList{"encrypted with TLSv1.3", "not verified"} << QStringList{"not encrypted"};
    // A CA check without a host check names the CA file and says the host name was not checked.
    QTest::newRow("CA verified") << LinkSecurity{"TLSv1.2", cipher, true, false, {}} << int(TlsMode::VerifyCa) << QStringList{"encrypted with TLSv1.2", "verified against /ca.pem", "host name not checked"} << QStringList{"not verified"};
    QTest::newRow("all verified") << LinkSecurity{"TLSv1.3", cipher, true, true, {}} << int(TlsMode::VerifyIdentity) << QStringList{"encrypted with TLSv1.3", "server verified", "/ca.pem", "host"} << QStringList{"not verified", "not checked"};
    // clang-format on
}

void TestTls::linkDescription()
{
    QFETCH(LinkSecurity, security);
    QFETCH(int, mode);
    QFETCH(QStringList, says);
    QFETCH(QStringList, neverSays);
    // Every row uses /ca.pem as the CA file, so verified rows can look for it in the text.
    const QString text = linkSecurityText(security, {TlsMode(mode), QStringLiteral("/ca.pem")});
    for (const QString& part : says)
        QVERIFY2(text.contains(part), qPrintable(text));
    for (const QString& part : neverSays)
        QVERIFY2(!text.contains(part), qPrintable(text));
}

// The tests need a core application but no GUI.
QTEST_GUILESS_MAIN(TestTls)
#include "tst_tls.moc"
