// kivrestoreshot: draws KivRestore's window with a settings file filled in into a PNG, for
// the pictures in docs/ (scripts/screenshots.sh).
//
//   kivrestoreshot OUTPUT.png SETTINGS.lbk

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <iostream>

#include "restore/MainWin.h"
#include "ui/app/KivApplication.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: kivrestoreshot OUTPUT.png SETTINGS.lbk\n";
    return 2;
  }
  const QString output = QString::fromLocal8Bit(argv[1]);
  kiv::TKivApplication application(argc, argv, QStringLiteral("KivRestore"));
  kiv::TRestoreMainForm form;
  if (auto* edit = form.findChild<QLineEdit*>(QStringLiteral("LBKFileNameEdit"))) {
    edit->setText(QString::fromLocal8Bit(argv[2]));
  }
  form.show();
  QTimer::singleShot(300, [&] {
    const bool isSaved = form.grab().save(output, "PNG");
    if (!isSaved) std::cerr << "kivrestoreshot: cannot write " << argv[1] << "\n";
    application.exit(isSaved ? 0 : 1);
  });
  return application.exec();
}
