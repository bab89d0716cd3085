// kivdecodeshot: draws the window of KivDecode into a PNG, for the pictures in docs/
// (scripts/screenshots.sh). Run it with a temporary HOME: it starts the window in
// application-data mode, so its settings live there.
//
//   kivdecodeshot OUTPUT.png DESTINATION-FOLDER [WIDTH HEIGHT]

#include <QApplication>
#include <QTimer>
#include <iostream>

#include "decode/MainWin.h"
#include "ui/app/KivApplication.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: kivdecodeshot OUTPUT.png DESTINATION-FOLDER [WIDTH HEIGHT]\n";
    return 2;
  }
  const QString output = QString::fromLocal8Bit(argv[1]);
  const int width = argc > 4 ? std::atoi(argv[3]) : 640;
  const int height = argc > 4 ? std::atoi(argv[4]) : 360;

  kiv::TKivApplication application(argc, argv, QStringLiteral("KivDecode"));
  kiv::decode::TAppData settings(true);
  kiv::decode::TMainForm form(settings);
  form.SetDestFolder(argv[2]);
  form.resize(width, height);
  form.show();
  // The folder's contents arrive from the model's own thread.
  QTimer::singleShot(600, [&] {
    const bool isSaved = form.grab().save(output, "PNG");
    if (!isSaved) std::cerr << "kivdecodeshot: cannot write " << argv[1] << "\n";
    application.exit(isSaved ? 0 : 1);
  });
  return application.exec();
}
