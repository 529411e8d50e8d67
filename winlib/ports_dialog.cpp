#include "ports_dialog.h"

#include "link_text.h"
#include "port_info.h"
#include "settings.h"
#include "combo_box.h"
#include "form.h"
#include "placement.h"
#include "port_tips.h"
#include "reason_line.h"
#include "text.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QCheckBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace winlib {

namespace {

QString Key(int n)
{
    // Loading and saving share this name, Com3 being "Ports/Com3"; changing it would leave choices
    // already stored unread.
    return QString("Ports/Com%1").arg(n);
}

QString EchoKey(int n)
{
    return QString("Ports/Com%1Echo").arg(n);
}

// What the link library says, in the user's language, with what cannot be
// shown escaped.
QString Said(const std::string& text)
{
    return LinkText(ShownPortTip(text));
}

// The forms a list offers for a network port, to be filled in.
const char* const kForms[] = {"rfc2217://host:port", "socket://host:port"};
constexpr int FormRole = Qt::UserRole + 1;

// A row's edit: while it is not being edited, a text too long for it is
// drawn cut in the middle, so that both the start of a path and its end
// (the adapter's serial number, the port) show.
class MiddleEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

    QString Shown() const
    {
        if (hasFocus() || text().isEmpty())
            return text();
        return fontMetrics().elidedText(text(), Qt::ElideMiddle, Room().width());
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        const QString shown = Shown();
        if (shown == text()) {
            QLineEdit::paintEvent(e);
            return;
        }
        QPainter p(this);
        QStyleOptionFrame opt;
        initStyleOption(&opt);
        style()->drawPrimitive(QStyle::PE_PanelLineEdit, &opt, &p, this);
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
        p.drawText(Room(), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }
    void focusInEvent(QFocusEvent* e) override
    {
        QLineEdit::focusInEvent(e);
        update();
    }
    void focusOutEvent(QFocusEvent* e) override
    {
        QLineEdit::focusOutEvent(e);
        update();
    }

private:
    QRect Room() const
    {
        QStyleOptionFrame opt;
        initStyleOption(&opt);
        // QLineEdit's own margin beside its text.
        return style()->subElementRect(QStyle::SE_LineEditContents, &opt, this).adjusted(2, 0, -2, 0);
    }
};

// The description the port lists' tooltips give, one fact a line, on one line.
QString OneLine(const QString& tip)
{
    // "/dev/ttyUSB0\nUSB 0403:6001" becomes "/dev/ttyUSB0; USB 0403:6001". The replacement works
    // on a copy, so the caller keeps the text with its lines for the tooltip.
    return QString(tip).replace('\n', "; ");
}

// What a local device or an address says beyond its own name (already in
// the row's list): the lines of its tooltip after the first.
QString Details(const io6::PortInfo& info)
{
    QStringList lines = Said(io6::PortTip(info)).split('\n');
    if (!info.Network && !info.Present)
        return PortsDialog::tr("not present now");
    lines.removeFirst();
    return lines.isEmpty() ? PortsDialog::tr("present") : lines.join("; ");
}

// Whether two names lead to the same port: the same address, or local
// names that lead to the same device (a stable name and the kernel's).
bool SamePort(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    // Past the test for equality an address matches nothing: two spellings of one server count as
    // different ports.
    if (io6::LooksLikeNetAddress(a) || io6::LooksLikeNetAddress(b))
        return false;
#ifdef _WIN32
    // Takes off the device prefix of four characters, so that \\.\COM12 and com12 compare equal.
    const auto bare = [](const std::string& s) {
        return QString::fromStdString(s.rfind("\\\\.\\", 0) == 0 ? s.substr(4) : s);
    };
    return bare(a).compare(bare(b), Qt::CaseInsensitive) == 0;
#else
    const QString ca = QFileInfo(QString::fromStdString(a)).canonicalFilePath();
    // canonicalFilePath follows symbolic links and is empty for a path that does not exist;
    // without the test for empty, two missing devices would count as the same port.
    return !ca.isEmpty() && ca == QFileInfo(QString::fromStdString(b)).canonicalFilePath();
#endif
}

enum class Tone { Plain, Good, Bad };

}  // namespace

// --- the stored choices ------------------------------------------------------------

QStringList LoadPortChoices(std::vector<int>* leftOut)
{
    QStringList problems;
    std::array<std::string, 9> found{};
    const auto leave = [&](int n, const QString& why) {
        problems << why;
        if (leftOut)
            leftOut->push_back(n);
    };
    try {
        const auto settings = ToolSettings();
        if (!settings->Refusal().isEmpty())
            problems << settings->Refusal();
        // The Line window's, said here too: it has no place to say them.
        for (const QString& key : settings->UnreadableKeys())
            if (!key.startsWith("Ports/"))
                problems << PortsDialog::tr("%1: the stored value cannot be read; it is left in the file as it is")
                                .arg(key);
        for (int n = 1; n <= 8; ++n) {
            if (!settings->contains(Key(n)))
                continue;
            // Written by us a value is always a text; a list, a byte array or
            // a value that cannot be read at all comes from a file edited by
            // hand or damaged. It stays in the file until the row is changed.
            const QVariant v = settings->value(Key(n));
            if (!settings->Readable(Key(n)) || v.typeId() != QMetaType::QString) {
                leave(n, PortsDialog::tr("Com%1: the stored value is no text that can be read; it is left in the "
                                         "file as it is, and Com%1 is automatic")
                             .arg(n));
                continue;
            }
            std::string normalized, why;
            if (!io6::CheckPortChoice(S(v.toString()), normalized, why)) {
                leave(n, PortsDialog::tr("Com%1: the stored choice is left out (%2); Com%1 is automatic")
                             .arg(n)
                             .arg(Q(why)));
                continue;
            }
            found[size_t(n)] = normalized;
        }
        for (int n = 1; n <= 8; ++n)
            io6::SetPortEchoChoice(n, settings->contains(EchoKey(n)) && settings->Readable(EchoKey(n)) &&
                                          settings->value(EchoKey(n)).toString() == "true");
    } catch (const std::exception& e) {
        problems << PortsDialog::tr("the stored choices could not be read (%1); every item is automatic")
                        .arg(QString::fromUtf8(e.what()));
        found = {};
    }
    for (int n = 1; n <= 8; ++n)
        io6::SetPortChoice(n, found[size_t(n)]);
    return problems;
}

bool SavePortChoices(const std::map<int, std::string>& choices, QString* error)
{
    // Only what checks goes into the file: the next start must find it good.
    for (const auto& [n, choice] : choices) {
        std::string normalized, why;
        if (n < 1 || n > 8 || !io6::CheckPortChoice(choice, normalized, why)) {
            if (error)
                *error = n < 1 || n > 8 ? PortsDialog::tr("there is no Com%1").arg(n)
                                        : PortsDialog::tr("Com%1: %2").arg(n).arg(Q(why));
            return false;
        }
    }
    const auto settings = ToolSettings();
    for (const auto& [n, choice] : choices) {
        std::string normalized, why;
        io6::CheckPortChoice(choice, normalized, why);
        if (normalized.empty())
            settings->remove(Key(n));
        else
            settings->setValue(Key(n), Q(normalized));
    }
    // Only the keys set here are written over, in the file as it is on
    // disk now; a file that is not the tools' own is not written at all.
    QString why;
    if (!settings->sync(&why)) {
        if (error)
            *error = why;
        return false;
    }
    return true;
}

bool SavePortEchoes(const std::map<int, bool>& echoes, QString* error)
{
    const auto settings = ToolSettings();
    for (const auto& [n, on] : echoes) {
        if (n < 1 || n > 8)
            continue;
        if (on)
            settings->setValue(EchoKey(n), QString("true"));
        else
            settings->remove(EchoKey(n));
    }
    QString why;
    if (!settings->sync(&why)) {
        if (error)
            *error = why;
        return false;
    }
    return true;
}

// --- the dialog --------------------------------------------------------------------

PortsDialog::PortsDialog(io6::TComLink& link, std::function<int()> speed, QWidget* owner)
    : QDialog(owner), link_(link), speed_(std::move(speed))
{
    setObjectName("PortsDialog");
    setWindowTitle(tr("Ports"));
    auto* layout = new QVBoxLayout(this);
    // One sentence; the rest a click away, for whoever needs it.
    auto* intro = new QLabel(this);
    intro->setObjectName("PortsHeading");
    intro->setTextFormat(Qt::RichText);
    intro->setText(tr("Where each Com item of the program's port list leads.").toHtmlEscaped() +
                   " <a href=\"more\">" + tr("more…").toHtmlEscaped() + "</a>");
    layout->addWidget(intro);
    more_ = new QLabel(
#ifdef _WIN32
        tr("\"automatic\": the system's own COM port of that number; or another port of this computer, such as "
           "COM12; or a serial server on the network, rfc2217://host:port (the program sets the server's line) or "
           "socket://host:port (the line is set on the server). The choices are kept for all four programs and "
           "take effect at the next open."),
#else
        tr("\"automatic\": the n-th serial device present; or a device of this computer, by its full path; or "
           "a serial server on the network, rfc2217://host:port (the program sets the server's line) or "
           "socket://host:port (the line is set on the server). The choices are kept for all four programs and "
           "take effect at the next open."),
#endif
        this);
    more_->setObjectName("PortsMore");
    more_->setTextFormat(Qt::PlainText);
    more_->setWordWrap(true);
    more_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    more_->hide();
    layout->addWidget(more_);
    connect(intro, &QLabel::linkActivated, this, [this] { more_->setVisible(!more_->isVisible()); });

    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    for (int n = 1; n <= 8; ++n) {
        Row& r = rows_[size_t(n)];
        r.Name = new QLabel(QString("Com%1").arg(n), this);
        r.Name->setObjectName(QString("PortsName%1").arg(n));
        r.Choice = new QComboBox(this);
        r.Choice->setObjectName(QString("PortsChoice%1").arg(n));
        r.Choice->setEditable(true);
        r.Choice->setLineEdit(new MiddleEdit(r.Choice));
        r.Choice->setInsertPolicy(QComboBox::NoInsert);
        r.Choice->view()->setTextElideMode(Qt::ElideMiddle);
        // Room for an address and for what a network row leads to in two lines.
        r.Choice->setMinimumContentsLength(48);
        r.Choice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        r.Name->setBuddy(r.Choice);
        r.Test = new QPushButton(tr("Test"), this);
        r.Test->setObjectName(QString("PortsTest%1").arg(n));
        r.Test->setAutoDefault(false);
        r.Test->setToolTip(tr("Opens the port as the program would, at the program's speed, and closes it again"));
        // Two lines under the list, cut with "…"; the whole description is
        // its tooltip and a click away.
        r.Leads = new TReasonLine(this);
        r.Leads->setObjectName(QString("PortsLeads%1").arg(n));
        QFont small = r.Leads->font();
        small.setPixelSize(std::max(9, small.pixelSize() - 1));
        r.Leads->setFont(small);
        r.Leads->setFixedHeight(2 * QFontMetrics(small).lineSpacing() + 1);
        r.Leads->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        r.Echo = new QCheckBox(tr("echo"), this);
        r.Echo->setObjectName(QString("PortsEcho%1").arg(n));
        r.Echo->setToolTip(tr("The converter hands back what is sent (a two-wire converter whose receiver stays "
                              "on): each write reads its own bytes back and checks them before the reply is read. "
                              "From the next Open."));
        grid->addWidget(r.Name, 2 * (n - 1), 0);
        grid->addWidget(r.Choice, 2 * (n - 1), 1);
        grid->addWidget(r.Echo, 2 * (n - 1), 2);
        grid->addWidget(r.Test, 2 * (n - 1), 3);
        grid->addWidget(r.Leads, 2 * (n - 1) + 1, 1, 1, 3);
        connect(r.Choice, &QComboBox::currentTextChanged, this, [this, n](const QString& text) {
            rows_[size_t(n)].Touched = true;
            rows_[size_t(n)].Choice->setToolTip(text);
            UpdateLeads(n);
        });
        connect(r.Choice, qOverload<int>(&QComboBox::activated), this, [this, n](int item) {
            rows_[size_t(n)].Touched = true;
            PickForm(n, item);
            UpdateLeads(n);
        });
        connect(r.Test, &QPushButton::clicked, this, [this, n] { TestItem(n); });
    }
    layout->addLayout(grid);

    note_ = new QLabel(this);
    note_->setObjectName("PortsNote");
    note_->setTextFormat(Qt::PlainText);
    note_->setWordWrap(true);
    note_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    note_->hide();
    layout->addWidget(note_);

    // Three lines; a longer reason is cut with "…", its whole a click away
    // (copyable there) and its tooltip.
    result_ = new TReasonLine(this);
    result_->setObjectName("PortsResult");
    result_->setFixedHeight(3 * result_->fontMetrics().lineSpacing() + 1);
    result_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    layout->addWidget(result_);

    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons_->setObjectName("PortsButtons");
    connect(buttons_, &QDialogButtonBox::accepted, this, [this] { Apply(); });
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons_);

    // Modal to the program's window only, and without an event loop of its
    // own: the program's timers (a poll, an upload) and its Line window go
    // on, but its Connect waits until the choices are made or dropped.
    setWindowModality(Qt::WindowModal);
}

// The join has to come before the members go: destroying a std::thread that is still joinable ends
// the program, and the worker posts its result to this object. A result still queued is dropped by
// Qt along with the dialog.
PortsDialog::~PortsDialog()
{
    // A Test ends within its time-outs; the dialog goes with the program.
    if (worker_.joinable())
        worker_.join();
}

void PortsDialog::Refresh()
{
    std::vector<std::pair<QString, QString>> present;
    for (const std::string& device : io6::PresentSerialDevices()) {
        const io6::PortInfo info = io6::InspectDevice(device);
        // The stable name where the system has one: it stays the same
        // whichever socket the adapter is in and whatever else is plugged.
        const std::string name = info.ById.empty() ? device : info.ById;
        present.emplace_back(Q(name), Said(io6::PortTip(info)));
    }
    for (int n = 1; n <= 8; ++n) {
        Row& r = rows_[size_t(n)];
        r.Override = io6::PortOverride(n);
        r.Shown = io6::PortChoice(n);
        const QSignalBlocker quiet(r.Choice);
        r.Choice->clear();
        r.Choice->addItem(tr("automatic"));
        for (const auto& [name, tip] : present) {
            r.Choice->addItem(name);
            r.Choice->setItemData(r.Choice->count() - 1, Qt::convertFromPlainText(tip, Qt::WhiteSpaceNoWrap),
                                  Qt::ToolTipRole);
        }
        for (const char* form : kForms) {
            r.Choice->addItem(form);
            r.Choice->setItemData(r.Choice->count() - 1, true, FormRole);
            r.Choice->setItemData(r.Choice->count() - 1,
                                  QString(form).startsWith("rfc2217")
                                      ? tr("a serial server on the network that the program sets the line of "
                                           "(RFC 2217): fill in its host and port")
                                      : tr("a serial server on the network whose line is set on the server (raw "
                                           "TCP): fill in its host and port"),
                                  Qt::ToolTipRole);
        }
        const QString text = !r.Override.empty() ? Said(io6::ShownAddress(r.Override))
                             : r.Shown.empty()   ? tr("automatic")
                                                 : Q(r.Shown);
        r.Choice->setEditText(text);
        r.Choice->setToolTip(text);
        r.Choice->lineEdit()->setCursorPosition(0);  // where it is cut, its start shows
        r.Choice->setEnabled(r.Override.empty());
        r.EchoShown = io6::PortEchoChoice(n);
        const char* echoVar = std::getenv(("IO6_COM" + std::to_string(n) + "_ECHO").c_str());
        r.Echo->setChecked(echoVar && *echoVar ? io6::PortEcho(n) : r.EchoShown);
        r.Echo->setEnabled(!(echoVar && *echoVar));
        if (echoVar && *echoVar)
            r.Echo->setToolTip(tr("IO6_COM%1_ECHO decides over the choice here").arg(n));
        r.Touched = false;
        r.Test->setEnabled(!testing_);
        UpdateLeads(n);
    }
    FitChoices();
}

void PortsDialog::FitChoices()
{
    // Wide enough for the longest path or address shown, within most of the
    // screen; beyond it a text is cut in the middle.
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const int most = screen ? screen->availableGeometry().width() * 3 / 5 : 800;
    int widest = 0;
    for (int n = 1; n <= 8; ++n) {
        const QComboBox* c = rows_[size_t(n)].Choice;
        const QFontMetrics fm(c->font());
        widest = std::max(widest, fm.horizontalAdvance(c->currentText()));
        for (int i = 0; i < c->count(); ++i)
            widest = std::max(widest, fm.horizontalAdvance(c->itemText(i)));
    }
    for (int n = 1; n <= 8; ++n) {
        QComboBox* c = rows_[size_t(n)].Choice;
        // The edit's room beside the arrow and the frames.
        const int around = c->sizeHint().width() - c->lineEdit()->sizeHint().width() + 8;
        c->setMinimumWidth(std::min(most, std::max(c->minimumSizeHint().width(), widest + std::max(around, 32))));
    }
    if (isVisible())
        resize(size().expandedTo(sizeHint()));
}

QString PortsDialog::ShownChoice(int n) const
{
    const auto* edit = static_cast<const MiddleEdit*>(rows_[size_t(n)].Choice->lineEdit());
    return edit->Shown();
}

void PortsDialog::PickForm(int n, int item)
{
    QComboBox* c = rows_[size_t(n)].Choice;
    if (item < 0 || item >= c->count() || !c->itemData(item, FormRole).toBool())
        return;
    // The form in the edit, its host selected: typing puts the server's name there.
    const QString form = c->itemText(item);
    c->setEditText(form);
    c->lineEdit()->setFocus();
    c->lineEdit()->setSelection(int(form.indexOf("host")), 4);
}

void PortsDialog::SetLoadProblems(const QStringList& problems, const std::vector<int>& leftOut)
{
    for (int n = 1; n <= 8; ++n)
        rows_[size_t(n)].LeftOut = false;
    for (int n : leftOut)
        if (n >= 1 && n <= 8)
            rows_[size_t(n)].LeftOut = true;
    if (problems.isEmpty()) {
        note_->clear();
        note_->hide();
        return;
    }
    QPalette p = note_->palette();
    p.setColor(QPalette::WindowText, QColor(128, 0, 0));
    note_->setPalette(p);
    note_->setText(tr("Found in the stored choices when the program started:") + "\n" +
                   ShownPortTip(S(problems.join('\n'))));
    note_->show();
}

// True with an empty choice means automatic, true with a text gives the normalized choice, and
// false puts the reason into why. UpdateLeads, TestItem and Apply all read a row through this, so
// they agree on what it says.
bool PortsDialog::RowChoice(int n, std::string& choice, std::string& why) const
{
    const QString text = rows_[size_t(n)].Choice->currentText().trimmed();
    // Empty text, the translated word and the English one all mean automatic, in upper or lower
    // case and with spaces around them.
    if (text.isEmpty() || text.compare(tr("automatic"), Qt::CaseInsensitive) == 0 ||
        text.compare("automatic", Qt::CaseInsensitive) == 0) {
        choice.clear();
        return true;
    }
    return io6::CheckPortChoice(S(text), choice, why);
}

void PortsDialog::UpdateLeads(int n)
{
    Row& r = rows_[size_t(n)];
    QString text, tip;
    bool bad = false;
    if (!r.Override.empty()) {
        text = tr("IO6_COM%1 decides: %2 (set in the environment)").arg(n).arg(Said(io6::ShownAddress(r.Override)));
        if (!r.Shown.empty())
            text += tr("; the stored choice %1 is set aside").arg(Said(r.Shown));
        tip = text + "\n" + Said(io6::PortTip(io6::InspectPort(n)));
    } else if (r.LeftOut && !r.Touched) {
        text = tr("the stored value (see below) stays in the file as it is until this row is changed; "
                  "Com%1 is automatic now")
                   .arg(n);
    } else {
        std::string choice, why;
        if (!RowChoice(n, choice, why)) {
            text = Said(why);
            bad = true;
        } else if (choice.empty()) {
            const std::string device = io6::AutomaticComDevice(n);
            if (device.empty()) {
                text = tr("automatic: Com%1 leads to no serial device now").arg(n);
            } else {
                const io6::PortInfo info = io6::InspectDevice(device);
                text = tr("automatic: now %1").arg(OneLine(Said(io6::PortTip(info))));
                tip = tr("automatic: now %1").arg(Said(io6::PortTip(info)));
            }
        } else {
            const io6::PortInfo info = io6::InspectDevice(choice);
            text = Details(info);
            tip = Said(io6::PortTip(info));
        }
    }
    QPalette p = r.Leads->palette();
    p.setColor(QPalette::WindowText, bad ? QColor(128, 0, 0) : palette().color(QPalette::WindowText));
    r.Leads->setPalette(p);
    r.Leads->SetReason(text, tip);
}

void PortsDialog::ShowResult(const QString& text, bool ok)
{
    QPalette p = result_->palette();
    p.setColor(QPalette::WindowText, ok ? QColor(0, 96, 0) : QColor(128, 0, 0));
    result_->setPalette(p);
    result_->SetReason(text);
}

bool PortsDialog::HeldByProgram(const std::string& target) const
{
    // SamePort follows links, so a port opened by its kernel name is recognised under its stable
    // name too.
    return link_.hCom != io6::TComLink::NoPort && !link_.OpenDevice().empty() &&
           SamePort(link_.OpenDevice(), target);
}

void PortsDialog::TestItem(int n)
{
    if (n < 1 || n > 8 || testing_)
        return;
    const Row& r = rows_[size_t(n)];
    std::string target, why;
    if (!r.Override.empty() ? !io6::CheckPortChoice(r.Override, target, why) : !RowChoice(n, target, why)) {
        ShowResult(tr("Com%1: %2").arg(n).arg(Said(why)), false);
        return;
    }
    if (target.empty()) {
        target = io6::AutomaticComDevice(n);
        if (target.empty()) {
            ShowResult(tr("Com%1 is automatic and leads to no serial device now: there is nothing to test").arg(n),
                       false);
            return;
        }
    }
    if (HeldByProgram(target)) {
        // Opening it again would fail on the program's own lock, or worse,
        // set the line under it.
        ShowResult(tr("Com%1: %2 is the port this program has open now; the test leaves it alone "
                      "(the Line window's open entry says how it opened)")
                       .arg(n)
                       .arg(Said(target)),
                   true);
        return;
    }
    const int baud = speed_ ? speed_() : 9600;
    testing_ = true;
    for (int k = 1; k <= 8; ++k)
        rows_[size_t(k)].Test->setEnabled(false);
    QString wait = tr("Com%1: opening %2 at %3 baud…").arg(n).arg(Said(target)).arg(baud);
    if (io6::LooksLikeNetAddress(target))
        wait += " " + tr("(a server that does not answer is given up after 3 s)");
    ShowResult(wait, true);
    result_->setPalette(palette());
    if (worker_.joinable())
        worker_.join();  // the last one has finished: its result came
    // The link objects are single-threaded: the worker has one of its own.
    const io6::LinkProfile profile = link_.Profile();
    worker_ = std::thread([this, n, target, profile, baud] {
        io6::PortTestResult r;
        try {
            r = io6::TestPort(target, profile, baud);
        } catch (const std::exception& e) {
            r.Ok = false;
            r.Text = target + ": " + e.what();
        }
        // Queued to the dialog's thread; the dialog outlives this thread.
        QMetaObject::invokeMethod(this, [this, n, r] { Finish(n, r); }, Qt::QueuedConnection);
    });
}

void PortsDialog::Finish(int n, const io6::PortTestResult& r)
{
    testing_ = false;
    for (int k = 1; k <= 8; ++k)
        rows_[size_t(k)].Test->setEnabled(true);
    if (r.Ok)
        ShowResult(tr("Com%1 opens: %2. Whether a device answers on it is not tried here.")
                       .arg(n)
                       .arg(Said(r.Text)),
                   true);
    else
        ShowResult(tr("Com%1 does not open: %2").arg(n).arg(Said(r.Text)), false);
}

bool PortsDialog::Apply()
{
    std::map<int, std::string> changed;
    for (int n = 1; n <= 8; ++n) {
        const Row& r = rows_[size_t(n)];
        if (!r.Override.empty())
            continue;  // shown, not chosen
        std::string choice, why;
        if (!RowChoice(n, choice, why)) {
            ShowResult(tr("Com%1: %2. Nothing was saved.").arg(n).arg(Said(why)), false);
            r.Choice->setFocus();
            return false;
        }
        // A stored value left out stays as it is unless its row was changed.
        if (choice != r.Shown || (r.LeftOut && r.Touched))
            changed[n] = choice;
    }
    std::map<int, bool> echoes;
    for (int n = 1; n <= 8; ++n) {
        const Row& r = rows_[size_t(n)];
        if (r.Echo->isEnabled() && r.Echo->isChecked() != r.EchoShown)
            echoes[n] = r.Echo->isChecked();
    }
    if (!echoes.empty()) {
        QString error;
        const bool saved = SavePortEchoes(echoes, &error);
        for (const auto& [n, on] : echoes) {
            io6::SetPortEchoChoice(n, on);
            if (saved)
                rows_[size_t(n)].EchoShown = on;
        }
        if (!saved) {
            ShowResult(tr("The choices hold until this program ends, but they could not be saved: %1").arg(error),
                       false);
            return false;
        }
    }
    if (changed.empty()) {
        if (!echoes.empty() && OnApplied)
            OnApplied();
        accept();
        return true;
    }
    QString error;
    const bool saved = SavePortChoices(changed, &error);
    for (const auto& [n, choice] : changed) {
        io6::SetPortChoice(n, choice);
        if (saved) {
            rows_[size_t(n)].Shown = choice;
            rows_[size_t(n)].LeftOut = false;
        }
    }
    if (OnApplied)
        OnApplied();
    if (!saved) {
        ShowResult(tr("The choices hold until this program ends, but they could not be saved: %1").arg(error),
                   false);
        return false;
    }
    accept();
    return true;
}

// --- the action --------------------------------------------------------------------

PortsTool::PortsTool(TForm& form, io6::TComLink& link, TComboBox* portList, std::function<int()> speed)
    : QObject(&form), form_(form), link_(link), portList_(portList), speed_(std::move(speed))
{
    setObjectName("PortsTool");
    // Loaded while the program builds its window, not when the dialog is opened, so the choices
    // hold even if the dialog never is. The problems are kept for its first opening.
    problems_ = LoadPortChoices(&leftOut_);
    for (const QString& p : problems_)
        std::fprintf(stderr, "%s: Ports: %s\n", link.Profile().Program, S(ShownPortTip(S(p))).c_str());
    action_ = form.AddToolWindow(tr("Ports…"), QKeySequence("Ctrl+P"), [this] { Open(); });
    action_->setObjectName("PortsAction");
}

// The dialog is made at the first call and kept, so its position and a running test outlast
// closing it.
void PortsTool::Open()
{
    if (!dialog_) {
        dialog_ = new PortsDialog(link_, speed_, &form_);
        dialog_->SetLoadProblems(problems_, leftOut_);
        dialog_->OnApplied = [this] {
            if (portList_)
                RefreshPortTips(portList_);
        };
        dialog_->Refresh();
        // The size has to be settled before OpenBeside places the window, and it depends on the
        // rows filled just before.
        dialog_->adjustSize();
        // Beside the program, not over it; where the operator puts it then stays.
        OpenBeside(dialog_, &form_);
    } else if (!dialog_->isVisible()) {
        // Devices may have come or gone while it was closed. A dialog still on screen is just
        // raised, which leaves edits in progress alone.
        dialog_->Refresh();
    }
    // open returns at once, unlike exec, so the program's event loop goes on.
    dialog_->open();
    dialog_->raise();
    dialog_->activateWindow();
}

PortsTool* AttachPortsDialog(TForm& form, io6::TComLink& link, TComboBox* portList, std::function<int()> speed)
{
    // The form is the tool's parent and deletes it; the caller must not.
    return new PortsTool(form, link, portList, std::move(speed));
}

}  // namespace winlib
