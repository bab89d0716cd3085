// kivvisible LBK [STOP_AFTER_MS]: runs every entry of a settings file visibly in the main
// window, off screen, without a result display, and prints what "コピー中" cost: the run's
// seconds, the progress window's repaints and repaints per second; with STOP_AFTER_MS, it
// presses stop then and prints how long the run took to end after it (stop latency).

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ui/MainWin.h"
#include "ui/app/KivApplication.h"
#include "ui/app/ProgressBarWin.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kivvisible LBK [STOP_AFTER_MS]\n");
    return 2;
  }
  const std::string lbk = argv[1];
  const qint64 stopAfter = argc > 2 ? std::atoll(argv[2]) : -1;
  QApplication application(argc, argv);
  kiv::SetupKivApplication(application, QStringLiteral("KivBackup"));
  kiv::TMainForm form;
  kiv::TMainFormStart start;
  start.IsNoResult = true;
  form.Start(start);
  form.Model().Open(lbk);
  form.show();

  QElapsedTimer clock;
  qint64 copyingAt = -1;
  qint64 stoppedAt = -1;
  qint64 ended = -1;
  int repaints = 0;
  QTimer watch;
  watch.setInterval(5);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (kiv::TProgressBarForm* progress = form.ProgressForm()) {
      repaints = progress->RepaintCount();
      if (copyingAt < 0 && progress->windowTitle() == QStringLiteral("コピー中...")) {
        copyingAt = clock.elapsed();
      }
      if (stopAfter >= 0 && stoppedAt < 0 && copyingAt >= 0 &&
          clock.elapsed() - copyingAt >= stopAfter) {
        progress->Stop();
        stoppedAt = clock.elapsed();
      }
    }
    if (!form.Model().Backuping()) {
      ended = clock.elapsed();
      application.quit();
    }
  });
  QTimer::singleShot(0, [&] {
    clock.start();
    form.Action("BackupStartItem")->trigger();
    watch.start();
  });
  application.exec();
  const double seconds = ended / 1000.0;
  std::printf("{\"seconds\": %.3f, \"repaints\": %d, \"repaints_per_second\": %.1f, "
              "\"stop_latency\": %.3f}\n",
              seconds, repaints, seconds > 0 ? repaints / seconds : 0.0,
              stoppedAt >= 0 ? (ended - stoppedAt) / 1000.0 : -1.0);
  return 0;
}
