#include "console/key_thread.h"

#include "console/busy_cursor.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

namespace lx730::console {

namespace {

bool isUserInput(const QEvent& event) {
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::Drop:
        return true;
    case QEvent::Close:
        // The close box; the program's own closing is not spontaneous.
        return event.spontaneous();
    default:
        return false;
    }
}

// Swallows user input while installed, except while the key thread has the
// GUI thread show something to the user.
class InputHold : public QObject {
  public:
    int suspended = 0;
    std::vector<QPointer<QWidget>> closeable;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (suspended == 0 && isUserInput(*event) && !isLetThrough(watched, *event)) {
            // Accepted, a shortcut override keeps the key from any shortcut too.
            event->accept();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    // The close box reaches the widget's window first, then the widget.
    bool isLetThrough(QObject* watched, const QEvent& event) const {
        return event.type() == QEvent::Close &&
               std::any_of(closeable.begin(), closeable.end(), [watched](const auto& widget) {
                   return widget == watched ||
                          (widget && widget->windowHandle() == watched && watched != nullptr);
               });
    }
};

// The thread and the object whose queue it serves; stopped with the application.
class KeyThread : public QObject {
  public:
    explicit KeyThread(QObject* parent) : QObject(parent) {
        thread_.setObjectName(QStringLiteral("key calls"));
        worker_.moveToThread(&thread_);
        thread_.start();
    }
    ~KeyThread() override {
        thread_.quit();
        thread_.wait();
    }

    QObject* worker() { return &worker_; }

  private:
    QThread thread_;
    QObject worker_;
};

struct Deferred {
    QPointer<QObject> context;
    std::function<void()> action;
};

// GUI-thread state.
struct Keys {
    int busy = 0; // calls and flows running
    int calls = 0;
    InputHold hold;
    std::vector<Deferred> deferred;
    QPointer<KeyThread> thread;
};

Keys& keys() {
    static Keys state;
    return state;
}

KeyThread& keyThread() {
    Keys& k = keys();
    if (!k.thread)
        k.thread = new KeyThread(qApp);
    return *k.thread;
}

void runDeferred() {
    Keys& k = keys();
    if (k.busy > 0)
        return; // the flow that started meanwhile runs them when it ends
    std::vector<Deferred> due = std::exchange(k.deferred, {});
    for (Deferred& item : due)
        if (item.context)
            item.action();
}

void enterBusy() {
    ++keys().busy;
}

void leaveBusy() {
    Keys& k = keys();
    // Deferred work runs after the handler that made the call has finished
    // with its result, never in the middle of it.
    if (--k.busy == 0 && !k.deferred.empty())
        QTimer::singleShot(0, qApp, runDeferred);
}

// What the user sees of a running call: the busy cursor and no reaction to input.
class CallScope {
  public:
    CallScope() {
        Keys& k = keys();
        enterBusy();
        if (k.calls++ == 0)
            qApp->installEventFilter(&k.hold);
    }
    ~CallScope() {
        Keys& k = keys();
        if (--k.calls == 0)
            qApp->removeEventFilter(&k.hold);
        leaveBusy();
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

  private:
    BusyCursor busy_;
};

} // namespace

void runOnKeyThread(const std::function<void()>& call) {
    const CallScope scope;
    QEventLoop loop;
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        keyThread().worker(),
        [&] {
            try {
                call();
            } catch (...) {
                failure = std::current_exception();
            }
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    loop.exec();
    if (failure)
        std::rethrow_exception(failure);
}

void runOnGuiThread(const std::function<void()>& action) {
    if (QThread::currentThread() == qApp->thread()) {
        action();
        return;
    }
    // What action throws goes back to the key thread, as the key call's own
    // failure, and input is held back again whichever way it ends.
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            try {
                withInputLetThrough(action);
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
}

void withInputLetThrough(const std::function<void()>& action) {
    InputHold& hold = keys().hold;
    ++hold.suspended;
    const auto holdAgain = qScopeGuard([&hold] { --hold.suspended; });
    action();
}

void letCloseThrough(QWidget* window) {
    auto& closeable = keys().hold.closeable;
    std::erase_if(closeable, [](const QPointer<QWidget>& gone) { return gone.isNull(); });
    closeable.emplace_back(window);
}

KeyFlow::KeyFlow() {
    enterBusy();
}

KeyFlow::~KeyFlow() {
    leaveBusy();
}

bool keysBusy() {
    return keys().busy > 0;
}

void whenKeysIdle(QObject* context, std::function<void()> action) {
    if (!keysBusy()) {
        action();
        return;
    }
    keys().deferred.push_back({context, std::move(action)});
}

} // namespace lx730::console
