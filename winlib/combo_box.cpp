#include "combo_box.h"

#include <QLineEdit>
#include <QTextDocument>

namespace winlib {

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

}  // namespace winlib
