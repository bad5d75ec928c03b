// Answers the modal dialogs that a command opens, from inside their own
// event loop, so that a test can run a command the way a user does.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace kestrel::ui::test {

// Calls answer with the next modal window that shows (checked every 10 ms,
// for at most 5 s). answer must close that window, or the command under
// test would wait for a user. Returns a flag that is set once answered.
inline std::shared_ptr<bool> WhenModal(std::function<void(QWidget *)> answer) {
  auto answered = std::make_shared<bool>(false);
  QWidget *before = QApplication::activeModalWidget();
  auto *timer = new QTimer;
  auto ticks = std::make_shared<int>(0);
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [=] {
    QWidget *modal = QApplication::activeModalWidget();
    if (++*ticks > 500) {
      timer->stop();
      timer->deleteLater();
      return;
    }
    if (modal == nullptr || modal == before) return;
    timer->stop();
    timer->deleteLater();
    *answered = true;
    answer(modal);
  });
  timer->start();
  return answered;
}

// Accepts (OK) or rejects (Cancel) a dialog.
inline void Accept(QWidget *w) {
  if (auto *d = qobject_cast<QDialog *>(w)) d->accept();
}
inline void Reject(QWidget *w) {
  if (auto *d = qobject_cast<QDialog *>(w)) d->reject();
}

}  // namespace kestrel::ui::test
