// A drop-down list with an edit box. ItemIndex is the item picked last, or
// -1 once text has been typed into the box; OnChange runs after either.
#pragma once

#include <QComboBox>
#include <QString>

#include <functional>

namespace winlib {

class TComboBox : public QComboBox {
public:
    explicit TComboBox(QWidget* parent);
    int ItemIndex() const { return itemIndex_; }
    QString Text() const { return currentText(); }
    // Picks item i as the operator would (tests use it too).
    void Pick(int i);
    std::function<void()> OnChange;

    // Tooltips of the items, asked of ItemTip (item index -> plain text) each
    // time the list drops down and at each RefreshItemTips. Nothing else of
    // the list changes.
    std::function<QString(int item)> ItemTip;
    void RefreshItemTips();
    void showPopup() override;

private:
    int itemIndex_ = -1;
};

}  // namespace winlib
