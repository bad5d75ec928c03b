// Kestrel, the desktop program.
#include <QApplication>
#include <clocale>

#include "ui/artwork.h"
#include "ui/kestrel_app.h"
#include "ui/qt_platform.h"

int main(int argc, char *argv[]) {
  QApplication qt(argc, argv);
  // Numbers in files, status panes and dialogs are C-locale numbers whatever
  // the user's language; Qt has just adopted the environment's locale.
  std::setlocale(LC_NUMERIC, "C");
  QApplication::setApplicationName(QStringLiteral("Kestrel"));
  QApplication::setOrganizationName(QStringLiteral("Vantor's Group"));
  QApplication::setWindowIcon(kestrel::ui::ApplicationIcon());

  kestrel::ui::QtPlatform platform;
  int status = 0;
  {
    kestrel::ui::CKestrelApp app(platform.platform(), &platform.settings.settings());
    status = app.InitInstance(QApplication::arguments());
    if (status < 0) status = QApplication::exec();
  }
  return status;
}
