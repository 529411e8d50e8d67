// The boxes, or what the hook records in their place.
#include "dialogs.h"

#include "rtl.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QWidget>

#include <exception>

namespace winlib {

namespace {

// One record for the whole process. An entry of errors and the one at the same index in details
// belong to the same box.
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
    // Texts recorded earlier stay; only the answer function is replaced.
    Hook().installed = true;
    Hook().answer = std::move(answerWarning);
}

void DialogHook::Remove()
{
    // The recorded texts go with the hook, so read them first.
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
    // The hook stays installed and keeps its answer function.
    Hook().errors.clear();
    Hook().warnings.clear();
    Hook().details.clear();
    Hook().notes.clear();
}

void ShowErrorBox(QWidget* parent, const QString& message, const QString& detail)
{
    if (Hook().installed) {
        Hook().errors << message;
        // Added even when empty, so that the two lists stay paired.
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
        // Without an answer function the warning counts as cancelled. The text is already recorded
        // when the function runs.
        return Hook().answer ? Hook().answer(text) : false;
    }
    // Cancel is the default button, so a stray Enter does not confirm.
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
    // Text that looks like markup is shown as it stands.
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.exec();
}

void Guard(QWidget* owner, const std::function<void()>& handler)
{
    // rtl::Exception comes first because only that branch passes on a detail. The box is modal:
    // without the hook, Guard returns once the operator has closed it.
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

}  // namespace winlib
