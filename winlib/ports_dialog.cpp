/*
 * Lets the operator say which device or network address each of Com1 to Com8 leads to, try it, and
 * keep the choice in the settings. At start the tool loads the stored choices into the io6 layer
 * and holds on to the complaints, which the dialog shows once it is first opened. Refresh fills
 * the rows from the io6 layer, edits change only the row's text and description, and Apply checks
 * the rows, saves the changed ones and puts them into force. A test opens the port on a worker
 * thread with a link of its own and sends its result back to the dialog's thread.
 */
#include "ports_dialog.h"

#include "port_info.h"
#include "settings.h"
#include "winlib.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>
#include <exception>

namespace winlib {

namespace {

QString Key(int n)
{
    // Loading and saving share this name, Com3 being "Ports/Com3"; changing it would leave choices
    // already stored unread.
    return QString("Ports/Com%1").arg(n);
}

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
    QStringList lines = ShownPortTip(io6::PortTip(info)).split('\n');
    // A network address is not called absent here, as presence is asked of local devices only.
    if (!info.Network && !info.Present)
        return PortsDialog::tr("not present now");
    // split gives at least one element even for an empty text, so there is a first line to remove.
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
    // One text for each problem, empty when all went well. The numbers of items left out are
    // appended to leftOut, which may be null and is not cleared first.
    QStringList problems;
    // Indexed by the Com number itself, so element 0 stays unused. An empty text means automatic,
    // which is also what an item left out ends up as.
    std::array<std::string, 9> found{};
    try {
        const auto settings = ToolSettings();
        for (int n = 1; n <= 8; ++n) {
            const QVariant v = settings->value(Key(n));
            // A missing key is the normal case and no problem. A key that is there with a value
            // that cannot be read goes on to the type check and is reported.
            if (!v.isValid() && !settings->contains(Key(n)))
                continue;
            // Written by us a value is always a text; a list, a byte array or
            // a value that cannot be read at all comes from a file edited by
            // hand or damaged.
            if (v.typeId() != QMetaType::QString) {
                problems << PortsDialog::tr("Com%1: the stored value is no text and is left out; Com%1 is automatic")
                                .arg(n);
                if (leftOut)
                    leftOut->push_back(n);
                continue;
            }
            std::string normalized, why;
            if (!io6::CheckPortChoice(S(v.toString()), normalized, why)) {
                problems << PortsDialog::tr("Com%1: the stored choice is left out (%2); Com%1 is automatic")
                                .arg(n)
                                .arg(Q(why));
                if (leftOut)
                    leftOut->push_back(n);
                continue;
            }
            found[size_t(n)] = normalized;
        }
        if (settings->status() != QSettings::NoError)
            problems << PortsDialog::tr("%1 could not be read whole; what could be read is used")
                            .arg(settings->fileName());
    } catch (const std::exception& e) {
        problems << PortsDialog::tr("the stored choices could not be read (%1); every item is automatic")
                        .arg(QString::fromUtf8(e.what()));
        // Choices read before the exception are dropped too, so that the message is true for all
        // eight items.
        found = {};
    }
    // Every item is set, the empty ones as well, so that nothing set earlier in the process
    // lingers.
    for (int n = 1; n <= 8; ++n)
        io6::SetPortChoice(n, found[size_t(n)]);
    return problems;
}

bool SavePortChoices(const std::map<int, std::string>& choices, QString* error)
{
    // Only what checks goes into the file: the next start must find it good.
    for (const auto& [n, choice] : choices) {
        std::string normalized, why;
        // The whole map is checked before the settings are opened, so one bad entry leaves the
        // file as it was. The range is tested first, and error may be null.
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
        // Cannot fail after the loop above; it is called again for the normalized text, which is
        // what gets stored.
        io6::CheckPortChoice(choice, normalized, why);
        // Automatic is stored as no key at all, which loading takes for automatic without a
        // complaint.
        if (normalized.empty())
            settings->remove(Key(n));
        else
            settings->setValue(Key(n), Q(normalized));
    }
    // Only the keys set here are written over: QSettings merges them into the
    // file as it is on disk now, under its lock.
    settings->sync();
    // Asked after sync, because setValue and remove change only the copy in memory and a file that
    // cannot be written shows up at the sync.
    if (settings->status() == QSettings::AccessError) {
        if (error)
            *error = PortsDialog::tr("%1 could not be written").arg(settings->fileName());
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
    auto* intro = new QLabel(
        tr("What each Com item of the program's port list leads to. \"automatic\": the n-th serial device present; "
           "or a device of this computer; or a serial server on the network, rfc2217://host:port or "
           "socket://host:port. The choices are kept for all four programs and take effect at the next open."),
        this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    for (int n = 1; n <= 8; ++n) {
        // Rows are indexed by the Com number, from 1 to 8, here and in the other methods.
        Row& r = rows_[size_t(n)];
        r.Name = new QLabel(QString("Com%1").arg(n), this);
        r.Name->setObjectName(QString("PortsName%1").arg(n));
        r.Choice = new QComboBox(this);
        r.Choice->setObjectName(QString("PortsChoice%1").arg(n));
        r.Choice->setEditable(true);
        // Text typed and confirmed with Enter stays in the edit field and does not become a new
        // item of the list.
        r.Choice->setInsertPolicy(QComboBox::NoInsert);
        r.Choice->setMinimumContentsLength(36);
        // The width follows the 36 characters asked for, not the longest device name, so a long
        // stable name does not stretch the dialog.
        r.Choice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        r.Name->setBuddy(r.Choice);
        r.Test = new QPushButton(tr("Test"), this);
        r.Test->setObjectName(QString("PortsTest%1").arg(n));
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter in a row
        // could then start a test instead of pressing OK.
        r.Test->setAutoDefault(false);
        r.Test->setToolTip(tr("Opens the port as the program would, at the program's speed, and closes it again"));
        // Two lines under the list, cut with "…"; the whole description is
        // its tooltip and a click away.
        r.Leads = new TReasonLine(this);
        r.Leads->setObjectName(QString("PortsLeads%1").arg(n));
        QFont small = r.Leads->font();
        // pixelSize is -1 for a font sized in points, and the lower bound then gives 9; a font of
        // 13 pixels becomes 12.
        small.setPixelSize(std::max(9, small.pixelSize() - 1));
        r.Leads->setFont(small);
        r.Leads->setFixedHeight(2 * QFontMetrics(small).lineSpacing() + 1);
        // An ignored width keeps a long description from widening the dialog; the fixed height
        // keeps the rows from jumping as the text changes.
        r.Leads->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // Each item takes two grid rows: Com3 has its controls in row 4 and its description in row
        // 5, across the columns of the list and the button.
        grid->addWidget(r.Name, 2 * (n - 1), 0);
        grid->addWidget(r.Choice, 2 * (n - 1), 1);
        grid->addWidget(r.Test, 2 * (n - 1), 2);
        grid->addWidget(r.Leads, 2 * (n - 1) + 1, 1, 1, 2);
        // Sent for typing as well as for picking, so the description follows every edit. Refresh
        // blocks this signal and calls UpdateLeads itself.
        connect(r.Choice, &QComboBox::currentTextChanged, this, [this, n] { UpdateLeads(n); });
        connect(r.Test, &QPushButton::clicked, this, [this, n] { TestItem(n); });
    }
    layout->addLayout(grid);

    note_ = new QLabel(this);
    note_->setObjectName("PortsNote");
    // Names from the file and from devices can hold markup characters; as plain text they are
    // shown, not interpreted.
    note_->setTextFormat(Qt::PlainText);
    note_->setWordWrap(true);
    note_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    note_->hide();
    layout->addWidget(note_);

    result_ = new QLabel(this);
    result_->setObjectName("PortsResult");
    result_->setTextFormat(Qt::PlainText);
    result_->setWordWrap(true);
    // Reasons name servers and devices: the operator may want to copy them.
    result_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Room for three lines is kept from the start, so a result does not shift the buttons.
    result_->setMinimumHeight(3 * result_->fontMetrics().lineSpacing());
    result_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(result_);

    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons_->setObjectName("PortsButtons");
    // Goes to Apply and not straight to accept, so the dialog can stay open when a row is wrong or
    // saving fails.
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

// Builds all rows anew from the devices present and the choices in force. Edits not yet applied
// are lost, so Open calls it only while the dialog is not visible.
void PortsDialog::Refresh()
{
    std::vector<std::pair<QString, QString>> present;
    for (const std::string& device : io6::PresentSerialDevices()) {
        const io6::PortInfo info = io6::InspectDevice(device);
        // The stable name where the system has one: it stays the same
        // whichever socket the adapter is in and whatever else is plugged.
        const std::string name = info.ById.empty() ? device : info.ById;
        present.emplace_back(Q(name), ShownPortTip(io6::PortTip(info)));
    }
    for (int n = 1; n <= 8; ++n) {
        Row& r = rows_[size_t(n)];
        r.Override = io6::PortOverride(n);
        r.Shown = io6::PortChoice(n);
        // Clearing, adding and setting the text would each send currentTextChanged and inspect
        // devices for a half-filled row; one call at the end of the loop body does it instead.
        const QSignalBlocker quiet(r.Choice);
        r.Choice->clear();
        r.Choice->addItem(tr("automatic"));
        for (const auto& [name, tip] : present) {
            r.Choice->addItem(name);
            // Tooltips that look like HTML are rendered as such, so the text is escaped first and
            // a device's own strings stay literal.
            r.Choice->setItemData(r.Choice->count() - 1, Qt::convertFromPlainText(tip, Qt::WhiteSpaceNoWrap),
                                  Qt::ToolTipRole);
        }
        // The environment's override comes before the stored choice, and that before automatic.
        r.Choice->setEditText(!r.Override.empty() ? Q(r.Override)
                              : r.Shown.empty()   ? tr("automatic")
                                                  : Q(r.Shown));
        r.Choice->setEnabled(r.Override.empty());
        // A test may still be running when a dialog that was closed is opened again; its buttons
        // then stay off until Finish.
        r.Test->setEnabled(!testing_);
        UpdateLeads(n);
    }
}

void PortsDialog::SetLoadProblems(const QStringList& problems, const std::vector<int>& leftOut)
{
    // Cleared first, so a second call replaces the marks and does not add to them. A marked row is
    // saved by Apply even when its choice did not change.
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
    note_->setText(tr("Left out of the stored choices when the program started:") + "\n" +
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

// Describes where the row leads as its text stands now, without opening the port. An override is
// described first, as it decides whatever the row holds; after it come a wrong text, automatic and
// a named device or address.
void PortsDialog::UpdateLeads(int n)
{
    Row& r = rows_[size_t(n)];
    QString text, tip;
    bool bad = false;
    if (!r.Override.empty()) {
        text = tr("IO6_COM%1 decides: %2 (set in the environment)").arg(n).arg(ShownPortTip(r.Override));
        if (!r.Shown.empty())
            text += tr("; the stored choice %1 is set aside").arg(ShownPortTip(r.Shown));
        tip = text + "\n" + ShownPortTip(io6::PortTip(io6::InspectPort(n)));
    } else {
        std::string choice, why;
        if (!RowChoice(n, choice, why)) {
            text = ShownPortTip(why);
            bad = true;
        } else if (choice.empty()) {
            // The device is looked up at each call, so for an automatic row the description holds
            // for this moment only.
            const std::string device = io6::AutomaticComDevice(n);
            if (device.empty()) {
                text = tr("automatic: Com%1 leads to no serial device now").arg(n);
            } else {
                const io6::PortInfo info = io6::InspectDevice(device);
                text = tr("automatic: now %1").arg(OneLine(ShownPortTip(io6::PortTip(info))));
                tip = tr("automatic: now %1").arg(ShownPortTip(io6::PortTip(info)));
            }
        } else {
            const io6::PortInfo info = io6::InspectDevice(choice);
            text = Details(info);
            tip = ShownPortTip(io6::PortTip(info));
        }
    }
    QPalette p = r.Leads->palette();
    // The ordinary colour is set explicitly, as the label's palette would otherwise stay red after
    // a wrong text is corrected.
    p.setColor(QPalette::WindowText, bad ? QColor(128, 0, 0) : palette().color(QPalette::WindowText));
    r.Leads->setPalette(p);
    r.Leads->SetReason(text, tip);
}

void PortsDialog::ShowResult(const QString& text, bool ok)
{
    QPalette p = result_->palette();
    p.setColor(QPalette::WindowText, ok ? QColor(0, 96, 0) : QColor(128, 0, 0));
    result_->setPalette(p);
    result_->setText(text);
}

bool PortsDialog::HeldByProgram(const std::string& target) const
{
    // SamePort follows links, so a port opened by its kernel name is recognised under its stable
    // name too.
    return link_.hCom != io6::TComLink::NoPort && !link_.OpenDevice().empty() &&
           SamePort(link_.OpenDevice(), target);
}

// Finds out what the row leads to, refuses what cannot or must not be opened, and starts the
// worker. It returns at once; the result arrives in Finish.
void PortsDialog::TestItem(int n)
{
    if (n < 1 || n > 8 || testing_)
        return;
    const Row& r = rows_[size_t(n)];
    std::string target, why;
    // Either branch fills target when it succeeds and why when it does not. The override is read
    // directly, not from the row's text.
    if (!r.Override.empty() ? !io6::CheckPortChoice(r.Override, target, why) : !RowChoice(n, target, why)) {
        ShowResult(tr("Com%1: %2").arg(n).arg(ShownPortTip(why)), false);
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
                       .arg(ShownPortTip(target)),
                   true);
        return;
    }
    const int baud = speed_ ? speed_() : 9600;
    // Set before the worker starts and cleared in Finish, so that one test runs at a time.
    testing_ = true;
    for (int k = 1; k <= 8; ++k)
        rows_[size_t(k)].Test->setEnabled(false);
    QString wait = tr("Com%1: opening %2 at %3 baud…").arg(n).arg(ShownPortTip(target)).arg(baud);
    if (io6::LooksLikeNetAddress(target))
        wait += " " + tr("(a server that does not answer is given up after 3 s)");
    ShowResult(wait, true);
    // ShowResult has just coloured the text as a success; while waiting there is no outcome yet,
    // so the dialog's own colours come back.
    result_->setPalette(palette());
    // A thread that has ended stays joinable until it is joined, and assigning a new one over it
    // would end the program.
    if (worker_.joinable())
        worker_.join();  // the last one has finished: its result came
    // The link objects are single-threaded: the worker has one of its own.
    const io6::LinkProfile profile = link_.Profile();
    worker_ = std::thread([this, n, target, profile, baud] {
        io6::PortTestResult r;
        // An exception leaving the thread's function would end the program, so it is turned into a
        // failed result.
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

// Runs on the dialog's thread through the queued call, and may therefore touch the widgets.
void PortsDialog::Finish(int n, const io6::PortTestResult& r)
{
    testing_ = false;
    for (int k = 1; k <= 8; ++k)
        rows_[size_t(k)].Test->setEnabled(true);
    if (r.Ok)
        ShowResult(tr("Com%1 opens: %2. Whether a device answers on it is not tried here.")
                       .arg(n)
                       .arg(ShownPortTip(r.Text)),
                   true);
    else
        ShowResult(tr("Com%1 does not open: %2").arg(n).arg(ShownPortTip(r.Text)), false);
}

// Reads all rows first and changes nothing until every one checks. Returns true when the dialog
// has closed, false when it stays open with a reason shown.
bool PortsDialog::Apply()
{
    std::map<int, std::string> changed;
    for (int n = 1; n <= 8; ++n) {
        const Row& r = rows_[size_t(n)];
        if (!r.Override.empty())
            continue;  // shown, not chosen
        std::string choice, why;
        if (!RowChoice(n, choice, why)) {
            ShowResult(tr("Com%1: %2. Nothing was saved.").arg(n).arg(ShownPortTip(why)), false);
            r.Choice->setFocus();
            return false;
        }
        // A row left out at start shows automatic and its choice equals the one in force, both
        // empty, yet it has to be saved so that the bad key is removed from the file.
        if (choice != r.Shown || r.LeftOut)
            changed[n] = choice;
    }
    if (changed.empty()) {
        accept();
        return true;
    }
    QString error;
    const bool saved = SavePortChoices(changed, &error);
    for (const auto& [n, choice] : changed) {
        // Done whether or not saving worked: the choices then hold for this run of the program.
        io6::SetPortChoice(n, choice);
        if (saved) {
            // Shown moves on only after a successful save, so after a failed one the row still
            // counts as changed and another OK tries to save it again.
            rows_[size_t(n)].Shown = choice;
            rows_[size_t(n)].LeftOut = false;
        }
    }
    // Called on a failed save too, since the ports lead elsewhere from now on and the tooltips
    // have to follow.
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
