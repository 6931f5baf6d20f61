// Message boxes, and the one path by which every fatal error ends the process.
#include "toolkit/internal.h"

#include "text/gbk.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>

namespace kousuan {
namespace detail {
namespace {

bool fatalShown = false;

} // namespace

std::deque<std::function<void(QMessageBox&)>>& messageBoxCallbacks()
{
    static std::deque<std::function<void(QMessageBox&)>> callbacks;
    return callbacks;
}

void runMessageBox(QMessageBox& box)
{
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    auto& callbacks = messageBoxCallbacks();
    if (!callbacks.empty()) {
        std::function<void(QMessageBox&)> callback = std::move(callbacks.front());
        callbacks.pop_front();
        QMetaObject::invokeMethod(&box, [&box, callback] { callback(box); }, Qt::QueuedConnection);
    }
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
    box.button(QMessageBox::Ok)->setIcon(QIcon()); // a plain OK, without the style's button icon
    detail::runMessageBox(box);
}

void FatalError(std::string_view message)
{
    detail::fatal(fromGbk(message));
}

} // namespace kousuan
