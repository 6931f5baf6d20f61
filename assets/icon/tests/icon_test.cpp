// The icon resource as the program sees it: present in an executable that links kousuan_icon, every
// size drawn at its own size with transparency, and the window's sizes in applicationIconFiles().
#include "testing/sandbox.h"
#include "icon/icon_resource.h"

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QtTest>

class IconTest : public QObject {
    Q_OBJECT

private slots:
    // Runs first: nothing has called initIconResource() yet.
    void resourceIsPresentWithoutAnyCall()
    {
        QVERIFY(QFile::exists(QStringLiteral(":/kousuan/icon")));
    }

    void eachSizeIsDrawnAtItsSize_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("size");
        QTest::newRow("icon") << QStringLiteral(":/kousuan/icon") << 256;
        for (int size : {16, 24, 32, 48, 64, 128, 256}) {
            const QByteArray name = "icon-" + QByteArray::number(size);
            QTest::newRow(name.constData()) << QStringLiteral(":/kousuan/") + QString::fromLatin1(name) << size;
        }
    }

    void eachSizeIsDrawnAtItsSize()
    {
        QFETCH(QString, path);
        QFETCH(int, size);
        kousuan::initIconResource();
        const QImage image(path);
        QVERIFY2(!image.isNull(), qPrintable(path));
        QCOMPARE(image.size(), QSize(size, size));
        QVERIFY(image.hasAlphaChannel());
        // Rounded corners: the corner pixel is clear, the centre is drawn.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(size / 2, size / 2)), 255);
    }

    // The files the program gives the toolkit for its window icon: one picture of each size a window
    // manager draws, and none larger (menus and launchers take theirs from the installed icon theme).
    void applicationIconFilesHoldTheWindowSizes()
    {
        kousuan::initIconResource();
        QList<QSize> sizes;
        for (const std::string& file : kousuan::applicationIconFiles())
            sizes << QImage(QString::fromStdString(file)).size();
        QCOMPARE(sizes, (QList<QSize>{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}}));
    }
};

KOUSUAN_TEST_MAIN_WITH(IconTest, QGuiApplication)
#include "icon_test.moc"
