// Every question a child can meet is whole on screen: over the first 10,000 sheets of each level, the
// question written into its row's label fits the label's box in the very font the label then uses,
// drawn smaller only where it has to be and never below 12 pixels.
#include "support/ui_support.h"
#include "testing/sandbox.h"

#include "engine/generators.h"
#include "toolkit/toolkit_testing.h"
#include "windows/forms.h"
#include "windows/program.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QTest>

#include <map>

using namespace kousuan;
using namespace kousuan::uitest;

Q_DECLARE_METATYPE(const kousuan::Form*)

class QuestionFitTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { startToolkit(); }
    void cleanup() { testing::destroyAllWindows(); }

    void questionLabels_holdEveryQuestionWhole_data()
    {
        QTest::addColumn<const Form*>("form");
        QTest::addColumn<int>("levelFactor"); // 0: the hard generator
        QTest::newRow("简单") << &standardQuizForm() << 1;
        QTest::newRow("中等") << &standardQuizForm() << 10;
        QTest::newRow("困难") << &hardQuizForm() << 0;
    }
    void questionLabels_holdEveryQuestionWhole()
    {
        QFETCH(const Form*, form);
        QFETCH(int, levelFactor);
        engine::SheetState state;
        state.levelFactor = levelFactor;
        installSheetState(&state);
        Window* window = OpenWindow(*form);
        QVERIFY(window);

        std::map<int, int> bySize; // pixel size -> questions drawn at it
        for (int sheet = 0; sheet < 10000; ++sheet) {
            engine::ResetSheetState(state);
            const engine::QuizSheet rows = levelFactor ? engine::GenerateStandardSheet(state) : engine::GenerateHardSheet(state);
            for (const engine::QuizRow& row : rows) {
                const Component component = FindComponentByTag(*window, tags::questionLabel(row.row));
                WriteProperty(component, kText, {.visible = false, .text = row.question});
                const auto* label = qobject_cast<const QLabel*>(testing::widgetOf(component));
                QVERIFY(label);
                const QFont font = label->font();
                const qreal advance = QFontMetricsF(font).horizontalAdvance(label->text());
                if (advance > label->width())
                    QFAIL(qPrintable(QStringLiteral("sheet %1 row %2: %3 needs %4 px of %5 at %6 px")
                                         .arg(sheet + 1).arg(row.row).arg(label->text()).arg(advance)
                                         .arg(label->width()).arg(font.pixelSize())));
                QCOMPARE(QFontInfo(font).family(), QStringLiteral("WenQuanYi Zen Hei Mono")); // one face
                QVERIFY(font.pixelSize() >= 12);
                ++bySize[font.pixelSize()];
            }
        }
        QStringList counts;
        for (const auto& [size, count] : bySize)
            counts << QStringLiteral("%1 at %2 px").arg(count).arg(size);
        qInfo("questions of 10,000 sheets: %s", qPrintable(counts.join(QStringLiteral(", "))));
        installSheetState(nullptr);
    }
};

KOUSUAN_TEST_MAIN(QuestionFitTest)
#include "question_fit_test.moc"
