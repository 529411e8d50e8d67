// The watch for a lost port's return. Local ports on Linux wait on the
// kernel's inotify descriptor (a QSocketNotifier: nothing runs while
// nothing changes); on Windows on the device-change broadcast, with a check
// every few seconds for drivers and emulators that send none; network ports
// try the server again with a back-off, the connect made off the window's
// thread so that the window never waits for it. The reopen itself runs
// between handlers, on the window's thread, as an Open click would.
#include "port_loss.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <memory>
#include <thread>

#include "port_return.h"
#include "link_text.h"

#ifdef _WIN32
#include <windows.h>
#include <dbt.h>
#endif

namespace winlib {

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("PortLoss", text);
}

#ifdef _WIN32
// WM_DEVICECHANGE reaches every top-level window when a port arrives.
class DeviceArrivals : public QAbstractNativeEventFilter {
public:
    explicit DeviceArrivals(std::function<void()> arrived) : arrived_(std::move(arrived)) {}
    bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override
    {
        const MSG* m = static_cast<const MSG*>(message);
        if (m->message == WM_DEVICECHANGE && m->wParam == DBT_DEVICEARRIVAL)
            QTimer::singleShot(0, [f = arrived_] { f(); });
        return false;
    }

private:
    std::function<void()> arrived_;
};
#endif

// One watch, from a loss to the port's return or the next open.
class PortReturn : public QObject {
public:
    PortReturn(QObject* owner, io6::TComLink& link, io6::PortIdentity was, std::function<void(const QString&)> show,
               std::function<QString()> afterBack)
        : QObject(owner), link_(link), was_(std::move(was)), show_(std::move(show)), afterBack_(std::move(afterBack))
    {
        if (was_.Network) {
            NextNetTry();
            return;
        }
        watch_ = std::make_unique<io6::PortReturnWatch>(was_.Device);
        if (watch_->Fd() >= 0) {
            notifier_ = new QSocketNotifier(watch_->Fd(), QSocketNotifier::Read, this);
            connect(notifier_, &QSocketNotifier::activated, this, [this] {
                watch_->Drain();
                LookLocal();
            });
        }
#ifdef _WIN32
        arrivals_ = std::make_unique<DeviceArrivals>([self = QPointer<PortReturn>(this)] {
            if (self)
                self->LookLocal();
        });
        QCoreApplication::instance()->installNativeEventFilter(arrivals_.get());
        // Not every driver (nor every emulator) broadcasts an arrival.
        auto* check = new QTimer(this);
        check->setInterval(3000);
        connect(check, &QTimer::timeout, this, [this] { LookLocal(); });
        check->start();
#endif
    }
    ~PortReturn() override
    {
#ifdef _WIN32
        if (arrivals_)
            QCoreApplication::instance()->removeNativeEventFilter(arrivals_.get());
#endif
    }

private:
    void LookLocal()
    {
        if (!watch_ || !watch_->Present())
            return;
        std::string why;
        if (!io6::SameDevice(was_, io6::IdentifyPort(was_.Device), why)) {
            if (why != refused_) {
                refused_ = why;
                show_(Tr(QT_TRANSLATE_NOOP("PortLoss", "Port not taken back: %1.")).arg(LinkText(why)));
            }
            return;
        }
        TryReopen();
    }

    void NextNetTry()
    {
        const int delay = io6::NetRetryDelayMs(tries_);
        if (delay < 0) {
            show_(Tr(QT_TRANSLATE_NOOP("PortLoss", "%1 did not come back within 30 minutes: open the port again when it is there."))
                      .arg(QString::fromStdString(was_.Device)));
            deleteLater();
            return;
        }
        QTimer::singleShot(delay, this, [this] {
            const std::string address = was_.Device;
            QPointer<PortReturn> self(this);
            std::thread([self, address] {
                std::string why;
                const bool answers = io6::ServerAnswers(address, 3000, why);
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [self, answers] {
                        if (!self)
                            return;
                        ++self->tries_;
                        if (!answers || !self->TryReopen())
                            self->NextNetTry();
                    },
                    Qt::QueuedConnection);
            }).detach();
        });
    }

    // True once the port is open again; this watch is gone then.
    bool TryReopen()
    {
        if (!link_.PortLost())
            return true;  // opened meanwhile by the operator
        if (!link_.ReopenLost())
            return false;
        QString text = Tr(QT_TRANSLATE_NOOP("PortLoss", "Port back: %1.")).arg(QString::fromStdString(was_.Device));
        if (afterBack_)
            if (const QString more = afterBack_(); !more.isEmpty())
                text += " " + more;
        show_(text);
        deleteLater();
        return true;
    }

    io6::TComLink& link_;
    io6::PortIdentity was_;
    std::function<void(const QString&)> show_;
    std::function<QString()> afterBack_;
    std::unique_ptr<io6::PortReturnWatch> watch_;
    QSocketNotifier* notifier_ = nullptr;
#ifdef _WIN32
    std::unique_ptr<DeviceArrivals> arrivals_;
#endif
    std::string refused_;
    int tries_ = 0;
};

}  // namespace

void WatchPortLoss(QObject* owner, io6::TComLink& link, std::function<void(const QString&)> show,
                   std::function<QString()> afterBack)
{
    struct State {
        bool said = false;
        io6::PortIdentity opened;
        QPointer<PortReturn> watch;
    };
    auto state = std::make_shared<State>();
    link.Record().AddListener([owner, &link, state, show = std::move(show),
                               afterBack = std::move(afterBack)](const io6::LineEntry& e) {
        if (e.Dir == io6::LineDir::Open) {
            if (e.Ok)
                state->said = false;
            // The watch's own reopen ends it as well; any open does.
            if (state->watch && e.Ok)
                state->watch->deleteLater();
            if (e.Ok)
                state->opened = io6::IdentifyPort(link.LastOpened());
        } else if (e.PortLost && !state->said) {
            state->said = true;
            show(PortLostText(link.LastError()));
            if (!state->watch && !state->opened.Device.empty())
                state->watch = new PortReturn(owner, link, state->opened, show, afterBack);
        }
    });
}

}  // namespace winlib
