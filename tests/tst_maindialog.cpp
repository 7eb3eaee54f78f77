#include "log/Logger.h"
#include "network/NetworkEnvironment.h"
#include "settings/ServerUrl.h"
#include "settings/Settings.h"
#include "support/TestEnvironment.h"
#include "ui/CatalogueLoader.h"
#include "ui/CpuCoresModel.h"
#include "ui/MainDialog.h"
#include "ui/MergedMiningModel.h"
#include "ui/MergedMiningProxyModel.h"
#include "ui/PoolCatalogue.h"
#include "ui/ProxyDialog.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtTest>

using namespace Vorlant;

// A widget of the first coin row: column 0 the ticker label, 1 the cores, 2 the partner combo.
template <typename T = QComboBox> static T* cell(QWidget& dialog, int column) {
    auto* grid = qobject_cast<QGridLayout*>(dialog.findChild<QWidget*>("m_coins_frame")->layout());
    return qobject_cast<T*>(grid->itemAtPosition(1, column)->widget());
}

// One coin with two merged-mining partners, neither a row of its own (the catalogue lists one, of a
// family in other letter case), one of whose ports wraps; a "%2" in its host must not swallow the
// port. Besides, coins that get no row, no store access and no partner: another family,
// one in other letter case (registry keys ignore it, the two would share one entry), and unusable
// ids: "", "/", "\" or a control character inside.
static QByteArray catalogue(const QString& id, bool showByDefault = true) {
    return QString(R"({"": %5, "/": %5, "a/x": %5, "x\\a": %5, "a\u0000x": %5, "%6": %5,
        "wow": {"family": "Cryptonight", "ticker": "wow"}, "%1": {"family": "cryptonight", "ticker": "xmr", "showByDefault": %2,
        "server": {"ip": "h%4", "stratumPort": 443,
                   "merged": {"wow": {"ip": "w"}, "tari": {"ip": "t", "stratumPort": %3}}}}})")
        .arg(id, showByDefault ? "true" : "false", QString::number(3334 + 65536), "%2",
             R"({"family": "cryptonight", "server": {"merged": {"p": {}}}})", id.toLower()).toUtf8();
}

// A miner entry as one text: visible, worker, speed, running, mergedMining, ticker and pool.
static QString entry(const QString& coin) {
    QStringList values;
    for (const char* key : {"visible", "worker", "speed", "running", "mergedMining", "ticker", "pool"})
        values << Test::rawStore().value(QString("miners/%1/%2").arg(coin, key)).toString();
    return values.join(' ');
}

// What a screen reader says of a control: its role and name (on Linux a combo box's caption is the
// label it is the buddy of).
static QString spoken(QObject* object) {
    QAccessibleInterface* control = QAccessible::queryAccessibleInterface(object);
    const auto labels = control->relations(QAccessible::Label);
    return QMetaEnum::fromType<QAccessible::Role>().valueToKey(control->role()) +
           (' ' + (labels.isEmpty() ? control : labels[0].first)->text(QAccessible::Name));
}

class TestMainDialog : public QObject {
    Q_OBJECT

    std::unique_ptr<MainDialog> m_dialog;

private slots:
    void initTestCase() { Test::isolateEnvironment(); }
    void init() {
        Test::clearStore();
        // Nothing listens there: the dialog's catalogue request fails without leaving the machine.
        Settings::instance().setValue("server", "http://127.0.0.1:9");
        Settings::instance().setValue("email", " kept@example.org ");
        m_dialog = std::make_unique<MainDialog>();
    }

    // An empty one, as an upgrade from 1.05 leaves it, counts as missing.
    void emptyServerIsReplaced() {
        Settings::instance().setValue("server", "");
        QCOMPARE(loadServerUrl(Settings::instance()), QString(kDefaultServerUrl));
        QCOMPARE(Test::rawStore().value("server").toString(), QString(kDefaultServerUrl));
    }

    void reply_data() {
        QTest::addColumn<QString>("stored"); // the coin's stored entry
        // The entry written (visible worker speed running mergedMining ticker pool), then as shown:
        // the ticker, the cores' index, the partner's index and ticker.
        QTest::addColumn<QString>("expected");
        QTest::newRow("new coin") << "" << "true  1 false  | 0 0 No";
        QTest::newRow("stored without visible") << "worker=rig" << "false rig 1 false  | 0 0 No";
        QTest::newRow("off: 0, speed kept") << "visible=true speed=257" << "true  257 false  | 0 0 No";
        QTest::newRow("on, above 255 cores") << "running=true speed=257" << "false  257 true  | -1 0 No";
        QTest::newRow("on, partner") << "running=true mergedMining=tari" << "false  1 true tari | 1 1 XTM";
        QTest::newRow("partner gone") << "mergedMining=old" << "false  1 false old | 0 -1 ";
        // A serialized value (hex) that Qt cannot decode: no value, said; the rows write a sound one.
        QTest::newRow("partners damaged") << "running=true mergedMining=tari mergedPools=@000000097fffffff"
                                          << "false  1 true tari | 1 1 XTM";
    }
    // Failed replies before the good one change nothing. Shown from the store, the entry written
    // gives the row the catalogue gave; entries that no catalogue wrote (no ticker) give none.
    void reply() {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        const QString id = "XMR";
        MergedMiningProxyModel own(id), otherCase(id.toLower());
        // Qt's own checks of every model involved, while the rows come.
        const QAbstractItemModelTester t1(&own), t2(own.sourceModel()), t3(&CpuCoresModel::instance());
        Test::rawStore().setValue("miners/tari/ticker", "XTM"); // a partner shows the ticker of its own entry
        for (const QString& pair : stored.split(' ', Qt::SkipEmptyParts)) {
            const QString key = "miners/" + id + '/' + pair.section('=', 0, 0), value = pair.section('=', 1);
            if (value.startsWith('@'))
                Test::storeSerialized({key}, QByteArray::fromHex(value.mid(1).toLatin1()));
            else
                Test::rawStore().setValue(key, value);
        }
        m_dialog = std::make_unique<MainDialog>(); // started on the store as arranged
        m_dialog->poolResponce(201, catalogue(id), QString("pool"));
        m_dialog->poolResponce(200, catalogue(id).chopped(30), QString("pool"));
        m_dialog->poolResponce(200, catalogue(id), QString("pool"));
        QCOMPARE(Test::storeSnapshot().size(), 3 + 8); // server, e-mail, the partner's ticker, the entry
        QCOMPARE(MergedMiningModel::instance().rowCount(), 3);
        // "No" and this coin's two partners; only "No" for its twin in other letter case.
        QCOMPARE(qMakePair(own.rowCount(), otherCase.rowCount()), qMakePair(3, 1));
        const QString shown = QString("%1 %2 %3 %4").arg(cell<QLabel>(*m_dialog, 0)->text())
            .arg(cell(*m_dialog, 1)->currentIndex()).arg(cell(*m_dialog, 2)->currentIndex())
            .arg(cell(*m_dialog, 2)->currentText());
        QCOMPARE(entry(id) + ' ' + shown, expected.replace("|", "XMR h%2:443 XMR"));
        const QVariantMap pools{{"tari", QUrl("http://t:3334")}, {"wow", QUrl("http://w:0")}};
        QCOMPARE(Test::rawStore().value("miners/" + id + "/mergedPools").toMap(), pools);
        const auto notice = [this] {
            const auto* line = m_dialog->findChild<QLabel*>("m_damaged_notice_label");
            return line ? line->text() : "";
        };
        const QString said = "A stored setting can't be read and counts as not set: miners/" + id + "/mergedPools";
        QTRY_COMPARE(notice(), stored.contains('@') ? said : "");
        const auto text = [](const QVector<CoinRow>& rows) {
            QStringList lines;
            for (const CoinRow& row : rows) {
                QStringList partners;
                for (const MergedPool& partner : row.partners)
                    partners << partner.id;
                lines << QString("%1 %2 %3 %4 %5").arg(row.id, row.ticker, partners.join(','))
                                                   .arg(row.cores).arg(row.mergedMining);
            }
            return lines;
        };
        const QVariantMap written = Settings::instance().miners();
        Test::rawStore().setValue("miners/old/speed", 2);
        QCOMPARE(text(storedRows(entriesAsStored(Settings::instance()))),
                 text(catalogueRows(parseCatalogue(catalogue(id)), written)) << "tari XTM  0 ");
    }

    // Every choice is stored as made, the e-mail untrimmed on every keystroke. A store that keeps
    // nothing: one line says so, and the inputs that write take nothing until a write-back succeeds
    // again. A folder in place of the file stops even root.
    void choicesAreStored() {
        const QString most = QString::number(QThread::idealThreadCount());
        m_dialog->poolResponce(200, catalogue("XMR", false), QVariant());
        // An entry stored in other letter case is found, as the registry would find it.
        QCOMPARE(storedEntryOf({{"XMR", QVariantMap{{"speed", 3}}}}, "xmr").value("speed").toInt(), 3);
        auto* edit = m_dialog->findChild<QLineEdit*>("m_email_edit");
        QCOMPARE(edit->text(), QString(" kept@example.org "));
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(Test::rawStore().value("email").toString(), QString(" kept@example.org"));
        const auto choose = [this](int column, Qt::Key key) {
            QTest::keyClick(cell(*m_dialog, column), key);
            return entry("XMR") + ' ' + cell(*m_dialog, 2)->currentText();
        };
        QCOMPARE(choose(1, Qt::Key_End), "false  " + most + " true  XMR h%2:443 No");
        // Off keeps the core count; a partner without an entry of its own is named by its id.
        QCOMPARE(choose(1, Qt::Key_Home), "false  " + most + " false  XMR h%2:443 No");
        QCOMPARE(choose(2, Qt::Key_Down), "false  " + most + " false tari XMR h%2:443 tari");
        QCOMPARE(choose(2, Qt::Key_Home), "false  " + most + " false  XMR h%2:443 No");
#ifdef Q_OS_WIN
        QSKIP("The store is a registry key here, and Wine enforces no registry permissions to take away");
#endif
        const QString path = Test::rawStore().fileName();
        QVERIFY(QFile::remove(path) && QDir().mkdir(path));
        QTest::keyClick(cell(*m_dialog, 1), Qt::Key_End);
        // E-mail editable, combos enabled, the proxy dialog's OK enabled; then the notice shown, if any.
        const auto state = [this, edit] {
            const auto* notice = m_dialog->findChild<QLabel*>("m_store_notice_label");
            return QString("%1%2%3 %4").arg(!edit->isReadOnly()).arg(cell(*m_dialog, 1)->isEnabled())
                .arg(ProxyDialog(m_dialog.get()).findChild<QPushButton*>("m_proxy_ok_pb")->isEnabled())
                .arg(notice->isHidden() ? QString() : notice->text());
        };
        QTRY_COMPARE(state(), "000 Settings can't be saved: no permission to change " + path);
        QVERIFY(QDir().rmdir(path));
        m_dialog->show(); // the user comes back to the window
        QTRY_COMPARE(state(), QString("111 "));
    }

    // Read as a screen reader reads them: every control Tab reaches in reading order, the rows' named
    // with tickers, and the partners a row offers.
    void screenReader() {
        m_dialog->poolResponce(200, catalogue("Monero"), QVariant()); // its partners registered once
        Settings::instance().setValue("proxy", "custom"); // the address and port open to Tab
        ProxyDialog proxy(m_dialog.get());
        QStringList heard{spoken(m_dialog->findChild<QLabel*>("label_2"))};
        for (QWidget* window : std::initializer_list<QWidget*>{m_dialog.get(), &proxy}) {
            QApplication::setActiveWindow(window);
            for (int step = 0; step < 5; ++step, QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab))
                heard << spoken(QApplication::focusWidget());
        }
        QAccessibleInterface* partners = QAccessible::queryAccessibleInterface(cell(*m_dialog, 2))->child(0);
        for (int item = 0; item < partners->childCount(); ++item)
            heard << partners->child(item)->text(QAccessible::Name);
        QCOMPARE(heard.join(", "), "Graphic Vorlant, EditableText Email, Button Proxy settings, ComboBox XMR cores, "
                                   "ComboBox XMR merged mining, EditableText Email, RadioButton No proxy, "
                                   "EditableText Address, EditableText Port, Button Cancel, Button OK, No, tari, WOW");
    }

    // Forty rows on the offscreen screen's 600 pixels: they scroll, and a row that gets the focus
    // is brought into view.
    void focusedRowInView() {
        QJsonObject coins;
        for (int coin = 10; coin < 50; ++coin)
            coins[QString("c%1").arg(coin)] = QJsonObject{{"family", "cryptonight"}};
        m_dialog->poolResponce(200, QJsonDocument(coins).toJson(), QVariant());
        m_dialog->show();
        auto* area = m_dialog->findChild<QScrollArea*>("m_coins_area");
        QTRY_VERIFY(area->verticalScrollBar()->maximum() > 0);
        QComboBox* last = m_dialog->findChildren<QComboBox*>().last();
        last->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(area->viewport()->rect().contains(QRect(last->mapTo(area->viewport(), QPoint()), last->size())));
    }

    // A failed catalogue is said where the rows would be, with the next try; OK in the proxy dialog asks
    // again at once, long before the first pause ends. So is a catalogue without coins to mine, and a
    // proxy that cannot be used: a stored custom one, or "system" where the system has no SOCKS5 proxy.
    void catalogueFailsThenComes() {
        QCOMPARE(QList<int>({catalogueRetryPause(1), catalogueRetryPause(2), catalogueRetryPause(3),
                             catalogueRetryPause(4), catalogueRetryPause(9)}),
                 QList<int>({5000, 15000, 60000, 300000, 300000}));
        QCOMPARE(QStringList({catalogueFailureReason(0, QNetworkReply::HostNotFoundError),
                              catalogueFailureReason(200, QNetworkReply::TimeoutError),
                              catalogueFailureReason(0, QNetworkReply::ProxyConnectionRefusedError),
                              catalogueFailure("h", 200, QNetworkReply::NoError, "[{}]"),
                              catalogueFailureReason(0, QNetworkReply::SslHandshakeFailedError)}).join('|'),
                 "no connection to the server|the server did not answer in time|the proxy refused the connection|"
                 "The coin list could not be loaded from h: the server's reply could not be read.|the server's "
                 "certificate is not trusted");
        Settings::instance().setValue("proxy", "custom");
        Settings::instance().setValue("proxy-url", "socks://u:secret@127.0.0.1:0");
        NetworkEnvironment::instance().applyProxySettings();
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const QByteArray coin = R"({"c": {"family": "cryptonight", "ticker": "<b>x</b>"}})";
        QByteArrayList answers{"503 No", "503 No", R"(200 OK {"c": {"family": "scrypt"}})", "200 OK <html>",
                               "200 OK " + coin};
        connect(&server, &QTcpServer::newConnection, [&] {
            QTcpSocket* socket = server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, [socket, &answers] {
                const QByteArray answer = answers.takeFirst(), body = answer.mid(7);
                socket->write("HTTP/1.1 " + answer.left(6) + "\r\nConnection: close\r\nContent-Length: "
                              + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            });
        });
        Settings::instance().setValue("server", "http://127.0.0.1:" + QString::number(server.serverPort()));
        Test::rawStore().setValue("miners/old/ticker", "OLD"); // shown from the store until the catalogue comes
        MainDialog dialog;
        const auto line = [&dialog](const char* name) {
            const auto* label = dialog.findChild<QLabel*>(name);
            return label && label->isVisibleTo(&dialog) ? label->text() : QString();
        };
        const QString failed = "The coin list could not be loaded from 127.0.0.1: the server",
                      saved = " Below are the coins as last saved; the coin list will be loaded again.";
        QTRY_COMPARE(line("m_catalogue_notice_label"), failed + " answered with HTTP status 503. Trying again in 5 seconds." + saved);
        QCOMPARE(line("m_proxy_notice_label"), "The custom proxy (socks://127.0.0.1:0) can't be used, so "
                 "connections go direct, without a proxy. Set its address and port in the proxy settings.");
        const auto retry = [&dialog](const char* choice) { // the choice and OK in the proxy dialog
            QTimer::singleShot(0, [choice] {
                auto* proxy = qobject_cast<ProxyDialog*>(QApplication::activeModalWidget());
                proxy->findChild<QRadioButton*>(choice)->setChecked(true);
                proxy->accept();
            });
            dialog.proxyDialogClicked();
        };
        qputenv("all_proxy", "http://127.0.0.1:1"); // the system's proxy, as Qt reads it on Linux
        retry("m_system_proxy_radio");
        qunsetenv("all_proxy");
        QCOMPARE(line("m_catalogue_notice_label"), failed + " answered with HTTP status 503. Trying again now." + saved);
        QTRY_COMPARE(line("m_catalogue_notice_label"), failed + " answered with HTTP status 503. Trying again in 15 seconds." + saved);
        QCOMPARE(line("m_proxy_notice_label"), "The system has no SOCKS5 proxy, so connections go direct, without "
                 "a proxy. Set one in the system, or choose another in the proxy settings.");
        // The same failure again: logged once.
        QCOMPARE(Test::readFile(Logger::logDirectory() + "/vorlant.log").count("HTTP status 503"), 1);
        retry("m_no_proxy_radio"); // and the line goes
        QTRY_COMPARE(line("m_catalogue_notice_label"), "The pool at 127.0.0.1 lists no coins to mine. Trying again in 1 minute." + saved);
        retry("m_no_proxy_radio"); // a captive portal's page
        QTRY_COMPARE(line("m_catalogue_notice_label"), failed + "'s reply could not be read. Trying again in 5 minutes." + saved);
        retry("m_no_proxy_radio");
        QTRY_VERIFY_WITH_TIMEOUT(dialog.findChild<QLabel*>("m_coin_abbr_label")->text() != "OLD", 3000);
        dialog.poolResponce(200, R"({"d": {"family": "cryptonight"}})", QVariant()); // rows come once only
        const auto tickers = dialog.findChildren<QLabel*>("m_coin_abbr_label");
        QCOMPARE(tickers.size(), 1);
        // Plain text, the server's markup included, in the window and in what a screen reader reads.
        QCOMPARE(tickers[0]->text() + line("m_catalogue_notice_label") + line("m_proxy_notice_label") + ", " +
                 spoken(dialog.findChild<QComboBox*>()), "<B>X</B>, ComboBox <B>X</B> cores");
        QCOMPARE(tickers[0]->textFormat(), Qt::PlainText);
        QVERIFY(answers.isEmpty());
    }
};

QTEST_MAIN(TestMainDialog)
#include "tst_maindialog.moc"
