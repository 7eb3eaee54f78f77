#include "app/Startup.h"
#include "network/NetworkEnvironment.h"
#include "settings/Settings.h"
#include "support/TestEnvironment.h"
#include "ui/MainDialog.h"
#include "ui/ProxyDialog.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

using namespace Vorlant;

namespace {

const QString kMode = QStringLiteral("proxy");
const QString kUrl = QStringLiteral("proxy-url");

// The dialog's widgets, found the way the style sheet finds them: by object name.
struct Form {
    explicit Form(QWidget& dialog)
        : noProxy(dialog.findChild<QRadioButton*>(QStringLiteral("m_no_proxy_radio")))
        , system(dialog.findChild<QRadioButton*>(QStringLiteral("m_system_proxy_radio")))
        , custom(dialog.findChild<QRadioButton*>(QStringLiteral("m_custom_proxy_radio")))
        , cancel(dialog.findChild<QPushButton*>(QStringLiteral("m_proxy_cancel_pb")))
        , ok(dialog.findChild<QPushButton*>(QStringLiteral("m_proxy_ok_pb")))
        , frame(dialog.findChild<QFrame*>(QStringLiteral("m_custom_proxy_frame")))
        , address(dialog.findChild<QLineEdit*>(QStringLiteral("m_proxy_addr_edit")))
        , port(dialog.findChild<QLineEdit*>(QStringLiteral("m_proxy_port_edit"))) {}
    bool complete() const {
        return noProxy && system && custom && cancel && ok && frame && address && port;
    }
    QRadioButton* radio(const QString& mode) const {
        return mode == QLatin1String("no")       ? noProxy
               : mode == QLatin1String("system") ? system
                                                 : custom;
    }

    QRadioButton* noProxy;
    QRadioButton* system;
    QRadioButton* custom;
    QPushButton* cancel;
    QPushButton* ok;
    QFrame* frame;
    QLineEdit* address;
    QLineEdit* port;
};

QVariant stored(const QString& key) {
    return Settings::instance().value(key);
}

void store(const QString& key, const QVariant& value) {
    if (value.isValid())
        Settings::instance().setValue(key, value);
}

// Something no apply of the stored settings could ever produce.
QNetworkProxy sentinelProxy() {
    return QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("sentinel.invalid"), 3128);
}

} // namespace

class TestProxyDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void form();
    void focusOrder();
    void heightIsFixed();
    void styleSheetTakesEffect();
    void frameFollowsCustomRadio();

    void load_data();
    void load();
    void okStoresTypedValues_data();
    void okStoresTypedValues();
    void okStoresUrlInEveryMode_data();
    void okStoresUrlInEveryMode();
    void okPutsProxyInForce();
    void unusableAddressInCustomModeKeepsDialogOpen_data();
    void unusableAddressInCustomModeKeepsDialogOpen();
    void unusableAddressInOtherModeKeepsStoredUrl();
    void closingWithoutOkChangesNothing_data();
    void closingWithoutOkChangesNothing();
    void returnInFieldPressesOk_data();
    void returnInFieldPressesOk();

    void openedModallyFromMainDialog();

    void preview();
};

void TestProxyDialog::initTestCase() {
    Test::isolateEnvironment();
    // The real style sheet, so the look is checked as the program shows it.
    applyStyleSheet(*qApp);
}

void TestProxyDialog::init() {
    Test::clearStore();
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

void TestProxyDialog::form() {
    ProxyDialog dialog;
    const Form form(dialog);
    QVERIFY(form.complete());
    QCOMPARE(dialog.objectName(), QStringLiteral("ProxyDialog"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Proxy Settings"));
    QCOMPARE(dialog.windowFlags(), Qt::Dialog | Qt::CustomizeWindowHint);
    QCOMPARE(dialog.size(), QSize(430, 360));

    QCOMPARE(form.noProxy->text(), QStringLiteral("No proxy"));
    QCOMPARE(form.system->text(), QStringLiteral("Use system settings"));
    QCOMPARE(form.custom->text(), QStringLiteral("Custom settings"));
    QCOMPARE(form.cancel->text(), QStringLiteral("Cancel"));
    QCOMPARE(form.ok->text(), QStringLiteral("OK"));
    for (const char* name : {"label", "label_2", "label_3"})
        QVERIFY(form.frame->findChild<QLabel*>(QLatin1String(name)));

    // The style sheet selects the buttons as direct children of the dialog.
    QCOMPARE(form.ok->parentWidget(), &dialog);
    QCOMPARE(form.cancel->parentWidget(), &dialog);
    QCOMPARE(form.address->parentWidget(), form.frame);
    QVERIFY(form.ok->isDefault());
    QVERIFY(!form.ok->autoDefault());
    QVERIFY(!form.cancel->autoDefault());
    QCOMPARE(form.frame->frameShape(), QFrame::NoFrame);
    QCOMPARE(form.frame->frameShadow(), QFrame::Plain);
    QCOMPARE(form.port->inputMethodHints(), Qt::ImhDigitsOnly);
    QVERIFY(!form.port->validator());
    QCOMPARE(form.address->inputMask(), QString());
}

void TestProxyDialog::focusOrder() {
    ProxyDialog dialog;
    const Form form(dialog);
    const QList<QWidget*> expected = {form.noProxy, form.system,  form.custom, form.cancel,
                                      form.ok,      form.address, form.port};
    QList<QWidget*> chain;
    QWidget* widget = form.noProxy;
    do {
        if (expected.contains(widget))
            chain.append(widget);
        widget = widget->nextInFocusChain();
    } while (widget != form.noProxy && chain.size() <= expected.size());
    QCOMPARE(chain, expected);
}

void TestProxyDialog::heightIsFixed() {
    ProxyDialog dialog;
    QCOMPARE(dialog.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(dialog.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(dialog.minimumSize(), QSize(0, 360));
    QCOMPARE(dialog.maximumSize(), QSize(QWIDGETSIZE_MAX, 360));
    dialog.show();
    dialog.resize(600, 500);
    QCOMPARE(dialog.height(), 360);
}

void TestProxyDialog::styleSheetTakesEffect() {
    ProxyDialog dialog;
    const Form form(dialog);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // 140 x 35 is the content box; the 1px border goes around it.
    QCOMPARE(form.ok->size(), QSize(142, 37));
    QCOMPARE(form.cancel->size(), QSize(142, 37));

    const QImage shot = dialog.grab().toImage();
    QCOMPARE(shot.pixelColor(2, 2), QColor(0xf7, 0xf8, 0xf8));
    // Left of the centred caption, inside the border.
    const QPoint inside(8, 17);
    QCOMPARE(shot.pixelColor(form.ok->pos() + inside), QColor(0x79, 0xc1, 0x49));
    QCOMPARE(shot.pixelColor(form.cancel->pos() + inside), QColor(0xbf, 0xbe, 0xbe));
    QCOMPARE(form.address->height(), 32);
}

void TestProxyDialog::frameFollowsCustomRadio() {
    ProxyDialog dialog;
    const Form form(dialog);
    dialog.show();
    QVERIFY(!form.frame->isEnabled());
    for (QRadioButton* radio : {form.custom, form.system, form.custom, form.noProxy}) {
        QTest::mouseClick(radio, Qt::LeftButton);
        QVERIFY(radio->isChecked());
        QCOMPARE(form.frame->isEnabled(), radio == form.custom);
        QCOMPARE(form.address->isEnabled(), radio == form.custom);
        QCOMPARE(form.port->isEnabled(), radio == form.custom);
    }
}

void TestProxyDialog::load_data() {
    QTest::addColumn<QVariant>("mode");
    QTest::addColumn<QVariant>("url");
    QTest::addColumn<QString>("checked");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("port");
    const auto row = [](const char* name, const QVariant& mode, const QVariant& url,
                        const QString& checked, const QString& address, const QString& port) {
        QTest::newRow(name) << mode << url << checked << address << port;
    };
    const QVariant none;
    const QVariant socks = QStringLiteral("socks://proxy.example.org:1080");

    row("nothing stored", none, none, "no", "", "");
    row("no", "no", none, "no", "", "");
    row("system", "system", none, "system", "", "");
    row("custom", "custom", socks, "custom", "proxy.example.org", "1080");
    row("No is custom", "No", none, "custom", "", "");
    row("SYSTEM is custom", "SYSTEM", none, "custom", "", "");
    row("empty mode is custom", "", none, "custom", "", "");
    row("url shown in no mode", "no", socks, "no", "proxy.example.org", "1080");
    row("url shown in system mode", "system", socks, "system", "proxy.example.org", "1080");
    row("no port", "custom", "socks://proxy.example.org", "custom", "proxy.example.org", "-1");
    row("port 0", "custom", "socks://:0", "custom", "", "0");
    row("empty url", "custom", "", "custom", "", "");
    row("ipv6", "custom", "socks://[::1]:9050", "custom", "::1", "9050");
    row("idn decoded", "custom", "socks://xn--bcher-kva.de:1080", "custom",
        QStringLiteral("bücher.de"), "1080");
    row("credentials dropped", "custom", "socks://user:secret@10.0.0.1:1080", "custom", "10.0.0.1",
        "1080");
}

void TestProxyDialog::load() {
    QFETCH(QVariant, mode);
    QFETCH(QVariant, url);
    QFETCH(QString, checked);
    QFETCH(QString, address);
    QFETCH(QString, port);
    store(kMode, mode);
    store(kUrl, url);

    ProxyDialog dialog;
    const Form form(dialog);
    QVERIFY(form.radio(checked)->isChecked());
    QCOMPARE(form.frame->isEnabled(), checked == QLatin1String("custom"));
    QCOMPARE(form.address->text(), address);
    QCOMPARE(form.port->text(), port);
}

void TestProxyDialog::okStoresTypedValues_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("url");
    const auto row = [](const char* name, const QString& address, const QString& port,
                        const QString& url) {
        QTest::newRow(name) << address << port << url;
    };

    row("plain", "proxy.example.org", "1080", "socks://proxy.example.org:1080");
    row("surrounding spaces", " \tproxy.example.org  ", " 1080 ", "socks://proxy.example.org:1080");
    row("empty address", "", "1080", "socks://:1080");
    row("blank address", "   ", "1080", "socks://:1080");
    row("empty port", "10.0.0.1", "", "socks://10.0.0.1:0");
    row("letters", "10.0.0.1", "10a80", "socks://10.0.0.1:0");
    row("above 65535", "10.0.0.1", "65536", "socks://10.0.0.1:0");
    row("65535", "10.0.0.1", "65535", "socks://10.0.0.1:65535");
    row("0", "10.0.0.1", "0", "socks://10.0.0.1:0");
    row("-1 from a url without port", "10.0.0.1", "-1", "socks://10.0.0.1:0");
    row("upper case host", "Proxy.EXAMPLE.org", "1080", "socks://proxy.example.org:1080");
    row("ipv6", "::1", "9050", "socks://[::1]:9050");
    row("ipv6 in brackets", "[::1]", "9050", "socks://[::1]:9050");
}

void TestProxyDialog::okStoresTypedValues() {
    QFETCH(QString, address);
    QFETCH(QString, port);
    QFETCH(QString, url);

    ProxyDialog dialog;
    const Form form(dialog);
    dialog.show();
    form.custom->setChecked(true);
    form.address->setText(address);
    form.port->setText(port);
    QTest::mouseClick(form.ok, Qt::LeftButton);

    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(stored(kMode).toString(), QStringLiteral("custom"));
    QCOMPARE(stored(kUrl).toString(), url);

    // What was stored comes back the same way the next time.
    ProxyDialog again;
    const Form reopened(again);
    QVERIFY(reopened.custom->isChecked());
    QCOMPARE(reopened.address->text(), QUrl(url).host(QUrl::FullyDecoded));
}

void TestProxyDialog::okStoresUrlInEveryMode_data() {
    QTest::addColumn<QString>("mode");
    QTest::newRow("no") << "no";
    QTest::newRow("system") << "system";
    QTest::newRow("custom") << "custom";
}

void TestProxyDialog::okStoresUrlInEveryMode() {
    QFETCH(QString, mode);
    store(kMode, QStringLiteral("SYSTEM"));
    store(kUrl, QStringLiteral("socks://old.example.org:1"));

    ProxyDialog dialog;
    const Form form(dialog);
    form.custom->setChecked(true);
    form.address->setText(QStringLiteral("new.example.org"));
    form.port->setText(QStringLiteral("1080"));
    form.radio(mode)->setChecked(true);
    form.ok->click();

    QCOMPARE(stored(kMode).toString(), mode);
    QCOMPARE(stored(kUrl).toString(), QStringLiteral("socks://new.example.org:1080"));
}

void TestProxyDialog::okPutsProxyInForce() {
    {
        ProxyDialog dialog;
        const Form form(dialog);
        form.custom->setChecked(true);
        form.address->setText(QStringLiteral("127.0.0.1"));
        form.port->setText(QStringLiteral("1080"));
        form.ok->click();
    }
    const QNetworkProxy custom = QNetworkProxy::applicationProxy();
    QCOMPARE(custom.type(), QNetworkProxy::Socks5Proxy);
    QCOMPARE(custom.hostName(), QStringLiteral("127.0.0.1"));
    QCOMPARE(custom.port(), quint16(1080));
    QVERIFY(!(custom.capabilities() & QNetworkProxy::HostNameLookupCapability));

    ProxyDialog dialog;
    const Form form(dialog);
    QVERIFY(form.custom->isChecked());
    QSignalSpy applied(&NetworkEnvironment::instance(), &NetworkEnvironment::updateProxySignal);
    form.noProxy->setChecked(true);
    form.ok->click();
    QCOMPARE(applied.count(), 1);
    QCOMPARE(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy);
}

void TestProxyDialog::unusableAddressInCustomModeKeepsDialogOpen_data() {
    QTest::addColumn<QString>("address");
    QTest::newRow("space inside") << "proxy example.org";
    QTest::newRow("slash") << "proxy.example.org/socks";
    QTest::newRow("user info") << "user@proxy.example.org";
    QTest::newRow("port in address") << "proxy.example.org:1080";
    QTest::newRow("url") << "socks://proxy.example.org";
    QTest::newRow("broken ipv6") << "1::2::3";
}

void TestProxyDialog::unusableAddressInCustomModeKeepsDialogOpen() {
    QFETCH(QString, address);
    store(kMode, QStringLiteral("system"));
    store(kUrl, QStringLiteral("socks://old.example.org:1"));
    QNetworkProxy::setApplicationProxy(sentinelProxy());

    ProxyDialog dialog;
    const Form form(dialog);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(form.custom, Qt::LeftButton);
    form.address->setText(address);
    form.port->setText(QStringLiteral("1080"));
    QTest::mouseClick(form.ok, Qt::LeftButton);

    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(stored(kMode).toString(), QStringLiteral("system"));
    QCOMPARE(stored(kUrl).toString(), QStringLiteral("socks://old.example.org:1"));
    QCOMPARE(QNetworkProxy::applicationProxy(), sentinelProxy());
    QCOMPARE(QApplication::focusWidget(), form.address);
    QCOMPARE(form.address->selectedText(), address);
}

void TestProxyDialog::unusableAddressInOtherModeKeepsStoredUrl() {
    store(kMode, QStringLiteral("custom"));
    store(kUrl, QStringLiteral("socks://old.example.org:1"));

    ProxyDialog dialog;
    const Form form(dialog);
    form.address->setText(QStringLiteral("user@proxy.example.org"));
    form.noProxy->setChecked(true);
    form.ok->click();

    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(stored(kMode).toString(), QStringLiteral("no"));
    QCOMPARE(stored(kUrl).toString(), QStringLiteral("socks://old.example.org:1"));
}

void TestProxyDialog::closingWithoutOkChangesNothing_data() {
    QTest::addColumn<bool>("escape");
    QTest::addColumn<QVariant>("mode");
    QTest::addColumn<QVariant>("url");
    const QVariant socks = QStringLiteral("socks://proxy.example.org:1080");
    QTest::newRow("cancel, nothing stored") << false << QVariant() << QVariant();
    QTest::newRow("cancel, custom") << false << QVariant("custom") << socks;
    QTest::newRow("escape, nothing stored") << true << QVariant() << QVariant();
    QTest::newRow("escape, no") << true << QVariant("no") << socks;
}

void TestProxyDialog::closingWithoutOkChangesNothing() {
    QFETCH(bool, escape);
    QFETCH(QVariant, mode);
    QFETCH(QVariant, url);
    store(kMode, mode);
    store(kUrl, url);
    QNetworkProxy::setApplicationProxy(sentinelProxy());

    ProxyDialog dialog;
    const Form form(dialog);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    form.system->setChecked(true);
    form.address->setText(QStringLiteral("other.example.org"));
    form.port->setText(QStringLiteral("9050"));
    if (escape)
        QTest::keyClick(&dialog, Qt::Key_Escape);
    else
        QTest::mouseClick(form.cancel, Qt::LeftButton);

    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(stored(kMode), mode);
    QCOMPARE(stored(kUrl), url);
    QCOMPARE(QNetworkProxy::applicationProxy(), sentinelProxy());
}

void TestProxyDialog::returnInFieldPressesOk_data() {
    QTest::addColumn<QString>("field");
    QTest::newRow("address") << "m_proxy_addr_edit";
    QTest::newRow("port") << "m_proxy_port_edit";
}

void TestProxyDialog::returnInFieldPressesOk() {
    QFETCH(QString, field);
    ProxyDialog dialog;
    const Form form(dialog);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(form.custom, Qt::LeftButton);
    form.address->setText(QStringLiteral("10.0.0.1"));
    form.port->setText(QStringLiteral("1080"));
    QLineEdit* edit = dialog.findChild<QLineEdit*>(field);
    QVERIFY(edit);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);

    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(stored(kUrl).toString(), QStringLiteral("socks://10.0.0.1:1080"));
}

void TestProxyDialog::openedModallyFromMainDialog() {
    store(QStringLiteral("server"), QStringLiteral("http://127.0.0.1:1"));
    MainDialog main;
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QPointer<ProxyDialog> opened;
    QWidget* parent = nullptr;
    QTimer::singleShot(0, this, [&] {
        opened = qobject_cast<ProxyDialog*>(QApplication::activeModalWidget());
        if (!opened)
            return;
        parent = opened->parentWidget();
        QTest::keyClick(opened.data(), Qt::Key_Escape);
    });
    auto* button = main.findChild<QPushButton*>(QStringLiteral("m_proxy_pb"));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);

    QVERIFY(parent == &main);
    QVERIFY(opened.isNull());
    QVERIFY(main.findChildren<ProxyDialog*>().isEmpty());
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
    const Form form(dialog);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTextStream out(stdout);
    for (QPushButton* button : {form.ok, form.cancel}) {
        const QPoint centre = button->geometry().center();
        const QPoint global = dialog.mapToGlobal(centre);
        out << button->objectName() << ' ' << centre.x() << ' ' << centre.y() << ' ' << global.x()
            << ' ' << global.y() << Qt::endl;
    }
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 120000);
}

QTEST_MAIN(TestProxyDialog)
#include "tst_proxydialog.moc"
