// The window operations on their own, with small forms of this test: building, fonts, keys and
// focus, tags, properties, the single-instance rule, disposal, the quit rule and fatal errors.
// Fatal errors end the process, so they run in a child process: this program started again with
// --fatal-child <case>.
#include "testing/sandbox.h"
#include "marks/marks.h"
#include "text/gbk.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_testing.h"
#include "warmup/warmup.h"
#include "support/ui_support.h"

#include <QAbstractItemView>
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QRegularExpression>
#include <QBuffer>
#include <QIcon>
#include <QTemporaryDir>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFile>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace kousuan;
using kousuan::testing::SeenMessage;
using kousuan::uitest::gbk;
using kousuan::uitest::settle;
using kousuan::uitest::typeText;

namespace {

// Raised by countClick, the handler of the sample form's "button". It is a global because a
// handler gets nothing but its window; cleanup sets it back to 0, so a test can compare it with 0
// or 1 directly.
int clicks = 0;
void countClick(Window&) { ++clicks; }

// Fills in what the test controls have in common and turns the text into GBK bytes, the encoding
// in which forms hold their texts. Visibility, tag, password mode, handlers and list items keep
// the defaults of ControlDef; a caller that needs others sets them on the returned value before
// adding it to a form.
ControlDef control(Kind kind, const char* name, QRect box, const QString& text = {}, FontDef font = {})
{
    ControlDef c;
    c.name = name;
    c.kind = kind;
    c.x = box.x(), c.y = box.y(), c.width = box.width(), c.height = box.height();
    c.text = gbk(text);
    c.font = font;
    return c;
}

// A window with one control of every kind, some hidden, in a known creation order.
const Form& sampleForm()
{
    // Built on the first call and kept for the rest of the run, so repeated calls hand the very
    // same Form to OpenWindow and FindWindow. The order of the push_back calls matters: it is the
    // creation order, which the Tab test follows and by which a found component is indexed.
    static const Form form = [] {
        Form f;
        f.name = "Sample";
        // The caption ends in five spaces; window_hasItsCaptionFrameHintsAndFixedOuterSize expects
        // them back, so trimming the title would fail there.
        f.caption = gbk(QStringLiteral("样本") + QString(5, u' '));
        f.outerWidth = 342;
        f.outerHeight = 253;
        f.controls.push_back(control(Kind::Label, "heiLabel", {32, 40, 80, 24}, QStringLiteral("账户名："), {FontDef::Face::Hei, 21}));
        f.controls.push_back(control(Kind::Label, "kaiLabel", {16, 56, 176, 48}, QStringLiteral("请选择题目难度"), {FontDef::Face::Kai, 24}));
        // An ampersand and trailing blanks: the builder test expects both back unchanged, where a
        // mnemonic or a trimmed text would lose them.
        f.controls.push_back(control(Kind::Label, "plainLabel", {8, 16, 24, 24}, QStringLiteral("&1.  "), {FontDef::Face::Default, 16}));
        // Created before the button on purpose: it would be the first control able to take the
        // focus if it were visible, so the Tab test can tell that hidden controls are passed over.
        ControlDef hiddenEdit = control(Kind::EditBox, "hiddenEdit", {10, 200, 60, 20});
        hiddenEdit.visible = false;
        f.controls.push_back(hiddenEdit);
        ControlDef button = control(Kind::Button, "button", {120, 168, 80, 32}, QStringLiteral("登陆"));
        button.onClick = countClick;
        f.controls.push_back(button);
        f.controls.push_back(control(Kind::EditBox, "edit", {136, 40, 160, 20}, {}, {FontDef::Face::Default, 19}));
        ControlDef password = control(Kind::EditBox, "password", {136, 104, 160, 20});
        password.password = true;
        f.controls.push_back(password);
        ControlDef combo = control(Kind::ComboBox, "combo", {208, 72, 112, 24}, {}, {FontDef::Face::Kai, 14});
        // The height of the box and its opened list together. With the box 24 high, the list gets
        // the remaining 136, which comboBox_opensToItsFormsHeight measures.
        combo.openHeight = 160;
        combo.items = {gbk(QStringLiteral("简单")), gbk(QStringLiteral("中等")), gbk(QStringLiteral("困难"))};
        f.controls.push_back(combo);
        f.controls.push_back(control(Kind::PictureBox, "picture", {300, 200, 24, 24}));
        ControlDef hiddenButton = control(Kind::Button, "hiddenButton", {200, 200, 40, 20}, QStringLiteral("返回"));
        hiddenButton.visible = false;
        f.controls.push_back(hiddenButton);
        return f;
    }();
    return form;
}

// A form without a caption and with a single edit box at index 0. The fatal-error scenarios spoil
// exactly that control through controls[0], and the tag test clears it away, so adding a control
// before it would change what those cases check.
Form sizedForm(const char* name, int width, int height)
{
    Form f;
    f.name = name;
    f.outerWidth = width;
    f.outerHeight = height;
    f.controls.push_back(control(Kind::EditBox, "edit", {8, 8, 80, 20}));
    return f;
}

const Form& otherForm()
{
    static const Form form = sizedForm("Other", 200, 100);
    return form;
}

// A button that switches to otherForm with a message, as an accepted login does.
void switchWithMessage(Window& window)
{
    // The new window opens before the old one goes, so at no moment is the program without a
    // window, which would end the event loop. The message comes last and waits for its answer
    // while this handler is still running, by which time the old window must already have left the
    // list of open ones.
    OpenWindow(otherForm());
    DisposeWindow(window);
    ShowMessage(gbk(QStringLiteral("登陆成功！")), gbk(QStringLiteral("提示")));
}

const Form& switchingForm()
{
    static const Form form = [] {
        Form f = sizedForm("Switching", 300, 200);
        ControlDef button = control(Kind::Button, "go", {8, 40, 80, 30}, QStringLiteral("登陆"));
        button.onClick = switchWithMessage;
        f.controls.push_back(button);
        return f;
    }();
    return form;
}

// What the created handler of createdForm saw.
bool createdSawShownControl = false;
// The three flags start as the opposite of what the tests expect, so a handler that never runs
// cannot pass for one that saw the right values. The tests set them again before opening the form,
// since the handler runs in more than one test.
bool createdSawHiddenControl = true;
bool createdSawWindow = false;
void readVisibilityWhileCreated(Window& window)
{
    // The names tell how the form defines the two controls, not how they end: each is switched to
    // the other state and read back at once. After the handler "second" is visible and "first" is
    // hidden, and the opened window must still show them so.
    const Component hidden = FindComponentByName(window, "second");
    const Component shown = FindComponentByName(window, "first");
    WriteProperty(hidden, kVisible, {.visible = true, .text = {}});
    createdSawShownControl = ReadProperty(hidden, kVisible).visible;
    WriteProperty(shown, kVisible, {.visible = false, .text = {}});
    createdSawHiddenControl = ReadProperty(shown, kVisible).visible;
    // Tag 0 finds the window itself: its tag is empty, which reads as zero, and the window is
    // looked at before its controls. The value expected here is true, although the window has not
    // been put on screen yet.
    createdSawWindow = ReadProperty(FindComponentByTag(window, 0), kVisible).visible;
}

const Form& createdForm()
{
    static const Form form = [] {
        Form f = sizedForm("Created", 300, 200);
        f.controls.push_back(control(Kind::EditBox, "first", {8, 40, 80, 20}));
        ControlDef second = control(Kind::EditBox, "second", {8, 70, 80, 20});
        second.visible = false;
        f.controls.push_back(second);
        f.onCreated = readVisibilityWhileCreated;
        return f;
    }();
    return form;
}

// The cast gives null for a control that is no QLineEdit, and the callers use the result
// unchecked. Pass the name of an edit box; a combo box has its line edit inside and needs
// QComboBox::lineEdit() instead.
QLineEdit* lineEdit(Window& window, const char* name)
{
    return qobject_cast<QLineEdit*>(testing::widgetOf(FindComponentByName(window, name)));
}

// A window with one question label of the given width, drawn at 16 pixels and down to 12 when its
// text needs it.
Form fittingForm(int width)
{
    Form f = sizedForm("Fitting", 300, 100);
    ControlDef question = control(Kind::Label, "question", {8, 40, width, 24}, QStringLiteral("标签"),
                                  {FontDef::Face::Default, 16});
    // Allows the sizes 16, 15, 14, 13 and 12 for this label. The sample form's labels leave the
    // field at its default and are expected at exactly the size their form gives.
    question.leastPixelHeight = 12;
    f.controls.push_back(question);
    return f;
}

// How many times widget is painted while change runs and the events it queued are handled.
int paintsDuring(QWidget* widget, const std::function<void()>& change)
{
    // An event filter sees each paint event before the widget does. Returning false passes the
    // event on, so the widget is really painted and its pixels can be checked afterwards. The
    // comparison adds 1 for a paint event and 0 for others.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    // Paints still queued from opening the window are handled before the filter is installed, or
    // they would be counted as the work of change.
    settle();
    widget->installEventFilter(&counter);
    change();
    // Qt queues a repaint asked for with update() until events are handled, so without this second
    // round the count would stay 0 even when the change does cause a paint.
    settle();
    widget->removeEventFilter(&counter);
    return counter.paints;
}

// cleanup does not reset this counter; the test that reads it sets it to 0 itself.
int firstPaints = 0;
void countFirstPaint(Window&) { ++firstPaints; }

const Form& paintedForm()
{
    static const Form form = [] {
        Form f = sizedForm("Painted", 200, 100);
        f.onFirstPainted = countFirstPaint;
        return f;
    }();
    return form;
}

// Runs the program's event loop with steps queued into it; a guard ends it should a step fail to.
int runLoop(std::function<void()> steps)
{
    // A timer of 0 milliseconds fires from within the event loop, so the steps run once
    // RunEventLoop has started and not here. They must bring about the end of the loop, usually by
    // closing the last window.
    QTimer::singleShot(0, steps);
    // Tells the guard's exit from a loop that ended by itself with status 1. The guard's lambda
    // refers to this local; the connection ends with the guard, which is declared later and so
    // destroyed first.
    bool timedOut = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&timedOut] {
        timedOut = true;
        QCoreApplication::exit(1);
    });
    // Twenty seconds is a limit for a hanging test, not a waiting time: a loop that ends earlier
    // returns at once and takes the guard with it.
    guard.start(20000);
    const int status = RunEventLoop();
    // A guarded exit comes back as -100, so a test that expects 0 fails and its output shows the
    // timeout apart from an ordinary wrong status.
    return timedOut ? -100 : status;
}

} // namespace

Q_DECLARE_METATYPE(std::vector<std::string>)

class ToolkitTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function, and after each data row of one. The number of
    // unused callbacks is read before they are cleared, and they are cleared before the
    // comparison: QCOMPARE returns on failure, and a callback left behind would then answer a
    // message box of the next test.
    void cleanup()
    {
        testing::destroyAllWindows();
        clicks = 0;
        const int unused = testing::queuedMessageBoxCallbacks();
        testing::clearMessageBoxCallbacks();
        QCOMPARE(unused, 0); // every box a test expected did come
    }

    void builder_placesEveryControlWithItsTextAndVisibility_data()
    {
        // The expected values are written out a second time instead of being read from sampleForm,
        // so that the test does not compare the form with itself. Moving or renaming a control
        // there means changing its row here.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("box");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QString>("text");
        QTest::newRow("Hei label") << "heiLabel" << QRect(32, 40, 80, 24) << true << QStringLiteral("账户名：");
        QTest::newRow("Kai label") << "kaiLabel" << QRect(16, 56, 176, 48) << true << QStringLiteral("请选择题目难度");
        QTest::newRow("label with an ampersand") << "plainLabel" << QRect(8, 16, 24, 24) << true << QStringLiteral("&1.  ");
        QTest::newRow("hidden edit box") << "hiddenEdit" << QRect(10, 200, 60, 20) << false << QString();
        QTest::newRow("button") << "button" << QRect(120, 168, 80, 32) << true << QStringLiteral("登陆");
        QTest::newRow("edit box") << "edit" << QRect(136, 40, 160, 20) << true << QString();
        QTest::newRow("combo box") << "combo" << QRect(208, 72, 112, 24) << true << QString();
        QTest::newRow("picture box") << "picture" << QRect(300, 200, 24, 24) << true << QString();
        QTest::newRow("hidden button") << "hiddenButton" << QRect(200, 200, 40, 20) << false << QStringLiteral("返回");
    }
    void builder_placesEveryControlWithItsTextAndVisibility()
    {
        QFETCH(QString, name);
        QFETCH(QRect, box);
        QFETCH(bool, visible);
        QFETCH(QString, text);
        Window* window = OpenWindow(sampleForm());
        QVERIFY(window);
        const Component component = FindComponentByName(*window, gbk(name));
        QWidget* widget = testing::widgetOf(component);
        QCOMPARE(widget->geometry(), box);
        // The widget's own state and the property are compared separately: the first shows what is
        // on screen, the second what the program would be told.
        QCOMPARE(widget->isVisible(), visible);
        QCOMPARE(ReadProperty(component, kVisible).visible, visible);
        // The kind of widget decides which further checks apply. A combo box matches none of the
        // three casts, so for it the place and the visibility are what is checked here; its items
        // and text have tests of their own.
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            QCOMPARE(label->text(), text);
            // Left to its automatic mode, QLabel would treat a text that looks like HTML as rich
            // text and not show it letter by letter.
            QCOMPARE(label->textFormat(), Qt::PlainText);
            QCOMPARE(label->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
            QVERIFY(!label->wordWrap());
            QCOMPARE(fromGbk(ReadProperty(component, kText).text), text);
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            QCOMPARE(button->text(), text);
            // In a QDialog, Qt lets Enter press a default or auto-default button. Both are off
            // here, which fits enter_pressesNoButton below.
            QVERIFY(!button->autoDefault());
            QVERIFY(!button->isDefault());
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            QCOMPARE(edit->text(), text);
            // 1 << 30 is 1073741824 characters, against the 32767 a QLineEdit allows unless told
            // otherwise.
            QVERIFY(edit->maxLength() >= 1 << 30);
        }
    }

    void window_hasItsCaptionFrameHintsAndFixedOuterSize()
    {
        Window* window = OpenWindow(sampleForm());
        QWidget* widget = testing::widgetOf(*window);
        QCOMPARE(widget->windowTitle(), QStringLiteral("样本     "));
        const Qt::WindowFlags flags = widget->windowFlags();
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        // Equal smallest and largest sizes are what keeps the user from resizing the window.
        QCOMPARE(widget->minimumSize(), widget->maximumSize());
        QCOMPARE(widget->frameGeometry().size(), QSize(342, 253)); // no window manager: no frame
        // With Qt's own quit rule off, it is up to the toolkit to end the loop when its last
        // window goes; the Esc and close-box tests show that it does.
        QVERIFY(!QApplication::quitOnLastWindowClosed());
    }

    void window_isCentredByItsOuterSize_data()
    {
        QTest::addColumn<QSize>("outer");
        // The sizes are odd along the side under test, so on a screen with even sides the halving
        // leaves half a pixel to round. On one 800 wide, 800 - 341 is 459 and the offset 229; the
        // two larger rows give negative offsets, where rounding down and truncation differ.
        QTest::newRow("smaller than the screen") << QSize(341, 253);
        QTest::newRow("wider than the screen") << QSize(5001, 120);
        QTest::newRow("taller than the screen") << QSize(200, 4001);
    }
    void window_isCentredByItsOuterSize()
    {
        QFETCH(QSize, outer);
        const Form form = sizedForm("Centred", outer.width(), outer.height());
        Window* window = OpenWindow(form);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // Truncation toward zero: (800 - 5001) / 2 is -2100, not -2101.
        const QPoint expected(screen.x() + (screen.width() - outer.width()) / 2,
                              screen.y() + (screen.height() - outer.height()) / 2);
        // frameGeometry includes any window frame, so both the place and the size are those of the
        // outer rectangle that the form describes.
        QCOMPARE(testing::widgetOf(*window)->frameGeometry(), QRect(expected, outer));
    }

    // Each row names a control of the sample form, the family its face must come out as, and the
    // pixel size from its FontDef. The families must be installed on the machine that runs the
    // test, or the rows fail.
    void fonts_resolveToTheirFacesWithChineseGlyphs_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pixelSize");
        QTest::newRow("Hei 21") << "heiLabel" << "WenQuanYi Zen Hei" << 21;
        QTest::newRow("Kai 24") << "kaiLabel" << "AR PL UKai CN" << 24;
        QTest::newRow("Kai 14 in the combo box") << "combo" << "AR PL UKai CN" << 14;
        QTest::newRow("default face 16") << "plainLabel" << "WenQuanYi Zen Hei Mono" << 16;
        QTest::newRow("default face 19") << "edit" << "WenQuanYi Zen Hei Mono" << 19;
    }
    void fonts_resolveToTheirFacesWithChineseGlyphs()
    {
        QFETCH(QString, name);
        QFETCH(QString, family);
        QFETCH(int, pixelSize);
        Window* window = OpenWindow(sampleForm());
        const QFont font = testing::widgetOf(FindComponentByName(*window, gbk(name)))->font();
        QCOMPARE(font.pixelSize(), pixelSize);
        QCOMPARE(font.weight(), QFont::Normal);
        QVERIFY(!font.italic() && !font.underline() && !font.strikeOut());
        // QFont::family() would merely repeat the family asked for. QFontInfo reports the one that
        // was matched, so a font replaced for want of the right one is noticed here.
        QCOMPARE(QFontInfo(font).family(), family);
        QVERIFY(QFontMetrics(font).inFontUcs4(U'难'));
    }

    // The button has a FontDef left at its defaults, without a size, and takes the system's
    // general font. This differs from "plainLabel" and "edit", which name the default face
    // together with a size and get the fixed family in the table above.
    void defaultGuiFont_isThePlatformsUiFont()
    {
        Window* window = OpenWindow(sampleForm());
        QCOMPARE(testing::widgetOf(FindComponentByName(*window, "button"))->font(),
                 QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    }

    void passwordBox_showsOneStarPerCharacterAndHoldsTheText()
    {
        Window* window = OpenWindow(sampleForm());
        QLineEdit* edit = lineEdit(*window, "password");
        // The space is typed as well: it must show as a star of its own and come back in the text.
        QTest::keyClicks(edit, QStringLiteral("ab c"));
        QCOMPARE(edit->displayText(), QStringLiteral("****"));
        QCOMPARE(ReadProperty(FindComponentByName(*window, "password"), kText).text, std::string("ab c"));
    }

    // An emoji is one character and shows as one "*", however it comes in; the text keeps it.
    void passwordBox_showsOneStarForACharacterBeyondTheBasicPlane()
    {
        Window* window = OpenWindow(sampleForm());
        const Component password = FindComponentByName(*window, "password");
        QLineEdit* edit = lineEdit(*window, "password");
        // Each of these takes two UTF-16 units, a surrogate pair. "a", the grin and "b" are four
        // units in a QString but must give three stars and the cursor position 3, so the box has
        // to count characters and not units.
        const QString grin = QStringLiteral("😀"), cat = QStringLiteral("🐱");
        typeText(edit, QStringLiteral("a") + grin + QStringLiteral("b"));
        QCOMPARE(edit->displayText(), QStringLiteral("***"));
        QCOMPARE(edit->cursorPosition(), 3);
        QCOMPARE(ReadProperty(password, kText).text, gbk(QStringLiteral("a") + grin + QStringLiteral("b")));

        // The cursor now stands behind the "a". Pasting two emoji there makes five characters in
        // all and moves the cursor from 1 to 3, just behind the pasted grin, which is therefore
        // the one Backspace removes.
        edit->setCursorPosition(1);
        QApplication::clipboard()->setText(cat + grin);
        edit->paste();
        QCOMPARE(edit->displayText(), QStringLiteral("*****"));
        QCOMPARE(edit->cursorPosition(), 3);
        QCOMPARE(ReadProperty(password, kText).text, gbk(QStringLiteral("a") + cat + grin + grin + QStringLiteral("b")));

        QTest::keyClick(edit, Qt::Key_Backspace); // the grin just pasted, as one character
        QCOMPARE(ReadProperty(password, kText).text, gbk(QStringLiteral("a") + cat + grin + QStringLiteral("b")));
        // Text set by the program, not typed or pasted, must be masked and kept in the same way.
        WriteProperty(password, kText, {.visible = false, .text = gbk(cat)});
        QCOMPARE(edit->displayText(), QStringLiteral("*"));
        QCOMPARE(ReadProperty(password, kText).text, gbk(cat));
    }

    void editBox_takesTextLongerThanQtsDefaultLimit()
    {
        Window* window = OpenWindow(sampleForm());
        // Longer than the 32767 characters at which a QLineEdit cuts text by default. The digit
        // takes one byte in GBK, so the property must come back with exactly 40000 bytes.
        const QString pasted(40000, u'9');
        lineEdit(*window, "edit")->insert(pasted); // what a paste does
        QCOMPARE(ReadProperty(FindComponentByName(*window, "edit"), kText).text.size(), std::size_t(40000));
    }

    void comboBox_opensEmptyWithItsItemsInOrder()
    {
        Window* window = OpenWindow(sampleForm());
        auto* combo = qobject_cast<QComboBox*>(testing::widgetOf(FindComponentByName(*window, "combo")));
        QVERIFY(combo->isEditable());
        // A QComboBox filled from empty picks its first item by itself, so staying at -1 with an
        // empty text means the builder has undone or prevented that.
        QCOMPARE(combo->currentIndex(), -1);
        QCOMPARE(combo->currentText(), QString());
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->itemText(0), QStringLiteral("简单"));
        QCOMPARE(combo->itemText(1), QStringLiteral("中等"));
        QCOMPARE(combo->itemText(2), QStringLiteral("困难"));
    }

    // Opened, the box and its list together are as tall as the form says, the list right under it.
    void comboBox_opensToItsFormsHeight()
    {
        Window* window = OpenWindow(sampleForm());
        testing::widgetOf(*window)->repaint();
        auto* combo = qobject_cast<QComboBox*>(testing::widgetOf(FindComponentByName(*window, "combo")));
        combo->showPopup();
        // The view is just the list; its window is the popup that holds it, frame included, and
        // that is what has to fit the height in the form.
        QWidget* popup = combo->view()->window();
        QVERIFY(popup->isVisible());
        // The global position of the point one below the box's last row is where the list must
        // start, without a gap or an overlap.
        QCOMPARE(popup->geometry().top(), combo->mapToGlobal(QPoint(0, combo->height())).y());
        QCOMPARE(combo->height() + popup->height(), 160);
        combo->hidePopup();
    }

    // Qt's own texts, such as an edit box's context menu, are Chinese once a window is on screen.
    void editBoxMenu_isChinese()
    {
        Window* window = OpenWindow(sampleForm());
        // repaint() paints at once instead of waiting for the event loop, and settle() then
        // handles what the first paint has queued. Without both, the menu could be made before the
        // Chinese texts are in place.
        testing::widgetOf(*window)->repaint();
        settle();
        // createStandardContextMenu hands the menu over to its caller, so the pointer here has to
        // delete it.
        std::unique_ptr<QMenu> menu(lineEdit(*window, "edit")->createStandardContextMenu());
        QStringList texts;
        for (const QAction* action : menu->actions())
            if (!action->isSeparator())
                texts << action->text();
        // Guards the loop below, which would pass without checking anything if the menu were
        // empty.
        QVERIFY2(texts.size() >= 5, qPrintable(texts.join(u'|')));
        // The range holds the common Chinese characters. One of them per entry is enough, because
        // a translated entry may also carry a Latin access key or shortcut.
        for (const QString& text : texts)
            QVERIFY2(text.contains(QRegularExpression(QStringLiteral("[\\x{4E00}-\\x{9FFF}]"))), qPrintable(text));
    }

    void comboBox_takesTypedTextVerbatim_data()
    {
        // The rows are the inputs that an editable QComboBox could alter: "简" begins the item "简单"
        // and might be completed to it, and "简单 " differs from that item by its trailing space.
        // What was typed has to come back exactly.
        QTest::addColumn<QString>("typed");
        QTest::newRow("start of an item") << QStringLiteral("简");
        QTest::newRow("item with a trailing space") << QStringLiteral("简单 ");
        QTest::newRow("item typed in full") << QStringLiteral("困难");
        QTest::newRow("no item") << QStringLiteral("abc");
    }
    void comboBox_takesTypedTextVerbatim()
    {
        QFETCH(QString, typed);
        Window* window = OpenWindow(sampleForm());
        const Component combo = FindComponentByName(*window, "combo");
        typeText(qobject_cast<QComboBox*>(testing::widgetOf(combo))->lineEdit(), typed);
        QCOMPARE(fromGbk(ReadProperty(combo, kComboText).text), typed);
    }

    void comboBox_pickedItemBecomesItsText()
    {
        Window* window = OpenWindow(sampleForm());
        const Component combo = FindComponentByName(*window, "combo");
        // Choosing index 1 in code stands for a pick from the list. The write after it must
        // replace the picked text in turn, so the property follows whichever came last.
        qobject_cast<QComboBox*>(testing::widgetOf(combo))->setCurrentIndex(1);
        QCOMPARE(fromGbk(ReadProperty(combo, kComboText).text), QStringLiteral("中等"));
        WriteProperty(combo, kComboText, {.visible = false, .text = gbk(QStringLiteral("困难"))});
        QCOMPARE(fromGbk(ReadProperty(combo, kComboText).text), QStringLiteral("困难"));
    }

    void textProperty_roundTripsGbk_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("label") << "plainLabel";
        QTest::newRow("edit box") << "edit";
    }
    void textProperty_roundTripsGbk()
    {
        QFETCH(QString, name);
        Window* window = OpenWindow(sampleForm());
        const Component component = FindComponentByName(*window, gbk(name));
        // Full-width signs, a space and an ellipsis take the text outside ASCII, so bytes passed
        // through without conversion would show up in the widget.
        const std::string text = gbk(QStringLiteral("1＋10＝ ……"));
        WriteProperty(component, kText, {.visible = false, .text = text});
        QCOMPARE(ReadProperty(component, kText).text, text);
        // Reads the widget's own text through Qt's property system, which works for a QLabel and a
        // QLineEdit alike and needs no cast for each row.
        QCOMPARE(testing::widgetOf(component)->property("text").toString(), QStringLiteral("1＋10＝ ……"));
    }

    void tags_readAsDecimalIntegers_data()
    {
        // Entry 0 is the tag of the window and entry i that of the control with index i - 1. In
        // {"", "07", "7"} the window reads as 0 and both controls as 7; looking for 7 finds the
        // first of them, so the expected index is 0.
        QTest::addColumn<std::vector<std::string>>("tags"); // the window's own first, then its controls
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("found"); // -1: the window
        QTest::newRow("plain") << std::vector<std::string>{"", "3", "7"} << 7 << 1;
        QTest::newRow("leading white space") << std::vector<std::string>{"", "3", " \t7"} << 7 << 1;
        QTest::newRow("plus sign") << std::vector<std::string>{"", "3", "+7"} << 7 << 1;
        QTest::newRow("digits up to another character") << std::vector<std::string>{"", "3", "7x2"} << 7 << 1;
        QTest::newRow("minus sign") << std::vector<std::string>{"", "3", "-7"} << -7 << 1;
        QTest::newRow("minus zero reads as zero") << std::vector<std::string>{"5", "-0"} << 0 << 0;
        QTest::newRow("no digits reads as zero") << std::vector<std::string>{"5", "x7"} << 0 << 0;
        QTest::newRow("empty window tag is zero, window first") << std::vector<std::string>{"", "0"} << 0 << -1;
        QTest::newRow("first of two equal values") << std::vector<std::string>{"", "07", "7"} << 7 << 0;
        QTest::newRow("window before its controls") << std::vector<std::string>{"9", "9"} << 9 << -1;
        // 99999999999 does not fit an int, whose largest value here is 2147483647. It must read as
        // that limit and not wrap round to some other number.
        QTest::newRow("beyond int held at its limit") << std::vector<std::string>{"", "99999999999"} << INT_MAX << 0;
    }
    void tags_readAsDecimalIntegers()
    {
        QFETCH(std::vector<std::string>, tags);
        QFETCH(int, n);
        QFETCH(int, found);
        Form form = sizedForm("Tagged", 300, 200);
        // The edit box from sizedForm has to go: it would take index 0 and, being untagged, could
        // be found as zero before the controls of the row.
        form.controls.clear();
        form.tag = tags[0];
        for (std::size_t i = 1; i < tags.size(); ++i) {
            // The first control is a label and a later one an edit box, so the kind returned with
            // the component also shows which one was found. They share one name, which does no
            // harm as they are looked up by tag.
            ControlDef c = control(i == 1 ? Kind::Label : Kind::EditBox, "c", {8, 30 * int(i), 60, 20});
            c.tag = tags[i];
            form.controls.push_back(c);
        }
        Window* window = OpenWindow(form);
        const Component component = FindComponentByTag(*window, n);
        QCOMPARE(component.window, window);
        QCOMPARE(component.index, found);
        QCOMPARE(component.kind, found == -1 ? Kind::Window : found == 0 ? Kind::Label : Kind::EditBox);
    }

    void escape_closesTheWindowFromAnyControlAndEndsTheLoop_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("edit box") << "edit";
        QTest::newRow("password box") << "password";
        QTest::newRow("combo box") << "combo";
        QTest::newRow("button") << "button";
    }
    void escape_closesTheWindowFromAnyControlAndEndsTheLoop()
    {
        QFETCH(QString, name);
        Window* window = OpenWindow(sampleForm());
        QWidget* target = testing::widgetOf(FindComponentByName(*window, gbk(name)));
        // In an editable combo box the inner line edit has the keyboard focus, so that is where a
        // real Esc would arrive.
        if (auto* combo = qobject_cast<QComboBox*>(target))
            target = combo->lineEdit();
        // The key is pressed inside the running loop, since the point is that closing the last
        // window ends that loop, with status 0.
        const int status = runLoop([target] { QTest::keyClick(target, Qt::Key_Escape); });
        QCOMPARE(status, 0);
        QVERIFY(testing::openWindows().empty());
        // Esc on the button must close the window without also counting as a press of the button.
        QCOMPARE(clicks, 0);
    }

    void closeBox_endsTheLoopWithZero()
    {
        Window* window = OpenWindow(sampleForm());
        // A QPointer becomes null when its object is deleted, so it can still be asked after the
        // loop has ended, when a plain pointer could not.
        QPointer<QWidget> widget = testing::widgetOf(*window);
        QCOMPARE(runLoop([widget] { widget->close(); }), 0);
        QVERIFY(testing::openWindows().empty());
        QVERIFY(widget.isNull()); // deleted by the time the loop has returned
    }

    void enter_pressesNoButton_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("key");
        QTest::newRow("Return in the edit box") << "edit" << int(Qt::Key_Return);
        QTest::newRow("Enter in the edit box") << "edit" << int(Qt::Key_Enter);
        QTest::newRow("Return on the button") << "button" << int(Qt::Key_Return);
        QTest::newRow("Return in the combo box") << "combo" << int(Qt::Key_Return);
    }
    void enter_pressesNoButton()
    {
        QFETCH(QString, name);
        QFETCH(int, key);
        Window* window = OpenWindow(sampleForm());
        QWidget* target = testing::widgetOf(FindComponentByName(*window, gbk(name)));
        QTest::keyClick(target, Qt::Key(key));
        QCOMPARE(clicks, 0);
        // Space is the control experiment: it proves that the button is connected and enabled, so
        // the 0 above is due to the Enter keys and not to a dead button.
        QTest::keyClick(testing::widgetOf(FindComponentByName(*window, "button")), Qt::Key_Space);
        QCOMPARE(clicks, 1); // the button itself works
    }

    void tab_followsCreationOrderPastHiddenControlsAndWraps()
    {
        Window* window = OpenWindow(sampleForm());
        QWidget* top = testing::widgetOf(*window);
        // Before the window is active nothing has the application's focus, but the window already
        // remembers which child will get it.
        QCOMPARE(top->focusWidget(), testing::widgetOf(FindComponentByName(*window, "button"))); // before activation
        QVERIFY(QTest::qWaitForWindowActive(top));
        // While the combo box is in use, the application's focus lies on its inner line edit.
        // Returning the parent lets the comparisons below speak of the form's controls.
        const auto focused = [] {
            QWidget* widget = QApplication::focusWidget();
            if (widget && qobject_cast<QComboBox*>(widget->parentWidget()))
                widget = widget->parentWidget();
            return widget;
        };
        const auto named = [window](const char* name) { return testing::widgetOf(FindComponentByName(*window, name)); };
        QCOMPARE(focused(), named("button")); // the hidden edit box before it is passed over
        // From the button the focus goes through the visible controls created after it, leaves out
        // the picture and the hidden button at the end, and starts over past the labels and the
        // hidden edit box. The last step to "edit" gives Backtab a place to return from.
        const std::vector<QWidget*> order{named("edit"), named("password"), named("combo"), named("button"), named("edit")};
        for (QWidget* next : order) {
            // The key goes to whatever has the focus at that moment, as the focus moves with each
            // step.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(focused(), next);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(focused(), named("button"));
    }

    void openWindow_activatesAnOpenWindowAndReplacesADisposedOne()
    {
        Window* first = OpenWindow(sampleForm());
        QCOMPARE(OpenWindow(sampleForm()), first);
        QCOMPARE(testing::openWindows().size(), std::size_t(1));
        QCOMPARE(FindWindow(sampleForm()), first);

        // Opening the form of a minimized window must bring that window back, not just return it.
        testing::widgetOf(*first)->showMinimized();
        QCOMPARE(OpenWindow(sampleForm()), first);
        QVERIFY(!testing::widgetOf(*first)->isMinimized());

        // Disposal has two stages: the window still exists and is marked as pending, so that the
        // handler which disposed of it can finish, but FindWindow no longer returns it. Opening
        // its form again therefore makes a new window and does away with the old one without
        // waiting for the event loop.
        DisposeWindow(*first);
        QVERIFY(testing::disposalPending(*first));
        QCOMPARE(FindWindow(sampleForm()), nullptr);
        Window* second = OpenWindow(sampleForm());
        QVERIFY(second && second != first);
        QCOMPARE(testing::openWindows(), std::vector<Window*>{second}); // the old one is gone at once
        QCOMPARE(FindWindow(sampleForm()), second);
    }

    void createdHandler_runsBeforeShowAndSeesExplicitVisibility()
    {
        createdSawShownControl = false;
        createdSawHiddenControl = true;
        createdSawWindow = false;
        Window* window = OpenWindow(createdForm());
        QVERIFY(createdSawShownControl);
        QVERIFY(!createdSawHiddenControl);
        QVERIFY(createdSawWindow);
        QVERIFY(testing::widgetOf(*window)->isVisible());
        QVERIFY(ReadProperty(FindComponentByName(*window, "second"), kVisible).visible);
        QVERIFY(!ReadProperty(FindComponentByName(*window, "first"), kVisible).visible);
    }

    void visibility_ofAControlInAHiddenWindowIsFalse()
    {
        Window* window = OpenWindow(sampleForm());
        const Component edit = FindComponentByName(*window, "edit");
        // Hides the window through its own component, found by tag 0. The edit box itself is never
        // written to, so its changing answer follows from the window alone: false while the window
        // is hidden, true once it is shown again.
        WriteProperty(FindComponentByTag(*window, 0), kVisible, {.visible = false, .text = {}});
        QVERIFY(!ReadProperty(edit, kVisible).visible);
        WriteProperty(FindComponentByTag(*window, 0), kVisible, {.visible = true, .text = {}});
        QVERIFY(ReadProperty(edit, kVisible).visible);
    }

    void showMessage_isAnOwnerlessModalBoxWithOkOnly()
    {
        std::vector<SeenMessage> seen;
        bool modal = false, ownerless = false, noIcon = false;
        int buttons = 0;
        QString answer;
        // The callback is registered first because ShowMessage does not return until the box is
        // answered. It notes what it sees in locals that are compared afterwards: a failing
        // QCOMPARE inside would return from the lambda alone and leave the box open.
        testing::onNextMessageBox([&](QMessageBox& box) {
            modal = box.windowModality() == Qt::ApplicationModal;
            ownerless = box.parentWidget() == nullptr;
            noIcon = box.icon() == QMessageBox::NoIcon;
            buttons = int(box.buttons().size());
            answer = box.button(QMessageBox::Ok)->text();
            seen.push_back({gbk(box.text()), gbk(box.windowTitle())});
            box.button(QMessageBox::Ok)->click();
        });
        // Called without a title, so the box must supply its default one, checked below.
        ShowMessage(gbk(QStringLiteral("请选择难度！")));
        QCOMPARE(seen.size(), std::size_t(1));
        QCOMPARE(fromGbk(seen[0].text), QStringLiteral("请选择难度！"));
        QCOMPARE(fromGbk(seen[0].title), QStringLiteral("信息："));
        QVERIFY(modal && ownerless && noIcon);
        QCOMPARE(buttons, 1);
        QCOMPARE(answer, QStringLiteral("确定")); // Chinese, not Qt's untranslated "OK"
    }

    void showQuestion_answersWithTheButtonPressed_andEscAsTheLast_data()
    {
        QTest::addColumn<int>("press"); // -1: Esc
        QTest::addColumn<int>("answer");
        QTest::newRow("first") << 0 << 0;
        QTest::newRow("last") << 1 << 1;
        QTest::newRow("Esc") << -1 << 1;
    }
    void showQuestion_answersWithTheButtonPressed_andEscAsTheLast()
    {
        QFETCH(int, press);
        QFETCH(int, answer);
        QStringList captions;
        testing::onNextMessageBox([&](QMessageBox& box) {
            // Gathers the captions in the order in which Qt lists the buttons; the check below
            // asks just that both are there, as the order on screen may depend on the platform's
            // style.
            for (QAbstractButton* button : box.buttons())
                captions << button->text();
            if (press < 0)
                QTest::keyClick(&box, Qt::Key_Escape);
            else
                box.buttons().at(press)->click();
        });
        // The result is the position in the list of captions: 0 for "设置账户", 1 for "取消". Esc has no
        // button of its own and must give the last position, here also 1.
        const int got = ShowQuestion(gbk(QStringLiteral("现在设置吗？")), gbk(QStringLiteral("提示")),
                                     {gbk(QStringLiteral("设置账户")), gbk(QStringLiteral("取消"))});
        QCOMPARE(got, answer);
        QCOMPARE(captions.size(), 2);
        QVERIFY(captions.contains(QStringLiteral("设置账户")) && captions.contains(QStringLiteral("取消")));
    }

    // A dialog waits inside the handler that runs it, is modal and fixed in size, and is no window of
    // the program: closing it leaves the program's windows and the quit rule alone.
    void runDialog_waitsUntilClosed_andIsNoProgramWindow()
    {
        Window* window = OpenWindow(otherForm());
        // Each flag starts with the value that fails, so a callback that is never called cannot
        // let the test pass.
        bool modal = false, fixed = false, listed = true;
        QString title;
        testing::onNextDialog([&](Window& dialog) {
            QWidget* top = testing::widgetOf(dialog);
            modal = top->isModal() && top->windowModality() == Qt::ApplicationModal;
            fixed = top->minimumSize() == top->maximumSize() && top->frameGeometry().size() == QSize(200, 100);
            title = top->windowTitle();
            listed = testing::openWindows() != std::vector<Window*>{window};
            // Disposing of the dialog is what lets RunDialog return; without it the call below
            // would go on waiting.
            DisposeWindow(dialog);
        });
        Form dialog = sizedForm("Dialog", 200, 100);
        dialog.caption = gbk(QStringLiteral("设置账户"));
        // Opens the dialog, lets the callback above inspect and dispose of it, and returns after
        // that. The checks that follow then see the program's one window untouched.
        RunDialog(dialog);
        QVERIFY(modal);
        QVERIFY(fixed);
        QVERIFY(!listed);
        QCOMPARE(title, QStringLiteral("设置账户"));
        QCOMPARE(testing::openWindows(), std::vector<Window*>{window});
        QVERIFY(FindWindow(dialog) == nullptr);
    }

    void windowSwitch_disposesDuringTheMessageAndKeepsTheLoop()
    {
        Window* first = OpenWindow(switchingForm());
        QPushButton* go = qobject_cast<QPushButton*>(testing::widgetOf(FindComponentByName(*first, "go")));
        std::vector<std::string> openDuringMessage;
        bool loopStillRunning = false;
        std::vector<std::string> openAfterMessage;
        testing::onNextMessageBox([&](QMessageBox& box) {
            for (Window* window : testing::openWindows())
                openDuringMessage.push_back(testing::formNameOf(*window));
            box.button(QMessageBox::Ok)->click();
        });
        const int status = runLoop([&] {
            // Runs switchWithMessage to its end before returning, message box included. The window
            // whose button was clicked is disposed of while its own click handler is still under
            // way, which is the hard case here.
            QTest::mouseClick(go, Qt::LeftButton);
            // After the handler: the loop goes on with the new window alone, until it is closed.
            QTimer::singleShot(0, [&] {
                loopStillRunning = testing::eventLoopRunning();
                for (Window* window : testing::openWindows())
                    openAfterMessage.push_back(testing::formNameOf(*window));
                // Closing the new window is what ends the loop with 0. If it were missing, there
                // would be nothing to close and the comparison of the open windows would fail.
                if (!testing::openWindows().empty())
                    testing::widgetOf(*testing::openWindows().front())->close();
            });
        });
        QCOMPARE(status, 0);
        QCOMPARE(openDuringMessage, std::vector<std::string>{"Other"});
        QVERIFY(loopStillRunning);
        QCOMPARE(openAfterMessage, std::vector<std::string>{"Other"});
    }

    void picture_rendersOnceFillsTheBoxAndEmptyRemovesIt()
    {
        Window* window = OpenWindow(sampleForm());
        const Component picture = FindComponentByName(*window, "picture");
        QWidget* box = testing::widgetOf(picture);
        // The colour expected wherever no picture covers the box, taken from the box's own palette
        // and not written out, so the checks hold under any colour scheme.
        const QColor face = box->palette().color(QPalette::Button);
        // x and y in the box's own pixels; the grab has the screen's pixel density.
        const auto pixel = [box](int x, int y) {
            // The grab is in device pixels. At a ratio of 2 the box's point (12, 12) lies at (24,
            // 24) in the image.
            const QImage image = box->grab().toImage();
            const qreal ratio = image.devicePixelRatio();
            return image.pixelColor(int(x * ratio), int(y * ratio));
        };

        // Returns the write as a function for paintsDuring to run later. The bytes are copied into
        // it, as the argument can be a temporary that is gone by then; the component is held by
        // reference and lives as long as the test.
        const auto write = [&picture](const std::string& bytes) {
            return [&picture, bytes] { WriteProperty(picture, kPicture, {.visible = false, .text = bytes}); };
        };
        QVERIFY(paintsDuring(box, write(RightMarkImage())) > 0);
        // Taken after the first showing, so the comparison further down covers just the second
        // write of the same bytes, which must neither decode nor paint.
        const int decodes = testing::pictureDecodeCount();
        QCOMPARE(ReadProperty(picture, kPicture).text, RightMarkImage());
        const QImage shown = testing::pictureImageOf(picture);
        QCOMPARE(shown.devicePixelRatio(), box->devicePixelRatioF());
        QCOMPARE(shown.size(), (QSizeF(24, 24) * box->devicePixelRatioF()).toSize()); // sharp on a dense screen
        QCOMPARE(pixel(0, 0), face); // transparent corner over the box's colour
        QVERIFY(pixel(12, 12) != face);
        // The centre may lie on the green or on a white stroke of the mark, so either one is
        // accepted.
        QVERIFY(pixel(12, 12).green() > pixel(12, 12).red() || pixel(12, 12) == Qt::white);

        QCOMPARE(paintsDuring(box, write(RightMarkImage())), 0); // the same bytes: nothing to do again
        QCOMPARE(testing::pictureDecodeCount(), decodes);

        QVERIFY(paintsDuring(box, write(WrongMarkImage())) > 0);
        QCOMPARE(pixel(0, 0), face);
        QCOMPARE(pixel(23, 23), face);
        QVERIFY(pixel(12, 3).red() > pixel(12, 3).green()); // the red disc reaches the top edge's middle

        // An empty string takes the picture away: the stored bytes, the rendered image and the
        // pixels on screen must go together, and the box shows its plain colour again.
        QVERIFY(paintsDuring(box, write({})) > 0);
        QVERIFY(ReadProperty(picture, kPicture).text.empty());
        QVERIFY(testing::pictureImageOf(picture).isNull());
        QCOMPARE(pixel(12, 12), face);
        QCOMPARE(pixel(12, 3), face);
        QCOMPARE(paintsDuring(box, write({})), 0); // nothing to remove: unchanged
        QCOMPARE(pixel(12, 12), face);
    }

    // A label that fits its text takes the largest size at which the whole text fits, from its form's
    // size down to its least one (clipped below that), and follows the text it holds now: a short text
    // after a long one is drawn at the form's size again.
    void fittingLabel_takesTheLargestSizeAtWhichItsCurrentTextFits_data()
    {
        QTest::addColumn<int>("fitsAt"); // the width is the text's at this size; 0: narrower than at 12
        QTest::addColumn<int>("drawnAt");
        QTest::newRow("fits at the form's size") << 16 << 16;
        QTest::newRow("fits one size smaller") << 15 << 15;
        QTest::newRow("fits three sizes smaller") << 13 << 13;
        QTest::newRow("fits at the least size") << 12 << 12;
        QTest::newRow("fits at no size") << 0 << 12;
    }
    void fittingLabel_takesTheLargestSizeAtWhichItsCurrentTextFits()
    {
        QFETCH(int, fitsAt);
        QFETCH(int, drawnAt);
        const QString longText = QStringLiteral("37/100-29/100＝"), shortText = QStringLiteral("1＋2＝");
        // Opens the form far wider than needed merely to learn which font the toolkit gives the
        // label; measuring with another font would give the wrong widths. That window is destroyed
        // so the next one is built with the width worked out below.
        QFont font = testing::widgetOf(FindComponentByName(*OpenWindow(fittingForm(1000)), "question"))->font();
        testing::destroyAllWindows();
        // Sets the size on the shared font and leaves it there, so the font must be put back to 16
        // before it is used for anything else, as is done below.
        const auto advance = [&font, &longText](int size) {
            font.setPixelSize(size);
            return QFontMetricsF(font).horizontalAdvance(longText);
        };
        // Rounding up gives the narrowest whole width that holds the text: an advance of 104.5
        // would make it 105. For the row that fits at no size, the width at 12 is rounded down and
        // lessened by one, so an advance of 90.2 would give 89, too narrow even for the least
        // size.
        const int width = fitsAt ? int(std::ceil(advance(fitsAt))) : int(std::floor(advance(12))) - 1;
        if (fitsAt < 16)
            QVERIFY(advance(fitsAt ? fitsAt + 1 : 12) > width); // one size larger would not hold it
        font.setPixelSize(16);
        // The short text has to fit at 16 in each row, or the loop below would expect the wrong
        // size for it.
        QVERIFY(QFontMetricsF(font).horizontalAdvance(shortText) <= width);

        const Form form = fittingForm(width);
        Window* window = OpenWindow(form);
        const Component question = FindComponentByName(*window, "question");
        const auto* label = qobject_cast<const QLabel*>(testing::widgetOf(question));
        QVERIFY(label);
        QCOMPARE(label->font().pixelSize(), 16);
        // The long text comes twice and the short one after each, so the label must shrink, return
        // to 16 and shrink again. A size kept from the previous text would fail here.
        for (const QString& text : {longText, shortText, longText, shortText}) {
            WriteProperty(question, kText, {.visible = false, .text = gbk(text)});
            QCOMPARE(label->text(), text);
            QCOMPARE(label->font().pixelSize(), text == longText ? drawnAt : 16);
            QCOMPARE(QFontInfo(label->font()).family(), QStringLiteral("WenQuanYi Zen Hei Mono"));
        }
    }

    // The hook runs once, after the window's first paint, in the idle time before the next event.
    void firstPaintedHandler_runsOnceTheWindowIsOnScreen()
    {
        firstPaints = 0;
        Window* window = OpenWindow(paintedForm());
        QCOMPARE(firstPaints, 0); // not inside OpenWindow
        QWidget* widget = testing::widgetOf(*window);
        // The paint alone is not enough: the hook waits for the idle time after it, which settle()
        // provides. The second round of both shows that later paints do not call it again.
        widget->repaint();
        settle();
        QCOMPARE(firstPaints, 1);
        widget->repaint();
        settle();
        QCOMPARE(firstPaints, 1);
    }

    // The icon's pictures come from the program; they are read once a window is on screen, each
    // with its colours and transparency, and a file that is missing or no PNG is left out.
    void applicationIcon_isSetFromItsFilesAfterTheFirstPaint()
    {
        QTemporaryDir dir;
        std::vector<std::string> files;
        const QColor drawn(200, 120, 40);
        for (int size : {16, 32}) {
            QImage picture(size, size, QImage::Format_ARGB32);
            picture.fill(drawn);
            // One fully transparent corner in an otherwise opaque picture shows whether
            // transparency survives the way into the icon.
            picture.setPixel(0, 0, qRgba(0, 0, 0, 0));
            const QString file = dir.filePath(QStringLiteral("icon-%1.png").arg(size));
            QVERIFY(picture.save(file));
            files.push_back(file.toStdString());
        }
        files.push_back(dir.filePath(QStringLiteral("missing.png")).toStdString());
        QFile broken(dir.filePath(QStringLiteral("broken.png")));
        // Begins as a PNG does but holds no picture, so it has to be turned down by the decoding
        // and not by its name or first letters.
        QVERIFY(broken.open(QIODevice::WriteOnly) && broken.write("\x89PNG not a picture") > 0);
        broken.close();
        files.push_back(broken.fileName().toStdString());
        // The icon belongs to the whole application and would stay from an earlier test, so it is
        // emptied before the check that opening a window has not set it yet.
        QApplication::setWindowIcon(QIcon());
        SetApplicationIcon(files);
        Window* window = OpenWindow(sizedForm("Iconic", 200, 100));
        QVERIFY(QApplication::windowIcon().isNull());
        testing::widgetOf(*window)->repaint();
        settle();
        const QIcon icon = QApplication::windowIcon();
        const QList<QSize> sizes = icon.availableSizes();
        // Four files were given and two can be used; the missing and the broken one must add no
        // size and must not stop the others.
        QCOMPARE(sizes.size(), 2);
        QVERIFY(sizes.contains(QSize(16, 16)) && sizes.contains(QSize(32, 32)));
        const QImage shown = icon.pixmap(QSize(32, 32)).toImage();
        QCOMPARE(shown.size(), QSize(32, 32));
        QCOMPARE(shown.pixelColor(5, 7), drawn);
        QCOMPARE(qAlpha(shown.pixel(0, 0)), 0);
    }

    // Preparing a picture decodes and scales it ahead; showing it later in a box of that size does not.
    void preparePicture_rendersAheadWithoutShowing()
    {
        Window* window = OpenWindow(sampleForm());
        const Component picture = FindComponentByName(*window, "picture");
        // A picture made up for this test, with bytes that no mark image has, so no earlier
        // rendering can stand in for it and the count must rise by exactly one.
        QImage odd(7, 5, QImage::Format_ARGB32);
        odd.fill(Qt::blue);
        QByteArray png;
        QBuffer buffer(&png);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && odd.save(&buffer, "PNG"));
        const std::string bytes = png.toStdString();
        const int decodes = testing::pictureDecodeCount();
        PreparePicture(picture, bytes);
        QCOMPARE(testing::pictureDecodeCount(), decodes + 1);
        QVERIFY(ReadProperty(picture, kPicture).text.empty()); // nothing shown
        // The bytes and the box are those given to PreparePicture, so the rendering made ahead has
        // to serve and the decode count stays where it was.
        WriteProperty(picture, kPicture, {.visible = false, .text = bytes});
        QCOMPARE(testing::pictureDecodeCount(), decodes + 1);
        QVERIFY(!testing::pictureImageOf(picture).isNull());
    }

    // A window made ahead is the very window the next opening of its form shows: the controls as the
    // form has them, the created handler run at the opening, centred then. Until it opens it is no window
    // of the program; one per form.
    void preparedWindow_isTheOneTheNextOpeningShows()
    {
        // Toplevel widgets from before are taken out of the later lists, leaving those that this
        // test has caused. A prepared window cannot be asked for through the toolkit, as it does
        // not count as open yet.
        const QWidgetList before = QApplication::topLevelWidgets();
        // Prepared twice in a row; the list below must still hold one new widget.
        PrepareWindow(createdForm());
        PrepareWindow(createdForm());
        QWidgetList made = QApplication::topLevelWidgets();
        for (QWidget* widget : before)
            made.removeAll(widget);
        QCOMPARE(made.size(), 1);
        QVERIFY(!made.front()->isVisible());
        QVERIFY(testing::openWindows().empty());
        QCOMPARE(FindWindow(createdForm()), nullptr);

        // Set back here, after the preparing, so the checks below show that the created handler
        // ran during OpenWindow itself.
        createdSawShownControl = false;
        createdSawHiddenControl = true;
        createdSawWindow = false;
        Window* window = OpenWindow(createdForm());
        QCOMPARE(testing::widgetOf(*window), made.front());
        QVERIFY(createdSawShownControl && !createdSawHiddenControl && createdSawWindow);
        QVERIFY(testing::widgetOf(*window)->isVisible());
        QCOMPARE(testing::openWindows(), std::vector<Window*>{window});
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // 300 and 200 are the outer size in createdForm. On a screen of 800 by 600 at the origin,
        // the corner would be (250, 200).
        QCOMPARE(testing::widgetOf(*window)->frameGeometry().topLeft(),
                 QPoint(screen.x() + (screen.width() - 300) / 2, screen.y() + (screen.height() - 200) / 2));

        QWidgetList after = QApplication::topLevelWidgets();
        for (QWidget* widget : before)
            after.removeAll(widget);
        QCOMPARE(after, made); // taken over, not made again
    }

    // A window made ahead keeps no event loop running, and goes when the loop ends if it never opened.
    void preparedWindow_neverOpened_goesWithTheEventLoop()
    {
        const QWidgetList before = QApplication::topLevelWidgets();
        PrepareWindow(otherForm());
        QPointer<QWidget> prepared;
        // Finds the prepared window as the toplevel widget that was not there before; it is held
        // by a QPointer so that its deletion can be seen later.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (!before.contains(widget))
                prepared = widget;
        QVERIFY(prepared);
        Window* window = OpenWindow(sampleForm());
        QPointer<QWidget> open = testing::widgetOf(*window);
        // Only the opened window is closed. That the loop ends shows the prepared one does not
        // count for the quit rule, and its null pointer afterwards shows that it was deleted as
        // well.
        QCOMPARE(runLoop([open] { open->close(); }), 0);
        QVERIFY(prepared.isNull());
    }

    void fatalError_endsTheChildWithStatus255_data()
    {
        // Each scenario is a name that fatalChild compares with its own list; a new row needs a
        // branch there. A name without one would run through to "went on" and status 0, and so
        // fail.
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("message"); // part of the error box's text
        QTest::newRow("missing tag") << "missing-tag" << QStringLiteral("没有标记为 42 的组件");
        QTest::newRow("wrong kind") << "wrong-kind" << QStringLiteral("“edit”");
        QTest::newRow("missing name") << "missing-name" << QStringLiteral("没有名为 “nobody” 的组件");
        QTest::newRow("property of another kind") << "wrong-property" << QStringLiteral("没有属性 9");
        QTest::newRow("unknown property") << "unknown-property" << QStringLiteral("没有属性 7");
        QTest::newRow("form that cannot be built") << "bad-form" << QStringLiteral("无法创建");
        QTest::newRow("name read from no label") << "bad-name" << QStringLiteral("“nobody” 不存在");
        QTest::newRow("spoken name for a label") << "label-spoken-name" << QStringLiteral("没有名称可写");
        QTest::newRow("program's own message") << "fatal-error" << QStringLiteral("内存不足");
        QTest::newRow("Qt's own fatal error") << "qt-fatal" << QStringLiteral("Qt gave up");
    }
    void fatalError_endsTheChildWithStatus255()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, message);
        QProcess child;
        // A fatal error ends its whole process, so each scenario gets a fresh run of this same
        // program, whose output and exit status are then judged from outside.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--fatal-child"), scenario});
        QVERIFY(child.waitForFinished(60000));
        const QString output = QString::fromUtf8(child.readAllStandardOutput());
        // A normal exit with 255 is different from a crash. It matters most for "qt-fatal", since
        // qFatal aborts the process unless something steps in first.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 255);
        QVERIFY2(output.contains(QStringLiteral("box: 错误: ")), qPrintable(output));
        QVERIFY2(output.contains(message), qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("[确定]")), qPrintable(output));
        // The child prints this line if the failing call returns to it, which a fatal error must
        // never do.
        QVERIFY2(!output.contains(QStringLiteral("went on")), qPrintable(output));
        QVERIFY2(!output.contains(QStringLiteral("destructor")), qPrintable(output));
    }
};

namespace {

// Prints if it is ever destroyed: a fatal error must end the process without destructors.
struct Witness {
    // Flushed at once, because the output goes to a pipe and would otherwise wait in the buffer.
    ~Witness()
    {
        std::fputs("destructor ran\n", stdout);
        std::fflush(stdout);
    }
};

// Runs one scenario in the child process. It sets up an application and a window as a program
// would, prepares an answer for the error box, and then makes the call that must not return. What
// it prints is the evidence that the parent test reads.
int fatalChild(const char* scenario)
{
    // Static, so an ordinary exit of the process would destroy it and print its line; the parent
    // takes that line as a failure.
    static Witness witness;
    int argc = 1;
    char name[] = "toolkit_test";
    char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    InitToolkit();
    // Prints title, text and button caption in one line before it clicks. The click lets the fatal
    // error go on to end the process, so the output has to be written and flushed by then.
    testing::onNextMessageBox([](QMessageBox& box) {
        const QByteArray line = (QStringLiteral("box: ") + box.windowTitle() + QStringLiteral(": ") + box.text()
                                 + QStringLiteral(" [") + box.button(QMessageBox::Ok)->text() + QStringLiteral("]"))
                                    .toUtf8();
        std::fputs(line.constData(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        box.button(QMessageBox::Ok)->click();
    });
    Window* window = OpenWindow(sampleForm());
    const std::string_view which(scenario);
    if (which == "missing-tag")
        FindComponentByTag(*window, 42);
    else if (which == "wrong-kind")
        RequireKind(FindComponentByName(*window, "edit"), Kind::Label);
    else if (which == "missing-name")
        FindComponentByName(*window, "nobody");
    else if (which == "wrong-property")
        ReadProperty(FindComponentByName(*window, "edit"), kComboText);
    else if (which == "unknown-property")
        WriteProperty(FindComponentByName(*window, "edit"), 7, {});
    else if (which == "bad-form") {
        // A window is no kind of control, so a form that lists one among its controls cannot be
        // built.
        Form form = sizedForm("Bad", 100, 100);
        form.controls[0].kind = Kind::Window;
        OpenWindow(form);
    } else if (which == "bad-name") {
        Form form = sizedForm("BadName", 100, 100);
        // Names a label that the form does not have, from which the edit box's spoken name would
        // be read.
        form.controls[0].namedBy = "nobody";
        OpenWindow(form);
    } else if (which == "label-spoken-name") {
        WriteSpokenName(FindComponentByName(*window, "heiLabel"), "x");
    } else if (which == "qt-fatal") {
        // Raised through Qt and not through the toolkit, yet it must end in the same box and the
        // same status.
        qFatal("Qt gave up");
    } else if (which == "fatal-error")
        FatalError(gbk(QStringLiteral("内存不足，程序无法启动。")));
    // Reached when the scenario caused no fatal error, or when its name matched no branch.
    std::fputs("went on\n", stdout);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Made before anything else, so that it is in place for the test run and for the child alike.
    kousuan::testing::Sandbox sandbox;
    // Has to come before the QApplication below: a process may have one application object, and
    // the child makes its own. Other arguments are left for Qt Test to read.
    if (argc == 3 && std::strcmp(argv[1], "--fatal-child") == 0)
        return fatalChild(argv[2]);
    QApplication app(argc, argv);
    InitToolkit();
    ToolkitTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "toolkit_test.moc"
