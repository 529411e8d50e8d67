// The window layer the four programs' forms are built of: dialogs, controls,
// port lists, the form and the application. Kept in one file of about 630
// lines because its parts share the form's private state; the larger tools
// (Line window, placement, reason line, settings) have files of their own.
#include "winlib.h"

#include "language.h"
#include "rtl.h"
#include "settings.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFont>
#include <QFontInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>
#include <QShowEvent>
#include <QTextDocument>
#include <QToolButton>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace winlib {

namespace {

// How long a tick lets the input that waits go first, at most, when more
// keeps coming (a handler the input starts may take longer, and does).
constexpr int InputFirstMs = 20;

}  // namespace

// --- dialogs ---------------------------------------------------------------------

namespace {

struct HookState {
    bool installed = false;
    std::function<bool(const QString&)> answer;
    QStringList errors;
    QStringList warnings;
    QStringList details;
    QStringList notes;
};

HookState& Hook()
{
    static HookState state;
    return state;
}

QString Title(QWidget* parent)
{
    if (parent && parent->window() && !parent->window()->windowTitle().isEmpty())
        return parent->window()->windowTitle();
    return QCoreApplication::applicationName();
}

}  // namespace

void DialogHook::Install(std::function<bool(const QString&)> answerWarning)
{
    Hook().installed = true;
    Hook().answer = std::move(answerWarning);
}

void DialogHook::Remove()
{
    Hook() = HookState{};
}

bool DialogHook::Installed()
{
    return Hook().installed;
}

QStringList DialogHook::Errors()
{
    return Hook().errors;
}

QStringList DialogHook::Warnings()
{
    return Hook().warnings;
}

QStringList DialogHook::Details()
{
    return Hook().details;
}

QStringList DialogHook::Notes()
{
    return Hook().notes;
}

void DialogHook::Clear()
{
    Hook().errors.clear();
    Hook().warnings.clear();
    Hook().details.clear();
    Hook().notes.clear();
}

void ShowErrorBox(QWidget* parent, const QString& message, const QString& detail)
{
    if (Hook().installed) {
        Hook().errors << message;
        Hook().details << detail;
        return;
    }
    QMessageBox box(QMessageBox::Critical, Title(parent), message, QMessageBox::Ok, parent);
    box.setInformativeText(detail);
    box.exec();
}

bool WarningOkCancel(QWidget* parent, const QString& text)
{
    if (Hook().installed) {
        Hook().warnings << text;
        return Hook().answer ? Hook().answer(text) : false;
    }
    return QMessageBox::warning(parent, "Warning", text, QMessageBox::Ok | QMessageBox::Cancel,
                                QMessageBox::Cancel) == QMessageBox::Ok;
}

void ShowNote(QWidget* parent, const QString& text)
{
    if (Hook().installed) {
        Hook().notes << text;
        return;
    }
    QMessageBox box(QMessageBox::Information, Title(parent), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.exec();
}

void Guard(QWidget* owner, const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const rtl::Exception& e) {
        ShowErrorBox(owner, QString::fromUtf8(e.what()), QString::fromUtf8(e.Detail()));
    } catch (const std::exception& e) {
        ShowErrorBox(owner, QString::fromUtf8(e.what()));
    } catch (...) {
        ShowErrorBox(owner, "Unknown exception");
    }
}

void ProcessMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// --- controls -------------------------------------------------------------------------

void TLabel::SetCaption(const QString& caption)
{
    setText(caption);
    adjustSize();
}

TComboBox::TComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCurrentIndex(-1);
    // Qt also "activates" a matching item when the edit box loses focus, the
    // window's own destruction included; only a pick or Enter is a choice.
    disconnect(lineEdit(), &QLineEdit::editingFinished, nullptr, nullptr);
    connect(this, &QComboBox::activated, this, [this](int i) {
        itemIndex_ = i;
        if (OnChange)
            OnChange();
    });
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString&) {
        itemIndex_ = -1;
        if (OnChange)
            OnChange();
    });
}

void TComboBox::Pick(int i)
{
    setCurrentIndex(i);
    emit activated(i);
}

void TComboBox::RefreshItemTips()
{
    if (!ItemTip)
        return;
    for (int i = 0; i < count(); ++i) {
        QString tip;
        try {
            tip = ItemTip(i);
        } catch (...) {
            // A description that fails only says less.
        }
        // Plain text always: the device's own strings must not read as markup.
        setItemData(i, tip.isEmpty() ? QVariant() : QVariant(Qt::convertFromPlainText(tip, Qt::WhiteSpaceNoWrap)),
                    Qt::ToolTipRole);
    }
}

void TComboBox::showPopup()
{
    RefreshItemTips();
    QComboBox::showPopup();
}

// --- port lists' tooltips -----------------------------------------------------------

// A port's description as its tooltip shows it. Device names come from the
// environment, from links and from the adapters themselves, and may hold
// anything: a control character, a character that turns the text right to
// left or hides itself, bytes that are not UTF-8. Shown as they are, such
// a name would read cut, reordered or as another name; so each of them is
// shown escaped (\r, \x1B, \u202E), and only a line feed breaks the line.
QString ShownPortTip(const std::string& text)
{
    QString out;
    const auto escapeByte = [&](unsigned char b) { out += QString::asprintf("\\x%02X", b); };
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        // One character of UTF-8, strictly: no overlong forms, no
        // surrogates, nothing past U+10FFFF.
        char32_t c = 0;
        size_t len = 0;
        if (b < 0x80) {
            c = b;
            len = 1;
        } else if (b >= 0xC2 && b <= 0xDF) {
            c = b & 0x1F;
            len = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            c = b & 0x0F;
            len = 3;
        } else if (b >= 0xF0 && b <= 0xF4) {
            c = b & 0x07;
            len = 4;
        }
        bool valid = len > 0 && i + len <= n;
        for (size_t k = 1; valid && k < len; ++k) {
            const unsigned char cont = static_cast<unsigned char>(text[i + k]);
            valid = (cont & 0xC0) == 0x80;
            c = (c << 6) | (cont & 0x3F);
        }
        if (valid && len == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)))
            valid = false;
        if (valid && len == 4 && (c < 0x10000 || c > 0x10FFFF))
            valid = false;
        if (!valid) {
            escapeByte(b);
            ++i;
            continue;
        }
        i += len;
        if (c == '\n') {
            out += QChar('\n');
            continue;
        }
        if (c == '\r') {
            out += "\\r";
            continue;
        }
        if (c == '\t') {
            out += "\\t";
            continue;
        }
        const QChar::Category kind = QChar::category(c);
        if (c < 0x80 && kind == QChar::Other_Control) {
            escapeByte(static_cast<unsigned char>(c));
            continue;
        }
        if (kind == QChar::Other_Control || kind == QChar::Other_Format || kind == QChar::Separator_Line ||
            kind == QChar::Separator_Paragraph) {
            out += QString::asprintf("\\u%04X", unsigned(c));
            continue;
        }
        out += QString::fromUcs4(&c, 1);
    }
    return out;
}

void AttachPortTips(TComboBox* list, std::function<std::string(int port)> describe)
{
    // Items show their tooltips only in the dropped-down list, which reads
    // them afresh; nothing is read before.
    list->ItemTip = [describe = std::move(describe)](int item) { return LinkText(ShownPortTip(describe(item + 1))); };
}

void RefreshPortTips(TComboBox* list)
{
    list->RefreshItemTips();
}

TStringGrid::TStringGrid(QWidget* parent, int colCount, int rowCount, int fixedRows)
    : QTableWidget(parent), colCount_(colCount), rowCount_(rowCount), fixedRows_(fixedRows)
{
    // Row 0 is the heading: it lives in the header so it stays in view.
    setColumnCount(colCount);
    setRowCount(rowCount - fixedRows);
    verticalHeader()->hide();
    if (fixedRows == 0)
        horizontalHeader()->hide();
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    // Narrow classic columns: show what fits rather than an ellipsis.
    setTextElideMode(Qt::ElideNone);
    for (int c = 0; c < colCount; ++c)
        setHorizontalHeaderItem(c, new QTableWidgetItem(QString()));
}

QString TStringGrid::Cell(int col, int row) const
{
    if (col < 0 || col >= colCount_ || row < 0 || row >= rowCount_)
        return {};
    const QTableWidgetItem* it = row < fixedRows_ ? horizontalHeaderItem(col) : item(row - fixedRows_, col);
    return it ? it->text() : QString();
}

void TStringGrid::SetCell(int col, int row, const QString& text)
{
    if (col < 0 || col >= colCount_ || row < 0 || row >= rowCount_)
        return;
    if (row < fixedRows_) {
        horizontalHeaderItem(col)->setText(text);
        return;
    }
    QTableWidgetItem* it = item(row - fixedRows_, col);
    if (!it) {
        if (text.isEmpty())
            return;
        it = new QTableWidgetItem(text);
        setItem(row - fixedRows_, col, it);
        return;
    }
    it->setText(text);
}

void TStringGrid::SetColWidths(const std::vector<int>& widths)
{
    // The designer's widths hold whatever the font: the header's least
    // width follows the font, and a wide one would widen every column.
    for (int w : widths)
        if (w > 0 && w < horizontalHeader()->minimumSectionSize())
            horizontalHeader()->setMinimumSectionSize(w);
    for (int c = 0; c < int(widths.size()) && c < colCount_; ++c)
        setColumnWidth(c, widths[size_t(c)]);
}

void TStringGrid::SetDefaultRowHeight(int height)
{
    verticalHeader()->setMinimumSectionSize(std::min(height, verticalHeader()->minimumSectionSize()));
    verticalHeader()->setDefaultSectionSize(height);
    horizontalHeader()->setFixedHeight(height + 2);
}

TTimer::TTimer(QObject* parent, int intervalMs) : QTimer(parent)
{
    setInterval(intervalMs);
    // Paced exchanges need the interval kept to the millisecond; a tick that
    // outlasts it is followed by one more, not a burst.
    setTimerType(Qt::PreciseTimer);
    connect(this, &QTimer::timeout, this, &TTimer::Tick);
}

void TTimer::SetEnabled(bool on)
{
    if (on && !isActive()) {
        start();
        ++switched_;
    } else if (!on && isActive()) {
        stop();
        ++switched_;
    }
}

void TTimer::Tick()
{
    if (inTick_)
        return;
    // Qt hands out a due timer before the input queued while the last
    // handler held the thread; a window system hands out its timer message
    // only when no other message waits, and the programs were built for
    // that order: a Stop clicked during a silent read must end the polling
    // before one more request goes out. So the input goes first, here.
    const QPointer<TTimer> self(this);
    const unsigned switched = switched_;
    inTick_ = true;
    const auto done = qScopeGuard([self] {
        if (self)
            self->inTick_ = false;
    });
    QCoreApplication::processEvents(QEventLoop::AllEvents, InputFirstMs);
    // That input closed the window, or switched the timer off (and perhaps
    // on again, which starts a new interval): this tick is gone.
    if (!self || switched_ != switched || !isActive())
        return;
    if (OnTimer)
        OnTimer();
}

// --- the form ----------------------------------------------------------------------------

TForm::TForm(const QString& caption)
{
    setObjectName("Form1");
    setWindowTitle(caption);
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void TForm::ActivateNow()
{
    if (activated_)
        return;
    activated_ = true;
    Guard(this, [this] { FormActivate(); });
}

void TForm::SetOuterSize(int width, int height)
{
    // A classic sizeable frame: 8 pixels each side, a 31-pixel title bar.
    client_ = QSize(width - 16, height - 39);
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
    button->setFocusPolicy(Qt::TabFocus);
    connect(button, &QToolButton::clicked, a, &QAction::trigger);
    auto* row = static_cast<QHBoxLayout*>(strip_->layout());
    row->insertWidget(row->count() - 1, button);
    menu_->addAction(a);
    const int height = std::max(row->sizeHint().height(), fontMetrics().height() + 8);
    strip_->setFixedHeight(height);
    client_ = client;
    resize(client.width(), client.height() + height);
    PlaceToolStrip();
    strip_->show();
    return a;
}

void TForm::PlaceToolStrip()
{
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
    t->SetEnabled(enabled);
    return t;
}

// --- the application --------------------------------------------------------------------

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
#ifdef Q_OS_WIN
    // Where the designer's font is missing (as under Wine), Windows' own
    // faces, then a face Windows draws hinted: DejaVu Sans Condensed comes
    // out unhinted there, its minus and the "--" of an empty cell a light
    // grey smear between two pixel rows, so that "-1" read as "1".
    QFont::insertSubstitutions("MS Sans Serif",
                               {"Microsoft Sans Serif", "Tahoma", "Arial", "Liberation Sans", "DejaVu Sans"});
#else
    // The designer's font is not on Linux; take the nearest narrow sans.
    QFont::insertSubstitutions("MS Sans Serif", {"Liberation Sans", "Arial", "DejaVu Sans Condensed", "DejaVu Sans"});
#endif
    QFont font("MS Sans Serif");
    font.setPixelSize(11);
#ifdef Q_OS_WIN
    // Where none of Windows' own faces is there either, DejaVu Sans is,
    // narrowed to the width of its condensed face, which the windows' texts
    // were laid out in.
    if (QFontInfo(font).family() == "DejaVu Sans")
        font.setStretch(90);
#endif
    setFont(font);
    // The tools' own texts in the user's language, before any window is made.
    UseLanguage(SystemLanguage());
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowErrorBox(activeWindow(), QString::fromUtf8(e.what()));
    } catch (...) {
        ShowErrorBox(activeWindow(), "Unknown exception");
    }
    return false;
}

namespace {

int& Offscreen(int& argc)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return argc;
}

}  // namespace

THeadlessApplication::THeadlessApplication(int& argc, char** argv)
    : TApplication(Offscreen(argc), argv), settings_(std::make_unique<QTemporaryDir>())
{
    DialogHook::Install([](const QString&) { return true; });
    KeepToolSettingsIn(settings_->path());
}

THeadlessApplication::~THeadlessApplication() = default;

int RunForm(int& argc, char** argv, const ProgramInfo& program, const std::function<std::unique_ptr<TForm>()>& make)
{
    // --help and the usage errors speak the user's language too.
    UseLanguage(SystemLanguage());
    const ParsedCommandLine cmd = ParseCommandLine(argc, argv, program);
    if (cmd.ExitCode >= 0) {
        std::fputs(cmd.Out.c_str(), stdout);
        std::fputs(cmd.Err.c_str(), stderr);
        return cmd.ExitCode;
    }
    SetCommandLine(cmd.Options);
    TApplication app(argc, argv);
    // Lets the desktop match the window to its menu entry (and so its icon).
    QGuiApplication::setDesktopFileName(QString("org.velmar.") + program.Name);
    std::unique_ptr<TForm> form;
    try {
        form = make();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    form->show();
    return app.exec();
}

bool HaveDisplay()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && std::string(platform).rfind("offscreen", 0) == 0)
        return false;
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

}  // namespace winlib
