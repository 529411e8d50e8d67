/*
 * Gives the programs their main window: controls placed by pixel, callbacks run through Guard, and
 * a strip of tool buttons under the client area. client_ is the size without the strip; the sizing
 * code adds the strip's height to it and PlaceToolStrip sets the strip just below. FormActivate
 * runs once, from the first activation or from a zero timer after the first show, whichever comes
 * first. A tool's button, menu entry and shortcut all trigger one QAction.
 */
#include "form.h"

#include "dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace winlib {

TForm::TForm(const QString& caption)
{
    setObjectName("Form1");
    setWindowTitle(caption);
    // Closing only hides the form. Its owner, such as the unique_ptr in RunForm, deletes it;
    // deletion on close would free it twice.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void TForm::ActivateNow()
{
    if (activated_)
        return;
    // Set before the call: an error box shown from FormActivate takes the activation and gives it
    // back, which must not start it again. A FormActivate that throws is not retried.
    activated_ = true;
    Guard(this, [this] { FormActivate(); });
}

void TForm::SetOuterSize(int width, int height)
{
    // A classic sizeable frame: 8 pixels each side, a 31-pixel title bar.
    client_ = QSize(width - 16, height - 39);
    // SetOuterSize(416, 339) gives a client area of 400 by 300; with a strip 24 pixels high the
    // widget becomes 400 by 324.
    resize(client_.width(), client_.height() + (strip_ ? strip_->height() : 0));
    PlaceToolStrip();
}

QSize TForm::ClientSize() const
{
    if (client_.isValid())
        return client_;
    return strip_ ? QSize(width(), height() - strip_->height()) : size();
}

bool TForm::SaveScreenshot(const QString& path)
{
    return grab().save(path, "PNG");
}

QAction* TForm::AddToolWindow(const QString& title, const QKeySequence& shortcut, const std::function<void()>& open)
{
    auto* a = new QAction(title, this);
    a->setShortcut(shortcut);
    // Reaches the form from any of its controls, not from other windows.
    a->setShortcutContext(Qt::WindowShortcut);
    a->setShortcutVisibleInContextMenu(true);
    QString name = title;
    if (name.endsWith(QChar(0x2026)))
        name.chop(1);
    const QString tip = shortcut.isEmpty() ? name
                                           : QString("%1 (%2)").arg(name, shortcut.toString(QKeySequence::NativeText));
    a->setToolTip(tip);
    connect(a, &QAction::triggered, this, [this, open] { Guard(this, open); });
    addAction(a);

    // The strip under the client area: the tools are in sight, not only
    // behind a shortcut or a right click that nothing on screen tells of.
    const QSize client = ClientSize();
    if (!strip_) {
        strip_ = new QWidget(this);
        strip_->setObjectName("ToolStrip");
        auto* row = new QHBoxLayout(strip_);
        row->setContentsMargins(4, 2, 4, 2);
        row->setSpacing(4);
        row->addStretch(1);
        menu_ = new QMenu(this);
        menu_->setObjectName("ToolMenu");
        // A disabled button takes a right click without a menu (Qt keeps a
        // click from falling through it): the form looks at those itself.
        qApp->installEventFilter(this);
    }
    const qsizetype n = strip_->findChildren<QToolButton*>().size() + 1;
    auto* button = new QToolButton(strip_);
    button->setObjectName(QString("ToolButton%1").arg(n));
    button->setText(title);
    button->setToolTip(tip);
    // A click leaves the keyboard focus in the field being edited.
    button->setFocusPolicy(Qt::TabFocus);
    connect(button, &QToolButton::clicked, a, &QAction::trigger);
    auto* row = static_cast<QHBoxLayout*>(strip_->layout());
    // The stretch stays last, which keeps the buttons at the left: with one button there, count is
    // 2 and the next goes in at index 1.
    row->insertWidget(row->count() - 1, button);
    menu_->addAction(a);
    const int height = std::max(row->sizeHint().height(), fontMetrics().height() + 8);
    strip_->setFixedHeight(height);
    // client was read before the strip existed or changed height, so adding a tool makes the
    // window taller and leaves the form's own layout its room.
    client_ = client;
    resize(client.width(), client.height() + height);
    // A hidden window gets its resize event only when shown, so the strip is placed here as well.
    PlaceToolStrip();
    strip_->show();
    return a;
}

void TForm::PlaceToolStrip()
{
    // Follows the window's width but not its height: a window dragged taller leaves the strip
    // directly under the client area.
    if (strip_)
        strip_->setGeometry(0, ClientSize().height(), width(), strip_->height());
}

void TForm::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    PlaceToolStrip();
}

bool TForm::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::ContextMenu && menu_) {
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (button && !button->isEnabled() && button->window() == this) {
            menu_->popup(static_cast<QContextMenuEvent*>(e)->globalPos());
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void TForm::contextMenuEvent(QContextMenuEvent* e)
{
    // Whatever a right click lands on passes it here unless it has a menu
    // of its own: the background, labels, buttons, grids, the strip.
    if (!menu_ || menu_->actions().isEmpty()) {
        e->ignore();
        return;
    }
    menu_->popup(e->globalPos());
    e->accept();
}

bool TForm::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate)
        ActivateNow();
    return QWidget::event(e);
}

void TForm::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (!shownOnce_) {
        shownOnce_ = true;
        // Without a window manager a window may never be activated; the
        // start-up values must be set all the same.
        QTimer::singleShot(0, this, [this] { ActivateNow(); });
    }
}

void TForm::closeEvent(QCloseEvent* e)
{
    // FormClose cannot keep the window open: if it throws, the box is shown and the close still
    // goes through.
    Guard(this, [this] { FormClose(); });
    QWidget::closeEvent(e);
}

TLabel* TForm::AddLabel(const char* name, const QString& caption, int x, int y, QWidget* parent)
{
    auto* l = new TLabel(parent ? parent : this);
    l->setObjectName(name);
    l->move(x, y);
    l->SetCaption(caption);
    return l;
}

QPushButton* TForm::AddButton(const char* name, const QString& caption, int x, int y, int w, int h,
                              const std::function<void()>& onClick, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent ? parent : this);
    b->setObjectName(name);
    b->setGeometry(x, y, w, h);
    b->setAutoDefault(false);
    // An empty function is not connected; calling it would throw and bring up an error box at each
    // click.
    if (onClick)
        connect(b, &QPushButton::clicked, this, [this, onClick] { Guard(this, onClick); });
    return b;
}

QLineEdit* TForm::AddEdit(const char* name, const QString& text, int x, int y, int w, int h, QWidget* parent)
{
    auto* e = new QLineEdit(text, parent ? parent : this);
    e->setObjectName(name);
    e->setGeometry(x, y, w, h);
    return e;
}

TComboBox* TForm::AddCombo(const char* name, const QStringList& items, const QString& text, int x, int y, int w,
                           int h, const std::function<void()>& onChange, QWidget* parent)
{
    auto* c = new TComboBox(parent ? parent : this);
    c->setObjectName(name);
    c->addItems(items);
    // Filling an empty box makes its first item current; undo that, so that no item is current and
    // the box shows the given text.
    c->setCurrentIndex(-1);
    c->setEditText(text);
    c->setGeometry(x, y, w, h);
    if (onChange)
        c->OnChange = [this, onChange] { Guard(this, onChange); };
    return c;
}

QRadioButton* TForm::AddRadio(const char* name, const QString& caption, int x, int y, int w, int h,
                              const std::function<void()>& onClick, QWidget* parent)
{
    auto* r = new QRadioButton(caption, parent ? parent : this);
    r->setObjectName(name);
    r->setGeometry(x, y, w, h);
    // clicked, unlike toggled, does not fire when code sets the button or when another one in the
    // group switches it off.
    if (onClick)
        connect(r, &QRadioButton::clicked, this, [this, onClick] { Guard(this, onClick); });
    return r;
}

TStringGrid* TForm::AddGrid(const char* name, int cols, int rows, int fixedRows, int x, int y, int w, int h,
                            QWidget* parent)
{
    auto* g = new TStringGrid(parent ? parent : this, cols, rows, fixedRows);
    g->setObjectName(name);
    g->setGeometry(x, y, w, h);
    return g;
}

TTimer* TForm::AddTimer(const char* name, int intervalMs, bool enabled, const std::function<void()>& onTimer)
{
    auto* t = new TTimer(this, intervalMs);
    t->setObjectName(name);
    if (onTimer)
        t->OnTimer = [this, onTimer] { Guard(this, onTimer); };
    // Enabled last, so that the handler is in place before the first tick.
    t->SetEnabled(enabled);
    return t;
}

}  // namespace winlib
