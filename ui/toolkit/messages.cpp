// Message boxes, and the one path by which every fatal error ends the process.
#include "toolkit/internal.h"

#include "text/gbk.h"

#include <QAbstractButton>
#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <utility>

namespace kousuan {
namespace detail {
namespace {

bool fatalShown = false;

// Until the application has started, Qt's messages are held back: if Qt cannot start (no display),
// its abort becomes the program's fatal error with one line of its own; if it starts, they go on to
// standard error as ever.
QtMessageHandler qtHandler = nullptr;
bool holding = false;
QList<std::tuple<QtMsgType, QString>> held;

void handleQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        if (holding) {
            std::fputs("kousuan: 无法打开窗口：没有可用的图形显示（DISPLAY 没有设置，或者无法连接）。\n", stderr);
            std::_Exit(-1);
        }
        fatal(message);
    }
    if (holding)
        held.append({type, message});
    else if (qtHandler)
        qtHandler(type, context, message);
}

// The OK button of the program's boxes says 确定, whatever Qt's own language.
void answerInChinese(QMessageBox& box)
{
    QAbstractButton* ok = box.button(QMessageBox::Ok);
    ok->setText(QStringLiteral(u"确定"));
    ok->setIcon(QIcon()); // a plain button, without the style's icon
}

} // namespace

void startHeldMessages()
{
    qtHandler = qInstallMessageHandler(handleQtMessage);
    holding = true;
}

void releaseHeldMessages()
{
    if (!holding)
        qtHandler = qInstallMessageHandler(handleQtMessage);
    holding = false;
    const QMessageLogContext context;
    for (const auto& [type, message] : std::exchange(held, {}))
        qtHandler(type, context, message);
}

void runMessageBox(QMessageBox& box)
{
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

bool fatalInProgress()
{
    return fatalShown;
}

void fatal(const QString& message)
{
    if (!fatalShown && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        fatalShown = true; // no quit rule and no second report while the box is up
        QMessageBox box(QMessageBox::Critical, QStringLiteral(u"错误"), message, QMessageBox::Ok);
        answerInChinese(box);
        runMessageBox(box);
    } else {
        std::fputs(message.toLocal8Bit().constData(), stderr);
        std::fputc('\n', stderr);
    }
    std::_Exit(-1); // at once: no destructors, no return to the handler or the loop
}

} // namespace detail

void ShowMessage(std::string_view text, std::string_view title)
{
    QMessageBox box(QMessageBox::NoIcon, fromGbk(title), fromGbk(text), QMessageBox::Ok);
    detail::answerInChinese(box);
    detail::runMessageBox(box);
}

int ShowQuestion(std::string_view text, std::string_view title, const std::vector<std::string>& buttons)
{
    QMessageBox box(QMessageBox::NoIcon, fromGbk(title), fromGbk(text), QMessageBox::NoButton);
    std::vector<QPushButton*> added;
    for (const std::string& caption : buttons)
        added.push_back(box.addButton(fromGbk(caption), QMessageBox::ActionRole));
    if (added.empty())
        added.push_back(box.addButton(QMessageBox::Ok));
    box.setDefaultButton(added.front());
    box.setEscapeButton(added.back());
    detail::runMessageBox(box);
    const auto pressed = std::find(added.begin(), added.end(), box.clickedButton());
    return pressed == added.end() ? static_cast<int>(added.size()) - 1 : static_cast<int>(pressed - added.begin());
}

void ShowBusy(bool busy)
{
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The cursor reaches the screen before the work holds up the event loop.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

void PrepareToolkit()
{
    detail::startHeldMessages();
}

void FatalError(std::string_view message)
{
    detail::fatal(fromGbk(message));
}

} // namespace kousuan
