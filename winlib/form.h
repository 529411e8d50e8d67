// The form: a program's window, its once-only activation, the classic
// controls made under their designer names, and the strip of the tools'
// windows under the designer's client area.
#pragma once

#include <QAction>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

// The controls the form makes, which its Add* calls return.
#include "combo_box.h"
#include "label.h"
#include "string_grid.h"
#include "timer.h"

namespace winlib {

class TForm : public QWidget {
public:
    explicit TForm(const QString& caption);

    // Runs FormActivate now if it has not run yet (the first activation
    // normally does it; tests may call this instead of waiting for it).
    void ActivateNow();
    bool Activated() const { return activated_; }

    // The outer size of the window as the designer gave it; the client
    // area gets what a classic frame leaves of it.
    void SetOuterSize(int width, int height);
    // The designer's client area, where the program's own controls are; the
    // window is taller by the tool strip under it, once there is one.
    QSize ClientSize() const;

    // Saves a picture of the window.
    bool SaveScreenshot(const QString& path);

    // A window of the tools' own beside the program's (the line monitor, a
    // trend): opened by its shortcut anywhere in the form, by its button on
    // the tool strip under the client area (its tooltip names the
    // shortcut), and by an item of the menu a right click opens anywhere in
    // the window that has no menu of its own (an edit keeps its own). The
    // program's own controls, texts and layout stay as they are; the window
    // grows by the strip.
    QAction* AddToolWindow(const QString& title, const QKeySequence& shortcut, const std::function<void()>& open);
    // The strip and its menu; null before the first tool.
    QWidget* ToolStrip() const { return strip_; }
    QMenu* ToolMenu() const { return menu_; }

protected:
    virtual void FormActivate() = 0;
    virtual void FormClose() {}

    // Controls under their designer names, placed in client-area pixels
    // (width or height -1: as large as the text needs).
    TLabel* AddLabel(const char* name, const QString& caption, int x, int y, QWidget* parent = nullptr);
    QPushButton* AddButton(const char* name, const QString& caption, int x, int y, int w, int h,
                           const std::function<void()>& onClick, QWidget* parent = nullptr);
    QLineEdit* AddEdit(const char* name, const QString& text, int x, int y, int w, int h,
                       QWidget* parent = nullptr);
    TComboBox* AddCombo(const char* name, const QStringList& items, const QString& text, int x, int y, int w,
                        int h, const std::function<void()>& onChange, QWidget* parent = nullptr);
    QRadioButton* AddRadio(const char* name, const QString& caption, int x, int y, int w, int h,
                           const std::function<void()>& onClick, QWidget* parent = nullptr);
    TStringGrid* AddGrid(const char* name, int cols, int rows, int fixedRows, int x, int y, int w, int h,
                         QWidget* parent = nullptr);
    TTimer* AddTimer(const char* name, int intervalMs, bool enabled, const std::function<void()>& onTimer);

    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void PlaceToolStrip();

    bool activated_ = false;
    bool shownOnce_ = false;
    QSize client_;               // the designer's client area; empty until set
    QWidget* strip_ = nullptr;   // the tools' buttons, under the client area
    QMenu* menu_ = nullptr;      // the tools, on a right click
};

}  // namespace winlib
