#include "app/Startup.h"
#include "settings/Settings.h"
#include "support/TestEnvironment.h"
#include "ui/ProxyDialog.h"

#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

using namespace Vorlant;

namespace {

const QString kMode = QStringLiteral("proxy");
const QString kUrl = QStringLiteral("proxy-url");

// The dialog's widgets, found the way the style sheet finds them: by object name.
template <typename T> T* child(QWidget& dialog, const char* name) {
    return dialog.findChild<T*>(QLatin1String(name));
}

QRadioButton* radio(QWidget& dialog, const QString& mode) {
    return child<QRadioButton>(dialog, mode == QLatin1String("no")       ? "m_no_proxy_radio"
                                       : mode == QLatin1String("system") ? "m_system_proxy_radio"
                                                                         : "m_custom_proxy_radio");
}

QLineEdit* addressEdit(QWidget& dialog) {
    return child<QLineEdit>(dialog, "m_proxy_addr_edit");
}

QLineEdit* portEdit(QWidget& dialog) {
    return child<QLineEdit>(dialog, "m_proxy_port_edit");
}

// Shows the dialog with the fields typed into (in custom mode), then the given mode chosen.
void fill(ProxyDialog& dialog, const QString& mode, const QString& host, const QString& number) {
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(radio(dialog, "custom"), Qt::LeftButton);
    addressEdit(dialog)->setText(host);
    portEdit(dialog)->setText(number);
    QTest::mouseClick(radio(dialog, mode), Qt::LeftButton);
}

QVariant stored(const QString& key) {
    return Settings::instance().value(key);
}

void store(const QString& key, const QVariant& value) {
    if (value.isValid())
        Settings::instance().setValue(key, value);
}

// Something no apply of the stored settings could ever produce.
const QNetworkProxy kSentinel(QNetworkProxy::HttpProxy, QStringLiteral("sentinel.invalid"), 3128);

} // namespace

class TestProxyDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void load_data();
    void load();
    void ok_data();
    void ok();
    void unusableAddressInCustomModeKeepsDialogOpen_data();
    void unusableAddressInCustomModeKeepsDialogOpen();
    void closingWithoutOkChangesNothing_data();
    void closingWithoutOkChangesNothing();
    void returnInFieldPressesOk_data();
    void returnInFieldPressesOk();

    void preview();
};

void TestProxyDialog::initTestCase() {
    Test::isolateEnvironment();
    qunsetenv("all_proxy");
    applyStyleSheet(*qApp);
}

void TestProxyDialog::init() {
    Test::clearStore();
    QNetworkProxy::setApplicationProxy(kSentinel);
}

void TestProxyDialog::load_data() {
    QTest::addColumn<QVariant>("mode");
    QTest::addColumn<QVariant>("url");
    QTest::addColumn<QString>("checked");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    const auto row = [](const char* name, const QVariant& mode, const QVariant& url,
                        const QString& checked, const QString& host, const QString& port) {
        QTest::newRow(name) << mode << url << checked << host << port;
    };
    row("nothing stored", QVariant(), QVariant(), "no", "", "");
    row("system", "system", QVariant(), "system", "", "");
    row("No is custom", "No", QVariant(), "custom", "", "");
    row("url shown in no mode", "no", "socks://proxy.example.org:1080", "no", "proxy.example.org",
        "1080");
    row("no port", "custom", "socks://proxy.example.org", "custom", "proxy.example.org", "-1");
    row("idn decoded", "custom", "socks://xn--bcher-kva.de:1080", "custom",
        QStringLiteral("bücher.de"), "1080");
    row("credentials dropped", "custom", "socks://user:secret@10.0.0.1:1080", "custom", "10.0.0.1",
        "1080");
}

void TestProxyDialog::load() {
    QFETCH(QVariant, mode);
    QFETCH(QVariant, url);
    QFETCH(QString, checked);
    QFETCH(QString, host);
    QFETCH(QString, port);
    store(kMode, mode);
    store(kUrl, url);

    ProxyDialog dialog;
    QVERIFY(radio(dialog, checked)->isChecked());
    QCOMPARE(child<QFrame>(dialog, "m_custom_proxy_frame")->isEnabled(), checked == "custom");
    QCOMPARE(addressEdit(dialog)->text(), host);
    QCOMPARE(portEdit(dialog)->text(), port);
}

void TestProxyDialog::ok_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("inForce");
    const auto row = [](const char* name, const char* mode, const QString& host, const char* port,
                        const char* url, bool inForce) {
        QTest::newRow(name) << mode << host << port << url << inForce;
    };
    row("plain", "custom", "proxy.example.org", "1080", "socks://proxy.example.org:1080", true);
    row("surrounding spaces", "custom", " \tproxy.example.org  ", " 1080 ",
        "socks://proxy.example.org:1080", true);
    row("empty address", "custom", "", "1080", "socks://:1080", false);
    row("empty port", "custom", "10.0.0.1", "", "socks://10.0.0.1:0", false);
    row("letters", "custom", "10.0.0.1", "10a80", "socks://10.0.0.1:0", false);
    row("65535", "custom", "10.0.0.1", "65535", "socks://10.0.0.1:65535", true);
    row("above 65535", "custom", "10.0.0.1", "65536", "socks://10.0.0.1:0", false);
    row("-1 from a url without port", "custom", "10.0.0.1", "-1", "socks://10.0.0.1:0", false);
    row("upper case host", "custom", "Proxy.EXAMPLE.org", "1080", "socks://proxy.example.org:1080",
        true);
    row("ipv6 in brackets", "custom", "[::1]", "9050", "socks://[::1]:9050", true);
    row("no mode keeps the url", "no", "new.example.org", "1080", "socks://new.example.org:1080",
        false);
    row("system mode keeps the url", "system", "new.example.org", "1080",
        "socks://new.example.org:1080", false);
    // An address the custom mode would refuse must not wipe the last good one.
    row("unusable address in no mode", "no", "user@proxy.example.org", "1080",
        "socks://old.example.org:1", false);
}

void TestProxyDialog::ok() {
    QFETCH(QString, mode);
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QString, url);
    QFETCH(bool, inForce);
    store(kMode, QStringLiteral("SYSTEM"));
    store(kUrl, QStringLiteral("socks://old.example.org:1"));

    ProxyDialog dialog;
    fill(dialog, mode, host, port);
    QTest::mouseClick(child<QPushButton>(dialog, "m_proxy_ok_pb"), Qt::LeftButton);

    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(stored(kMode).toString(), mode);
    QCOMPARE(stored(kUrl).toString(), url);
    const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
    QCOMPARE(proxy.type(), inForce ? QNetworkProxy::Socks5Proxy : QNetworkProxy::NoProxy);
    QCOMPARE(int(proxy.port()), inForce ? QUrl(url).port() : 0);

    // What was stored comes back the same way the next time.
    ProxyDialog again;
    QVERIFY(radio(again, mode)->isChecked());
    QCOMPARE(addressEdit(again)->text(), QUrl(url).host(QUrl::FullyDecoded));
}

void TestProxyDialog::unusableAddressInCustomModeKeepsDialogOpen_data() {
    QTest::addColumn<QString>("host");
    QTest::newRow("space inside") << "proxy example.org";
    QTest::newRow("slash") << "proxy.example.org/socks";
    QTest::newRow("user info") << "user@proxy.example.org";
    QTest::newRow("port in address") << "proxy.example.org:1080";
    QTest::newRow("broken ipv6") << "1::2::3";
}

void TestProxyDialog::unusableAddressInCustomModeKeepsDialogOpen() {
    QFETCH(QString, host);
    store(kMode, QStringLiteral("system"));
    store(kUrl, QStringLiteral("socks://old.example.org:1"));

    ProxyDialog dialog;
    fill(dialog, "custom", host, "1080");
    QTest::mouseClick(child<QPushButton>(dialog, "m_proxy_ok_pb"), Qt::LeftButton);

    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(stored(kMode).toString(), QStringLiteral("system"));
    QCOMPARE(stored(kUrl).toString(), QStringLiteral("socks://old.example.org:1"));
    QCOMPARE(QNetworkProxy::applicationProxy(), kSentinel);
    QCOMPARE(QApplication::focusWidget(), addressEdit(dialog));
    QCOMPARE(addressEdit(dialog)->selectedText(), host);
}

void TestProxyDialog::closingWithoutOkChangesNothing_data() {
    QTest::addColumn<bool>("escape");
    QTest::addColumn<QVariant>("mode");
    QTest::addColumn<QVariant>("url");
    const QVariant socks = QStringLiteral("socks://proxy.example.org:1080");
    QTest::newRow("cancel, nothing stored") << false << QVariant() << QVariant();
    QTest::newRow("cancel, custom") << false << QVariant("custom") << socks;
    QTest::newRow("escape, no") << true << QVariant("no") << socks;
}

void TestProxyDialog::closingWithoutOkChangesNothing() {
    QFETCH(bool, escape);
    QFETCH(QVariant, mode);
    QFETCH(QVariant, url);
    store(kMode, mode);
    store(kUrl, url);

    ProxyDialog dialog;
    fill(dialog, "system", "other.example.org", "9050");
    if (escape)
        QTest::keyClick(&dialog, Qt::Key_Escape);
    else
        QTest::mouseClick(child<QPushButton>(dialog, "m_proxy_cancel_pb"), Qt::LeftButton);

    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(stored(kMode), mode);
    QCOMPARE(stored(kUrl), url);
    QCOMPARE(QNetworkProxy::applicationProxy(), kSentinel);
}

void TestProxyDialog::returnInFieldPressesOk_data() {
    QTest::addColumn<bool>("inAddress");
    QTest::newRow("address") << true;
    QTest::newRow("port") << false;
}

void TestProxyDialog::returnInFieldPressesOk() {
    QFETCH(bool, inAddress);
    ProxyDialog dialog;
    fill(dialog, "custom", "10.0.0.1", "1080");
    QLineEdit* edit = inAddress ? addressEdit(dialog) : portEdit(dialog);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);

    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(stored(kUrl).toString(), QStringLiteral("socks://10.0.0.1:1080"));
}

// Not a check of its own: tools/screenshot-proxy-dialog.sh runs it on a virtual X display to
// photograph the dialog. It shows a filled-in dialog, tells where the buttons are, and waits
// for the script to close it.
void TestProxyDialog::preview() {
    if (qEnvironmentVariableIsEmpty("VORLANT_PREVIEW"))
        QSKIP("Runs only for tools/screenshot-proxy-dialog.sh");
    store(kMode, QStringLiteral("custom"));
    store(kUrl, QStringLiteral("socks://127.0.0.1:1080"));
    ProxyDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTextStream out(stdout);
    for (const char* name : {"m_proxy_ok_pb", "m_proxy_cancel_pb"}) {
        const QPoint centre = child<QPushButton>(dialog, name)->geometry().center();
        const QPoint global = dialog.mapToGlobal(centre);
        out << name << ' ' << centre.x() << ' ' << centre.y() << ' ' << global.x() << ' '
            << global.y() << Qt::endl;
    }
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 120000);
}

QTEST_MAIN(TestProxyDialog)
#include "tst_proxydialog.moc"
