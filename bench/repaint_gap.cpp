// How long the main window goes without repainting while a key stalls in the
// middle of a verification. The window is asked to repaint every 10 ms, as a
// window system asks while the user moves another window over it; the figure
// is the longest time between two repaints from the click to its answer.
//   repaint_gap [stall in ms, default 2000]
#include "console/main_form.h"
#include "console/message_box.h"
#include "device/frame.h"
#include "support/fake_platform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Records the moment of every repaint of the watched window.
class PaintClock : public QObject {
  public:
    explicit PaintClock(const QElapsedTimer& clock) : clock_(clock) {}
    std::vector<qint64> paints;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            paints.push_back(clock_.elapsed());
        return QObject::eventFilter(watched, event);
    }

  private:
    const QElapsedTimer& clock_;
};

qint64 longestGap(std::vector<qint64> moments, qint64 from, qint64 to) {
    moments.erase(std::remove_if(moments.begin(), moments.end(),
                                 [&](qint64 at) { return at < from || at > to; }),
                  moments.end());
    moments.insert(moments.begin(), from);
    moments.push_back(to);
    qint64 longest = 0;
    for (size_t i = 1; i < moments.size(); ++i)
        longest = std::max(longest, moments[i] - moments[i - 1]);
    return longest;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const uint32_t stallMs = argc > 1 ? static_cast<uint32_t>(std::atoi(argv[1])) : 2000;

    lx730::testing::FakePlatform platform;
    auto key = platform.plugKey();
    lx730::SystemClock realTime;
    key->setClock(&realTime);

    lx730::console::TMainForm form;
    form.show();
    auto* find = form.findChild<QPushButton*>(QStringLiteral("btnfind"));
    auto* verify = form.findChild<QPushButton*>(QStringLiteral("btncheckspin"));
    find->click();
    key->addFault({lx730::keysim::FaultKind::Stall, lx730::command::kLogin, 0, 1, 0, stallMs});

    QElapsedTimer clock;
    clock.start();
    PaintClock paints(clock);
    form.installEventFilter(&paints);
    QTimer exposer;
    QObject::connect(&exposer, &QTimer::timeout, &form, [&form] { form.update(); });
    exposer.start(10);

    // The verification's box is shown once the answer is in; it ends the measurement.
    qint64 answered = 0;
    lx730::console::setMessageBoxHandler(
        [&](const lx730::console::MessageBoxRequest&) { answered = clock.elapsed(); });
    const qint64 clicked = clock.elapsed();
    verify->click();

    std::printf("stall %u ms: call took %lld ms, longest time without repainting %lld ms\n",
                stallMs, static_cast<long long>(answered - clicked),
                static_cast<long long>(longestGap(paints.paints, clicked, answered)));
    return 0;
}
